#include "lighting/lighting_state.h"

namespace lumetra {

LightingState makeLightingState(int32_t playerIndex, size_t windowSquares) {
    LightingState lighting;
    lighting.playerIndex = playerIndex;
    lighting.los = std::make_unique<LosCache>();
    for (int z = 0; z < LEVELS; ++z) {
        allocateLevelBlock(lighting.publishedLevels[z], windowSquares);
        allocateLevelBlock(lighting.workingLevels[z], windowSquares);
    }
    return lighting;
}

}  // namespace lumetra
