// Light synchronisation: hands registry changes to one player state at its hand-over.
#pragma once

#include "lights/light.h"

namespace lumetra {

struct PlayerState;
struct UpdateCommand;
struct LightRegistry;

/// Main thread, at a hand-over: brings the state's light lists in line with the registry.
void synchroniseLights(LightRegistry& reg, PlayerState* state);
/// The state's LightChanges command in `replay`, created at the end when there is none.
UpdateCommand* findOrCreateLightChanges(PlayerState* state);
void queueLightAdd(UpdateCommand* command, Light* light);
void queueLightRemove(UpdateCommand* command, Light* light);
/// Lighting thread, during the replay: applies and returns the LightChanges command.
void applyLightChanges(PlayerState* state, UpdateCommand* command);

}  // namespace lumetra
