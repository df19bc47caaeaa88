// The engine's fixed sizes: player slots, chunk and level counts, and the largest window.
#pragma once

#include <cstdint>

namespace lumetra {

constexpr int PLAYER_SLOTS = 4;     ///< player indices 0..3
constexpr int32_t CHUNK_SIZE = 10;  ///< squares per chunk side
constexpr int32_t LEVELS = 8;       ///< levels per chunk, 0..7
constexpr int32_t CHUNK_SLOTS = CHUNK_SIZE * CHUNK_SIZE * LEVELS;

/// Largest window, in chunks: a square's window index is 16 bits, so a window holds at most
/// 65,536 squares per level.
constexpr int64_t MAX_WINDOW_CHUNKS = 655;

}  // namespace lumetra
