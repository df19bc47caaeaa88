// How lights and room lights reach squares: the full relight, single lights, room lights and
// the per-chunk bookkeeping that lets the next relight clear only what light touched.
// Rectangles are half-open, [x0, x1) x [y0, y1), in world squares (64-bit: they are computed
// from values Java passes).
#pragma once

#include <cstdint>

namespace lumetra {

struct Chunk;
struct Light;
struct PlayerState;
struct RoomLight;

/// Clears what the last relight lit (raw colours of the chunks it marked; roomLit of the whole
/// window) and applies every room light and light again.
void fullRelight(PlayerState* state);
/// Zeroes raw colours and roomLit of the chunk's squares on the levels in use.
void clearChunkLight(PlayerState* state, Chunk* chunk);
/// Sets needsRelight on every chunk under the rectangle (lower bounds rounded down, upper
/// bounds truncated toward zero: never fewer chunks than the rectangle touches).
void markChunksDirty(PlayerState* state, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
/// Marks the squares of a room light that is on for this player as roomLit.
void markRoomLit(const RoomLight* roomLight, PlayerState* state, int64_t x0, int64_t y0, int64_t x1,
                 int64_t y1);
/// Lights a room and shines through its openings, within the rectangle.
void applyRoomLight(const RoomLight* roomLight, PlayerState* state, int64_t x0, int64_t y0,
                    int64_t x1, int64_t y1);
/// Lights what a point light reaches, targets limited to the rectangle. Outside a full
/// relight (a chunk lit on its own) only squares inside the rectangle receive light.
void applyLight(PlayerState* state, const Light* light, int64_t x0, int64_t y0, int64_t x1,
                int64_t y1);
/// The same for a light of radius above 10 (no contributions recorded).
void applyLargeLight(PlayerState* state, const Light* light, int64_t x0, int64_t y0, int64_t x1,
                     int64_t y1);
/// The replay's lighting of one chunk that is new or not yet lit (map column cx, row cy).
void prepareChunk(PlayerState* state, Chunk* chunk, int32_t cx, int32_t cy);

}  // namespace lumetra
