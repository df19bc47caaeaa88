// A square's index in its state's per-level arrays, recomputed whenever a result is stored:
// scrolling moves the window, so an index is valid only for the window it was computed in.
#pragma once

#include <cstdint>

#include "state/player_state.h"
#include "world/square.h"

namespace lumetra {

/// Stores and returns the window index of a square inside the state's window.
inline uint16_t refreshWindowIndex(const PlayerState* state, Square* square) {
    const int64_t index = (int64_t(square->y) - state->originY) * state->widthSquares +
                          (int64_t(square->x) - state->originX);
    square->windowIndex = static_cast<uint16_t>(index);
    return square->windowIndex;
}

/// A half-open rectangle of world squares, [x0, x1) x [y0, y1).
struct SquareRect {
    int64_t x0, y0, x1, y1;

    bool contains(int64_t x, int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    bool contains(const Square* square) const { return contains(square->x, square->y); }
};

/// The state's window as a rectangle.
inline SquareRect windowRect(const PlayerState* state) {
    return {state->originX, state->originY, int64_t(state->originX) + state->widthSquares,
            int64_t(state->originY) + state->heightSquares};
}

}  // namespace lumetra
