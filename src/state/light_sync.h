// Light synchronisation: hands registry changes to one player state at its hand-over.
#pragma once

#include <memory>

namespace lumetra {

struct Light;
struct LightRegistry;
struct PlayerState;
struct UpdateCommand;

/// Main thread, at a hand-over: brings the state's light lists in line with the registry.
/// Lights travel to the lighting thread in the LightChanges command of `replay`; room lights
/// and torches go straight into the state's lists, which the lighting thread is not reading.
/// A record's first synchronisation may first clear the bytes of its player index (see
/// PlayerState::staleLightBytes).
void synchroniseLights(LightRegistry& reg, PlayerState& state);
/// Main thread, before a hand-over changes anything: makes room in every list that the
/// synchronisation of `state` can grow (the registry's retired and spare lists, the state's
/// room-light and torch lists, the LightChanges command, and the state's light list for the
/// replay that applies the command), so that synchroniseLights and that replay then allocate
/// nothing and cannot fail half-way. `spare` is the record a new LightChanges command
/// would be taken from; `recording` is the list that will become `replay`.
void reserveSynchronisation(LightRegistry& reg, PlayerState& state, UpdateCommand* spare);
/// The state's LightChanges command in `replay`, created at the end when there is none.
UpdateCommand* findOrCreateLightChanges(PlayerState& state);
void queueLightAdd(UpdateCommand* command, Light* light);
void queueLightRemove(UpdateCommand* command, Light* light);
/// Lighting thread, during the replay: applies the light changes to the state's lights and
/// returns the command to the returned pool.
void applyLightChanges(PlayerState& state, std::unique_ptr<UpdateCommand> command);

}  // namespace lumetra
