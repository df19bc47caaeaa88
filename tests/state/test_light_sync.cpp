// Light synchronisation into player states: the LightChanges command a hand-over leaves in the
// replay list, its application by the lighting thread, retired records taken out of every state
// before they are pooled, and a state re-created by a size change receiving everything again.
#include "light_test_support.h"

#include "state/replay.h"

namespace lumetra::test {
namespace {

using LightSyncTest = LightTest;

TEST_F(LightSyncTest, FirstSynchronisationHandsEverythingInRegistryOrder) {
    // Registry order is the order of addition, not of ids.
    addWhiteLight(30);
    addWhiteLight(10, false);
    api.addTempLight(20, 1, 1, 0, 2, 1.0f, 0.0f, 0.0f, 40);
    addRoom(9);
    addRoom(8, false);
    addTorch(5);
    addTorch(4);
    const LightRegistry& reg = lightRegistry();
    const std::vector<Light*> lights = pointersOf(reg.lights);

    startPlayer(0);
    PlayerState* state = playerState(0);
    EXPECT_TRUE(lightChangesIn(state).empty()) << "starting a state does not synchronise it";
    for (Light* light : lights) EXPECT_EQ(heldBy(light, 0), 0);

    runLighting();
    api.stateBeginUpdate(0, 0, 0, widthChunks, heightChunks);
    api.stateEndFrame(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, false, 0.0f);
    api.stateEndUpdate();  // the hand-over
    auto changes = lightChangesIn(state);
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(state->replay.size(), 2u);
    EXPECT_EQ(state->replay[0]->type, EndFrame);
    EXPECT_EQ(state->replay[1].get(), changes[0]) << "appended after the recorded commands";
    EXPECT_EQ(changes[0]->lightsToAdd, lights);
    EXPECT_TRUE(changes[0]->lightsToRemove.empty());
    for (Light* light : lights) EXPECT_EQ(heldBy(light, 0), 1);
    EXPECT_EQ(liveLight(30)->activeInState[0], 1);
    EXPECT_EQ(liveLight(10)->activeInState[0], 0);
    EXPECT_EQ(liveLight(20)->activeInState[0], 1);
    EXPECT_EQ(state->lighting.stateRoomLights, pointersOf(reg.roomLights));
    EXPECT_EQ(liveRoomLight(9)->activeInState[0], 1);
    EXPECT_EQ(liveRoomLight(8)->activeInState[0], 0);
    EXPECT_EQ(state->lighting.stateTorches, pointersOf(reg.torches));
    EXPECT_TRUE(state->lighting.stateLights.empty()) << "lights reach the state only by the replay";

    runLighting();
    EXPECT_EQ(state->lighting.stateLights, lights);
    EXPECT_TRUE(state->replay.empty());
    EXPECT_EQ(countOf(pointersOf(state->returnedCommands), changes[0]), 1);
    EXPECT_TRUE(changes[0]->lightsToAdd.empty());
}

TEST_F(LightSyncTest, NoCommandWhenNothingChangedButActiveFlagsAreCopied) {
    addWhiteLight(1);
    addRoom(2);
    addTorch(3);
    startPlayer(0);
    synchronise(0);
    runLighting();
    PlayerState* state = playerState(0);
    const size_t commandsBefore = state->commandPool.size() + state->returnedCommands.size();

    api.setLightActive(1, false);
    api.setRoomLightActive(2, false);
    EXPECT_EQ(liveLight(1)->activeInState[0], 1) << "seen only at the next synchronisation";
    EXPECT_EQ(liveRoomLight(2)->activeInState[0], 1);

    synchronise(0);
    EXPECT_TRUE(lightChangesIn(state).empty());
    EXPECT_EQ(liveLight(1)->activeInState[0], 0);
    EXPECT_EQ(liveRoomLight(2)->activeInState[0], 0);
    EXPECT_EQ(state->lighting.stateLights.size(), 1u);
    EXPECT_EQ(state->lighting.stateRoomLights.size(), 1u);
    EXPECT_EQ(state->lighting.stateTorches.size(), 1u);
    // No command record was taken for the synchronisation.
    EXPECT_EQ(state->commandPool.size() + state->returnedCommands.size(), commandsBefore);

    api.setLightActive(1, true);
    api.setRoomLightActive(2, true);
    runLighting();
    synchronise(0);
    EXPECT_TRUE(lightChangesIn(state).empty());
    EXPECT_EQ(liveLight(1)->activeInState[0], 1);
    EXPECT_EQ(liveRoomLight(2)->activeInState[0], 1);
}

TEST_F(LightSyncTest, ALightAddedAndRemovedBetweenSynchronisationsNeverReachesAState) {
    startPlayer(0);
    synchronise(0);
    runLighting();
    addWhiteLight(7);
    Light* light = liveLight(7);
    api.removeLight(7);
    EXPECT_TRUE(lightRegistry().retiredLights.empty());
    EXPECT_EQ(pointersOf(lightRegistry().spareLights), (std::vector<Light*>{light}));

    synchronise(0);
    EXPECT_TRUE(lightChangesIn(playerState(0)).empty());
    runLighting();
    EXPECT_TRUE(playerState(0)->lighting.stateLights.empty());
    EXPECT_EQ(heldBy(light, 0), 0);
}

TEST_F(LightSyncTest, QueuedAdditionsAndRemovalsCancelTheirFirstCounterpart) {
    Light a;
    Light b;
    UpdateCommand command;
    queueLightAdd(&command, &a);
    queueLightAdd(&command, &b);
    queueLightRemove(&command, &a);
    EXPECT_EQ(command.lightsToAdd, (std::vector<Light*>{&b}));
    EXPECT_EQ(command.lightsToRemove, (std::vector<Light*>{&a}));
    queueLightAdd(&command, &a);
    EXPECT_TRUE(command.lightsToRemove.empty());
    EXPECT_EQ(command.lightsToAdd, (std::vector<Light*>{&b, &a}));

    // Only the first occurrence goes.
    UpdateCommand twice;
    twice.lightsToRemove = {&a, &b, &a};
    queueLightAdd(&twice, &a);
    EXPECT_EQ(twice.lightsToRemove, (std::vector<Light*>{&b, &a}));
    EXPECT_EQ(twice.lightsToAdd, (std::vector<Light*>{&a}));
}

TEST_F(LightSyncTest, FindOrCreateLightChangesReusesTheStatesCommandRecords) {
    startPlayer(0);
    synchronise(0);
    runLighting();
    PlayerState* state = playerState(0);
    // A hand-over with nothing to synchronise; the pool holds the replayed SetPlayer record.
    api.stateBeginUpdate(0, 0, 0, widthChunks, heightChunks);
    api.stateEndUpdate();
    ASSERT_TRUE(lightChangesIn(state).empty());
    ASSERT_FALSE(state->commandPool.empty());
    UpdateCommand* spare = state->commandPool.back().get();
    Light stale;
    spare->lightsToAdd = {&stale};
    spare->lightsToRemove = {&stale};

    UpdateCommand* created = findOrCreateLightChanges(*state);
    EXPECT_EQ(created, spare);
    EXPECT_EQ(created->type, LightChanges);
    EXPECT_TRUE(created->lightsToAdd.empty());
    EXPECT_TRUE(created->lightsToRemove.empty());
    EXPECT_EQ(state->replay.back().get(), created);
    EXPECT_EQ(findOrCreateLightChanges(*state), created) << "at most one per replay list";
    EXPECT_EQ(lightChangesIn(state).size(), 1u);
    runLighting();  // applies the empty command and returns it
    EXPECT_TRUE(state->replay.empty());
}

TEST_F(LightSyncTest, ApplyingRemovesFirstThenAddsAndAsksForAFullRelight) {
    startPlayer(0);
    synchronise(0);
    runLighting();
    PlayerState* state = playerState(0);
    Light a;
    Light b;
    Light c;
    a.inState[0].store(1);
    c.inState[0].store(1);
    c.inState[2].store(1);
    state->lighting.stateLights = {&a, &b, &a};
    state->lighting.fullRelightScore = 0.0f;
    auto owned = std::make_unique<UpdateCommand>();
    UpdateCommand& command = *owned;
    command.type = LightChanges;
    command.lightsToRemove = {&a};
    command.lightsToAdd = {&c};

    applyLightChanges(*state, std::move(owned));
    EXPECT_EQ(state->lighting.stateLights, (std::vector<Light*>{&b, &c}));
    EXPECT_EQ(heldBy(&a, 0), 0);
    EXPECT_EQ(heldBy(&c, 0), 1);
    EXPECT_EQ(heldBy(&c, 2), 1);
    EXPECT_EQ(state->lighting.fullRelightScore, 100.0f);
    EXPECT_TRUE(command.lightsToAdd.empty());
    EXPECT_TRUE(command.lightsToRemove.empty());
    ASSERT_FALSE(state->returnedCommands.empty());
    EXPECT_EQ(state->returnedCommands.back().get(), &command);
    state->lighting.stateLights.clear();  // the lights live on this stack
}

TEST_F(LightSyncTest, TheReplayAppliesLightChangesBeforeItDecidesTheFullRelight) {
    startPlayer(0);
    synchronise(0);
    runLighting();
    PlayerState* state = playerState(0);

    // Nothing changed: the replay keeps a low score and asks for no full relight.
    synchronise(0);
    ASSERT_TRUE(lightChangesIn(state).empty());
    state->lighting.fullRelightScore = 0.0f;
    state->lighting.lightsAged = false;
    replayCommands(*state);
    EXPECT_FALSE(state->lighting.relightAll);
    EXPECT_EQ(state->lighting.fullRelightScore, 0.0f);
    runLighting();

    addWhiteLight(1);
    synchronise(0);
    ASSERT_EQ(lightChangesIn(state).size(), 1u);
    state->lighting.fullRelightScore = 0.0f;
    state->lighting.lightsAged = false;
    replayCommands(*state);
    EXPECT_EQ(state->lighting.stateLights, (std::vector<Light*>{liveLight(1)}));
    EXPECT_EQ(state->lighting.fullRelightScore, 100.0f);
    EXPECT_TRUE(state->lighting.relightAll);
    runLighting();

    api.removeLight(1);
    synchronise(0);
    ASSERT_EQ(lightChangesIn(state).size(), 1u);
    state->lighting.fullRelightScore = 0.0f;
    state->lighting.lightsAged = false;
    replayCommands(*state);
    EXPECT_TRUE(state->lighting.stateLights.empty());
    EXPECT_EQ(state->lighting.fullRelightScore, 100.0f);
    EXPECT_TRUE(state->lighting.relightAll);
}

TEST_F(LightSyncTest, ARemovedLightHeldByTwoStatesIsPooledOnlyAfterBothLetGo) {
    addWhiteLight(1);
    addWhiteLight(2);
    addRoom(3);
    startPlayer(0);
    startPlayer(1);
    synchronise(0);
    synchronise(1);
    runLighting();
    Light* light = liveLight(1);
    RoomLight* room = liveRoomLight(3);
    ASSERT_EQ(heldBy(light, 0), 1);
    ASSERT_EQ(heldBy(light, 1), 1);
    PlayerState* zero = playerState(0);
    PlayerState* one = playerState(1);
    const LightRegistry& reg = lightRegistry();

    api.removeLight(1);
    api.removeRoomLight(3);
    EXPECT_EQ(pointersOf(reg.retiredLights), (std::vector<Light*>{light}));
    EXPECT_EQ(pointersOf(reg.retiredRoomLights), (std::vector<RoomLight*>{room}));

    // State 0 queues its removal; the byte stays set until the lighting thread applies it.
    synchronise(0);
    auto changes = lightChangesIn(zero);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->lightsToRemove, (std::vector<Light*>{light}));
    EXPECT_TRUE(changes[0]->lightsToAdd.empty());
    EXPECT_EQ(heldBy(light, 0), 1);
    EXPECT_FALSE(contains(zero->lighting.stateRoomLights, room)) << "room lights leave at once";
    EXPECT_EQ(room->inState[0], 0);
    EXPECT_TRUE(contains(one->lighting.stateRoomLights, room));

    runLighting();  // state 1 is waiting for its hand-over and is left alone
    EXPECT_EQ(heldBy(light, 0), 0);
    EXPECT_EQ(heldBy(light, 1), 1);
    EXPECT_FALSE(contains(zero->lighting.stateLights, light));
    EXPECT_TRUE(contains(one->lighting.stateLights, light));

    synchronise(0);  // state 0 has let go; state 1 still holds both records
    EXPECT_TRUE(lightChangesIn(zero).empty());
    EXPECT_EQ(pointersOf(reg.retiredLights), (std::vector<Light*>{light}));
    EXPECT_EQ(pointersOf(reg.retiredRoomLights), (std::vector<RoomLight*>{room}));
    EXPECT_TRUE(reg.spareLights.empty());

    synchronise(1);  // the room light is dropped and pooled; the light's removal is queued
    EXPECT_EQ(lightChangesIn(one).size(), 1u);
    EXPECT_EQ(pointersOf(reg.retiredLights), (std::vector<Light*>{light}));
    EXPECT_TRUE(reg.retiredRoomLights.empty());
    EXPECT_EQ(pointersOf(reg.spareRoomLights), (std::vector<RoomLight*>{room}));
    EXPECT_TRUE(one->lighting.stateRoomLights.empty());

    runLighting();
    EXPECT_EQ(heldBy(light, 1), 0);
    EXPECT_EQ(pointersOf(reg.retiredLights), (std::vector<Light*>{light}))
        << "pooled by a synchronisation";
    synchronise(0);
    EXPECT_TRUE(reg.retiredLights.empty());
    EXPECT_EQ(pointersOf(reg.spareLights), (std::vector<Light*>{light}));
    EXPECT_EQ(one->lighting.stateLights, (std::vector<Light*>{liveLight(2)}));
    EXPECT_EQ(zero->lighting.stateLights, (std::vector<Light*>{liveLight(2)}));
}

TEST_F(LightSyncTest, AStateRecreatedBySizeChangeReceivesEverythingAgain) {
    addWhiteLight(1);
    addWhiteLight(2);
    addRoom(1);
    addRoom(2);
    addTorch(1);
    addTorch(2);
    startPlayer(0);
    startPlayer(1);
    synchronise(0);
    synchronise(1);
    runLighting();
    const LightRegistry& reg = lightRegistry();
    Light* kept = liveLight(1);
    Light* removed = liveLight(2);
    RoomLight* keptRoom = liveRoomLight(1);
    RoomLight* removedRoom = liveRoomLight(2);
    Torch* keptTorch = reg.torches[0].get();
    Torch* removedTorch = reg.torches[1].get();

    // State 1 lets go of the removed records; state 0 keeps holding them.
    api.removeLight(2);
    api.removeRoomLight(2);
    api.removeTorch(2);
    synchronise(1);
    runLighting();
    ASSERT_EQ(heldBy(removed, 1), 0);
    ASSERT_EQ(heldBy(removed, 0), 1);
    ASSERT_EQ(removedRoom->inState[0], 1);
    ASSERT_EQ(removedTorch->inState[0], 1);

    // A new size re-creates state 0: byte 0 is cleared in every record, byte 1 is kept.
    api.stateBeginUpdate(0, 0, 0, 2, heightChunks);
    EXPECT_EQ(takeException(), "");
    PlayerState* state = playerState(0);
    EXPECT_TRUE(state->lighting.stateLights.empty());
    EXPECT_TRUE(state->lighting.stateRoomLights.empty());
    EXPECT_TRUE(state->lighting.stateTorches.empty());
    for (Light* light : {kept, removed}) {
        EXPECT_EQ(heldBy(light, 0), 0);
        EXPECT_EQ(light->activeInState[0], 0);
    }
    for (RoomLight* room : {keptRoom, removedRoom}) {
        EXPECT_EQ(room->inState[0], 0);
        EXPECT_EQ(room->activeInState[0], 0);
    }
    EXPECT_EQ(keptTorch->inState[0], 0);
    EXPECT_EQ(removedTorch->inState[0], 0);
    EXPECT_EQ(heldBy(kept, 1), 1);
    EXPECT_EQ(kept->activeInState[1], 1);
    EXPECT_EQ(keptRoom->inState[1], 1);
    EXPECT_EQ(keptTorch->inState[1], 1);
    api.playerSet(5.5f, 5.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.0f, 0.0f, 0.0f);
    api.stateEndUpdate();

    // Records held only by the old state are pooled (or freed) by the next synchronisation.
    synchronise(1);
    EXPECT_TRUE(reg.retiredLights.empty());
    EXPECT_EQ(pointersOf(reg.spareLights), (std::vector<Light*>{removed}));
    EXPECT_TRUE(reg.retiredRoomLights.empty());
    EXPECT_EQ(pointersOf(reg.spareRoomLights), (std::vector<RoomLight*>{removedRoom}));
    EXPECT_EQ(pointersOf(reg.torches), (std::vector<Torch*>{keptTorch}));
    EXPECT_TRUE(lightChangesIn(playerState(1)).empty());

    // The new state's first synchronisation hands it every live record.
    widthChunks = 2;  // the helpers' stateBeginUpdate must keep the new size of state 0
    synchronise(0);
    auto changes = lightChangesIn(state);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->lightsToAdd, (std::vector<Light*>{kept}));
    EXPECT_TRUE(changes[0]->lightsToRemove.empty());
    EXPECT_EQ(state->lighting.stateRoomLights, (std::vector<RoomLight*>{keptRoom}));
    EXPECT_EQ(state->lighting.stateTorches, (std::vector<Torch*>{keptTorch}));
    EXPECT_EQ(kept->activeInState[0], 1);
    EXPECT_EQ(keptRoom->activeInState[0], 1);
    runLighting();
    EXPECT_EQ(state->lighting.stateLights, (std::vector<Light*>{kept}));
}

// A Pending state given a new size keeps the lights' bytes of its player index until the fresh
// record's first synchronisation: the lighting thread may still be finishing the old record
// (applying its LightChanges, which clears bytes, and lighting with what it holds). Whether or
// not the old record's work still runs, nothing it held is pooled early, and the fresh record
// receives every live light exactly once.
TEST_F(LightSyncTest, APendingStateGivenANewSizeHandsItsLightsOnExactlyOnce) {
    for (const bool oldRecordFinishes : {true, false}) {
        SCOPED_TRACE(oldRecordFinishes ? "the lighting thread finishes the old record"
                                       : "the old record is never lit again");
        api.destroy();
        addWhiteLight(1);
        addWhiteLight(2);
        addRoom(1);
        addTorch(1);
        startPlayer(0);
        startPlayer(1);
        synchronise(0);
        synchronise(1);
        runLighting();  // both states now light with lights 1 and 2
        Light* kept = liveLight(1);
        Light* removed = liveLight(2);
        RoomLight* room = liveRoomLight(1);
        Torch* torch = lightRegistry().torches[0].get();
        api.removeLight(2);
        synchronise(0);  // state 0 is Pending with the removal of light 2 still to apply
        PlayerState* old = playerState(0);
        ASSERT_EQ(lightChangesIn(old).size(), 1u);
        ASSERT_EQ(lightChangesIn(old)[0]->lightsToRemove, (std::vector<Light*>{removed}));

        api.stateBeginUpdate(0, 0, 0, 2, 1);
        PlayerState* fresh = playerState(0);
        ASSERT_NE(fresh, old);
        api.stateEndUpdate();
        // Another size while the fresh record is Unstarted re-creates it in place, and the old
        // record may still be in use all the same.
        api.stateBeginUpdate(0, 0, 0, 2, 2);
        ASSERT_EQ(playerState(0), fresh);
        for (Light* light : {kept, removed}) {
            EXPECT_EQ(heldBy(light, 0), 1) << "the old record may still use it";
            EXPECT_EQ(light->activeInState[0], 1);
        }
        EXPECT_EQ(room->inState[0], 1);
        EXPECT_EQ(torch->inState[0], 1);
        api.playerSet(5.5f, 5.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.0f, 0.0f, 0.0f);
        api.stateEndUpdate();

        if (oldRecordFinishes) {
            // What the lighting call that read the old pointer before the change still does.
            ASSERT_TRUE(reserveReplayRoom(*old));
            replayCommands(*old);
            EXPECT_EQ(old->lighting.stateLights, (std::vector<Light*>{kept}));
            EXPECT_EQ(heldBy(removed, 0), 0) << "let go by the old record itself";
        }

        // State 1 lets go of light 2 too. Unless the old record let go of it, its byte keeps
        // the light out of the pool.
        synchronise(1);
        runLighting();
        synchronise(1);
        const std::vector<Light*> none, onlyRemoved{removed};
        EXPECT_EQ(pointersOf(lightRegistry().retiredLights),
                  oldRecordFinishes ? none : onlyRemoved);
        EXPECT_EQ(pointersOf(lightRegistry().spareLights), oldRecordFinishes ? onlyRemoved : none);

        // The fresh record's first pass, then its first synchronisation.
        runLighting();
        ASSERT_TRUE(fresh->resultsReady.load());
        widthChunks = heightChunks = 2;
        synchronise(0);
        widthChunks = heightChunks = 3;
        auto changes = lightChangesIn(fresh);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0]->lightsToAdd, (std::vector<Light*>{kept}));
        EXPECT_TRUE(changes[0]->lightsToRemove.empty());
        EXPECT_EQ(fresh->lighting.stateRoomLights, (std::vector<RoomLight*>{room}));
        EXPECT_EQ(fresh->lighting.stateTorches, (std::vector<Torch*>{torch}));
        EXPECT_EQ(heldBy(kept, 0), 1);
        EXPECT_EQ(heldBy(removed, 0), 0);
        EXPECT_EQ(pointersOf(lightRegistry().spareLights), (std::vector<Light*>{removed}))
            << "pooled once neither record of player 0 nor state 1 holds it";
        runLighting();
        EXPECT_EQ(fresh->lighting.stateLights, (std::vector<Light*>{kept}));
        EXPECT_TRUE(context().retiredStates.empty()) << "freed once the lighting thread moved on";
    }
}

}  // namespace
}  // namespace lumetra::test
