// Torches and temporary lights: creation and update by id, torches marked removed and freed,
// and the life of a temporary light from creation through expiry to the reuse of its record.
//
// Temporary lights age inside the lighting pass, by the frames of the top player's EndFrame.
// These tests end no frames, so the pass ages nothing, and stand in for the ageing where they
// need it by writing `life` through the record while the lighting thread is idle.
#include "light_test_support.h"
#include "record_helpers.h"

#include "state/replay.h"

namespace lumetra::test {
namespace {

using TorchTest = LightTest;
using TempLightTest = LightTest;

/// What the lighting pass would leave after the light's life has run out.
void ageOut(Light* light) {
    light->life.store(0, std::memory_order_relaxed);
}

TEST_F(TorchTest, UpdateTorchCreatesOneRecordPerIdAndOverwritesItsFields) {
    api.updateTorch(3, 1.5f, 2.5f, 1.0f, 0.0f, 1.0f, 6.0f, 0.5f, true, 0.75f, 2);
    api.updateTorch(8, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, false, 0.0f, 0);
    api.updateTorch(3, -4.0f, 7.25f, 2.0f, -1.0f, 0.5f, 9.0f, 2.0f, false, 0.25f, 5);
    EXPECT_EQ(takeException(), "");
    const LightRegistry& reg = lightRegistry();
    ASSERT_EQ(reg.torches.size(), 2u);
    const Torch* torch = reg.torches[0].get();
    EXPECT_EQ(torch->id.load(), 3);
    EXPECT_EQ(torch->x.load(), -4.0f);
    EXPECT_EQ(torch->y.load(), 7.25f);
    EXPECT_EQ(torch->z.load(), 2.0f);
    EXPECT_EQ(torch->dirX.load(), -1.0f);
    EXPECT_EQ(torch->dirY.load(), 0.5f);
    EXPECT_EQ(torch->range.load(), 9.0f);
    EXPECT_EQ(torch->strength.load(), 2.0f);
    EXPECT_FALSE(torch->cone.load());
    EXPECT_EQ(torch->coneDot.load(), 0.25f);
    EXPECT_EQ(torch->focus.load(), 5);
    EXPECT_EQ(reg.torches[1]->id.load(), 8);
    for (int i = 0; i < PLAYER_SLOTS; ++i) EXPECT_EQ(torch->inState[i], 0);
}

TEST_F(TorchTest, RemovedTorchIdsAndUnknownIdsBehaveAsStated) {
    addTorch(4);
    Torch* first = lightRegistry().torches[0].get();
    api.removeTorch(99);  // matches nothing: nothing changes, nothing is thrown
    EXPECT_EQ(takeException(), "");
    EXPECT_EQ(first->id.load(), 4);

    api.removeTorch(4);
    EXPECT_EQ(first->id.load(), 0);
    ASSERT_EQ(lightRegistry().torches.size(), 1u) << "marked, not freed";
    api.updateTorch(4, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 3.0f, 1.0f, false, 0.0f, 0);
    ASSERT_EQ(lightRegistry().torches.size(), 2u) << "the same id makes a second record";
    Torch* second = lightRegistry().torches[1].get();
    EXPECT_EQ(second->id.load(), 4);

    // Id 0 finds the torch already marked removed and overwrites it without effect.
    api.updateTorch(0, 8.0f, 8.0f, 0.0f, 1.0f, 0.0f, 3.0f, 1.0f, false, 0.0f, 0);
    EXPECT_EQ(lightRegistry().torches.size(), 2u);
    EXPECT_EQ(first->x.load(), 8.0f);
    EXPECT_EQ(first->id.load(), 0);

    // The next synchronisation of any state frees what no state holds, in one walk.
    startPlayer(0);
    synchronise(0);
    EXPECT_EQ(pointersOf(lightRegistry().torches), (std::vector<Torch*>{second}));
    EXPECT_EQ(playerState(0)->lighting.stateTorches, (std::vector<Torch*>{second}));
}

TEST_F(TorchTest, ATorchWithIdZeroFromTheStartIsFreedByTheNextSynchronisation) {
    api.updateTorch(0, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 3.0f, 1.0f, false, 0.0f, 0);
    addTorch(6);
    ASSERT_EQ(lightRegistry().torches.size(), 2u);
    Torch* live = lightRegistry().torches[1].get();
    startPlayer(0);
    synchronise(0);
    EXPECT_EQ(pointersOf(lightRegistry().torches), (std::vector<Torch*>{live}));
    EXPECT_EQ(playerState(0)->lighting.stateTorches, (std::vector<Torch*>{live}));
}

TEST_F(TorchTest, AMarkedTorchLeavesEachStateAtItsSynchronisationAndIsFreedAfterTheLast) {
    addTorch(1);
    addTorch(2);
    addTorch(3);
    addTorch(4);
    startPlayer(0);
    startPlayer(1);
    synchronise(0);
    synchronise(1);
    const LightRegistry& reg = lightRegistry();
    Torch* t1 = reg.torches[0].get();
    Torch* t2 = reg.torches[1].get();
    Torch* t3 = reg.torches[2].get();
    Torch* t4 = reg.torches[3].get();
    PlayerState* zero = playerState(0);
    PlayerState* one = playerState(1);
    ASSERT_EQ(zero->lighting.stateTorches, pointersOf(reg.torches));
    ASSERT_EQ(one->lighting.stateTorches, pointersOf(reg.torches));

    // Two neighbours marked: freeing the first must not skip the second.
    api.removeTorch(2);
    api.removeTorch(3);
    EXPECT_EQ(zero->lighting.stateTorches, (std::vector<Torch*>{t1, t2, t3, t4}))
        << "until its sync";

    synchronise(0);
    EXPECT_EQ(zero->lighting.stateTorches, (std::vector<Torch*>{t1, t4}));
    EXPECT_EQ(one->lighting.stateTorches, (std::vector<Torch*>{t1, t2, t3, t4}));
    EXPECT_EQ(t2->inState[0], 0);
    EXPECT_EQ(t2->inState[1], 1);
    EXPECT_EQ(pointersOf(reg.torches), (std::vector<Torch*>{t1, t2, t3, t4}))
        << "state 1 still holds them";

    synchronise(1);
    EXPECT_EQ(one->lighting.stateTorches, (std::vector<Torch*>{t1, t4}));
    EXPECT_EQ(pointersOf(reg.torches), (std::vector<Torch*>{t1, t4}));

    // A torch created after the states started reaches each at its next synchronisation.
    addTorch(5);
    Torch* t5 = reg.torches[2].get();
    synchronise(0);
    EXPECT_EQ(zero->lighting.stateTorches, (std::vector<Torch*>{t1, t4, t5}));
    EXPECT_EQ(one->lighting.stateTorches, (std::vector<Torch*>{t1, t4}));
    EXPECT_EQ(t5->inState[0], 1);
    EXPECT_EQ(t5->inState[1], 0);
}

TEST_F(TempLightTest, AddTempLightStoresALightWithALifeAndNoIdCheck) {
    api.addTempLight(5, 1, 2, 3, 6, 0.5f, 0.25f, 1.0f, 12);
    EXPECT_EQ(takeException(), "");
    Light* first = liveLight(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 1);
    EXPECT_EQ(first->y, 2);
    EXPECT_EQ(first->z, 3);
    EXPECT_EQ(first->radius, 6);
    EXPECT_EQ(first->g.load(), 0.25f);
    EXPECT_TRUE(first->active);
    EXPECT_EQ(first->life.load(), 12);
    EXPECT_EQ(first->startLife, 12);

    // The same id again: the index now points to the new record; the old one keeps shining.
    api.addTempLight(5, 9, 9, 0, 2, 1.0f, 1.0f, 1.0f, 30);
    EXPECT_EQ(takeException(), "");
    Light* second = liveLight(5);
    EXPECT_NE(second, first);
    EXPECT_EQ(pointersOf(lightRegistry().lights), (std::vector<Light*>{first, second}));

    api.addLight(5, 0, 0, 0, 1, 1.0f, 1.0f, 1.0f, 0, true);
    EXPECT_EQ(takeException(), kDuplicateLight);

    api.removeLight(5);
    EXPECT_EQ(takeException(), "");
    EXPECT_EQ(pointersOf(lightRegistry().lights), (std::vector<Light*>{first}));
    EXPECT_EQ(liveLight(5), nullptr);
    api.removeLight(5);
    EXPECT_EQ(takeException(), kUnknownLight);
}

TEST_F(TempLightTest, ATemporaryLightLivesFromCreationThroughExpiryToTheReuseOfItsRecord) {
    startPlayer(0);
    synchronise(0);
    runLighting();
    PlayerState* state = playerState(0);
    const LightRegistry& reg = lightRegistry();

    api.addTempLight(8, 5, 5, 0, 3, 1.0f, 0.5f, 0.0f, 10);
    Light* temp = liveLight(8);
    synchronise(0);
    runLighting();
    ASSERT_EQ(state->lighting.stateLights, (std::vector<Light*>{temp}));

    // While it has life left, every replay asks for a full relight.
    synchronise(0);
    state->lighting.fullRelightScore = 0.0f;
    state->lighting.lightsAged = false;
    replayCommands(*state);
    EXPECT_TRUE(state->lighting.relightAll);
    runLighting();

    // The pass has darkened it (life 0); until the next synchronisation it is still found.
    ageOut(temp);
    api.setLightColor(8, 0.0f, 0.0f, 1.0f);
    api.setLightActive(8, true);
    EXPECT_EQ(takeException(), "");
    EXPECT_EQ(pointersOf(reg.lights), (std::vector<Light*>{temp}));

    synchronise(0);  // expiry: out of the index and the live list, removal queued
    EXPECT_EQ(liveLight(8), nullptr);
    EXPECT_TRUE(reg.lights.empty());
    EXPECT_EQ(pointersOf(reg.retiredLights), (std::vector<Light*>{temp}));
    EXPECT_FALSE(temp->active);
    auto changes = lightChangesIn(state);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->lightsToRemove, (std::vector<Light*>{temp}));
    EXPECT_TRUE(changes[0]->lightsToAdd.empty());
    api.removeLight(8);
    EXPECT_EQ(takeException(), kUnknownLight);
    api.setLightActive(8, true);
    EXPECT_EQ(takeException(), kUnknownLight);
    api.setLightColor(8, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(takeException(), kUnknownLight);

    runLighting();  // the state lets go
    EXPECT_TRUE(state->lighting.stateLights.empty());
    EXPECT_EQ(heldBy(temp, 0), 0);
    EXPECT_EQ(pointersOf(reg.retiredLights), (std::vector<Light*>{temp}));
    synchronise(0);  // pooled
    EXPECT_TRUE(reg.retiredLights.empty());
    EXPECT_EQ(pointersOf(reg.spareLights), (std::vector<Light*>{temp}));
    EXPECT_TRUE(lightChangesIn(state).empty());

    api.addTempLight(9, 0, 0, 0, 2, 1.0f, 1.0f, 1.0f, 4);
    EXPECT_EQ(liveLight(9), temp);
    EXPECT_TRUE(temp->active);
    EXPECT_EQ(temp->life.load(), 4);
    EXPECT_EQ(temp->startLife, 4);
}

TEST_F(TempLightTest, ALightExpiredBeforeItsFirstSynchronisationNeverReachesTheState) {
    startPlayer(0);
    synchronise(0);
    runLighting();
    api.addTempLight(3, 5, 5, 0, 3, 1.0f, 1.0f, 1.0f, 2);
    Light* temp = liveLight(3);
    ageOut(temp);

    synchronise(0);  // pass 1 queues its addition and retires it; pass 2 cancels the addition
    auto changes = lightChangesIn(playerState(0));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0]->lightsToAdd.empty());
    EXPECT_EQ(changes[0]->lightsToRemove, (std::vector<Light*>{temp}));
    EXPECT_EQ(heldBy(temp, 0), 1);
    runLighting();
    EXPECT_TRUE(playerState(0)->lighting.stateLights.empty());
    EXPECT_EQ(heldBy(temp, 0), 0);
    synchronise(0);
    EXPECT_EQ(pointersOf(lightRegistry().spareLights), (std::vector<Light*>{temp}));
}

TEST_F(TempLightTest, ALifeOfZeroOrBelowGivesALightThatBehavesAsPermanent) {
    startPlayer(0);
    api.addTempLight(1, 5, 5, 0, 3, 1.0f, 1.0f, 1.0f, 0);
    api.addTempLight(2, 6, 6, 0, 3, 1.0f, 1.0f, 1.0f, -7);
    Light* zero = liveLight(1);
    Light* negative = liveLight(2);
    EXPECT_EQ(zero->startLife, 0);
    EXPECT_EQ(negative->life.load(), -7);

    PlayerState* state = playerState(0);
    synchronise(0);
    runLighting();  // both applied; later rounds change nothing
    for (int round = 0; round < 3; ++round) {
        synchronise(0);
        EXPECT_EQ(liveLight(1), zero);
        EXPECT_EQ(liveLight(2), negative);
        EXPECT_TRUE(zero->active);
        EXPECT_EQ(zero->activeInState[0], 1);
        EXPECT_TRUE(lightRegistry().retiredLights.empty());
        state->lighting.fullRelightScore = 0.0f;
        state->lighting.lightsAged = false;
        replayCommands(*state);
        EXPECT_FALSE(state->lighting.relightAll) << "not a live temporary light";
        runLighting();
    }
    EXPECT_EQ(state->lighting.stateLights, (std::vector<Light*>{zero, negative}));
    EXPECT_EQ(zero->life.load(), 0) << "never aged";
    EXPECT_EQ(negative->life.load(), -7);
    api.removeLight(1);
    api.removeLight(2);
    EXPECT_EQ(takeException(), "");
}

TEST_F(TempLightTest, ASwitchedOffTemporaryLightDoesNotRetireUntilSwitchedOn) {
    startPlayer(0);
    api.addTempLight(4, 5, 5, 0, 3, 1.0f, 1.0f, 1.0f, 10);
    Light* temp = liveLight(4);
    synchronise(0);
    runLighting();
    api.setLightActive(4, false);
    synchronise(0);
    runLighting();
    EXPECT_EQ(temp->activeInState[0], 0);

    // Ageing ignores the active flag, so the pass ages it out while it is off.
    ageOut(temp);
    synchronise(0);
    runLighting();
    EXPECT_EQ(liveLight(4), temp);
    EXPECT_EQ(pointersOf(lightRegistry().lights), (std::vector<Light*>{temp}));
    EXPECT_TRUE(lightRegistry().retiredLights.empty());
    EXPECT_EQ(playerState(0)->lighting.stateLights, (std::vector<Light*>{temp}));

    api.setLightActive(4, true);
    EXPECT_EQ(takeException(), "");
    synchronise(0);
    EXPECT_EQ(liveLight(4), nullptr);
    EXPECT_EQ(pointersOf(lightRegistry().retiredLights), (std::vector<Light*>{temp}));
    EXPECT_FALSE(temp->active);
    runLighting();
    EXPECT_TRUE(playerState(0)->lighting.stateLights.empty());
}

TEST_F(TempLightTest, AnExpiringLightErasesItsIdEntryOnlyWhenTheEntryPointsToIt) {
    startPlayer(0);
    api.addTempLight(6, 5, 5, 0, 3, 1.0f, 1.0f, 1.0f, 10);
    Light* older = liveLight(6);
    api.addTempLight(6, 7, 7, 0, 3, 1.0f, 1.0f, 1.0f, 500);
    Light* newer = liveLight(6);
    ASSERT_NE(older, newer);
    synchronise(0);
    runLighting();

    ageOut(older);
    synchronise(0);
    EXPECT_EQ(pointersOf(lightRegistry().retiredLights), (std::vector<Light*>{older}));
    EXPECT_EQ(liveLight(6), newer) << "the newer light is still reachable by its id";
    runLighting();

    // The newer light still shines and can be changed and removed by id.
    api.setLightColor(6, 0.5f, 0.5f, 0.5f);
    api.removeLight(6);
    EXPECT_EQ(takeException(), "");
    EXPECT_EQ(newer->r.load(), 0.5f);
    EXPECT_TRUE(lightRegistry().lights.empty());
    EXPECT_EQ(pointersOf(lightRegistry().retiredLights), (std::vector<Light*>{older, newer}));
    synchronise(0);  // older is pooled; newer's removal is queued
    EXPECT_EQ(pointersOf(lightRegistry().spareLights), (std::vector<Light*>{older}));
    ASSERT_EQ(lightChangesIn(playerState(0)).size(), 1u);
    EXPECT_EQ(lightChangesIn(playerState(0))[0]->lightsToRemove, (std::vector<Light*>{newer}));

    // The other way round: the newer record expires while the index points to it.
    api.addTempLight(7, 1, 1, 0, 3, 1.0f, 1.0f, 1.0f, 10);
    Light* first = liveLight(7);
    api.addTempLight(7, 2, 2, 0, 3, 1.0f, 1.0f, 1.0f, 10);
    Light* second = liveLight(7);
    runLighting();
    ageOut(second);
    synchronise(0);
    EXPECT_EQ(liveLight(7), nullptr);
    EXPECT_EQ(pointersOf(lightRegistry().lights), (std::vector<Light*>{first}));
    EXPECT_TRUE(contains(pointersOf(lightRegistry().retiredLights), second));
}

}  // namespace
}  // namespace lumetra::test
