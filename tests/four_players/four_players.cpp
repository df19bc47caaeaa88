// Four split-screen players in one process: four 20 x 20-chunk windows over a town eight levels
// tall, lit together. A program of its own so that the 32-bit builds can run it in a small
// address space: under qemu-i386 with 256 MiB for the whole guest (linux32), and under wine
// (mingw32), as a 32-bit game process would hold it beside its Java heap.
#include <gtest/gtest.h>

#include <cstdint>

#include "lighting/lighting_state.h"
#include "scene.h"
#include "state/player_state.h"

namespace lumetra::test {
namespace {

TEST(FourPlayersTest, TwentyByTwentyChunkWindowsOnEightLevelsAreLitTogether) {
    // The scene describes the town to the four states and runs four passes with its lights;
    // three more follow.
    bench::Scene& scene = bench::Scene::use({20, 8, 4}, {50, 30});
    for (int k = 0; k < 3; ++k) {
        scene.light();
        scene.frameAll();
    }
    EXPECT_EQ(scene.jni.exception(), "") << "nothing failed, nothing ran out of memory";
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const PlayerState* state = scene.state(p);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->lighting.levelCount, 8) << "every level of the town was lit";
        EXPECT_EQ(scene.api.stateUpdateCounter(p), 7) << "each of the seven passes was published";
        const bench::Viewer& v = scene.viewer[p];
        const auto x = int32_t(v.x), y = int32_t(v.y);
        EXPECT_TRUE(scene.api.getCanSee(p, x, y, 0)) << "the player sees their own square";
        EXPECT_GT(scene.api.getDarkMulti(p, x, y, 0), 0.0f);
    }
    EXPECT_GT(scene.presentSquares(), 4 * 90000);
    bench::Scene::release();
}

}  // namespace
}  // namespace lumetra::test
