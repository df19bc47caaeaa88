// The process-wide context: the light registry, the four player slots, the recording cursors
// and the two process-wide lighting values. Constructed when the library is loaded.
#pragma once

#include <atomic>

#include "core/limits.h"
#include "lighting/frame_inputs.h"
#include "lights/light_registry.h"

namespace lumetra {

struct PlayerState;
struct Chunk;
struct Square;

struct Context {
    LightRegistry registry;  ///< built first, so its containers come before the slots
    /// Slot i holds the state of player index i (owned). Stored with release by the main
    /// thread, loaded with acquire by the lighting thread.
    std::atomic<PlayerState*> playerStates[PLAYER_SLOTS] = {};
    PlayerState* currentState = nullptr;  ///< open between stateBeginUpdate and stateEndUpdate
    Chunk* currentChunk = nullptr;        ///< open between chunkBeginUpdate and chunkEndUpdate
    Square* currentSquare = nullptr;      ///< open between squareBeginUpdate and squareEndUpdate
    FrameColour frameColor;               ///< lighting thread only
    std::atomic<float> darkMultiRate{0.002f};  ///< per-millisecond fade step (configure)
};

/// The one context of the process.
Context& context();

/// Loads slot i (acquire).
inline PlayerState* slotState(int i) {
    return context().playerStates[i].load(std::memory_order_acquire);
}

}  // namespace lumetra
