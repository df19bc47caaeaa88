// The lighting state of one player: the published and working results of every level, the
// line-of-sight cache, the lights the player's state holds, the player record and frame
// scalars in force, the pass times and the relight bookkeeping. Everything the lighting
// computation keeps from one pass to the next, apart from the world snapshot itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/limits.h"
#include "lighting/level_block.h"
#include "lighting/player_record.h"
#include "traversal/line_of_sight.h"

namespace lumetra {

struct Light;
struct RoomLight;
struct Torch;

/// A frame's relight score above this asks the next replay for a full relight.
constexpr float RELIGHT_REQUEST_SCORE = 30.0f;
/// The score a new state and every light change set: the next replay relights the window.
constexpr float FULL_RELIGHT_SCORE = 100.0f;

/// Torches a pass can compare with the previous pass's; with more, every pass computes every
/// square.
constexpr int MAX_COMPARED_TORCHES = 8;

/// Everything a pass reads besides the squares' own published values, the world and the
/// darkness step's rate and elapsed time: when it is the same as in the previous pass, a chunk
/// whose results did not change in that pass, nor around it, and whose squares all reached
/// their darkness goal, would get the same results again (see the lighting pass). Compared
/// bit for bit.
struct PassInputs {
    float player[8];         ///< x, y, z, lookX, lookY, nearDistance, nearFactor, coneThreshold
    uint8_t playerFlags[4];  ///< seeAll, seeAllSuppressed, slowFade, relightAll
    const void* playerSquare;
    float frame[5];  ///< scalar0, scalar2, the frame colour as the darkness step sees it
    int32_t levelCount;
    uint32_t worldVersion;
    int64_t originX, originY;
    int32_t torchCount;  ///< -1: too many torches to compare
    float torches[MAX_COMPARED_TORCHES][10];
    int32_t torchIds[MAX_COMPARED_TORCHES];
    const void* torchRecords[MAX_COMPARED_TORCHES];
};

struct LightingState {
    int32_t playerIndex = 0;               ///< 0..3: selects the per-player bytes of light records
    int32_t levelCount = 0;                ///< levels handled by the last pass [1..8], 0 before any
    std::unique_ptr<PlayerRecord> player;  ///< null until the first SetPlayer is replayed
    float frameScalar0 = 0.0f;             ///< from the last replayed EndFrame
    float frameScalar1 = 0.0f;
    float frameScalar2 = 0.0f;
    float frameScalar3 = 0.0f;
    std::vector<Light*> stateLights;          ///< lighting thread; order additions applied
    std::vector<RoomLight*> stateRoomLights;  ///< main thread at hand-overs
    std::vector<Torch*> stateTorches;         ///< main thread at hand-overs
    bool relightAll = false;  ///< decided by the replay: every square is relit this pass
    float fullRelightScore = FULL_RELIGHT_SCORE;  ///< above 30.0 the next replay relights
    bool lightsAged = false;         ///< a temporary light was aged: relight again next pass
    int32_t framesElapsed = 0;       ///< frames the ageing of temporary lights counts this pass
    int64_t markedTime = 0;          ///< last time a torch lit a visible square [ns]
    int64_t updateTime = 0;          ///< time of this pass [ns]
    int64_t previousUpdateTime = 0;  ///< time of the previous pass [ns]
    std::unique_ptr<LosCache> los;   ///< the player's line-of-sight cache
    PassInputs lastInputs{};         ///< what the previous pass read (see PassInputs)
    bool haveLastInputs = false;     ///< lastInputs is that of the last pass, which completed
    /// A pass began and did not complete (it ran out of memory growing a contribution store):
    /// the next one is run in its place.
    bool passInterrupted = false;
    /// Whether passes leave steady chunks as they are, and take the final and corner colours
    /// of settled chunks whose goals did not change from the published results.
    bool skipSteadyChunks = true;
    std::vector<uint8_t> skippedChunks;  ///< per chunk slot, this pass leaves it (scratch)
    /// Per level and chunk slot (element level * slots + slot), for the last pass that
    /// completed: the chunk's squares on that level reached their goals (1 where it has none).
    std::vector<uint8_t> settledChunks;
    std::vector<uint8_t> previousSettled;  ///< settledChunks of the pass before (scratch)
    /// Per level and chunk slot: this pass took the chunk's final colours (1), and its corner
    /// colours too (2), from the published results (scratch).
    std::vector<uint8_t> keptChunks;
    /// Per level and chunk row (window index / CHUNK_SIZE), bit c: the square in column c of the
    /// row is present, for the rows this pass visits (scratch).
    std::vector<uint16_t> rowPresence;
    LevelBlock publishedLevels[LEVELS];  ///< read by the queries (main thread)
    LevelBlock workingLevels[LEVELS];    ///< written by the pass (lighting thread)
};

/// A lighting state for player `playerIndex` and a window of `windowSquares` squares per
/// level: zeroed results for level 0 and an empty line-of-sight cache. Levels above get their
/// buffers when a chunk first reaches them (ensureLevels).
LightingState makeLightingState(int32_t playerIndex, size_t windowSquares);
/// Gives levels 0 .. levels - 1 zeroed published and working buffers where they have none yet,
/// as they were at creation; nothing changes when an allocation fails. Main thread, while the
/// lighting thread leaves the state alone.
void ensureLevels(LightingState& lighting, int32_t levels, size_t windowSquares);

}  // namespace lumetra
