// How lights and room lights reach squares: the full relight, single lights, room lights and
// the per-chunk bookkeeping that lets the next relight clear only what light touched.
// Rectangles are half-open, [x0, x1) x [y0, y1), in world squares (64-bit: they are computed
// from values Java passes).
#pragma once

#include <cstdint>

#include "world/window_index.h"

namespace lumetra {

struct Chunk;
struct ChunkMap;
struct FrameInputs;
struct Light;
struct LightingState;
struct RoomLight;

/// One application of light in progress: the player's lighting state and window, the frame
/// inputs, and what is being lit. In a full relight every square of the window may receive
/// light and every light marks the chunks it reached for the next relight; when the replay
/// prepares one chunk only squares inside the chunk's box receive light (squares of chunks
/// prepared earlier in the same replay would otherwise be lit twice).
struct Relight {
    LightingState& lighting;
    ChunkMap& map;
    const FrameInputs& frame;
    bool fullRelight;
};

/// Clears what the last relight lit (raw colours of the chunks it marked; roomLit of the whole
/// window) and applies every room light and light again.
void fullRelight(LightingState& lighting, ChunkMap& map, const FrameInputs& frame);
/// Zeroes raw colours and roomLit of the chunk's squares on the levels in use.
void clearChunkLight(LightingState& lighting, const ChunkMap& map, const Chunk& chunk);
/// Sets needsRelight on every chunk under the rectangle (lower bounds rounded down, upper
/// bounds truncated toward zero: never fewer chunks than the rectangle touches).
void markChunksDirty(ChunkMap& map, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
/// Marks the squares of a room light that is on for this player as roomLit.
void markRoomLit(const Relight& relight, const RoomLight* roomLight, const SquareRect& rect);
/// Lights a room and shines through its openings, within the rectangle.
void applyRoomLight(const Relight& relight, const RoomLight* roomLight, const SquareRect& rect);
/// Lights what a point light reaches, targets limited to the rectangle.
void applyLight(const Relight& relight, const Light* light, const SquareRect& rect);
/// The same for a light of radius above 10 (no contributions recorded).
void applyLargeLight(const Relight& relight, const Light* light, const SquareRect& rect);
/// The replay's lighting of one chunk that is new or not yet lit (map column cx, row cy).
void prepareChunk(LightingState& lighting, ChunkMap& map, const FrameInputs& frame, Chunk& chunk,
                  int32_t cx, int32_t cy);

}  // namespace lumetra
