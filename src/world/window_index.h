// Where a square's results live: the per-level arrays of a window are indexed row by row,
// (y - originY) * widthSquares + (x - originX). Scrolling moves the window, so an index is
// valid only for the window it was computed in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumetra {

/// The index of window position (wx, wy) in a window `widthSquares` wide.
constexpr size_t windowIndex(int64_t wx, int64_t wy, int32_t widthSquares) {
    return static_cast<size_t>(wy * widthSquares + wx);
}

/// The window position of world square (x, y) relative to an origin, when inside a window of
/// the given size (tested per axis: a combined offset could wrap into another row).
inline bool windowPosition(int64_t x, int64_t y, int64_t originX, int64_t originY,
                           int32_t widthSquares, int32_t heightSquares, int64_t& wx, int64_t& wy) {
    wx = x - originX;
    wy = y - originY;
    return wx >= 0 && wx < widthSquares && wy >= 0 && wy < heightSquares;
}

/// Whether every square of a window has a 32-bit coordinate.
inline bool windowAddressable(int64_t originX, int64_t originY, int32_t widthSquares,
                              int32_t heightSquares) {
    return originX >= INT32_MIN && originX + widthSquares - 1 <= INT32_MAX &&
           originY >= INT32_MIN && originY + heightSquares - 1 <= INT32_MAX;
}

/// A half-open rectangle of world squares, [x0, x1) x [y0, y1).
struct SquareRect {
    int64_t x0, y0, x1, y1;

    bool contains(int64_t x, int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

}  // namespace lumetra
