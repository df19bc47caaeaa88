// Per-square visibility: the seen, can-see and could-see flags, the target darkness and torches.
#pragma once

namespace lumetra {

struct ChunkMap;
struct FrameInputs;
struct LightingState;
struct Square;

/// Decides the square's flags and target darkness in the working block of its level, from the
/// lighting state's player record, line of sight and torches. The square's windowIndex is set.
void updateSquareVisibility(LightingState& lighting, const ChunkMap& map, const FrameInputs& frame,
                            const Square* square);

}  // namespace lumetra
