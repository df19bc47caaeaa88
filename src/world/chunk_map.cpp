/*
 * Keeps a ChunkMap's per-level cell arrays (square pointers, room ids, corner and blend sides,
 * step memo) in step with the chunks held in its slots. placeChunk puts a chunk in its slot,
 * sending any squares it replaces to a recycle pool, and fillChunkCells copies the chunk's squares
 * into the cells, recounts its misplaced levels and refreshes the sides of a one-square ring
 * around it. The four scrolls move every slot by one chunk, release the line that falls off, shift
 * every cell array the same way and refresh the sides along both changed edges. Changes to cells
 * bump map.version. originX and originY change only in updateWindowOrigin, which neither the
 * scrolls nor resetOrigin call.
 */
#include "world/chunk_map.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/wrap.h"

namespace lumetra {

namespace {

/// A window rectangle in window positions, [wx0, wx1) x [wy0, wy1).
struct WindowArea {
    // Half-open bounds; after clipping, an area may be empty (wx1 <= wx0), and loops over it then
    // run zero times.
    int64_t wx0, wy0, wx1, wy1;
};

// Clamps each bound to the window without reordering them. For example, chunk column 0 with margin
// 1 gives {-1, -1, 11, 11}, clipped to {0, 0, 11, 11}.
WindowArea clipToWindow(const ChunkMap& map, WindowArea a) {
    return {a.wx0 < 0 ? 0 : a.wx0, a.wy0 < 0 ? 0 : a.wy0,
            a.wx1 > map.widthSquares ? map.widthSquares : a.wx1,
            a.wy1 > map.heightSquares ? map.heightSquares : a.wy1};
}

/// The squares of the chunk in map column cx, row cy, as a window area grown by `margin`.
WindowArea chunkArea(const ChunkMap& map, int32_t cx, int32_t cy, int32_t margin) {
    // Products are taken in 64 bits so that large chunk indexes cannot overflow int32.
    const int64_t x = int64_t(cx) * CHUNK_SIZE, y = int64_t(cy) * CHUNK_SIZE;
    return clipToWindow(map,
                        {x - margin, y - margin, x + CHUNK_SIZE + margin, y + CHUNK_SIZE + margin});
}

/// Neighbour offsets in NeighbourSlot order.
constexpr int32_t kNeighbourOffsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1},
                                             {1, 0},  {1, 1},   {0, 1},  {-1, 1}};

/// Recomputes which neighbours each present square of the area counts toward its corner colours
/// (present, not walled off by the square's own mask, in its room) and which blend sides it
/// blends toward (a present neighbour in its room).
void refreshSides(ChunkMap& map, int32_t z, WindowArea area) {
    LevelCells& cells = map.cells[z];
    // Levels that were never opened have no cells and keep nothing to refresh.
    if (!hasCells(cells)) return;
    const int64_t w = map.widthSquares, h = map.heightSquares;
    for (int64_t wy = area.wy0; wy < area.wy1; ++wy) {
        for (int64_t wx = area.wx0; wx < area.wx1; ++wx) {
            const size_t i = windowIndex(wx, wy, map.widthSquares);
            const Square* square = cells.squares[i];
            if (square == nullptr) continue;
            const int32_t room = cells.roomIds[i];
            uint8_t sameRoom = 0;  // bit k: neighbour k present and in the room
            for (int k = 0; k < 8; ++k) {
                const int64_t nx = wx + kNeighbourOffsets[k][0];
                const int64_t ny = wy + kNeighbourOffsets[k][1];
                // Neighbours outside the window count as absent, so edge squares lose those bits.
                if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
                const size_t n = windowIndex(nx, ny, map.widthSquares);
                // Only a neighbour with the same room id counts; empty cells hold room 0 but also
                // a null square, so they never match.
                if (cells.squares[n] != nullptr && cells.roomIds[n] == room) {
                    sameRoom = uint8_t(sameRoom | (1u << k));
                }
            }
            uint8_t corners = 0;
            for (int k = 0; k < 8; ++k) {
                // A corner bit needs both a same-room neighbour and no wall bit toward it in this
                // square's own mask.
                const uint32_t wall = stepBit(kNeighbourOffsets[k][0], kNeighbourOffsets[k][1], 0);
                if ((sameRoom & (1u << k)) != 0 && (square->blockMask & wall) == 0) {
                    corners = uint8_t(corners | (1u << k));
                }
            }
            // Maps each blend flag of the square to the neighbour slot on that side.
            static constexpr struct {
                uint8_t bit;
                int slot;
            } sides[4] = {
                {BlendLeft, NLeft}, {BlendUp, NUp}, {BlendRight, NRight}, {BlendDown, NDown}};
            uint8_t blend = 0;
            for (const auto& side : sides) {
                // A side blends only if the square asks for it and that neighbour is present in
                // its room.
                if ((square->flags & side.bit) != 0 && (sameRoom & (1u << side.slot)) != 0) {
                    blend = uint8_t(blend | side.bit);
                }
            }
            cells.cornerSides[i] = corners;
            cells.blendSides[i] = blend;
        }
    }
}

/// Forgets the step memo of the area on every level.
void forgetSteps(ChunkMap& map, WindowArea area) {
    // The memo is zeroed on every level with cells, because the changed squares sit on all of
    // them.
    for (LevelCells& cells : map.cells) {
        if (!hasCells(cells)) continue;
        for (int64_t wy = area.wy0; wy < area.wy1; ++wy) {
            // Each row of the area is zeroed from wx0, wx1 - wx0 entries long, which clears
            // STEP_KNOWN in every slot so those steps are worked out again.
            const size_t row = windowIndex(area.wx0, wy, map.widthSquares);
            std::fill_n(cells.steps.begin() + std::ptrdiff_t(row), area.wx1 - area.wx0, 0u);
        }
    }
}

/// After the squares of an area changed: the squares next to them see other neighbours.
void refreshSides(ChunkMap& map, WindowArea area) {
    // Sides are recomputed first, then remembered steps are forgotten, since both depend on the
    // neighbours that changed.
    for (int32_t z = 0; z < LEVELS; ++z) refreshSides(map, z, area);
    forgetSteps(map, area);
}

/// Adds (+1) or removes (-1) a chunk's misplaced levels from the map's counts.
void countMisplaced(ChunkMap& map, const Chunk& chunk, int32_t sign) {
    for (int32_t z = 0; z < LEVELS; ++z) {
        // The sign becomes uint32, so -1 subtracts by unsigned wraparound.
        if (chunk.misplacedLevels & (1u << z)) map.misplacedChunks[z] += uint32_t(sign);
    }
}

/// The levels on which a square of the chunk does not stand at its slot's position.
uint8_t misplacedLevelsOf(const Chunk& chunk) {
    uint8_t levels = 0;
    for (int32_t lx = 0; lx < CHUNK_SIZE; ++lx) {
        for (int32_t ly = 0; ly < CHUNK_SIZE; ++ly) {
            for (int32_t z = 0; z < LEVELS; ++z) {
                const Square* square = squareOf(chunk, lx, ly, z);
                // The expected position is computed in 64 bits, so a square whose stored
                // coordinates wrapped is caught here.
                if (square != nullptr &&
                    (int64_t(square->x) != int64_t(chunk.chunkX) * CHUNK_SIZE + lx ||
                     int64_t(square->y) != int64_t(chunk.chunkY) * CHUNK_SIZE + ly ||
                     square->z != z)) {
                    levels = uint8_t(levels | (1u << z));
                }
            }
        }
    }
    return levels;
}

/// Copies the squares of the chunk in map column cx, row cy (none where the slot is empty) into
/// the cells, then refreshes the sides of its squares and of the ring around it.
void fillChunkCells(ChunkMap& map, int32_t cx, int32_t cy) {
    Chunk* chunk = chunkAt(map, cx, cy);
    // Bumped even when the slot is empty, since emptying cells is also a change.
    map.version += 1;
    if (chunk != nullptr) {
        // Cells are opened up to the chunk's highest level before they are written.
        if (chunk->maxLevel >= 0) ensureCells(map, chunk->maxLevel + 1);
        uint16_t count = 0;
        for (const auto& square : chunk->squares) count = uint16_t(count + (square != nullptr));
        chunk->squareCount = count;
        // Subtracting the old bits before recomputing keeps each level's count right when
        // refreshChunkCells refills a chunk that was already counted.
        countMisplaced(map, *chunk, -1);  // counted already when its squares were refreshed
        chunk->misplacedLevels = misplacedLevelsOf(*chunk);
        countMisplaced(map, *chunk, +1);
    }
    for (int32_t z = 0; z < LEVELS; ++z) {
        LevelCells& cells = map.cells[z];
        if (!hasCells(cells)) continue;
        for (int32_t ly = 0; ly < CHUNK_SIZE; ++ly) {
            for (int32_t lx = 0; lx < CHUNK_SIZE; ++lx) {
                const size_t i = windowIndex(int64_t(cx) * CHUNK_SIZE + lx,
                                             int64_t(cy) * CHUNK_SIZE + ly, map.widthSquares);
                // An empty slot or a missing chunk writes null and room 0, so no stale pointer
                // stays behind in the cells.
                Square* square =
                    chunk != nullptr ? squareOf(const_cast<Chunk&>(*chunk), lx, ly, z) : nullptr;
                cells.squares[i] = square;
                cells.roomIds[i] = square != nullptr ? square->roomId : 0;
            }
        }
    }
    // Margin 1 also refreshes the squares just outside the chunk, whose neighbours inside it may
    // have changed.
    refreshSides(map, chunkArea(map, cx, cy, 1));
}

/// Moves every cell by (dx, dy) window positions; cells moved in from outside are empty.
template <class T>
void shiftArray(std::vector<T>& a, int64_t w, int64_t h, int64_t dx, int64_t dy) {
    if (dy != 0) {
        // Rows that survive the shift. For example, h = 30 and dy = 10 give 20 rows: rows 0..19
        // move to 10..29, and rows 0..9 are cleared.
        const int64_t rows = h - (dy < 0 ? -dy : dy);
        T* base = a.data();
        if (rows > 0) {
            if (dy > 0) {
                // memmove, because source and destination overlap.
                std::memmove(base + dy * w, base, size_t(rows * w) * sizeof(T));
                std::fill(base, base + dy * w, T{});
            } else {
                std::memmove(base, base - dy * w, size_t(rows * w) * sizeof(T));
                std::fill(base + rows * w, base + h * w, T{});
            }
        } else {
            // A shift of at least the full height leaves nothing, so every cell is cleared.
            std::fill(a.begin(), a.end(), T{});
        }
    }
    if (dx != 0) {
        const int64_t cols = w - (dx < 0 ? -dx : dx);
        // Columns shift within each row separately, so no value moves into a neighbouring row.
        for (int64_t r = 0; r < h; ++r) {
            T* row = a.data() + r * w;
            if (cols <= 0) {
                std::fill(row, row + w, T{});
            } else if (dx > 0) {
                std::memmove(row + dx, row, size_t(cols) * sizeof(T));
                std::fill(row, row + dx, T{});
            } else {
                std::memmove(row, row - dx, size_t(cols) * sizeof(T));
                std::fill(row + cols, row + w, T{});
            }
        }
    }
}

/// After a scroll by one chunk: the cells follow their chunks, the line that came in is empty,
/// and the squares next to it and along the opposite edge lost neighbours.
void shiftCells(ChunkMap& map, int32_t dcx, int32_t dcy) {
    map.version += 1;
    const int64_t w = map.widthSquares, h = map.heightSquares;
    const int64_t dx = int64_t(dcx) * CHUNK_SIZE, dy = int64_t(dcy) * CHUNK_SIZE;
    for (LevelCells& cells : map.cells) {
        if (!hasCells(cells)) continue;
        shiftArray(cells.squares, w, h, dx, dy);
        shiftArray(cells.roomIds, w, h, dx, dy);
        shiftArray(cells.cornerSides, w, h, dx, dy);
        shiftArray(cells.blendSides, w, h, dx, dy);
        // The step memo moves with its squares; refreshSides below forgets it only along the
        // changed edges.
        shiftArray(cells.steps, w, h, dx, dy);
    }
    if (dx > 0) {  // the first columns are new: the column after them and the last one changed
        // For example, w = 30 and dx = 10 refresh column 10, now next to the empty columns, and
        // column 29, whose right neighbours were shifted out.
        refreshSides(map, clipToWindow(map, {dx, 0, dx + 1, h}));
        refreshSides(map, clipToWindow(map, {w - 1, 0, w, h}));
    } else if (dx < 0) {
        refreshSides(map, clipToWindow(map, {w + dx - 1, 0, w + dx, h}));
        refreshSides(map, clipToWindow(map, {0, 0, 1, h}));
    } else if (dy > 0) {
        refreshSides(map, clipToWindow(map, {0, dy, w, dy + 1}));
        refreshSides(map, clipToWindow(map, {0, h - 1, w, h}));
    } else if (dy < 0) {
        refreshSides(map, clipToWindow(map, {0, h + dy - 1, w, h + dy}));
        refreshSides(map, clipToWindow(map, {0, 0, w, 1}));
    }
}

}  // namespace

ChunkMap makeChunkMap(int32_t minChunkX, int32_t minChunkY, int32_t widthChunks,
                      int32_t heightChunks) {
    // Only level 0 gets cells here; higher levels get them through ensureCells when a chunk uses
    // them.
    ChunkMap map;
    map.minChunkX = minChunkX;
    map.minChunkY = minChunkY;
    map.widthChunks = widthChunks;
    map.heightChunks = heightChunks;
    map.widthSquares = widthChunks * CHUNK_SIZE;
    map.heightSquares = heightChunks * CHUNK_SIZE;
    const size_t count = size_t(widthChunks) * size_t(heightChunks);
    map.chunks.resize(count);
    map.chunkLit.assign(count, 0);
    updateWindowOrigin(map);
    ensureCells(map, 1);
    return map;
}

// Existing levels are left as they are; at most LEVELS levels are opened however large `levels`
// is.
void ensureCells(ChunkMap& map, int32_t levels) {
    const size_t n = size_t(map.widthSquares) * size_t(map.heightSquares);
    for (int32_t z = 0; z < levels && z < LEVELS; ++z) {
        if (hasCells(map.cells[z])) continue;
        LevelCells cells;
        cells.squares.assign(n, nullptr);
        cells.roomIds.assign(n, 0);
        cells.cornerSides.assign(n, 0);
        cells.blendSides.assign(n, 0);
        cells.steps.assign(n, 0);
        map.cells[z] = std::move(cells);
    }
}

size_t cellBytes(const ChunkMap& map) {
    size_t bytes = 0;
    for (const LevelCells& cells : map.cells) {
        // Capacity rather than size is counted, so the figure reflects memory actually reserved.
        bytes += cells.squares.capacity() * sizeof(Square*) +
                 cells.roomIds.capacity() * sizeof(int32_t) + cells.cornerSides.capacity() +
                 cells.blendSides.capacity() + cells.steps.capacity() * sizeof(uint32_t);
    }
    return bytes;
}

void refreshChunkCells(ChunkMap& map, int32_t cx, int32_t cy) {
    // Re-reads a chunk that is already in its slot, after its squares changed.
    fillChunkCells(map, cx, cy);
}

Chunk* getChunk(ChunkMap& map, int32_t chunkX, int32_t chunkY) {
    const int64_t cx = int64_t(chunkX) - map.minChunkX;
    const int64_t cy = int64_t(chunkY) - map.minChunkY;
    // World chunk coordinates outside the window give null rather than a wrapped slot.
    if (cx < 0 || cx >= map.widthChunks || cy < 0 || cy >= map.heightChunks) return nullptr;
    return chunkAt(map, int32_t(cx), int32_t(cy));
}

void releaseChunk(std::unique_ptr<Chunk> chunk, RecyclePool<Square>& returned) {
    for (int32_t lx = 0; lx < CHUNK_SIZE; ++lx) {
        for (int32_t ly = 0; ly < CHUNK_SIZE; ++ly) {
            // Only levels up to maxLevel are visited; a chunk with maxLevel -1 releases no
            // squares. The chunk itself is destroyed when its unique_ptr leaves scope.
            for (int32_t z = 0; z <= chunk->maxLevel && z < LEVELS; ++z) {
                std::unique_ptr<Square>& slot = *squareSlot(*chunk, lx, ly, z);
                if (slot != nullptr) returned.push_back(std::move(slot));  // objects stay on it
            }
        }
    }
}

void placeChunk(ChunkMap& map, std::unique_ptr<Chunk> chunk, RecyclePool<Square>& returned) {
    const int64_t cx = int64_t(chunk->chunkX) - map.minChunkX;
    const int64_t cy = int64_t(chunk->chunkY) - map.minChunkY;
    // A chunk outside the window is not placed, but its squares still go to the pool.
    if (cx < 0 || cx >= map.widthChunks || cy < 0 || cy >= map.heightChunks) {
        releaseChunk(std::move(chunk), returned);
        return;
    }
    std::unique_ptr<Chunk>& slot = chunkSlotAt(map, int32_t(cx), int32_t(cy));
    if (slot != nullptr) {
        // The replacement inherits the old chunk's relight and lit state, so placing it does not
        // lose a pending relight.
        chunk->needsRelight = slot->needsRelight;
        chunk->lit = slot->lit;
        // The old chunk's misplaced levels leave the counts before it is released.
        countMisplaced(map, *slot, -1);
        releaseChunk(std::move(slot), returned);
    }
    // The slot must hold the new chunk before fillChunkCells, which reads it back through chunkAt.
    slot = std::move(chunk);
    fillChunkCells(map, int32_t(cx), int32_t(cy));
}

namespace {

void releaseSlot(ChunkMap& map, int32_t cx, int32_t cy, RecyclePool<Square>& returned) {
    std::unique_ptr<Chunk>& slot = chunkSlotAt(map, cx, cy);
    if (slot != nullptr) {
        // The released chunk's misplaced levels leave the map's counts before its squares go to
        // the pool.
        countMisplaced(map, *slot, -1);
        releaseChunk(std::move(slot), returned);
    }
}

}  // namespace

void scrollLeft(ChunkMap& map, RecyclePool<Square>& returned) {
    const int32_t w = map.widthChunks;
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        // The column that falls off is released first, before the moves overwrite it.
        releaseSlot(map, w - 1, cy, returned);
        // Runs from high to low, so each source is read before it is overwritten; column 0 ends up
        // with a moved-from null slot.
        for (int32_t cx = w - 1; cx >= 1; --cx) {
            chunkSlotAt(map, cx, cy) = std::move(chunkSlotAt(map, cx - 1, cy));
        }
    }
    // Cells shift by one chunk to the right, the same way the slots moved.
    shiftCells(map, 1, 0);
    map.minChunkX = wrap32(int64_t(map.minChunkX) - 1);
    map.dirty = 1;
}

void scrollRight(ChunkMap& map, RecyclePool<Square>& returned) {
    const int32_t w = map.widthChunks;
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        releaseSlot(map, 0, cy, returned);
        // Runs from low to high for the same reason; the last column is left null.
        for (int32_t cx = 0; cx <= w - 2; ++cx) {
            chunkSlotAt(map, cx, cy) = std::move(chunkSlotAt(map, cx + 1, cy));
        }
    }
    shiftCells(map, -1, 0);
    map.minChunkX = wrap32(int64_t(map.minChunkX) + 1);
    map.dirty = 1;
}

void scrollUp(ChunkMap& map, RecyclePool<Square>& returned) {
    const int32_t h = map.heightChunks;
    for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
        // The bottom row is released, and slots move down from high cy to low.
        releaseSlot(map, cx, h - 1, returned);
        for (int32_t cy = h - 1; cy >= 1; --cy) {
            chunkSlotAt(map, cx, cy) = std::move(chunkSlotAt(map, cx, cy - 1));
        }
    }
    shiftCells(map, 0, 1);
    map.minChunkY = wrap32(int64_t(map.minChunkY) - 1);
    map.dirty = 1;
}

void scrollDown(ChunkMap& map, RecyclePool<Square>& returned) {
    const int32_t h = map.heightChunks;
    for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
        // The top row is released, and slots move up; row h - 1 is left null.
        releaseSlot(map, cx, 0, returned);
        for (int32_t cy = 0; cy <= h - 2; ++cy) {
            chunkSlotAt(map, cx, cy) = std::move(chunkSlotAt(map, cx, cy + 1));
        }
    }
    shiftCells(map, 0, -1);
    map.minChunkY = wrap32(int64_t(map.minChunkY) + 1);
    map.dirty = 1;
}

void resetOrigin(ChunkMap& map, int32_t minChunkX, int32_t minChunkY,
                 RecyclePool<Square>& returned) {
    // Every chunk's squares go to the pool and its misplaced levels leave the counts.
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) releaseSlot(map, cx, cy, returned);
    }
    for (LevelCells& cells : map.cells) {
        // Only square pointers are emptied; room ids, sides and steps stay as they were.
        std::fill(cells.squares.begin(), cells.squares.end(), nullptr);
    }
    map.version += 1;
    map.minChunkX = minChunkX;
    map.minChunkY = minChunkY;
    map.dirty = 1;
}

void updateWindowOrigin(ChunkMap& map) {
    // The world square at window position (0, 0), in 64 bits, since minChunk times CHUNK_SIZE can
    // pass the int32 range.
    map.originX = int64_t(map.minChunkX) * CHUNK_SIZE;
    map.originY = int64_t(map.minChunkY) * CHUNK_SIZE;
}

}  // namespace lumetra
