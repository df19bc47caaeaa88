// Update commands and their replay: the merge rules of each kind, the recycle pools (taken
// last in, first out; returned records appended at the hand-over), the replay order and what
// follows from it: frame values, the relight decision, framesElapsed, the line-of-sight flag,
// window moves, and the square under the player.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "foundation_helpers.h"
#include "state/replay.h"

namespace lumetra::test {
namespace {

// Fixture built on FoundationTest whose helpers drive one player's state through recording,
// hand-over and lighting passes. The tests then inspect recording, replay and the pools directly,
// and call replayCommands themselves where they need a replay's effects.
class CommandsTest : public FoundationTest {
protected:
    // Raised by 1000 before each lighting update, so the passes get times 1000, 2000, 3000 and so
    // on, each later than the last.
    int64_t time_ = 0;
    void light() { api.DoLightingUpdateNew(time_ += 1000); }
    /// Player `p` started and lit once: Ready, nothing recorded.
    PlayerState* readyPlayer(int32_t p, float x = 5.5f, float y = 5.5f) {
        startPlayer(p, x, y);
        light();
        return stateOf(p);
    }
    /// Ends an empty update of `p`: a hand-over when `p` is Ready.
    void handOver(int32_t p) {
        // With nothing between begin and stateEndUpdate, the end-of-update step is the only
        // effect.
        begin(p);
        api.stateEndUpdate();
    }
    /// Player `p` started, its first commands not yet replayed: what is recorded from here on
    /// waits in `recording` until deliver().
    PlayerState* pendingPlayer(int32_t p) {
        startPlayer(p);
        return stateOf(p);
    }
    /// Lights once, then hands everything recorded since over: it is in `replay`.
    void deliver(int32_t p) {
        // The lighting pass comes first so that the state is Ready when handOver runs, since only
        // then does the update end in a hand-over.
        light();
        handOver(p);
    }
};

TEST_F(CommandsTest, TakingACommandUsesTheMostRecentlyStoredRecordFirst) {
    PlayerState* state = readyPlayer(0);
    api.scrollLeft(0);
    api.scrollLeft(0);
    api.scrollUp(0);
    // Snapshot of the three records in recording order: ScrollLeft, ScrollLeft, ScrollUp.
    const std::vector<UpdateCommand*> first = pointersOf(state->recording);
    handOver(0);
    light();
    handOver(0);  // the three scroll records are back in commandPool, in replay order
    ASSERT_GE(state->commandPool.size(), 3u);
    const std::vector<UpdateCommand*> pool = pointersOf(state->commandPool);
    // The pool is appended to in replay order, so its last three entries equal the snapshot in the
    // same order.
    ASSERT_TRUE(std::equal(first.begin(), first.end(), pool.end() - 3));

    // Teleport, EndFrame and the SetPlayer from setPlayerAt are each the first of their kind here,
    // so none merges. Each takes from the back of the pool: the teleport gets first[2], EndFrame
    // gets first[1] and SetPlayer gets first[0].
    api.teleport(0, 1, 1);
    begin(0);
    api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    setPlayerAt(2.0f, 2.0f, 0.0f);
    api.stateEndUpdate();
    ASSERT_EQ(state->recording.size(), 3u);
    EXPECT_EQ(state->recording[0].get(), first[2]);
    EXPECT_EQ(state->recording[1].get(), first[1]);
    EXPECT_EQ(state->recording[2].get(), first[0]);
    EXPECT_EQ(state->commandPool.size(), pool.size() - 3);
    // Once the pool is empty a new record is made.
    while (!state->commandPool.empty()) api.scrollDown(0);
    // With the pool empty, this record has to be newly made and cannot appear in the earlier
    // snapshot.
    api.scrollDown(0);
    UpdateCommand* fresh = state->recording.back().get();
    EXPECT_EQ(std::find(pool.begin(), pool.end(), fresh), pool.end());
}

TEST_F(CommandsTest, LightChangesAreAppliedAfterTheOtherCommandsAndReturnedLast) {
    PlayerState* state = readyPlayer(0);
    // This is the single record the first lighting pass gave back; the hand-over below reuses it
    // for the light changes.
    ASSERT_EQ(state->returnedCommands.size(), 1u);
    UpdateCommand* returned = state->returnedCommands[0].get();
    // addLight is not kept as an ordinary command: it surfaces as LightChanges, appended after
    // ScrollRight and EndFrame at the hand-over.
    api.addLight(1, 5, 5, 0, 3, 1, 1, 1, 0, true);
    api.scrollRight(0);
    begin(0);
    api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 50.0f);
    api.stateEndUpdate();
    ASSERT_EQ(typesOf(state->replay),
              (std::vector<CommandType>{ScrollRight, EndFrame, LightChanges}));
    // The hand-over returns the pools before it synchronises the lights, so the light changes
    // reuse the record the lighting thread just gave back.
    EXPECT_EQ(state->replay[2].get(), returned);
    // Wherever the light changes sit in the list, they wait for the window to settle.
    std::rotate(state->replay.begin(), state->replay.end() - 1, state->replay.end());
    // After the rotation the list reads LightChanges, ScrollRight, EndFrame, so replay[0] is the
    // light changes.
    const std::vector<UpdateCommand*> replay = pointersOf(state->replay);
    // Cleared so that the checked score comes only from this replay. EndFrame's 50 replaces it,
    // then the added light raises it to 100; in the other order the 50 would have overwritten the
    // light's effect.
    state->lighting.fullRelightScore = 0.0f;
    replayCommands(*state);
    // The returned order shows ScrollRight and EndFrame ran before the light changes, although the
    // light changes led the list.
    EXPECT_EQ(pointersOf(state->returnedCommands),
              (std::vector<UpdateCommand*>{replay[1], replay[2], replay[0]}));
    EXPECT_EQ(state->lighting.fullRelightScore, 100.0f)
        << "the added light comes after EndFrame's 50";
    EXPECT_EQ(state->lighting.stateLights.size(), 1u);
    EXPECT_TRUE(state->replay.empty());
}

TEST_F(CommandsTest, ScrollsNeverMergeAndEachMovesTheWindowOneChunk) {
    begin(0);
    describeTinyChunk(0, 0);
    describeTinyChunk(1, 0);
    describeTinyChunk(2, 0);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    PlayerState* state = stateOf(0);
    light();
    std::vector<Square*> squares;
    // Square (0, 0, 0) of each of the three chunks, left to right, taken before the scrolls
    // release them.
    for (int32_t cx = 0; cx < 3; ++cx) squares.push_back(squareOf(*chunkIn(state, cx, 0), 0, 0, 0));
    api.scrollRight(0);
    api.scrollRight(0);
    api.scrollRight(0);
    EXPECT_EQ(typesOf(state->recording),
              (std::vector<CommandType>{ScrollRight, ScrollRight, ScrollRight}));
    // Each ScrollRight moves the window one chunk right and releases its leftmost column, so three
    // scrolls release chunks 0, 1 and 2 in that order.
    handOver(0);
    light();
    // Three moves from 0 give minChunkX 3; the origin is ten squares per chunk, 30.
    EXPECT_EQ(state->chunkMap.minChunkX, 3);
    EXPECT_EQ(state->chunkMap.originX, 30);
    EXPECT_EQ(pointersOf(state->returnedSquares), squares)
        << "three columns were released, left first";
    for (const auto& chunk : state->chunkMap.chunks) EXPECT_EQ(chunk, nullptr);
}

TEST_F(CommandsTest, ScrollLeftThenRightRestoresTheOriginButEmptiesTheLastColumn) {
    begin(0);
    describeTinyChunk(0, 1);
    describeTinyChunk(1, 1);
    describeTinyChunk(2, 1);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    PlayerState* state = stateOf(0);
    light();
    Chunk* col0 = chunkIn(state, 0, 1);
    Chunk* col1 = chunkIn(state, 1, 1);
    state->lighting.los->dirty = false;
    // Scrolling left drops the rightmost column, chunk 2. Scrolling back restores minChunkX 0, but
    // that column stays empty, hence exactly one returned square.
    api.scrollLeft(0);
    api.scrollRight(0);
    handOver(0);
    light();
    EXPECT_EQ(state->chunkMap.minChunkX, 0);
    EXPECT_EQ(chunkIn(state, 0, 1), col0);
    EXPECT_EQ(chunkIn(state, 1, 1), col1);
    EXPECT_EQ(chunkIn(state, 2, 1), nullptr);
    EXPECT_EQ(state->returnedSquares.size(), 1u);
}

TEST_F(CommandsTest, TeleportMergesIntoTheFirstTeleportWhichKeepsItsPlace) {
    PlayerState* state = readyPlayer(0);
    api.teleport(0, 5, 7);
    api.scrollLeft(0);
    // The second teleport overwrites the first one's target, and the first keeps its place ahead
    // of the scroll. The replay therefore goes to (9, 9) and then one chunk left.
    api.teleport(0, 9, 9);
    EXPECT_EQ(typesOf(state->recording), (std::vector<CommandType>{Teleport, ScrollLeft}));
    EXPECT_EQ(state->recording[0]->chunkX, 9);
    EXPECT_EQ(state->recording[0]->chunkY, 9);
    handOver(0);
    replayCommands(*state);
    // Traced: the teleport sets the minimum chunk to (9, 9) and scrollLeft lowers minChunkX to 8.
    // The origins are ten times the chunk indexes, 80 and 90.
    EXPECT_EQ(state->chunkMap.minChunkX, 8) << "teleported to (9, 9), then scrolled left";
    EXPECT_EQ(state->chunkMap.minChunkY, 9);
    EXPECT_EQ(state->chunkMap.originX, 80);
    EXPECT_EQ(state->chunkMap.originY, 90);
    // Every working level block follows the window origin.
    for (const LevelBlock& block : state->lighting.workingLevels) {
        EXPECT_EQ(block.originX, 80);
        EXPECT_EQ(block.originY, 90);
    }
}

TEST_F(CommandsTest, PlayerSetMergesIntoTheFirstRecordWithTheLastValues) {
    PlayerState* state = readyPlayer(0);
    // The hand-over, pass and update below bring the state's first player record back to
    // playerPool, so the playerSet calls have a pooled record to take.
    handOver(0);
    light();
    begin(0);
    setPlayerAt(7.5f, 7.5f, 0.0f);  // replaces the first record in the next replay
    api.stateEndUpdate();
    light();
    handOver(0);  // the first record is back in playerPool
    ASSERT_EQ(state->playerPool.size(), 1u);
    PlayerRecord* pooled = state->playerPool.back().get();
    begin(0);
    // Two calls in one update: the first takes the pooled record and the second merges into it, so
    // every field ends with the second call's value.
    api.playerSet(1, 2, 3, 4, 5, true, false, true, false, 0.1f, 0.2f, 0.3f);
    api.playerSet(11.5f, 12.5f, 0.5f, -1.0f, 0.5f, false, true, false, true, 0.25f, 7.0f, 0.75f);
    api.stateEndUpdate();
    EXPECT_EQ(countOfType(state->recording, SetPlayer), 1);
    EXPECT_TRUE(state->playerPool.empty()) << "only one record was taken";
    PlayerRecord* record = firstOfType(state->recording, SetPlayer)->player.get();
    EXPECT_EQ(record, pooled);
    EXPECT_EQ(record->square, nullptr) << "found only when the replay installs the record";
    EXPECT_EQ(record->x, 11.5f);
    EXPECT_EQ(record->y, 12.5f);
    EXPECT_EQ(record->z, 0.5f);
    EXPECT_EQ(record->lookX, -1.0f);
    EXPECT_EQ(record->lookY, 0.5f);
    EXPECT_FALSE(record->seeAll);
    EXPECT_TRUE(record->seeAllSuppressed);
    EXPECT_FALSE(record->spareFlag);
    EXPECT_TRUE(record->slowFade);
    EXPECT_EQ(record->nearFactor, 0.25f);
    EXPECT_EQ(record->nearDistance, 7.0f);
    EXPECT_EQ(record->coneThreshold, 0.75f);
    // Merging continues across updates while the command waits in recording.
    begin(0);
    setPlayerAt(3.0f, 4.0f, 0.0f);
    api.stateEndUpdate();
    EXPECT_EQ(countOfType(state->recording, SetPlayer), 1);
    EXPECT_EQ(record->x, 3.0f);
    // setPlayerAt overwrites every field of the waiting record, so nearDistance falls from 7 to 0.
    EXPECT_EQ(record->nearDistance, 0.0f);
}

TEST_F(CommandsTest, ReplacedPlayerRecordsReturnThroughTheReturnedPool) {
    PlayerState* state = readyPlayer(0);
    // The record installed by the first lighting pass.
    PlayerRecord* first = state->lighting.player.get();
    begin(0);
    setPlayerAt(6.5f, 5.5f, 0.0f);
    api.stateEndUpdate();
    PlayerRecord* second = firstOfType(state->replay, SetPlayer)->player.get();
    ASSERT_NE(second, first);
    // Installing second displaces first, which goes to returnedPlayers, while the SetPlayer
    // command drops its pointer.
    replayCommands(*state);
    EXPECT_EQ(state->lighting.player.get(), second);
    EXPECT_EQ(pointersOf(state->returnedPlayers), (std::vector<PlayerRecord*>{first}));
    EXPECT_EQ(firstOfType(state->returnedCommands, SetPlayer)->player.get(), nullptr)
        << "the command gives up the record it carried";
    EXPECT_TRUE(state->playerPool.empty());
    state->resultsReady.store(true);  // as if the pass had finished
    // The hand-over moves returnedPlayers into playerPool, and the next SetPlayer takes the record
    // from there.
    handOver(0);
    EXPECT_EQ(pointersOf(state->playerPool), (std::vector<PlayerRecord*>{first}));
    begin(0);
    setPlayerAt(1.0f, 1.0f, 0.0f);
    api.stateEndUpdate();
    EXPECT_EQ(firstOfType(state->recording, SetPlayer)->player.get(), first);
}

TEST_F(CommandsTest, EndFrameMergesIntoOneCommandThatCountsItsFrames) {
    startPlayer(0);
    // Begins state 2 so that slot 2 is the highest holding a state when state 0's EndFrame is
    // first recorded.
    begin(2);
    api.stateEndUpdate();
    begin(0);
    api.stateEndFrame(0.1f, 0.2f, 0.3f, 1, 2, 3, 4, false, 10.0f);
    api.stateEndUpdate();
    startPlayer(3);  // created after the EndFrame command
    begin(0);
    // These two calls merge into the EndFrame from the previous update. frameCount becomes 1 + 1 +
    // 1 = 3, and colour and scalars come from the last call. resetVisibility stays true once set,
    // and relightScore stays 50 rather than the last call's 20.
    api.stateEndFrame(0.4f, 0.5f, 0.6f, 5, 6, 7, 8, true, 50.0f);
    api.stateEndFrame(0.7f, 0.8f, 0.9f, 9, 10, 11, 12, false, 20.0f);
    api.stateEndUpdate();
    PlayerState* state = stateOf(0);
    ASSERT_EQ(countOfType(state->recording, EndFrame), 1);
    const UpdateCommand* frame = firstOfType(state->recording, EndFrame);
    EXPECT_EQ(frame->frameCount, 3);
    EXPECT_EQ(frame->red, 0.7f);
    EXPECT_EQ(frame->green, 0.8f);
    EXPECT_EQ(frame->blue, 0.9f);
    EXPECT_EQ(frame->scalar0, 9.0f);
    EXPECT_EQ(frame->scalar1, 10.0f);
    EXPECT_EQ(frame->scalar2, 11.0f);
    EXPECT_EQ(frame->scalar3, 12.0f);
    EXPECT_TRUE(frame->resetVisibility) << "never goes back to false";
    EXPECT_EQ(frame->relightScore, 50.0f);
    EXPECT_EQ(frame->topPlayerIndex, 2) << "as when first recorded";
    // A new command takes the highest slot holding a state now.
    begin(3);
    api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    api.stateEndUpdate();
    EXPECT_EQ(firstOfType(stateOf(3)->recording, EndFrame)->topPlayerIndex, 3);
    EXPECT_EQ(firstOfType(stateOf(3)->recording, EndFrame)->frameCount, 1);
}

TEST_F(CommandsTest, TheFrameCountSaturatesInsteadOfOverflowing) {
    begin(0);
    api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    UpdateCommand* frame = firstOfType(stateOf(0)->recording, EndFrame);
    // Forced to the limit, so that a plain increment on the next merge would overflow.
    frame->frameCount = INT32_MAX;
    api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    EXPECT_EQ(frame->frameCount, INT32_MAX);
    api.stateEndUpdate();
}

TEST_F(CommandsTest, AnEndFrameScoreAboveThirtyReplacesTheRelightScoreAndForcesARelight) {
    PlayerState* state = readyPlayer(0);
    // 30 is the boundary: only a score strictly above it replaces fullRelightScore and sets
    // relightAll. With 30 and 12, both keep the reset values.
    for (float score : {30.0f, 30.5f, 12.0f}) {
        SCOPED_TRACE(score);
        begin(0);
        api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, score);
        api.stateEndUpdate();
        ASSERT_EQ(typesOf(state->replay), (std::vector<CommandType>{EndFrame}));
        state->lighting.fullRelightScore = 0.0f;  // as after a full relight
        state->lighting.lightsAged = false;
        replayCommands(*state);
        if (score > 30.0f) {
            EXPECT_EQ(state->lighting.fullRelightScore, score);
            EXPECT_TRUE(state->lighting.relightAll);
        } else {
            EXPECT_EQ(state->lighting.fullRelightScore, 0.0f);
            EXPECT_FALSE(state->lighting.relightAll);
        }
        // Marks the pass as finished, so the next begin and stateEndUpdate form a hand-over.
        state->resultsReady.store(true);
    }
    // Aged temporary lights ask for a full relight too.
    handOver(0);
    state->lighting.fullRelightScore = 0.0f;
    state->lighting.lightsAged = true;
    replayCommands(*state);
    EXPECT_TRUE(state->lighting.relightAll);
    state->lighting.lightsAged = false;
    replayCommands(*state);
    EXPECT_FALSE(state->lighting.relightAll);
}

TEST_F(CommandsTest, EndFrameHandsItsScalarsToTheStateAndItsColourToTheProcess) {
    PlayerState* state = readyPlayer(1);
    begin(1);
    // The first three arguments are the colour, which goes to the shared context; the next four
    // are scalars, kept per state.
    api.stateEndFrame(0.25f, 0.5f, 0.125f, 0.9f, 0.8f, 0.7f, 0.6f, false, 0.0f);
    api.stateEndUpdate();
    replayCommands(*state);
    EXPECT_EQ(state->lighting.frameScalar0, 0.9f);
    EXPECT_EQ(state->lighting.frameScalar1, 0.8f);
    EXPECT_EQ(state->lighting.frameScalar2, 0.7f);
    EXPECT_EQ(state->lighting.frameScalar3, 0.6f);
    EXPECT_EQ(context().frameColor.red, 0.25f);
    EXPECT_EQ(context().frameColor.green, 0.5f);
    EXPECT_EQ(context().frameColor.blue, 0.125f);
}

TEST_F(CommandsTest, TheLineOfSightFlagIsStickyAndSetByEveryWindowMove) {
    PlayerState* state = readyPlayer(0);
    struct Case {
        const char* what;
        bool before;
        std::function<void()> record;
        bool after;
    };
    // EndFrame without reset and a playerSet leave the flag as they find it. A reset, or any
    // window move, sets it — even a teleport to the origin the window already has.
    const Case cases[] = {
        {"EndFrame without reset keeps a pending request", true,
         [&] { api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f); }, true},
        {"EndFrame without reset asks for nothing", false,
         [&] { api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f); }, false},
        {"EndFrame with reset", false, [&] { api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, true, 0.0f); },
         true},
        {"a playerSet alone", false, [&] { setPlayerAt(6.5f, 5.5f, 0.0f); }, false},
        {"scrollLeft", false, [&] { api.scrollLeft(0); }, true},
        {"scrollRight", false, [&] { api.scrollRight(0); }, true},
        {"scrollUp", false, [&] { api.scrollUp(0); }, true},
        {"scrollDown", false, [&] { api.scrollDown(0); }, true},
        {"teleport to the same origin", false, [&] { api.teleport(0, 0, 0); }, true},
        {"nothing", false, [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begin(0);
        c.record();
        api.stateEndUpdate();
        // Set after the hand-over and just before the replay, so each case starts from its own
        // before value whatever earlier cases left.
        state->lighting.los->dirty = c.before;
        replayCommands(*state);
        EXPECT_EQ(state->lighting.los->dirty, c.after);
        state->resultsReady.store(true);
    }
}

TEST_F(CommandsTest, FramesElapsedGoesOnlyToTheHighestStateWhenTheFrameWasRecorded) {
    widthChunks = heightChunks = 1;
    startPlayer(0);
    startPlayer(2);
    light();
    begin(0);
    // State 0's three frames and state 2's two each merge into one EndFrame whose topPlayerIndex
    // is 2, the highest started slot. Only state 2 matches, so it gets 2 and state 0 gets 0.
    for (int i = 0; i < 3; ++i) api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    api.stateEndUpdate();
    begin(2);
    for (int i = 0; i < 2; ++i) api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    api.stateEndUpdate();
    light();
    EXPECT_EQ(stateOf(0)->lighting.framesElapsed, 0);
    EXPECT_EQ(stateOf(2)->lighting.framesElapsed, 2);
    // Each replay starts again from 0.
    handOver(2);
    light();
    EXPECT_EQ(stateOf(2)->lighting.framesElapsed, 0);

    // A frame recorded before state 2 existed belongs to state 0.
    api.destroy();
    begin(0);
    api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, false, 0.0f);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    startPlayer(2);
    light();
    EXPECT_EQ(stateOf(0)->lighting.framesElapsed, 2);
    EXPECT_EQ(stateOf(2)->lighting.framesElapsed, 0);
}

TEST_F(CommandsTest, CommandsReplayInTheOrderTheyWereRecorded) {
    // Pending, so nothing recorded below is replayed before deliver, and all four commands wait
    // together in recording.
    PlayerState* state = pendingPlayer(0);
    // A chunk recorded before a scroll is placed against the old window, then scrolls out.
    begin(0);
    describeTinyChunk(0, 2);
    api.stateEndUpdate();
    // Recorded between two updates, so it sits after the first InstallChunk and before the
    // teleport.
    api.scrollRight(0);
    // A chunk recorded after a teleport lands in the new window.
    api.teleport(0, 10, 10);
    begin(0);
    // With the window at chunk (10, 10), chunk (11, 12) lies at window column 1, row 2.
    describeTinyChunk(11, 12);
    api.stateEndUpdate();
    ASSERT_EQ(typesOf(state->recording),
              (std::vector<CommandType>{InstallChunk, ScrollRight, Teleport, InstallChunk}));
    Square* early = squareOf(*state->recording[0]->chunk, 0, 0, 0);
    Chunk* late = state->recording[3]->chunk.get();
    deliver(0);
    replayCommands(*state);
    // The early chunk was placed at (0, 2) in the old window and released when ScrollRight pushed
    // column 0 out.
    EXPECT_EQ(pointersOf(state->returnedSquares), (std::vector<Square*>{early}));
    EXPECT_EQ(chunkIn(state, 1, 2), late);
    EXPECT_EQ(getChunk(state->chunkMap, 11, 12), late);
}

TEST_F(CommandsTest, AReplayWithoutCommandsStillSettlesWindowChunksAndPlayer) {
    begin(0);
    describeTinyChunk(1, 1);
    setPlayerAt(10.5f, 10.5f, 0.0f);
    api.stateEndUpdate();
    PlayerState* state = stateOf(0);
    // Replaying the commands recorded above installs the chunk and finds the player's square.
    replayCommands(*state);
    Chunk* chunk = chunkIn(state, 1, 1);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->isNew, 0);
    Square* under = squareOf(*chunk, 0, 0, 0);
    EXPECT_EQ(state->lighting.player->square, under);
    // Disturb what the replay recomputes, then replay an empty list.
    chunk->isNew = 1;
    state->lighting.player->square = nullptr;
    state->chunkMap.originX = 12345;
    state->lighting.workingLevels[3].originY = -4;
    ASSERT_TRUE(state->replay.empty());
    replayCommands(*state);
    EXPECT_EQ(chunk->isNew, 0);
    EXPECT_EQ(state->lighting.player->square, under);
    // originX is recomputed from minChunkX 0, not kept at 12345.
    EXPECT_EQ(state->chunkMap.originX, 0);
    EXPECT_EQ(state->lighting.workingLevels[3].originY, 0);
    EXPECT_FALSE(state->lighting.los->dirty);
}

// The square under the player: x, y and z truncated toward zero, then looked up in the window.
TEST_F(CommandsTest, ThePlayerSquareIsFoundByTruncationAndIsNullOutsideTheWindow) {
    api.stateBeginUpdate(0, -1, -1, 3, 3);  // window x, y in -10..19
    api.chunkBeginUpdate(0, 0);
    describeSquare(0, 0, 0);  // (0, 0)
    describeSquare(0, 0, 2);
    api.chunkEndUpdate();
    api.chunkBeginUpdate(-1, -1);
    describeSquare(9, 9, 0);  // (-1, -1)
    api.chunkEndUpdate();
    api.chunkBeginUpdate(-1, 0);
    describeSquare(0, 0, 0);  // (-10, 0)
    api.chunkEndUpdate();
    api.chunkBeginUpdate(1, 0);
    describeSquare(9, 0, 0);  // (19, 0)
    api.chunkEndUpdate();
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    PlayerState* state = stateOf(0);
    replayCommands(*state);
    auto at = [&](int32_t x, int32_t y, int32_t z) { return squareAt(state->chunkMap, x, y, z); };
    ASSERT_NE(at(0, 0, 0), nullptr);
    ASSERT_NE(at(-1, -1, 0), nullptr);
    ASSERT_NE(at(0, 0, 2), nullptr);
    ASSERT_NE(at(-10, 0, 0), nullptr);
    ASSERT_NE(at(19, 0, 0), nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, z;
        Square* expected;
    };
    // Truncation toward zero: x and y of -0.5 become 0, landing on (0, 0, 0), where flooring would
    // give (-1, -1). z of 2.9 gives level 2 and -0.9 gives level 0. 19.9 gives the last column,
    // 19, while 20.0 lies outside. NaN, the infinities and 1e10 find nothing.
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f, at(0, 0, 0)},
        {-0.5f, -0.5f, 0.0f, at(0, 0, 0)},  // toward zero, not down to -1
        {-1.5f, -1.5f, 0.0f, at(-1, -1, 0)},
        {0.5f, 0.5f, 2.9f, at(0, 0, 2)},
        {0.5f, 0.5f, -0.9f, at(0, 0, 0)},
        {0.5f, 0.5f, 1.0f, nullptr},  // the chunk lacks that level
        {0.5f, 0.5f, 8.0f, nullptr},
        {0.5f, 0.5f, -1.0f, nullptr},
        {1.5f, 0.5f, 0.0f, nullptr},  // no square in that slot
        {19.9f, 0.5f, 0.0f, at(19, 0, 0)},
        {20.0f, 0.5f, 0.0f, nullptr},  // one past the right edge
        {-10.5f, 0.5f, 0.0f, at(-10, 0, 0)},
        {-11.0f, 0.5f, 0.0f, nullptr},  // one before the left edge
        {0.5f, 20.0f, 0.0f, nullptr},
        {0.5f, -11.0f, 0.0f, nullptr},
        {5.5f, 15.5f, 0.0f, nullptr},  // inside the window, no chunk there
        {nan, 0.5f, 0.0f, nullptr},
        {0.5f, nan, 0.0f, nullptr},
        {0.5f, 0.5f, nan, nullptr},
        {inf, 0.5f, 0.0f, nullptr},
        {-inf, -inf, 0.0f, nullptr},
        {1e10f, 1e10f, 0.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z));
        state->lighting.player->x = c.x;
        state->lighting.player->y = c.y;
        state->lighting.player->z = c.z;
        // The square is preset to one other than the expected, (-1, -1, 0) when (0, 0, 0) is
        // expected and (0, 0, 0) otherwise, so a replay that left it alone fails the check.
        state->lighting.player->square = at(0, 0, 0) == c.expected ? at(-1, -1, 0) : at(0, 0, 0);
        replayCommands(*state);
        EXPECT_EQ(state->lighting.player->square, c.expected);
    }
}

TEST_F(CommandsTest, ANaNPlayerPositionThroughTheExportHasNoSquare) {
    begin(0);
    describeTinyChunk(0, 0);
    // A NaN x through the export: the lighting pass still ends waiting for the main thread, the
    // player has no square, and the following hand-over throws nothing.
    api.playerSet(std::nanf(""), 0.5f, 0.0f, 1, 0, false, false, false, false, 0, 0, 0);
    api.stateEndUpdate();
    light();
    EXPECT_TRUE(api.WaitingForMain());
    EXPECT_EQ(stateOf(0)->lighting.player->square, nullptr);
    handOver(0);
    expectNothingThrown();
}

// A chunk continued after a scroll or teleport moves behind them, so it lands in the
// window as it will be when the commands are replayed.
TEST_F(CommandsTest, AChunkContinuedAfterATeleportMovesBehindIt) {
    PlayerState* state = pendingPlayer(0);
    begin(0);
    api.chunkBeginUpdate(5, 5);
    describeSquare(1, 1, 0);
    api.chunkEndUpdate();
    api.stateEndUpdate();
    api.teleport(0, 4, 4);
    begin(0);
    // Continuing chunk (5, 5) after the teleport moves its InstallChunk behind the teleport. The
    // square (1, 1) from the first description is kept.
    api.chunkBeginUpdate(5, 5);
    describeSquare(2, 2, 0);
    api.chunkEndUpdate();
    api.stateEndUpdate();
    ASSERT_EQ(typesOf(state->recording), (std::vector<CommandType>{Teleport, InstallChunk}));
    Chunk* chunk = state->recording[1]->chunk.get();
    EXPECT_NE(squareOf(*chunk, 1, 1, 0), nullptr) << "the squares described before stay";
    EXPECT_NE(squareOf(*chunk, 2, 2, 0), nullptr);
    deliver(0);
    replayCommands(*state);
    EXPECT_EQ(getChunk(state->chunkMap, 5, 5), chunk);
    // Square (1, 1) of chunk (5, 5) is world square (51, 51), at ten squares per chunk.
    EXPECT_EQ(squareAt(state->chunkMap, 51, 51, 0), squareOf(*chunk, 1, 1, 0));
}

TEST_F(CommandsTest, AChunkContinuedAfterAScrollMovesBehindItAndOthersKeepTheirPlace) {
    PlayerState* state = pendingPlayer(0);
    begin(0);
    describeTinyChunk(3, 0);  // right of the window until the scroll
    describeTinyChunk(1, 1);
    api.stateEndUpdate();
    api.scrollRight(0);
    begin(0);
    describeTinyChunk(1, 1);  // continued after the scroll: moves behind it as well
    // Chunk (3, 0), continued after the scroll, also moves behind it, so recording lists
    // ScrollRight first, then chunk 1, then chunk 3.
    api.chunkBeginUpdate(3, 0);
    describeSquare(5, 5, 0);
    api.chunkEndUpdate();
    api.stateEndUpdate();
    ASSERT_EQ(typesOf(state->recording),
              (std::vector<CommandType>{ScrollRight, InstallChunk, InstallChunk}));
    EXPECT_EQ(state->recording[1]->chunk->chunkX, 1);
    EXPECT_EQ(state->recording[2]->chunk->chunkX, 3);
    Chunk* right = state->recording[2]->chunk.get();
    deliver(0);
    replayCommands(*state);
    // After the scroll minChunkX is 1, so chunk 3 sits in window column 2 and chunk (1, 1) sits in
    // column 0.
    EXPECT_EQ(chunkIn(state, 2, 0), right);
    EXPECT_NE(chunkIn(state, 0, 1), nullptr);

    // Without a window move after it, a continued chunk keeps its place.
    state->resultsReady.store(true);
    handOver(0);
    begin(0);
    describeTinyChunk(2, 2);
    describeTinyChunk(3, 2);
    // With no window move recorded since, continuing chunk (2, 2) keeps its InstallChunk ahead of
    // chunk 3's.
    describeTinyChunk(2, 2);
    api.stateEndUpdate();
    ASSERT_EQ(state->recording.size(), 2u);
    EXPECT_EQ(state->recording[0]->chunk->chunkX, 2);
    EXPECT_EQ(state->recording[1]->chunk->chunkX, 3);
}

}  // namespace
}  // namespace lumetra::test
