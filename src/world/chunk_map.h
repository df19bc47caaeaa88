// The chunk map: a player's window of whole chunks, and the square lookups over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/limits.h"
#include "core/recycle_pool.h"
#include "world/chunk.h"
#include "world/level_cells.h"
#include "world/square.h"
#include "world/window_index.h"

namespace lumetra {

/// The window of chunks around one player. Width and height are fixed for the map's life.
/// The map's first column and row move with every scroll and teleport; the window origin in
/// squares follows them when the replay settles the window (updateWindowOrigin), so that all
/// lighting of one pass sees one window.
///
/// Origins are kept in 64 bits: chunk coordinates times 10 may lie beyond the 32-bit range of
/// square coordinates, and such a window must not alias another one.
struct ChunkMap {
    int32_t minChunkX = 0;                       ///< world chunk x of column 0
    int32_t minChunkY = 0;                       ///< world chunk y of row 0
    int32_t widthChunks = 0;                     ///< columns [1..655]
    int32_t heightChunks = 0;                    ///< rows [1..655]
    int64_t originX = 0;                         ///< world x of the window's first column [squares]
    int64_t originY = 0;                         ///< world y of the window's first row [squares]
    int32_t widthSquares = 0;                    ///< window width [squares], a multiple of 10
    int32_t heightSquares = 0;                   ///< window height [squares]
    std::vector<std::unique_ptr<Chunk>> chunks;  ///< column-major: chunks[cx * heightChunks + cy]
    std::vector<uint8_t> chunkLit;  ///< published lit flags, index cy * widthChunks + cx
    uint8_t dirty = 0;              ///< set by scrolls and resetOrigin
    /// Counts every change of the chunks in the window: exactly one per scroll, per teleport and
    /// per chunk placed in (or refreshed in) a slot. The lighting pass relies on that exact
    /// count to tell a scroll that brought in a line of chunks and changed nothing else.
    uint32_t version = 0;
    /// The squares of each level by window index, kept in step with the chunk slots; a level
    /// gets its cells when a chunk first reaches it (ensureCells), and levels without cells
    /// have no squares.
    LevelCells cells[LEVELS];
    /// Per level, the chunks in the slots with a square that does not stand at its position
    /// (Chunk::misplacedLevels).
    uint32_t misplacedChunks[LEVELS] = {};
};

/// Whether every square of level z in the window stands at its position: a square at window
/// index i has the coordinates of that position (so a walk that finds it there knows where it
/// is without reading it). Needs the window origin settled on the map's first column and row.
inline bool levelPlaced(const ChunkMap& map, int32_t z) {
    return map.misplacedChunks[z] == 0 && map.originX == int64_t(map.minChunkX) * CHUNK_SIZE &&
           map.originY == int64_t(map.minChunkY) * CHUNK_SIZE;
}

/// A map of empty slots whose first column and row are chunk (minChunkX, minChunkY).
ChunkMap makeChunkMap(int32_t minChunkX, int32_t minChunkY, int32_t widthChunks,
                      int32_t heightChunks);

/// The slot of map column cx, row cy (map-relative; the caller keeps them in range).
inline std::unique_ptr<Chunk>& chunkSlotAt(ChunkMap& map, int32_t cx, int32_t cy) {
    return map.chunks[static_cast<size_t>(cx) * static_cast<size_t>(map.heightChunks) +
                      static_cast<size_t>(cy)];
}
/// The chunk in map column cx, row cy, or null.
inline Chunk* chunkAt(ChunkMap& map, int32_t cx, int32_t cy) {
    return chunkSlotAt(map, cx, cy).get();
}
inline const Chunk* chunkAt(const ChunkMap& map, int32_t cx, int32_t cy) {
    return chunkAt(const_cast<ChunkMap&>(map), cx, cy);
}

/// The element of chunkLit for map column cx, row cy (rows of chunks, like the level blocks).
inline size_t chunkLitIndex(const ChunkMap& map, int64_t cx, int64_t cy) {
    return static_cast<size_t>(cy) * static_cast<size_t>(map.widthChunks) + static_cast<size_t>(cx);
}

/// The chunk at world chunk (chunkX, chunkY), or null when empty or outside the map.
Chunk* getChunk(ChunkMap& map, int32_t chunkX, int32_t chunkY);

/// Installs a chunk built on the main thread in its slot; the chunk it replaces passes on its
/// needsRelight and lit flags. A chunk outside the map (the window moved away since it was
/// recorded) is released instead. Released squares go to `returned`.
void placeChunk(ChunkMap& map, std::unique_ptr<Chunk> chunk, RecyclePool<Square>& returned);
/// Sends the chunk's squares to `returned` and frees the chunk.
void releaseChunk(std::unique_ptr<Chunk> chunk, RecyclePool<Square>& returned);
/// Scrolls: the leaving line is released first, then the others shift by one slot.
void scrollLeft(ChunkMap& map, RecyclePool<Square>& returned);
void scrollRight(ChunkMap& map, RecyclePool<Square>& returned);
void scrollUp(ChunkMap& map, RecyclePool<Square>& returned);
void scrollDown(ChunkMap& map, RecyclePool<Square>& returned);
/// Releases every chunk and moves the map's first column and row to (minChunkX, minChunkY).
void resetOrigin(ChunkMap& map, int32_t minChunkX, int32_t minChunkY,
                 RecyclePool<Square>& returned);
/// Moves the window origin to the map's first column and row (minChunk * 10).
void updateWindowOrigin(ChunkMap& map);

/// The chunk holding window position (wx, wy); the caller keeps wx, wy inside the window.
inline Chunk* chunkAtWindow(ChunkMap& map, int32_t wx, int32_t wy) {
    return chunkAt(map, wx / CHUNK_SIZE, wy / CHUNK_SIZE);
}
inline const Chunk* chunkAtWindow(const ChunkMap& map, int32_t wx, int32_t wy) {
    return chunkAtWindow(const_cast<ChunkMap&>(map), wx, wy);
}

/// The square at window index i on level z, or null; the caller keeps i inside the window.
/// (Inline: every step of every line walk looks squares up.)
inline Square* squareAtIndex(ChunkMap& map, size_t i, int32_t z) {
    if (static_cast<uint32_t>(z) >= uint32_t(LEVELS)) return nullptr;
    const LevelCells& cells = map.cells[z];
    return hasCells(cells) ? cells.squares[i] : nullptr;
}
inline const Square* squareAtIndex(const ChunkMap& map, size_t i, int32_t z) {
    return squareAtIndex(const_cast<ChunkMap&>(map), i, z);
}

/// The square at window position (wx, wy) on level z; the caller keeps wx, wy inside the window.
inline Square* squareAtWindow(ChunkMap& map, int32_t wx, int32_t wy, int32_t z) {
    return squareAtIndex(map, windowIndex(wx, wy, map.widthSquares), z);
}
inline const Square* squareAtWindow(const ChunkMap& map, int32_t wx, int32_t wy, int32_t z) {
    return squareAtWindow(const_cast<ChunkMap&>(map), wx, wy, z);
}

/// The squares of every level of the window by window index, looked up without the level's
/// checks (a level without cells has none).
class WindowLevels {
public:
    explicit WindowLevels(const ChunkMap& map) {
        for (int32_t z = 0; z < LEVELS; ++z) {
            squares_[z] = hasCells(map.cells[z]) ? map.cells[z].squares.data() : nullptr;
        }
    }
    /// The square at window index i on level z, or null (also for levels outside 0..7).
    const Square* at(int32_t z, size_t i) const {
        if (static_cast<uint32_t>(z) >= uint32_t(LEVELS) || squares_[z] == nullptr) return nullptr;
        return squares_[z][i];
    }

private:
    Square* const* squares_[LEVELS];
};

/// The square at world (x, y, z) and its window index, or null outside the window, on a bad
/// level or where absent (index then unset).
inline const Square* squareAt(const ChunkMap& map, int32_t x, int32_t y, int32_t z, size_t& index) {
    const int64_t wx = int64_t(x) - map.originX;
    const int64_t wy = int64_t(y) - map.originY;
    if (wx < 0 || wx >= map.widthSquares || wy < 0 || wy >= map.heightSquares) return nullptr;
    index = windowIndex(wx, wy, map.widthSquares);
    return squareAtIndex(map, index, z);
}

/// The square at world (x, y, z), or null outside the window, on a bad level or where absent.
inline Square* squareAt(ChunkMap& map, int32_t x, int32_t y, int32_t z) {
    const int64_t wx = int64_t(x) - map.originX;
    const int64_t wy = int64_t(y) - map.originY;
    if (wx < 0 || wx >= map.widthSquares || wy < 0 || wy >= map.heightSquares) return nullptr;
    return squareAtWindow(map, int32_t(wx), int32_t(wy), z);
}
inline const Square* squareAt(const ChunkMap& map, int32_t x, int32_t y, int32_t z) {
    return squareAt(const_cast<ChunkMap&>(map), x, y, z);
}

/// The map's window as a rectangle of world squares.
inline SquareRect windowRect(const ChunkMap& map) {
    return {map.originX, map.originY, map.originX + map.widthSquares,
            map.originY + map.heightSquares};
}

/// Whether the rectangle holds the square.
inline bool contains(const SquareRect& rect, const Square* square) {
    return rect.contains(square->x, square->y);
}

/// The window index of a square inside the map's window.
inline size_t windowIndexOf(const ChunkMap& map, const Square* square) {
    return windowIndex(int64_t(square->x) - map.originX, int64_t(square->y) - map.originY,
                       map.widthSquares);
}

/// Whether every square of the window has a 32-bit coordinate. Squares of a window reaching
/// past the range have wrapped coordinates that name no position of it, so the queries answer
/// nothing for such a window.
inline bool windowAddressable(const ChunkMap& map) {
    return windowAddressable(map.originX, map.originY, map.widthSquares, map.heightSquares);
}

/// Gives levels 0 .. levels - 1 their cells where they have none yet (empty); nothing changes
/// when an allocation fails.
void ensureCells(ChunkMap& map, int32_t levels);
/// Bytes the cells of every level hold.
size_t cellBytes(const ChunkMap& map);
/// Brings the cells of the chunk in map column cx, row cy up to date after its squares were
/// changed in place (the engine never does; tests that build worlds square by square do).
void refreshChunkCells(ChunkMap& map, int32_t cx, int32_t cy);

}  // namespace lumetra
