// Chunk records: 10 x 10 squares on 8 levels, rebuilt whole by the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/limits.h"
#include "world/square.h"

namespace lumetra {

/// One chunk of a player's window. Owned by its InstallChunk command until installed, then by
/// its map slot. Never reused: every rebuild allocates a new chunk.
struct Chunk {
    int32_t chunkX = 0;  ///< world chunk x
    int32_t chunkY = 0;  ///< world chunk y
    /// Square (lx, ly, z) at (lx * 10 + ly) * 8 + z; empty where no square is present.
    std::unique_ptr<Square> squares[CHUNK_SLOTS];
    uint8_t isNew = 1;         ///< set until the first replay that sees it
    uint8_t needsRelight = 0;  ///< light may have reached it in the last full relight
    uint8_t lit = 0;           ///< has been through a completed lighting pass
    int32_t maxLevel = -1;     ///< highest level ever opened; -1 while none
    uint16_t squareCount = 0;  ///< squares present in it, counted when it takes its slot
    /// Its results were the same in the last two passes that computed them, and every square
    /// had reached its darkness goal: while nothing else changes, a pass leaves it as it is.
    uint8_t steady = 0;
    uint8_t torchLit = 0;  ///< a torch lit one of its visible squares in the last such pass
    /// Bit z: some square of level z does not stand at its slot's position (chunkX * 10 + lx,
    /// chunkY * 10 + ly, z, in 64 bits), as squares far from the origin, whose coordinates
    /// wrap, do not. Worked out when the chunk takes its slot; counted in the map's
    /// misplacedChunks while it holds it.
    uint8_t misplacedLevels = 0;
};

/// The slot of square (lx, ly, z), or null when any coordinate is out of range (unsigned test).
inline std::unique_ptr<Square>* squareSlot(Chunk& chunk, int32_t lx, int32_t ly, int32_t z) {
    if (static_cast<uint32_t>(lx) >= uint32_t(CHUNK_SIZE) ||
        static_cast<uint32_t>(ly) >= uint32_t(CHUNK_SIZE) ||
        static_cast<uint32_t>(z) >= uint32_t(LEVELS)) {
        return nullptr;
    }
    return &chunk.squares[(lx * CHUNK_SIZE + ly) * LEVELS + z];
}

/// The square in slot (lx, ly, z), or null.
inline Square* squareOf(Chunk& chunk, int32_t lx, int32_t ly, int32_t z) {
    std::unique_ptr<Square>* slot = squareSlot(chunk, lx, ly, z);
    return slot ? slot->get() : nullptr;
}
inline const Square* squareOf(const Chunk& chunk, int32_t lx, int32_t ly, int32_t z) {
    return squareOf(const_cast<Chunk&>(chunk), lx, ly, z);
}

}  // namespace lumetra
