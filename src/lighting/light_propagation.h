// How lights and room lights reach squares: the full relight, single lights, room lights and
// the per-chunk bookkeeping that lets the next relight clear only what light touched.
#pragma once

#include <cstdint>

namespace lumetra {

struct Chunk;
struct Light;
struct PlayerState;
struct RoomLight;

/// Clears what the last relight lit and applies every room light and light again.
void fullRelight(PlayerState* state);
/// Zeroes raw colours and roomLit of the chunk's squares on the levels in use.
void clearChunkLight(PlayerState* state, Chunk* chunk);
/// Sets needsRelight on every chunk under the rectangle [x0, x1) x [y0, y1).
void markChunksDirty(PlayerState* state, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
/// Marks the squares of a room light that is on for this player as roomLit.
void markRoomLit(const RoomLight* roomLight, PlayerState* state, int32_t x0, int32_t y0,
                 int32_t x1, int32_t y1);
/// Lights a room and shines through its openings; targets limited to the rectangle.
void applyRoomLight(const RoomLight* roomLight, PlayerState* state, int32_t x0, int32_t y0,
                    int32_t x1, int32_t y1);
/// Lights what a point light reaches, targets limited to [x0, x1) x [y0, y1).
void applyLight(PlayerState* state, const Light* light, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1);
/// The same for a light of radius above 10 (no contributions recorded).
void applyLargeLight(PlayerState* state, const Light* light, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1);
/// The replay's lighting of one chunk that is new or not yet lit (map column cx, row cy).
void prepareChunk(PlayerState* state, Chunk* chunk, int32_t cx, int32_t cy);

}  // namespace lumetra
