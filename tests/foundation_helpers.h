// Helpers for the tests of the engine foundation: reading a player state's internal records
// where the exports cannot show a behaviour, and a snapshot of everything a refused call must
// leave alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "lighting/player_record.h"
#include "lights/light_registry.h"
#include "record_helpers.h"
#include "state/context.h"
#include "state/player_state.h"
#include "state/update_command.h"
#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra::test {

inline PlayerState* stateOf(int32_t playerIndex) {
    return slotState(playerIndex);
}

/// The types of a command list, in order.
inline std::vector<CommandType> typesOf(const CommandList& commands) {
    std::vector<CommandType> types;
    for (const auto& command : commands) types.push_back(command->type);
    return types;
}

inline int countOfType(const CommandList& commands, CommandType type) {
    int n = 0;
    for (const auto& command : commands) n += command->type == type ? 1 : 0;
    return n;
}

/// The chunk in map column cx, row cy of a state's window.
inline Chunk* chunkIn(PlayerState* state, int32_t cx, int32_t cy) {
    return chunkAt(state->chunkMap, cx, cy);
}

/// Everything a refused call must leave as it was: the cursors with the open chunk's squares
/// and the open square's objects, the slots, each state's lists, pools, flags, counter, window
/// and lights held, the records waiting to be freed, and the light registry's lists, id
/// entries and torches.
struct EngineSnapshot {
    struct StateView {
        PlayerState* record = nullptr;
        std::vector<UpdateCommand*> recording, replay;
        std::vector<CommandType> recordingTypes;
        size_t pools[7] = {};
        bool started = false, resultsReady = false;
        int32_t updateCounter = 0, originX = 0, originY = 0;
        int32_t minChunkX = 0, minChunkY = 0, widthChunks = 0, heightChunks = 0;
        PlayerRecord* player = nullptr;
        size_t squareRecords = 0;
        std::vector<Light*> stateLights;
        std::vector<RoomLight*> stateRoomLights;
        std::vector<Torch*> stateTorches;
        bool operator==(const StateView&) const = default;
    };
    PlayerState* currentState = nullptr;
    Chunk* currentChunk = nullptr;
    Square* currentSquare = nullptr;
    int32_t openChunkMaxLevel = 0;
    std::vector<Square*> openChunkSquares;
    std::vector<SquareObject*> openSquareObjects;
    StateView states[4];
    size_t retiredStates = 0;
    size_t registrySizes[9] = {};
    std::vector<Light*> lights;
    std::vector<std::pair<int32_t, Light*>> lightIds;
    std::vector<std::pair<int32_t, RoomLight*>> roomLightIds;
    std::vector<Torch*> torches;
    bool operator==(const EngineSnapshot&) const = default;
};

inline EngineSnapshot takeSnapshot() {
    Context& ctx = context();
    EngineSnapshot s;
    s.currentState = ctx.currentState;
    s.currentChunk = ctx.currentChunk;
    s.currentSquare = ctx.currentSquare;
    if (ctx.currentChunk != nullptr) {
        s.openChunkMaxLevel = ctx.currentChunk->maxLevel;
        for (const auto& square : ctx.currentChunk->squares)
            s.openChunkSquares.push_back(square.get());
    }
    if (ctx.currentSquare != nullptr) s.openSquareObjects = pointersOf(ctx.currentSquare->objects);
    s.retiredStates = ctx.retiredStates.size();
    for (int i = 0; i < 4; ++i) {
        PlayerState* state = slotState(i);
        EngineSnapshot::StateView& v = s.states[i];
        v.record = state;
        if (state == nullptr) continue;
        v.recording = pointersOf(state->recording);
        v.replay = pointersOf(state->replay);
        v.recordingTypes = typesOf(state->recording);
        const size_t pools[7] = {state->commandPool.size(),    state->returnedCommands.size(),
                                 state->squarePool.size(),     state->returnedSquares.size(),
                                 state->objectPool.size(),     state->playerPool.size(),
                                 state->returnedPlayers.size()};
        for (int k = 0; k < 7; ++k) v.pools[k] = pools[k];
        v.started = state->started.load();
        v.resultsReady = state->resultsReady.load();
        v.updateCounter = state->updateCounter;
        v.originX = state->chunkMap.originX;
        v.originY = state->chunkMap.originY;
        v.minChunkX = state->chunkMap.minChunkX;
        v.minChunkY = state->chunkMap.minChunkY;
        v.widthChunks = state->chunkMap.widthChunks;
        v.heightChunks = state->chunkMap.heightChunks;
        v.player = state->lighting.player.get();
        v.squareRecords = state->squareRecords;
        v.stateLights = state->lighting.stateLights;
        v.stateRoomLights = state->lighting.stateRoomLights;
        v.stateTorches = state->lighting.stateTorches;
    }
    const LightRegistry& reg = ctx.registry;
    const size_t sizes[9] = {
        reg.lights.size(),         reg.retiredLights.size(),   reg.lightsById.size(),
        reg.spareLights.size(),    reg.roomLights.size(),      reg.retiredRoomLights.size(),
        reg.roomLightsById.size(), reg.spareRoomLights.size(), reg.torches.size()};
    for (int k = 0; k < 9; ++k) s.registrySizes[k] = sizes[k];
    s.lights = pointersOf(reg.lights);
    s.lightIds.assign(reg.lightsById.begin(), reg.lightsById.end());
    s.roomLightIds.assign(reg.roomLightsById.begin(), reg.roomLightsById.end());
    s.torches = pointersOf(reg.torches);
    return s;
}

/// Fixture with shortcuts for the foundation tests.
class FoundationTest : public EngineTest {
protected:
    /// Opens an update of `player` with the fixture's window size at chunk origin (cx, cy).
    void begin(int32_t player, int32_t cx = 0, int32_t cy = 0) {
        api.stateBeginUpdate(player, cx, cy, widthChunks, heightChunks);
    }
    /// A playerSet with only the position given.
    void setPlayerAt(float x, float y, float z) {
        api.playerSet(x, y, z, 1.0f, 0.0f, false, false, false, false, 0.0f, 0.0f, 0.0f);
    }
    /// Starts `player`: one update holding a playerSet (at x, y on level 0).
    void startPlayer(int32_t player, float x = 5.5f, float y = 5.5f) {
        begin(player);
        setPlayerAt(x, y, 0.0f);
        api.stateEndUpdate();
    }
    /// Describes square (x, y, z) of the open chunk with no walls, outdoors.
    void describeSquare(int32_t x, int32_t y, int32_t z) {
        api.squareBeginUpdate(x, y, z);
        api.squareSet(false, false, false, false, false, 0, 0, -1);
        api.squareEndUpdate();
    }
    /// Describes chunk (cx, cy) with a single square at local (0, 0, z).
    void describeTinyChunk(int32_t cx, int32_t cy, int32_t z = 0) {
        api.chunkBeginUpdate(cx, cy);
        describeSquare(0, 0, z);
        api.chunkEndUpdate();
    }
    /// Runs the lighting thread once; then publishes `player`'s results with an empty update.
    void lightAndHandOver(int32_t player, int64_t time = 1000) {
        api.DoLightingUpdateNew(time);
        begin(player);
        api.stateEndUpdate();
    }
    /// Expects the one exception thrown since the last check, then clears it.
    void expectThrown(const std::string& classAndMessage) {
        EXPECT_EQ(takeException(), classAndMessage);
    }
    void expectNothingThrown() { EXPECT_EQ(takeException(), ""); }
};

inline const std::string kInvalidIndex = "java/lang/IllegalArgumentException: invalid playerIndex";
inline const std::string kMissingStateBegin =
    "java/lang/IllegalStateException: missing stateBeginUpdate?";
inline const std::string kMissingStateEnd =
    "java/lang/IllegalStateException: missing stateEndUpdate?";
inline const std::string kMissingChunkBegin =
    "java/lang/IllegalStateException: missing chunkBeginUpdate?";
inline const std::string kMissingChunkEnd =
    "java/lang/IllegalStateException: missing chunkEndUpdate?";
inline const std::string kMissingSquareBegin =
    "java/lang/IllegalStateException: missing squareBeginUpdate?";
inline const std::string kMissingSquareEnd =
    "java/lang/IllegalStateException: missing squareEndUpdate?";
inline const std::string kStateIsNull = "java/lang/IllegalStateException: state is null";
inline const std::string kInvalidXyz = "java/lang/IllegalArgumentException: invalid x,y,z";
inline const std::string kArrayTooSmall =
    "java/lang/IllegalArgumentException: output array is too small";
inline const std::string kInvalidMapSize =
    "java/lang/IllegalArgumentException: invalid chunk-map size";
inline const std::string kDuplicateLight = "java/lang/IllegalStateException: duplicate light id";
inline const std::string kUnknownLight = "java/lang/IllegalStateException: unknown light id";
inline const std::string kDuplicateRoomLight =
    "java/lang/IllegalStateException: duplicate room-light id";
inline const std::string kUnknownRoomLight =
    "java/lang/IllegalStateException: unknown room-light id";

}  // namespace lumetra::test
