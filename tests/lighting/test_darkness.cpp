// The darkness step: the blend with brighter neighbours, the fade of the dark multiplier over
// time at its several rates, and the final colour from the frame colour, the multiplier and the
// raw light. Expected values follow the stated formulas in single precision, with the time step
// in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "darkness_reference.h"
#include "engine_fixture.h"
#include "lighting/darkness.h"
#include "lighting/frame_inputs.h"
#include "lighting/player_record.h"
#include "lighting/visibility.h"
#include "lighting_world.h"
#include "state/context.h"
#include "state/player_state.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra::test {
namespace {

constexpr int64_t MS = 1000000;     // one millisecond [ns]
constexpr int64_t T0 = 10000 * MS;  // a first time stamp well past two seconds
constexpr float RATE = 0.002f;      // the fixture's darkMultiRate
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

/// A colour component as the final byte: capped at 1, below 0 as 0, times 255, truncated.
int32_t finalByte(float c) {
    if (c > 1.0f) c = 1.0f;
    if (!(c > 0.0f)) return 0;
    return static_cast<int32_t>(c * 255.0f);
}

/// h from the frame scalars: e (halved in a room), g = 1 - e / s2 clamped, max(e, e g) <= 1.
float hOf(float s0, float s2, bool inRoom) {
    float e = s0;
    if (inRoom) e = e * 0.5f;
    float g = 1.0f - e / s2;
    if (!std::isnan(g)) g = g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
    float h = (e < e * g) ? e * g : e;
    return h > 1.0f ? 1.0f : h;
}

/// A 30 x 30 outdoor window, the player at (15.5, 15.5, 0) looking toward +x.
class DarknessTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        world.fillWindow();
    }
    void start() { world.update(); }
    /// Runs the pass that uses the last update's settings at `time` and publishes it.
    void runPass(int64_t time) { world.lightAndUpdate(time); }
    float dark(int32_t x, int32_t y) { return api.getDarkMulti(world.playerIndex, x, y, 0); }

    LightingWorld world{jni, api};
};

TEST_F(DarknessTest, DarkeningOutdoorsFadesAtThreeTenthsOfTheRate) {
    start();
    world.player.lookX = -1.0f;
    runPass(T0);
    ASSERT_EQ(dark(20, 15), 1.0f) << "a new chunk takes its target at once";
    const float goal = (1.0f * 0.94f) * 0.85f;
    const float rate = ((RATE * 1.5f) * 0.25f) * 0.8f;
    runPass(T0 + 50 * MS);
    ASSERT_EQ(api.getTargetDarkMulti(0, 20, 15, 0), goal);
    const float first = darken(1.0f, goal, stepOf(50 * MS, rate));
    EXPECT_EQ(dark(20, 15), first);
    runPass(T0 + 120 * MS);
    const float second = darken(first, goal, stepOf(70 * MS, rate));
    EXPECT_EQ(dark(20, 15), second);
    EXPECT_LT(second, first);
    runPass(T0 + 100000 * MS);
    EXPECT_EQ(dark(20, 15), goal) << "never past the goal";
}

TEST_F(DarknessTest, DarkeningInARoomFadesAtOnePointTwoTimesTheRate) {
    world.fill(0, 0, 29, 29, 0, 1, 1);
    start();
    world.player.lookX = -1.0f;
    runPass(T0);
    const float goal = ((1.0f * 0.94f) * 0.7f) * 0.85f;
    runPass(T0 + 40 * MS);
    ASSERT_EQ(api.getTargetDarkMulti(0, 20, 15, 0), goal);
    EXPECT_EQ(dark(20, 15), darken(1.0f, goal, stepOf(40 * MS, (RATE * 1.5f) * 0.8f)));
}

TEST_F(DarknessTest, BrighteningFadesAtOnePointSixTimesTheRateAndSlowFadeSlowsIt) {
    start();
    world.player.lookX = -1.0f;
    runPass(T0);
    ASSERT_EQ(dark(10, 15), 0.0f);
    world.player.slowFade = true;
    runPass(T0 + 100 * MS);  // looks west: (10, 15) becomes visible
    const float first = brighten(0.0f, 1.0f, stepOf(100 * MS, (RATE * 2.0f) * 0.8f));
    EXPECT_EQ(dark(10, 15), first);
    runPass(T0 + 150 * MS);  // slowFade from here
    const float second = brighten(first, 1.0f, stepOf(50 * MS, ((RATE * 2.0f) * 0.7f) * 0.8f));
    EXPECT_EQ(dark(10, 15), second);

    // Darkening with slowFade: (10, 15) seen, then the player looks east again.
    world.player.lookX = 1.0f;
    runPass(T0 + 5000 * MS);
    ASSERT_EQ(dark(10, 15), 1.0f);
    runPass(T0 + 5030 * MS);
    const float goal = (1.0f * 0.94f) * 0.85f;
    EXPECT_EQ(dark(10, 15),
              darken(1.0f, goal, stepOf(30 * MS, (((RATE * 1.5f) * 0.25f) * 0.7f) * 0.8f)));
}

TEST_F(DarknessTest, TimeStepIsElapsedNanosecondsInDoublePrecision) {
    // 9,555,547 ns: a fraction of a millisecond, and a product that rounds differently in
    // single precision.
    const int64_t elapsed = 9555547;
    const float rate = (RATE * 2.0f) * 0.8f;
    ASSERT_NE(stepOf(elapsed, rate), (static_cast<float>(elapsed) / 1000000.0f) * rate);
    start();
    world.player.lookX = -1.0f;
    runPass(T0);
    ASSERT_EQ(dark(10, 15), 0.0f);
    runPass(T0 + elapsed);
    EXPECT_EQ(dark(10, 15), stepOf(elapsed, rate));
}

TEST_F(DarknessTest, TimeGoingBackwardsIsAHugeUnsignedStep) {
    start();
    world.player.lookX = -1.0f;
    runPass(T0);
    ASSERT_EQ(dark(20, 15), 1.0f);
    runPass(T0 - 1 * MS);  // 2^64 - 10^6 ns later, as an unsigned difference
    EXPECT_EQ(dark(20, 15), (1.0f * 0.94f) * 0.85f);
    EXPECT_EQ(dark(10, 15), 1.0f);
}

TEST_F(DarknessTest, TorchHitMakesDarkeningTenTimesFasterForTwoSeconds) {
    api.updateTorch(8, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, 0.1f, false, 0.0f, 0);
    world.player.lookX = -1.0f;
    start();
    world.player.lookX = 1.0f;
    runPass(T0);  // no torch yet (it reaches the state at this hand-over); (10, 15) visible
    ASSERT_EQ(dark(10, 15), 1.0f);
    const float goal = (1.0f * 0.94f) * 0.85f;

    const int64_t hit = T0 + 10 * MS;
    runPass(hit);  // looks east: the torch lights (20, 15), (10, 15) darkens
    ASSERT_EQ(world.lighting(20, 15, 0)[12], 1);
    const float d2 = darken(1.0f, goal, stepOf(10 * MS, (((RATE * 1.5f) * 10.0f) * 0.25f) * 0.8f));
    EXPECT_EQ(dark(10, 15), d2);

    api.removeTorch(8);
    const float slow = 0.000001f;
    api.configure(slow);
    runPass(hit + 1999 * MS);  // 1.999 s after the hit: still ten times
    const float d3 = darken(d2, goal, stepOf(1999 * MS, (((slow * 1.5f) * 10.0f) * 0.25f) * 0.8f));
    EXPECT_EQ(dark(10, 15), d3);
    runPass(hit + 2000 * MS);  // exactly two seconds: normal again
    const float d4 = darken(d3, goal, stepOf(1 * MS, ((slow * 1.5f) * 0.25f) * 0.8f));
    EXPECT_EQ(dark(10, 15), d4);
    EXPECT_NE(d4, darken(d3, goal, stepOf(1 * MS, (((slow * 1.5f) * 10.0f) * 0.25f) * 0.8f)));
}

TEST_F(DarknessTest, EqualTimeStampsLeaveTheMultiplierAndRecomputeTheColour) {
    start();
    world.player.lookX = -1.0f;
    world.frame.red = 0.5f;
    runPass(T0);
    ASSERT_EQ(dark(20, 15), 1.0f);
    ASSERT_EQ(redOf(world.lighting(20, 15, 0)), 255);
    runPass(T0);  // the same time stamp: looks west, red 0.5
    EXPECT_EQ(api.getTargetDarkMulti(0, 20, 15, 0), (1.0f * 0.94f) * 0.85f);
    EXPECT_EQ(dark(20, 15), 1.0f);
    EXPECT_EQ(dark(10, 15), 0.0f) << "visible now, but no time has passed";
    const SquareLighting s = world.lighting(20, 15, 0);
    EXPECT_EQ(redOf(s), finalByte((0.5f * hOf(1.0f, 1.0f, false)) * 1.0f));
    EXPECT_EQ(greenOf(s), 255);
}

TEST_F(DarknessTest, FirstPassOfANewStateCountsTheWholeTimeStamp) {
    // (14, 15), never seen, blends toward its visible right neighbour: goal (0 + 1) / 2.
    world.blend(14, 15, 0, false, false, true, false);
    start();
    runPass(100 * MS);
    EXPECT_EQ(api.getTargetDarkMulti(0, 14, 15, 0), 0.0f);
    EXPECT_EQ(dark(14, 15), brighten(0.0f, 0.5f, stepOf(100 * MS, (RATE * 2.0f) * 0.8f)));

    LightingWorld other{jni, api, 1};
    other.fillWindow();
    other.blend(14, 15, 0, false, false, true, false);
    other.update();
    other.lightAndUpdate(T0);
    EXPECT_EQ(api.getDarkMulti(1, 14, 15, 0), 0.5f) << "10 s from time 0 reaches the goal";
}

TEST_F(DarknessTest, RateZeroFreezesTheMultiplierExceptInNewChunks) {
    api.configure(0.0f);
    start();
    world.player.lookX = -1.0f;
    runPass(T0);
    ASSERT_EQ(dark(20, 15), 1.0f);
    ASSERT_EQ(dark(10, 15), 0.0f);
    runPass(T0 + 1000 * MS);
    runPass(T0 + 100000 * MS);
    EXPECT_EQ(dark(20, 15), 1.0f);
    EXPECT_EQ(dark(10, 15), 0.0f);
    EXPECT_EQ(api.getTargetDarkMulti(0, 10, 15, 0), 1.0f);

    world.touchAll();
    api.teleport(0, 0, 0);  // every chunk comes back new
    runPass(T0 + 200000 * MS);
    runPass(T0 + 300000 * MS);
    EXPECT_EQ(dark(10, 15), 1.0f) << "visible in its first pass: takes the target";
    EXPECT_EQ(dark(20, 15), 0.0f) << "forgotten with its chunk";
}

TEST_F(DarknessTest, NegativeOrNaNRateGivesNoStep) {
    start();
    world.player.lookX = -1.0f;
    runPass(T0);
    for (float rate : {-0.002f, NaN, -INF}) {
        api.configure(rate);
        runPass(T0 + 1000 * MS);
        EXPECT_EQ(dark(20, 15), 1.0f) << "rate " << rate;
        EXPECT_EQ(dark(10, 15), 0.0f) << "rate " << rate;
    }
}

TEST_F(DarknessTest, FinalColourIsFrameColourTimesHTimesTheMultiplier) {
    struct Case {
        float s0, s2, red, green, blue;
        bool room;
    };
    const Case cases[] = {
        {0.6f, 1.0f, 0.9f, 0.5f, 0.2f, false},  {0.6f, 1.0f, 0.9f, 0.5f, 0.2f, true},
        {1.4f, 1.0f, 1.0f, 0.7f, 0.3f, false},  {0.8f, 0.0f, 0.6f, 0.6f, 0.6f, false},
        {0.8f, 0.5f, 0.6f, 0.6f, 0.6f, true},   {-0.5f, 1.0f, 1.0f, 1.0f, 1.0f, false},
        {0.9f, 1.0f, -1.0f, 0.4f, 2.0f, false},
    };
    world.fill(0, 20, 29, 29, 0, 1, 1);  // (20, 25) is in a room, (20, 15) outdoors
    start();
    for (const Case& c : cases) {
        world.frame.scalar0 = c.s0;
        world.frame.scalar2 = c.s2;
        world.frame.red = c.red;
        world.frame.green = c.green;
        world.frame.blue = c.blue;
        runPass(T0);  // publishes the previous pass, sends this case
        runPass(T0);  // this case, at the same time stamp
        const int32_t y = c.room ? 25 : 15;
        const float cur = dark(20, y);
        const float h = hOf(c.s0, c.s2, c.room);
        const float red = c.red < 0.0f ? 0.0f : c.red;
        const SquareLighting s = world.lighting(20, y, 0);
        EXPECT_EQ(redOf(s), finalByte((red * h) * cur)) << "s0 " << c.s0 << " room " << c.room;
        EXPECT_EQ(greenOf(s), finalByte((c.green * h) * cur)) << "s0 " << c.s0;
        EXPECT_EQ(blueOf(s), finalByte((c.blue * h) * cur)) << "s0 " << c.s0;
        EXPECT_EQ(api.getLightInfo(0, 20, y, 0, 0), static_cast<float>(redOf(s)) / 255.0f);
    }
}

TEST_F(DarknessTest, NaNFrameValuesGiveZeroBytesAndNoFault) {
    world.frame.scalar0 = NaN;
    world.frame.red = NaN;
    start();
    world.player.lookX = -1.0f;
    runPass(T0);
    SquareLighting s = world.lighting(20, 15, 0);
    EXPECT_EQ(s[0], 7);
    EXPECT_EQ(s[1], 0) << "NaN h gives black";
    EXPECT_EQ(s[2], 75000) << "visible target max(0.75, min(NaN, 1)) = 0.75";
    runPass(T0 + 100 * MS);
    s = world.lighting(20, 15, 0);
    EXPECT_TRUE(std::isnan(api.getTargetDarkMulti(0, 20, 15, 0))) << "remembered NaN * 0.94";
    EXPECT_EQ(s[3], 0) << "NaN converts to 0";
    EXPECT_EQ(s[2], 75000) << "a NaN goal does not move the multiplier";
    EXPECT_EQ(takeException(), "");
}

TEST_F(DarknessTest, BlendIsSkippedWhenBothScalarsAreZero) {
    world.blend(14, 15, 0, false, false, true, false);
    world.frame.scalar0 = 0.0f;
    world.frame.scalar2 = 0.0f;
    start();
    world.frame.scalar2 = 1.0f;
    runPass(T0);
    ASSERT_EQ(api.getTargetDarkMulti(0, 15, 15, 0), 0.75f);
    EXPECT_EQ(dark(14, 15), 0.0f) << "g = 1 - 0 / 0 is NaN: no blend";
    runPass(T0 + 1000 * MS);
    EXPECT_EQ(dark(14, 15), (0.0f + 0.75f) / 2.0f) << "g = 1: blended";
}

TEST_F(DarknessTest, BlendCountsBrighterNeighboursOfTheSameRoomOnBlendSides) {
    // Column 14 is never seen (target 0); column 15 is visible (target 1).
    world.blend(14, 15, 0, false, false, true, false);  // right neighbour counts: 0.5
    world.blend(14, 18, 0, false, false, true, false);
    world.fill(15, 18, 15, 18, 0, 0, 4);              // ... unless it is in another room
    world.blend(14, 21, 0, true, true, false, true);  // no blend bit toward the right
    start();
    runPass(T0);
    ASSERT_EQ(api.getTargetDarkMulti(0, 15, 18, 0), 1.0f);
    EXPECT_EQ(dark(14, 15), 0.5f);
    EXPECT_EQ(dark(14, 18), 0.0f);
    EXPECT_EQ(dark(14, 21), 0.0f);
    EXPECT_EQ(api.getTargetDarkMulti(0, 14, 15, 0), 0.0f) << "the blend changes only the goal";
}

// ---- One darkness step on internal records ------------------------------------------------

/// A 10 x 10 window with its squares on level 0 and a player record; each test sets targets,
/// flags and multipliers directly and runs linkNeighbours and updateSquareDarkness.
class DarknessStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        context().darkMultiRate.store(RATE);
        context().frameColor = {1.0f, 1.0f, 1.0f};
        sketch.fill(0, 0, 9, 9, 0);
        player = sketch.setPlayer(5.5f, 5.5f, 0.0f);
        state->lighting.frameScalar0 = 1.0f;
        state->lighting.frameScalar2 = 1.0f;
        state->lighting.previousUpdateTime = T0;
        state->lighting.updateTime = T0;
    }
    void TearDown() override {
        context().darkMultiRate.store(RATE);
        context().frameColor = {};
    }
    size_t at(int32_t x, int32_t y) { return sketch.index(x, y); }
    void set(int32_t x, int32_t y, float target, bool seen, float cur = 0.0f) {
        work.targetDarkMulti[at(x, y)] = target;
        work.flags[at(x, y)] = seen ? 1 : 0;
        work.darkMulti[at(x, y)] = cur;
    }
    float step(int32_t x, int32_t y) {
        sketch.refreshCells();  // the squares' fields may have changed since
        // As the pass does before its darkness sweep: negative components cleared in place.
        clampFrameColour(context().frameColor);
        const FrameInputs frame{context().frameColor,         state->lighting.frameScalar0,
                                state->lighting.frameScalar1, state->lighting.frameScalar2,
                                state->lighting.frameScalar3, context().darkMultiRate.load()};
        const DarknessSetup setup = makeDarknessSetup(state->lighting, frame);
        updateSquareDarkness(work, state->chunkMap.cells[0], setup, at(x, y),
                             state->chunkMap.widthSquares);
        return work.darkMulti[at(x, y)];
    }

    StateSketch sketch;
    PlayerState* state = sketch.state;
    LevelBlock& work = sketch.working(0);
    PlayerRecord* player = nullptr;
};

TEST_F(DarknessStepTest, NeverSeenBrighterNeighbourCountsWithoutAddingItsValue) {
    Square* s = squareAt(state->chunkMap, 5, 5, 0);
    s->flags = BlendLeft | BlendUp | BlendRight | BlendDown;
    set(5, 5, 0.2f, true);
    set(4, 5, 0.8f, true);   // left: seen, brighter
    set(5, 4, 0.6f, false);  // up: never seen, brighter
    set(6, 5, 0.1f, true);   // right: darker, ignored
    set(5, 6, 0.9f, true);   // down: brighter but in another room
    squareAt(state->chunkMap, 5, 6, 0)->roomId = 3;
    state->lighting.previousUpdateTime = 0;  // the whole time stamp: the goal is reached
    EXPECT_EQ(step(5, 5), (0.2f + 0.8f) / 3.0f);

    // Without the blend bits nothing is blended.
    s->flags = 0;
    work.darkMulti[at(5, 5)] = 0.0f;
    EXPECT_EQ(step(5, 5), 0.2f);
}

TEST_F(DarknessStepTest, NeighbourOutsideTheWindowOrAbsentIsSkipped) {
    Square* corner = squareAt(state->chunkMap, 0, 0, 0);
    corner->flags = BlendLeft | BlendUp | BlendRight;
    set(0, 0, 0.2f, true);
    set(1, 0, 0.6f, true);
    state->lighting.previousUpdateTime = 0;
    EXPECT_EQ(step(0, 0), (0.2f + 0.6f) / 2.0f);
}

TEST_F(DarknessStepTest, NonFiniteCurrentValueBecomesTheGoalOrZero) {
    set(5, 5, 0.5f, true, NaN);
    EXPECT_EQ(step(5, 5), 0.5f);
    set(5, 5, 0.3f, true, INF);
    EXPECT_EQ(step(5, 5), 0.3f);
    set(5, 5, NaN, true, -INF);
    EXPECT_EQ(step(5, 5), 0.0f);
    set(5, 5, INF, true, NaN);
    EXPECT_EQ(step(5, 5), 0.0f);
    set(5, 5, NaN, true, 0.4f);
    EXPECT_EQ(step(5, 5), 0.4f) << "a NaN goal leaves a finite value";
}

TEST_F(DarknessStepTest, NaNTimeStepCountsAsZero) {
    context().darkMultiRate.store(NaN);
    state->lighting.previousUpdateTime = 0;
    set(5, 5, 0.2f, true, 0.5f);
    EXPECT_EQ(step(5, 5), 0.5f);
    context().darkMultiRate.store(INF);
    state->lighting.previousUpdateTime = T0;  // 0 ms times infinity is NaN
    EXPECT_EQ(step(5, 5), 0.5f);
}

TEST_F(DarknessStepTest, RawLightIsAddedScaledByTheMultiplier) {
    const float frame[3] = {0.3f, 0.2f, 0.1f};
    context().frameColor = {frame[0], frame[1], frame[2]};
    state->lighting.frameScalar0 = 0.8f;
    work.rawR[at(5, 5)] = 200;
    work.rawG[at(5, 5)] = 100;
    work.rawB[at(5, 5)] = 0;
    struct Case {
        float cur;
        int32_t room;
    };
    for (const Case c : {Case{0.3f, -1}, Case{0.3f, 2}, Case{0.8f, -1}, Case{0.0f, -1}}) {
        squareAt(state->chunkMap, 5, 5, 0)->roomId = c.room;
        set(5, 5, c.cur, true, c.cur);
        step(5, 5);
        const bool room = c.room != -1;
        float w = room ? c.cur : c.cur * 2.0f;
        if (w > 1.0f) w = 1.0f;
        const float h = hOf(0.8f, 1.0f, room);
        const uint8_t raw[3] = {200, 100, 0};
        for (int k = 0; k < 3; ++k) {
            const float colour = (frame[k] * h) * c.cur + (static_cast<float>(raw[k]) / 255.0f) * w;
            EXPECT_EQ(colourChannel(work.light[at(5, 5)], k), finalByte(colour))
                << "cur " << c.cur << " room " << c.room << " channel " << k;
        }
    }
}

TEST_F(DarknessStepTest, NegativeFrameColourIsClearedInPlace) {
    context().frameColor.red = -0.5f;
    context().frameColor.blue = -INF;
    set(5, 5, 1.0f, true, 1.0f);
    step(5, 5);
    EXPECT_EQ(context().frameColor.red, 0.0f);
    EXPECT_EQ(context().frameColor.green, 1.0f);
    EXPECT_EQ(context().frameColor.blue, 0.0f);
    EXPECT_EQ(colourChannel(work.light[at(5, 5)], 0), 0);
    EXPECT_EQ(colourChannel(work.light[at(5, 5)], 1), 255);
}

}  // namespace
}  // namespace lumetra::test
