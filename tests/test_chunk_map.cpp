// The chunk map on its own: installing chunks (with the carry-over of lit and needsRelight),
// releasing them to returnedSquares, the four scrolls, resetOrigin, and the square lookups at
// the edges of the window. The map belongs to a state made with createState, not in a slot.
#include <array>
#include <climits>
#include <initializer_list>
#include <memory>

#include "foundation_helpers.h"
#include "core/wrap.h"

namespace lumetra::test {
namespace {

class ChunkMapTest : public ::testing::Test {
protected:
    /// A 3 x 2 window whose first chunk is (minX, minY).
    void makeState(int32_t minX = 0, int32_t minY = 0, int32_t w = 3, int32_t h = 2) {
        state.reset(createState(0, minX, minY, w, h));
        map = state->chunkMap;
    }
    /// A chunk at world chunk (cx, cy) holding a square at each local (lx, ly, z) given.
    Chunk* makeChunk(int32_t cx, int32_t cy,
                     std::initializer_list<std::array<int32_t, 3>> squares = {{0, 0, 0}}) {
        auto* chunk = new Chunk();
        chunk->state = state.get();
        chunk->map = map;
        chunk->chunkX = cx;
        chunk->chunkY = cy;
        for (const auto& p : squares) {
            auto* square = new Square();
            square->x = wrap32(int64_t(cx) * 10 + p[0]);
            square->y = wrap32(int64_t(cy) * 10 + p[1]);
            square->z = static_cast<int8_t>(p[2]);
            *squareSlot(chunk, p[0], p[1], p[2]) = square;
            if (p[2] > chunk->maxLevel) chunk->maxLevel = p[2];
        }
        return chunk;
    }
    /// Fills every slot of the window with a one-square chunk; returns them as [cx][cy].
    std::vector<std::vector<Chunk*>> fillWindow() {
        std::vector<std::vector<Chunk*>> all(size_t(map->widthChunks));
        for (int32_t cx = 0; cx < map->widthChunks; ++cx) {
            for (int32_t cy = 0; cy < map->heightChunks; ++cy) {
                all[size_t(cx)].push_back(makeChunk(map->minChunkX + cx, map->minChunkY + cy));
                placeChunk(map, all[size_t(cx)].back());
            }
        }
        return all;
    }
    static Square* onlySquare(Chunk* chunk) { return squareOf(chunk, 0, 0, 0); }

    struct Destroy {
        void operator()(PlayerState* s) const { destroyState(s); }
    };
    std::unique_ptr<PlayerState, Destroy> state;
    ChunkMap* map = nullptr;
};

TEST_F(ChunkMapTest, ANewMapIsEmptyAndClean) {
    makeState(-4, 7, 3, 2);
    EXPECT_EQ(map->state, state.get());
    EXPECT_EQ(map->minChunkX, -4);
    EXPECT_EQ(map->minChunkY, 7);
    EXPECT_EQ(map->chunks.size(), 6u);
    for (int32_t cx = 0; cx < 3; ++cx) {
        for (int32_t cy = 0; cy < 2; ++cy) EXPECT_EQ(chunkSlotAt(map, cx, cy), nullptr);
    }
    EXPECT_EQ(map->chunkLit, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(map->dirty, 0);
}

TEST_F(ChunkMapTest, PlaceChunkInstallsInsideTheWindowWithoutTouchingDirty) {
    makeState(-1, 5);
    Chunk* chunk = makeChunk(0, 6);
    placeChunk(map, chunk);
    EXPECT_EQ(chunkSlotAt(map, 1, 1), chunk);
    EXPECT_EQ(getChunk(map, 0, 6), chunk);
    EXPECT_EQ(getChunk(map, 0, 5), nullptr);
    EXPECT_EQ(getChunk(map, 2, 6), nullptr) << "outside the window";
    EXPECT_EQ(getChunk(map, -2, 6), nullptr);
    EXPECT_EQ(getChunk(map, 0, 7), nullptr);
    EXPECT_EQ(map->dirty, 0);
    EXPECT_TRUE(state->returnedSquares.empty());
}

TEST_F(ChunkMapTest, ReplacingAChunkCarriesLitAndNeedsRelightAndReturnsTheOldSquares) {
    makeState();
    Chunk* old = makeChunk(1, 0, {{0, 0, 0}, {3, 4, 2}, {9, 9, 7}});
    old->lit = 1;
    old->needsRelight = 1;
    auto* door = new SquareObject();
    squareOf(old, 3, 4, 2)->objects.push_back(door);
    const std::vector<Square*> oldSquares = {squareOf(old, 0, 0, 0), squareOf(old, 3, 4, 2),
                                             squareOf(old, 9, 9, 7)};
    placeChunk(map, old);
    Chunk* fresh = makeChunk(1, 0);
    EXPECT_EQ(fresh->lit, 0);
    placeChunk(map, fresh);
    EXPECT_EQ(chunkSlotAt(map, 1, 0), fresh);
    EXPECT_EQ(fresh->lit, 1);
    EXPECT_EQ(fresh->needsRelight, 1);
    EXPECT_EQ(fresh->isNew, 1);
    // The old squares go back in slot order (lx, then ly, then z), keeping their objects.
    EXPECT_EQ(state->returnedSquares, oldSquares);
    EXPECT_EQ(oldSquares[1]->objects, (std::vector<SquareObject*>{door}));

    // An unlit chunk passes its flags on just the same.
    Chunk* third = makeChunk(1, 0);
    third->lit = 1;
    third->needsRelight = 1;
    chunkSlotAt(map, 1, 0)->lit = 0;
    chunkSlotAt(map, 1, 0)->needsRelight = 0;
    placeChunk(map, third);
    EXPECT_EQ(third->lit, 0);
    EXPECT_EQ(third->needsRelight, 0);
}

TEST_F(ChunkMapTest, AChunkOutsideTheWindowIsReleasedAndTheMapUnchanged) {
    makeState(10, 10);
    Chunk* inside = makeChunk(10, 10);
    placeChunk(map, inside);
    for (auto [cx, cy] : {std::pair{9, 10}, {13, 10}, {10, 9}, {10, 12}, {INT_MIN, INT_MAX}}) {
        Chunk* away = makeChunk(cx, cy);
        Square* square = onlySquare(away);
        placeChunk(map, away);
        EXPECT_EQ(state->returnedSquares.back(), square);
    }
    EXPECT_EQ(state->returnedSquares.size(), 5u);
    EXPECT_EQ(chunkSlotAt(map, 0, 0), inside);
    int present = 0;
    for (const Chunk* chunk : map->chunks) present += chunk != nullptr ? 1 : 0;
    EXPECT_EQ(present, 1);
    EXPECT_EQ(map->dirty, 0);
}

TEST_F(ChunkMapTest, ReleasingAChunkReturnsItsSquaresUpToItsTopLevel) {
    makeState();
    Chunk* chunk = makeChunk(0, 0, {{9, 0, 0}, {0, 9, 3}, {0, 9, 1}, {5, 5, 5}});
    const std::vector<Square*> inOrder = {squareOf(chunk, 0, 9, 1), squareOf(chunk, 0, 9, 3),
                                          squareOf(chunk, 5, 5, 5), squareOf(chunk, 9, 0, 0)};
    releaseChunk(map, chunk);
    EXPECT_EQ(state->returnedSquares, inOrder);
}

// For each scroll on a 3 x 2 window full of chunks: which chunk each slot holds afterwards
// (by its old slot, or empty), which chunks were released in which order, and the new origin.
struct ScrollCase {
    const char* name;
    void (*scroll)(ChunkMap*);
    // after[cx][cy]: the old slot {cx, cy} now there, or {-1, -1} for an empty slot.
    std::array<std::array<std::pair<int, int>, 2>, 3> after;
    std::vector<std::pair<int, int>> released;  // old slots, in release order
    int32_t dx, dy;
};

constexpr std::pair<int, int> E{-1, -1};

// clang-format off
const ScrollCase kScrolls[] = {
    {"scrollLeft", &scrollLeft, {{{E, E}, {{{0, 0}, {0, 1}}}, {{{1, 0}, {1, 1}}}}},
     {{2, 0}, {2, 1}}, -1, 0},
    {"scrollRight", &scrollRight, {{{{{1, 0}, {1, 1}}}, {{{2, 0}, {2, 1}}}, {E, E}}},
     {{0, 0}, {0, 1}}, +1, 0},
    {"scrollUp", &scrollUp, {{{E, {0, 0}}, {E, {1, 0}}, {E, {2, 0}}}},
     {{0, 1}, {1, 1}, {2, 1}}, 0, -1},
    {"scrollDown", &scrollDown, {{{{{0, 1}, E}}, {{{1, 1}, E}}, {{{2, 1}, E}}}},
     {{0, 0}, {1, 0}, {2, 0}}, 0, +1},
};
// clang-format on

TEST_F(ChunkMapTest, EachScrollReleasesTheLeavingLineShiftsTheRestAndMovesTheOrigin) {
    for (const ScrollCase& sc : kScrolls) {
        SCOPED_TRACE(sc.name);
        makeState(5, -5, 3, 2);
        auto c = fillWindow();
        std::vector<Square*> expectedReleased;
        for (auto [cx, cy] : sc.released) {
            expectedReleased.push_back(onlySquare(c[size_t(cx)][size_t(cy)]));
        }
        sc.scroll(map);
        EXPECT_EQ(map->minChunkX, 5 + sc.dx);
        EXPECT_EQ(map->minChunkY, -5 + sc.dy);
        EXPECT_EQ(map->dirty, 1);
        for (int32_t cx = 0; cx < 3; ++cx) {
            for (int32_t cy = 0; cy < 2; ++cy) {
                const auto [ox, oy] = sc.after[size_t(cx)][size_t(cy)];
                Chunk* expected = ox < 0 ? nullptr : c[size_t(ox)][size_t(oy)];
                EXPECT_EQ(chunkSlotAt(map, cx, cy), expected) << "slot " << cx << "," << cy;
                if (expected != nullptr) {
                    // A chunk keeps its world position: the map finds it where it was.
                    EXPECT_EQ(getChunk(map, expected->chunkX, expected->chunkY), expected);
                }
            }
        }
        EXPECT_EQ(state->returnedSquares, expectedReleased);
    }
}

TEST_F(ChunkMapTest, ScrollingLeftThenRightKeepsTheOriginButEmptiesTheLastColumn) {
    makeState(0, 0, 3, 2);
    auto c = fillWindow();
    scrollLeft(map);
    map->dirty = 0;
    scrollRight(map);
    EXPECT_EQ(map->dirty, 1);
    EXPECT_EQ(map->minChunkX, 0);
    for (int32_t cy = 0; cy < 2; ++cy) {
        EXPECT_EQ(chunkSlotAt(map, 0, cy), c[0][size_t(cy)]);
        EXPECT_EQ(chunkSlotAt(map, 1, cy), c[1][size_t(cy)]);
        EXPECT_EQ(chunkSlotAt(map, 2, cy), nullptr);
    }
    EXPECT_EQ(state->returnedSquares.size(), 2u);
}

TEST_F(ChunkMapTest, ScrollsWorkOnAWindowOneChunkWide) {
    makeState(0, 0, 1, 1);
    auto c = fillWindow();
    Square* square = onlySquare(c[0][0]);
    scrollRight(map);
    EXPECT_EQ(chunkSlotAt(map, 0, 0), nullptr);
    EXPECT_EQ(state->returnedSquares, (std::vector<Square*>{square}));
    scrollUp(map);
    scrollLeft(map);
    scrollDown(map);
    EXPECT_EQ(map->minChunkX, 0);
    EXPECT_EQ(map->minChunkY, 0);
}

TEST_F(ChunkMapTest, ResetOriginReleasesEveryChunkRowByRowAndMovesTheOrigin) {
    makeState(0, 0, 3, 2);
    auto c = fillWindow();
    std::vector<Square*> rowsThenColumns;
    for (int32_t cy = 0; cy < 2; ++cy) {
        for (int32_t cx = 0; cx < 3; ++cx) {
            rowsThenColumns.push_back(onlySquare(c[size_t(cx)][size_t(cy)]));
        }
    }
    resetOrigin(map, -7, 9);
    EXPECT_EQ(map->minChunkX, -7);
    EXPECT_EQ(map->minChunkY, 9);
    EXPECT_EQ(map->dirty, 1);
    for (const Chunk* chunk : map->chunks) EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(state->returnedSquares, rowsThenColumns);
    EXPECT_EQ(map->widthChunks, 3) << "the window keeps its size";

    // To the same origin it still empties the map.
    fillWindow();
    map->dirty = 0;
    resetOrigin(map, -7, 9);
    for (const Chunk* chunk : map->chunks) EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(state->returnedSquares.size(), 12u);
    EXPECT_EQ(map->dirty, 1);
}

TEST_F(ChunkMapTest, SquareAtFindsSquaresOnlyInsideTheWindowAndOnLevelsZeroToSeven) {
    makeState(-1, 2, 3, 2);  // squares x -10..19, y 20..39
    Chunk* first = makeChunk(-1, 2, {{0, 0, 0}, {9, 9, 7}, {0, 0, 3}});
    Chunk* last = makeChunk(1, 3, {{9, 9, 0}});
    placeChunk(map, first);
    placeChunk(map, last);
    EXPECT_EQ(state->originX, -10);
    EXPECT_EQ(state->originY, 20);
    EXPECT_EQ(squareAt(state.get(), -10, 20, 0), squareOf(first, 0, 0, 0)) << "column 0";
    EXPECT_EQ(squareAt(state.get(), -10, 20, 3), squareOf(first, 0, 0, 3));
    EXPECT_EQ(squareAt(state.get(), -1, 29, 7), squareOf(first, 9, 9, 7));
    EXPECT_EQ(squareAt(state.get(), 19, 39, 0), squareOf(last, 9, 9, 0)) << "last column and row";
    EXPECT_EQ(squareAt(state.get(), -10, 20, 1), nullptr) << "a level the chunk lacks";
    EXPECT_EQ(squareAt(state.get(), 0, 20, 0), nullptr) << "an empty slot";
    EXPECT_EQ(squareAt(state.get(), 20, 39, 0), nullptr) << "one past the right edge";
    EXPECT_EQ(squareAt(state.get(), -11, 20, 0), nullptr) << "one before the left edge";
    EXPECT_EQ(squareAt(state.get(), 19, 40, 0), nullptr) << "one past the bottom edge";
    EXPECT_EQ(squareAt(state.get(), -10, 19, 0), nullptr) << "one above the top edge";
    for (int32_t z : {8, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(squareAt(state.get(), -10, 20, z), nullptr) << z;
        EXPECT_EQ(squareAtWindow(state.get(), 0, 0, z), nullptr) << z;
    }
    for (int32_t v : {INT_MIN, INT_MAX}) {
        EXPECT_EQ(squareAt(state.get(), v, 20, 0), nullptr);
        EXPECT_EQ(squareAt(state.get(), -10, v, 0), nullptr);
    }
    EXPECT_EQ(squareAtWindow(state.get(), 0, 0, 0), squareOf(first, 0, 0, 0));
    EXPECT_EQ(squareAtWindow(state.get(), 29, 19, 0), squareOf(last, 9, 9, 0));
    EXPECT_EQ(squareAtWindow(state.get(), 10, 0, 0), nullptr);
}

// Map origins at the ends of the int range: lookups and placement compare in 64 bits, and
// scrolls past the end wrap instead of overflowing (UBSan checks the arithmetic).
TEST_F(ChunkMapTest, OriginsAtTheEndsOfTheIntRangeNeitherOverflowNorMatchWrongly) {
    makeState(INT_MAX, INT_MIN, 3, 2);
    EXPECT_EQ(getChunk(map, INT_MIN, INT_MIN), nullptr);
    EXPECT_EQ(getChunk(map, INT_MAX, INT_MAX), nullptr);
    Chunk* far = makeChunk(INT_MIN, INT_MIN);  // not column 1: that would need a wrap
    placeChunk(map, far);
    for (const Chunk* chunk : map->chunks) EXPECT_EQ(chunk, nullptr);
    Chunk* edge = makeChunk(INT_MAX, INT_MIN + 1);
    placeChunk(map, edge);
    EXPECT_EQ(chunkSlotAt(map, 0, 1), edge);
    EXPECT_EQ(getChunk(map, INT_MAX, INT_MIN + 1), edge);
    scrollRight(map);
    EXPECT_EQ(map->minChunkX, INT_MIN);
    scrollUp(map);
    EXPECT_EQ(map->minChunkY, INT_MAX);
    scrollLeft(map);
    scrollDown(map);
    EXPECT_EQ(map->minChunkX, INT_MAX);
    EXPECT_EQ(map->minChunkY, INT_MIN);
}

}  // namespace
}  // namespace lumetra::test
