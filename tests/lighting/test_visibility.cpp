// Per-square visibility: the view cone and the near-square rule, line of sight, the seen,
// can-see and could-see flags, the targets of visible, remembered and never-seen squares, the
// seeAll mode, a player without a square, and torches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_fixture.h"
#include "lighting_world.h"

namespace lumetra::test {
namespace {

constexpr int64_t MS = 1000000;  // one millisecond [ns]
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

/// A 30 x 30 outdoor window at the origin with the player at (15.5, 15.5, 0) looking toward
/// +x, cone threshold 0: the squares with x >= 15 are in the cone.
class VisibilityTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        world.fillWindow();
    }

    /// The first update: starts the state with the current settings and chunks.
    void start() { world.update(); }
    /// Runs the pass that uses the settings of the last update and publishes it; the current
    /// settings go with the publishing update and apply from the pass after.
    void runPass() {
        time += 1000 * MS;
        world.lightAndUpdate(time);
    }

    float target(int32_t x, int32_t y, int32_t z = 0) { return api.getTargetDarkMulti(0, x, y, z); }
    /// The three flag bits as getSquareLighting reports them.
    int32_t flags(int32_t x, int32_t y, int32_t z = 0) { return world.lighting(x, y, z)[0]; }

    LightingWorld world{jni, api};
    int64_t time = 0;
};

TEST_F(VisibilityTest, VisibleTargetIsFrameScalar0BetweenThreeQuartersAndOne) {
    const float scalars[] = {0.5f, 0.9f, 1.4f, 0.75f};
    const float expected[] = {0.75f, 0.9f, 1.0f, 0.75f};
    world.frame.scalar0 = scalars[0];
    start();
    for (int k = 0; k < 4; ++k) {
        world.frame.scalar0 = k + 1 < 4 ? scalars[k + 1] : 1.0f;
        runPass();
        EXPECT_EQ(target(20, 15), expected[k]) << "frameScalar0 " << scalars[k];
        EXPECT_EQ(flags(20, 15), 7);
        EXPECT_EQ(target(15, 15), expected[k]) << "the player's own square";
    }
    EXPECT_EQ(takeException(), "");
}

TEST_F(VisibilityTest, NeverSeenSquareHasTargetZeroAndStaysUnseen) {
    start();
    runPass();
    runPass();
    EXPECT_FALSE(api.getSeen(0, 5, 15, 0));
    EXPECT_FALSE(api.getCanSee(0, 5, 15, 0));
    EXPECT_TRUE(api.getCouldSee(0, 5, 15, 0));  // nothing in the way, only behind the player
    EXPECT_EQ(target(5, 15), 0.0f);
    EXPECT_EQ(api.getDarkMulti(0, 5, 15, 0), 0.0f);
}

TEST_F(VisibilityTest, RememberedOutdoorSquareWithThePlayerOutdoors) {
    const float s0 = 0.8f;
    world.frame.scalar0 = s0;
    world.player.lookX = -1.0f;  // pass 1 looks west and sees (10, 15)
    start();
    world.player.lookX = 1.0f;  // pass 2 looks east
    runPass();
    EXPECT_EQ(flags(10, 15), 7);
    runPass();
    EXPECT_EQ(flags(10, 15), 1 | 4) << "seen and could see, not in the cone";
    EXPECT_EQ(target(10, 15), (s0 * 0.94f) * 0.85f);
}

TEST_F(VisibilityTest, RememberedOutdoorSquareWithThePlayerInARoom) {
    const float s0 = 0.8f;
    world.frame.scalar0 = s0;
    world.fill(15, 15, 15, 15, 0, 3, 7);  // only the player's square is in a room
    world.player.lookX = -1.0f;
    start();
    world.player.lookX = 1.0f;
    runPass();
    runPass();
    EXPECT_EQ(target(10, 15), ((s0 * 0.94f) * 0.5f) * 0.85f);
}

TEST_F(VisibilityTest, RememberedRoomSquaresDependOnBuildingRoomAndLineOfSight) {
    const float s0 = 0.9f;
    world.frame.scalar0 = s0;
    world.fill(15, 15, 15, 15, 0, 1, 1);  // the player stands in room 1 of building 1
    world.fill(8, 10, 11, 14, 0, 1, 2);   // room 2 of the same building
    world.fill(8, 15, 11, 15, 0, 1, 1);   // more of room 1
    world.fill(8, 16, 11, 20, 0, 2, 1);   // a room of building 2
    world.player.lookX = -1.0f;
    start();
    world.player.lookX = 1.0f;
    runPass();
    ASSERT_EQ(flags(10, 12), 7);
    ASSERT_EQ(flags(10, 15), 7);
    ASSERT_EQ(flags(10, 18), 7);
    runPass();
    const float couldSee = ((s0 * 0.94f) * 0.7f) * 0.85f;
    EXPECT_EQ(target(10, 12), couldSee) << "other room, same building, in line of sight";
    EXPECT_EQ(target(10, 15), couldSee) << "same room, in line of sight";
    EXPECT_EQ(target(10, 18), 0.0f) << "another building";

    // A wall along x = 12 | 13 cuts the line of sight; the rebuilt chunks stay lit and keep
    // what was seen. The player stays on one square, so the cached lines must be reset.
    for (int32_t y = 0; y < 30; ++y) world.wall(12, y, 0, 1, 0);
    world.frame.resetVisibility = true;
    runPass();  // still without the wall (sent with this pass's update)
    runPass();
    EXPECT_EQ(flags(10, 12), 1) << "seen, neither can nor could see";
    EXPECT_EQ(target(10, 12), 0.0f) << "other room out of sight";
    EXPECT_EQ(target(10, 15), ((s0 * 0.5f) * 0.7f) * 0.85f) << "same room out of sight";
    EXPECT_EQ(target(10, 18), 0.0f);
}

TEST_F(VisibilityTest, RoomSquaresAreForgottenWhileThePlayerIsOutdoors) {
    world.fill(8, 10, 11, 20, 0, 1, 2);
    world.player.lookX = -1.0f;
    start();
    world.player.lookX = 1.0f;
    runPass();
    ASSERT_TRUE(api.getCanSee(0, 10, 15, 0));
    runPass();
    EXPECT_TRUE(api.getSeen(0, 10, 15, 0));
    EXPECT_EQ(target(10, 15), 0.0f);
}

TEST_F(VisibilityTest, NearSquaresCountAsInTheConeWhateverTheLookDirection) {
    world.player.nearFactor = 0.5f;
    world.player.nearDistance = 4.0f;  // near below (1 - 0.5) * 4 = 2 squares
    start();
    runPass();
    EXPECT_EQ(flags(14, 15), 7) << "distance 1 behind the player";
    EXPECT_EQ(flags(14, 14), 7) << "distance sqrt(2)";
    EXPECT_EQ(flags(13, 15), 4) << "distance exactly 2 is not near";
    EXPECT_EQ(flags(13, 14), 4) << "distance sqrt(5)";
    EXPECT_EQ(target(14, 15), 1.0f);
    EXPECT_EQ(target(13, 15), 0.0f);
}

TEST_F(VisibilityTest, ConeThresholdLimitsTheDotProduct) {
    world.player.coneThreshold = -0.5f;  // within 60 degrees of the look direction
    start();
    runPass();
    EXPECT_EQ(flags(15, 15), 7) << "the player's own square is always in the cone";
    EXPECT_EQ(flags(20, 15), 7) << "straight ahead: dot -1";
    EXPECT_EQ(flags(20, 20), 7) << "45 degrees: dot -0.707";
    EXPECT_EQ(flags(16, 20), 4) << "dot -0.196";
    EXPECT_EQ(flags(15, 20), 4) << "90 degrees: dot 0";
}

TEST_F(VisibilityTest, ZeroLookDirectionGivesDotZero) {
    world.player.lookX = 0.0f;
    world.player.lookY = 0.0f;
    start();
    runPass();
    EXPECT_EQ(flags(5, 5), 7) << "dot 0 <= threshold 0 everywhere";
    EXPECT_EQ(flags(25, 25), 7);

    world.player.coneThreshold = -0.5f;
    runPass();
    runPass();
    EXPECT_EQ(flags(25, 25), 1 | 4);
    EXPECT_EQ(flags(15, 15), 7) << "own square";
}

TEST_F(VisibilityTest, WallBlocksCouldSeeAndCanSee) {
    for (int32_t y = 0; y < 30; ++y) world.wall(19, y, 0, 1, 0);
    start();
    runPass();
    EXPECT_EQ(flags(19, 15), 7);
    EXPECT_EQ(flags(20, 15), 0) << "behind the wall: not seen, no line of sight";
    EXPECT_EQ(flags(25, 10), 0);
    EXPECT_EQ(target(20, 15), 0.0f);
}

TEST_F(VisibilityTest, SeeAllMarksEverySquareAndSetsTheVisibleTarget) {
    for (int32_t y = 0; y < 30; ++y) world.wall(19, y, 0, 1, 0);
    world.frame.scalar0 = 0.5f;
    start();
    world.player.seeAll = true;
    runPass();  // pass 1 without seeAll: the squares behind the wall and the player are dark
    ASSERT_EQ(flags(25, 15), 0);
    ASSERT_EQ(api.getDarkMulti(0, 5, 15, 0), 0.0f);
    runPass();  // pass 2 with seeAll, 1 s later: every multiplier reaches the target
    for (const auto& [x, y] : {std::pair{25, 15}, {5, 15}, {15, 15}, {0, 29}}) {
        EXPECT_EQ(flags(x, y), 7) << x << "," << y;
        EXPECT_EQ(target(x, y), 0.75f) << x << "," << y;
        EXPECT_EQ(api.getDarkMulti(0, x, y, 0), 0.75f) << x << "," << y;
    }

    world.player.seeAllSuppressed = true;
    runPass();
    runPass();
    EXPECT_EQ(flags(25, 15), 1) << "suppressed: seen stays, nothing visible behind the wall";
    EXPECT_EQ(flags(5, 15), 1 | 4);
}

TEST_F(VisibilityTest, PlayerWithoutASquareKeepsThePublishedFlagsAndTargets) {
    for (int32_t y = 0; y < 30; ++y) world.wall(25, y, 0, 1, 0);
    start();
    world.player.lookX = -1.0f;
    runPass();  // pass 1 looks east
    world.player.x = -50.0f;
    runPass();  // pass 2 looks west; the two passes differ
    const SquareLighting ahead = world.lighting(20, 15, 0);
    const SquareLighting behindWall = world.lighting(27, 15, 0);
    const SquareLighting west = world.lighting(5, 15, 0);
    ASSERT_EQ(ahead[0], 1 | 4);
    ASSERT_EQ(ahead[3], queryScaled((1.0f * 0.94f) * 0.85f));
    ASSERT_EQ(behindWall[0], 0);
    ASSERT_EQ(west[0], 7);
    ASSERT_EQ(west[3], 100000);

    // Outside the window, then at NaN and infinite positions: no player square, and every
    // pass shows what the last pass with a square published.
    const float positions[][2] = {{-50.0f, 15.5f}, {NaN, 15.5f}, {15.5f, INF}, {15.5f, NaN}};
    for (const auto& p : positions) {
        world.player.x = p[0];
        world.player.y = p[1];
        for (int k = 0; k < 2; ++k) {
            runPass();
            for (const auto* before : {&ahead, &behindWall, &west}) {
                const int32_t x = before == &ahead ? 20 : before == &west ? 5 : 27;
                const SquareLighting now = world.lighting(x, 15, 0);
                EXPECT_EQ(now[0], (*before)[0]) << x << " after position " << p[0] << "," << p[1];
                EXPECT_EQ(now[3], (*before)[3]) << x << " after position " << p[0] << "," << p[1];
            }
        }
    }
    EXPECT_EQ(takeException(), "");
}

TEST_F(VisibilityTest, PlayerWithoutASquareInNewChunksSeesNothing) {
    world.player.seeAll = true;
    start();
    world.player.seeAll = false;
    world.player.x = NaN;
    runPass();
    ASSERT_EQ(flags(5, 5), 7);
    ASSERT_EQ(target(5, 5), 1.0f);
    // Teleport to the same origin: every chunk leaves and comes back as new.
    world.touchAll();
    api.teleport(0, 0, 0);
    runPass();  // pass 2: no player square, working blocks from pass 0 (zeros)
    runPass();  // pass 3: chunks new, working blocks hold pass 1's values
    for (const auto& [x, y] : {std::pair{5, 5}, {20, 15}, {15, 15}}) {
        EXPECT_EQ(flags(x, y), 0) << x << "," << y;
        EXPECT_EQ(target(x, y), 0.0f) << x << "," << y;
        EXPECT_EQ(api.getDarkMulti(0, x, y, 0), 0.0f) << x << "," << y;
    }
}

// ---- Torches ------------------------------------------------------------------------------

class TorchBeamTest : public VisibilityTest {
protected:
    /// Adds the torch and runs two passes: it reaches the state at the first hand-over.
    void startWithTorch(int32_t id, float x, float y, float z, float dirX, float dirY, float range,
                        float strength, bool cone, float coneDot, int32_t focus) {
        api.updateTorch(id, x, y, z, dirX, dirY, range, strength, cone, coneDot, focus);
        start();
        runPass();
        runPass();
    }
    /// The torch contribution expected at distance `tdist` from a torch.
    static float torchAdd(float tdist, float range, float strength) {
        float t = tdist / range;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        return ((1.0f - t) * strength) * 3.0f;
    }
    static jint greyByte(float add) {
        const float c = add > 1.0f ? 1.0f : add;
        return static_cast<jint>(c * 255.0f);
    }
    static jint torchColour(float add) {
        const jint b = greyByte(add);
        return b | (b << 8) | (b << 16) | (2 << 24);
    }
};

TEST_F(TorchBeamTest, TorchOnAVisibleSquareRaisesTheTargetToTheCap) {
    startWithTorch(7, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, 1.0f, false, 0.0f, 0);
    const SquareLighting s = world.lighting(20, 15, 0);
    EXPECT_EQ(target(20, 15), 2.5f) << "1.0 + 3.0 capped";
    EXPECT_EQ(s[3], 250000);
    ASSERT_EQ(s[12], 1);
    EXPECT_EQ(s[13], 7);
    EXPECT_EQ(s[14], 20);
    EXPECT_EQ(s[15], 15);
    EXPECT_EQ(s[16], 0);
    EXPECT_EQ(s[17], 5) << "reach: the range truncated";
    EXPECT_EQ(s[18], torchColour(3.0f));
    EXPECT_EQ(s[18], 0x02FFFFFF);

    // Repeated passes keep exactly one entry: the torch list is rebuilt every pass.
    runPass();
    EXPECT_EQ(world.lighting(20, 15, 0)[12], 1);
}

TEST_F(TorchBeamTest, WideBeamLightsAheadAndToTheSideButNotBehind) {
    const float strength = 0.1f;
    startWithTorch(3, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, strength, false, 0.0f, 0);
    const float ahead = torchAdd(1.0f, 5.0f, strength);
    EXPECT_EQ(target(21, 15), 1.0f + ahead);
    EXPECT_EQ(world.lighting(21, 15, 0)[18], torchColour(ahead));
    const float side = torchAdd(2.0f, 5.0f, strength);
    EXPECT_EQ(target(20, 17), 1.0f + side) << "90 degrees: dot 0 < 0.8";
    EXPECT_EQ(target(19, 15), 1.0f) << "behind the torch: dot 1";
    EXPECT_EQ(world.lighting(19, 15, 0)[12], 0);
    EXPECT_EQ(target(25, 15), 1.0f) << "distance 5 is not within range 5";
    EXPECT_EQ(world.lighting(25, 15, 0)[12], 0) << "not even an entry of strength 0";
    EXPECT_EQ(target(24, 15), 1.0f + torchAdd(4.0f, 5.0f, strength));
}

TEST_F(TorchBeamTest, ConeBeamUsesConeDot) {
    startWithTorch(3, 20.5f, 15.5f, 0.0f, 2.0f, 0.0f, 5.0f, 0.1f, true, 0.9f, 0);
    EXPECT_GT(target(21, 15), 1.0f) << "straight ahead";
    EXPECT_EQ(target(20, 17), 1.0f) << "90 degrees";
    EXPECT_EQ(target(22, 16), 1.0f) << "dot -0.894 is not below -0.9";
    EXPECT_EQ(target(23, 16), 1.0f + torchAdd(std::sqrt(10.0f), 5.0f, 0.1f)) << "dot -0.949";
    EXPECT_EQ(target(20, 15), 1.0f + torchAdd(0.0f, 5.0f, 0.1f))
        << "the torch's own square counts as dot -1, though its direction vector is zero";
}

TEST_F(TorchBeamTest, FocusSharpensTheBeamNearTheTorch) {
    // (22, 16): distance sqrt(5), dot -0.894, outside a 0.9 cone without focus.
    const int32_t focuses[] = {0, 1, 3, 4, 9, -2};
    const bool lit[] = {false, true, true, true, true, false};
    for (int k = 0; k < 6; ++k) {
        api.updateTorch(3, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, 0.1f, true, 0.9f, focuses[k]);
        if (k == 0) start();
        runPass();
        runPass();
        EXPECT_EQ(target(22, 16) > 1.0f, lit[k]) << "focus " << focuses[k];
    }
    // Focus 1: dot * 5 / sqrt(5) = -2; focus 4: dot - 5 / (4 sqrt(5)) = -1.45; focus 9: -1.14.
    // Beside the torch, dot 0: focus 1 keeps 0; focus 4 gives 0 - 5 / (4 * 2) = -0.625, inside
    // a 0.5 cone.
    api.updateTorch(3, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, 0.1f, true, 0.5f, 1);
    runPass();
    EXPECT_EQ(target(20, 17), 1.0f);
    api.updateTorch(3, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, 0.1f, true, 0.5f, 4);
    runPass();
    EXPECT_EQ(target(20, 17), 1.0f + torchAdd(2.0f, 5.0f, 0.1f));
}

TEST_F(TorchBeamTest, TorchesLightOnlyVisibleSquaresOnThePlayersLevel) {
    world.fillWindow(1);
    for (int32_t x = 0; x < 30; ++x) {
        for (int32_t y = 0; y < 30; ++y) world.setLinksUp(x, y, 0);
    }
    world.player.z = 1.5f;
    startWithTorch(4, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, 0.2f, false, 0.0f, 0);
    ASSERT_TRUE(api.getCanSee(0, 20, 15, 0)) << "level 0 seen from level 1 through linksUp";
    EXPECT_EQ(target(20, 15, 0), 1.0f) << "level 0 is not the player's level";
    EXPECT_EQ(world.lighting(20, 15, 0)[12], 0);
    const SquareLighting up = world.lighting(20, 15, 1);
    EXPECT_EQ(target(20, 15, 1), 1.0f + torchAdd(0.0f, 5.0f, 0.2f));
    ASSERT_EQ(up[12], 1);
    EXPECT_EQ(up[16], 0) << "the torch's own level is reported";
    // Not visible: behind the player.
    api.updateTorch(4, 10.5f, 15.5f, 1.0f, -1.0f, 0.0f, 5.0f, 0.2f, false, 0.0f, 0);
    runPass();
    EXPECT_EQ(target(10, 15, 1), 0.0f);
    EXPECT_EQ(world.lighting(10, 15, 1)[12], 0);
}

TEST_F(TorchBeamTest, SeveralTorchesAddInOrderUpToTheCap) {
    api.updateTorch(1, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, 0.1f, false, 0.0f, 0);
    api.updateTorch(2, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 4.0f, 0.2f, false, 0.0f, 0);
    startWithTorch(9, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 6.0f, 0.1f, false, 0.0f, 0);
    const float a1 = torchAdd(0.0f, 5.0f, 0.1f);
    const float a2 = torchAdd(0.0f, 4.0f, 0.2f);
    const float a3 = torchAdd(0.0f, 6.0f, 0.1f);
    float expected = 1.0f + a1;
    expected = expected + a2;
    expected = expected + a3;
    ASSERT_LT(expected, 2.5f);
    EXPECT_EQ(target(20, 15), expected);
    const SquareLighting s = world.lighting(20, 15, 0);
    ASSERT_EQ(s[12], 3);
    EXPECT_EQ(s[13], 1);
    EXPECT_EQ(s[19], 2);
    EXPECT_EQ(s[23], 4);
    EXPECT_EQ(s[25], 9);
    EXPECT_EQ(s[29], 6);

    api.updateTorch(2, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 4.0f, 1.0f, false, 0.0f, 0);
    runPass();
    EXPECT_EQ(target(20, 15), 2.5f);

    api.removeTorch(2);
    runPass();
    runPass();
    EXPECT_EQ(world.lighting(20, 15, 0)[12], 2) << "a removed torch lights nothing";
}

TEST_F(TorchBeamTest, ReachIsTheLowByteOfTheTruncatedRange) {
    startWithTorch(5, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 300.7f, 0.1f, false, 0.0f, 0);
    EXPECT_EQ(world.lighting(20, 15, 0)[17], 300 & 0xFF);
    api.updateTorch(5, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 1e20f, 0.1f, false, 0.0f, 0);
    runPass();
    EXPECT_EQ(world.lighting(20, 15, 0)[17], 0xFF) << "saturated to 2^31 - 1 first";
    api.updateTorch(5, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, NaN, 0.1f, false, 0.0f, 0);
    runPass();
    EXPECT_EQ(world.lighting(20, 15, 0)[12], 0) << "a NaN range reaches nothing";
    api.updateTorch(5, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.1f, false, 0.0f, 0);
    runPass();
    EXPECT_EQ(world.lighting(20, 15, 0)[12], 0) << "range 0 reaches nothing";
    EXPECT_EQ(target(20, 15), 1.0f);
}

TEST_F(TorchBeamTest, NegativeOrNaNStrengthGivesZeroColourBytes) {
    startWithTorch(5, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, -0.5f, false, 0.0f, 0);
    const float add = torchAdd(0.0f, 5.0f, -0.5f);
    EXPECT_EQ(target(20, 15), 1.0f + add) << "a negative torch darkens, as computed";
    SquareLighting s = world.lighting(20, 15, 0);
    ASSERT_EQ(s[12], 1);
    EXPECT_EQ(s[18], 2 << 24) << "components clamped to 0 before * 255";
    api.updateTorch(5, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, NaN, false, 0.0f, 0);
    runPass();
    s = world.lighting(20, 15, 0);
    ASSERT_EQ(s[12], 1);
    EXPECT_EQ(s[18], 2 << 24);
    EXPECT_EQ(s[3], 0) << "a NaN target reads as 0";
    EXPECT_EQ(takeException(), "");
}

TEST_F(TorchBeamTest, SeeAllSkipsTorches) {
    world.player.seeAll = true;
    startWithTorch(7, 20.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, 1.0f, false, 0.0f, 0);
    EXPECT_EQ(target(20, 15), 1.0f);
    EXPECT_EQ(world.lighting(20, 15, 0)[12], 0);
}

}  // namespace
}  // namespace lumetra::test
