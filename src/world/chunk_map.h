// The chunk map: a player's window of whole chunks, and the square lookups over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/limits.h"
#include "core/recycle_pool.h"
#include "world/chunk.h"

namespace lumetra {

/// The window of chunks around one player. Width and height are fixed for the map's life.
/// The map's first column and row move with every scroll and teleport; the window origin in
/// squares follows them when the replay settles the window (updateWindowOrigin), so that all
/// lighting of one pass sees one window.
struct ChunkMap {
    int32_t minChunkX = 0;                       ///< world chunk x of column 0
    int32_t minChunkY = 0;                       ///< world chunk y of row 0
    int32_t widthChunks = 0;                     ///< columns [1..655]
    int32_t heightChunks = 0;                    ///< rows [1..655]
    int32_t originX = 0;                         ///< world x of the window's first column [squares]
    int32_t originY = 0;                         ///< world y of the window's first row [squares]
    int32_t widthSquares = 0;                    ///< window width [squares], a multiple of 10
    int32_t heightSquares = 0;                   ///< window height [squares]
    std::vector<std::unique_ptr<Chunk>> chunks;  ///< column-major: chunks[cx * heightChunks + cy]
    std::vector<uint8_t> chunkLit;  ///< published lit flags, index cy * widthChunks + cx
    uint8_t dirty = 0;              ///< set by scrolls and resetOrigin
};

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
/// Moves the window origin to the map's first column and row (minChunk * 10, wrapping).
void updateWindowOrigin(ChunkMap& map);

/// The chunk holding window position (wx, wy); the caller keeps wx, wy inside the window.
inline Chunk* chunkAtWindow(ChunkMap& map, int32_t wx, int32_t wy) {
    return chunkAt(map, wx / CHUNK_SIZE, wy / CHUNK_SIZE);
}
inline const Chunk* chunkAtWindow(const ChunkMap& map, int32_t wx, int32_t wy) {
    return chunkAtWindow(const_cast<ChunkMap&>(map), wx, wy);
}

/// The square at window position (wx, wy) on level z; the caller keeps wx, wy inside the window.
/// (Inline: every step of every line walk looks squares up.)
inline Square* squareAtWindow(ChunkMap& map, int32_t wx, int32_t wy, int32_t z) {
    Chunk* chunk = chunkAtWindow(map, wx, wy);
    return chunk != nullptr ? squareOf(*chunk, wx % CHUNK_SIZE, wy % CHUNK_SIZE, z) : nullptr;
}
inline const Square* squareAtWindow(const ChunkMap& map, int32_t wx, int32_t wy, int32_t z) {
    return squareAtWindow(const_cast<ChunkMap&>(map), wx, wy, z);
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

/// Links the square to its eight same-level neighbours (none outside the window).
void linkNeighbours(ChunkMap& map, Square* square);

}  // namespace lumetra
