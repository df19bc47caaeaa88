// The eight result queries on a lit world: what each answers for squares inside and outside
// the published results, bad levels, corners, channels and player indices, and the 43-int
// layout of getSquareLighting with its array handling.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "lighting/level_block.h"
#include "lighting_world.h"
#include "state/context.h"
#include "state/player_state.h"

namespace lumetra::test {
namespace {

// Time of the first lighting pass in every QueryTest; later passes in these tests add whole
// multiples of 1000000000 to it, so each pass is later than the one before.
constexpr int64_t T0 = 10000000000LL;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// These are the exact texts takeException returns: the Java exception class, a colon and the
// message. The first two come from the playerIndex check and the empty-slot check, and the third
// from the array-length check in getSquareLighting.
const std::string kInvalidIndex = "java/lang/IllegalArgumentException: invalid playerIndex";
const std::string kStateIsNull = "java/lang/IllegalStateException: state is null";
const std::string kTooSmall = "java/lang/IllegalArgumentException: output array is too small";

/// A 3 x 3 chunk window at chunk (2, 1): squares x 20..49, y 10..39, levels 0 and 1; the
/// player at (35.5, 25.5, 0) looking toward +x; one pass published.
class QueryTest : public EngineTest {
protected:
    // Level 0 is filled across the whole window, and level 1 over the same squares, 20..49 by
    // 10..39. The frame colours differ per channel so red, green and blue can be told apart.
    // scalar0 comes back from getDarkMulti at a seen square as 0.94. lightAndUpdate runs a pass
    // and a hand-over, so every test starts with published results.
    void SetUp() override {
        EngineTest::SetUp();
        world.fillWindow(0);
        world.fill(20, 10, 49, 39, 1);
        world.player.x = 35.5f;
        world.player.y = 25.5f;
        world.frame.red = 0.9f;
        world.frame.green = 0.6f;
        world.frame.blue = 0.3f;
        world.frame.scalar0 = 0.94f;
        world.update();
        world.lightAndUpdate(T0);
    }

    /// Every query for (x, y, z) answers false or 0 and throws nothing; the array is left as
    /// it was.
    void expectNothingAt(int32_t x, int32_t y, int32_t z) {
        // Names the coordinates in any failure, since callers check many positions against the
        // same expectations.
        SCOPED_TRACE(testing::Message() << "at " << x << "," << y << "," << z);
        EXPECT_FALSE(api.getSeen(0, x, y, z));
        EXPECT_FALSE(api.getCanSee(0, x, y, z));
        EXPECT_FALSE(api.getCouldSee(0, x, y, z));
        EXPECT_EQ(api.getDarkMulti(0, x, y, z), 0.0f);
        EXPECT_EQ(api.getTargetDarkMulti(0, x, y, z), 0.0f);
        for (int32_t channel : {0, 1, 2}) EXPECT_EQ(api.getLightInfo(0, x, y, z, channel), 0.0f);
        for (int32_t k : {0, 3, 7}) EXPECT_EQ(api.getVertLight(0, x, y, z, k), 0);
        // Both arrays start at -5 so that any write shows. The second holds 3 ints, fewer than the
        // 43 a lit square fills.
        jintArray out = jni.newIntArray(43, -5);
        jintArray shortOut = jni.newIntArray(3, -5);
        // No call may fetch array elements. A square outside the results is answered before the
        // array is looked at, which is why the short array and nullptr raise nothing here,
        // although inside the window they throw kTooSmall.
        const int calls = jni.getElementsCalls;
        EXPECT_FALSE(api.getSquareLighting(0, x, y, z, out));
        EXPECT_FALSE(api.getSquareLighting(0, x, y, z, shortOut));
        EXPECT_FALSE(api.getSquareLighting(0, x, y, z, nullptr));
        EXPECT_EQ(jni.getElementsCalls, calls);
        EXPECT_EQ(jni.arrayData(out), std::vector<jint>(43, -5));
        EXPECT_EQ(takeException(), "");
    }

    // The state held in player slot 0; two tests write into its published blocks directly.
    PlayerState* state() { return slotState(0); }

    // The window spans chunks 2..4 by 1..3. With 10 squares per chunk that is squares 20..49 by
    // 10..39, 30 squares a side.
    LightingWorld world{jni, api, 0, 2, 1, 3, 3};
};

// (40, 25) lies 4.5 squares ahead of the player looking toward +x, so all three flags hold and
// both darkness values come back as scalar0, unchanged. (20, 10), the corner behind the player, is
// not seen but could be.
TEST_F(QueryTest, SquaresInsideThePublishedWindowAnswer) {
    EXPECT_TRUE(api.getSeen(0, 40, 25, 0));
    EXPECT_TRUE(api.getCanSee(0, 40, 25, 0));
    EXPECT_TRUE(api.getCouldSee(0, 40, 25, 0));
    EXPECT_EQ(api.getDarkMulti(0, 40, 25, 0), 0.94f);
    EXPECT_EQ(api.getTargetDarkMulti(0, 40, 25, 0), 0.94f);
    EXPECT_FALSE(api.getSeen(0, 20, 10, 0));
    EXPECT_TRUE(api.getCouldSee(0, 20, 10, 0));
    EXPECT_NE(api.getVertLight(0, 49, 39, 0, 2), 0) << "the far corner of the window";
    EXPECT_EQ(takeException(), "");
}

TEST_F(QueryTest, SquaresOutsideThePublishedWindowOrOnBadLevelsAnswerNothing) {
    // One square past each edge and each corner, levels -1 and 8, the int extremes on every axis
    // to catch overflow when the offset into the window is computed, and (5, 5), far outside.
    const int32_t positions[][3] = {
        {19, 25, 0},      {50, 25, 0},      {35, 9, 0},       {35, 40, 0},       {19, 9, 0},
        {50, 40, 0},      {35, 25, -1},     {35, 25, 8},      {35, 25, INT_MIN}, {35, 25, INT_MAX},
        {INT_MIN, 25, 0}, {INT_MAX, 25, 0}, {35, INT_MIN, 0}, {35, INT_MAX, 0},  {5, 5, 0},
    };
    for (const auto& p : positions) expectNothingAt(p[0], p[1], p[2]);
}

TEST_F(QueryTest, AWindowPastTheIntRangeAnswersNothingInsteadOfAliasingOtherSquares) {
    // The squares of chunk column 2147483647 lie past the 32-bit coordinate range. Wrapped, the
    // window's origin would be (-10, 0), and (15, 15) would answer from the stale results of a
    // square of another window.
    ASSERT_TRUE(api.getSeen(0, 35, 25, 0));
    // Chunk column INT_MAX times 10 squares no longer fits an int32, so the window holds no square
    // the queries can name.
    api.teleport(0, INT_MAX, INT_MIN);
    // Two passes are needed, as in LitSquareListsItsLightAndTorch: a change reaches the lighting
    // thread at one hand-over, and its results are published at the next.
    world.lightAndUpdate(T0 + 1000000000);
    world.lightAndUpdate(T0 + 2000000000);
    // Covers the aliased square the comment above names, the wrapped origin (-10, 0), the old
    // player square and the int extremes.
    const int32_t positions[][2] = {{15, 15},           {35, 25},           {-10, 0}, {0, 0},
                                    {INT_MAX, INT_MIN}, {INT_MIN, INT_MIN}, {-1, -1}};
    for (const auto& p : positions) expectNothingAt(p[0], p[1], 0);
    // Level 1 is above the levels the empty window uses: it keeps what was published last, at
    // the old window.
    EXPECT_TRUE(api.getSeen(0, 35, 25, 1));
    // Back inside the range the window answers again.
    api.teleport(0, 2, 1);
    world.touchAll();
    world.lightAndUpdate(T0 + 3000000000);
    world.lightAndUpdate(T0 + 4000000000);
    EXPECT_TRUE(api.getCouldSee(0, 35, 25, 0));
}

// -1 and 4 lie just outside the player slots 0..3. Each query returns its zero value and raises
// IllegalArgumentException, and takeException clears it so the next query is checked on its own.
// The array must stay untouched throughout.
TEST_F(QueryTest, BadPlayerIndexThrowsFromEveryQuery) {
    jintArray out = jni.newIntArray(43, -5);
    for (int32_t bad : {-1, 4, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(api.getSeen(bad, 40, 25, 0));
        EXPECT_EQ(takeException(), kInvalidIndex);
        EXPECT_FALSE(api.getCanSee(bad, 40, 25, 0));
        EXPECT_EQ(takeException(), kInvalidIndex);
        EXPECT_FALSE(api.getCouldSee(bad, 40, 25, 0));
        EXPECT_EQ(takeException(), kInvalidIndex);
        EXPECT_EQ(api.getDarkMulti(bad, 40, 25, 0), 0.0f);
        EXPECT_EQ(takeException(), kInvalidIndex);
        EXPECT_EQ(api.getTargetDarkMulti(bad, 40, 25, 0), 0.0f);
        EXPECT_EQ(takeException(), kInvalidIndex);
        EXPECT_EQ(api.getLightInfo(bad, 40, 25, 0, 0), 0.0f);
        EXPECT_EQ(takeException(), kInvalidIndex);
        EXPECT_EQ(api.getVertLight(bad, 40, 25, 0, 0), 0);
        EXPECT_EQ(takeException(), kInvalidIndex);
        EXPECT_FALSE(api.getSquareLighting(bad, 40, 25, 0, out));
        EXPECT_EQ(takeException(), kInvalidIndex);
    }
    EXPECT_EQ(jni.arrayData(out), std::vector<jint>(43, -5));
}

// Slot 2 never had a state begun. The three flag queries and getSquareLighting answer false
// quietly, while the four queries that return numbers raise IllegalStateException instead.
TEST_F(QueryTest, EmptySlotAnswersFalseForFlagsAndThrowsForNumbers) {
    jintArray out = jni.newIntArray(43, -5);
    EXPECT_FALSE(api.getSeen(2, 40, 25, 0));
    EXPECT_FALSE(api.getCanSee(2, 40, 25, 0));
    EXPECT_FALSE(api.getCouldSee(2, 40, 25, 0));
    EXPECT_FALSE(api.getSquareLighting(2, 40, 25, 0, out));
    EXPECT_EQ(takeException(), "");
    EXPECT_EQ(api.getDarkMulti(2, 40, 25, 0), 0.0f);
    EXPECT_EQ(takeException(), kStateIsNull);
    EXPECT_EQ(api.getTargetDarkMulti(2, 40, 25, 0), 0.0f);
    EXPECT_EQ(takeException(), kStateIsNull);
    EXPECT_EQ(api.getLightInfo(2, 40, 25, 0, 1), 0.0f);
    EXPECT_EQ(takeException(), kStateIsNull);
    EXPECT_EQ(api.getVertLight(2, 40, 25, 0, 9), 0);
    EXPECT_EQ(takeException(), kStateIsNull);
    EXPECT_EQ(jni.arrayData(out), std::vector<jint>(43, -5));
}

TEST_F(QueryTest, LightInfoChannelsAndVertLightCorners) {
    // world.lighting reads the 43 ints for the square. Red and green must differ, or a swapped
    // channel would still pass.
    const SquareLighting s = world.lighting(40, 25, 0);
    ASSERT_NE(redOf(s), greenOf(s));
    EXPECT_EQ(api.getLightInfo(0, 40, 25, 0, 0), static_cast<float>(redOf(s)) / 255.0f);
    EXPECT_EQ(api.getLightInfo(0, 40, 25, 0, 1), static_cast<float>(greenOf(s)) / 255.0f);
    // Channel 0 is red, 1 is green, and any other value, negative ones included, is blue. Each is
    // the stored byte divided by 255.
    for (int32_t channel : {2, 3, -1, INT_MAX, INT_MIN}) {
        EXPECT_EQ(api.getLightInfo(0, 40, 25, 0, channel), static_cast<float>(blueOf(s)) / 255.0f)
            << "channel " << channel;
    }
    // Corner k of getVertLight is element 4 + k of the array, for k 0..7. Any other corner answers
    // 0 without an exception.
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(api.getVertLight(0, 40, 25, 0, k), s[4 + k]);
    for (int32_t corner : {8, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(api.getVertLight(0, 40, 25, 0, corner), 0) << "corner " << corner;
    }
    EXPECT_EQ(takeException(), "");
}

// Element 0 is 7 at a square where all three flags hold, and 4 at (20, 10), which could be seen
// but is not. Element 1 packs the channel bytes with red lowest, then green, then blue; here they
// are recovered from getLightInfo by multiplying by 255 and rounding. Elements 2 and 3 are
// darkMulti and targetDarkMulti times 100000, truncated: 0.94f is 0.93999999761..., giving
// 93999.9997 and so 93999. Element 12, the contribution count, is 0, so the -9 filler from element
// 13 on stays.
TEST_F(QueryTest, SquareLightingFillsTheFixedPartFromThePublishedBlock) {
    const SquareLighting s = world.lighting(40, 25, 0, -9);
    EXPECT_EQ(s[0], 7);
    EXPECT_EQ(s[1], static_cast<jint>(api.getLightInfo(0, 40, 25, 0, 0) * 255.0f + 0.5f) |
                        static_cast<jint>(api.getLightInfo(0, 40, 25, 0, 1) * 255.0f + 0.5f) << 8 |
                        static_cast<jint>(api.getLightInfo(0, 40, 25, 0, 2) * 255.0f + 0.5f) << 16);
    EXPECT_EQ(s[2], 93999) << "0.94f times 100000.0 in double precision";
    EXPECT_EQ(s[3], 93999);
    EXPECT_EQ(s[12], 0);
    for (size_t k = 13; k < LIGHTING_INTS; ++k) EXPECT_EQ(s[k], -9) << "element " << k;
    // Release mode 0 copies the ints back and frees the buffer, and no elements are left held.
    EXPECT_EQ(jni.lastReleaseMode, 0);
    EXPECT_EQ(jni.outstandingElements, 0);

    const SquareLighting unseen = world.lighting(20, 10, 0);
    // At the unseen square both darkness elements are 0.
    EXPECT_EQ(unseen[0], 4);
    EXPECT_EQ(unseen[2], 0);
    EXPECT_EQ(unseen[3], 0);
}

TEST_F(QueryTest, SquareLightingArrayHandling) {
    jintArray tooShort = jni.newIntArray(42, -5);
    // 42 ints, one short of the 43 a square can fill, is refused before anything is written.
    // nullptr counts as too small, and neither case fetches the elements.
    EXPECT_FALSE(api.getSquareLighting(0, 40, 25, 0, tooShort));
    EXPECT_EQ(takeException(), kTooSmall);
    EXPECT_EQ(jni.arrayData(tooShort), std::vector<jint>(42, -5));
    EXPECT_FALSE(api.getSquareLighting(0, 40, 25, 0, nullptr));
    EXPECT_EQ(takeException(), kTooSmall);
    EXPECT_EQ(jni.getElementsCalls, 0);

    jintArray out = jni.newIntArray(60, -5);
    // When GetIntArrayElements fails, the query returns false without an exception, and since no
    // buffer was obtained, none is released.
    jni.failGetElements = true;
    EXPECT_FALSE(api.getSquareLighting(0, 40, 25, 0, out));
    EXPECT_EQ(takeException(), "");
    EXPECT_EQ(jni.getElementsCalls, 1);
    EXPECT_EQ(jni.releaseCalls, 0) << "nothing to release after a failed GetIntArrayElements";
    EXPECT_EQ(jni.arrayData(out), std::vector<jint>(60, -5));

    // A 60-int array is long enough. Only the 13 fixed elements are written because the
    // contribution count is 0, leaving elements 13..59 at -5.
    EXPECT_TRUE(api.getSquareLighting(0, 40, 25, 0, out));
    EXPECT_EQ(jni.releaseCalls, 1);
    EXPECT_EQ(jni.lastReleaseMode, 0) << "copied back and freed";
    const std::vector<jint>& data = jni.arrayData(out);
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(data[12], 0);
    for (size_t k = 13; k < 60; ++k) EXPECT_EQ(data[k], -5) << "element " << k;
}

TEST_F(QueryTest, DarknessElementsAreScaledInDoublePrecisionAndSaturate) {
    LevelBlock& published = state()->lighting.publishedLevels[0];
    // Offset of (40, 25) in the block: row (y minus originY) times the 30-square width, plus (x
    // minus originX).
    const size_t i = size_t(25 - published.originY) * 30 + size_t(40 - published.originX);
    struct Case {
        float value;
        jint expected;
    };
    // Scaling truncates toward zero: 0.7f is 0.69999998..., giving 69999, and -0.5 gives -50000.
    // NaN becomes 0. Values past the int32 range saturate, since 3e4 times 100000 is 3e9, above
    // 2147483647. queryScaled computes the expected element for the product case.
    const Case cases[] = {
        {0.7f, 69999},     {0.94f, 93999},     {0.5f, 50000},
        {2.5f, 250000},    {-0.5f, -50000},    {0.03f * 0.94f, queryScaled(0.03f * 0.94f)},
        {NaN, 0},          {INF, INT32_MAX},   {-INF, INT32_MIN},
        {3e4f, INT32_MAX}, {-3e4f, INT32_MIN},
    };
    for (const Case& c : cases) {
        // Both values are written straight into the published block, with no lighting pass in
        // between.
        published.darkMulti[i] = c.value;
        published.targetDarkMulti[i] = c.value;
        const SquareLighting s = world.lighting(40, 25, 0);
        EXPECT_EQ(s[2], c.expected) << c.value;
        EXPECT_EQ(s[3], c.expected) << c.value;
    }
    // queryScaled itself agrees with the hand-worked 0.7f case.
    EXPECT_EQ(queryScaled(0.7f), 69999);
}

TEST_F(QueryTest, ContributionsListLightsFirstThenTorchesUpToFive) {
    LevelBlock& published = state()->lighting.publishedLevels[1];
    const size_t i = size_t(25 - published.originY) * 30 + size_t(40 - published.originX);
    // Entries stored as they are (the query orders the lists: lights first, then torches).
    auto fill = [&](int lightCount, int torchCount) {
        // Both lists of the square are cleared, then torches are appended before lights, so the
        // output order cannot simply be storage order. Each entry holds id, x, y, z, reach and a
        // packed word whose top byte is the kind.
        uint32_t& handle = published.lists[i];
        clearContributions(published.contributions, handle, ContributionList::Lights);
        clearContributions(published.contributions, handle, ContributionList::Torches);
        for (int k = 0; k < torchCount; ++k) {
            *appendContribution(published.contributions, handle, ContributionList::Torches) = {
                200 + k, 40, 25 + k, 1, 300u + uint32_t(k), 0x02FFFFFFu};
        }
        for (int k = 0; k < lightCount; ++k) {
            *appendContribution(published.contributions, handle, ContributionList::Lights) = {
                100 + k, 41 + k, 26, 1, 5u, 0x00102030u + uint32_t(k)};
        }
    };
    // 3 lights plus 4 torches exceed the five entries the array holds (13 + 5 × 6 = 43), so the
    // count is 5 and only the first two torches appear.
    fill(3, 4);
    const SquareLighting s = world.lighting(40, 25, 1);
    EXPECT_EQ(s[12], 5);
    for (int k = 0; k < 3; ++k) {
        const jint* e = &s[13 + 6 * k];
        EXPECT_EQ(e[0], 100 + k);
        EXPECT_EQ(e[1], 41 + k);
        EXPECT_EQ(e[2], 26);
        EXPECT_EQ(e[3], 1);
        EXPECT_EQ(e[4], 5);
        EXPECT_EQ(e[5], 0x00102030 + k);
    }
    for (int k = 0; k < 2; ++k) {
        const jint* e = &s[13 + 6 * (3 + k)];
        EXPECT_EQ(e[0], 200 + k);
        EXPECT_EQ(e[2], 25 + k);
        // A reach of 300 + k is kept as one byte: 300 & 0xFF is 44.
        EXPECT_EQ(e[4], (300 + k) & 0xFF) << "the reach byte widened";
        EXPECT_EQ(e[5], 0x02FFFFFF);
    }

    // Fewer: 1 light and 2 torches leave everything after element 13 + 6 * 3 untouched.
    fill(1, 2);
    // 1 light and 2 torches give entries starting at elements 13, 19 and 25.
    const SquareLighting fewer = world.lighting(40, 25, 1, -7);
    EXPECT_EQ(fewer[12], 3);
    EXPECT_EQ(fewer[13], 100);
    EXPECT_EQ(fewer[19], 200);
    EXPECT_EQ(fewer[25], 201);
    for (size_t k = 31; k < LIGHTING_INTS; ++k) EXPECT_EQ(fewer[k], -7) << "element " << k;

    // Torches only.
    fill(0, 4);
    // With no lights, the torches start at element 13, and the fourth sits at 13 + 6 × 3 = 31.
    const SquareLighting torchOnly = world.lighting(40, 25, 1);
    EXPECT_EQ(torchOnly[12], 4);
    EXPECT_EQ(torchOnly[13], 200);
    EXPECT_EQ(torchOnly[31], 203);
}

TEST_F(QueryTest, LitSquareListsItsLightAndTorch) {
    // A light of radius 3 and a torch of range 6 sit on the queried square itself, and element 12
    // counts both.
    api.addLight(50, 40, 25, 0, 3, 0.4f, 0.3f, 0.2f, 0, true);
    api.updateTorch(60, 40.5f, 25.5f, 0.0f, 1.0f, 0.0f, 6.0f, 0.1f, false, 0.0f, 0);
    world.lightAndUpdate(T0 + 1000000000LL);  // both reach the state at this hand-over
    world.lightAndUpdate(T0 + 2000000000LL);
    const SquareLighting s = world.lighting(40, 25, 0);
    ASSERT_EQ(s[12], 2);
    EXPECT_EQ(s[13], 50);
    EXPECT_EQ(s[14], 40);
    EXPECT_EQ(s[15], 25);
    // The light reports a reach of 5 although its radius is 3, while the torch reports its range,
    // 6, at element 23.
    EXPECT_EQ(s[17], 5) << "lights reach 5";
    EXPECT_EQ(static_cast<uint32_t>(s[18]) >> 24, 0u) << "kind 0: a light";
    EXPECT_EQ(s[19], 60);
    EXPECT_EQ(s[23], 6);
    EXPECT_EQ(static_cast<uint32_t>(s[24]) >> 24, 2u) << "kind 2: a torch";
}

// A fresh Api whose state is begun and ended but never lit. Its blocks are zeroed with origin (0,
// 0), so (5, 5) reads thirteen zeros and returns true. (30, 5) lies past the 30-square block, and
// (40, 25), inside the window at chunk (2, 1), is not in the blocks at all. No query raises an
// exception.
TEST(QueryBeforePublicationTest, QueriesReadTheZeroedBlocksAtOriginZero) {
    TestJni jni;
    Api api{jni};
    api.destroy();
    api.stateBeginUpdate(0, 2, 1, 3, 3);
    api.stateEndUpdate();
    SquareLighting s{};
    EXPECT_TRUE(readSquareLighting(jni, api, 0, 5, 5, 0, s, -1)) << "blocks start at (0, 0)";
    for (size_t k = 0; k < 13; ++k) EXPECT_EQ(s[k], 0) << "element " << k;
    EXPECT_FALSE(api.getSeen(0, 5, 5, 0));
    EXPECT_EQ(api.getDarkMulti(0, 29, 29, 7), 0.0f);
    EXPECT_FALSE(readSquareLighting(jni, api, 0, 30, 5, 0, s)) << "outside the blocks";
    EXPECT_FALSE(readSquareLighting(jni, api, 0, 40, 25, 0, s)) << "the window, not published";
    EXPECT_EQ(jni.exception(), "");
    api.destroy();
}

}  // namespace
}  // namespace lumetra::test
