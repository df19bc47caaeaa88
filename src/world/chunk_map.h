// The chunk map: a player's window of whole chunks, and the square lookups over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "state/player_state.h"
#include "world/chunk.h"

namespace lumetra {

struct PlayerState;
struct Square;

/// The window of chunks around one player. Width and height are fixed for the map's life.
struct ChunkMap {
    PlayerState* state = nullptr;
    int32_t minChunkX = 0;     ///< world chunk x of column 0
    int32_t minChunkY = 0;     ///< world chunk y of row 0
    int32_t widthChunks = 0;   ///< columns [1..655]
    int32_t heightChunks = 0;  ///< rows [1..655]
    std::vector<Chunk*> chunks;     ///< column-major: chunks[cx * heightChunks + cy]
    std::vector<uint8_t> chunkLit;  ///< published lit flags, index cy * widthChunks + cx
    uint8_t dirty = 0;              ///< set by scrolls and resetOrigin
};

ChunkMap* createChunkMap(PlayerState* state, int32_t minChunkX, int32_t minChunkY,
                         int32_t widthChunks, int32_t heightChunks);
/// Frees the map with every chunk, square and object in it.
void destroyChunkMap(ChunkMap* map);

/// The chunk in map column cx, row cy (map-relative; caller keeps them in range).
inline Chunk*& chunkSlotAt(ChunkMap* map, int32_t cx, int32_t cy) {
    return map->chunks[static_cast<size_t>(cx) * map->heightChunks + cy];
}

/// The chunk at world chunk (chunkX, chunkY), or null when empty or outside the map.
Chunk* getChunk(ChunkMap* map, int32_t chunkX, int32_t chunkY);
/// Installs a chunk built on the main thread; releases it when it lies outside the map.
void placeChunk(ChunkMap* map, Chunk* chunk);
/// Sends the chunk's squares to returnedSquares and frees the chunk.
void releaseChunk(ChunkMap* map, Chunk* chunk);
void scrollLeft(ChunkMap* map);
void scrollRight(ChunkMap* map);
void scrollUp(ChunkMap* map);
void scrollDown(ChunkMap* map);
/// Releases every chunk and moves the map's first column and row to (minChunkX, minChunkY).
void resetOrigin(ChunkMap* map, int32_t minChunkX, int32_t minChunkY);

/// The square at window position (wx, wy) on level z; the caller keeps wx, wy inside the window.
/// (Inline: every step of every line walk looks squares up.)
inline Square* squareAtWindow(const PlayerState* state, int32_t wx, int32_t wy, int32_t z) {
    Chunk* chunk = chunkSlotAt(state->chunkMap, wx / CHUNK_SIZE, wy / CHUNK_SIZE);
    if (chunk == nullptr) return nullptr;
    return squareOf(chunk, wx % CHUNK_SIZE, wy % CHUNK_SIZE, z);
}

/// The square at world (x, y, z), or null outside the window, on a bad level or where absent.
inline Square* squareAt(const PlayerState* state, int32_t x, int32_t y, int32_t z) {
    const int64_t wx = int64_t(x) - state->originX;
    const int64_t wy = int64_t(y) - state->originY;
    if (wx < 0 || wx >= state->widthSquares || wy < 0 || wy >= state->heightSquares) {
        return nullptr;
    }
    return squareAtWindow(state, int32_t(wx), int32_t(wy), z);
}

}  // namespace lumetra
