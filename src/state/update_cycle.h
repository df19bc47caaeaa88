// The update cycle: opening and closing a player's update, the hand-over of results, and the
// lighting thread's entry point. Preconditions are checked at the native boundary.
#pragma once

#include <cstdint>

namespace lumetra {

struct PlayerState;

/// Makes the player's state current, creating it or re-creating it for a new size (frees the
/// replaced records the lighting thread is done with first).
void stateBeginUpdate(int32_t playerIndex, int32_t chunkMinX, int32_t chunkMinY,
                      int32_t widthChunks, int32_t heightChunks);
/// Records (or merges into) the EndFrame command of the current state.
void stateEndFrame(float red, float green, float blue, float scalar0, float scalar1, float scalar2,
                   float scalar3, bool resetVisibility, float relightScore);
/// Closes the current update: starts the state, or hands results over when they are ready.
void stateEndUpdate();
/// Lighting thread: replays and lights every state that is started and not ready. Returns
/// false when memory ran out for some state, which is then left for the next call as it was.
bool doLightingUpdate(int64_t time);
/// True when some state has results waiting for the main thread.
bool waitingForMain();
/// The hand-over counter of a slot, -1 when empty.
int32_t stateUpdateCounter(int32_t playerIndex);
void configure(float rate);
/// Frees every state (replaced ones too), clears the cursors and empties the light registry.
void destroyAll();

}  // namespace lumetra
