// The player's line of sight, memoised per viewer square: every square a line passes is
// recorded in the cache, so that a pass's many lines share their work.
#include "traversal/line_of_sight.h"

#include <cstring>

#include "traversal/line_steps.h"
#include "traversal/step_test.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

// Cache entries: 0 no line has reached the square yet; otherwise the StepResult plus one.
constexpr uint8_t LOS_VISIBLE = 1;
constexpr uint8_t LOS_BLOCKED = 4;

/// Whether an offset from the viewer has an entry in the cache: x and y in -100..99, z in -8..7.
bool inCache(int64_t dx, int64_t dy, int64_t dz) {
    return dx >= -100 && dx <= 99 && dy >= -100 && dy <= 99 && dz >= -8 && dz <= 7;
}

}  // namespace

StepResult lineOfSight(const ChunkMap& map, LosCache& cache, int32_t x, int32_t y, int32_t z,
                       int32_t viewerX, int32_t viewerY, int32_t viewerZ, bool passDoors) {
    // A target one level down on a square that links up is seen as on the viewer's level.
    if (int64_t(z) == int64_t(viewerZ) - 1) {
        const Square* target = squareAt(map, x, y, z);
        if (target != nullptr && (target->flags & LinksUp)) z = viewerZ;
    }

    const int64_t dx = int64_t(x) - viewerX;
    const int64_t dy = int64_t(y) - viewerY;
    const int64_t dz = int64_t(z) - viewerZ;
    if (!inCache(dx, dy, dz)) return Blocked;
    const size_t target = losIndex(int32_t(dx), int32_t(dy), int32_t(dz));
    if (const uint8_t known = losAnswer(cache, target)) return static_cast<StepResult>(known - 1);

    const Square* prev = squareAt(map, viewerX, viewerY, viewerZ);
    uint8_t seen = LOS_VISIBLE;
    LineSteps line;
    beginLine(line, viewerX, viewerY, viewerZ, x, y, z);
    LineBox box;
    if (lineBox(viewerX, viewerY, viewerZ, x, y, z, box) && insideWindow(map, box) &&
        inCache(box.lo[0] - viewerX, box.lo[1] - viewerY, box.lo[2] - viewerZ) &&
        inCache(box.hi[0] - viewerX, box.hi[1] - viewerY, box.hi[2] - viewerZ)) {
        // Every position lies in the window and in the cache: no bounds to test per step.
        const WindowLevels levels(map);
        const int64_t w = map.widthSquares;
        onAxis(line, [&]<LineAxis A>() {
            while (!lineDone(line)) {
                advanceNearLineOn<A>(line);
                const size_t i = size_t((line.y - map.originY) * w + (line.x - map.originX));
                const Square* cur = levels.at(line.z, i);
                if (cur != nullptr && prev != nullptr && seen != LOS_BLOCKED) {
                    if (lineStep(map, cur, i, prev, passDoors) == Blocked) seen = LOS_BLOCKED;
                }
                const size_t entry = losIndex(line.x - viewerX, line.y - viewerY, line.z - viewerZ);
                // The first line to reach a square decides it.
                if (losAnswer(cache, entry) == 0) setLosAnswer(cache, entry, seen);
                prev = cur;
            }
        });
        setLosAnswer(cache, target, seen);
        return seen == LOS_VISIBLE ? Clear : Blocked;
    }
    onAxis(line, [&]<LineAxis A>() {
        while (!lineDone(line)) {
            advanceLineOn<A>(line);
            size_t i = 0;
            const Square* cur = squareAt(map, line.x, line.y, line.z, i);
            if (cur != nullptr && prev != nullptr && seen != LOS_BLOCKED) {
                if (lineStep(map, cur, i, prev, passDoors) == Blocked) seen = LOS_BLOCKED;
            }
            // With negative world coordinates, truncation toward zero can put a position one
            // square past the target's offset, outside the cache: such a position is not
            // recorded.
            const int64_t ox = int64_t(line.x) - viewerX;
            const int64_t oy = int64_t(line.y) - viewerY;
            const int64_t oz = int64_t(line.z) - viewerZ;
            if (inCache(ox, oy, oz)) {
                const size_t entry = losIndex(int32_t(ox), int32_t(oy), int32_t(oz));
                // The first line to reach a square decides it.
                if (losAnswer(cache, entry) == 0) setLosAnswer(cache, entry, seen);
            }
            prev = cur;
        }
    });

    setLosAnswer(cache, target, seen);
    return seen == LOS_VISIBLE ? Clear : Blocked;
}

void clearLosCache(LosCache& cache) {
    if (cache.generation == 63) {
        std::memset(cache.entries, 0, sizeof(cache.entries));
        cache.generation = 1;
    } else {
        cache.generation += 1;
    }
}

void resetLineOfSightCache(LosCache& cache, int32_t viewerX, int32_t viewerY, int32_t viewerZ) {
    int32_t* last = cache.lastPlayerSquare;
    if (!cache.dirty && last[0] == viewerX && last[1] == viewerY && last[2] == viewerZ) {
        return;
    }
    last[0] = viewerX;
    last[1] = viewerY;
    last[2] = viewerZ;
    clearLosCache(cache);
    cache.dirty = false;
}

}  // namespace lumetra
