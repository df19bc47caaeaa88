// Light synchronisation: hands registry changes to one player state at its hand-over.
#pragma once

#include <vector>

#include "lights/light.h"

namespace lumetra {

struct PlayerState;
struct UpdateCommand;
struct LightRegistry;

/// Main thread, at a hand-over: brings the state's light lists in line with the registry.
void synchroniseLights(LightRegistry& reg, PlayerState* state);
/// Main thread, before a hand-over changes anything: makes room in every list that the
/// synchronisation of `state` can grow (the registry's retired and spare lists, the state's
/// room-light and torch lists, the LightChanges command), so that synchroniseLights then
/// allocates nothing and cannot fail half-way. `handed` is the list that will become `replay`;
/// `spare` is the record a new LightChanges command would be taken from.
void reserveSynchronisation(LightRegistry& reg, PlayerState* state,
                            const std::vector<UpdateCommand*>& handed, UpdateCommand* spare);
/// The state's LightChanges command in `replay`, created at the end when there is none.
UpdateCommand* findOrCreateLightChanges(PlayerState* state);
void queueLightAdd(UpdateCommand* command, Light* light);
void queueLightRemove(UpdateCommand* command, Light* light);
/// Lighting thread, during the replay: applies and returns the LightChanges command.
void applyLightChanges(PlayerState* state, UpdateCommand* command);

}  // namespace lumetra
