#include "state/player_state.h"

#include <cstring>

#include "state/player_record.h"
#include "state/update_command.h"
#include "core/wrap.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// What a state allocates for its window: taken whole, or not at all.
struct WindowStorage {
    ChunkMap* chunkMap = nullptr;
    LevelBlock published[8];
    LevelBlock working[8];

    void release() {
        destroyChunkMap(chunkMap);
        chunkMap = nullptr;
        for (int z = 7; z >= 0; --z) freeLevelBlock(working[z]);
        for (int z = 7; z >= 0; --z) freeLevelBlock(published[z]);
    }
};

/// Allocates the chunk map and both sets of level blocks; on failure frees what it took and
/// rethrows, leaving the state untouched.
WindowStorage allocateWindow(PlayerState* state, int32_t chunkMinX, int32_t chunkMinY,
                             int32_t widthChunks, int32_t heightChunks) {
    WindowStorage storage;
    try {
        storage.chunkMap = createChunkMap(state, chunkMinX, chunkMinY, widthChunks, heightChunks);
        const size_t squares = size_t(widthChunks) * 10 * size_t(heightChunks) * 10;
        for (int z = 0; z < 8; ++z) {
            allocateLevelBlock(storage.published[z], squares);
            allocateLevelBlock(storage.working[z], squares);
        }
    } catch (...) {
        storage.release();
        throw;
    }
    return storage;
}

template <class T>
void freeAll(std::vector<T*>& records, void (*release)(T*)) {
    for (T* record : records) release(record);
    records.clear();
    records.shrink_to_fit();
}

void freeCommandRecord(UpdateCommand* command) { freeCommand(command, false); }
void freeOwnedCommand(UpdateCommand* command) { freeCommand(command, true); }
void freeObject(SquareObject* object) { delete object; }
void freePlayer(PlayerRecord* player) { delete player; }

/// Frees everything the state owns, in the state's destruction order; the record stays.
void releaseContents(PlayerState* state) {
    destroyChunkMap(state->chunkMap);
    state->chunkMap = nullptr;
    delete state->player;
    state->player = nullptr;
    freeAll(state->commandPool, freeCommandRecord);
    freeAll(state->returnedCommands, freeCommandRecord);
    freeAll(state->squarePool, freeSquare);
    freeAll(state->returnedSquares, freeSquare);
    freeAll(state->objectPool, freeObject);
    freeAll(state->playerPool, freePlayer);
    freeAll(state->returnedPlayers, freePlayer);
    // Commands not yet replayed still own their chunk (with its squares) or player record.
    freeAll(state->replay, freeOwnedCommand);
    freeAll(state->recording, freeOwnedCommand);
    for (int z = 7; z >= 0; --z) freeLevelBlock(state->workingLevels[z]);
    for (int z = 7; z >= 0; --z) freeLevelBlock(state->publishedLevels[z]);
    state->stateTorches = {};
    state->stateRoomLights = {};
    state->stateLights = {};
}

/// Sets every field for a new window from freshly allocated storage; the flags are the
/// caller's.
void initialise(PlayerState* state, WindowStorage& storage, int32_t playerIndex,
                int32_t chunkMinX, int32_t chunkMinY, int32_t widthChunks,
                int32_t heightChunks) {
    state->playerIndex = playerIndex;
    state->originX = wrap32(int64_t(chunkMinX) * 10);
    state->originY = wrap32(int64_t(chunkMinY) * 10);
    state->widthSquares = widthChunks * 10;
    state->heightSquares = heightChunks * 10;
    state->levelCount = 0;
    state->player = nullptr;
    state->frameScalar0 = state->frameScalar1 = state->frameScalar2 = state->frameScalar3 = 0.0f;
    state->chunkMap = storage.chunkMap;
    state->relightAll = false;
    state->markedTime = state->updateTime = state->previousUpdateTime = 0;
    std::memset(state->losCache, 0, sizeof(state->losCache));
    state->losCacheDirty = false;
    state->lastPlayerSquare[0] = state->lastPlayerSquare[1] = state->lastPlayerSquare[2] = -1;
    state->fullRelightScore = 100.0f;
    state->lightsAged = false;
    state->framesElapsed = 0;
    state->inFullRelight = false;
    for (int z = 0; z < 8; ++z) {
        state->publishedLevels[z] = storage.published[z];
        state->workingLevels[z] = storage.working[z];
    }
    state->updateCounter = 0;
}

}  // namespace

PlayerState* createState(int32_t playerIndex, int32_t chunkMinX, int32_t chunkMinY,
                         int32_t widthChunks, int32_t heightChunks) {
    auto* state = new PlayerState();
    try {
        WindowStorage storage =
            allocateWindow(state, chunkMinX, chunkMinY, widthChunks, heightChunks);
        initialise(state, storage, playerIndex, chunkMinX, chunkMinY, widthChunks, heightChunks);
    } catch (...) {
        delete state;
        throw;
    }
    return state;
}

void destroyState(PlayerState* state) {
    releaseContents(state);
    delete state;
}

void recreateState(PlayerState* state, int32_t playerIndex, int32_t chunkMinX,
                   int32_t chunkMinY, int32_t widthChunks, int32_t heightChunks) {
    // The state is Ready or Unstarted: this acquire orders the lighting thread's last pass on it
    // (which ended with the release store of resultsReady) before everything freed here.
    (void)state->resultsReady.load(std::memory_order_acquire);
    WindowStorage storage = allocateWindow(state, chunkMinX, chunkMinY, widthChunks, heightChunks);
    state->started.store(false, std::memory_order_release);
    releaseContents(state);
    initialise(state, storage, playerIndex, chunkMinX, chunkMinY, widthChunks, heightChunks);
    state->resultsReady.store(false, std::memory_order_release);
}

}  // namespace lumetra
