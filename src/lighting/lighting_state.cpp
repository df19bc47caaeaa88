#include "lighting/lighting_state.h"

namespace lumetra {

LightingState makeLightingState(int32_t playerIndex, size_t windowSquares) {
    LightingState lighting;
    lighting.playerIndex = playerIndex;
    lighting.los = std::make_unique<LosCache>();
    ensureLevels(lighting, 1, windowSquares);
    // The pass's per-chunk flags, sized once (the window keeps its size for the state's life).
    const size_t chunks = windowSquares / (size_t(CHUNK_SIZE) * CHUNK_SIZE);
    lighting.skippedChunks.assign(chunks, 0);
    lighting.settledChunks.assign(chunks * LEVELS, 0);
    lighting.previousSettled.assign(chunks * LEVELS, 0);
    lighting.keptChunks.assign(chunks * LEVELS, 0);
    lighting.rowPresence.assign(windowSquares / size_t(CHUNK_SIZE) * LEVELS, 0);
    return lighting;
}

void ensureLevels(LightingState& lighting, int32_t levels, size_t windowSquares) {
    for (int32_t z = 0; z < levels && z < LEVELS; ++z) {
        LevelBlock& published = lighting.publishedLevels[z];
        LevelBlock& working = lighting.workingLevels[z];
        if (published.squares != 0) continue;  // both blocks get their buffers together
        LevelBlock buffers[2];
        allocateLevelBlock(buffers[0], windowSquares);
        allocateLevelBlock(buffers[1], windowSquares);
        // The blocks keep their origins: the published one of a level no pass has covered
        // stays where it was created, the working one follows the window.
        for (LevelBlock* block : {&published, &working}) {
            LevelBlock& fresh = buffers[block == &published ? 0 : 1];
            fresh.originX = block->originX;
            fresh.originY = block->originY;
            *block = std::move(fresh);
        }
    }
}

}  // namespace lumetra
