// The darkness step: blend with brighter neighbours, fade toward the goal, final colour.
#pragma once

namespace lumetra {

struct FrameInputs;
struct LightingState;
struct Square;

/// Moves the square's dark multiplier toward its goal and writes its final colour, in the
/// working block of its level. The frame colour must already be clamped (no negative
/// component); the square's neighbours must be linked.
void updateSquareDarkness(LightingState& lighting, const FrameInputs& frame, const Square* square);

}  // namespace lumetra
