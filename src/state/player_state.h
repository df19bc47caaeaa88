// The player state: everything the engine keeps for one player index.
//
// Ownership between the two threads moves with the two flags: while `started` is true and
// `resultsReady` false the lighting thread owns the replay list, chunk map, player record,
// stateLights, working levels, line-of-sight cache and returned pools; otherwise the main
// thread may hand over. Each flag is stored with release after the data it guards and loaded
// with acquire.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/limits.h"
#include "lighting/level_block.h"
#include "core/recycle_pool.h"

namespace lumetra {

struct ChunkMap;
struct Light;
struct PlayerRecord;
struct RoomLight;
struct Square;
struct SquareObject;
struct Torch;
struct UpdateCommand;

constexpr int32_t LOS_SIZE_XY = 200;  ///< offsets -100..99
constexpr int32_t LOS_SIZE_Z = 16;    ///< offsets -8..7
constexpr size_t LOS_CACHE_BYTES = size_t(LOS_SIZE_XY) * LOS_SIZE_XY * LOS_SIZE_Z;
static_assert(LOS_CACHE_BYTES == 640000, "line-of-sight cache is 640,000 bytes");

struct PlayerState {
    int32_t playerIndex = 0;    ///< 0..3
    int32_t originX = 0;        ///< world x of the window's first column [squares]
    int32_t originY = 0;        ///< world y of the window's first row [squares]
    int32_t widthSquares = 0;   ///< window width [squares], a multiple of 10
    int32_t heightSquares = 0;  ///< window height [squares]
    int32_t levelCount = 0;     ///< levels handled by the last pass [1..8], 0 before any
    PlayerRecord* player = nullptr;  ///< owned; null until the first SetPlayer is replayed
    float frameScalar0 = 0.0f;       ///< from the last replayed EndFrame
    float frameScalar1 = 0.0f;
    float frameScalar2 = 0.0f;
    float frameScalar3 = 0.0f;
    ChunkMap* chunkMap = nullptr;    ///< owned
    std::vector<Light*> stateLights;          ///< lighting thread; order additions applied
    std::vector<RoomLight*> stateRoomLights;  ///< main thread at hand-overs
    std::vector<Torch*> stateTorches;         ///< main thread at hand-overs
    bool relightAll = false;          ///< decided by the replay
    int64_t markedTime = 0;           ///< last time a torch lit a visible square [ns]
    int64_t updateTime = 0;           ///< time of this pass [ns]
    int64_t previousUpdateTime = 0;   ///< time of the previous pass [ns]
    std::vector<UpdateCommand*> recording;  ///< main thread
    std::vector<UpdateCommand*> replay;     ///< lighting thread while Pending
    std::atomic<bool> resultsReady{false};
    std::atomic<bool> started{false};
    uint8_t losCache[LOS_CACHE_BYTES] = {};  ///< 0 empty, 1 visible, 4 blocked
    bool losCacheDirty = false;
    int32_t lastPlayerSquare[3] = {-1, -1, -1};
    float fullRelightScore = 100.0f;  ///< above 30.0 the next replay asks for a full relight
    bool lightsAged = false;
    int32_t framesElapsed = 0;
    bool inFullRelight = false;
    LevelBlock publishedLevels[8];  ///< read by the queries (main thread)
    LevelBlock workingLevels[8];    ///< written by the pass (lighting thread)
    int32_t updateCounter = 0;      ///< hand-overs so far, wraps to 0
    RecyclePool<UpdateCommand> commandPool;
    RecyclePool<UpdateCommand> returnedCommands;
    RecyclePool<Square> squarePool;
    RecyclePool<Square> returnedSquares;
    RecyclePool<SquareObject> objectPool;
    RecyclePool<PlayerRecord> playerPool;
    RecyclePool<PlayerRecord> returnedPlayers;
};

/// Allocates a state and initialises it for a window of chunks.
PlayerState* createState(int32_t playerIndex, int32_t chunkMinX, int32_t chunkMinY,
                         int32_t widthChunks, int32_t heightChunks);
/// Frees everything the state owns, then the record.
void destroyState(PlayerState* state);
/// Frees what the state owns and initialises the same record for a new window, so that a
/// lighting thread that still looks at the record's flags never reads freed memory. `started`
/// is stored false first and `resultsReady` false last.
void recreateState(PlayerState* state, int32_t playerIndex, int32_t chunkMinX,
                   int32_t chunkMinY, int32_t widthChunks, int32_t heightChunks);

/// Index of the line-of-sight cache entry for offset (dx, dy, dz); offsets must be in range.
inline size_t losIndex(int32_t dx, int32_t dy, int32_t dz) {
    return (static_cast<size_t>(dx + 100) * LOS_SIZE_XY + static_cast<size_t>(dy + 100)) *
               LOS_SIZE_Z +
           static_cast<size_t>(dz + 8);
}

}  // namespace lumetra
