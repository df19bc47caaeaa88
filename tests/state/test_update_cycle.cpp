// The update cycle: the life of a player slot (Empty, Unstarted, Pending, Ready), creation,
// re-creation and destruction of states, the hand-over at stateEndUpdate with its order and
// effects, the counter, DoLightingUpdateNew, WaitingForMain, configure and destroy, and the
// cycle with a real second lighting thread.
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include "foundation_helpers.h"
#include "record_helpers.h"
#include "state/retired_states.h"

namespace lumetra::test {
namespace {

using UpdateCycleTest = FoundationTest;

TEST_F(UpdateCycleTest, ASlotMovesFromEmptyThroughUnstartedPendingAndReadyAndBack) {
    EXPECT_EQ(stateOf(0), nullptr);
    EXPECT_EQ(api.stateUpdateCounter(0), -1);

    // Empty -> Unstarted.
    begin(0);
    api.stateEndUpdate();
    PlayerState* state = stateOf(0);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->started.load());
    EXPECT_FALSE(state->resultsReady.load());
    EXPECT_EQ(api.stateUpdateCounter(0), 0);
    api.DoLightingUpdateNew(500);
    EXPECT_EQ(state->lighting.updateTime, 0) << "an unstarted state takes no part in lighting";
    EXPECT_FALSE(api.WaitingForMain());

    // Unstarted -> Pending: an update holding a playerSet.
    begin(0);
    setPlayerAt(1.5f, 1.5f, 0.0f);
    api.stateEndUpdate();
    EXPECT_TRUE(state->started.load());
    EXPECT_FALSE(state->resultsReady.load());
    EXPECT_TRUE(state->recording.empty());
    EXPECT_EQ(typesOf(state->replay), (std::vector<CommandType>{SetPlayer}));
    EXPECT_EQ(api.stateUpdateCounter(0), 0) << "starting is not a hand-over";

    // Pending -> Ready.
    api.DoLightingUpdateNew(1000);
    EXPECT_TRUE(state->resultsReady.load());
    EXPECT_TRUE(api.WaitingForMain());
    EXPECT_EQ(state->lighting.updateTime, 1000);
    ASSERT_NE(state->lighting.player.get(), nullptr);
    EXPECT_EQ(state->lighting.player->x, 1.5f);

    // A Ready state is skipped until it is handed over.
    api.DoLightingUpdateNew(2000);
    EXPECT_EQ(state->lighting.updateTime, 1000);

    // Ready -> Pending: the hand-over.
    begin(0);
    api.stateEndUpdate();
    EXPECT_TRUE(state->started.load());
    EXPECT_FALSE(state->resultsReady.load());
    EXPECT_FALSE(api.WaitingForMain());
    EXPECT_EQ(api.stateUpdateCounter(0), 1);
    api.DoLightingUpdateNew(3000);
    EXPECT_EQ(state->lighting.updateTime, 3000);
    EXPECT_EQ(state->lighting.previousUpdateTime, 1000);

    // -> Empty.
    api.destroy();
    EXPECT_EQ(stateOf(0), nullptr);
    EXPECT_EQ(api.stateUpdateCounter(0), -1);
    EXPECT_FALSE(api.WaitingForMain());
}

TEST_F(UpdateCycleTest, AStateWithoutPlayerSetNeverStartsAndItsCommandsAccumulate) {
    for (int frame = 0; frame < 6; ++frame) {
        begin(0);
        api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
        api.stateEndUpdate();
        api.scrollRight(0);
        api.DoLightingUpdateNew(frame);
    }
    PlayerState* state = stateOf(0);
    EXPECT_FALSE(state->started.load());
    EXPECT_EQ(state->lighting.updateTime, 0);
    EXPECT_EQ(countOfType(state->recording, ScrollRight), 6);
    EXPECT_EQ(countOfType(state->recording, EndFrame), 1);
    EXPECT_EQ(state->chunkMap.minChunkX, 0) << "nothing was replayed";
    const std::vector<UpdateCommand*> recorded = pointersOf(state->recording);

    // The first update with a playerSet hands everything over, in order.
    begin(0);
    setPlayerAt(1.0f, 1.0f, 0.0f);
    api.stateEndUpdate();
    EXPECT_TRUE(state->started.load());
    ASSERT_EQ(state->replay.size(), recorded.size() + 1);
    const std::vector<UpdateCommand*> replayed = pointersOf(state->replay);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), replayed.begin()));
    EXPECT_EQ(state->replay.back()->type, SetPlayer);
    api.DoLightingUpdateNew(100);
    EXPECT_EQ(state->chunkMap.minChunkX, 6);
    EXPECT_TRUE(api.WaitingForMain());
}

TEST_F(UpdateCycleTest, APendingStateKeepsNewCommandsInRecording) {
    startPlayer(0);
    PlayerState* state = stateOf(0);
    const std::vector<UpdateCommand*> handed = pointersOf(state->replay);
    begin(0);
    api.scrollDown(0);
    api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    api.stateEndUpdate();
    EXPECT_EQ(typesOf(state->recording), (std::vector<CommandType>{ScrollDown, EndFrame}));
    EXPECT_EQ(pointersOf(state->replay), handed) << "nothing more goes to the lighting thread yet";
    EXPECT_EQ(api.stateUpdateCounter(0), 0);
    EXPECT_TRUE(state->started.load());
}

TEST_F(UpdateCycleTest, CreationInitialisesEveryFieldForTheWindow) {
    api.stateBeginUpdate(1, -3, 4, 5, 2);
    api.stateEndUpdate();
    PlayerState* s = stateOf(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->playerIndex, 1);
    EXPECT_EQ(s->chunkMap.originX, -30);
    EXPECT_EQ(s->chunkMap.originY, 40);
    EXPECT_EQ(s->chunkMap.widthSquares, 50);
    EXPECT_EQ(s->chunkMap.heightSquares, 20);
    EXPECT_EQ(s->lighting.levelCount, 0);
    EXPECT_EQ(s->lighting.player.get(), nullptr);
    EXPECT_EQ(s->lighting.frameScalar0, 0.0f);
    EXPECT_EQ(s->lighting.frameScalar3, 0.0f);
    EXPECT_FALSE(s->lighting.relightAll);
    EXPECT_EQ(s->lighting.markedTime, 0);
    EXPECT_EQ(s->lighting.updateTime, 0);
    EXPECT_EQ(s->lighting.previousUpdateTime, 0);
    EXPECT_FALSE(s->lighting.los->dirty);
    EXPECT_EQ(s->lighting.los->lastPlayerSquare[0], -1);
    EXPECT_EQ(s->lighting.los->lastPlayerSquare[1], -1);
    EXPECT_EQ(s->lighting.los->lastPlayerSquare[2], -1);
    EXPECT_EQ(s->lighting.fullRelightScore, 100.0f);
    EXPECT_FALSE(s->lighting.lightsAged);
    EXPECT_EQ(s->lighting.framesElapsed, 0);
    EXPECT_TRUE(s->lighting.stateTorches.empty());
    EXPECT_EQ(s->updateCounter, 0);
    static const uint8_t zeros[LOS_CACHE_BYTES] = {};
    EXPECT_EQ(std::memcmp(s->lighting.los->entries, zeros, LOS_CACHE_BYTES), 0);

    const ChunkMap* map = &s->chunkMap;
    ASSERT_EQ(map->chunks.size(), 10u);
    EXPECT_EQ(map->originX, map->minChunkX * 10);
    EXPECT_EQ(map->minChunkX, -3);
    EXPECT_EQ(map->minChunkY, 4);
    EXPECT_EQ(map->widthChunks, 5);
    EXPECT_EQ(map->heightChunks, 2);
    EXPECT_EQ(map->dirty, 0);
    for (const auto& chunk : map->chunks) EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(map->chunkLit, std::vector<uint8_t>(10, 0));

    // Level 0 has its buffers; the levels above cost nothing until a chunk reaches them.
    for (int z = 1; z < 8; ++z) {
        EXPECT_EQ(s->lighting.publishedLevels[z].storage.get(), nullptr);
        EXPECT_EQ(s->lighting.workingLevels[z].storage.get(), nullptr);
        EXPECT_EQ(s->lighting.publishedLevels[z].originX, 0);
    }
    for (int z = 0; z < 1; ++z) {
        for (const LevelBlock* block :
             {&s->lighting.publishedLevels[z], &s->lighting.workingLevels[z]}) {
            ASSERT_NE(block->storage.get(), nullptr);
            EXPECT_EQ(block->originX, 0);
            EXPECT_EQ(block->originY, 0);
            for (int i = 0; i < 50 * 20; ++i) {
                ASSERT_EQ(block->flags[i], 0);
                ASSERT_EQ(block->darkMulti[i], 0.0f);
                ASSERT_EQ(cornerColourAt(*block, size_t(i), 3), 0u);
                ASSERT_EQ(contributionCount(*block, size_t(i), ContributionList::Torches), 0);
                ASSERT_EQ(block->flags[i] & FlagRoomLit, 0);
            }
        }
        EXPECT_NE(s->lighting.publishedLevels[z].storage.get(),
                  s->lighting.workingLevels[z].storage.get());
    }
}

TEST_F(UpdateCycleTest, TheSameSizeKeepsTheStateItsOriginAndItsResults) {
    begin(0);
    describeTinyChunk(1, 1);
    setPlayerAt(15.0f, 15.0f, 0.0f);
    api.stateEndUpdate();
    lightAndHandOver(0);
    PlayerState* state = stateOf(0);
    api.stateBeginUpdate(0, 7, -7, widthChunks, heightChunks);
    EXPECT_EQ(stateOf(0), state);
    EXPECT_EQ(context().currentState, state);
    EXPECT_EQ(state->chunkMap.originX, 0);
    EXPECT_EQ(state->chunkMap.minChunkX, 0);
    EXPECT_TRUE(api.chunkLightingDone(1, 1));
    api.stateEndUpdate();
    EXPECT_EQ(api.stateUpdateCounter(0), 1);
}

// Re-creation: a new size gives a fresh, unstarted state in the same record,
// so a lighting thread that still holds the pointer never reads freed memory.
TEST_F(UpdateCycleTest, ANewSizeReCreatesTheStateInPlaceUnstarted) {
    api.addLight(1, 5, 5, 0, 3, 1, 1, 1, 0, true);
    begin(0);
    describeTinyChunk(0, 0);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    lightAndHandOver(0);  // the light is handed to state 0 here
    api.DoLightingUpdateNew(2000);
    PlayerState* state = stateOf(0);
    ASSERT_TRUE(state->resultsReady.load());
    ASSERT_EQ(findLight(context().registry, 1)->inState[0].load(), 1);
    api.scrollLeft(0);  // a command waiting in recording
    ASSERT_TRUE(api.WaitingForMain());

    api.stateBeginUpdate(0, 2, 3, 4, 1);
    EXPECT_EQ(stateOf(0), state) << "re-created in the same record";
    EXPECT_EQ(context().currentState, state);
    EXPECT_FALSE(state->started.load());
    EXPECT_FALSE(state->resultsReady.load());
    EXPECT_FALSE(api.WaitingForMain());
    EXPECT_EQ(api.stateUpdateCounter(0), 0);
    EXPECT_EQ(state->chunkMap.originX, 20);
    EXPECT_EQ(state->chunkMap.originY, 30);
    EXPECT_EQ(state->chunkMap.widthSquares, 40);
    EXPECT_EQ(state->chunkMap.heightSquares, 10);
    EXPECT_EQ(state->chunkMap.widthChunks, 4);
    EXPECT_EQ(state->chunkMap.heightChunks, 1);
    EXPECT_EQ(state->chunkMap.chunks.size(), 4u);
    EXPECT_EQ(state->lighting.player.get(), nullptr);
    EXPECT_EQ(state->lighting.updateTime, 0);
    EXPECT_EQ(state->lighting.levelCount, 0);
    EXPECT_TRUE(state->recording.empty());
    EXPECT_TRUE(state->replay.empty());
    EXPECT_TRUE(state->lighting.stateLights.empty());
    EXPECT_TRUE(state->commandPool.empty());
    EXPECT_TRUE(state->squarePool.empty());
    EXPECT_TRUE(state->playerPool.empty());
    EXPECT_EQ(state->lighting.fullRelightScore, 100.0f);
    // The light must reach the new state at its first synchronisation.
    EXPECT_EQ(findLight(context().registry, 1)->inState[0].load(), 0);
    api.stateEndUpdate();

    // The new state starts like any other.
    api.stateBeginUpdate(0, 2, 3, 4, 1);
    setPlayerAt(25.0f, 35.0f, 0.0f);
    api.stateEndUpdate();
    api.DoLightingUpdateNew(3000);
    api.stateBeginUpdate(0, 2, 3, 4, 1);
    api.stateEndUpdate();
    EXPECT_EQ(api.stateUpdateCounter(0), 1);
    EXPECT_EQ(typesOf(state->replay), (std::vector<CommandType>{LightChanges}));
    expectNothingThrown();
}

// A new size for a Pending state: the lighting thread may be in the middle of its replay or pass,
// so the slot gets a fresh record and the old one waits, untouched, until the lighting thread
// has finished every call that could have read it from the slot.
TEST_F(UpdateCycleTest, ANewSizeForAPendingStateRetiresTheRecordUntilTheLightingThreadMovedOn) {
    Context& ctx = context();
    begin(0);
    describeTinyChunk(0, 0);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    PlayerState* old = stateOf(0);
    ASSERT_TRUE(old->started.load());
    ASSERT_FALSE(old->resultsReady.load());
    const std::vector<UpdateCommand*> oldReplay = pointersOf(old->replay);

    // A lighting call has begun (it may have read the old pointer) when the size changes.
    const uint32_t callInProgress = lightingCallBegins(ctx);
    api.stateBeginUpdate(0, 2, 3, 4, 1);
    expectNothingThrown();
    PlayerState* fresh = stateOf(0);
    ASSERT_NE(fresh, old) << "a fresh record, not the one being lit";
    EXPECT_EQ(ctx.currentState, fresh);
    EXPECT_FALSE(fresh->started.load());
    EXPECT_EQ(fresh->chunkMap.originX, 20);
    EXPECT_EQ(fresh->chunkMap.widthChunks, 4);
    EXPECT_EQ(api.stateUpdateCounter(0), 0);
    EXPECT_FALSE(api.WaitingForMain());
    ASSERT_EQ(ctx.retiredStates.size(), 1u);
    EXPECT_EQ(ctx.retiredStates[0].state.get(), old);
    // Nothing of the old record was touched: its pass may still be reading it.
    EXPECT_TRUE(old->started.load());
    EXPECT_EQ(pointersOf(old->replay), oldReplay);
    EXPECT_EQ(old->chunkMap.widthChunks, widthChunks);
    api.stateEndUpdate();

    // Ending the call that began before the change proves nothing: it may have read the old
    // pointer. Only a call that began afterwards does.
    lightingCallEnds(ctx, callInProgress);
    api.stateBeginUpdate(0, 0, 0, 4, 1);
    api.stateEndUpdate();
    ASSERT_EQ(ctx.retiredStates.size(), 1u) << "freed while a call could still use it";
    api.DoLightingUpdateNew(1000);
    EXPECT_FALSE(old->resultsReady.load()) << "the old record is out of the slots";
    EXPECT_EQ(old->lighting.updateTime, 0);
    api.stateBeginUpdate(0, 0, 0, 4, 1);
    EXPECT_TRUE(ctx.retiredStates.empty()) << "freed at the next main-thread call";
    EXPECT_EQ(stateOf(0), fresh);

    // The fresh record lives like any other.
    setPlayerAt(25.0f, 35.0f, 0.0f);
    api.stateEndUpdate();
    api.DoLightingUpdateNew(2000);
    api.stateBeginUpdate(0, 0, 0, 4, 1);
    api.stateEndUpdate();
    EXPECT_EQ(api.stateUpdateCounter(0), 1);

    // Now Pending again: replaced again; destroy frees what waits (no lighting call runs then).
    api.stateBeginUpdate(0, 0, 0, 1, 1);
    api.stateEndUpdate();
    EXPECT_EQ(ctx.retiredStates.size(), 1u);
    api.destroy();
    EXPECT_TRUE(ctx.retiredStates.empty());
    expectNothingThrown();
}

// Builds a state whose next hand-over has something in every returned pool: a chunk and a
// player record replaced in the last replay.
void buildStateWithReturnedRecords(Api& api) {
    api.stateBeginUpdate(0, 0, 0, 3, 3);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(0, 0, 0);
    api.squareEndUpdate();
    api.squareBeginUpdate(1, 0, 0);
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.playerSet(0.5f, 0.5f, 0, 1, 0, false, false, false, false, 0, 0, 0);
    api.stateEndUpdate();
    api.DoLightingUpdateNew(1000);
    api.stateBeginUpdate(0, 0, 0, 3, 3);
    api.chunkBeginUpdate(0, 0);  // a rebuild: the old chunk's squares will be returned
    api.squareBeginUpdate(5, 5, 0);
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.playerSet(1.5f, 0.5f, 0, 1, 0, false, false, false, false, 0, 0, 0);
    api.stateEndUpdate();
    api.DoLightingUpdateNew(2000);
}

TEST_F(UpdateCycleTest, TheHandOverSwapsListsAppendsPoolsSwapsLevelsAndCounts) {
    buildStateWithReturnedRecords(api);
    PlayerState* state = stateOf(0);
    ASSERT_TRUE(state->resultsReady.load());
    ASSERT_EQ(state->returnedSquares.size(), 2u);
    ASSERT_EQ(state->returnedPlayers.size(), 1u);
    ASSERT_EQ(state->returnedCommands.size(), 2u);

    begin(0);
    api.scrollRight(0);
    api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    const std::vector<UpdateCommand*> recorded = pointersOf(state->recording);
    const auto commandPool = pointersOf(state->commandPool);
    const auto returnedCommands = pointersOf(state->returnedCommands);
    const auto squarePool = pointersOf(state->squarePool);
    const auto returnedSquares = pointersOf(state->returnedSquares);
    const auto playerPool = pointersOf(state->playerPool);
    const auto returnedPlayers = pointersOf(state->returnedPlayers);
    const int32_t levelCount = state->lighting.levelCount;
    ASSERT_GE(levelCount, 1);
    void* published[8];
    void* working[8];
    for (int z = 0; z < 8; ++z) {
        published[z] = state->lighting.publishedLevels[z].storage.get();
        working[z] = state->lighting.workingLevels[z].storage.get();
    }
    api.stateEndUpdate();

    EXPECT_EQ(pointersOf(state->replay), recorded) << "recording became replay";
    EXPECT_TRUE(state->recording.empty());
    auto joined = [](auto to, const auto& from) {
        to.insert(to.end(), from.begin(), from.end());
        return to;
    };
    EXPECT_EQ(pointersOf(state->commandPool), joined(commandPool, returnedCommands));
    EXPECT_EQ(pointersOf(state->squarePool), joined(squarePool, returnedSquares));
    EXPECT_EQ(pointersOf(state->playerPool), joined(playerPool, returnedPlayers));
    EXPECT_TRUE(state->returnedCommands.empty());
    EXPECT_TRUE(state->returnedSquares.empty());
    EXPECT_TRUE(state->returnedPlayers.empty());
    for (int z = 0; z < 8; ++z) {
        SCOPED_TRACE(z);
        if (z < levelCount) {
            EXPECT_EQ(state->lighting.publishedLevels[z].storage.get(), working[z]);
            EXPECT_EQ(state->lighting.workingLevels[z].storage.get(), published[z]);
        } else {
            EXPECT_EQ(state->lighting.publishedLevels[z].storage.get(), published[z]);
            EXPECT_EQ(state->lighting.workingLevels[z].storage.get(), working[z]);
        }
    }
    EXPECT_EQ(api.stateUpdateCounter(0), 2);
    EXPECT_FALSE(state->resultsReady.load());
    EXPECT_TRUE(state->started.load());
}

TEST_F(UpdateCycleTest, LevelsAboveTheLevelCountKeepTheirPublishedResults) {
    begin(0);
    describeTinyChunk(0, 0, 1);  // a square on level 1: two levels in use
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    lightAndHandOver(0);
    PlayerState* state = stateOf(0);
    ASSERT_NE(state->lighting.publishedLevels[1].storage.get(), nullptr);
    // The window moves; a pass then covers fewer levels than are published.
    api.scrollRight(0);
    lightAndHandOver(0);
    api.DoLightingUpdateNew(5000);
    ASSERT_TRUE(state->resultsReady.load());
    state->lighting.levelCount = 1;  // as if the tallest chunk had just scrolled out
    state->lighting.publishedLevels[1].flags[0] = 0x07;
    const int32_t oldOriginX = state->lighting.publishedLevels[1].originX;
    void* level1 = state->lighting.publishedLevels[1].storage.get();
    begin(0);
    api.stateEndUpdate();
    EXPECT_EQ(state->lighting.publishedLevels[0].originX, 10) << "level 0 shows the moved window";
    EXPECT_EQ(state->lighting.publishedLevels[1].storage.get(), level1);
    EXPECT_EQ(state->lighting.publishedLevels[1].originX, oldOriginX);
    EXPECT_EQ(state->lighting.publishedLevels[1].flags[0], 0x07);
}

TEST_F(UpdateCycleTest, TheHandOverCopiesEachChunksLitFlagIntoTheLitGrid) {
    widthChunks = 3;
    heightChunks = 2;
    begin(0);
    describeTinyChunk(2, 0);
    describeTinyChunk(0, 1);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    PlayerState* state = stateOf(0);
    api.DoLightingUpdateNew(1000);
    begin(0);
    EXPECT_FALSE(api.chunkLightingDone(2, 0)) << "the grid changes only at a hand-over";
    api.stateEndUpdate();
    EXPECT_EQ(state->chunkMap.chunkLit, (std::vector<uint8_t>{0, 0, 1, 1, 0, 0}));
    begin(0);
    for (int32_t cy = 0; cy < 2; ++cy) {
        for (int32_t cx = 0; cx < 3; ++cx) {
            EXPECT_EQ(api.chunkLightingDone(cx, cy), (cx == 2 && cy == 0) || (cx == 0 && cy == 1))
                << cx << "," << cy;
        }
    }
    // A chunk installed but not yet published, and an empty slot, read false.
    describeTinyChunk(1, 1);
    api.stateEndUpdate();
    lightAndHandOver(0, 2000);  // the new chunk goes to the lighting thread here
    api.DoLightingUpdateNew(3000);
    ASSERT_NE(chunkIn(state, 1, 1), nullptr);
    EXPECT_TRUE(chunkIn(state, 1, 1)->lit);
    begin(0);
    EXPECT_FALSE(api.chunkLightingDone(1, 1));
    api.stateEndUpdate();
    begin(0);
    EXPECT_TRUE(api.chunkLightingDone(1, 1));
    api.stateEndUpdate();
}

TEST_F(UpdateCycleTest, TheCounterWrapsToZeroAfterTheLargestInt) {
    startPlayer(0);
    PlayerState* state = stateOf(0);
    api.DoLightingUpdateNew(1);
    state->updateCounter = INT32_MAX - 1;
    begin(0);
    api.stateEndUpdate();
    EXPECT_EQ(api.stateUpdateCounter(0), INT32_MAX);
    lightAndHandOver(0, 2);
    EXPECT_EQ(api.stateUpdateCounter(0), 0);
    lightAndHandOver(0, 3);
    EXPECT_EQ(api.stateUpdateCounter(0), 1);
}

TEST_F(UpdateCycleTest, DoLightingUpdateNewLightsEveryEligibleStateInOneCall) {
    startPlayer(3);
    api.DoLightingUpdateNew(100);  // state 3 is Ready from here on
    startPlayer(0);
    begin(1);
    api.stateEndUpdate();  // state 1 stays Unstarted
    startPlayer(2);
    api.DoLightingUpdateNew(200);
    EXPECT_TRUE(stateOf(0)->resultsReady.load());
    EXPECT_TRUE(stateOf(2)->resultsReady.load());
    EXPECT_EQ(stateOf(0)->lighting.updateTime, 200);
    EXPECT_EQ(stateOf(2)->lighting.updateTime, 200);
    EXPECT_FALSE(stateOf(1)->resultsReady.load());
    EXPECT_EQ(stateOf(1)->lighting.updateTime, 0);
    EXPECT_EQ(stateOf(3)->lighting.updateTime, 100) << "a Ready state waits for its hand-over";
}

TEST_F(UpdateCycleTest, WaitingForMainTellsWhetherAnyStateIsReady) {
    EXPECT_FALSE(api.WaitingForMain());
    begin(0);
    api.stateEndUpdate();
    startPlayer(2);
    EXPECT_FALSE(api.WaitingForMain());
    api.DoLightingUpdateNew(10);
    EXPECT_TRUE(api.WaitingForMain());
    begin(2);
    api.stateEndUpdate();
    EXPECT_FALSE(api.WaitingForMain());
    api.DoLightingUpdateNew(20);
    EXPECT_TRUE(api.WaitingForMain());
    api.destroy();
    EXPECT_FALSE(api.WaitingForMain());
}

TEST_F(UpdateCycleTest, StateUpdateCounterNeedsNoOpenUpdate) {
    startPlayer(1);
    lightAndHandOver(1);
    begin(0);  // another player's update is open
    EXPECT_EQ(api.stateUpdateCounter(1), 1);
    EXPECT_EQ(api.stateUpdateCounter(0), 0);
    api.stateEndUpdate();
    expectNothingThrown();
}

TEST_F(UpdateCycleTest, ConfigureStoresTheRateAndDestroyKeepsRateAndFrameColour) {
    api.configure(0.125f);
    EXPECT_EQ(context().darkMultiRate.load(), 0.125f);
    begin(0);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndFrame(0.25f, 0.5f, 0.75f, 1, 1, 1, 1, false, 0.0f);
    api.stateEndUpdate();
    api.DoLightingUpdateNew(10);
    api.destroy();
    EXPECT_EQ(context().darkMultiRate.load(), 0.125f);
    EXPECT_EQ(context().frameColor.red, 0.25f);
    EXPECT_EQ(context().frameColor.green, 0.5f);
    EXPECT_EQ(context().frameColor.blue, 0.75f);
}

TEST_F(UpdateCycleTest, DestroyEmptiesSlotsCursorsAndTheRegistry) {
    api.addLight(1, 0, 0, 0, 2, 1, 1, 1, 0, true);
    api.addRoomLight(2, 0, 0, 0, 0, 0, 1, 1, true);
    api.updateTorch(3, 0, 0, 0, 1, 0, 2, 1, false, 0, 0);
    startPlayer(1);
    begin(0);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(0, 0, 0);
    api.destroy();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stateOf(i), nullptr);
    EXPECT_EQ(context().currentState, nullptr);
    EXPECT_EQ(context().currentChunk, nullptr);
    EXPECT_EQ(context().currentSquare, nullptr);
    EXPECT_EQ(findLight(context().registry, 1), nullptr);
    EXPECT_EQ(findRoomLight(context().registry, 2), nullptr);
    EXPECT_TRUE(context().registry.torches.empty());
    // Everything can start again.
    begin(0);
    api.stateEndUpdate();
    api.addLight(1, 0, 0, 0, 2, 1, 1, 1, 0, true);
    expectNothingThrown();
}

// Ending an update closes an open square and an open chunk, so nothing can be written into
// a chunk that has gone to the lighting thread.
TEST_F(UpdateCycleTest, StateEndUpdateClosesAnOpenSquareAndChunk) {
    startPlayer(0);
    api.DoLightingUpdateNew(10);  // Ready: the next end hands the open chunk over
    begin(0);
    api.chunkBeginUpdate(1, 1);
    api.squareBeginUpdate(2, 2, 0);
    Square* open = context().currentSquare;
    api.stateEndUpdate();
    expectNothingThrown();
    EXPECT_EQ(context().currentChunk, nullptr);
    EXPECT_EQ(context().currentSquare, nullptr);
    PlayerState* state = stateOf(0);
    EXPECT_EQ(typesOf(state->replay), (std::vector<CommandType>{InstallChunk}));
    const size_t objects = state->objectPool.size();
    api.squareAddDoor(true, false, false);
    expectThrown(kMissingSquareBegin);
    api.squareSet(true, true, true, true, true, 0, 0, 0);
    expectThrown(kMissingSquareBegin);
    api.squareEndUpdate();
    expectThrown(kMissingSquareBegin);
    api.chunkEndUpdate();
    expectThrown(kMissingChunkBegin);
    api.squareSetNull(2, 2, 0);
    expectThrown(kMissingChunkBegin);
    EXPECT_TRUE(open->objects.empty());
    EXPECT_EQ(state->objectPool.size(), objects);
    EXPECT_EQ(squareOf(*state->replay[0]->chunk.get(), 2, 2, 0), open);
}

// A state destroyed with commands that were never replayed frees their chunks with the
// squares and objects in them (checked for leaks by the AddressSanitizer build), whether by
// destroy or by re-creation.
TEST_F(UpdateCycleTest, DestroyingAStateFreesUnreplayedChunksSquaresAndObjects) {
    auto describeChunkWithObjects = [&](int32_t cx, int32_t cy) {
        api.chunkBeginUpdate(cx, cy);
        api.squareBeginUpdate(1, 1, 3);
        api.squareSet(false, false, false, false, false, 0, 1, 1);
        api.squareAddDoor(true, false, false);
        api.squareAddCurtain(0x20, true);
        api.squareEndUpdate();
        api.squareBeginUpdate(2, 1, 0);
        api.squareEndUpdate();
        api.squareSetNull(2, 1, 0);  // one square in squarePool
        api.chunkEndUpdate();
    };
    // State 2: installed chunks, returned squares and a chunk in replay.
    begin(2);
    describeChunkWithObjects(0, 0);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    api.DoLightingUpdateNew(1);
    begin(2);
    describeChunkWithObjects(0, 0);
    api.stateEndUpdate();
    api.DoLightingUpdateNew(2);
    begin(2);
    describeChunkWithObjects(0, 0);
    api.stateEndUpdate();
    ASSERT_EQ(countOfType(stateOf(2)->replay, InstallChunk), 1);
    // State 0: a chunk handed over but never replayed, and one still in recording.
    begin(0);
    describeChunkWithObjects(0, 0);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    begin(0);
    describeChunkWithObjects(1, 0);
    api.stateEndUpdate();
    ASSERT_EQ(countOfType(stateOf(0)->replay, InstallChunk), 1);
    ASSERT_EQ(countOfType(stateOf(0)->recording, InstallChunk), 1);
    // State 1: a chunk in recording, then re-created for another size.
    begin(1);
    describeChunkWithObjects(2, 2);
    api.stateEndUpdate();
    api.stateBeginUpdate(1, 0, 0, 1, 1);
    EXPECT_TRUE(stateOf(1)->recording.empty());
    describeChunkWithObjects(0, 0);
    api.stateEndUpdate();
    api.destroy();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stateOf(i), nullptr);
    expectNothingThrown();
}

// The cycle with a real lighting thread: the main thread records, hands over and re-creates
// states (only ones that are not Pending) while the lighting thread calls DoLightingUpdateNew
// in a loop. Meant for the ThreadSanitizer build; in the others it checks the counters.
TEST_F(UpdateCycleTest, AMainAndALightingThreadRunTheCycleTogether) {
    startPlayer(0);
    std::atomic<bool> stop{false};
    std::thread lighting([&] {
        int64_t time = 0;
        while (!stop.load()) {
            api.DoLightingUpdateNew(time += 1000000);
            std::this_thread::yield();
        }
    });
    int recreated = 0;
    int32_t size = 1;
    long spins = 0;
    const long maxSpins = 50'000'000;
    while (api.stateUpdateCounter(0) < 60 && spins < maxSpins) {
        ++spins;
        if (api.WaitingForMain()) {
            // Player 0: a frame with a rebuilt chunk, a move and a frame end.
            begin(0);
            describeTinyChunk(int32_t(spins % 3), 1);
            setPlayerAt(5.5f + float(spins % 7), 5.5f, 0.0f);
            api.stateEndFrame(0.5f, 0.5f, 0.5f, 1, 1, 1, 1, spins % 2 == 0, 31.0f);
            api.stateEndUpdate();
            if (spins % 5 == 0) api.scrollRight(0);
        }
        // Player 1 is re-created whenever it is not Pending: Unstarted or Ready.
        PlayerState* one = stateOf(1);
        const bool pending = one != nullptr && one->started.load() && !one->resultsReady.load();
        if (!pending) {
            size = size % 3 + 1;
            api.stateBeginUpdate(1, 0, 0, size, 1);
            describeTinyChunk(0, 0);
            setPlayerAt(1.5f, 1.5f, 0.0f);
            api.stateEndUpdate();
            ++recreated;
        }
        std::this_thread::yield();
    }
    stop.store(true);
    lighting.join();
    EXPECT_GE(api.stateUpdateCounter(0), 60) << "the cycle stalled";
    EXPECT_GT(recreated, 1);
    expectNothingThrown();
}

}  // namespace
}  // namespace lumetra::test
