#include "state/update_cycle.h"

#include <climits>
#include <memory>
#include <new>
#include <utility>

#include "lighting/lighting_pass.h"
#include "lights/light_registry.h"
#include "state/context.h"
#include "state/light_sync.h"
#include "state/player_state.h"
#include "state/replay.h"
#include "state/retired_states.h"
#include "state/update_command.h"
#include "world/chunk_map.h"

namespace lumetra {

namespace {

/// The main thread is the only writer of the slots, so it may read them relaxed.
PlayerState* ownSlot(int32_t playerIndex) {
    return context().playerStates[playerIndex].load(std::memory_order_relaxed);
}

/// Allocates, before anything changes, all the storage a hand-over uses: the result buffers and
/// cells of levels the new chunks reach, room in the pools for what comes back, in `recording`
/// (the next `replay`) for a LightChanges command, a record to make it from, room in every list
/// the light synchronisation grows, and room for everything the replay of the handed commands
/// appends (reserveForReplay). After this neither handOver
/// nor the lighting thread's replay allocates, so running out of memory fails this call with
/// the state as it was instead of leaving a hand-over or a replay half done. Returns the record
/// the LightChanges command would be made from when the pools hold none (else null); it goes to
/// commandPool in handOver.
std::unique_ptr<UpdateCommand> reserveHandOver(PlayerState& state) {
    ensureLevelsInUse(state);
    std::unique_ptr<UpdateCommand> spare;
    if (state.commandPool.empty() && state.returnedCommands.empty()) {
        spare = std::make_unique<UpdateCommand>();
    }
    reserveMore(state.commandPool, state.returnedCommands.size() + 1);
    reserveMore(state.squarePool, state.returnedSquares.size());
    reserveMore(state.playerPool, state.returnedPlayers.size());
    reserveOneMore(state.recording);
    // A new command is the last record of commandPool once returnedCommands is appended to it.
    UpdateCommand* next = spare != nullptr                  ? spare.get()
                          : !state.returnedCommands.empty() ? state.returnedCommands.back().get()
                                                            : state.commandPool.back().get();
    reserveSynchronisation(context().registry, state, next);
    reserveForReplay(state, 1);  // the commands recorded and the LightChanges command
    return spare;
}

/// Results of a finished pass go to the main thread; the new commands go to the lighting
/// thread. Every write here happens before the release store of resultsReady. Nothing here
/// allocates: reserveHandOver has made room for all of it.
void handOver(PlayerState& state, std::unique_ptr<UpdateCommand> spare) {
    if (spare != nullptr) state.commandPool.push_back(std::move(spare));
    state.squaresInPlay = squaresReplayCanRelease(state, state.recording);
    std::swap(state.recording, state.replay);
    appendAll(state.commandPool, state.returnedCommands);
    appendAll(state.squarePool, state.returnedSquares);
    // The room for released squares is a pointer per square of the window: held only while
    // a replay that removes chunks is handed over (freeing allocates nothing).
    if (state.squaresInPlay == 0) RecyclePool<Square>().swap(state.returnedSquares);
    appendAll(state.playerPool, state.returnedPlayers);
    synchroniseLights(context().registry, state);
    LightingState& lighting = state.lighting;
    for (int32_t z = 0; z < lighting.levelCount && z < LEVELS; ++z) {
        swapLevelBlocks(lighting.publishedLevels[z], lighting.workingLevels[z]);
    }
    ChunkMap& map = state.chunkMap;
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
            const Chunk* chunk = chunkAt(map, cx, cy);
            map.chunkLit[chunkLitIndex(map, cx, cy)] = chunk != nullptr ? chunk->lit : 0;
        }
    }
    state.updateCounter = state.updateCounter == INT32_MAX ? 0 : state.updateCounter + 1;
    state.resultsReady.store(false, std::memory_order_release);
}

}  // namespace

void stateBeginUpdate(int32_t playerIndex, int32_t chunkMinX, int32_t chunkMinY,
                      int32_t widthChunks, int32_t heightChunks) {
    Context& ctx = context();
    freeRetiredStates(ctx);
    PlayerState* state = ownSlot(playerIndex);
    if (state == nullptr) {
        state = createState(playerIndex, chunkMinX, chunkMinY, widthChunks, heightChunks).release();
        ctx.playerStates[playerIndex].store(state, std::memory_order_release);
    } else if (state->chunkMap.widthChunks != widthChunks ||
               state->chunkMap.heightChunks != heightChunks) {
        const bool ready = state->resultsReady.load(std::memory_order_acquire);
        if (state->started.load(std::memory_order_acquire) && !ready) {
            // Pending: the lighting thread may be replaying or lighting the record right now.
            // It keeps it until it cannot reach it any more; the slot gets a fresh record.
            std::unique_ptr<PlayerState> fresh =
                createState(playerIndex, chunkMinX, chunkMinY, widthChunks, heightChunks);
            fresh->staleLightBytes = true;
            state = replaceState(ctx, playerIndex, std::move(fresh));
        } else {
            // Ready or Unstarted: the lighting thread leaves the record alone.
            recreateState(*state, playerIndex, chunkMinX, chunkMinY, widthChunks, heightChunks);
            // The new state must receive every light again at its first synchronisation. A
            // replaced record of this index that the lighting thread may still be using keeps
            // the bytes until then (retired_states.h); a Ready record proves it is not.
            state->staleLightBytes = !ready && retiredStateWaiting(ctx, playerIndex);
            if (!state->staleLightBytes) forgetPlayerIndex(ctx.registry, playerIndex);
        }
    }
    ctx.currentState = state;
}

void stateEndFrame(float red, float green, float blue, float scalar0, float scalar1, float scalar2,
                   float scalar3, bool resetVisibility, float relightScore) {
    PlayerState* state = context().currentState;
    UpdateCommand* frame = firstOfType(state->recording, CommandType::EndFrame);
    if (frame != nullptr) {
        if (resetVisibility) frame->resetVisibility = true;
        if (relightScore > frame->relightScore) frame->relightScore = relightScore;
        if (frame->frameCount < INT32_MAX) frame->frameCount += 1;
    } else {
        reserveOneMore(state->recording);
        state->recording.push_back(takeOrCreate(state->commandPool));
        frame = state->recording.back().get();
        frame->type = CommandType::EndFrame;
        frame->resetVisibility = resetVisibility;
        frame->relightScore = relightScore;
        frame->frameCount = 1;
        frame->topPlayerIndex = -1;
        for (int32_t i = PLAYER_SLOTS - 1; i >= 0; --i) {
            if (ownSlot(i) != nullptr) {
                frame->topPlayerIndex = i;
                break;
            }
        }
    }
    frame->red = red;
    frame->green = green;
    frame->blue = blue;
    frame->scalar0 = scalar0;
    frame->scalar1 = scalar1;
    frame->scalar2 = scalar2;
    frame->scalar3 = scalar3;
}

void stateEndUpdate() {
    Context& ctx = context();
    PlayerState* state = ctx.currentState;
    const bool started = state->started.load(std::memory_order_acquire);
    const bool ready = started && state->resultsReady.load(std::memory_order_acquire);
    const bool starts =
        !started && firstOfType(state->recording, CommandType::SetPlayer) != nullptr;
    // The only steps that can fail (out of memory) come first: a failed call changes nothing.
    std::unique_ptr<UpdateCommand> spare;
    if (ready) {
        spare = reserveHandOver(*state);
    } else if (starts) {
        ensureLevelsInUse(*state);
        reserveForReplay(*state, 0);
    }
    // A chunk or square left open would otherwise be written after its command went to the
    // lighting thread.
    ctx.currentSquare = nullptr;
    ctx.currentChunk = nullptr;
    if (starts) {
        state->squaresInPlay = squaresReplayCanRelease(*state, state->recording);
        std::swap(state->recording, state->replay);
        state->started.store(true, std::memory_order_release);
    } else if (ready) {
        handOver(*state, std::move(spare));
    }
    ctx.currentState = nullptr;
}

bool doLightingUpdate(int64_t time) {
    Context& ctx = context();
    const uint32_t retirements = lightingCallBegins(ctx);
    bool allLit = true;
    for (int i = 0; i < PLAYER_SLOTS; ++i) {
        PlayerState* state = slotState(i);
        if (state == nullptr) continue;
        // resultsReady before started: a state re-created while Ready is seen as not started.
        if (state->resultsReady.load(std::memory_order_acquire)) continue;
        if (!state->started.load(std::memory_order_acquire)) continue;
        if (!state->passPending) {
            // Nothing is applied when the replay lacks room: the state stays as it is, the
            // other states are lit, and the next call tries it again.
            if (!reserveReplayRoom(*state)) {
                allLit = false;
                continue;
            }
            applyReplayedCommands(*state);
            state->passPending = true;
        }
        // What follows allocates only when a contribution store grows past the most it ever
        // held. When memory runs out there, the state keeps its replay and its published
        // results, and the next call runs this part again: a pass depends on the published
        // results, the world and the inputs, not on what it half wrote into the working ones.
        try {
            prepareReplayedChunks(*state);
            const bool lit =
                runLightingPass(state->lighting, state->chunkMap, ctx.frameColor,
                                ctx.darkMultiRate.load(std::memory_order_relaxed), time);
            state->passPending = false;
            if (lit) state->resultsReady.store(true, std::memory_order_release);
        } catch (const std::bad_alloc&) {
            allLit = false;
        }
    }
    lightingCallEnds(ctx, retirements);
    return allLit;
}

bool waitingForMain() {
    for (int i = 0; i < PLAYER_SLOTS; ++i) {
        PlayerState* state = slotState(i);
        if (state != nullptr && state->resultsReady.load(std::memory_order_acquire)) return true;
    }
    return false;
}

int32_t stateUpdateCounter(int32_t playerIndex) {
    PlayerState* state = ownSlot(playerIndex);
    return state == nullptr ? -1 : state->updateCounter;
}

void configure(float rate) {
    context().darkMultiRate.store(rate, std::memory_order_relaxed);
}

void destroyAll() {
    Context& ctx = context();
    // The lighting thread is not running (the caller's duty): nothing can reach these records.
    ctx.retiredStates.clear();
    for (auto& slot : ctx.playerStates) {
        std::unique_ptr<PlayerState> state(slot.load(std::memory_order_relaxed));
        slot.store(nullptr, std::memory_order_release);
    }
    ctx.currentState = nullptr;
    ctx.currentChunk = nullptr;
    ctx.currentSquare = nullptr;
    clearRegistry(ctx.registry);
}

}  // namespace lumetra
