// Chunk records: 10 x 10 squares on 8 levels, rebuilt whole by the main thread.
#pragma once

#include <cstdint>

#include "core/limits.h"

namespace lumetra {

struct PlayerState;
struct ChunkMap;
struct Square;


/// One chunk of a player's window. Owned by its InstallChunk command until installed, then by
/// its map slot. Never reused: every rebuild allocates a new chunk.
struct Chunk {
    PlayerState* state = nullptr;
    ChunkMap* map = nullptr;
    int32_t chunkX = 0;                   ///< world chunk x
    int32_t chunkY = 0;                   ///< world chunk y
    Square* squares[CHUNK_SLOTS] = {};    ///< [lx][ly][z] at (lx * 10 + ly) * 8 + z
    uint8_t isNew = 1;                    ///< set until the first replay that sees it
    uint8_t needsRelight = 0;             ///< light may have reached it in the last full relight
    uint8_t lit = 0;                      ///< has been through a completed lighting pass
    int32_t maxLevel = -1;                ///< highest level ever opened; -1 while none
};

/// The slot of square (lx, ly, z), or null when any coordinate is out of range (unsigned test).
inline Square** squareSlot(Chunk* chunk, int32_t lx, int32_t ly, int32_t z) {
    if (static_cast<uint32_t>(lx) > 9u || static_cast<uint32_t>(ly) > 9u ||
        static_cast<uint32_t>(z) > 7u) {
        return nullptr;
    }
    return &chunk->squares[(lx * CHUNK_SIZE + ly) * LEVELS + z];
}

/// The square in slot (lx, ly, z), or null.
inline Square* squareOf(Chunk* chunk, int32_t lx, int32_t ly, int32_t z) {
    Square** slot = squareSlot(chunk, lx, ly, z);
    return slot ? *slot : nullptr;
}

/// Frees a chunk with every square still in it (and their objects).
void freeChunk(Chunk* chunk);

}  // namespace lumetra
