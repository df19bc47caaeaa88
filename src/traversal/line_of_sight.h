// The player's line of sight, memoised per viewer square in a line-of-sight cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "traversal/step_result.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

constexpr int32_t LOS_SIZE_XY = 200;  ///< offsets -100..99
constexpr int32_t LOS_SIZE_Z = 16;    ///< offsets -8..7
constexpr size_t LOS_CACHE_BYTES = size_t(LOS_SIZE_XY) * LOS_SIZE_XY * LOS_SIZE_Z;
static_assert(LOS_CACHE_BYTES == 640000, "line-of-sight cache is 640,000 bytes");

/// What the lines of sight from one viewer square found so far (a player state's losCache,
/// losCacheDirty and lastPlayerSquare). Each entry holds an answer stamped with the generation
/// it was found in; clearing the cache starts a new generation, so that entries of older ones
/// read as empty without 640,000 bytes being written each time the viewer moves.
struct LosCache {
    uint8_t entries[LOS_CACHE_BYTES] = {};  ///< generation << 2 | answer (1 visible, 2 blocked)
    uint8_t generation = 1;                 ///< 1..63; entries of other generations are empty
    bool dirty = false;  ///< set to clear the cache at the next pass even if the viewer stays
    int32_t lastPlayerSquare[3] = {-1, -1, -1};  ///< the viewer square the entries belong to
};

/// The answer recorded at entry i: 0 none yet, 1 visible, 4 blocked (a StepResult plus one).
inline uint8_t losAnswer(const LosCache& cache, size_t i) {
    const uint8_t e = cache.entries[i];
    if ((e >> 2) != cache.generation) return 0;
    return (e & 3u) == 1 ? 1 : 4;
}
/// Records answer 1 (visible) or 4 (blocked) at entry i.
inline void setLosAnswer(LosCache& cache, size_t i, uint8_t answer) {
    cache.entries[i] = uint8_t((cache.generation << 2) | (answer == 1 ? 1u : 2u));
}
/// Forgets every entry.
void clearLosCache(LosCache& cache);

/// Index of the cache entry for offset (dx, dy, dz); offsets must be in range. One level after
/// the other, each in rows of x: a line stays on a level or changes it rarely, so the entries
/// it records lie in one 40,000-byte plane, and along x side by side.
inline size_t losIndex(int32_t dx, int32_t dy, int32_t dz) {
    return (static_cast<size_t>(dz + 8) * LOS_SIZE_XY + static_cast<size_t>(dy + 100)) *
               LOS_SIZE_XY +
           static_cast<size_t>(dx + 100);
}

/// Whether an offset from the viewer has an entry in the cache: x and y in -100..99, z in -8..7.
inline bool inLosCache(int64_t dx, int64_t dy, int64_t dz) {
    return dx >= -100 && dx <= 99 && dy >= -100 && dy <= 99 && dz >= -8 && dz <= 7;
}

/// lineOfSight for a target the cache has no answer for yet (entry `target`): walks the line,
/// records every square it passes and then the target.
StepResult walkLineOfSight(const ChunkMap& map, LosCache& cache, size_t target, int32_t x,
                           int32_t y, int32_t z, int32_t viewerX, int32_t viewerY, int32_t viewerZ,
                           bool passDoors);

/// Blocked when the line from the viewer's square to (x, y, z) is blocked, Clear otherwise.
/// Every square the line passes is recorded in the cache. (Inline: a pass asks for every
/// square, and most answers are already in the cache.)
inline StepResult lineOfSight(const ChunkMap& map, LosCache& cache, int32_t x, int32_t y, int32_t z,
                              int32_t viewerX, int32_t viewerY, int32_t viewerZ, bool passDoors) {
    // A target one level down on a square that links up is seen as on the viewer's level.
    if (int64_t(z) == int64_t(viewerZ) - 1) {
        const Square* target = squareAt(map, x, y, z);
        if (target != nullptr && (target->flags & LinksUp)) z = viewerZ;
    }

    const int64_t dx = int64_t(x) - viewerX;
    const int64_t dy = int64_t(y) - viewerY;
    const int64_t dz = int64_t(z) - viewerZ;
    if (!inLosCache(dx, dy, dz)) return Blocked;
    const size_t target = losIndex(int32_t(dx), int32_t(dy), int32_t(dz));
    if (const uint8_t known = losAnswer(cache, target)) return static_cast<StepResult>(known - 1);
    return walkLineOfSight(map, cache, target, x, y, z, viewerX, viewerY, viewerZ, passDoors);
}

/// Clears the cache when a reset was requested or the viewer moved to another square.
void resetLineOfSightCache(LosCache& cache, int32_t viewerX, int32_t viewerY, int32_t viewerZ);

}  // namespace lumetra
