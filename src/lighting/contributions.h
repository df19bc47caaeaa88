// The one way a contribution enters a square's list.
#pragma once

#include <cstdint>

#include "lighting/level_block.h"

namespace lumetra {

/// Appends a contribution unless the list is full; r, g, b are clamped to [0, 1] (NaN to 0)
/// and packed as bytes with `kind` in the top byte.
void addContribution(LightContributionList& list, int32_t id, int32_t x, int32_t y, int32_t z,
                     int32_t reach, float r, float g, float b, uint32_t kind);

}  // namespace lumetra
