// The player's line of sight, memoised per viewer square: every square a line passes is
// recorded in the cache, so that a pass's many lines share their work.
#include "traversal/line_of_sight.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/limits.h"
#include "traversal/line_steps.h"
#include "traversal/step_test.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

// Cache entries: 0 no line has reached the square yet; otherwise the StepResult plus one.
constexpr uint8_t LOS_VISIBLE = 1;
constexpr uint8_t LOS_BLOCKED = 4;

/// Whether `square` lies at (x, y, z). Its x and y are read as one 64-bit value and compared
/// with the two packed in registers: compared one by one, the compiler packs them through the
/// stack, and the wide read of two narrow stores waits for them.
inline bool standsAt(const Square* square, int32_t x, int32_t y, int32_t z) {
    static_assert(offsetof(Square, y) == offsetof(Square, x) + sizeof(int32_t));
    static_assert(std::endian::native == std::endian::little);
    uint64_t xy;
    std::memcpy(&xy, &square->x, sizeof xy);
    return xy == (uint64_t(uint32_t(x)) | uint64_t(uint32_t(y)) << 32) && square->z == z;
}

/// Entry `e` as it stays when a line reaches its square: as it was when a line of this
/// generation (`stamp`, the generation shifted to the entry's high bits) reached the square
/// first, else `answer`. Worked out without a branch: whether a line came first is as good as
/// random along a line, and a mispredicted branch costs more than the arithmetic.
inline uint8_t firstAnswer(uint8_t e, uint32_t stamp, uint8_t answer) {
    const uint32_t keep = 0u - uint32_t((e ^ stamp) <= 3u);  // all ones to keep e
    return uint8_t(answer ^ ((e ^ answer) & keep));
}

/// The rest of a near line (lineBox) after a blocked step: every position it still reaches is
/// recorded blocked unless a line reached it first. A position's cache entry is its major
/// coordinate, first and second minor ones times the entry's strides along their axes, plus
/// `base`: the major part moves by a fixed stride per step, and the minor coordinates, within
/// the cache, truncate with a plain conversion. (A planar line's level is in `base`.)
template <LineAxis A, bool Planar>
[[gnu::noinline]] void blockedTail(uint8_t* entries, uint32_t generation, LineSteps line,
                                   int64_t base) {
    constexpr int64_t LEVEL = int64_t(LOS_SIZE_XY) * LOS_SIZE_XY, ROW = LOS_SIZE_XY;
    constexpr int64_t majorStride = A == AxisX ? 1 : A == AxisY ? ROW : LEVEL;
    constexpr int64_t strideA = A == AxisX ? ROW : 1;  // x for a y- or z-major line, else y
    constexpr int64_t strideB = Planar ? 0 : A == AxisZ ? ROW : LEVEL;
    const uint32_t stamp = generation << 2;
    const uint8_t blocked = uint8_t(stamp | 2);
    const int64_t stride = line.step * majorStride;
    // The major part is kept as an address, so that a position's entry is one addition away:
    // the parts alone may lie outside the cache (they are world coordinates), their sum never,
    // hence an integer address that wraps alike on every target rather than a pointer.
    uintptr_t major = uintptr_t(entries) + uintptr_t(line.major * majorStride + base);
    float minorA = line.minorA, minorB = line.minorB;
    for (int64_t n = line.step * (line.majorEnd - line.major); n > 0; --n) {
        major += uintptr_t(stride);
        minorA = minorA + line.incA;
        int64_t minor = int64_t(minorA) * strideA;
        if constexpr (!Planar) {
            minorB = minorB + line.incB;
            minor += int64_t(minorB) * strideB;
        }
        uint8_t& e = *reinterpret_cast<uint8_t*>(major + uintptr_t(minor));
        e = firstAnswer(e, stamp, blocked);
    }
}

/// 4 * NeighbourSlot of the step back from a same-level step of a line along x (or y) that
/// moves its major coordinate by -1 or +1 and the minor one by da: [x/y major][step][da + 1].
constexpr auto STEP_SHIFT = [] {
    std::array<std::array<std::array<uint32_t, 3>, 2>, 2> shift{};
    for (int axis = 0; axis < 2; ++axis) {
        for (int s = 0; s < 2; ++s) {
            const int back = s == 0 ? 1 : -1;  // along the major axis
            for (int da = -1; da <= 1; ++da) {
                const int slot =
                    axis == 0 ? STEP_SLOT[1 - da][back + 1] : STEP_SLOT[back + 1][1 - da];
                shift[axis][s][da + 1] = uint32_t(4 * slot);
            }
        }
    }
    return shift;
}();

/// The cache entry's change for such a step: [x/y major][step][da + 1].
constexpr auto ENTRY_STEP = [] {
    std::array<std::array<std::array<int64_t, 3>, 2>, 2> step{};
    for (int axis = 0; axis < 2; ++axis) {
        const int64_t major = axis == 0 ? 1 : LOS_SIZE_XY, minor = axis == 0 ? LOS_SIZE_XY : 1;
        for (int s = 0; s < 2; ++s) {
            for (int64_t da = -1; da <= 1; ++da)
                step[axis][s][da + 1] = (2 * s - 1) * major + da * minor;
        }
    }
    return step;
}();

/// Walks a line from the viewer square (`prev`, null when absent) and records every position it
/// reaches; returns what it found for the target. `Near`: the line is known to stay in the window
/// and in the cache (lineBox), so positions are neither clipped to the window nor to the cache.
/// `Planar`: the line has no level delta, so its level coordinate never changes: the squares and
/// the step memo of its level are looked up once.
///
/// Everything a step reads of the map and the cache is taken into locals once per line: the
/// cache entries are bytes, and a store through a byte pointer would otherwise make the
/// compiler read the map's fields and the cache's generation again after every recorded
/// position. (Kept out of line: one loop per function keeps its values in registers.)
template <LineAxis A, bool Near, bool Planar>
[[gnu::noinline]] uint8_t walkSight(const LosView& view, const LineSteps& start) {
    LineSteps line = start;  // in registers: blockedTail is handed a copy
    const ChunkMap& map = *view.map;
    const int32_t viewerX = view.viewerX, viewerY = view.viewerY, viewerZ = view.viewerZ;
    const bool passDoors = view.passDoors;
    const Square* prev = view.viewer;
    // The squares and step memo of level z (null where it has none), and whether every square
    // of it stands at its position.
    const auto levelCells = [&view](int32_t z, const Square* const*& squares, uint32_t*& steps,
                                    bool& placed) {
        squares = nullptr;
        steps = nullptr;
        placed = false;
        if (static_cast<uint32_t>(z) < uint32_t(LEVELS)) {
            squares = view.squares[z];
            steps = view.steps[z];
            placed = (view.placedLevels >> z) & 1u;
        }
    };
    // A planar line's level: its level coordinate never changes, and truncates to the viewer's
    // level (or to the one above it for a negative level, as truncation goes toward zero).
    const int32_t planeZ = Planar ? truncToInt32(line.minorB) : 0;
    // The squares and step memo of the level the line is on: a planar line's throughout, and a
    // line that changes level looks them up again only when it does (at first the viewer's).
    const Square* const* levelSquares;
    uint32_t* levelSteps;
    bool levelAllPlaced;
    levelCells(Planar ? planeZ : viewerZ, levelSquares, levelSteps, levelAllPlaced);
    const int64_t originX = view.originX, originY = view.originY;
    const int64_t width = view.width, height = view.height;
    uint8_t* const entries = view.cache->entries;
    const uint32_t generation = view.cache->generation;
    const uint32_t stamp = generation << 2;
    const int64_t entryBase = view.entryBase;

    // Records `seen` at the line's position unless a line reached it first (the first line to
    // reach a square decides it). With negative world coordinates, truncation toward zero can
    // put a position of a clipped line one square past the target's offset, outside the cache:
    // such a position is not recorded.
    const auto record = [&](uint8_t seen) {
        size_t entry;
        if constexpr (Near) {
            const int64_t z = Planar ? planeZ : line.z;
            entry = size_t(z * (LOS_SIZE_XY * LOS_SIZE_XY) + int64_t(line.y) * LOS_SIZE_XY +
                           line.x + entryBase);
        } else {
            const int64_t ox = int64_t(line.x) - viewerX;
            const int64_t oy = int64_t(line.y) - viewerY;
            const int64_t oz = int64_t(Planar ? planeZ : line.z) - viewerZ;
            if (!inLosCache(ox, oy, oz)) return;
            entry = losIndex(int32_t(ox), int32_t(oy), int32_t(oz));
        }
        uint8_t& e = entries[entry];
        e = firstAnswer(e, stamp, uint8_t(stamp | (seen == LOS_VISIBLE ? 1 : 2)));
    };
    const auto advance = [&] {
        if constexpr (Near) {
            advanceNearLineOn<A>(line);
        } else {
            advanceLineOn<A>(line);
        }
    };

    // The step test of lineStep looks at the two squares' own coordinates. Where both squares
    // lie at the positions they were found at ("placed", as every square of an engine window
    // does), those are the line's positions: the major coordinate moved by `step` and the
    // first minor one by da, so a same-level step is remembered in the memo nibble given by
    // da alone. Any other step goes to lineStep, and so does every step when doors may be
    // passed (lineStep keeps no memo for those): no square counts as placed then. On a level
    // whose squares all stand at their positions (LosView::placedLevels), a square found is
    // placed without its coordinates being read.
    // (The walk's tables are copied into locals: read through pointers kept on the stack, each
    // step would wait for two loads in a row.)
    uint32_t shift[3];
    std::memcpy(shift, STEP_SHIFT[A == AxisY][line.step > 0].data(), sizeof shift);
    const auto minorA = [&] { return A == AxisX ? line.y : line.x; };
    int32_t prevA = A == AxisX ? viewerY : viewerX;  // prev's position: the viewer's square
    int32_t prevZ = viewerZ;
    bool prevPlaced = view.viewerPlaced;
    // Near, the window index and the cache entry of the line's position follow its steps: the
    // major coordinate moves by `step` and the first minor one by da. (They are worked out
    // afresh when it moves further: the first step of a line from negative coordinates can land
    // two rows from the viewer's square, as truncation goes toward zero.)
    int64_t indexStep[3] = {}, entryStep[3] = {};  // their changes for da = -1, 0, +1
    int64_t at = 0, atEntry = 0;                   // the viewer's square's, then the position's
    if constexpr (Near && A != AxisZ) {
        std::memcpy(indexStep, view.indexStep[A == AxisY][line.step > 0], sizeof indexStep);
        std::memcpy(entryStep, ENTRY_STEP[A == AxisY][line.step > 0].data(), sizeof entryStep);
        at = view.viewerIndex;
        atEntry = int64_t(losIndex(0, 0, (Planar ? planeZ : viewerZ) - viewerZ));
    }
    while (!lineDone(line)) {
        if constexpr (Near && A != AxisZ) {
            // The steps of the common kind in a row: from a placed square on a placed level to
            // a square on the same level one row or column over at most, with a remembered
            // result that does not block. Each is taken here and committed to the line once it
            // is known to be of that kind; the first of any other kind is left to the general
            // step below, which takes it from the same state by the same arithmetic.
            if (prevPlaced && levelAllPlaced) {
                int64_t major = line.major;
                float nextA = line.minorA, nextB = line.minorB;
                while (major != line.majorEnd) {
                    const float a = nextA + line.incA;
                    const float b = Planar ? nextB : nextB + line.incB;
                    if (!Planar && static_cast<int32_t>(b) != prevZ) break;
                    const int32_t minor = static_cast<int32_t>(a);
                    const uint64_t k = uint64_t(int64_t(minor) - prevA + 1);  // da + 1
                    if (k > 2) break;
                    const int64_t next = at + indexStep[k];
                    const Square* square = levelSquares[next];
                    if (square == nullptr) break;
                    const uint32_t nibble = levelSteps[next] >> shift[k];
                    if ((nibble & STEP_KNOWN) == 0 || (nibble & 0x7u) == Blocked) break;
                    major += line.step;
                    nextA = a;
                    nextB = b;
                    at = next;
                    atEntry += entryStep[k];
                    prevA = minor;
                    prev = square;
                    uint8_t& e = entries[atEntry];
                    e = firstAnswer(e, stamp, uint8_t(stamp | 1));
                }
                line.major = major;
                line.minorA = nextA;
                line.minorB = nextB;
                if (lineDone(line)) break;
            }
        }
        advance();
        const int32_t z = Planar ? planeZ : line.z;
        if constexpr (!Planar) {
            if (z != prevZ) levelCells(z, levelSquares, levelSteps, levelAllPlaced);
        }
        const Square* cur = nullptr;
        size_t i = 0;
        const int64_t wx = int64_t(line.x) - originX;
        const int64_t wy = int64_t(line.y) - originY;
        if (Near || (wx >= 0 && wx < width && wy >= 0 && wy < height)) {
            if constexpr (Near && A != AxisZ) {
                const int64_t da = int64_t(minorA()) - prevA;
                if (da >= -1 && da <= 1) {
                    at += indexStep[da + 1];
                    atEntry += entryStep[da + 1];
                    if constexpr (!Planar) {
                        if (z != prevZ) atEntry += int64_t(z - prevZ) * (LOS_SIZE_XY * LOS_SIZE_XY);
                    }
                } else {
                    at = int64_t(windowIndex(wx, wy, int32_t(width)));
                    atEntry = z * int64_t(LOS_SIZE_XY * LOS_SIZE_XY) +
                              int64_t(line.y) * LOS_SIZE_XY + line.x + entryBase;
                }
                i = size_t(at);
            } else {
                i = windowIndex(wx, wy, int32_t(width));
            }
            if (levelSquares != nullptr) cur = levelSquares[i];
        }
        bool placed = false;
        if (cur != nullptr) {
            placed = levelAllPlaced || (!passDoors && standsAt(cur, line.x, line.y, z));
            if (prev != nullptr) {
                // lineStep, with the level's memo at hand: a remembered same-level step between
                // placed squares is answered here, anything else by lineStep itself.
                uint32_t nibble = 0;
                if constexpr (A != AxisZ) {
                    const int64_t da = int64_t(minorA()) - prevA;
                    if (prevPlaced && placed && (Planar || prevZ == z) && da >= -1 && da <= 1) {
                        nibble = (levelSteps[i] >> shift[da + 1]) & 0xFu;
                    }
                }
                const StepResult r = (nibble & STEP_KNOWN) ? static_cast<StepResult>(nibble & 0x7u)
                                                           : lineStep(map, cur, i, prev, passDoors);
                if (r == Blocked) {
                    // Everything from here on is blocked: only the positions are recorded.
                    record(LOS_BLOCKED);
                    if constexpr (Near) {
                        blockedTail<A, Planar>(
                            entries, generation, line,
                            entryBase + (Planar ? int64_t(planeZ) * LOS_SIZE_XY * LOS_SIZE_XY : 0));
                    } else {
                        while (!lineDone(line)) {
                            advance();
                            record(LOS_BLOCKED);
                        }
                    }
                    return LOS_BLOCKED;
                }
            }
        }
        if constexpr (Near && A != AxisZ) {
            uint8_t& e = entries[atEntry];
            e = firstAnswer(e, stamp, uint8_t(stamp | 1));
        } else {
            record(LOS_VISIBLE);
        }
        prev = cur;
        prevPlaced = placed;
        prevA = minorA();
        prevZ = z;
    }
    return LOS_VISIBLE;
}

}  // namespace

void fillLosView(LosView& view, const ChunkMap& map, LosCache& cache, int32_t viewerX,
                 int32_t viewerY, int32_t viewerZ, bool passDoors) {
    view = LosView{};
    view.map = &map;
    view.cache = &cache;
    view.viewerX = viewerX;
    view.viewerY = viewerY;
    view.viewerZ = viewerZ;
    view.passDoors = passDoors;
    const Square* viewer = squareAt(map, viewerX, viewerY, viewerZ);
    view.viewer = viewer;
    view.viewerPlaced = !passDoors && viewer != nullptr && viewer->x == viewerX &&
                        viewer->y == viewerY && viewer->z == viewerZ;
    view.originX = map.originX;
    view.originY = map.originY;
    view.width = map.widthSquares;
    view.height = map.heightSquares;
    const int64_t vx = int64_t(viewerX) - view.originX, vy = int64_t(viewerY) - view.originY;
    const bool inWindow = vx >= 0 && vx < view.width && vy >= 0 && vy < view.height;
    view.viewerIndex = inWindow ? int64_t(windowIndex(vx, vy, int32_t(view.width))) : 0;
    view.entryBase = int64_t(losIndex(0, 0, 0)) - int64_t(viewerZ) * LOS_SIZE_XY * LOS_SIZE_XY -
                     int64_t(viewerY) * LOS_SIZE_XY - viewerX;
    for (int32_t z = 0; z < LEVELS; ++z) {
        const LevelCells& cells = map.cells[z];
        view.squares[z] = hasCells(cells) ? cells.squares.data() : nullptr;
        view.steps[z] = hasCells(cells) ? cells.steps.data() : nullptr;
        if (!passDoors && hasCells(cells) && levelPlaced(map, z)) view.placedLevels |= 1u << z;
    }
    for (int axis = 0; axis < 2; ++axis) {
        const int64_t major = axis == 0 ? 1 : view.width, minor = axis == 0 ? view.width : 1;
        for (int s = 0; s < 2; ++s) {
            for (int64_t da = -1; da <= 1; ++da) {
                view.indexStep[axis][s][da + 1] = (2 * s - 1) * major + da * minor;
            }
        }
    }

    // The targets near lines go to: where every coordinate of the viewer and the target is not
    // negative, a line's box is the two ends' (lineBox), so it stays in the window and in the
    // cache when the target lies in both; and lineBox knows every such box when it knows the
    // largest: the widest span times the largest coordinate's error bound.
    const int64_t lo[3] = {std::max({int64_t(0), view.originX, int64_t(viewerX) - 100}),
                           std::max({int64_t(0), view.originY, int64_t(viewerY) - 100}),
                           std::max(int64_t(0), int64_t(viewerZ) - 8)};
    const int64_t hi[3] = {std::min(view.originX + view.width - 1, int64_t(viewerX) + 99),
                           std::min(view.originY + view.height - 1, int64_t(viewerY) + 99),
                           int64_t(viewerZ) + 7};
    const int64_t at[3] = {viewerX, viewerY, viewerZ};
    bool known = true;
    for (int k = 0; k < 3; ++k) {
        known = known && lo[k] <= at[k] && at[k] <= hi[k] && hi[k] < (int64_t(1) << 22);
    }
    if (known) {
        LineBox box;
        known = lineBox(int32_t(lo[0]), int32_t(lo[1]), int32_t(lo[2]), int32_t(hi[0]),
                        int32_t(hi[1]), int32_t(hi[2]), box);
    }
    for (int k = 0; k < 3; ++k) {
        view.nearLo[k] = lo[k];
        view.nearSpan[k] = known ? uint64_t(hi[k] - lo[k] + 1) : 0;
    }
}

StepResult walkLineOfSight(const LosView& view, size_t target, int32_t x, int32_t y, int32_t z) {
    const int32_t viewerX = view.viewerX, viewerY = view.viewerY, viewerZ = view.viewerZ;
    LineSteps line;
    beginLine(line, viewerX, viewerY, viewerZ, x, y, z);
    bool near = uint64_t(x - view.nearLo[0]) < view.nearSpan[0] &&
                uint64_t(y - view.nearLo[1]) < view.nearSpan[1] &&
                uint64_t(z - view.nearLo[2]) < view.nearSpan[2];
    if (!near) {
        LineBox box;
        near = lineBox(viewerX, viewerY, viewerZ, x, y, z, box) && insideWindow(*view.map, box) &&
               inLosCache(box.lo[0] - viewerX, box.lo[1] - viewerY, box.lo[2] - viewerZ) &&
               inLosCache(box.hi[0] - viewerX, box.hi[1] - viewerY, box.hi[2] - viewerZ);
    }
    const bool planar = z == viewerZ;
    const uint8_t seen = onAxis(line, [&]<LineAxis A>() {
        if constexpr (A == AxisZ) {  // a z-major line changes level on every step
            return near ? walkSight<A, true, false>(view, line)
                        : walkSight<A, false, false>(view, line);
        } else if (planar) {
            return near ? walkSight<A, true, true>(view, line)
                        : walkSight<A, false, true>(view, line);
        } else {
            return near ? walkSight<A, true, false>(view, line)
                        : walkSight<A, false, false>(view, line);
        }
    });
    setLosAnswer(*view.cache, target, seen);
    return seen == LOS_VISIBLE ? Clear : Blocked;
}

StepResult lineOfSightBelow(const LosView& view, int32_t x, int32_t y, int32_t z) {
    const int64_t wx = int64_t(x) - view.originX;
    const int64_t wy = int64_t(y) - view.originY;
    if (wx >= 0 && wx < view.width && wy >= 0 && wy < view.height) {
        const Square* target = view.squares[z][windowIndex(wx, wy, int32_t(view.width))];
        if (target != nullptr && (target->flags & LinksUp)) z = view.viewerZ;
    }
    return lineOfSight(losQuery(view), x, y, z, false);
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
