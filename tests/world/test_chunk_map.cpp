// The chunk map on its own: installing chunks (with the carry-over of lit and needsRelight),
// releasing them to returnedSquares, the four scrolls, resetOrigin, and the square lookups at
// the edges of the window. The map is made on its own, with makeChunkMap.
#include <array>
#include <climits>
#include <initializer_list>
#include <map>
#include <memory>

#include "core/wrap.h"
#include "foundation_helpers.h"

namespace lumetra::test {
namespace {

class ChunkMapTest : public ::testing::Test {
protected:
    /// A 3 x 2 window whose first chunk is (minX, minY).
    void makeState(int32_t minX = 0, int32_t minY = 0, int32_t w = 3, int32_t h = 2) {
        pending.clear();
        returned.clear();
        map = makeChunkMap(minX, minY, w, h);
    }
    /// A chunk at world chunk (cx, cy) holding a square at each local (lx, ly, z) given; the
    /// fixture keeps it until place() or release() hands it on.
    Chunk* makeChunk(int32_t cx, int32_t cy,
                     std::initializer_list<std::array<int32_t, 3>> squares = {{0, 0, 0}}) {
        auto chunk = std::make_unique<Chunk>();
        chunk->chunkX = cx;
        chunk->chunkY = cy;
        for (const auto& p : squares) {
            auto square = std::make_unique<Square>();
            square->x = wrap32(int64_t(cx) * 10 + p[0]);
            square->y = wrap32(int64_t(cy) * 10 + p[1]);
            square->z = static_cast<int8_t>(p[2]);
            square->roomId = wrap32(int64_t(cx) * 1000 + p[0] * 100 + p[1] * 10 + p[2]);
            *squareSlot(*chunk, p[0], p[1], p[2]) = std::move(square);
            if (p[2] > chunk->maxLevel) chunk->maxLevel = p[2];
        }
        Chunk* made = chunk.get();
        pending[made] = std::move(chunk);
        return made;
    }
    void place(Chunk* chunk) {
        placeChunk(map, std::move(pending.at(chunk)), returned);
        pending.erase(chunk);
    }
    void release(Chunk* chunk) {
        releaseChunk(std::move(pending.at(chunk)), returned);
        pending.erase(chunk);
    }
    /// The squares released so far, in order.
    std::vector<Square*> returnedSquares() const { return pointersOf(returned); }
    /// Fills every slot of the window with a one-square chunk; returns them as [cx][cy].
    std::vector<std::vector<Chunk*>> fillWindow() {
        std::vector<std::vector<Chunk*>> all(size_t(map.widthChunks));
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
            for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
                all[size_t(cx)].push_back(makeChunk(map.minChunkX + cx, map.minChunkY + cy));
                place(all[size_t(cx)].back());
            }
        }
        return all;
    }
    static Square* onlySquare(Chunk* chunk) { return squareOf(*chunk, 0, 0, 0); }
    /// The dense cells agree with the chunk slots: at every window position of every level
    /// with cells, the square the chunks hold there and its room; no square on other levels.
    void expectCellsFollowChunks() {
        for (int32_t z = 0; z < LEVELS; ++z) {
            const LevelCells& cells = map.cells[z];
            for (int32_t wy = 0; wy < map.heightSquares; ++wy) {
                for (int32_t wx = 0; wx < map.widthSquares; ++wx) {
                    const Chunk* chunk = chunkAt(map, wx / CHUNK_SIZE, wy / CHUNK_SIZE);
                    const Square* square =
                        chunk ? squareOf(*chunk, wx % CHUNK_SIZE, wy % CHUNK_SIZE, z) : nullptr;
                    if (!hasCells(cells)) {
                        EXPECT_EQ(square, nullptr) << "level " << z << " has no cells";
                        continue;
                    }
                    const size_t i = windowIndex(wx, wy, map.widthSquares);
                    EXPECT_EQ(cells.squares[i], square) << wx << "," << wy << "," << z;
                    if (square != nullptr) {
                        EXPECT_EQ(cells.roomIds[i], square->roomId);
                    }
                }
            }
        }
    }

    ChunkMap map;
    RecyclePool<Square> returned;
    std::map<Chunk*, std::unique_ptr<Chunk>> pending;
};

TEST_F(ChunkMapTest, ANewMapIsEmptyAndClean) {
    makeState(-4, 7, 3, 2);
    EXPECT_EQ(map.originX, -40) << "the window starts at the first chunk's first square";
    EXPECT_EQ(map.originY, 70);
    EXPECT_EQ(map.widthSquares, 30);
    EXPECT_EQ(map.heightSquares, 20);
    EXPECT_EQ(map.minChunkX, -4);
    EXPECT_EQ(map.minChunkY, 7);
    EXPECT_EQ(map.chunks.size(), 6u);
    for (int32_t cx = 0; cx < 3; ++cx) {
        for (int32_t cy = 0; cy < 2; ++cy) EXPECT_EQ(chunkAt(map, cx, cy), nullptr);
    }
    EXPECT_EQ(map.chunkLit, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(map.dirty, 0);
}

TEST_F(ChunkMapTest, PlaceChunkInstallsInsideTheWindowWithoutTouchingDirty) {
    makeState(-1, 5);
    Chunk* chunk = makeChunk(0, 6);
    place(chunk);
    EXPECT_EQ(chunkAt(map, 1, 1), chunk);
    EXPECT_EQ(getChunk(map, 0, 6), chunk);
    EXPECT_EQ(getChunk(map, 0, 5), nullptr);
    EXPECT_EQ(getChunk(map, 2, 6), nullptr) << "outside the window";
    EXPECT_EQ(getChunk(map, -2, 6), nullptr);
    EXPECT_EQ(getChunk(map, 0, 7), nullptr);
    EXPECT_EQ(map.dirty, 0);
    EXPECT_TRUE(returnedSquares().empty());
}

TEST_F(ChunkMapTest, ReplacingAChunkCarriesLitAndNeedsRelightAndReturnsTheOldSquares) {
    makeState();
    Chunk* old = makeChunk(1, 0, {{0, 0, 0}, {3, 4, 2}, {9, 9, 7}});
    old->lit = 1;
    old->needsRelight = 1;
    SquareObject* door =
        squareOf(*old, 3, 4, 2)->objects.emplace_back(std::make_unique<SquareObject>()).get();
    const std::vector<Square*> oldSquares = {squareOf(*old, 0, 0, 0), squareOf(*old, 3, 4, 2),
                                             squareOf(*old, 9, 9, 7)};
    place(old);
    Chunk* fresh = makeChunk(1, 0);
    EXPECT_EQ(fresh->lit, 0);
    place(fresh);
    EXPECT_EQ(chunkAt(map, 1, 0), fresh);
    EXPECT_EQ(fresh->lit, 1);
    EXPECT_EQ(fresh->needsRelight, 1);
    EXPECT_EQ(fresh->isNew, 1);
    // The old squares go back in slot order (lx, then ly, then z), keeping their objects.
    EXPECT_EQ(returnedSquares(), oldSquares);
    EXPECT_EQ(pointersOf(oldSquares[1]->objects), (std::vector<SquareObject*>{door}));
    expectCellsFollowChunks();  // levels 2 and 7 keep their cells, now empty there

    // An unlit chunk passes its flags on just the same.
    Chunk* third = makeChunk(1, 0);
    third->lit = 1;
    third->needsRelight = 1;
    chunkAt(map, 1, 0)->lit = 0;
    chunkAt(map, 1, 0)->needsRelight = 0;
    place(third);
    EXPECT_EQ(third->lit, 0);
    EXPECT_EQ(third->needsRelight, 0);
}

TEST_F(ChunkMapTest, AChunkOutsideTheWindowIsReleasedAndTheMapUnchanged) {
    makeState(10, 10);
    Chunk* inside = makeChunk(10, 10);
    place(inside);
    for (auto [cx, cy] : {std::pair{9, 10}, {13, 10}, {10, 9}, {10, 12}, {INT_MIN, INT_MAX}}) {
        Chunk* away = makeChunk(cx, cy);
        Square* square = onlySquare(away);
        place(away);
        EXPECT_EQ(returnedSquares().back(), square);
    }
    EXPECT_EQ(returnedSquares().size(), 5u);
    EXPECT_EQ(chunkAt(map, 0, 0), inside);
    int present = 0;
    for (const auto& chunk : map.chunks) present += chunk != nullptr ? 1 : 0;
    EXPECT_EQ(present, 1);
    EXPECT_EQ(map.dirty, 0);
}

TEST_F(ChunkMapTest, ReleasingAChunkReturnsItsSquaresUpToItsTopLevel) {
    makeState();
    Chunk* chunk = makeChunk(0, 0, {{9, 0, 0}, {0, 9, 3}, {0, 9, 1}, {5, 5, 5}});
    const std::vector<Square*> inOrder = {squareOf(*chunk, 0, 9, 1), squareOf(*chunk, 0, 9, 3),
                                          squareOf(*chunk, 5, 5, 5), squareOf(*chunk, 9, 0, 0)};
    release(chunk);
    EXPECT_EQ(returnedSquares(), inOrder);
}

// For each scroll on a 3 x 2 window full of chunks: which chunk each slot holds afterwards
// (by its old slot, or empty), which chunks were released in which order, and the new origin.
struct ScrollCase {
    const char* name;
    void (*scroll)(ChunkMap&, RecyclePool<Square>&);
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
        sc.scroll(map, returned);
        EXPECT_EQ(map.minChunkX, 5 + sc.dx);
        EXPECT_EQ(map.minChunkY, -5 + sc.dy);
        EXPECT_EQ(map.dirty, 1);
        for (int32_t cx = 0; cx < 3; ++cx) {
            for (int32_t cy = 0; cy < 2; ++cy) {
                const auto [ox, oy] = sc.after[size_t(cx)][size_t(cy)];
                Chunk* expected = ox < 0 ? nullptr : c[size_t(ox)][size_t(oy)];
                EXPECT_EQ(chunkAt(map, cx, cy), expected) << "slot " << cx << "," << cy;
                if (expected != nullptr) {
                    // A chunk keeps its world position: the map finds it where it was.
                    EXPECT_EQ(getChunk(map, expected->chunkX, expected->chunkY), expected);
                }
            }
        }
        EXPECT_EQ(returnedSquares(), expectedReleased);
        expectCellsFollowChunks();
    }
}

TEST_F(ChunkMapTest, ScrollingLeftThenRightKeepsTheOriginButEmptiesTheLastColumn) {
    makeState(0, 0, 3, 2);
    auto c = fillWindow();
    scrollLeft(map, returned);
    map.dirty = 0;
    scrollRight(map, returned);
    EXPECT_EQ(map.dirty, 1);
    EXPECT_EQ(map.minChunkX, 0);
    for (int32_t cy = 0; cy < 2; ++cy) {
        EXPECT_EQ(chunkAt(map, 0, cy), c[0][size_t(cy)]);
        EXPECT_EQ(chunkAt(map, 1, cy), c[1][size_t(cy)]);
        EXPECT_EQ(chunkAt(map, 2, cy), nullptr);
    }
    EXPECT_EQ(returnedSquares().size(), 2u);
}

TEST_F(ChunkMapTest, ScrollsWorkOnAWindowOneChunkWide) {
    makeState(0, 0, 1, 1);
    auto c = fillWindow();
    Square* square = onlySquare(c[0][0]);
    scrollRight(map, returned);
    EXPECT_EQ(chunkAt(map, 0, 0), nullptr);
    EXPECT_EQ(returnedSquares(), (std::vector<Square*>{square}));
    scrollUp(map, returned);
    scrollLeft(map, returned);
    scrollDown(map, returned);
    EXPECT_EQ(map.minChunkX, 0);
    EXPECT_EQ(map.minChunkY, 0);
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
    resetOrigin(map, -7, 9, returned);
    EXPECT_EQ(map.minChunkX, -7);
    EXPECT_EQ(map.minChunkY, 9);
    EXPECT_EQ(map.dirty, 1);
    for (const auto& chunk : map.chunks) EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(returnedSquares(), rowsThenColumns);
    EXPECT_EQ(map.widthChunks, 3) << "the window keeps its size";
    expectCellsFollowChunks();

    // To the same origin it still empties the map.
    fillWindow();
    expectCellsFollowChunks();
    map.dirty = 0;
    resetOrigin(map, -7, 9, returned);
    for (const auto& chunk : map.chunks) EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(returnedSquares().size(), 12u);
    EXPECT_EQ(map.dirty, 1);
}

TEST_F(ChunkMapTest, SquareAtFindsSquaresOnlyInsideTheWindowAndOnLevelsZeroToSeven) {
    makeState(-1, 2, 3, 2);  // squares x -10..19, y 20..39
    Chunk* first = makeChunk(-1, 2, {{0, 0, 0}, {9, 9, 7}, {0, 0, 3}});
    Chunk* last = makeChunk(1, 3, {{9, 9, 0}});
    place(first);
    place(last);
    EXPECT_EQ(map.originX, -10);
    EXPECT_EQ(map.originY, 20);
    EXPECT_EQ(squareAt(map, -10, 20, 0), squareOf(*first, 0, 0, 0)) << "column 0";
    EXPECT_EQ(squareAt(map, -10, 20, 3), squareOf(*first, 0, 0, 3));
    EXPECT_EQ(squareAt(map, -1, 29, 7), squareOf(*first, 9, 9, 7));
    EXPECT_EQ(squareAt(map, 19, 39, 0), squareOf(*last, 9, 9, 0)) << "last column and row";
    EXPECT_EQ(squareAt(map, -10, 20, 1), nullptr) << "a level the chunk lacks";
    EXPECT_EQ(squareAt(map, 0, 20, 0), nullptr) << "an empty slot";
    EXPECT_EQ(squareAt(map, 20, 39, 0), nullptr) << "one past the right edge";
    EXPECT_EQ(squareAt(map, -11, 20, 0), nullptr) << "one before the left edge";
    EXPECT_EQ(squareAt(map, 19, 40, 0), nullptr) << "one past the bottom edge";
    EXPECT_EQ(squareAt(map, -10, 19, 0), nullptr) << "one above the top edge";
    for (int32_t z : {8, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(squareAt(map, -10, 20, z), nullptr) << z;
        EXPECT_EQ(squareAtWindow(map, 0, 0, z), nullptr) << z;
    }
    for (int32_t v : {INT_MIN, INT_MAX}) {
        EXPECT_EQ(squareAt(map, v, 20, 0), nullptr);
        EXPECT_EQ(squareAt(map, -10, v, 0), nullptr);
    }
    EXPECT_EQ(squareAtWindow(map, 0, 0, 0), squareOf(*first, 0, 0, 0));
    EXPECT_EQ(squareAtWindow(map, 29, 19, 0), squareOf(*last, 9, 9, 0));
    EXPECT_EQ(squareAtWindow(map, 10, 0, 0), nullptr);
}

// levelPlaced: a chunk with a square that names another position counts against its level
// while it holds a slot (through installs, scrolls, replacement, refreshes and resetOrigin), and
// no level counts as placed until the window origin follows the map's first column and row.
TEST_F(ChunkMapTest, ALevelIsPlacedWhileNoChunkInTheWindowHoldsAMisplacedSquareOnIt) {
    makeState(0, 0, 3, 2);
    fillWindow();
    Chunk* odd = makeChunk(1, 0, {{0, 0, 0}, {2, 3, 1}});
    squareOf(*odd, 2, 3, 1)->x += 1;
    place(odd);  // replaces the one-square chunk of column 1
    EXPECT_TRUE(levelPlaced(map, 0));
    EXPECT_FALSE(levelPlaced(map, 1));
    refreshChunkCells(map, 1, 0);  // counted once however often its cells are refreshed
    squareOf(*odd, 2, 3, 1)->x -= 1;
    refreshChunkCells(map, 1, 0);
    EXPECT_TRUE(levelPlaced(map, 1));
    squareOf(*odd, 2, 3, 1)->z = 2;  // on level 1's cells, naming level 2
    refreshChunkCells(map, 1, 0);
    scrollRight(map, returned);  // the odd chunk moves to column 0
    EXPECT_FALSE(levelPlaced(map, 0)) << "the origin has not followed the scroll yet";
    updateWindowOrigin(map);
    EXPECT_TRUE(levelPlaced(map, 0));
    EXPECT_FALSE(levelPlaced(map, 1));
    scrollRight(map, returned);  // and leaves
    updateWindowOrigin(map);
    EXPECT_TRUE(levelPlaced(map, 1));
    place(makeChunk(2, 0, {{0, 0, 0}, {0, 0, 1}}));  // column 0 now
    squareOf(*chunkAt(map, 0, 0), 0, 0, 1)->y = INT_MIN;
    refreshChunkCells(map, 0, 0);
    EXPECT_FALSE(levelPlaced(map, 1));
    resetOrigin(map, 3, 0, returned);  // a teleport releases it
    updateWindowOrigin(map);
    EXPECT_TRUE(levelPlaced(map, 1));
    makeState(INT_MAX / 10, 0, 3, 2);  // squares past the int range wrap: none is placed
    fillWindow();
    EXPECT_FALSE(levelPlaced(map, 0));
}

// Map origins at the ends of the int range: lookups and placement compare in 64 bits, and
// scrolls past the end wrap instead of overflowing (UBSan checks the arithmetic).
TEST_F(ChunkMapTest, OriginsAtTheEndsOfTheIntRangeNeitherOverflowNorMatchWrongly) {
    makeState(INT_MAX, INT_MIN, 3, 2);
    EXPECT_EQ(getChunk(map, INT_MIN, INT_MIN), nullptr);
    EXPECT_EQ(getChunk(map, INT_MAX, INT_MAX), nullptr);
    Chunk* far = makeChunk(INT_MIN, INT_MIN);  // not column 1: that would need a wrap
    place(far);
    for (const auto& chunk : map.chunks) EXPECT_EQ(chunk, nullptr);
    Chunk* edge = makeChunk(INT_MAX, INT_MIN + 1);
    place(edge);
    EXPECT_EQ(chunkAt(map, 0, 1), edge);
    EXPECT_EQ(getChunk(map, INT_MAX, INT_MIN + 1), edge);
    scrollRight(map, returned);
    EXPECT_EQ(map.minChunkX, INT_MIN);
    scrollUp(map, returned);
    EXPECT_EQ(map.minChunkY, INT_MAX);
    scrollLeft(map, returned);
    scrollDown(map, returned);
    EXPECT_EQ(map.minChunkX, INT_MAX);
    EXPECT_EQ(map.minChunkY, INT_MIN);
}

}  // namespace
}  // namespace lumetra::test
