// The lighting pass over a player state: the player check, the level count, the line-of-sight
// cache reset, the carry-over from the published results (at world squares, only inside the
// published block), chunks in their first pass, levels above a shrunk level count, the ageing
// of temporary lights, the relight and the lit flags.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "darkness_reference.h"
#include "engine_fixture.h"
#include "lighting/lighting_pass.h"
#include "lighting/player_record.h"
#include "lighting_world.h"
#include "lights/light.h"
#include "state/context.h"
#include "state/player_state.h"
#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra::test {
namespace {

constexpr int64_t MS = 1000000;
constexpr int64_t T0 = 10000 * MS;

/// A 30 x 30 outdoor window at the origin, the player at (15.5, 15.5, 0) looking toward +x.
class LightingPassTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        world.fillWindow();
    }
    void start() { world.update(); }
    void runPass(int64_t time) { world.lightAndUpdate(time); }
    float dark(int32_t x, int32_t y, int32_t z = 0) { return api.getDarkMulti(0, x, y, z); }
    bool lightingDone(int32_t cx, int32_t cy) {
        api.stateBeginUpdate(0, 0, 0, 3, 3);
        const bool done = api.chunkLightingDone(cx, cy);
        api.stateEndUpdate();
        return done;
    }

    LightingWorld world{jni, api};
};

TEST_F(LightingPassTest, ValuesStayAtTheirWorldSquaresWhenTheWindowScrolls) {
    const float darkRate = ((0.002f * 1.5f) * 0.25f) * 0.8f;
    const float brightRate = (0.002f * 2.0f) * 0.8f;
    const float goal = (1.0f * 0.94f) * 0.85f;
    world.player.lookX = -1.0f;
    start();
    world.player.lookX = 1.0f;
    runPass(T0);  // pass 1 looks west: (12, 15) visible, (22, 15) never seen
    ASSERT_EQ(dark(12, 15), 1.0f);
    ASSERT_EQ(dark(22, 15), 0.0f);
    runPass(T0 + 50 * MS);  // pass 2 looks east
    float d12 = darken(1.0f, goal, stepOf(50 * MS, darkRate));
    float d22 = brighten(0.0f, 1.0f, stepOf(50 * MS, brightRate));
    ASSERT_EQ(dark(12, 15), d12);
    ASSERT_EQ(dark(22, 15), d22);

    // One chunk to the right: the new column x 30..39 arrives after the scroll.
    api.scrollRight(0);
    world.windowChunkX = 1;
    world.fill(30, 0, 39, 29, 0);
    runPass(T0 + 150 * MS);  // pass 3: not scrolled yet
    runPass(T0 + 250 * MS);  // pass 4: scrolled
    d12 = darken(darken(d12, goal, stepOf(100 * MS, darkRate)), goal, stepOf(100 * MS, darkRate));
    d22 = brighten(brighten(d22, 1.0f, stepOf(100 * MS, brightRate)), 1.0f,
                   stepOf(100 * MS, brightRate));
    EXPECT_EQ(dark(12, 15), d12);
    EXPECT_EQ(dark(22, 15), d22);
    EXPECT_TRUE(api.getSeen(0, 12, 15, 0));
    EXPECT_FALSE(api.getSeen(0, 5, 15, 0)) << "scrolled out of the published window";
    EXPECT_EQ(dark(35, 15), 1.0f) << "the new column takes its target in its first pass";
    EXPECT_TRUE(api.getCanSee(0, 35, 15, 0));

    // One chunk down: the new row y 30..39 arrives after the scroll.
    api.scrollDown(0);
    world.windowChunkY = 1;
    world.fill(10, 30, 39, 39, 0);
    runPass(T0 + 350 * MS);
    runPass(T0 + 450 * MS);
    d12 = darken(darken(d12, goal, stepOf(100 * MS, darkRate)), goal, stepOf(100 * MS, darkRate));
    d22 = brighten(brighten(d22, 1.0f, stepOf(100 * MS, brightRate)), 1.0f,
                   stepOf(100 * MS, brightRate));
    EXPECT_EQ(dark(12, 15), d12);
    EXPECT_EQ(dark(22, 15), d22);
    EXPECT_FALSE(api.getSeen(0, 22, 5, 0));
    EXPECT_TRUE(api.getSeen(0, 22, 35, 0));
    EXPECT_EQ(takeException(), "");
}

TEST_F(LightingPassTest, ChunksInTheirFirstPassForgetAndTakeTheirTargetsAtOnce) {
    api.configure(0.0f);  // only first passes can move a multiplier
    world.player.seeAll = true;
    start();
    world.player.seeAll = false;
    runPass(T0);
    ASSERT_TRUE(api.getSeen(0, 5, 15, 0));
    ASSERT_EQ(dark(5, 15), 1.0f);
    ASSERT_TRUE(lightingDone(0, 1));

    world.touchAll();
    api.teleport(0, 0, 0);  // every chunk leaves and comes back new
    runPass(T0 + 1 * MS);   // still seeAll, not yet teleported
    runPass(T0 + 2 * MS);
    EXPECT_FALSE(api.getSeen(0, 5, 15, 0)) << "the seen bit does not survive a new chunk";
    EXPECT_EQ(dark(5, 15), 0.0f) << "its target, at once";
    EXPECT_TRUE(api.getSeen(0, 20, 15, 0));
    EXPECT_EQ(dark(20, 15), 1.0f);

    // From the next pass on they fade (here: not at all, the rate is 0).
    world.player.lookX = -1.0f;
    runPass(T0 + 3 * MS);
    runPass(T0 + 4 * MS);
    EXPECT_TRUE(api.getCanSee(0, 5, 15, 0));
    EXPECT_EQ(dark(5, 15), 0.0f);
}

TEST_F(LightingPassTest, ALevelFirstReachedAfterTheFirstPassGetsItsBlocksThen) {
    start();
    runPass(T0);
    runPass(T0 + 1 * MS);
    const PlayerState* state = slotState(0);
    ASSERT_EQ(state->lighting.publishedLevels[1].squares, 0u) << "level 0 only so far";
    world.fill(10, 10, 19, 19, 3);
    world.player.seeAll = true;
    runPass(T0 + 2 * MS);  // hands the chunk over; the next pass lights level 3
    runPass(T0 + 3 * MS);
    EXPECT_EQ(state->lighting.levelCount, 4);
    EXPECT_TRUE(api.getSeen(0, 15, 15, 3));
    EXPECT_EQ(api.getTargetDarkMulti(0, 15, 15, 3), 1.0f);
    // The chunk was lit before: the level's fresh blocks hold zeros, and it fades up from them.
    EXPECT_GT(dark(15, 15, 3), 0.0f);
    EXPECT_LT(dark(15, 15, 3), 1.0f);
    SquareLighting s{};
    EXPECT_TRUE(readSquareLighting(jni, api, 0, 12, 12, 3, s));
    for (int32_t z = 1; z < LEVELS; ++z) {
        const bool inUse = z < 4;
        EXPECT_EQ(state->lighting.publishedLevels[z].squares != 0, inUse) << z;
        EXPECT_EQ(state->lighting.workingLevels[z].squares != 0, inUse) << z;
    }
    EXPECT_EQ(takeException(), "");
}

TEST_F(LightingPassTest, LitFlagsArePublishedForPresentChunks) {
    for (int32_t x = 0; x < 10; ++x) {
        for (int32_t y = 20; y < 30; ++y) world.remove(x, y, 0);  // chunk (0, 2) has no squares
    }
    start();
    EXPECT_FALSE(lightingDone(1, 1)) << "no pass yet";
    world.light(T0);
    EXPECT_FALSE(lightingDone(1, 1)) << "lit, but published only at the end of this update";
    EXPECT_TRUE(lightingDone(1, 1));
    EXPECT_TRUE(lightingDone(0, 2)) << "an empty chunk is lit too";
    EXPECT_FALSE(lightingDone(3, 0)) << "outside the window";

    api.scrollRight(0);  // the new column x 30..39 stays undescribed
    world.lightAndUpdate(T0 + 1 * MS);
    world.lightAndUpdate(T0 + 2 * MS);
    EXPECT_FALSE(lightingDone(3, 1)) << "no chunk in that slot";
    EXPECT_TRUE(lightingDone(2, 1));
    EXPECT_FALSE(lightingDone(0, 1)) << "scrolled out";
}

TEST_F(LightingPassTest, LevelsAboveAShrunkLevelCountKeepTheirPublishedBlocks) {
    world.fill(10, 10, 19, 19, 2);  // chunk (1, 1) reaches level 2
    world.player.seeAll = true;
    start();
    runPass(T0);
    ASSERT_TRUE(api.getSeen(0, 15, 15, 2));
    ASSERT_EQ(api.getTargetDarkMulti(0, 15, 15, 2), 1.0f);

    // Rebuild chunk (1, 1) with level 0 only, then scroll right: one level in use.
    for (int32_t x = 10; x < 20; ++x) {
        for (int32_t y = 10; y < 20; ++y) world.remove(x, y, 2);
    }
    world.player.seeAll = false;
    runPass(T0 + 1 * MS);  // sends the rebuilt chunk
    api.scrollRight(0);
    world.windowChunkX = 1;
    world.fill(30, 0, 39, 29, 0);
    runPass(T0 + 2 * MS);  // one level; sends the scroll
    runPass(T0 + 3 * MS);  // scrolled, one level
    EXPECT_FALSE(api.getSeen(0, 5, 15, 0)) << "level 0 follows the window";
    EXPECT_TRUE(api.getSeen(0, 35, 15, 0));
    EXPECT_TRUE(api.getSeen(0, 15, 15, 2)) << "level 2 keeps the block of its last pass";
    EXPECT_EQ(api.getTargetDarkMulti(0, 15, 15, 2), 1.0f);
    EXPECT_FALSE(api.getSeen(0, 35, 15, 2)) << "outside that block's own origin";
    SquareLighting s{};
    EXPECT_FALSE(readSquareLighting(jni, api, 0, 35, 15, 2, s));
    EXPECT_TRUE(readSquareLighting(jni, api, 0, 5, 15, 2, s)) << "old origin (0, 0)";
    EXPECT_EQ(s[0], 0);
    EXPECT_TRUE(readSquareLighting(jni, api, 0, 5, 5, 6, s)) << "a level never in use: zeros";
    EXPECT_EQ(s[0], 0);

    // The level comes back: its block follows the window again.
    world.fill(10, 10, 19, 19, 2);
    runPass(T0 + 4 * MS);
    runPass(T0 + 5 * MS);
    EXPECT_FALSE(api.getSeen(0, 5, 15, 2));
    EXPECT_TRUE(readSquareLighting(jni, api, 0, 35, 15, 2, s));
    EXPECT_TRUE(api.getSeen(0, 15, 15, 2)) << "carried at its world square from the old block";
}

TEST_F(LightingPassTest, LevelReturningAfterAScrollDoesNotInheritAnotherSquaresValues) {
    // Window x 10..39 with level 1 in chunk (1, 0); everything seen twice.
    LightingWorld shifted{jni, api, 1, 1, 0, 3, 3};
    shifted.fillWindow(0);
    shifted.fill(10, 0, 19, 9, 1);
    shifted.player.x = 25.5f;
    shifted.player.seeAll = true;
    shifted.update();
    shifted.lightAndUpdate(T0);
    shifted.lightAndUpdate(T0 + 1 * MS);
    ASSERT_TRUE(api.getSeen(1, 15, 5, 1));
    // Level 1 goes out of use, the window scrolls left to x 0..39, and chunk (0, 0) arrives.
    for (int32_t x = 10; x < 20; ++x) {
        for (int32_t y = 0; y < 10; ++y) shifted.remove(x, y, 1);
    }
    shifted.player.seeAll = false;
    shifted.lightAndUpdate(T0 + 2 * MS);
    api.scrollLeft(1);
    shifted.windowChunkX = 0;
    shifted.fill(0, 0, 9, 29, 0);
    shifted.lightAndUpdate(T0 + 3 * MS);
    shifted.lightAndUpdate(T0 + 4 * MS);
    // Chunk (0, 0), now lit, is rebuilt with level 1: behind the player, never seen there.
    shifted.fill(0, 0, 9, 9, 1);
    shifted.lightAndUpdate(T0 + 5 * MS);
    shifted.lightAndUpdate(T0 + 6 * MS);
    for (const auto& [x, y] : {std::pair{5, 5}, {0, 1}, {9, 9}}) {
        EXPECT_FALSE(api.getSeen(1, x, y, 1)) << x << "," << y;
        EXPECT_EQ(api.getTargetDarkMulti(1, x, y, 1), 0.0f) << x << "," << y;
        EXPECT_EQ(api.getDarkMulti(1, x, y, 1), 0.0f) << x << "," << y;
    }
    EXPECT_EQ(takeException(), "");
}

TEST_F(LightingPassTest, FirstSweepVisitsRowsFromBothEdgesTowardTheMiddle) {
    // The line to (17, 29) passes (15, 18) -> (16, 19) -> (16, 20); the line to (16, 20) passes
    // (16, 18) -> (16, 19) instead. A wall across the diagonal step (15, 18) | (16, 19) blocks
    // only the first. The line-of-sight cache keeps the first answer for every square a line
    // passes, so (16, 20) is out of sight exactly when row 29 is visited before row 20. The
    // same holds mirrored above the player: (17, 1), the wall (15, 12) | (16, 11), and (16, 10)
    // out of sight when row 1 comes before row 10. Rows go 0 .. 14, then 29 down to 15.
    world.wall(15, 18, 0, 1, 1);
    world.wall(15, 12, 0, 1, -1);
    start();
    runPass(T0);
    EXPECT_FALSE(api.getCouldSee(0, 17, 29, 0));
    EXPECT_FALSE(api.getCouldSee(0, 16, 20, 0)) << "decided by a line to row 29";
    EXPECT_FALSE(api.getCouldSee(0, 17, 1, 0));
    EXPECT_FALSE(api.getCouldSee(0, 16, 10, 0)) << "decided by a line to row 0 or 1";

    // Without the squares beyond them (x >= 16, rows 0..9 and 21..29), no earlier line
    // passes (16, 10) or (16, 20): their own lines decide, and they are clear.
    for (int32_t x = 16; x < 30; ++x) {
        for (int32_t y = 0; y < 30; ++y) {
            if (y < 10 || y > 20) world.remove(x, y, 0);
        }
    }
    world.frame.resetVisibility = true;
    runPass(T0 + 1 * MS);
    runPass(T0 + 2 * MS);
    EXPECT_TRUE(api.getCouldSee(0, 16, 20, 0));
    EXPECT_TRUE(api.getCouldSee(0, 16, 10, 0));
}

TEST_F(LightingPassTest, LineOfSightCacheIsClearedOnlyWhenThePlayerChangesSquareOrOnRequest) {
    start();
    runPass(T0);
    PlayerState* state = slotState(0);
    const size_t far = losIndex(-100, -100, -8);  // never reached in a 30 x 30 window
    auto passKeeps = [&](int64_t time) {
        setLosAnswer(*state->lighting.los, far, 4);
        runPass(time);  // the pass that uses the settings sent before
        return losAnswer(*state->lighting.los, far) == 4;
    };
    world.player.x = 15.9f;
    EXPECT_TRUE(passKeeps(T0 + 1 * MS));
    EXPECT_TRUE(passKeeps(T0 + 2 * MS)) << "moved within the square";
    world.player.x = 16.1f;
    EXPECT_TRUE(passKeeps(T0 + 3 * MS));
    EXPECT_FALSE(passKeeps(T0 + 4 * MS)) << "moved to another square";
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[0], 16);
    world.frame.resetVisibility = true;
    EXPECT_TRUE(passKeeps(T0 + 5 * MS));
    world.frame.resetVisibility = false;
    EXPECT_FALSE(passKeeps(T0 + 6 * MS)) << "a reset request";
    EXPECT_TRUE(passKeeps(T0 + 7 * MS));
    api.scrollLeft(0);
    EXPECT_TRUE(passKeeps(T0 + 8 * MS));
    EXPECT_FALSE(passKeeps(T0 + 9 * MS)) << "the window moved";
    EXPECT_FALSE(state->lighting.los->dirty);
}

TEST_F(LightingPassTest, AStepRememberedBeforeADoorOpensIsWorkedOutAgain) {
    // A wall between x 20 and 21 with a closed door at (21, 15): the row y = 15 is the only way
    // through. Line walks remember each step's answer until a chunk around it changes.
    for (int32_t y = 0; y < 30; ++y) {
        if (y != 15) world.wall(20, y, 0, 1, 0);
    }
    world.addDoor(21, 15, 0, false, false, false);
    start();
    runPass(T0);
    runPass(T0 + 1 * MS);
    ASSERT_FALSE(api.getCouldSee(0, 25, 15, 0));
    world.square(21, 15, 0).objects.clear();
    world.addDoor(21, 15, 0, false, true, false);  // the chunk is sent again, the door open
    world.player.x = 14.5f;  // and the player steps, so the line is walked again
    runPass(T0 + 2 * MS);
    runPass(T0 + 3 * MS);
    EXPECT_TRUE(api.getCouldSee(0, 25, 15, 0)) << "the step through the door is not the old one";
}

TEST_F(LightingPassTest, TemporaryLightsAgeByTheFramesOfTheTopState) {
    api.addTempLight(31, 20, 15, 0, 3, 0.5f, 0.5f, 0.5f, 3);
    start();
    runPass(T0);  // the light reaches the state at this hand-over
    Light* light = context().registry.lightsById.at(31);
    ASSERT_EQ(light->life.load(), 3);
    // Five frames in one update: framesElapsed 5 for the pass after it.
    api.stateBeginUpdate(0, 0, 0, 3, 3);
    for (int k = 0; k < 5; ++k) api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0);
    api.stateEndUpdate();
    PlayerState* state = slotState(0);
    api.DoLightingUpdateNew(T0 + 1 * MS);  // the light arrives; one frame passes
    EXPECT_EQ(light->life.load(), 2);
    EXPECT_TRUE(state->lighting.lightsAged);
    world.sendFrame = false;
    world.update();
    api.DoLightingUpdateNew(T0 + 2 * MS);  // five frames
    EXPECT_EQ(light->life.load(), 0) << "floored at 0";
    EXPECT_TRUE(state->lighting.lightsAged);
    EXPECT_TRUE(state->lighting.relightAll)
        << "the light aged by the last pass forced this relight";
    EXPECT_EQ(state->lighting.fullRelightScore, 0.0f);
}

TEST_F(LightingPassTest, ContributionListsAreCarriedAndRebuiltWithoutDuplicates) {
    api.addLight(40, 20, 15, 0, 3, 0.4f, 0.3f, 0.2f, 0, true);
    start();
    runPass(T0);  // the light is synchronised at this hand-over
    runPass(T0 + 1 * MS);
    PlayerState* state = slotState(0);
    SquareLighting s = world.lighting(20, 15, 0);
    ASSERT_EQ(s[12], 1);
    EXPECT_EQ(s[13], 40);
    EXPECT_EQ(state->lighting.fullRelightScore, 0.0f);
    const int32_t colour = s[1];

    runPass(T0 + 2 * MS);  // no relight: carried
    EXPECT_FALSE(state->lighting.relightAll);
    s = world.lighting(20, 15, 0);
    EXPECT_EQ(s[12], 1);
    EXPECT_EQ(s[1], colour);

    world.frame.relightScore = 31.0f;
    runPass(T0 + 3 * MS);
    world.frame.relightScore = 0.0f;
    runPass(T0 + 4 * MS);  // relit: the list is cleared and filled again
    s = world.lighting(20, 15, 0);
    EXPECT_EQ(s[12], 1);
    EXPECT_EQ(s[13], 40);
    EXPECT_EQ(s[1], colour);
}

// ---- On internal records -------------------------------------------------------------------

class PassOnRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        context().darkMultiRate.store(0.002f);
        sketch.fill(0, 0, 29, 29, 0);
        state->lighting.frameScalar0 = 1.0f;
        state->lighting.frameScalar2 = 1.0f;
    }
    PlayerRecord* placePlayer(float x, float y) {
        PlayerRecord* player = sketch.setPlayer(x, y, 0.0f);
        player->lookX = 1.0f;
        player->square = squareAt(state->chunkMap, int32_t(x), int32_t(y), 0);
        return player;
    }
    void markLit() {
        for (const auto& chunk : state->chunkMap.chunks) {
            if (chunk != nullptr) chunk->lit = 1;
        }
    }

    StateSketch sketch{0, 0, 3, 3};
    PlayerState* state = sketch.state;
};

TEST_F(PassOnRecordsTest, NoPlayerRecordMeansNoPassAndNoChange) {
    state->lighting.updateTime = 77;
    state->lighting.previousUpdateTime = 55;
    EXPECT_FALSE(runPassOn(state, T0));
    EXPECT_EQ(state->lighting.updateTime, 77);
    EXPECT_EQ(state->lighting.previousUpdateTime, 55);
    EXPECT_EQ(state->lighting.levelCount, 0);
    EXPECT_EQ(sketch.chunkAt(5, 5)->lit, 0);
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[0], -1);

    placePlayer(15.5f, 15.5f);
    EXPECT_TRUE(runPassOn(state, T0));
    EXPECT_EQ(state->lighting.previousUpdateTime, 77);
    EXPECT_EQ(state->lighting.updateTime, T0);
    EXPECT_EQ(sketch.chunkAt(5, 5)->lit, 1);
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[0], 15);
}

TEST(PassLevelCountTest, LevelCountIsOneAboveTheHighestLevelAndAtLeastOne) {
    StateSketch empty{0, 0, 2, 2};
    empty.setPlayer(5.5f, 5.5f, 0.0f);
    EXPECT_TRUE(runPassOn(empty.state, T0));
    EXPECT_EQ(empty.state->lighting.levelCount, 1) << "no chunks at all";

    StateSketch blank{0, 0, 2, 2};
    blank.setPlayer(5.5f, 5.5f, 0.0f);
    // A chunk without squares: maxLevel -1.
    placeChunk(blank.state->chunkMap, std::make_unique<Chunk>(), blank.state->returnedSquares);
    EXPECT_TRUE(runPassOn(blank.state, T0));
    EXPECT_EQ(blank.state->lighting.levelCount, 1) << "a chunk with no levels";

    StateSketch tall{0, 0, 2, 2};
    tall.setPlayer(5.5f, 5.5f, 0.0f);
    tall.add(5, 5, 0);
    tall.add(15, 15, 3);
    EXPECT_TRUE(runPassOn(tall.state, T0));
    EXPECT_EQ(tall.state->lighting.levelCount, 4);
}

TEST(PassFrameColourTest, APassClearsNegativeFrameColourOnlyWhenItDarkensASquare) {
    // The darkness step sees the frame colour without negative components and the clamp stays
    // in the process-wide colour; a pass without squares runs no darkness step.
    StateSketch empty{0, 0, 1, 1};
    empty.setPlayer(5.5f, 5.5f, 0.0f);
    context().frameColor = {-0.5f, 0.25f, -1.0f};
    ASSERT_TRUE(runPassOn(empty.state, T0));
    EXPECT_EQ(context().frameColor.red, -0.5f);
    EXPECT_EQ(context().frameColor.blue, -1.0f);

    StateSketch one{0, 0, 1, 1};
    one.add(5, 5, 0);
    one.setPlayer(5.5f, 5.5f, 0.0f);
    ASSERT_TRUE(runPassOn(one.state, T0));
    EXPECT_EQ(context().frameColor.red, 0.0f);
    EXPECT_EQ(context().frameColor.green, 0.25f);
    EXPECT_EQ(context().frameColor.blue, 0.0f);
    context().frameColor = {};
}

TEST_F(PassOnRecordsTest, ASquareWhoseRecordNamesAnotherPositionIsSeenWhereItNames) {
    // Squares that stand where the window places them are seen from their window positions;
    // one that names another position (as squares whose coordinates wrap do) from its own.
    placePlayer(15.5f, 15.5f);  // looks toward +x
    ASSERT_TRUE(runPassOn(state, T0));
    ASSERT_TRUE(levelPlaced(state->chunkMap, 0));
    const uint8_t both = FlagCanSee | FlagCouldSee;
    EXPECT_EQ(sketch.working(0).flags[sketch.index(25, 15)] & both, both);
    squareAt(state->chunkMap, 25, 15, 0)->x = 5;  // behind the player: out of the cone
    sketch.refreshCells();
    ASSERT_FALSE(levelPlaced(state->chunkMap, 0));
    ASSERT_TRUE(runPassOn(state, T0 + 50 * MS));
    EXPECT_EQ(sketch.working(0).flags[sketch.index(25, 15)] & both, FlagCouldSee);
    EXPECT_EQ(sketch.working(0).flags[sketch.index(25, 16)] & both, both);
}

TEST_F(PassOnRecordsTest, CarryOverOnlyInsideThePublishedBlockOnEachAxis) {
    markLit();
    placePlayer(25.5f, 15.5f);  // looks toward +x: only x >= 25 is in the cone
    LevelBlock& published = sketch.published(0);
    LevelBlock& work = sketch.working(0);
    for (int32_t originX : {10, -10}) {
        SCOPED_TRACE(originX);
        published.originX = originX;
        published.originY = 0;
        std::memset(published.flags, 1, 900);
        for (size_t i = 0; i < 900; ++i) published.darkMulti[i] = 0.6f;
        std::memset(work.flags, 0, 900);
        for (size_t i = 0; i < 900; ++i) work.darkMulti[i] = 0.0f;
        state->lighting.updateTime = T0;  // no time passes: carried multipliers stay as they are
        ASSERT_TRUE(runPassOn(state, T0));
        for (int32_t y = 0; y < 30; ++y) {
            for (int32_t x = 0; x < 25; ++x) {
                const bool inside = x - originX >= 0 && x - originX < 30;
                const size_t i = sketch.index(x, y);
                ASSERT_EQ(work.flags[i] & 1, inside ? 1 : 0) << x << "," << y;
                ASSERT_EQ(work.darkMulti[i], inside ? 0.6f : 0.0f) << x << "," << y;
            }
        }
    }
}

TEST_F(PassOnRecordsTest, LitSquareOutsideThePublishedBlockStartsAfresh) {
    // The working block holds another world square's values from an older pass at the same
    // index: neither its seen bit nor its multiplier may leak into this square.
    markLit();
    placePlayer(25.5f, 15.5f);
    LevelBlock& published = sketch.published(0);
    LevelBlock& work = sketch.working(0);
    published.originX = 10;
    std::memset(work.flags, 1 | 2 | 4, 900);
    for (size_t i = 0; i < 900; ++i) work.darkMulti[i] = 0.6f;
    state->lighting.updateTime = T0;
    ASSERT_TRUE(runPassOn(state, T0));
    const size_t i = sketch.index(5, 7);
    EXPECT_EQ(work.flags[i] & VISIBILITY_FLAGS, 4) << "not seen: only could see";
    EXPECT_EQ(work.targetDarkMulti[i], 0.0f);
    EXPECT_EQ(work.darkMulti[i], 0.0f) << "takes its target like a square in its first pass";
    const size_t j = sketch.index(15, 7);
    EXPECT_EQ(work.flags[j] & VISIBILITY_FLAGS, 4)
        << "inside: carries the published (zero) seen bit";
    EXPECT_EQ(work.darkMulti[j], 0.0f);
}

TEST_F(PassOnRecordsTest, CarryOverTakesTheSeenBitRawLightMultiplierAndLists) {
    markLit();
    placePlayer(25.5f, 15.5f);
    LevelBlock& published = sketch.published(0);
    LevelBlock& work = sketch.working(0);
    const size_t i = sketch.index(5, 7);
    published.flags[i] = 1 | 2 | 4;
    published.rawR[i] = 11;
    published.rawG[i] = 22;
    published.rawB[i] = 33;
    published.darkMulti[i] = 0.25f;
    published.targetDarkMulti[i] = 0.9f;
    for (int32_t id : {76, 77}) {
        addContribution(published.contributions, published.lists[i], ContributionList::Lights, id,
                        5, 7, 0, 5, 1.0f, 1.0f, 1.0f, KindLight);
    }
    addContribution(published.contributions, published.lists[i], ContributionList::Torches, 9, 5, 7,
                    0, 5, 1.0f, 1.0f, 1.0f, KindTorch);
    work.flags[i] = 2 | 4;  // stale visibility bits, overwritten by this pass
    state->lighting.updateTime = T0;
    ASSERT_TRUE(runPassOn(state, T0));
    EXPECT_EQ(work.flags[i] & VISIBILITY_FLAGS, 1 | 4)
        << "seen carried; can/could see from this pass";
    EXPECT_EQ(work.rawR[i], 11);
    EXPECT_EQ(work.rawG[i], 22);
    EXPECT_EQ(work.rawB[i], 33);
    EXPECT_EQ(work.darkMulti[i], 0.25f);
    EXPECT_EQ(work.targetDarkMulti[i], (1.0f * 0.94f) * 0.85f);
    EXPECT_EQ(contributionCount(work, i, ContributionList::Lights), 2);
    std::vector<int32_t> ids;
    forEachContribution(work.contributions, work.lists[i], ContributionList::Lights,
                        [&](const LightContribution& c) { ids.push_back(c.id); });
    EXPECT_EQ(ids, (std::vector<int32_t>{76, 77}));
    EXPECT_EQ(contributionCount(work, i, ContributionList::Torches), 0)
        << "torch lists are rebuilt every pass";

    // With relightAll the light list starts empty (no lights: it stays empty).
    state->lighting.relightAll = true;
    ASSERT_TRUE(runPassOn(state, T0));
    EXPECT_EQ(contributionCount(work, i, ContributionList::Lights), 0);
    EXPECT_EQ(state->lighting.fullRelightScore, 0.0f);
}

/// Everything the queries publish for player `index` over world squares x -1..x1, y -1..y1 on
/// levels 0 to 2 (by default a 5 x 3 chunk window, scrolled once, and a border), floats by their
/// bits.
std::vector<int64_t> publishedResults(TestJni& jni, Api& api, int32_t index, int32_t x1 = 60,
                                      int32_t y1 = 30) {
    std::vector<int64_t> out;
    for (int32_t z = 0; z <= 2; ++z) {
        for (int32_t y = -1; y <= y1; ++y) {
            for (int32_t x = -1; x <= x1; ++x) {
                SquareLighting s{};
                const bool ok = readSquareLighting(jni, api, index, x, y, z, s);
                out.push_back(ok);
                if (ok) out.insert(out.end(), s.begin(), s.end());
                for (float f :
                     {api.getDarkMulti(index, x, y, z), api.getTargetDarkMulti(index, x, y, z)}) {
                    uint32_t bits = 0;
                    std::memcpy(&bits, &f, sizeof bits);
                    out.push_back(bits);
                }
                out.push_back(api.getSeen(index, x, y, z) + 2 * api.getCanSee(index, x, y, z) +
                              4 * api.getCouldSee(index, x, y, z));
            }
        }
    }
    return out;
}

TEST_F(LightingPassTest, LeavingSteadyChunksAsTheyArePublishesWhatComputingThemWould) {
    // Player 2 leaves steady chunks as they are and takes settled chunks' colours over, player
    // 3 computes every square; both states see the same world, lights and frames, so every
    // publication must be the same. The window is wide enough for chunks two apart: a fade at
    // one end, a torch at the other. In some steps the player walks a square every pass.
    LightingWorld lazy{jni, api, 2, 0, 0, 5, 3};
    LightingWorld twin{jni, api, 3, 0, 0, 5, 3};
    for (LightingWorld* w : {&lazy, &twin}) {
        w->fillWindow(0);
        w->fill(5, 5, 9, 9, 0, 1, 1);
        for (int32_t k = 5; k <= 9; ++k) {
            w->wall(k, 5, 0, 0, -1);
            w->wall(5, k, 0, -1, 0);
        }
        w->addDoor(7, 5, 0, true, false, false);
        w->fill(20, 20, 25, 25, 1);
        // A room across a chunk border that blends along its rows: a square's goal follows
        // its neighbour's target on the other side.
        w->fill(16, 12, 23, 13, 0, 4, 4);
        for (int32_t x = 16; x <= 23; ++x) {
            for (int32_t y = 12; y <= 13; ++y) w->blend(x, y, 0, x > 16, false, x < 23, false);
        }
        w->player.lookX = 0.6f;
        w->player.lookY = -0.8f;
        w->update();
    }
    context().playerStates[3].load()->lighting.skipSteadyChunks = false;
    api.addLight(1, 22, 10, 0, 6, 1.0f, 0.5f, 0.2f, 0, true);
    api.addRoomLight(2, 1, 1, 5, 5, 0, 5, 5, true);
    api.updateTorch(3, 18.5f, 14.5f, 0.0f, 1.0f, 0.0f, 6.0f, 0.5f, true, 0.7f, 0);

    float walkStep = 1.0f;
    const auto walk = [&] {  // along the row, back and forth over a chunk border
        if (lazy.player.x + walkStep > 33.0f || lazy.player.x + walkStep < 12.0f) {
            walkStep = -walkStep;
        }
        lazy.player.x = twin.player.x = lazy.player.x + walkStep;
    };
    struct Change {
        const char* name;
        std::function<void()> change;
        std::function<void()> everyPass = [] {};
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"torch moves",
         [&] { api.updateTorch(3, 3.5f, 14.5f, 0.0f, 0.0f, 1.0f, 6.0f, 0.5f, true, 0.7f, 0); }},
        {"frame colour", [&] { lazy.frame.red = twin.frame.red = 0.5f; }},
        {"door opens",
         [&] {
             for (LightingWorld* w : {&lazy, &twin}) {
                 w->square(7, 5, 0).objects.clear();
                 w->addDoor(7, 5, 0, true, true, false);
             }
         }},
        {"player steps", [&] { lazy.player.x = twin.player.x = 16.5f; }},
        // The squares beyond the chunk border behind the player fade out while those in front
        // stay: the corners along the border follow the fade from the other side.
        {"player turns at a chunk border",
         [&] {
             for (LightingWorld* w : {&lazy, &twin}) {
                 w->player.x = 29.5f;
                 w->player.lookX = -1.0f;
                 w->player.lookY = 0.0f;
             }
         }},
        {"player walks", [] {}, walk},
        {"door closes while the player walks",
         [&] {
             for (LightingWorld* w : {&lazy, &twin}) {
                 w->square(7, 5, 0).objects.clear();
                 w->addDoor(7, 5, 0, true, false, false);
             }
         },
         walk},
        // The squares' targets stay as they were while they are in view; their colours do not.
        {"squares in view join a room while the player walks",
         [&] {
             for (LightingWorld* w : {&lazy, &twin}) w->fill(2, 16, 4, 17, 0, 5, 5);
         },
         walk},
        {"torch follows the walking player", [] {},
         [&] {
             walk();
             api.updateTorch(3, lazy.player.x, 14.5f, 0.0f, 1.0f, 0.0f, 6.0f, 0.5f, true, 0.7f, 0);
         }},
        {"light added while the player walks",
         [&] { api.addLight(6, 16, 24, 0, 5, 0.8f, 0.3f, 0.3f, 0, true); }, walk},
        {"frame colour while the player walks", [&] { lazy.frame.green = twin.frame.green = 0.7f; },
         walk},
        {"player teleports", [&] { lazy.player.y = twin.player.y = 25.5f; }, walk},
        {"a level added while the player walks",
         [&] {
             for (LightingWorld* w : {&lazy, &twin}) w->fill(14, 12, 27, 18, 2);
         },
         walk},
        {"light added", [&] { api.addLight(4, 3, 25, 0, 12, 0.2f, 0.9f, 0.4f, 0, true); }},
        {"temporary light", [&] { api.addTempLight(5, 12, 20, 0, 4, 0.5f, 0.5f, 0.5f, 3); }},
        {"light removed", [&] { api.removeLight(1); }},
        {"relight every pass", [&] { lazy.frame.relightScore = twin.frame.relightScore = 50.0f; }},
        {"scroll",
         [&] {
             lazy.frame.relightScore = twin.frame.relightScore = 0.0f;
             api.scrollRight(2);
             api.scrollRight(3);
             for (LightingWorld* w : {&lazy, &twin}) {
                 w->windowChunkX = 1;
                 w->fill(50, 0, 59, 29, 0);
             }
         }},
        {"light removed while the player walks", [&] { api.removeLight(6); }, walk},
        // Remembered squares' goals and the steps toward them without bound: multipliers reach
        // an infinite goal in one pass, and a pass without time between them starts again.
        {"a fade rate and daylight without bound while the player walks",
         [&] {
             api.configure(std::numeric_limits<float>::infinity());
             lazy.frame.scalar0 = twin.frame.scalar0 = std::numeric_limits<float>::infinity();
         },
         walk},
    };
    int64_t time = T0;
    int64_t skipped = 0;
    int64_t keptColours = 0, keptCorners = 0;
    for (const auto& [name, change, everyPass] : changes) {
        change();
        // Passes without time between them leave the darkness where it was, short of its goal;
        // passes 5 ms apart move a slow fade by less than a colour step at times; after 2.5 s
        // a torch on a visible square still speeds up the fades; long gaps let every square
        // reach its goal.
        constexpr std::array<int64_t, 12> gaps = {400, 0, 0, 5, 5, 5, 5, 5, 2500, 60000, 0, 60000};
        for (size_t pass = 0; pass < gaps.size(); ++pass) {
            SCOPED_TRACE(::testing::Message() << name << ", pass " << pass);
            time += gaps[pass] * MS;
            lazy.light(time);
            const LightingState& lighting = context().playerStates[2].load()->lighting;
            for (uint8_t s : lighting.skippedChunks) skipped += s;
            for (uint8_t k : lighting.keptChunks) {
                keptColours += k == 1;
                keptCorners += k == 2;
            }
            everyPass();
            lazy.update();
            twin.update();
            ASSERT_EQ(publishedResults(jni, api, 2), publishedResults(jni, api, 3));
        }
    }
    EXPECT_GT(skipped, 15 * 12) << "steady chunks were left as they were";
    EXPECT_GT(keptCorners, 0) << "settled chunks' colours were taken over";
    EXPECT_GT(keptColours, 0) << "some of them with corners computed, the colours around changed";
    EXPECT_EQ(takeException(), "");
}

TEST_F(LightingPassTest, TakingSettledChunksOverAcrossAScrollPublishesWhatComputingThemWould) {
    // As above, in a 7 x 7 chunk window that scrolls a chunk each time the player crosses a chunk
    // border beside a light, in each direction: the settled chunks that moved with the window
    // take their colours over from where the published block still stands. Then a chunk in
    // the middle is rebuilt in the frame of a scroll; last, the window scrolls while chunks
    // still fade beside one that has nothing to fade.
    LightingWorld lazy{jni, api, 2, 0, 0, 7, 7};
    LightingWorld twin{jni, api, 3, 0, 0, 7, 7};
    for (LightingWorld* w : {&lazy, &twin}) {
        w->fillWindow(0);
        w->fill(36, 42, 43, 43, 0, 4, 4);  // a room across the border x 40, blending along rows
        for (int32_t x = 36; x <= 43; ++x) {
            for (int32_t y = 42; y <= 43; ++y) w->blend(x, y, 0, x > 36, false, x < 43, false);
        }
        w->player.x = w->player.y = 39.5f;
        w->update();
    }
    context().playerStates[3].load()->lighting.skipSteadyChunks = false;
    api.addLight(1, 41, 38, 0, 6, 1.0f, 0.5f, 0.2f, 0, true);
    int64_t time = T0;
    for (int pass = 0; pass < 2; ++pass) {  // every square reaches its goal
        time += 60000 * MS;
        lazy.light(time);
        lazy.update();
        twin.update();
    }

    struct Crossing {
        const char* name;
        void (Api::*scroll)(jint);
        int32_t dx, dy;  // chunks the window moves, squares the player steps
        bool rebuild;
        bool turn;  // the player turns round in the pass before: chunks fading in both passes
    };
    const std::vector<Crossing> crossings = {
        {"right", &Api::scrollRight, 1, 0, false, false},
        {"down", &Api::scrollDown, 0, 1, false, false},
        {"left", &Api::scrollLeft, -1, 0, false, false},
        {"up", &Api::scrollUp, 0, -1, false, false},
        {"right, a chunk rebuilt", &Api::scrollRight, 1, 0, true, false},
        {"right after a turn", &Api::scrollRight, 1, 0, false, true}};
    for (const Crossing& crossing : crossings) {
        if (crossing.turn) {
            // An empty chunk, settled, left of chunk (6, 0): that one fades when the player turns
            // round, the empty one has nothing to fade, so across the scroll each must be told
            // by its own settled flag, read where it stood.
            for (LightingWorld* w : {&lazy, &twin}) {
                for (int32_t x = 50; x <= 59; ++x) {
                    for (int32_t y = 0; y <= 9; ++y) w->remove(x, y, 0);
                }
                w->update();
            }
            for (int pass = 0; pass < 3; ++pass) {
                time += 60000 * MS;
                lazy.light(time);
                lazy.update();
                twin.update();
            }
            for (LightingWorld* w : {&lazy, &twin}) {
                w->player.lookX = -w->player.lookX;
                w->update();
            }
            time += 60000 * MS;  // the turn goes to the lighting thread: its pass comes next
            lazy.light(time);
            lazy.update();
            twin.update();
        }
        (api.*crossing.scroll)(2);
        (api.*crossing.scroll)(3);
        for (LightingWorld* w : {&lazy, &twin}) {
            w->player.x += float(crossing.dx);
            w->player.y += float(crossing.dy);
            w->windowChunkX += crossing.dx;
            w->windowChunkY += crossing.dy;
            // The line brought in: the last column or row when the window moved toward larger
            // coordinates, the first otherwise.
            const int32_t x0 = 10 * (w->windowChunkX + (crossing.dx > 0 ? 6 : 0));
            const int32_t y0 = 10 * (w->windowChunkY + (crossing.dy > 0 ? 6 : 0));
            const int32_t x1 = crossing.dx != 0 ? x0 + 9 : 10 * w->windowChunkX + 69;
            const int32_t y1 = crossing.dy != 0 ? y0 + 9 : 10 * w->windowChunkY + 69;
            w->fill(crossing.dy != 0 ? 10 * w->windowChunkX : x0,
                    crossing.dx != 0 ? 10 * w->windowChunkY : y0, x1, y1, 0);
            // Squares in view ahead join a room: their targets stay, their colours do not.
            if (crossing.rebuild) w->fill(52, 34, 56, 36, 0, 5, 5);
        }
        int64_t keptAcross = 0;
        const std::array<int64_t, 5> gaps = crossing.turn
                                                ? std::array<int64_t, 5>{5, 5, 5, 60000, 60000}
                                                : std::array<int64_t, 5>{60000, 60000, 0, 5, 60000};
        for (size_t pass = 0; pass < gaps.size(); ++pass) {
            SCOPED_TRACE(::testing::Message() << crossing.name << ", pass " << pass);
            time += gaps[pass] * MS;
            const ChunkMap& map = context().playerStates[2].load()->chunkMap;
            const int64_t originX = map.originX, originY = map.originY;
            lazy.light(time);
            if (map.originX != originX || map.originY != originY) {
                for (uint8_t k : context().playerStates[2].load()->lighting.keptChunks) {
                    keptAcross += k == 2;
                }
            }
            lazy.update();
            twin.update();
            ASSERT_EQ(publishedResults(jni, api, 2, 80, 80), publishedResults(jni, api, 3, 80, 80));
        }
        if (!crossing.rebuild && !crossing.turn) {
            EXPECT_GT(keptAcross, 0)
                << crossing.name << ": settled chunks taken over across the scroll";
        }
    }
    EXPECT_EQ(takeException(), "");
}

}  // namespace
}  // namespace lumetra::test
