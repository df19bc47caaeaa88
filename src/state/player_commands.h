// Recording window moves and the player record as commands (main thread).
#pragma once

#include <cstdint>

#include "state/update_command.h"

namespace lumetra {

struct PlayerState;

/// Appends one scroll command of `type` (ScrollLeft .. ScrollDown); scrolls never merge.
void recordScroll(PlayerState& state, CommandType type);
/// Records the teleport, overwriting the first Teleport command still in `recording`.
void recordTeleport(PlayerState& state, int32_t chunkX, int32_t chunkY);
/// Records the player record, overwriting the one of the first SetPlayer still in `recording`.
void playerSet(PlayerState& state, float x, float y, float z, float lookX, float lookY, bool seeAll,
               bool seeAllSuppressed, bool spareFlag, bool slowFade, float nearFactor,
               float nearDistance, float coneThreshold);

}  // namespace lumetra
