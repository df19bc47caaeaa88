// Light crossing a room's boundary: ambient light shining in, room light shining out and
// around the corners. Every ray is 5 squares long; walls decide how far it gets.
#pragma once

#include <cstdint>

#include "lighting/light_propagation.h"
#include "world/window_index.h"

namespace lumetra {

struct RoomLight;

/// From each square of the strip [xa, xb) x [ya, yb) on the room's level that is in no room,
/// a ray offset (dx, dy) into the room; lights squares inside `area`.
void shineIn(const Relight& relight, const RoomLight* roomLight, int64_t xa, int64_t xb, int64_t ya,
             int64_t yb, int32_t dx, int32_t dy, const SquareRect& area);
/// From each square of the strip, a ray offset (dx, dy) out of the room, stopping when it
/// comes back into the room.
void shineOut(const Relight& relight, const RoomLight* roomLight, int64_t xa, int64_t xb,
              int64_t ya, int64_t yb, int32_t dx, int32_t dy, const SquareRect& area);
/// Ten rays from corner square (x, y) lighting the 5 x 5 block diagonal to corner 0..3
/// (up-left, up-right, down-right, down-left).
void shineCorner(const Relight& relight, const RoomLight* roomLight, int64_t x, int64_t y,
                 int32_t corner, const SquareRect& area);

}  // namespace lumetra
