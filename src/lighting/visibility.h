// Per-square visibility: the seen, can-see and could-see flags, the target darkness and torches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumetra {

struct ChunkMap;
struct FrameInputs;
struct LightingState;
struct PlayerRecord;
struct Square;

/// What the visibility step of one pass works out once: the player's look direction
/// normalised, the viewer's square, the near-square distance and the target of a visible
/// square.
struct VisibilitySetup {
    const PlayerRecord* player;
    float scalar0;                      ///< the frame's daylight
    float visibleTarget;                ///< max(0.75, min(scalar0, 1.0))
    bool seeAll;                        ///< seeAll and not suppressed
    float lookX, lookY;                 ///< look direction, unit length (or zero)
    float nearLimit;                    ///< squares nearer than this are seen whatever the cone
    int32_t viewerX, viewerY, viewerZ;  ///< the player's square, truncated toward zero
};

/// The setup of this pass from the lighting state's player record and the frame inputs.
VisibilitySetup makeVisibilitySetup(const LightingState& lighting, const FrameInputs& frame);

/// Decides the flags and target darkness of the square at window index i in the working block
/// of its level, from the player, the line of sight and the torches. Returns whether a torch
/// lit the square.
bool updateSquareVisibility(LightingState& lighting, const ChunkMap& map,
                            const VisibilitySetup& setup, const Square* square, size_t i);

}  // namespace lumetra
