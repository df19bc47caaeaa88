// The player's line of sight, memoised per viewer square in the state's losCache.
#pragma once

#include <cstdint>

#include "traversal/step_result.h"

namespace lumetra {

struct PlayerState;

/// Blocked when the line from the viewer's square to (x, y, z) is blocked, Clear otherwise.
/// Every square the line passes is recorded in the cache (0 empty, 1 visible, 4 blocked).
StepResult lineOfSight(PlayerState* state, int32_t x, int32_t y, int32_t z, int32_t viewerX,
                       int32_t viewerY, int32_t viewerZ, bool passDoors);

/// Clears the cache when a reset was requested or the viewer moved to another square.
void resetLineOfSightCache(PlayerState* state, int32_t viewerX, int32_t viewerY,
                           int32_t viewerZ);

}  // namespace lumetra
