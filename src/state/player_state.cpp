#include "state/player_state.h"

#include <utility>

namespace lumetra {

std::unique_ptr<PlayerState> createState(int32_t playerIndex, int32_t chunkMinX, int32_t chunkMinY,
                                         int32_t widthChunks, int32_t heightChunks) {
    auto state = std::make_unique<PlayerState>();
    state->playerIndex = playerIndex;
    state->chunkMap = makeChunkMap(chunkMinX, chunkMinY, widthChunks, heightChunks);
    state->lighting = makeLightingState(
        playerIndex, size_t(state->chunkMap.widthSquares) * size_t(state->chunkMap.heightSquares));
    return state;
}

void recreateState(PlayerState& state, int32_t playerIndex, int32_t chunkMinX, int32_t chunkMinY,
                   int32_t widthChunks, int32_t heightChunks) {
    // The state is Ready or Unstarted: this acquire orders the lighting thread's last pass on it
    // (which ended with the release store of resultsReady) before everything freed here.
    (void)state.resultsReady.load(std::memory_order_acquire);
    ChunkMap map = makeChunkMap(chunkMinX, chunkMinY, widthChunks, heightChunks);
    LightingState lighting =
        makeLightingState(playerIndex, size_t(map.widthSquares) * size_t(map.heightSquares));
    state.started.store(false, std::memory_order_release);
    // Commands not yet replayed go with their chunks and player records, the pools with their
    // spare records.
    state.recording.clear();
    state.replay.clear();
    state.commandPool.clear();
    state.returnedCommands.clear();
    state.squarePool.clear();
    state.returnedSquares.clear();
    state.objectPool.clear();
    state.playerPool.clear();
    state.returnedPlayers.clear();
    state.playerIndex = playerIndex;
    state.chunkMap = std::move(map);
    state.lighting = std::move(lighting);
    state.updateCounter = 0;
    state.squareRecords = 0;
    state.squaresInPlay = 0;
    state.resultsReady.store(false, std::memory_order_release);
}

void ensureLevelsInUse(PlayerState& state) {
    int32_t top = 0;
    for (const auto& chunk : state.chunkMap.chunks) {
        if (chunk != nullptr && chunk->maxLevel > top) top = chunk->maxLevel;
    }
    for (const auto& command : state.recording) {
        if (command->type == CommandType::InstallChunk && command->chunk->maxLevel > top) {
            top = command->chunk->maxLevel;
        }
    }
    ChunkMap& map = state.chunkMap;
    ensureLevels(state.lighting, top + 1, size_t(map.widthSquares) * size_t(map.heightSquares));
    ensureCells(map, top + 1);  // so that placing the chunks on the lighting thread allocates none
}

}  // namespace lumetra
