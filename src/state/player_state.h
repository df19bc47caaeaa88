// The player state: everything the engine keeps for one player index: the world snapshot of
// the player's window, the lighting state, and the command lists and record pools that carry
// changes from the main thread to the lighting thread.
//
// Ownership between the two threads moves with the two flags: while `started` is true and
// `resultsReady` false the lighting thread owns the replay list, chunk map, lighting state
// (but for the published levels) and returned pools; otherwise the main thread may hand over.
// Each flag is stored with release after the data it guards and loaded with acquire.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/recycle_pool.h"
#include "lighting/lighting_state.h"
#include "state/update_command.h"
#include "world/chunk_map.h"

namespace lumetra {

struct PlayerState {
    int32_t playerIndex = 0;  ///< 0..3
    ChunkMap chunkMap;        ///< the window of chunks; lighting thread while Pending
    LightingState lighting;   ///< results, line of sight, lights held, player record
    CommandList recording;    ///< main thread
    CommandList replay;       ///< lighting thread while Pending
    std::atomic<bool> resultsReady{false};
    std::atomic<bool> started{false};
    int32_t updateCounter = 0;  ///< hand-overs so far, wraps to 0
    RecyclePool<UpdateCommand> commandPool;
    RecyclePool<UpdateCommand> returnedCommands;
    RecyclePool<Square> squarePool;
    RecyclePool<Square> returnedSquares;
    RecyclePool<SquareObject> objectPool;
    RecyclePool<PlayerRecord> playerPool;
    RecyclePool<PlayerRecord> returnedPlayers;
    /// Square records made for this state (main thread). They are freed only with the state,
    /// so those not in a pool are in the map or in a command's chunk.
    size_t squareRecords = 0;
    /// Squares in the map or in the replay's chunks when `replay` was handed over: the most
    /// the replay can send to returnedSquares (written before the flag store that hands over).
    size_t squaresInPlay = 0;
    /// Byte playerIndex of the registry's inState and activeInState may still describe what a
    /// replaced record of this index held, which the lighting thread may still be using: the
    /// first synchronisation of this record clears them before anything else (main thread).
    bool staleLightBytes = false;
    /// Lighting thread: the replay of the commands handed over has been applied but the pass
    /// after it ran out of memory; the next lighting call runs the pass again, without a replay.
    bool passPending = false;
};

/// Square records of the state in neither square pool: in the map or in a command's chunk.
inline size_t squaresOutsidePools(const PlayerState& state) {
    return state.squareRecords - state.squarePool.size() - state.returnedSquares.size();
}

/// A state for a window of chunks, allocated whole or not at all.
std::unique_ptr<PlayerState> createState(int32_t playerIndex, int32_t chunkMinX, int32_t chunkMinY,
                                         int32_t widthChunks, int32_t heightChunks);
/// Frees what the state owns and initialises the same record for a new window, so that a
/// lighting thread that still looks at the record's flags never reads freed memory. The new
/// window is allocated first: a failure changes nothing. `started` is stored false before
/// anything is freed and `resultsReady` false last.
void recreateState(PlayerState& state, int32_t playerIndex, int32_t chunkMinX, int32_t chunkMinY,
                   int32_t widthChunks, int32_t heightChunks);

/// Main thread, before commands go to the lighting thread: gives every level that a chunk of
/// the map or of a recorded InstallChunk command reaches its result buffers and the map's cells,
/// so that the lighting thread never allocates them. Nothing observable changes when it fails.
void ensureLevelsInUse(PlayerState& state);

}  // namespace lumetra
