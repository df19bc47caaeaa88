// The player's line of sight, memoised per viewer square in a line-of-sight cache.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "core/limits.h"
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

/// What every line of sight from one viewer square over one window shares, worked out once:
/// the viewer's square, the window's origin and size, each level's squares and step memo, the
/// steps of a near line's window index, and the range of targets whose lines are known to stay
/// in the window and the cache. It reads the map when it is made: it holds while the window's
/// origin, size, levels and squares stay as they were (a pass's sweep, which changes none of
/// them). The cache's generation is read at each walk, so the cache may be reset meanwhile.
struct LosView {
    const ChunkMap* map;
    LosCache* cache;
    int32_t viewerX, viewerY, viewerZ;
    bool passDoors;
    const Square* viewer;  ///< the square at the viewer's position, or null
    bool viewerPlaced;     ///< !passDoors and the viewer's square lies at the viewer's position
    int64_t originX, originY, width, height;
    int64_t viewerIndex;  ///< window index of the viewer's position (when in the window)
    /// losIndex(x - viewerX, y - viewerY, z - viewerZ) is z * 40000 + y * 200 + x + entryBase.
    int64_t entryBase;
    /// Targets at (x, y, z) with x - nearLo[0] < nearSpan[0] (unsigned) and so on: every line
    /// toward them stays in the window and in the cache, as lineBox finds. (All spans zero when
    /// that range cannot be given.)
    int64_t nearLo[3];
    uint64_t nearSpan[3];
    const Square* const* squares[LEVELS];  ///< null for a level without cells
    /// Bit z: !passDoors and every square of level z stands at its position (levelPlaced), so
    /// a walk need not read a square's coordinates to know it is placed.
    uint32_t placedLevels;
    uint32_t* steps[LEVELS];
    int64_t indexStep[2][2][3];  ///< near window index change: [x/y major][step -1/+1][da + 1]
};

/// Fills `view` for the lines of sight from (viewerX, viewerY, viewerZ) over `map`'s window.
void fillLosView(LosView& view, const ChunkMap& map, LosCache& cache, int32_t viewerX,
                 int32_t viewerY, int32_t viewerZ, bool passDoors);

/// The view of the lines of sight from (viewerX, viewerY, viewerZ) over `map`'s window. (The
/// viewer is stored here as well, so that a caller who knows it at compile time, as a
/// benchmark does, has losQuery fold it into its lookups.)
inline LosView makeLosView(const ChunkMap& map, LosCache& cache, int32_t viewerX, int32_t viewerY,
                           int32_t viewerZ, bool passDoors) {
    LosView view;
    fillLosView(view, map, cache, viewerX, viewerY, viewerZ, passDoors);
    view.viewerX = viewerX;
    view.viewerY = viewerY;
    view.viewerZ = viewerZ;
    return view;
}

/// lineOfSight for a target the cache has no answer for yet (entry `target`): walks the line,
/// records every square it passes and then the target.
StepResult walkLineOfSight(const LosView& view, size_t target, int32_t x, int32_t y, int32_t z);

/// What the lookup of a known answer reads, taken from a view into a local of the caller's
/// loop: kept apart from the view, whose address the walks take, these values stay in
/// registers across the loop's stores instead of being read again for every query.
struct LosQuery {
    const LosView* view;
    LosCache* cache;
    int64_t lo[3];   ///< the viewer's position less 100, 100 and 8: the cache's first entry
    int64_t belowZ;  ///< the level below the viewer's when it has cells, else one no level takes
};

inline LosQuery losQuery(const LosView& view) {
    const int64_t below = int64_t(view.viewerZ) - 1;
    return {&view,
            view.cache,
            {int64_t(view.viewerX) - 100, int64_t(view.viewerY) - 100, int64_t(view.viewerZ) - 8},
            below >= 0 && below < LEVELS && view.squares[below] != nullptr ? below : INT64_MIN};
}

/// lineOfSight for a target on the level below the viewer's (LosQuery::belowZ), where a square
/// that links up counts as on the viewer's level. (Out of line: the lookup of a known answer
/// then keeps the target's level as given; and it takes the view, not the query, so that the
/// query's address is never taken and its values stay in registers.)
StepResult lineOfSightBelow(const LosView& view, int32_t x, int32_t y, int32_t z);

/// Blocked when the line from the view's viewer square to (x, y, z) is blocked, Clear
/// otherwise. Every square the line passes is recorded in the cache. (Inline: a pass asks for
/// every square, and most answers are already in the cache.) `below` false: the level below
/// has been looked at already.
inline StepResult lineOfSight(const LosQuery& query, int32_t x, int32_t y, int32_t z,
                              bool below = true) {
    if (below && int64_t(z) == query.belowZ) return lineOfSightBelow(*query.view, x, y, z);

    // The offset from the cache's first entry, as losIndex counts it.
    const uint64_t ox = uint64_t(int64_t(x) - query.lo[0]);
    const uint64_t oy = uint64_t(int64_t(y) - query.lo[1]);
    const uint64_t oz = uint64_t(int64_t(z) - query.lo[2]);
    if (ox >= uint64_t(LOS_SIZE_XY) || oy >= uint64_t(LOS_SIZE_XY) || oz >= uint64_t(LOS_SIZE_Z)) {
        return Blocked;
    }
    const size_t target = size_t((oz * LOS_SIZE_XY + oy) * LOS_SIZE_XY + ox);
    if (const uint8_t known = losAnswer(*query.cache, target)) {
        return static_cast<StepResult>(known - 1);
    }
    return walkLineOfSight(*query.view, target, x, y, z);
}

/// lineOfSight for one query: the view is made for it (when the cache has no answer yet).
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
    return walkLineOfSight(makeLosView(map, cache, viewerX, viewerY, viewerZ, passDoors), target, x,
                           y, z);
}

/// Clears the cache when a reset was requested or the viewer moved to another square.
void resetLineOfSightCache(LosCache& cache, int32_t viewerX, int32_t viewerY, int32_t viewerZ);

}  // namespace lumetra
