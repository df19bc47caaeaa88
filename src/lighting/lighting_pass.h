// The lighting pass over one player state.
#pragma once

#include <cstdint>

namespace lumetra {

struct PlayerState;

/// Computes visibility, darkness and colours into the working levels. False, changing
/// nothing, when the state has no player record yet.
bool runLightingPass(PlayerState* state, int64_t time);

}  // namespace lumetra
