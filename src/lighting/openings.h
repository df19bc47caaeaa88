// Light crossing a room's boundary: ambient light shining in, room light shining out and
// around the corners.
#pragma once

#include <cstdint>

namespace lumetra {

struct PlayerState;
struct RoomLight;

/// The rectangle a room light was applied over; visitors light only squares inside it.
struct Area {
    int32_t x0, y0, x1, y1;
};

/// Rays of 5 squares offset (dx, dy) from each strip square in no room, into the room.
void shineIn(const RoomLight* roomLight, PlayerState* state, int32_t xa, int32_t xb, int32_t ya,
             int32_t yb, int32_t dx, int32_t dy, const Area& area);
/// Rays of 5 squares offset (dx, dy) from each strip square, out of the room.
void shineOut(const RoomLight* roomLight, PlayerState* state, int32_t xa, int32_t xb,
              int32_t ya, int32_t yb, int32_t dx, int32_t dy, const Area& area);
/// Ten rays diagonally around corner `corner` (0..3) at square (x, y).
void shineCorner(const RoomLight* roomLight, PlayerState* state, int32_t x, int32_t y,
                 int32_t corner, const Area& area);

}  // namespace lumetra
