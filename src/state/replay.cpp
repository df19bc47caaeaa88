#include "state/replay.h"

#include <cmath>

#include "lighting/light_propagation.h"
#include "lights/light.h"
#include "lights/light_sync.h"
#include "state/context.h"
#include "core/numeric.h"
#include "state/player_record.h"
#include "state/player_state.h"
#include "state/update_command.h"
#include "core/wrap.h"
#include "world/chunk_map.h"

namespace lumetra {

namespace {

void replayEndFrame(PlayerState* state, const UpdateCommand* command) {
    state->frameScalar0 = command->scalar0;
    state->frameScalar1 = command->scalar1;
    state->frameScalar2 = command->scalar2;
    state->frameScalar3 = command->scalar3;
    float* frameColor = context().frameColor;
    frameColor[0] = command->red;
    frameColor[1] = command->green;
    frameColor[2] = command->blue;
    if (!state->losCacheDirty) state->losCacheDirty = command->resetVisibility;
    if (command->relightScore > 30.0f) state->fullRelightScore = command->relightScore;
    if (command->topPlayerIndex == state->playerIndex) state->framesElapsed = command->frameCount;
}

/// Applies one command; returns false for the LightChanges command, which waits.
bool replayCommand(PlayerState* state, UpdateCommand* command) {
    ChunkMap* map = state->chunkMap;
    switch (command->type) {
        case ScrollLeft: scrollLeft(map); break;
        case ScrollRight: scrollRight(map); break;
        case ScrollUp: scrollUp(map); break;
        case ScrollDown: scrollDown(map); break;
        case InstallChunk:
            placeChunk(map, command->chunk);
            command->chunk = nullptr;
            break;
        case SetPlayer:
            if (state->player != nullptr) state->returnedPlayers.push_back(state->player);
            state->player = command->player;
            command->player = nullptr;
            break;
        case LightChanges: return false;
        case Teleport: resetOrigin(map, command->chunkX, command->chunkY); break;
        case EndFrame: replayEndFrame(state, command); break;
        default: break;
    }
    return true;
}

bool liveTemporaryLight(const PlayerState* state) {
    for (const Light* light : state->stateLights) {
        if (light->startLife > 0 && loadRelaxed(light->life) > 0) return true;
    }
    return false;
}

/// The square under the player after the window has settled; none for a NaN position.
void locatePlayer(PlayerState* state) {
    PlayerRecord* player = state->player;
    player->square = nullptr;
    if (std::isnan(player->x) || std::isnan(player->y) || std::isnan(player->z)) return;
    const int64_t px = int64_t(truncToInt32(player->x)) - state->originX;
    const int64_t py = int64_t(truncToInt32(player->y)) - state->originY;
    const int32_t pz = truncToInt32(player->z);
    if (px < 0 || px >= state->widthSquares || py < 0 || py >= state->heightSquares) return;
    player->square = squareAtWindow(state, int32_t(px), int32_t(py), pz);
}

}  // namespace

void replayCommands(PlayerState* state) {
    ChunkMap* map = state->chunkMap;
    map->dirty = 0;
    state->framesElapsed = 0;

    UpdateCommand* lightChanges = nullptr;
    for (UpdateCommand* command : state->replay) {
        if (replayCommand(state, command)) {
            state->returnedCommands.push_back(command);
        } else {
            lightChanges = command;
        }
    }
    state->replay.clear();

    state->originX = wrap32(int64_t(map->minChunkX) * CHUNK_SIZE);
    state->originY = wrap32(int64_t(map->minChunkY) * CHUNK_SIZE);
    for (LevelBlock& block : state->workingLevels) {
        block.originX = state->originX;
        block.originY = state->originY;
    }
    if (map->dirty) state->losCacheDirty = true;

    if (lightChanges != nullptr) applyLightChanges(state, lightChanges);

    state->relightAll = state->lightsAged || liveTemporaryLight(state) ||
                        state->fullRelightScore > 30.0f;

    for (int32_t cy = 0; cy < map->heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map->widthChunks; ++cx) {
            Chunk* chunk = chunkSlotAt(map, cx, cy);
            if (chunk == nullptr) continue;
            if (!chunk->lit || (chunk->isNew && !state->relightAll)) {
                prepareChunk(state, chunk, cx, cy);
            }
            chunk->isNew = 0;
        }
    }

    if (state->player != nullptr) locatePlayer(state);
}

}  // namespace lumetra
