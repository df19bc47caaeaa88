// Placeholder until the lighting pass lands.
#include "lighting/lighting_pass.h"

#include "state/player_state.h"
#include "world/chunk_map.h"

namespace lumetra {

bool runLightingPass(PlayerState* state, int64_t time) {
    if (state->player == nullptr) return false;
    state->previousUpdateTime = state->updateTime;
    state->updateTime = time;
    state->levelCount = 1;
    for (Chunk* chunk : state->chunkMap->chunks) {
        if (chunk != nullptr) chunk->lit = 1;
    }
    return true;
}

}  // namespace lumetra
