// The process-wide context: the light registry, the four player slots, the recording cursors
// and the two process-wide lighting values. Constructed when the library is loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/limits.h"
#include "lighting/frame_inputs.h"
#include "lights/light_registry.h"

namespace lumetra {

struct PlayerState;
struct Chunk;
struct Square;

/// A state record taken out of its slot while the lighting thread may still be using it,
/// waiting to be freed. Main thread only.
struct RetiredState {
    std::unique_ptr<PlayerState> state;
    uint32_t retirement = 0;  ///< the value of Context::retirements that announced it
};

struct Context {
    Context();
    ~Context();

    LightRegistry registry;  ///< built first, so its containers come before the slots
    /// Slot i holds the state of player index i (owned). Stored with release by the main
    /// thread, loaded with acquire by the lighting thread.
    std::atomic<PlayerState*> playerStates[PLAYER_SLOTS] = {};
    PlayerState* currentState = nullptr;  ///< open between stateBeginUpdate and stateEndUpdate
    Chunk* currentChunk = nullptr;        ///< open between chunkBeginUpdate and chunkEndUpdate
    Square* currentSquare = nullptr;      ///< open between squareBeginUpdate and squareEndUpdate
    FrameColour frameColor;               ///< lighting thread only
    std::atomic<float> darkMultiRate{0.002f};  ///< per-millisecond fade step (configure)

    // Freeing a record the lighting thread may be using (state/retired_states.h). Both counters
    // wrap; they are compared by their difference.
    /// Records taken out of a slot so far; stored with release after the slot's new pointer.
    std::atomic<uint32_t> retirements{0};
    /// The value of `retirements` the lighting thread loaded (acquire) at the start of its last
    /// finished DoLightingUpdateNew call; stored with release at the end of each call.
    std::atomic<uint32_t> retirementsSeen{0};
    std::vector<RetiredState> retiredStates;  ///< main thread, oldest first
};

/// The one context of the process.
Context& context();

/// Loads slot i (acquire).
inline PlayerState* slotState(int i) {
    return context().playerStates[i].load(std::memory_order_acquire);
}

}  // namespace lumetra
