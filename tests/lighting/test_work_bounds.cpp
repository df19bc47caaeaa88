// The limits that keep one absurd value from making a lighting update walk without end, pinned
// at their edges: on the near side everything is computed exactly, on the far side nothing is
// walked, and (except for the one documented distance) a literal computation would light
// nothing there either.
#include <climits>

#include "propagation_helpers.h"

namespace lumetra::test {
namespace {

using WorkBoundsTest = PropagationTest;

// A light of radius 10 or less reaches at most 10 squares; a level difference e counts 2e^2
// in the distance, so from 8 levels away (128 > 100) it lights nothing. Its walks are skipped
// from level 15 (8 above the top level, 7) and from level -8 (8 below level 0) on.
TEST_F(WorkBoundsTest, SmallLightsAreWalkedUpToSevenLevelsAwayFromTheLevelsThatExist) {
    widthChunks = heightChunks = 2;
    world().fill(5, 5, 15, 15, 7);
    world().fill(5, 5, 15, 15, 0);
    api.addLight(1, 10, 10, 14, 10, 1.0f, 1.0f, 1.0f, 0, true);  // 7 levels above level 7
    api.addLight(2, 10, 10, 15, 10, 1.0f, 1.0f, 1.0f, 0, true);  // 8 levels above: skipped
    api.addLight(3, 10, 10, -7, 10, 1.0f, 1.0f, 1.0f, 0, true);  // 7 levels below level 0
    api.addLight(4, 10, 10, -8, 10, 1.0f, 1.0f, 1.0f, 0, true);  // 8 below: skipped
    settle(10.5f, 10.5f);
    // Level 7 straight under the light of level 14: d^2 = 2 * 49 = 98, dist 9.899 < 10.
    const float f = pointFalloff(levelDistance2(0, 0, 7), 10);
    const int lit = byteAfter(0, pointAmount(f, 1.0f));  // f is tiny: the entry shows the reach
    EXPECT_EQ(raw(10, 10, 7), (Rgb{lit, lit, lit}));
    EXPECT_EQ(raw(10, 10, 0), (Rgb{lit, lit, lit}));  // from level -7, the same distance
    // Each square received exactly one source, the light 7 levels away; the lights 8 levels
    // away added nothing.
    const std::vector<Entry> top = entries(10, 10, 7), bottom = entries(10, 10, 0);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].id, 1);
    ASSERT_EQ(bottom.size(), 1u);
    EXPECT_EQ(bottom[0].id, 3);
}

// A large light (radius above 10) more than 1,024 squares outside the window is not applied,
// whatever its radius: walking from there costs at least 1,024 steps per square, and only a
// radius above 1,024 could reach the window. Up to that distance it is applied exactly. This is
// the one place where a literal computation would differ: a light of radius 1,100 at 1,025
// squares would still add a little at the window's edge.
TEST_F(WorkBoundsTest, LargeLightsAreAppliedUpTo1024SquaresOutsideTheWindowAndNotBeyond) {
    widthChunks = heightChunks = 1;
    world().fillWindow();
    api.addLight(1, -1024, 5, 0, 1100, 1.0f, 1.0f, 1.0f, 0, true);
    api.addLight(2, 4, 9 + 1025, 0, 1100, 1.0f, 1.0f, 1.0f, 0, true);  // 1,025 below row 9
    settle(5.5f, 5.5f);
    const float f = pointFalloff(levelDistance2(1024, 0, 0), 1100);
    const int lit = byteAfter(0, pointAmount(f, 1.0f));
    ASSERT_GT(lit, 0) << "the near light must add something at the window's edge";
    EXPECT_EQ(raw(0, 5), (Rgb{lit, lit, lit}));
    // Light 2, 1,025 squares from (4, 9), would add two more there; only light 1's part is in.
    const float fromLight1 = pointFalloff(levelDistance2(4 + 1024, 9 - 5, 0), 1100);
    const int one = byteAfter(0, pointAmount(fromLight1, 1.0f));
    const float fromLight2 = pointFalloff(levelDistance2(0, 1025, 0), 1100);
    ASSERT_GT(byteAfter(one, pointAmount(fromLight2, 1.0f)), one) << "light 2 would show";
    EXPECT_EQ(raw(4, 9), (Rgb{one, one, one}));
}

// Whatever a light, room light or torch holds, a lighting update returns: the loops over
// squares are clipped to the window, lines of sight to the cache around the player, and rays
// of rooms to five squares. (No timing is asserted: returning is the test.)
TEST_F(WorkBoundsTest, EveryLightAtTheEndsOfTheIntRangeLeavesALightingUpdateThatReturns) {
    widthChunks = heightChunks = 1;
    world().fillWindow();
    world().fillWindow(7);
    const int32_t ends[] = {INT_MIN, -1025, -1024, 0, 5, 1034, INT_MAX};
    int32_t id = 1;
    for (int32_t x : ends) {
        for (int32_t z : {INT_MIN, -8, 0, 15, INT_MAX}) {
            api.addLight(id++, x, 5, z, INT_MAX, 1.0f, 1.0f, 1.0f, 0, true);
            api.addLight(id++, 5, x, z, 10, 1.0f, 1.0f, 1.0f, 0, true);
        }
        api.addRoomLight(id++, 0, -1, x, x, 0, INT_MAX, INT_MAX, true);
        api.updateTorch(id++, float(x), 5.0f, 0.0f, 1.0f, 0.0f, 1e30f, 1e30f, false, 0.0f, 4);
    }
    settle(5.5f, 5.5f);
    pass();
    EXPECT_EQ(takeException(), "");
    EXPECT_GT(api.stateUpdateCounter(0), 2);
    // The lights of radius INT_MAX inside the window light all of it, on both levels.
    EXPECT_EQ(raw(9, 9, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(raw(0, 0, 7), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace lumetra::test
