// The replay of recorded commands on the lighting thread, and the room it needs.
#pragma once

#include <cstddef>

#include "state/update_command.h"

namespace lumetra {

struct PlayerState;

/// The squares the replay of `list` can release: none when no command in it removes a chunk
/// (a scroll, a teleport, a chunk installed over another), else every square outside the pools.
/// What the replay appends to returnedSquares is sized by it (reserveForReplay, squaresInPlay).
size_t squaresReplayCanRelease(const PlayerState& state, const CommandList& list);

/// Main thread, while the lighting thread leaves the state alone (at a hand-over, or when the
/// state starts), before `recording` becomes `replay`: makes room for everything the replay of
/// those commands appends (the records it returns, the squares of the chunks it releases), and
/// `moreCommands` commands the hand-over adds. The lighting thread then allocates nothing, and
/// running out of memory fails the main thread's call before it changes anything. The room for
/// the lights a LightChanges command adds is made by reserveSynchronisation.
void reserveForReplay(PlayerState& state, size_t moreCommands);

/// Lighting thread, before the replay changes anything: makes sure of the room
/// reserveForReplay made (it allocates only if that room is missing). Returns false when memory
/// ran out, with the state unchanged, so that a later call replays it whole.
bool reserveReplayRoom(PlayerState& state);

/// Applies and empties the state's replay list (applyReplayedCommands), then decides
/// relightAll, lights chunks that are new or not yet lit and finds the square under the player
/// (prepareReplayedChunks).
void replayCommands(PlayerState& state);

/// The first part of replayCommands. Allocates nothing once reserveReplayRoom succeeded.
void applyReplayedCommands(PlayerState& state);

/// The second part of replayCommands. Lighting a chunk may grow a contribution store past the
/// most it ever held; when that runs out of memory (std::bad_alloc) this part can simply be run
/// again: each chunk it lights starts from cleared raw light and lists.
void prepareReplayedChunks(PlayerState& state);

}  // namespace lumetra
