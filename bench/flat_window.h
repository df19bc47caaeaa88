// A one-level window built directly in the engine's records, for the benchmarks that measure
// line of sight alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "state/player_state.h"

namespace lumetra::bench {

/// A state whose window is `side` x `side` squares (whole chunks) at the origin, with every
/// square of level 0 present and outdoors; `blockMaskOf(x, y)` gives each square's block mask,
/// called chunk by chunk (chunk columns, then rows) and within a chunk column by column.
std::unique_ptr<PlayerState> buildFlatWindow(
    int32_t side, const std::function<uint32_t(int32_t x, int32_t y)>& blockMaskOf);

}  // namespace lumetra::bench
