// The lighting pass over one player's window.
#pragma once

#include <cstdint>

namespace lumetra {

struct ChunkMap;
struct FrameColour;
struct LightingState;

/// Computes visibility, darkness and colours into the working levels. `frameColor` is the
/// process-wide frame colour: the pass clamps its negative components to 0 before the darkness
/// step, where the colour is used. False, changing nothing, when there is no player record yet.
bool runLightingPass(LightingState& lighting, ChunkMap& map, FrameColour& frameColor,
                     float darkMultiRate, int64_t time);

}  // namespace lumetra
