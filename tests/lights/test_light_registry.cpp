// The light registry through its exports: ids and their exact failures, the separate id spaces
// of lights and room lights, recycling of records and the clearing done by destroy.
#include "light_test_support.h"

namespace lumetra::test {
namespace {

using LightRegistryTest = LightTest;

// addLight appends each record to lights in call order and indexes it by id; the last argument
// becomes active, and the two float-valued fields r, g, b keep exactly what was passed.
TEST_F(LightRegistryTest, AddLightStoresAPermanentLightAtTheEndOfTheRegistry) {
    api.addLight(4, 10, -20, 3, 7, 0.25f, 0.5f, 2.0f, 12345, true);
    // An inactive light with zero radius, colour and the remaining argument is accepted without an
    // exception.
    api.addLight(2, 0, 0, 0, 1, 0.0f, 0.0f, 0.0f, 0, false);
    EXPECT_EQ(takeException(), "");

    const LightRegistry& reg = lightRegistry();
    ASSERT_EQ(reg.lights.size(), 2u);
    Light* first = reg.lights[0].get();
    EXPECT_EQ(liveLight(4), first);
    EXPECT_EQ(liveLight(2), reg.lights[1].get());
    EXPECT_EQ(first->id, 4);
    EXPECT_EQ(first->x, 10);
    EXPECT_EQ(first->y, -20);
    EXPECT_EQ(first->z, 3);
    EXPECT_EQ(first->radius, 7);
    EXPECT_EQ(first->r.load(), 0.25f);
    EXPECT_EQ(first->g.load(), 0.5f);
    EXPECT_EQ(first->b.load(), 2.0f);  // stored unchanged, never clamped
    EXPECT_TRUE(first->active);
    EXPECT_FALSE(reg.lights[1]->active);
    // Both life fields at -1 is what a permanent light gets; addTempLight stores its given life in
    // them instead.
    EXPECT_EQ(first->life.load(), -1);
    EXPECT_EQ(first->startLife, -1);
    // No state has synchronised yet, so no player slot holds the record.
    for (int i = 0; i < PLAYER_SLOTS; ++i) EXPECT_EQ(heldBy(first, i), 0);
}

TEST_F(LightRegistryTest, LightIdFailuresThrowTheirMessagesAndChangeNothing) {
    api.addLight(1, 5, 5, 0, 4, 0.1f, 0.2f, 0.3f, 0, true);
    api.addTempLight(2, 6, 6, 0, 3, 1.0f, 1.0f, 1.0f, 50);
    Light* light = liveLight(1);
    Light* temp = liveLight(2);

    // The duplicate check comes before any write: the first record keeps x 5 and active, and the
    // registry still has two lights.
    api.addLight(1, 9, 9, 9, 9, 0.9f, 0.9f, 0.9f, 0, false);
    EXPECT_EQ(takeException(), kDuplicateLight);
    api.addLight(2, 9, 9, 9, 9, 0.9f, 0.9f, 0.9f, 0, false);  // a temporary light's id
    EXPECT_EQ(takeException(), kDuplicateLight);
    EXPECT_EQ(light->x, 5);
    EXPECT_TRUE(light->active);
    EXPECT_EQ(temp->radius, 3);
    EXPECT_EQ(lightRegistry().lights.size(), 2u);
    // A failed add neither takes a record from the pool nor leaves one there.
    EXPECT_TRUE(lightRegistry().spareLights.empty());

    // Id 3 was never added; each of these three exports throws kUnknownLight and the existing
    // colour stays 0.1.
    api.removeLight(3);
    EXPECT_EQ(takeException(), kUnknownLight);
    api.setLightActive(3, false);
    EXPECT_EQ(takeException(), kUnknownLight);
    api.setLightColor(3, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(takeException(), kUnknownLight);
    EXPECT_EQ(lightRegistry().lights.size(), 2u);
    EXPECT_EQ(light->r.load(), 0.1f);

    // Room-light ids are looked up in their own index.
    api.setRoomLightActive(1, true);
    EXPECT_EQ(takeException(), kUnknownRoomLight);
    api.removeRoomLight(2);
    EXPECT_EQ(takeException(), kUnknownRoomLight);
    EXPECT_EQ(lightRegistry().lights.size(), 2u);
}

// The expectations fix the argument order: id, buildingId, roomId, x, y, z, width, height, active;
// here 3, 11, 12, 1, 2, 0, 4, 5, true.
TEST_F(LightRegistryTest, RoomLightIdFailuresThrowTheirMessagesAndChangeNothing) {
    api.addRoomLight(3, 11, 12, 1, 2, 0, 4, 5, true);
    RoomLight* room = liveRoomLight(3);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->buildingId, 11);
    EXPECT_EQ(room->roomId, 12);
    EXPECT_EQ(room->x, 1);
    EXPECT_EQ(room->y, 2);
    EXPECT_EQ(room->z, 0);
    EXPECT_EQ(room->width, 4);
    EXPECT_EQ(room->height, 5);

    // A duplicate room-light id throws and leaves the live record's width 4 and active flag
    // untouched.
    api.addRoomLight(3, 0, 0, 0, 0, 0, 1, 1, false);
    EXPECT_EQ(takeException(), kDuplicateRoomLight);
    EXPECT_EQ(room->width, 4);
    EXPECT_TRUE(room->active);
    api.removeRoomLight(4);
    EXPECT_EQ(takeException(), kUnknownRoomLight);
    api.setRoomLightActive(4, false);
    EXPECT_EQ(takeException(), kUnknownRoomLight);
    EXPECT_EQ(lightRegistry().roomLights.size(), 1u);
    EXPECT_TRUE(lightRegistry().spareRoomLights.empty());
}

TEST_F(LightRegistryTest, ALightAndARoomLightMayShareAnId) {
    api.addLight(7, 1, 1, 0, 3, 1.0f, 1.0f, 1.0f, 0, true);
    api.addRoomLight(7, 1, 1, 0, 0, 0, 2, 2, true);
    EXPECT_EQ(takeException(), "");
    Light* light = liveLight(7);
    RoomLight* room = liveRoomLight(7);

    // Switching room light 7 off leaves light 7 on: each setter only looks in its own index.
    api.setRoomLightActive(7, false);
    EXPECT_FALSE(room->active);
    EXPECT_TRUE(light->active);

    // Removing light 7 does not touch room light 7, which is still found and still counted.
    api.removeLight(7);
    EXPECT_EQ(takeException(), "");
    EXPECT_EQ(liveLight(7), nullptr);
    EXPECT_EQ(liveRoomLight(7), room);
    EXPECT_EQ(lightRegistry().roomLights.size(), 1u);

    // Once the light's id has left the index, a second removal throws even though a room light
    // with that id remains.
    api.removeLight(7);
    EXPECT_EQ(takeException(), kUnknownLight);
    api.removeRoomLight(7);
    EXPECT_EQ(takeException(), "");
    EXPECT_TRUE(lightRegistry().roomLights.empty());
    api.removeRoomLight(7);
    EXPECT_EQ(takeException(), kUnknownRoomLight);
}

// Setters change the shared record at once, but a state's own copy of active only follows at its
// next synchronisation.
TEST_F(LightRegistryTest, SettersWriteOnlyTheRecordAndReachNoStateBeforeItsSynchronisation) {
    api.addLight(1, 0, 0, 0, 2, 0.1f, 0.2f, 0.3f, 0, true);
    Light* light = liveLight(1);
    // Slot 0's per-state copy is written directly, so the test can see that the setters leave it
    // alone.
    light->activeInState[0] = 1;
    // Colour values outside 0 to 1, negative or above 1, are stored as passed.
    api.setLightColor(1, 0.7f, -1.0f, 3.5f);
    api.setLightActive(1, false);
    EXPECT_EQ(takeException(), "");
    EXPECT_EQ(light->r.load(), 0.7f);
    EXPECT_EQ(light->g.load(), -1.0f);
    EXPECT_EQ(light->b.load(), 3.5f);
    EXPECT_FALSE(light->active);
    EXPECT_EQ(light->activeInState[0], 1) << "the per-state copy waits for a synchronisation";
    api.setLightActive(1, true);
    EXPECT_TRUE(light->active);
}

TEST_F(LightRegistryTest, RecordsAreReusedLastReleasedFirst) {
    addWhiteLight(1);
    addWhiteLight(2);
    addWhiteLight(3);
    Light* one = liveLight(1);
    Light* two = liveLight(2);
    Light* three = liveLight(3);
    // No state has received them, so each removal pools the record at once.
    api.removeLight(1);
    api.removeLight(3);
    api.removeLight(2);
    const LightRegistry& reg = lightRegistry();
    EXPECT_TRUE(reg.lights.empty());
    EXPECT_TRUE(reg.retiredLights.empty());
    // The pool keeps release order 1, 3, 2, and adds take from its back: 10 gets two, 11 gets
    // three, 12 gets one.
    EXPECT_EQ(pointersOf(reg.spareLights), (std::vector<Light*>{one, three, two}));

    api.addLight(10, 1, 2, 3, 4, 0.5f, 0.5f, 0.5f, 0, false);
    EXPECT_EQ(liveLight(10), two);
    // A temporary add rewrites startLife on the reused record, here to 30.
    api.addTempLight(11, 0, 0, 0, 1, 1.0f, 1.0f, 1.0f, 30);
    EXPECT_EQ(liveLight(11), three);
    EXPECT_EQ(three->startLife, 30);
    api.addLight(12, 0, 0, 0, 1, 1.0f, 1.0f, 1.0f, 0, true);
    EXPECT_EQ(liveLight(12), one);
    EXPECT_TRUE(reg.spareLights.empty());
    // With the pool empty, light 13 gets a newly allocated record.
    addWhiteLight(13);
    Light* fresh = liveLight(13);
    EXPECT_NE(fresh, one);
    EXPECT_NE(fresh, two);
    EXPECT_NE(fresh, three);

    // A reused temporary record comes back as a permanent light with every field rewritten.
    api.removeLight(11);
    // Light 14 is added inactive, which shows as active false on the reused record.
    addWhiteLight(14, false);
    EXPECT_EQ(liveLight(14), three);
    EXPECT_EQ(three->id, 14);
    EXPECT_EQ(three->life.load(), -1);
    EXPECT_EQ(three->startLife, -1);
    EXPECT_FALSE(three->active);
    // Removing 11 took three out of the list and adding 14 appended it, while the other records
    // kept their order.
    EXPECT_EQ(pointersOf(reg.lights), (std::vector<Light*>{two, one, fresh, three}));
}

TEST_F(LightRegistryTest, RoomLightRecordsAreReusedLastReleasedFirst) {
    addRoom(1);
    addRoom(2);
    RoomLight* one = liveRoomLight(1);
    RoomLight* two = liveRoomLight(2);
    api.removeRoomLight(2);
    api.removeRoomLight(1);
    // The room-light pool also keeps release order, two then one, so id 5 takes one and id 6 takes
    // two.
    EXPECT_EQ(pointersOf(lightRegistry().spareRoomLights), (std::vector<RoomLight*>{two, one}));
    api.addRoomLight(5, 8, 9, 1, 1, 1, 1, 1, false);
    EXPECT_EQ(liveRoomLight(5), one);
    EXPECT_EQ(one->buildingId, 8);
    EXPECT_FALSE(one->active);
    addRoom(6);
    EXPECT_EQ(liveRoomLight(6), two);
    EXPECT_EQ(pointersOf(lightRegistry().roomLights), (std::vector<RoomLight*>{one, two}));
}

// Start, synchronise and one lighting pass leave state 0 holding light 5, so its record cannot be
// pooled on removal.
TEST_F(LightRegistryTest, AnIdMayBeAddedAgainWhileItsOldRecordIsRetiredAndHeld) {
    addWhiteLight(5);
    startPlayer(0);
    synchronise(0);
    runLighting();
    Light* old = liveLight(5);
    ASSERT_EQ(heldBy(old, 0), 1);

    // A held record goes to retiredLights instead of the pool.
    api.removeLight(5);
    EXPECT_EQ(pointersOf(lightRegistry().retiredLights), (std::vector<Light*>{old}));
    // The id left the index at removal, so adding 5 again is not a duplicate even while the old
    // record is retired.
    api.addLight(5, 9, 9, 0, 2, 0.5f, 0.5f, 0.5f, 0, true);
    EXPECT_EQ(takeException(), "");
    Light* renewed = liveLight(5);
    EXPECT_NE(renewed, old) << "a held record must not be reused";
    EXPECT_EQ(renewed->x, 9);
    EXPECT_EQ(old->x, 5);
    EXPECT_EQ(heldBy(old, 0), 1);
    EXPECT_EQ(heldBy(renewed, 0), 0);
    EXPECT_EQ(pointersOf(lightRegistry().retiredLights), (std::vector<Light*>{old}));

    // The state lets go of the old record and takes the new one in the same command.
    synchronise(0);
    // Both the release of old and the addition of renewed travel in one change command.
    auto changes = lightChangesIn(playerState(0));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->lightsToAdd, (std::vector<Light*>{renewed}));
    EXPECT_EQ(changes[0]->lightsToRemove, (std::vector<Light*>{old}));
}

TEST_F(LightRegistryTest, DestroyFreesTheStatesThenEmptiesEveryContainer) {
    addWhiteLight(1);
    addWhiteLight(2);
    addWhiteLight(3);
    addRoom(1);
    addRoom(2);
    addRoom(3);
    addTorch(1);
    addTorch(2);
    startPlayer(0);
    synchronise(0);
    runLighting();
    // One record of each kind held and retired, one pooled, the rest live.
    api.removeLight(1);
    api.removeRoomLight(1);
    api.removeTorch(1);
    // Light 4 and room light 4 never reach a state, so their removals pool the records directly.
    addWhiteLight(4);
    api.removeLight(4);
    addRoom(4);
    api.removeRoomLight(4);
    const LightRegistry& reg = lightRegistry();
    ASSERT_EQ(reg.retiredLights.size(), 1u);
    ASSERT_EQ(reg.spareLights.size(), 1u);
    ASSERT_EQ(reg.retiredRoomLights.size(), 1u);
    ASSERT_EQ(reg.spareRoomLights.size(), 1u);
    // removeTorch only marked torch 1, so both torch records are still in the vector.
    ASSERT_EQ(reg.torches.size(), 2u);
    const size_t torchCapacity = reg.torches.capacity();

    // destroy frees all four player states before clearing the registry's containers.
    api.destroy();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(playerState(i), nullptr);
    EXPECT_TRUE(reg.lights.empty());
    EXPECT_TRUE(reg.retiredLights.empty());
    EXPECT_TRUE(reg.lightsById.empty());
    EXPECT_TRUE(reg.spareLights.empty());
    EXPECT_EQ(reg.spareLights.capacity(), 0u) << "the pool's storage is released";
    EXPECT_TRUE(reg.roomLights.empty());
    EXPECT_TRUE(reg.retiredRoomLights.empty());
    EXPECT_TRUE(reg.roomLightsById.empty());
    EXPECT_TRUE(reg.spareRoomLights.empty());
    EXPECT_EQ(reg.spareRoomLights.capacity(), 0u);
    EXPECT_TRUE(reg.torches.empty());
    EXPECT_EQ(reg.torches.capacity(), torchCapacity) << "the torch vector keeps its capacity";

    // Every method works again as after load, with any earlier id.
    for (int id = 1; id <= 4; ++id) addWhiteLight(id);
    for (int id = 1; id <= 4; ++id) addRoom(id);
    // A temporary light may reuse id 1 next to the permanent light 1, since addTempLight does no
    // id check.
    api.addTempLight(1, 0, 0, 0, 1, 1.0f, 1.0f, 1.0f, 5);
    addTorch(1);
    EXPECT_EQ(takeException(), "");
    EXPECT_EQ(reg.lights.size(), 5u);
    EXPECT_EQ(reg.roomLights.size(), 4u);
    EXPECT_EQ(reg.torches.size(), 1u);
    // The torch added after destroy is the only record; the two earlier torches are gone.
    EXPECT_EQ(reg.torches[0]->id.load(), 1);
}

}  // namespace
}  // namespace lumetra::test
