// The replay of recorded commands on the lighting thread.
#pragma once

namespace lumetra {

struct PlayerState;

/// Applies and empties the state's replay list, decides relightAll, lights chunks that are
/// new or not yet lit and finds the square under the player.
void replayCommands(PlayerState& state);

}  // namespace lumetra
