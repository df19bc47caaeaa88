// Describing chunks and squares on the main thread, between stateBeginUpdate and
// stateEndUpdate. The cursors live in the context; the boundary has checked them.
#pragma once

#include <cstdint>

#include "world/square_object.h"

namespace lumetra {

/// Opens chunk (chunkX, chunkY) of the current state, continuing the chunk of an InstallChunk
/// command still in `recording`, else starting a new one.
void chunkBeginUpdate(int32_t chunkX, int32_t chunkY);
void chunkEndUpdate();
/// Opens square (x, y, z) of the current chunk (local coordinates, checked by the caller).
void squareBeginUpdate(int32_t x, int32_t y, int32_t z);
void squareSet(bool blendLeft, bool blendUp, bool blendRight, bool blendDown, bool linksUp,
               int32_t blockMask, int32_t buildingId, int32_t roomId);
/// Adds an object of `type` with `flags` to the open square.
void squareAddObject(SquareObjectType type, uint16_t flags);
void squareEndUpdate();
/// Empties slot (x, y, z) of the current chunk.
void squareSetNull(int32_t x, int32_t y, int32_t z);

}  // namespace lumetra
