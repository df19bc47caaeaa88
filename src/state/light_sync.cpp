#include "state/light_sync.h"

#include "core/lists.h"
#include "lights/light_registry.h"
#include "state/player_state.h"
#include "state/update_command.h"

namespace lumetra {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

/// An active temporary light whose life has run out.
bool expired(const Light& light) {
    return light.startLife > 0 && light.life.load(relaxed) <= 0 && light.active;
}

/// Queues the lights the state does not hold yet, copies the active flags and retires expired
/// temporary lights (their id goes only if it still names them: a newer light may carry it).
void syncLights(LightRegistry& reg, PlayerState& state, int i) {
    for (size_t k = 0; k < reg.lights.size();) {
        Light* light = reg.lights[k].get();
        if (light->inState[i].load(relaxed) == 0) {
            queueLightAdd(findOrCreateLightChanges(state), light);
            light->inState[i].store(1, relaxed);
        }
        light->activeInState[i] = light->active ? 1 : 0;
        if (expired(*light)) {
            reserveOneMore(reg.retiredLights);
            auto it = reg.lightsById.find(light->id);
            if (it != reg.lightsById.end() && it->second == light) reg.lightsById.erase(it);
            reg.retiredLights.push_back(std::move(reg.lights[k]));
            reg.lights.erase(reg.lights.begin() + std::ptrdiff_t(k));
            light->active = false;
            continue;
        }
        ++k;
    }
}

/// Queues the removal of retired lights the state holds; pools those no state holds.
void syncRetiredLights(LightRegistry& reg, PlayerState& state, int i) {
    for (size_t k = 0; k < reg.retiredLights.size();) {
        Light* light = reg.retiredLights[k].get();
        if (light->inState[i].load(relaxed) != 0) {
            queueLightRemove(findOrCreateLightChanges(state), light);
        }
        if (!heldByAnyState(*light)) {
            reg.spareLights.push_back(std::move(reg.retiredLights[k]));
            reg.retiredLights.erase(reg.retiredLights.begin() + std::ptrdiff_t(k));
            continue;
        }
        ++k;
    }
}

/// Hands room lights the state does not hold yet and copies the active flags; takes retired
/// room lights out of the state and pools those no state holds.
void syncRoomLights(LightRegistry& reg, PlayerState& state, int i) {
    std::vector<RoomLight*>& held = state.lighting.stateRoomLights;
    for (const auto& roomLight : reg.roomLights) {
        if (roomLight->inState[i] == 0) {
            held.push_back(roomLight.get());
            roomLight->inState[i] = 1;
        }
        roomLight->activeInState[i] = roomLight->active ? 1 : 0;
    }
    for (size_t k = 0; k < reg.retiredRoomLights.size();) {
        RoomLight* roomLight = reg.retiredRoomLights[k].get();
        eraseAll(held, roomLight);
        roomLight->inState[i] = 0;
        if (!heldByAnyState(*roomLight)) {
            reg.spareRoomLights.push_back(std::move(reg.retiredRoomLights[k]));
            reg.retiredRoomLights.erase(reg.retiredRoomLights.begin() + std::ptrdiff_t(k));
            continue;
        }
        ++k;
    }
}

/// Drops removed torches from the state and frees those no state holds; hands new ones.
void syncTorches(LightRegistry& reg, PlayerState& state, int i) {
    std::vector<Torch*>& held = state.lighting.stateTorches;
    for (size_t j = 0; j < reg.torches.size();) {
        Torch* torch = reg.torches[j].get();
        if (torch->id.load(relaxed) == 0) {
            if (torch->inState[i] != 0) {
                eraseFirst(held, torch);
                torch->inState[i] = 0;
            }
            if (!heldByAnyState(*torch)) {
                reg.torches.erase(reg.torches.begin() + std::ptrdiff_t(j));
                continue;
            }
        } else if (torch->inState[i] == 0) {
            held.push_back(torch);
            torch->inState[i] = 1;
        }
        ++j;
    }
}

}  // namespace

void synchroniseLights(LightRegistry& reg, PlayerState& state) {
    const int i = state.playerIndex;
    if (state.staleLightBytes) {
        // The record's first synchronisation, after its first pass: no replaced record of this
        // index is in use any more (retired_states.h), so the bytes can start afresh.
        forgetPlayerIndex(reg, i);
        state.staleLightBytes = false;
    }
    syncLights(reg, state, i);
    syncRetiredLights(reg, state, i);
    syncRoomLights(reg, state, i);
    syncTorches(reg, state, i);
}

void reserveSynchronisation(LightRegistry& reg, PlayerState& state, UpdateCommand* spare) {
    const int i = state.playerIndex;
    // Upper bounds of what the synchronisation adds, counted the way it decides; bytes it is
    // going to clear first count as clear. Byte i changes only in state i's own turns, so it
    // stays as read here. Life does not: another state's pass may age any live temporary light
    // to 0 before the synchronisation runs, so every active one may expire.
    const bool fresh = state.staleLightBytes;
    size_t toAdd = 0, expiring = 0, toRemove = 0;
    for (const auto& light : reg.lights) {
        if (fresh || light->inState[i].load(relaxed) == 0) ++toAdd;
        if (light->startLife > 0 && light->active) ++expiring;
    }
    for (const auto& light : reg.retiredLights) {
        if (!fresh && light->inState[i].load(relaxed) != 0) ++toRemove;
    }
    toRemove += expiring;  // an expiring light is retired and then queued for removal
    size_t roomsToAdd = 0, torchesToAdd = 0;
    for (const auto& roomLight : reg.roomLights) {
        if (fresh || roomLight->inState[i] == 0) ++roomsToAdd;
    }
    for (const auto& torch : reg.torches) {
        if (torch->id.load(relaxed) != 0 && (fresh || torch->inState[i] == 0)) ++torchesToAdd;
    }
    UpdateCommand* changes = firstOfType(state.recording, CommandType::LightChanges);
    if (changes == nullptr) changes = spare;
    if (toAdd + toRemove > 0) {
        reserveMore(changes->lightsToAdd, toAdd);
        reserveMore(changes->lightsToRemove, toRemove);
    }
    reserveMore(reg.retiredLights, expiring);
    reserveMore(reg.spareLights, reg.retiredLights.size() + expiring);
    // The lighting thread appends the additions to stateLights in the replay.
    reserveMore(state.lighting.stateLights, toAdd);
    reserveMore(state.lighting.stateRoomLights, roomsToAdd);
    reserveMore(reg.spareRoomLights, reg.retiredRoomLights.size());
    reserveMore(state.lighting.stateTorches, torchesToAdd);
}

UpdateCommand* findOrCreateLightChanges(PlayerState& state) {
    if (UpdateCommand* command = firstOfType(state.replay, CommandType::LightChanges)) {
        return command;
    }
    reserveOneMore(state.replay);
    std::unique_ptr<UpdateCommand> command = takeOrCreate(state.commandPool);
    command->type = CommandType::LightChanges;
    command->lightsToAdd.clear();
    command->lightsToRemove.clear();
    state.replay.push_back(std::move(command));
    return state.replay.back().get();
}

void queueLightAdd(UpdateCommand* command, Light* light) {
    eraseFirst(command->lightsToRemove, light);
    command->lightsToAdd.push_back(light);
}

void queueLightRemove(UpdateCommand* command, Light* light) {
    eraseFirst(command->lightsToAdd, light);
    command->lightsToRemove.push_back(light);
}

void applyLightChanges(PlayerState& state, std::unique_ptr<UpdateCommand> command) {
    const int i = state.playerIndex;
    LightingState& lighting = state.lighting;
    for (Light* light : command->lightsToRemove) {
        eraseAll(lighting.stateLights, light);
        // Release: every read of this record on this thread comes before the main thread may
        // see the byte clear and reuse the record.
        light->inState[i].store(0, std::memory_order_release);
        lighting.fullRelightScore = FULL_RELIGHT_SCORE;
    }
    for (Light* light : command->lightsToAdd) {
        lighting.stateLights.push_back(light);
        lighting.fullRelightScore = FULL_RELIGHT_SCORE;
    }
    command->lightsToAdd.clear();
    command->lightsToRemove.clear();
    state.returnedCommands.push_back(std::move(command));
}

}  // namespace lumetra
