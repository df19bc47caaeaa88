/*
 * Brings one player state's light lists in line with the shared registry on the main thread, and
 * applies the queued light changes on the lighting thread. reserveSynchronisation runs first and
 * counts what synchroniseLights will add, so that the later call allocates nothing;
 * synchroniseLights then runs its passes in a fixed order over lights, retired lights, room lights
 * and torches. Plain lights reach the state through one LightChanges command in its replay list,
 * which applyLightChanges consumes and hands back through returnedCommands. The byte inState[i] of
 * a record says whether state i holds it. A retired record is pooled, and a removed torch deleted,
 * only once every byte is zero.
 */
#include "lights/light_sync.h"

#include <algorithm>

#include "core/lists.h"
#include "lights/light_registry.h"
#include "state/player_state.h"
#include "state/update_command.h"

namespace lumetra {

namespace {

// Used where a byte is read or written without ordering other memory; the pooling check below uses
// acquire instead.
constexpr auto relaxed = std::memory_order_relaxed;

// Acquire pairs with the release store in applyLightChanges. Once every byte reads zero, the
// lighting thread's last reads of this light come before the record is pooled and reused.
bool noStateHolds(const Light* light) {
    for (const auto& held : light->inState) {
        if (held.load(std::memory_order_acquire) != 0) return false;
    }
    return true;
}

// Room lights and torches keep plain bytes, and in this file only the main thread touches them, so
// no ordering is needed.
template <class T>
bool noStateHolds(const T* record) {
    for (uint8_t held : record->inState) {
        if (held != 0) return false;
    }
    return true;
}

/// Pass 1: queue lights the state does not hold yet, copy the active flags, retire expired
/// temporary lights.
void syncLights(LightRegistry& reg, PlayerState* state, int i) {
    for (size_t k = 0; k < reg.lights.size();) {
        Light* light = reg.lights[k];
        // A zero byte means state i does not hold this light. It is queued for adding and marked
        // held at once, so the next synchronisation does not queue it again.
        if (light->inState[i].load(relaxed) == 0) {
            queueLightAdd(findOrCreateLightChanges(state), light);
            light->inState[i].store(1, relaxed);
        }
        // Copied on every pass, so a light switched on or off since the last hand-over reaches
        // state i.
        light->activeInState[i] = light->active ? 1 : 0;
        // A temporary light (startLife > 0) whose life has run out is retired once, because
        // clearing active below stops it matching again. Example: startLife 30, life 0, active
        // true → retired.
        if (light->startLife > 0 && light->life.load(relaxed) <= 0 && light->active) {
            reserveOneMore(reg.retiredLights);
            // Only the entry that still points here: a newer light may carry the same id.
            auto it = reg.lightsById.find(light->id);
            if (it != reg.lightsById.end() && it->second == light) reg.lightsById.erase(it);
            // The light stays in retiredLights, still held by state i, until the next pass queues
            // its removal. erase shifts the tail down, so k is not advanced.
            reg.retiredLights.push_back(light);
            reg.lights.erase(reg.lights.begin() + std::ptrdiff_t(k));
            light->active = false;
            continue;
        }
        ++k;
    }
}

/// Pass 2: queue the removal of retired lights the state holds; pool those no state holds.
void syncRetiredLights(LightRegistry& reg, PlayerState* state, int i) {
    for (size_t k = 0; k < reg.retiredLights.size();) {
        Light* light = reg.retiredLights[k];
        // A light retired in the first pass reaches this pass in the same call, so its removal is
        // queued at once, after any pending add of it.
        if (light->inState[i].load(relaxed) != 0) {
            queueLightRemove(findOrCreateLightChanges(state), light);
        }
        // Pooled only when no player state holds it; otherwise it waits here for later calls.
        if (noStateHolds(light)) {
            reg.spareLights.push_back(light);
            reg.retiredLights.erase(reg.retiredLights.begin() + std::ptrdiff_t(k));
            continue;
        }
        ++k;
    }
}

// Room lights go straight into stateRoomLights with no command: new ones are appended and marked,
// and the active flags are copied.
void syncRoomLights(LightRegistry& reg, PlayerState* state, int i) {
    for (RoomLight* roomLight : reg.roomLights) {
        if (roomLight->inState[i] == 0) {
            state->stateRoomLights.push_back(roomLight);
            roomLight->inState[i] = 1;
        }
        roomLight->activeInState[i] = roomLight->active ? 1 : 0;
    }
    for (size_t k = 0; k < reg.retiredRoomLights.size();) {
        RoomLight* roomLight = reg.retiredRoomLights[k];
        // Each retired room light is taken out of this state and its byte cleared, whether or not
        // the state held it. The record is pooled once all bytes are zero.
        eraseAll(state->stateRoomLights, roomLight);
        roomLight->inState[i] = 0;
        if (noStateHolds(roomLight)) {
            reg.spareRoomLights.push_back(roomLight);
            reg.retiredRoomLights.erase(reg.retiredRoomLights.begin() + std::ptrdiff_t(k));
            continue;
        }
        ++k;
    }
}

/// Pass 5: drop removed torches from the state and free those no state holds; hand new ones.
void syncTorches(LightRegistry& reg, PlayerState* state, int i) {
    for (size_t j = 0; j < reg.torches.size();) {
        Torch* torch = reg.torches[j];
        // A torch whose id reads 0 is treated as removed. It leaves state i, and it is deleted
        // once no state holds it.
        if (torch->id.load(relaxed) == 0) {
            if (torch->inState[i] != 0) {
                eraseFirst(state->stateTorches, torch);
                torch->inState[i] = 0;
            }
            if (noStateHolds(torch)) {
                delete torch;
                reg.torches.erase(reg.torches.begin() + std::ptrdiff_t(j));
                continue;
            }
        } else if (torch->inState[i] == 0) {
            state->stateTorches.push_back(torch);
            torch->inState[i] = 1;
        }
        ++j;
    }
}

}  // namespace

// The order matters: lights that expire in the first pass are retired before the retired pass
// runs, so their removal is queued in the same call.
void synchroniseLights(LightRegistry& reg, PlayerState* state) {
    const int i = state->playerIndex;
    syncLights(reg, state, i);
    syncRetiredLights(reg, state, i);
    syncRoomLights(reg, state, i);
    syncTorches(reg, state, i);
}

void reserveSynchronisation(LightRegistry& reg, PlayerState* state,
                            const std::vector<UpdateCommand*>& handed, UpdateCommand* spare) {
    const int i = state->playerIndex;
    // Upper bounds of what the five passes add, counted the way they decide.
    size_t toAdd = 0, expiring = 0, toRemove = 0;
    for (const Light* light : reg.lights) {
        if (light->inState[i].load(relaxed) == 0) ++toAdd;
        if (light->startLife > 0 && light->life.load(relaxed) <= 0 && light->active) ++expiring;
    }
    for (const Light* light : reg.retiredLights) {
        if (light->inState[i].load(relaxed) != 0) ++toRemove;
    }
    // Example: 2 lights new to state i, 1 expiring and 1 retired light held give toAdd 2 and
    // toRemove 1 + 1 = 2.
    toRemove += expiring;  // an expiring light is retired and then queued for removal
    size_t roomsToAdd = 0, torchesToAdd = 0;
    for (const RoomLight* roomLight : reg.roomLights) {
        if (roomLight->inState[i] == 0) ++roomsToAdd;
    }
    for (const Torch* torch : reg.torches) {
        if (torch->id.load(relaxed) != 0 && torch->inState[i] == 0) ++torchesToAdd;
    }
    // This is the LightChanges command that findOrCreateLightChanges would find in replay, or the
    // spare record it would take when none was handed.
    UpdateCommand* changes = spare;
    for (UpdateCommand* command : handed) {
        if (command->type == LightChanges) {
            changes = command;
            break;
        }
    }
    // The command is reserved only when some light will be queued, since only then is it used.
    if (toAdd + toRemove > 0) {
        reserveMore(changes->lightsToAdd, toAdd);
        reserveMore(changes->lightsToRemove, toRemove);
    }
    reserveMore(reg.retiredLights, expiring);
    // Every retired light, old or newly expired, may reach the spare pool in this call.
    reserveMore(reg.spareLights, reg.retiredLights.size() + expiring);
    reserveMore(state->stateRoomLights, roomsToAdd);
    reserveMore(reg.spareRoomLights, reg.retiredRoomLights.size());
    reserveMore(state->stateTorches, torchesToAdd);
}

UpdateCommand* findOrCreateLightChanges(PlayerState* state) {
    for (UpdateCommand* command : state->replay) {
        if (command->type == LightChanges) return command;
    }
    // The room is reserved before takeCommand, so the push_back below cannot fail after a record
    // has been taken.
    reserveOneMore(state->replay);
    UpdateCommand* command = takeCommand(state);
    command->type = LightChanges;
    command->lightsToAdd.clear();
    command->lightsToRemove.clear();
    state->replay.push_back(command);
    return command;
}

void queueLightAdd(UpdateCommand* command, Light* light) {
    // One pending removal of the same light is cancelled first, so a remove followed by an add in
    // one command ends with the light added.
    eraseFirst(command->lightsToRemove, light);
    command->lightsToAdd.push_back(light);
}

void queueLightRemove(UpdateCommand* command, Light* light) {
    // One pending add of the same light is cancelled first, so an add followed by a remove ends
    // with the light removed.
    eraseFirst(command->lightsToAdd, light);
    command->lightsToRemove.push_back(light);
}

void applyLightChanges(PlayerState* state, UpdateCommand* command) {
    const int i = state->playerIndex;
    // Removals are applied before additions, so a light listed in both ends up in stateLights.
    for (Light* light : command->lightsToRemove) {
        eraseAll(state->stateLights, light);
        // Release: every read of this record on this thread comes before the main thread may
        // see the byte clear and reuse the record.
        light->inState[i].store(0, std::memory_order_release);
        // Any change to the set of lights sets the score to 100.
        state->fullRelightScore = 100.0f;
    }
    for (Light* light : command->lightsToAdd) {
        state->stateLights.push_back(light);
        state->fullRelightScore = 100.0f;
    }
    command->lightsToAdd.clear();
    command->lightsToRemove.clear();
    // The emptied command goes to returnedCommands to be reused.
    state->returnedCommands.push_back(command);
}

}  // namespace lumetra
