// The stepping shared by the line walk and the line of sight: an integer major axis that moves
// one square per step and two minor coordinates held as single-precision floats.
//
// The arithmetic is part of the result: which square a line passes decides what a wall hides,
// so the minor coordinates start at (float)origin + 0.5f, grow by one increment computed once in
// single precision, are accumulated by a float addition per step (never start + k * inc) and
// are truncated toward zero for the lookup.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/numeric.h"
#include "world/chunk_map.h"

namespace lumetra {

enum LineAxis : int32_t { AxisX = 0, AxisY = 1, AxisZ = 2 };

/// The major axis of a line with deltas (dx, dy, dz) [squares, levels]: the absolute deltas are
/// compared in single precision; x when it is strictly the largest, else y when it is at least
/// x and larger than z, else z (which includes a line of length zero). Ties go to y, then z.
inline LineAxis majorAxis(int64_t dx, int64_t dy, int64_t dz) {
    const float ax = std::fabs(static_cast<float>(dx));
    const float ay = std::fabs(static_cast<float>(dy));
    const float az = std::fabs(static_cast<float>(dz));
    if (ax > ay && ax > az) return AxisX;
    if (ay >= ax && ay > az) return AxisY;
    return AxisZ;
}

/// A line being stepped from its origin toward its target. (x, y, z) is the position reached by
/// the last advanceLine (the origin before the first).
struct LineSteps {
    LineAxis axis = AxisZ;
    int64_t major = 0;     ///< current major coordinate; stays between origin and target
    int64_t majorEnd = 0;  ///< the target's major coordinate
    int64_t step = 1;      ///< -1 or +1
    float minorA = 0.0f;   ///< first minor coordinate (x for a y- or z-major line, else y)
    float minorB = 0.0f;   ///< second minor coordinate (z, or y for a z-major line)
    float incA = 0.0f;     ///< per-step increments, computed once
    float incB = 0.0f;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

namespace detail {

inline float minorIncrement(int64_t dMinor, int64_t dMajor, int64_t step) {
    return (static_cast<float>(dMinor) / static_cast<float>(dMajor)) * static_cast<float>(step);
}

}  // namespace detail

/// Prepares the line from (x0, y0, z0) to (x1, y1, z1). Deltas are taken in 64 bits, so any
/// pair of int32 points is a valid line; the number of steps is the major delta.
inline void beginLine(LineSteps& line, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                      int32_t z1) {
    const int64_t dx = int64_t(x1) - x0;
    const int64_t dy = int64_t(y1) - y0;
    const int64_t dz = int64_t(z1) - z0;
    line.axis = majorAxis(dx, dy, dz);
    line.x = x0;
    line.y = y0;
    line.z = z0;
    // The major axis, then the two minor ones in x, y, z order.
    const int64_t deltas[3] = {dx, dy, dz};
    const int32_t origins[3] = {x0, y0, z0};
    const int32_t targets[3] = {x1, y1, z1};
    const int major = line.axis;
    const int a = major == AxisX ? AxisY : AxisX;
    const int b = major == AxisZ ? AxisY : AxisZ;
    const int64_t dMajor = deltas[major];
    line.major = origins[major];
    line.majorEnd = targets[major];
    line.step = dMajor < 0 ? -1 : 1;
    line.minorA = static_cast<float>(origins[a]) + 0.5f;
    line.minorB = static_cast<float>(origins[b]) + 0.5f;
    if (dMajor != 0) {  // a line of length zero takes no step (and 0 / 0 is never formed)
        line.incA = detail::minorIncrement(deltas[a], dMajor, line.step);
        line.incB = detail::minorIncrement(deltas[b], dMajor, line.step);
    } else {
        line.incA = line.incB = 0.0f;
    }
}

/// The offset from square coordinate `to` back to `from` for the step test. Consecutive
/// positions of a line are at most one square apart except far from the world's origin, where
/// a float step can jump two; anything beyond one is passed as 2, which the step test blocks.
inline int32_t stepOffset(int32_t from, int32_t to) {
    const int64_t d = int64_t(from) - to;
    return d < -2 ? -2 : d > 2 ? 2 : int32_t(d);
}

/// Whether the line has reached its target's major coordinate.
inline bool lineDone(const LineSteps& line) {
    return line.major == line.majorEnd;
}

/// The position of a step on a line whose major axis is A, from its major coordinate and its two
/// truncated minor ones.
template <LineAxis A>
inline void placeStep(int32_t major, int32_t a, int32_t b, int32_t& x, int32_t& y, int32_t& z) {
    x = A == AxisX ? major : a;
    y = A == AxisX ? a : A == AxisY ? major : b;
    z = A == AxisZ ? major : b;
}

/// Moves one step along a line whose major axis is A and updates (x, y, z). Call only while
/// !lineDone. (The axis as a template argument: the walks run one loop per axis.)
template <LineAxis A>
inline void advanceLineOn(LineSteps& line) {
    line.major += line.step;
    line.minorA = line.minorA + line.incA;
    line.minorB = line.minorB + line.incB;
    // The major coordinate stays between two int32 values.
    placeStep<A>(static_cast<int32_t>(line.major), truncToInt32(line.minorA),
                 truncToInt32(line.minorB), line.x, line.y, line.z);
}

/// Moves one step along the line and updates (x, y, z). Call only while !lineDone.
inline void advanceLine(LineSteps& line) {
    switch (line.axis) {
        case AxisX:
            advanceLineOn<AxisX>(line);
            break;
        case AxisY:
            advanceLineOn<AxisY>(line);
            break;
        case AxisZ:
            advanceLineOn<AxisZ>(line);
            break;
    }
}

/// advanceLineOn for a line known to stay near its exact course (lineBox): its minor
/// coordinates are small, so they truncate with a plain conversion.
template <LineAxis A>
inline void advanceNearLineOn(LineSteps& line) {
    line.major += line.step;
    line.minorA = line.minorA + line.incA;
    line.minorB = line.minorB + line.incB;
    placeStep<A>(static_cast<int32_t>(line.major), static_cast<int32_t>(line.minorA),
                 static_cast<int32_t>(line.minorB), line.x, line.y, line.z);
}

/// A line's steps with its major axis A fixed, for walks written out per axis and kind of line
/// that keep them in locals: beginLine's arithmetic, from the origin and the deltas.
template <LineAxis A>
struct AxisSteps {
    int64_t major;     ///< current major coordinate
    int64_t majorEnd;  ///< the target's major coordinate
    int64_t step;      ///< -1 or +1
    float minorA;      ///< as in LineSteps
    float minorB;
    float incA;
    float incB;
};

template <LineAxis A>
inline AxisSteps<A> beginAxisSteps(int32_t x0, int32_t y0, int32_t z0, int64_t dx, int64_t dy,
                                   int64_t dz) {
    const int64_t dMajor = A == AxisX ? dx : A == AxisY ? dy : dz;
    const int64_t step = dMajor < 0 ? -1 : 1;
    const int64_t major = A == AxisX ? x0 : A == AxisY ? y0 : z0;
    AxisSteps<A> line{major,
                      major + dMajor,
                      step,
                      static_cast<float>(A == AxisX ? y0 : x0) + 0.5f,
                      static_cast<float>(A == AxisZ ? y0 : z0) + 0.5f,
                      0.0f,
                      0.0f};
    if (dMajor != 0) {  // a line of length zero takes no step (and 0 / 0 is never formed)
        line.incA = detail::minorIncrement(A == AxisX ? dy : dx, dMajor, step);
        line.incB = detail::minorIncrement(A == AxisZ ? dy : dz, dMajor, step);
    }
    return line;
}

/// One step of an AxisSteps line (advanceLineOn, or advanceNearLineOn when `Near`): (x, y, z)
/// become the new position. Call only while line.major != line.majorEnd.
template <LineAxis A, bool Near>
inline void advanceAxisSteps(AxisSteps<A>& line, int32_t& x, int32_t& y, int32_t& z) {
    line.major += line.step;
    line.minorA = line.minorA + line.incA;
    line.minorB = line.minorB + line.incB;
    const int32_t a = Near ? static_cast<int32_t>(line.minorA) : truncToInt32(line.minorA);
    const int32_t b = Near ? static_cast<int32_t>(line.minorB) : truncToInt32(line.minorB);
    placeStep<A>(static_cast<int32_t>(line.major), a, b, x, y, z);
}

/// The box of squares, inclusive, that every position of a line from (x0, y0, z0) to
/// (x1, y1, z1) lies in, when that can be known in advance. The minor coordinates run from the
/// origin's + 0.5 to the target's + 0.5; each float addition is off by at most half a unit in
/// the last place of the value and the increment by one part in 2^24, so while the number of
/// steps times that error stays below half a square every value lies strictly between min and
/// max + 1 of origin and target on each axis. It truncates (toward zero) into [min, max] where
/// min is not negative, and into [min, max + 1] where it is. Far from the world's origin or on
/// very long lines the error can reach a square, and the box is not known.
struct LineBox {
    int64_t lo[3];  ///< x, y, z
    int64_t hi[3];
};

inline bool lineBox(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                    LineBox& box) {
    // Per axis: the box, the span (the steps are the largest) and the largest magnitude of
    // lo and top, which is the larger of -lo and top as lo < top.
    int64_t steps = 0, largest = 0;
    const auto axis = [&](int k, int64_t a, int64_t b) {
        const int64_t lo = a < b ? a : b, hi = a < b ? b : a;
        const int64_t top = hi + 1;  // the values stay below it
        box.lo[k] = lo;
        box.hi[k] = lo < 0 ? top : hi;
        steps = hi - lo > steps ? hi - lo : steps;
        const int64_t m = -lo > top ? -lo : top;
        largest = m > largest ? m : largest;
    };
    axis(0, x0, x1);
    axis(1, y0, y1);
    axis(2, z0, z1);
    // Every value the minor coordinates take is below 2^e in magnitude, where a float is exact
    // to 2^(e - 24): steps * (2^(e - 25) + 2^-24) < 1/2, times 2^24.
    const int e = std::bit_width(uint64_t(largest + 2));
    if (e > 23) return false;
    return steps * ((int64_t(1) << (e - 1)) + 1) < (int64_t(1) << 23);
}

/// Whether the window holds the x and y range of the box.
inline bool insideWindow(const ChunkMap& map, const LineBox& box) {
    return box.lo[0] >= map.originX && box.hi[0] < map.originX + map.widthSquares &&
           box.lo[1] >= map.originY && box.hi[1] < map.originY + map.heightSquares;
}

/// Calls fn.template operator()<A>() with the line's major axis as a template argument.
template <class Fn>
inline auto onAxis(const LineSteps& line, Fn&& fn) {
    switch (line.axis) {
        case AxisX:
            return fn.template operator()<AxisX>();
        case AxisY:
            return fn.template operator()<AxisY>();
        default:
            return fn.template operator()<AxisZ>();
    }
}

}  // namespace lumetra
