// The player's line of sight, memoised per viewer square in a line-of-sight cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "traversal/step_result.h"

namespace lumetra {

struct ChunkMap;

constexpr int32_t LOS_SIZE_XY = 200;  ///< offsets -100..99
constexpr int32_t LOS_SIZE_Z = 16;    ///< offsets -8..7
constexpr size_t LOS_CACHE_BYTES = size_t(LOS_SIZE_XY) * LOS_SIZE_XY * LOS_SIZE_Z;
static_assert(LOS_CACHE_BYTES == 640000, "line-of-sight cache is 640,000 bytes");

/// What the lines of sight from one viewer square found so far (a player state's losCache,
/// losCacheDirty and lastPlayerSquare).
struct LosCache {
    /// Per offset from the viewer: 0 no line has reached the square yet, 1 visible, 4 blocked.
    uint8_t entries[LOS_CACHE_BYTES] = {};
    bool dirty = false;  ///< set to clear the cache at the next pass even if the viewer stays
    int32_t lastPlayerSquare[3] = {-1, -1, -1};  ///< the viewer square the entries belong to
};

/// Index of the cache entry for offset (dx, dy, dz); offsets must be in range.
inline size_t losIndex(int32_t dx, int32_t dy, int32_t dz) {
    return (static_cast<size_t>(dx + 100) * LOS_SIZE_XY + static_cast<size_t>(dy + 100)) *
               LOS_SIZE_Z +
           static_cast<size_t>(dz + 8);
}

/// Blocked when the line from the viewer's square to (x, y, z) is blocked, Clear otherwise.
/// Every square the line passes is recorded in the cache.
StepResult lineOfSight(const ChunkMap& map, LosCache& cache, int32_t x, int32_t y, int32_t z,
                       int32_t viewerX, int32_t viewerY, int32_t viewerZ, bool passDoors);

/// Clears the cache when a reset was requested or the viewer moved to another square.
void resetLineOfSightCache(LosCache& cache, int32_t viewerX, int32_t viewerY, int32_t viewerZ);

}  // namespace lumetra
