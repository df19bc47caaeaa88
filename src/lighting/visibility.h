// Per-square visibility: the seen, can-see and could-see flags, the target darkness and torches.
#pragma once

#include <cstddef>

namespace lumetra {

struct ChunkMap;
struct FrameInputs;
struct LightingState;
struct Square;

/// Decides the flags and target darkness of the square at window index i in the working block
/// of its level, from the lighting state's player record, line of sight and torches.
void updateSquareVisibility(LightingState& lighting, const ChunkMap& map, const FrameInputs& frame,
                            const Square* square, size_t i);

}  // namespace lumetra
