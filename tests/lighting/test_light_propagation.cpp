// Point lights reaching squares: the small path (rays, one visit per square, contributions) and
// the large path (one walk per square, no contributions), distances with the level rule,
// falloff, saturation, walls and doors, temporary lights, and the bookkeeping that lets a full
// relight clear exactly what the last one lit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "lighting/contributions.h"
#include "lighting/frame_inputs.h"
#include "lighting/light_propagation.h"
#include "propagation_helpers.h"
#include "traversal/line_walk.h"

namespace lumetra::test {
namespace {

class LightPropagationTest : public PropagationTest {
protected:
    struct Colour {
        float r, g, b;
    };

    /// Expects (x, y, z) to hold exactly one addition of a light at (lx, ly, lz) with `radius`
    /// and colour c, scaled by `fade` (life / startLife, 1 for a permanent light), on top of
    /// nothing; with `contribution` also exactly one entry for it.
    void expectLitOnce(int32_t x, int32_t y, int32_t z, int32_t id, int32_t lx, int32_t ly,
                       int32_t lz, int32_t radius, Colour c, bool contribution, int32_t life = -1,
                       int32_t startLife = -1) {
        SCOPED_TRACE(::testing::Message() << "square (" << x << ", " << y << ", " << z << ")");
        float f = pointFalloff(levelDistance2(x - lx, y - ly, z - lz), radius);
        if (startLife > 0) f = (f * static_cast<float>(life)) / static_cast<float>(startLife);
        const Rgb want{byteAfter(0, pointAmount(f, c.r)), byteAfter(0, pointAmount(f, c.g)),
                       byteAfter(0, pointAmount(f, c.b))};
        EXPECT_EQ(raw(x, y, z), want);
        const std::vector<Entry> got = entries(x, y, z);
        if (contribution) {
            const Entry e{
                id, lx, ly,
                lz, 5,  packedColour((f * c.r) * 2.0f, (f * c.g) * 2.0f, (f * c.b) * 2.0f, 0)};
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], e);
        } else {
            EXPECT_TRUE(got.empty()) << got.size() << " entries, first " << got[0];
        }
    }

    void expectDark(int32_t x, int32_t y, int32_t z = 0) {
        SCOPED_TRACE(::testing::Message() << "square (" << x << ", " << y << ", " << z << ")");
        EXPECT_EQ(raw(x, y, z), (Rgb{0, 0, 0}));
        EXPECT_TRUE(entries(x, y, z).empty());
    }
};

// ---- Small and large lights ----------------------------------------------------------------

TEST_F(LightPropagationTest, RadiusTenLightsItsReachOnceWithOneContributionPerSquare) {
    world().fillWindow();
    const Colour c{0.5f, 0.25f, 0.125f};
    api.addLight(1, 15, 15, 0, 10, c.r, c.g, c.b, 0, true);
    settle();

    for (int32_t x = 0; x < 30; ++x) {
        for (int32_t y = 0; y < 30; ++y) {
            const int64_t d2 = levelDistance2(x - 15, y - 15, 0);
            const bool inTargets = x >= 5 && x <= 24 && y >= 5 && y <= 24;
            if (inTargets && std::sqrt(static_cast<float>(d2)) <= 10.0f) {
                expectLitOnce(x, y, 0, 1, 15, 15, 0, 10, c, true);
            } else {
                expectDark(x, y);
            }
            if (HasFailure()) return;
        }
    }
}

TEST_F(LightPropagationTest, RadiusElevenLightsItsReachWithoutContributions) {
    world().fillWindow();
    const Colour c{0.5f, 0.25f, 0.125f};
    api.addLight(1, 15, 15, 0, 11, c.r, c.g, c.b, 0, true);
    settle();

    for (int32_t x = 0; x < 30; ++x) {
        for (int32_t y = 0; y < 30; ++y) {
            const int64_t d2 = levelDistance2(x - 15, y - 15, 0);
            const bool inTargets = x >= 4 && x <= 25 && y >= 4 && y <= 25;
            if (inTargets && std::sqrt(static_cast<float>(d2)) <= 11.0f) {
                expectLitOnce(x, y, 0, 1, 15, 15, 0, 11, c, false);
            } else {
                expectDark(x, y);
            }
            if (HasFailure()) return;
        }
    }
}

TEST_F(LightPropagationTest, EdgeOfRadiusTenGetsAColourlessEntryOnTheLowSideOnly) {
    world().fillWindow();
    api.addLight(4, 15, 15, 0, 10, 1.0f, 1.0f, 1.0f, 0, true);
    settle();

    // (x - 10, y) is a target at distance 10: falloff 0, yet the visit records it.
    EXPECT_EQ(raw(5, 15), (Rgb{0, 0, 0}));
    const std::vector<Entry> low = entries(5, 15);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0], (Entry{4, 15, 15, 0, 5, 0u}));
    // (x + 10, y) lies outside the targets and outside the visitor's window.
    expectDark(25, 15);
    expectDark(15, 25);
    const std::vector<Entry> top = entries(15, 5);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].colour, 0u);
}

TEST_F(LightPropagationTest, LevelsMoreThanOneApartCountTwiceTheirSquareInTheDistance) {
    for (int32_t z = 0; z < 3; ++z) world().fillWindow(z);
    api.addLight(1, 5, 5, 0, 2, 1.0f, 0.5f, 0.25f, 0, true);    // radius 2: d^2 = 8 is too far
    api.addLight(2, 24, 24, 0, 3, 1.0f, 0.5f, 0.25f, 0, true);  // radius 3 reaches 2 levels up
    api.addLight(3, 5, 24, 2, 3, 1.0f, 0.5f, 0.25f, 0, true);   // and 2 levels down
    settle();
    const Colour c{1.0f, 0.5f, 0.25f};

    expectDark(5, 5, 2);
    expectLitOnce(5, 5, 1, 1, 5, 5, 0, 2, c, true);      // one level up adds nothing: f = 1
    expectLitOnce(6, 5, 1, 1, 5, 5, 0, 2, c, true);      // d^2 = 1
    expectLitOnce(24, 24, 2, 2, 24, 24, 0, 3, c, true);  // d^2 = 8
    expectLitOnce(23, 24, 2, 2, 24, 24, 0, 3, c, true);  // d^2 = 9: distance 3, colour 0
    EXPECT_EQ(entries(23, 24, 2).at(0).colour, 0u);
    expectLitOnce(24, 24, 1, 2, 24, 24, 0, 3, c, true);
    expectLitOnce(5, 24, 0, 3, 5, 24, 2, 3, c, true);
    expectLitOnce(5, 23, 1, 3, 5, 24, 2, 3, c, true);
    expectLitOnce(4, 24, 0, 3, 5, 24, 2, 3, c, true);  // d^2 = 1 + 8: distance 3, colour 0
    expectDark(3, 24, 0);                              // d^2 = 4 + 8: beyond radius 3
    EXPECT_GT(raw(24, 24, 2).r, 0);
}

TEST_F(LightPropagationTest, SixLightsOnASquareKeepFiveEntriesAndAddAllSixColours) {
    world().fillWindow();
    const int32_t at[6][2] = {{12, 15}, {18, 15}, {15, 12}, {15, 18}, {13, 13}, {17, 17}};
    const float red[6] = {0.05f, 0.07f, 0.11f, 0.13f, 0.17f, 0.19f};
    for (int k = 0; k < 6; ++k) {
        api.addLight(11 + k, at[k][0], at[k][1], 0, 6, red[k], 0.1f, 0.0f, 0, true);
    }
    settle();

    // Every addition is truncated on its own, in the order the lights were added.
    int wantR = 0, wantG = 0;
    std::vector<Entry> want;
    for (int k = 0; k < 6; ++k) {
        const float f = pointFalloff(levelDistance2(15 - at[k][0], 15 - at[k][1], 0), 6);
        wantR = byteAfter(wantR, pointAmount(f, red[k]));
        wantG = byteAfter(wantG, pointAmount(f, 0.1f));
        if (k < 5) {
            want.push_back({11 + k, at[k][0], at[k][1], 0, 5,
                            packedColour((f * red[k]) * 2.0f, (f * 0.1f) * 2.0f, 0.0f, 0)});
        }
    }
    EXPECT_EQ(raw(15, 15), (Rgb{wantR, wantG, 0}));
    EXPECT_EQ(entries(15, 15), want);
}

TEST_F(LightPropagationTest, RawAdditionsSaturateAndNeverWrap) {
    world().fillWindow();
    api.addLight(1, 15, 15, 0, 3, 0.3925f, 0.5f, 0.0f, 0, true);  // own square: 200.175 red
    api.addLight(2, 15, 15, 0, 3, 0.2f, 0.5f, 0.0f, 0, true);     // 102 more
    settle();
    ASSERT_EQ(byteAfter(0, pointAmount(1.0f, 0.3925f)), 200);
    EXPECT_EQ(raw(15, 15), (Rgb{255, 255, 0}));
    const std::vector<Entry> got = entries(15, 15);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].colour, packedColour(0.785f, 1.0f, 0.0f, 0));
    EXPECT_EQ(got[1].colour, packedColour(0.4f, 1.0f, 0.0f, 0));
}

TEST_F(LightPropagationTest, OutOfRangeColoursClampNaNLeavesTheByteAndComponentsAreCapped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    world().fillWindow();
    api.addLight(1, 15, 15, 0, 3, 0.2f, 0.2f, 0.2f, 0, true);  // 102 on the own square
    api.addLight(2, 15, 15, 0, 3, -1.0f, nan, 2.0f, 0, true);  // -510, NaN, +1020
    api.addLight(3, 5, 5, 0, 3, inf, -inf, 0.1f, 0, true);
    settle();

    // Negative light takes the byte down to 0 (never a wrapped bright byte), NaN leaves it.
    EXPECT_EQ(raw(15, 15), (Rgb{0, 102, 255}));
    const std::vector<Entry> mixed = entries(15, 15);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1].colour, 0x00FF0000u);  // red < 0 -> 0, NaN -> 0, 4.0 capped at 1
    // Infinite colours: +inf saturates, -inf gives 0. At the light's reach (f = 0) the product
    // 0 x inf is NaN: nothing is added and the entry's components are 0.
    EXPECT_EQ(raw(5, 5), (Rgb{255, 0, byteAfter(0, pointAmount(1.0f, 0.1f))}));
    EXPECT_EQ(entries(5, 5).at(0).colour, packedColour(inf, -inf, 0.2f, 0));
    EXPECT_EQ(raw(2, 5), (Rgb{0, 0, 0}));
    ASSERT_EQ(entries(2, 5).size(), 1u);
    EXPECT_EQ(entries(2, 5)[0].colour, 0u);
}

TEST_F(LightPropagationTest, LightsOfRadiusZeroOrLessLightNothing) {
    world().fillWindow();
    api.addLight(1, 15, 15, 0, 0, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(2, 5, 5, 0, -4, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(3, 25, 25, 0, INT_MIN, 1.0f, 1.0f, 1.0f, 0, true);
    settle();
    for (int32_t x = 0; x < 30; ++x) {
        for (int32_t y = 0; y < 30; ++y) {
            expectDark(x, y);
            if (HasFailure()) return;
        }
    }
}

// ---- What stops light ------------------------------------------------------------------------

class LightBehindEdgeTest : public LightPropagationTest {
protected:
    /// A light at (15, 15) with `radius`; something on the line between columns 17 and 18.
    /// Checks that columns up to 17 are lit as in the open and that columns from 18 on are lit
    /// the same (`passes`) or not at all.
    void check(int32_t radius, bool passes) {
        const Colour c{0.6f, 0.4f, 0.2f};
        api.addLight(7, 15, 15, 0, radius, c.r, c.g, c.b, 0, true);
        settle();
        const bool small = radius <= 10;
        for (int32_t x = 0; x < 30; ++x) {
            for (int32_t y = 0; y < 30; ++y) {
                const float dist = std::sqrt(static_cast<float>(levelDistance2(x - 15, y - 15, 0)));
                const bool target =
                    x >= 15 - radius && x < 15 + radius && y >= 15 - radius && y < 15 + radius;
                if (target && dist <= static_cast<float>(radius) && (x <= 17 || passes)) {
                    expectLitOnce(x, y, 0, 7, 15, 15, 0, radius, c, small);
                } else {
                    expectDark(x, y);
                }
                if (HasFailure()) return;
            }
        }
    }
};

TEST_F(LightBehindEdgeTest, AWallStopsASmallLight) {
    world().fillWindow();
    for (int32_t y = 0; y < 30; ++y) world().wall(17, y, 0, 1, 0);
    check(8, false);
}

TEST_F(LightBehindEdgeTest, AWallStopsALargeLight) {
    world().fillWindow();
    for (int32_t y = 0; y < 30; ++y) world().wall(17, y, 0, 1, 0);
    check(12, false);
}

TEST_F(LightBehindEdgeTest, ClosedDoorsStopLight) {
    world().fillWindow();
    for (int32_t y = 0; y < 30; ++y) world().addDoor(18, y, 0, false, false, false);
    check(8, false);
}

TEST_F(LightBehindEdgeTest, ClosedDoorsStopALargeLight) {
    world().fillWindow();
    for (int32_t y = 0; y < 30; ++y) world().addDoor(18, y, 0, false, false, false);
    check(13, false);
}

TEST_F(LightBehindEdgeTest, SeeThroughDoorsLetLightPass) {
    world().fillWindow();
    for (int32_t y = 0; y < 30; ++y) world().addDoor(18, y, 0, false, false, true);
    check(8, true);
}

TEST_F(LightBehindEdgeTest, WindowsLetLightPass) {
    world().fillWindow();
    for (int32_t y = 0; y < 30; ++y) world().addWindow(18, y, 0, false, false, false);
    check(8, true);
}

TEST_F(LightBehindEdgeTest, SightBlockingWindowsStopLight) {
    world().fillWindow();
    for (int32_t y = 0; y < 30; ++y) world().addWindow(18, y, 0, false, false, true);
    check(8, false);
}

// ---- Temporary lights ------------------------------------------------------------------------

TEST_F(LightPropagationTest, TemporaryLightFadesWithItsLifeAndLightsNothingAtLifeZero) {
    world().fillWindow();
    const Colour c{0.8f, 0.6f, 0.4f};
    api.addTempLight(9, 15, 15, 0, 5, c.r, c.g, c.b, 100);
    settle();
    expectLitOnce(16, 15, 0, 9, 15, 15, 0, 5, c, true, 100, 100);

    // A live temporary light relights every pass; no frame ends, so it does not age here.
    lightWithId(9)->life.store(50);
    pass();
    for (const auto& [x, y] : {std::pair{15, 15}, {16, 15}, {17, 17}, {12, 14}, {10, 15}}) {
        expectLitOnce(x, y, 0, 9, 15, 15, 0, 5, c, true, 50, 100);
    }
    // Half the falloff of the same permanent light (to within the byte truncation).
    const float f = pointFalloff(1, 5);
    EXPECT_EQ(raw(16, 15).r, byteAfter(0, pointAmount((f * 50.0f) / 100.0f, c.r)));
    EXPECT_NE(raw(16, 15).r, byteAfter(0, pointAmount(f, c.r)));

    lightWithId(9)->life.store(0);
    pass();  // the light aged in the last pass, so this one relights and skips it
    expectDark(15, 15);
    expectDark(16, 15);
}

// ---- Relight bookkeeping ---------------------------------------------------------------------

class RelightTest : public LightPropagationTest {
protected:
    std::set<std::pair<int32_t, int32_t>> flagged() const {
        std::set<std::pair<int32_t, int32_t>> out;
        for (int32_t cx = 0; cx < 3; ++cx) {
            for (int32_t cy = 0; cy < 3; ++cy) {
                if (chunkAt(cx, cy)->needsRelight != 0) out.insert({cx, cy});
            }
        }
        return out;
    }

    /// Hands over an end of frame asking for a full relight; the next pass() relights.
    void askForRelight() {
        world().frame.relightScore = 50.0f;
        world().sendFrame = true;
        pass();
        world().sendFrame = false;
    }
};

struct DirtyCase {
    int32_t x, y, radius;
    std::set<std::pair<int32_t, int32_t>> chunks;
};

TEST_F(RelightTest, LightsMarkTheChunksUnderTheirSquareRoundedToWholeChunks) {
    const std::set<std::pair<int32_t, int32_t>> all = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1},
                                                       {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    const DirtyCase cases[] = {
        {15, 15, 5, {{1, 1}}},  // [10, 20): the upper bound 20 ends in chunk 1
        {14, 14, 5, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {15, 15, 6, all},
        {25, 25, 5, {{2, 2}}},
        {15, 25, 4, {{1, 2}}},
        {15, 15, 11, all},  // large lights mark the same way
    };
    for (const DirtyCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "light at (" << c.x << ", " << c.y << ") radius " << c.radius);
        api.destroy();
        resetWorld();
        world().fillWindow();
        api.addLight(1, c.x, c.y, 0, c.radius, 1.0f, 1.0f, 1.0f, 0, true);
        settle();
        EXPECT_EQ(flagged(), c.chunks);
    }
}

TEST_F(RelightTest, LightsThatAreOffOrExpiredMarkNothing) {
    world().fillWindow();
    api.addLight(1, 15, 15, 0, 5, 1.0f, 1.0f, 1.0f, 0, false);
    api.addTempLight(2, 5, 5, 0, 5, 1.0f, 1.0f, 1.0f, 100);
    settle();
    EXPECT_EQ(flagged(), (std::set<std::pair<int32_t, int32_t>>{{0, 0}}));
    lightWithId(2)->life.store(0);
    pass();
    EXPECT_TRUE(flagged().empty());
    expectDark(15, 15);
    expectDark(5, 5);
}

TEST_F(RelightTest, AFullRelightClearsExactlyTheChunksTheLastOneLit) {
    world().fillWindow();
    const Colour c{0.3f, 0.2f, 0.1f};
    api.addLight(1, 15, 15, 0, 4, c.r, c.g, c.b, 0, true);  // reaches chunk (1, 1) only
    settle();
    ASSERT_EQ(flagged(), (std::set<std::pair<int32_t, int32_t>>{{1, 1}}));
    askForRelight();

    // Raw colours the pass carries over: one in a chunk the light did not reach, one in the
    // light's chunk on a square it does not reach.
    publishedRawR(5, 25) = 77;
    publishedRawR(10, 10) = 66;
    pass();
    EXPECT_EQ(state()->lighting.fullRelightScore, 0.0f);
    EXPECT_EQ(raw(5, 25).r, 77);  // never cleared: no light marked its chunk
    EXPECT_EQ(raw(10, 10).r, 0);  // cleared with its chunk
    // The light itself is lit once, not on top of what the last relight left.
    expectLitOnce(15, 15, 0, 1, 15, 15, 0, 4, c, true);
    expectLitOnce(17, 16, 0, 1, 15, 15, 0, 4, c, true);

    askForRelight();
    pass();
    EXPECT_EQ(raw(5, 25).r, 77);
    expectLitOnce(16, 15, 0, 1, 15, 15, 0, 4, c, true);
}

TEST_F(RelightTest, LightAtNegativeCoordinatesIsClearedBeforeItIsLitAgain) {
    minX = -3;
    minY = -3;  // the window covers squares -30 .. -1
    world().fillWindow();
    const Colour c{0.3f, 0.2f, 0.1f};
    api.addLight(1, -12, -15, 0, 5, c.r, c.g, c.b, 0, true);  // reaches x -17 .. -8
    settle();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(::testing::Message() << "relight " << k);
        expectLitOnce(-15, -15, 0, 1, -12, -15, 0, 5, c, true);  // chunk (-2, -2)
        expectLitOnce(-12, -15, 0, 1, -12, -15, 0, 5, c, true);  // chunk (-2, -2)
        expectLitOnce(-9, -14, 0, 1, -12, -15, 0, 5, c, true);   // chunk (-1, -2)
        askForRelight();
        pass();
    }
}

TEST_F(RelightTest, AddingOrRemovingALightRelightsEveryLight) {
    world().fillWindow();
    const Colour a{0.2f, 0.1f, 0.05f};
    const Colour b{0.1f, 0.3f, 0.15f};
    api.addLight(1, 14, 15, 0, 5, a.r, a.g, a.b, 0, true);
    settle();
    expectLitOnce(16, 15, 0, 1, 14, 15, 0, 5, a, true);

    api.addLight(2, 18, 15, 0, 5, b.r, b.g, b.b, 0, true);
    pass();  // publishes a pass without the new light, hands the light over
    expectLitOnce(16, 15, 0, 1, 14, 15, 0, 5, a, true);
    pass();  // the full relight that follows the addition
    EXPECT_EQ(state()->lighting.fullRelightScore, 0.0f);
    const float fa = pointFalloff(4, 5), fb = pointFalloff(4, 5);
    EXPECT_EQ(raw(16, 15),
              (Rgb{byteAfter(byteAfter(0, pointAmount(fa, a.r)), pointAmount(fb, b.r)),
                   byteAfter(byteAfter(0, pointAmount(fa, a.g)), pointAmount(fb, b.g)),
                   byteAfter(byteAfter(0, pointAmount(fa, a.b)), pointAmount(fb, b.b))}));
    const std::vector<Entry> both = entries(16, 15);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].id, 1);
    EXPECT_EQ(both[1].id, 2);
    expectLitOnce(11, 15, 0, 1, 14, 15, 0, 5, a, true);
    expectLitOnce(21, 15, 0, 2, 18, 15, 0, 5, b, true);

    api.removeLight(1);
    pass();
    pass();
    expectLitOnce(16, 15, 0, 2, 18, 15, 0, 5, b, true);
    expectDark(11, 15);
    expectDark(12, 15);  // in reach of the removed light only
}

// ---- Absurd values ---------------------------------------------------------------------------

TEST_F(RelightTest, AbsurdLightsAndRoomsFinishAndLeaveTheWindowAsItWas) {
    world().fillWindow();
    world().fill(0, 0, 29, 29, 1);
    api.addLight(1, 15, 15, 0, 6, 0.4f, 0.3f, 0.2f, 0, true);
    settle();
    std::vector<Rgb> rawBefore;
    std::vector<std::vector<Entry>> entriesBefore;
    for (int32_t z = 0; z < 2; ++z) {
        for (int32_t x = 0; x < 30; ++x) {
            for (int32_t y = 0; y < 30; ++y) {
                rawBefore.push_back(raw(x, y, z));
                entriesBefore.push_back(entries(x, y, z));
            }
        }
    }

    // Far outside the window, with radii that would reach it; levels at the ends of the range.
    api.addLight(10, 1'000'000, 15, 0, INT_MAX, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(11, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(12, INT_MIN, INT_MIN, INT_MIN, INT_MAX, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(13, 15, 15, INT_MIN, 10, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(14, 15, 15, INT_MAX, 10, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(15, 15, 15, INT_MAX, INT_MAX, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(16, 15, 15, INT_MIN, INT_MAX, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(17, 15, -5000, 0, 4000, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(18, INT_MAX, 15, 0, 10, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(19, INT_MIN, 15, 0, 11, 1.0f, 1.0f, 1.0f, 0, true);
    api.addTempLight(20, 15, 15, INT_MAX, INT_MAX, 1.0f, 1.0f, 1.0f, INT_MAX);
    // Rooms of every size that do not cover the window, or on levels that do not exist.
    api.addRoomLight(30, 1, 1, INT_MIN, INT_MIN, 0, INT_MAX, INT_MAX, true);
    api.addRoomLight(31, 1, 1, 1000, 1000, 0, INT_MAX, INT_MAX, true);
    api.addRoomLight(32, 1, 1, 0, 0, INT_MAX, INT_MAX, INT_MAX, true);
    api.addRoomLight(33, 1, 1, 0, 0, INT_MIN, INT_MAX, INT_MAX, false);
    api.addRoomLight(34, 1, 1, 40, 40, 0, -100, -100, true);
    api.addRoomLight(35, 1, 1, INT_MAX, INT_MAX, 0, INT_MAX, INT_MAX, true);
    api.addRoomLight(36, 1, 1, -3, -3, 0, INT_MIN, INT_MIN, true);
    pass();
    pass();
    EXPECT_EQ(state()->lighting.stateLights.size(), 12u);
    EXPECT_EQ(state()->lighting.fullRelightScore,
              0.0f);  // every light was applied in a full relight
    size_t k = 0;
    for (int32_t z = 0; z < 2; ++z) {
        for (int32_t x = 0; x < 30; ++x) {
            for (int32_t y = 0; y < 30; ++y, ++k) {
                SCOPED_TRACE(::testing::Message() << "(" << x << ", " << y << ", " << z << ")");
                EXPECT_EQ(raw(x, y, z), rawBefore[k]);
                EXPECT_EQ(entries(x, y, z), entriesBefore[k]);
                if (HasFailure()) return;
            }
        }
    }
}

TEST_F(RelightTest, LargeLightsOutsideTheWindowAreWalkedExactlyUpToTheDocumentedDistance) {
    world().fillWindow();
    const Colour c{1.0f, 0.5f, 0.25f};
    api.addLight(1, -600, 15, 0, 700, c.r, c.g, c.b, 0, true);    // 600 squares out: applied
    api.addLight(2, 15, -1100, 0, 2000, c.r, c.g, c.b, 0, true);  // 1,100 out: skipped
    settle();
    for (const auto& [x, y] : {std::pair{0, 15}, {29, 15}, {5, 0}, {17, 29}}) {
        expectLitOnce(x, y, 0, 1, -600, 15, 0, 700, c, false);
    }
}

TEST_F(RelightTest, ARoomCoveringTheWholeWindowLightsEachSquareOnce) {
    world().fillWindow();
    api.addRoomLight(5, 1, 1, -1'000'000, -1'000'000, 0, INT_MAX, INT_MAX, true);
    settle();
    for (int32_t x = 0; x < 30; x += 7) {
        for (int32_t y = 0; y < 30; y += 3) {
            EXPECT_EQ(raw(x, y), (Rgb{229, 204, 178}));
            EXPECT_EQ(entries(x, y),
                      (std::vector<Entry>{{5, x, y, 0, 5, packedColour(0.9f, 0.8f, 0.7f, 1)}}));
        }
    }
}

// ---- The rays of a small light ---------------------------------------------------------

/// Collects the squares a light's rays visit in the range that counts (-10 .. 9 squares from
/// the ray's origin on either axis).
class RayVisits final : public LosVisitor {
public:
    void visit(int32_t ox, int32_t oy, int32_t, const Square* square) override {
        const int64_t dx = int64_t(square->x) - ox, dy = int64_t(square->y) - oy;
        if (dx >= -10 && dx <= 9 && dy >= -10 && dy <= 9) seen.insert(square);
    }
    std::set<const Square*> seen;
};

TEST(SmallLightRays, LightExactlyTheSquaresInReachThatTheirWholeWalksVisit) {
    // Rays stop once nothing left on them can be lit; walking every ray to its end must find
    // the same squares.
    std::mt19937 rng(20261208u);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    StateSketch sketch(0, 0, 3, 3);  // 30 x 30 squares
    constexpr int32_t levels = 4;
    for (int32_t z = 0; z < levels; ++z) {
        for (int32_t x = 0; x < 30; ++x) {
            for (int32_t y = 0; y < 30; ++y) {
                if (!chance(z == 0 ? 0.95 : 0.5)) continue;
                Square* s = sketch.add(x, y, z);
                for (int bit = 0; bit < 27; ++bit) {
                    if (chance(0.04)) s->blockMask |= 1u << bit;
                }
                if (chance(0.08)) s->flags |= LinksUp;
            }
        }
    }
    sketch.refreshCells();
    PlayerState* state = sketch.state;
    const ChunkMap& map = state->chunkMap;
    ensureLevels(state->lighting, levels, size_t(map.widthSquares) * size_t(map.heightSquares));
    state->lighting.levelCount = levels;
    const FrameInputs frame{};
    const Relight relight{state->lighting, state->chunkMap, frame, true};
    int64_t lit = 0, dark = 0;
    for (int round = 0; round < 40; ++round) {
        for (int32_t z = 0; z < levels; ++z) {
            LevelBlock& work = sketch.working(z);
            for (size_t i = 0; i < size_t(map.widthSquares) * size_t(map.heightSquares); ++i) {
                clearContributions(work.contributions, work.lists[i], ContributionList::Lights);
            }
        }
        Light light;
        light.id = round;
        light.x = pick(-3, 32);
        light.y = pick(-3, 32);
        light.z = pick(-1, levels);
        light.radius = pick(1, 10);
        light.r = light.g = light.b = 1.0f;
        light.life = -1;
        light.activeInState[state->lighting.playerIndex] = 1;
        applyLight(relight, &light, windowRect(map));

        // Every ray in full, in the order the light casts them.
        RayVisits rays;
        const int32_t r = light.radius;
        if (const Square* own = squareAt(map, light.x, light.y, light.z)) {
            rays.visit(light.x, light.y, light.z, own);
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t x = std::max(light.x - r, 0); x < std::min(light.x + r, 30); ++x) {
                for (int32_t y = std::max(light.y - r, 0); y < std::min(light.y + r, 30); ++y) {
                    for (int32_t z = pass == 0 ? 0 : light.z + 1;
                         z <= (pass == 0 ? light.z : levels); ++z) {
                        walkLine(map, light.x, light.y, light.z, x, y, z, false, MAX_WINDOW_GAP,
                                 rays);
                    }
                }
            }
        }
        for (int32_t z = 0; z < levels; ++z) {
            for (int32_t x = 0; x < 30; ++x) {
                for (int32_t y = 0; y < 30; ++y) {
                    const Square* s = squareAt(map, x, y, z);
                    if (s == nullptr) continue;
                    const int64_t d2 = levelDistance2(x - light.x, y - light.y, z - light.z);
                    const bool inReach = std::sqrt(static_cast<float>(d2)) <= static_cast<float>(r);
                    const bool expected = inReach && rays.seen.count(s) != 0;
                    const int32_t entries = contributionCount(sketch.working(z), sketch.index(x, y),
                                                              ContributionList::Lights);
                    EXPECT_EQ(entries, expected ? 1 : 0)
                        << "light (" << light.x << ", " << light.y << ", " << light.z << ") radius "
                        << r << ", square (" << x << ", " << y << ", " << z << ")";
                    if (inReach) (expected ? lit : dark)++;
                }
            }
        }
    }
    // Walls leave squares in reach dark, so the agreement is not trivial.
    EXPECT_GT(lit, 2000);
    EXPECT_GT(dark, 500);
}

}  // namespace
}  // namespace lumetra::test
