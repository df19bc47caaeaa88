// Describing chunks and squares on the main thread, between stateBeginUpdate and
// stateEndUpdate. The cursors live in the context; the boundary has checked them.
#pragma once

#include <cstdint>

namespace lumetra {

struct PlayerState;

/// Opens chunk (chunkX, chunkY) of the current state, continuing the chunk of an InstallChunk
/// command still in `recording`, else starting a new one.
void chunkBeginUpdate(int32_t chunkX, int32_t chunkY);
void chunkEndUpdate();
/// Opens square (x, y, z) of the current chunk (local coordinates, checked by the caller).
void squareBeginUpdate(int32_t x, int32_t y, int32_t z);
void squareSet(bool blendLeft, bool blendUp, bool blendRight, bool blendDown, bool linksUp,
               int32_t blockMask, int32_t buildingId, int32_t roomId);
/// Adds an object of `type` with `flags` to the open square.
void squareAddObject(int32_t type, uint16_t flags);
void squareEndUpdate();
/// Empties slot (x, y, z) of the current chunk.
void squareSetNull(int32_t x, int32_t y, int32_t z);
/// Whether the chunk was lit when results were last published.
bool chunkLightingDone(const PlayerState* state, int32_t chunkX, int32_t chunkY);

/// Object flags as the four squareAdd methods store them.
uint16_t curtainFlags(int32_t edges, bool open);
uint16_t doorFlags(bool upEdge, bool open, bool seeThrough);
uint16_t thumpableFlags(bool upEdge, bool open, bool blocksSight, bool ignored);
uint16_t windowFlags(bool upEdge, bool open, bool blocksSight);

}  // namespace lumetra
