/*
 * Applies the commands handed over in a state's replay list on the lighting thread, and sizes
 * beforehand what that replay appends. reserveForReplay on the main thread and reserveReplayRoom
 * on the lighting thread make room in the returned pools and the state's light list, so
 * applyReplayedCommands allocates nothing. That function applies the commands in list order and
 * moves spent records to the returned pools. It holds the LightChanges command back and applies it
 * last, after the window origin has settled. prepareReplayedChunks then decides relightAll,
 * prepares chunks and places the player; replayCommands runs the two parts in that order.
 */
#include "state/replay.h"

#include <cmath>
#include <new>
#include <utility>

#include "core/lists.h"
#include "core/numeric.h"
#include "lighting/frame_inputs.h"
#include "lighting/light_propagation.h"
#include "lights/light.h"
#include "state/context.h"
#include "state/light_sync.h"
#include "state/player_state.h"
#include "state/update_command.h"
#include "world/chunk_map.h"

namespace lumetra {

namespace {

// Copies the frame's scalars into the lighting state and its colour into the shared context.
void replayEndFrame(PlayerState& state, const UpdateCommand& command) {
    LightingState& lighting = state.lighting;
    lighting.frameScalar0 = command.scalar0;
    lighting.frameScalar1 = command.scalar1;
    lighting.frameScalar2 = command.scalar2;
    lighting.frameScalar3 = command.scalar3;
    context().frameColor = {command.red, command.green, command.blue};
    LosCache& los = *lighting.los;
    // The visibility cache is only ever marked dirty here, never cleared, so a dirty flag set
    // earlier survives a command with resetVisibility false.
    if (!los.dirty) los.dirty = command.resetVisibility;
    // A score at or below the threshold leaves the previous fullRelightScore as it was.
    if (command.relightScore > RELIGHT_REQUEST_SCORE) {
        lighting.fullRelightScore = command.relightScore;
    }
    // Only the command naming this state's player index sets framesElapsed; applyReplayedCommands
    // zeroed it before the loop, so every other state reads 0.
    if (command.topPlayerIndex == state.playerIndex) lighting.framesElapsed = command.frameCount;
}

/// Applies one command; returns false for the LightChanges command, which waits.
bool replayCommand(PlayerState& state, UpdateCommand& command) {
    ChunkMap& map = state.chunkMap;
    RecyclePool<Square>& returned = state.returnedSquares;
    switch (command.type) {
        case CommandType::ScrollLeft:
            scrollLeft(map, returned);
            break;
        case CommandType::ScrollRight:
            scrollRight(map, returned);
            break;
        case CommandType::ScrollUp:
            scrollUp(map, returned);
            break;
        case CommandType::ScrollDown:
            scrollDown(map, returned);
            break;
        case CommandType::InstallChunk:
            // The chunk's ownership moves into the map; the squares of any chunk it replaces go to
            // the returned pool.
            placeChunk(map, std::move(command.chunk), returned);
            break;
        case CommandType::SetPlayer: {
            std::unique_ptr<PlayerRecord>& player = state.lighting.player;
            // The replaced record goes to returnedPlayers, whose room was reserved from the number
            // of SetPlayer commands; when no record is held yet, nothing is returned.
            if (player != nullptr) state.returnedPlayers.push_back(std::move(player));
            player = std::move(command.player);
            break;
        }
        case CommandType::LightChanges:
            // The caller keeps this command aside and applies it after every other command.
            return false;
        case CommandType::Teleport:
            resetOrigin(map, command.chunkX, command.chunkY, returned);
            break;
        case CommandType::EndFrame:
            replayEndFrame(state, command);
            break;
    }
    return true;
}

// Reports whether any light with a positive startLife still has life left; life is read with a
// relaxed load.
bool liveTemporaryLight(const LightingState& lighting) {
    for (const Light* light : lighting.stateLights) {
        if (light->startLife > 0 && loadRelaxed(light->life) > 0) return true;
    }
    return false;
}

/// The square under the player after the window has settled; none for a NaN position.
void locatePlayer(const ChunkMap& map, PlayerRecord& player) {
    player.square = nullptr;
    // A NaN coordinate leaves the square null instead of being passed on to the truncation.
    if (std::isnan(player.x) || std::isnan(player.y) || std::isnan(player.z)) return;
    player.square =
        squareAt(map, truncToInt32(player.x), truncToInt32(player.y), truncToInt32(player.z));
}

size_t countOfType(const CommandList& list, CommandType type) {
    size_t count = 0;
    for (const auto& command : list) count += command->type == type ? 1 : 0;
    return count;
}

}  // namespace

// Returns at the first command that can remove a chunk, with every square outside both pools as
// the bound. For example, a list of only SetPlayer and EndFrame gives 0, while EndFrame followed
// by ScrollLeft gives squaresOutsidePools.
size_t squaresReplayCanRelease(const PlayerState& state, const CommandList& list) {
    for (const auto& command : list) {
        switch (command->type) {
            case CommandType::ScrollLeft:
            case CommandType::ScrollRight:
            case CommandType::ScrollUp:
            case CommandType::ScrollDown:
            case CommandType::InstallChunk:
            case CommandType::Teleport:
                return squaresOutsidePools(state);
            case CommandType::SetPlayer:
            case CommandType::LightChanges:
            case CommandType::EndFrame:
                break;
        }
    }
    return 0;
}

// What the replay appends: every command to returnedCommands (the LightChanges command last);
// for a SetPlayer command the record it replaces to returnedPlayers; the squares of every chunk
// a scroll, a teleport or an InstallChunk releases to returnedSquares. A square is released at
// most once, and every square the replay can release is in the map or in one of its chunks,
// that is in neither square pool. The returned pools are empty when the replay starts (the
// hand-over moves them to the main side), so their capacity is what counts.
void reserveForReplay(PlayerState& state, size_t moreCommands) {
    reserveCapacity(state.returnedCommands, state.recording.size() + moreCommands);
    reserveCapacity(state.returnedPlayers, countOfType(state.recording, CommandType::SetPlayer));
    reserveCapacity(state.returnedSquares, squaresReplayCanRelease(state, state.recording));
}

bool reserveReplayRoom(PlayerState& state) {
    // The LightChanges command is looked up first, so the light list is sized by that command's
    // lightsToAdd count.
    const UpdateCommand* changes = firstOfType(state.replay, CommandType::LightChanges);
    try {
        // If bad_alloc is thrown, no command has been applied yet; lists that did grow only gain
        // capacity, so a later call can replay the same list whole.
        reserveMore(state.returnedCommands, state.replay.size());
        reserveMore(state.returnedPlayers, countOfType(state.replay, CommandType::SetPlayer));
        reserveMore(state.returnedSquares, state.squaresInPlay);
        if (changes != nullptr)
            reserveMore(state.lighting.stateLights, changes->lightsToAdd.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void applyReplayedCommands(PlayerState& state) {
    ChunkMap& map = state.chunkMap;
    LightingState& lighting = state.lighting;
    // Cleared so that only chunk changes made during this replay mark the line-of-sight cache
    // dirty below.
    map.dirty = 0;
    lighting.framesElapsed = 0;

    std::unique_ptr<UpdateCommand> lightChanges;
    for (std::unique_ptr<UpdateCommand>& command : state.replay) {
        if (replayCommand(state, *command)) {
            // Moving the command out leaves a null entry; the clear after the loop removes all of
            // them.
            state.returnedCommands.push_back(std::move(command));
        } else {
            lightChanges = std::move(command);
        }
    }
    state.replay.clear();

    // The origin is computed once, after every scroll, teleport and install, and is then copied to
    // each working level so that level coordinates match the map.
    updateWindowOrigin(map);
    for (LevelBlock& block : lighting.workingLevels) {
        block.originX = map.originX;
        block.originY = map.originY;
    }
    if (map.dirty) lighting.los->dirty = true;

    // applyLightChanges runs after the origin is final and returns the command to the returned
    // pool itself.
    if (lightChanges != nullptr) applyLightChanges(state, std::move(lightChanges));
}

void prepareReplayedChunks(PlayerState& state) {
    ChunkMap& map = state.chunkMap;
    LightingState& lighting = state.lighting;
    // A full relight is chosen when lights have aged, when a temporary light is still alive, or
    // when the relight score is above the request threshold.
    lighting.relightAll = lighting.lightsAged || liveTemporaryLight(lighting) ||
                          lighting.fullRelightScore > RELIGHT_REQUEST_SCORE;

    const Context& ctx = context();
    const FrameInputs frame{
        ctx.frameColor,        lighting.frameScalar0,
        lighting.frameScalar1, lighting.frameScalar2,
        lighting.frameScalar3, ctx.darkMultiRate.load(std::memory_order_relaxed)};
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
            Chunk* chunk = chunkAt(map, cx, cy);
            if (chunk == nullptr) continue;
            // For example, a lit new chunk is prepared when relightAll is false and skipped when
            // it is true; an unlit chunk is always prepared.
            if (!chunk->lit || (chunk->isNew && !lighting.relightAll)) {
                prepareChunk(lighting, map, frame, *chunk, cx, cy);
            }
            // isNew is cleared for every chunk present in the map, whether or not it was prepared.
            chunk->isNew = 0;
        }
    }

    // Done last, so that the square is looked up in the map as it stands after every scroll and
    // install.
    if (lighting.player != nullptr) locatePlayer(map, *lighting.player);
}

void replayCommands(PlayerState& state) {
    applyReplayedCommands(state);
    prepareReplayedChunks(state);
}

}  // namespace lumetra
