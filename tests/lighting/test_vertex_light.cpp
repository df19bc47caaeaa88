// Corner colours: each corner of a square is the average final colour of the square and the
// up to three neighbours around that corner that exist, lie in the square's room and are not cut
// off by the square's own walls; the packed colour carries 255 in its top byte and is stored
// twice (corners k and k + 4).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "lighting/vertex_light.h"
#include "lighting/visibility.h"
#include "lighting_world.h"
#include "state/player_state.h"
#include "state/result_queries.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra::test {
namespace {

using Position = std::pair<int32_t, int32_t>;

/// The corner colour packed from byte sums over n squares: each sum divided in single
/// precision, truncated; 255 in the top byte.
jint packAverage(int32_t red, int32_t green, int32_t blue, int32_t n) {
    auto avg = [n](int32_t sum) {
        return static_cast<uint32_t>(static_cast<float>(sum) / static_cast<float>(n));
    };
    return static_cast<jint>(avg(red) | (avg(green) << 8) | (avg(blue) << 16) | 0xFF000000u);
}

/// A 30 x 30 outdoor window, the player at (15.5, 15.5, 0) looking toward +x with a torch of
/// range 4 in hand, frame colour (0.3, 0.2, 0.1): the visible squares (x >= 15) brighten with
/// nearness to the torch, each channel differently; unseen squares are black and visible room
/// squares half as bright.
class VertexLightTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        world.fillWindow();
        world.frame.red = 0.3f;
        world.frame.green = 0.2f;
        world.frame.blue = 0.1f;
        api.updateTorch(1, 15.5f, 15.5f, 0.0f, 1.0f, 0.0f, 4.0f, 0.3f, false, 0.0f, 0);
    }
    /// Three passes: the torch reaches the state at the first hand-over; ten seconds later
    /// every multiplier has reached its target.
    void runPasses() {
        world.update();
        world.lightAndUpdate(10000000000LL);
        world.lightAndUpdate(20000000000LL);
    }
    /// Expected corner: the average of the published final colours of these squares.
    jint averageOf(std::initializer_list<Position> squares, int32_t z = 0) {
        int32_t r = 0, g = 0, b = 0, n = 0;
        for (const auto& [x, y] : squares) {
            const SquareLighting s = world.lighting(x, y, z);
            r += redOf(s);
            g += greenOf(s);
            b += blueOf(s);
            n += 1;
        }
        return packAverage(r, g, b, n);
    }
    jint corner(int32_t x, int32_t y, int32_t k, int32_t z = 0) {
        return api.getVertLight(0, x, y, z, k);
    }

    LightingWorld world{jni, api};
};

TEST_F(VertexLightTest, EachCornerAveragesTheSquareAndItsThreeNeighbours) {
    runPasses();
    ASSERT_EQ(world.lighting(14, 15, 0)[1], 0);
    const jint own = world.lighting(15, 15, 0)[1];
    ASSERT_NE(own, world.lighting(16, 15, 0)[1]);
    ASSERT_NE(world.lighting(16, 15, 0)[1], world.lighting(16, 16, 0)[1]);
    EXPECT_EQ(corner(15, 15, 0), averageOf({{14, 14}, {15, 14}, {14, 15}, {15, 15}}));
    EXPECT_EQ(corner(15, 15, 1), averageOf({{15, 14}, {16, 14}, {16, 15}, {15, 15}}));
    EXPECT_EQ(corner(15, 15, 2), averageOf({{16, 16}, {15, 16}, {16, 15}, {15, 15}}));
    EXPECT_EQ(corner(15, 15, 3), averageOf({{14, 16}, {15, 16}, {14, 15}, {15, 15}}));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(corner(15, 15, k + 4), corner(15, 15, k)) << "corner " << k;
        EXPECT_EQ(static_cast<uint32_t>(corner(15, 15, k)) >> 24, 0xFFu);
    }
    const SquareLighting s = world.lighting(15, 15, 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s[4 + k], corner(15, 15, k)) << "element " << 4 + k;
    EXPECT_EQ(corner(5, 5, 2), static_cast<jint>(0xFF000000u)) << "dark all around";
}

TEST_F(VertexLightTest, NeighboursInAnotherRoomAreLeftOut) {
    world.fill(15, 14, 15, 14, 0, 0, 4);
    world.fill(14, 16, 14, 16, 0, 2, 4);
    runPasses();
    EXPECT_EQ(corner(15, 15, 0), averageOf({{14, 14}, {14, 15}, {15, 15}}));
    EXPECT_EQ(corner(15, 15, 1), averageOf({{16, 14}, {16, 15}, {15, 15}}));
    EXPECT_EQ(corner(15, 15, 3), averageOf({{15, 16}, {14, 15}, {15, 15}}));
    EXPECT_EQ(corner(15, 14, 2), averageOf({{15, 14}})) << "a room square among outdoor ones";
    EXPECT_EQ(corner(14, 16, 1), averageOf({{14, 16}})) << "room 4 of another building";
}

TEST_F(VertexLightTest, OnlyTheSquaresOwnWallsCutNeighboursOff) {
    world.wallOneSide(15, 15, 0, 0, -1);    // up
    world.wallOneSide(15, 15, 0, 1, 1);     // downRight
    world.wallOneSide(15, 15, 0, -1, 0);    // left
    world.wallOneSide(15, 15, 0, 0, 0, 1);  // the step to the level above: not a corner link
    runPasses();
    EXPECT_EQ(corner(15, 15, 0), averageOf({{14, 14}, {15, 15}}));
    EXPECT_EQ(corner(15, 15, 1), averageOf({{16, 14}, {16, 15}, {15, 15}}));
    EXPECT_EQ(corner(15, 15, 2), averageOf({{15, 16}, {16, 15}, {15, 15}}));
    EXPECT_EQ(corner(15, 15, 3), averageOf({{14, 16}, {15, 16}, {15, 15}}));
    // The neighbours' own masks are open: they still count (15, 15).
    EXPECT_EQ(corner(15, 14, 3), averageOf({{14, 15}, {15, 15}, {14, 14}, {15, 14}}));
    EXPECT_EQ(corner(16, 16, 0), averageOf({{15, 15}, {16, 15}, {15, 16}, {16, 16}}));
}

TEST_F(VertexLightTest, WindowEdgesAndMissingSquaresShrinkTheAverage) {
    world.remove(16, 16, 0);
    world.remove(14, 14, 0);
    runPasses();
    EXPECT_EQ(corner(15, 15, 0), averageOf({{15, 14}, {14, 15}, {15, 15}}));
    EXPECT_EQ(corner(15, 15, 2), averageOf({{15, 16}, {16, 15}, {15, 15}}));
    EXPECT_EQ(corner(29, 29, 2), averageOf({{29, 29}}));
    EXPECT_EQ(corner(29, 0, 1), averageOf({{29, 0}}));
    EXPECT_EQ(corner(29, 0, 3), averageOf({{28, 1}, {29, 1}, {28, 0}, {29, 0}}));
    EXPECT_EQ(corner(0, 29, 3), averageOf({{0, 29}}));
    EXPECT_EQ(api.getVertLight(0, 16, 16, 0, 0), 0) << "no square, no corners";
}

TEST_F(VertexLightTest, CornersUseTheSquaresOwnLevel) {
    world.fillWindow(1);
    for (int32_t x = 0; x < 30; ++x) {
        for (int32_t y = 0; y < 30; ++y) world.setLinksUp(x, y, 0);
    }
    world.remove(15, 14, 1);
    world.player.z = 1.0f;
    runPasses();
    EXPECT_EQ(corner(15, 15, 0, 1), averageOf({{14, 14}, {14, 15}, {15, 15}}, 1));
    EXPECT_EQ(corner(15, 15, 0, 0), averageOf({{14, 14}, {15, 14}, {14, 15}, {15, 15}}, 0));
}

// ---- On internal records -------------------------------------------------------------------

TEST(VertexLightStepTest, AverageIsTruncatedPerChannelAndStoredTwice) {
    StateSketch sketch;
    sketch.fill(0, 0, 9, 9, 0);
    PlayerState* state = sketch.state;
    LevelBlock& work = sketch.working(0);
    auto setBytes = [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
        work.light[sketch.index(x, y)] = packColour(r, g, b);
    };
    setBytes(4, 4, 10, 255, 1);  // upLeft
    setBytes(5, 4, 20, 255, 1);  // up
    setBytes(4, 5, 31, 254, 1);  // left
    setBytes(5, 5, 0, 255, 0);   // the square
    const LevelCells& cells = state->chunkMap.cells[0];
    updateVertexLight(work, cells, sketch.index(5, 5), state->chunkMap.widthSquares);
    // Red (10 + 20 + 31 + 0) / 4 = 15.25; green 1019 / 4 = 254.75; blue 3 / 4 = 0.75.
    const uint32_t expected = 15u | (254u << 8) | (0u << 16) | 0xFF000000u;
    EXPECT_EQ(cornerColourAt(work, sketch.index(5, 5), 0), expected);
    EXPECT_EQ(publishedVertLight({&work, sketch.index(5, 5)}, 4), int32_t(expected))
        << "corners 4..7 repeat 0..3";

    // With no neighbour counted, the square itself still counts.
    state->chunkMap.cells[0].cornerSides[sketch.index(4, 5)] = 0;
    updateVertexLight(work, cells, sketch.index(4, 5), state->chunkMap.widthSquares);
    EXPECT_EQ(cornerColourAt(work, sketch.index(4, 5), 2),
              31u | (254u << 8) | (1u << 16) | 0xFF000000u);
    EXPECT_EQ(publishedVertLight({&work, sketch.index(4, 5)}, 6),
              publishedVertLight({&work, sketch.index(4, 5)}, 2));
}

TEST(VertexLightStepTest, BlocksWriteWhatEachSquareWouldAlone) {
    // A 20 x 20 window with gaps, random colours and random corner sides (none pointing out of
    // the window): the blocks, which keep the colours of one row for the next, give the same
    // bytes as the squares one at a time, and leave positions without a square alone.
    StateSketch sketch(0, 0, 2, 2);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            if ((x * 7 + y * 3) % 5 != 0) sketch.add(x, y, 0);
        }
    }
    LevelCells& cells = sketch.state->chunkMap.cells[0];
    LevelBlock& work = sketch.working(0);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            const size_t i = sketch.index(x, y);
            work.light[i] = next() & 0xFFFFFFu;
            uint8_t sides = (next() >> 8) % 3 == 0 ? 0xFF : uint8_t(next() >> 16);
            for (int slot = 0; slot < 8; ++slot) {
                const int nx = x + dx[slot], ny = y + dy[slot];
                if (nx < 0 || ny < 0 || nx >= 20 || ny >= 20) sides &= uint8_t(~(1u << slot));
            }
            cells.cornerSides[i] = sides;
        }
    }
    const size_t bytes = work.squares * CORNERS_BYTES;
    std::vector<uint8_t> alone(bytes, 0xAB);
    std::memcpy(work.corners, alone.data(), bytes);
    for (size_t i = 0; i < work.squares; ++i) {
        if (cells.squares[i] != nullptr) updateVertexLight(work, cells, i, 20);
    }
    std::memcpy(alone.data(), work.corners, bytes);
    std::memset(work.corners, 0xAB, bytes);
    for (int32_t y0 = 0; y0 < 20; y0 += 10) {
        for (int32_t x0 = 0; x0 < 20; x0 += 10) {
            updateVertexLightBlock(work, cells, x0, y0, 10, 10, 20, 20);
        }
    }
    for (size_t i = 0; i < work.squares; ++i) {
        EXPECT_EQ(std::memcmp(work.corners + CORNERS_BYTES * i, alone.data() + CORNERS_BYTES * i,
                              CORNERS_BYTES),
                  0)
            << "window index " << i;
    }
}

}  // namespace
}  // namespace lumetra::test
