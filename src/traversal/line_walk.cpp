// The straight line walk: steps from an origin square to a target square, tests each step
// from the new square back toward the previous one and reports every square it reaches.
#include "traversal/line_walk.h"

#include "traversal/line_steps.h"
#include "traversal/step_test.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// Folds the result of a step that was not blocked into the line's outcome: a window outranks
/// an open door seen before it, not a closed one; otherwise the first thing the line passed
/// through is what it reports. A window more than maxWindowGap steps after the last one (or the
/// start) blocks the line: false then.
inline bool foldStep(StepResult r, StepResult& outcome, int64_t& gap, int32_t maxWindowGap) {
    if (r != ThroughWindow) {
        if (outcome == Clear) outcome = r;
        return true;
    }
    if (outcome == Clear || outcome == ThroughOpenDoor) outcome = ThroughWindow;
    if (gap > maxWindowGap) return false;
    gap = 0;
    return true;
}

/// walkLine's loop without visits for a line from (x0, y0, z0) with deltas (dx, dy, dz) whose
/// major axis is A (`Near`: see walkLine), with its steps and what a step reads of the map in
/// locals, kept out of line so that its values stay in registers.
template <LineAxis A, bool Near>
[[gnu::noinline]] StepResult walkPlain(const ChunkMap& map, const WindowLevels& levels, int32_t x0,
                                       int32_t y0, int32_t z0, int64_t dx, int64_t dy, int64_t dz,
                                       const Square* prev, bool passDoors, int32_t maxWindowGap) {
    AxisSteps<A> line = beginAxisSteps<A>(x0, y0, z0, dx, dy, dz);
    const int64_t originX = map.originX, originY = map.originY;
    const int64_t width = map.widthSquares, height = map.heightSquares;
    StepResult outcome = Clear;
    int64_t gap = 0;  // steps since the last window crossed (or since the start)
    while (line.major != line.majorEnd) {
        int32_t x, y, z;
        advanceAxisSteps<A, Near>(line, x, y, z);
        const Square* cur = nullptr;
        size_t i = 0;
        const int64_t wx = int64_t(x) - originX;
        const int64_t wy = int64_t(y) - originY;
        if (Near || (wx >= 0 && wx < width && wy >= 0 && wy < height)) {
            i = size_t(wy * width + wx);
            cur = levels.at(z, i);
        }
        if (cur != nullptr && prev != nullptr) {
            const StepResult r = lineStep(map, cur, i, prev, passDoors);
            if (r == Blocked || !foldStep(r, outcome, gap, maxWindowGap)) return Blocked;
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
                if (r == Blocked || !foldStep(r, outcome, gap, maxWindowGap)) return Blocked;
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
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0, dz = int64_t(z1) - z0;
    LineBox box;
    const bool near = knownNear || (lineBox(x0, y0, z0, x1, y1, z1, box) && insideWindow(map, box));
    switch (majorAxis(dx, dy, dz)) {
        case AxisX:
            return near ? walkPlain<AxisX, true>(map, levels, x0, y0, z0, dx, dy, dz, prev,
                                                 passDoors, maxWindowGap)
                        : walkPlain<AxisX, false>(map, levels, x0, y0, z0, dx, dy, dz, prev,
                                                  passDoors, maxWindowGap);
        case AxisY:
            return near ? walkPlain<AxisY, true>(map, levels, x0, y0, z0, dx, dy, dz, prev,
                                                 passDoors, maxWindowGap)
                        : walkPlain<AxisY, false>(map, levels, x0, y0, z0, dx, dy, dz, prev,
                                                  passDoors, maxWindowGap);
        default:
            return near ? walkPlain<AxisZ, true>(map, levels, x0, y0, z0, dx, dy, dz, prev,
                                                 passDoors, maxWindowGap)
                        : walkPlain<AxisZ, false>(map, levels, x0, y0, z0, dx, dy, dz, prev,
                                                  passDoors, maxWindowGap);
    }
}

}  // namespace lumetra
