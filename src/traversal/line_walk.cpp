// The straight line walk: steps from an origin square to a target square, tests each step
// from the new square back toward the previous one and reports every square it reaches.
#include "traversal/line_walk.h"

#include "traversal/line_steps.h"
#include "traversal/step_test.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// walkLine's loop without visits for a major axis A (`Near`: see walkLine). What a step reads
/// of the map is taken into locals once per line, and the loop is kept out of line, so that its
/// values stay in registers.
template <LineAxis A, bool Near>
[[gnu::noinline]] StepResult walkPlain(const ChunkMap& map, const WindowLevels& levels,
                                       LineSteps line, const Square* prev, bool passDoors,
                                       int32_t maxWindowGap) {
    const int64_t originX = map.originX, originY = map.originY;
    const int64_t width = map.widthSquares, height = map.heightSquares;
    StepResult outcome = Clear;
    int64_t gap = 0;  // steps since the last window crossed (or since the start)
    while (!lineDone(line)) {
        if constexpr (Near) {
            advanceNearLineOn<A>(line);
        } else {
            advanceLineOn<A>(line);
        }
        const Square* cur = nullptr;
        size_t i = 0;
        const int64_t wx = int64_t(line.x) - originX;
        const int64_t wy = int64_t(line.y) - originY;
        if (Near || (wx >= 0 && wx < width && wy >= 0 && wy < height)) {
            i = size_t(wy * width + wx);
            cur = levels.at(line.z, i);
        }
        if (cur != nullptr && prev != nullptr) {
            const StepResult r = lineStep(map, cur, i, prev, passDoors);
            if (r == Blocked) return Blocked;
            // As in walkLine.
            const bool window = r == ThroughWindow;
            if (window) {
                if (outcome == Clear || outcome == ThroughOpenDoor) outcome = ThroughWindow;
            } else if (outcome == Clear) {
                outcome = r;
            }
            if (window) {
                if (gap > maxWindowGap) return Blocked;
                gap = 0;
            }
        }
        prev = cur;
        ++gap;
    }
    return outcome;
}

}  // namespace

void LosVisitor::visit(int32_t, int32_t, int32_t, const Square*) {}

StepResult walkLine(const ChunkMap& map, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                    int32_t z1, bool passDoors, int32_t maxWindowGap, LosVisitor& visitor) {
    // A target one level down on a square that links up is walked on the origin's level.
    if (int64_t(z1) == int64_t(z0) - 1) {
        const Square* target = squareAt(map, x1, y1, z1);
        if (target != nullptr && (target->flags & LinksUp)) z1 = z0;
    }

    const Square* prev = squareAt(map, x0, y0, z0);
    LineSteps line;
    beginLine(line, x0, y0, z0, x1, y1, z1);

    // Where every position lies in the window, squares are found without bounds tests.
    LineBox box;
    const bool near = lineBox(x0, y0, z0, x1, y1, z1, box) && insideWindow(map, box);
    const WindowLevels levels(map);
    const StepResult result = onAxis(line, [&]<LineAxis A>() -> StepResult {
        StepResult outcome = Clear;
        int64_t gap = 0;  // steps since the last window crossed (or since the start)
        while (!lineDone(line)) {
            size_t i = 0;
            const Square* cur;
            if (near) {
                advanceNearLineOn<A>(line);
                i = size_t((line.y - map.originY) * map.widthSquares + (line.x - map.originX));
                cur = levels.at(line.z, i);
            } else {
                advanceLineOn<A>(line);
                cur = squareAt(map, line.x, line.y, line.z, i);
            }
            if (cur != nullptr && prev != nullptr) {
                const StepResult r = lineStep(map, cur, i, prev, passDoors);
                if (r == Blocked) return Blocked;
                // A window outranks an open door seen before it, not a closed one; otherwise
                // the first thing the line passed through is what it reports.
                const bool window = r == ThroughWindow;
                if (window) {
                    if (outcome == Clear || outcome == ThroughOpenDoor) outcome = ThroughWindow;
                } else if (outcome == Clear) {
                    outcome = r;
                }
                if (window) {
                    if (gap > maxWindowGap) return Blocked;
                    gap = 0;
                }
                visitor.visit(x0, y0, z0, cur);
            }
            prev = cur;
            ++gap;
        }
        return outcome;
    });
    if (result == Blocked) return Blocked;

    // The target is reported once more, without a test, when it exists.
    if (const Square* target = squareAt(map, x1, y1, z1)) visitor.visit(x0, y0, z0, target);
    return result;
}

StepResult walkLineResult(const ChunkMap& map, const WindowLevels& levels, int32_t x0, int32_t y0,
                          int32_t z0, int32_t x1, int32_t y1, int32_t z1, bool passDoors,
                          int32_t maxWindowGap, bool knownNear) {
    if (int64_t(z1) == int64_t(z0) - 1) {
        const Square* target = squareAt(map, x1, y1, z1);
        if (target != nullptr && (target->flags & LinksUp)) z1 = z0;
    }
    const Square* prev = squareAt(map, x0, y0, z0);
    LineSteps line;
    beginLine(line, x0, y0, z0, x1, y1, z1);
    LineBox box;
    const bool near = knownNear || (lineBox(x0, y0, z0, x1, y1, z1, box) && insideWindow(map, box));
    return onAxis(line, [&]<LineAxis A>() {
        return near ? walkPlain<A, true>(map, levels, line, prev, passDoors, maxWindowGap)
                    : walkPlain<A, false>(map, levels, line, prev, passDoors, maxWindowGap);
    });
}

}  // namespace lumetra
