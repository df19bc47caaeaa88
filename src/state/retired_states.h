// Replacing a player's state record while the lighting thread may be lighting it.
//
// A new window size for a Pending state (started, results not ready) cannot re-initialise the
// record in place: DoLightingUpdateNew may be in the middle of the replay or the pass on its
// chunk map, level blocks and lights. The slot gets a fresh record instead, and the old one,
// with everything it owns, waits in Context::retiredStates until the lighting thread has left
// every DoLightingUpdateNew call that could have loaded it from the slot:
//
//  - the main thread stores the new pointer in the slot (release), then increments
//    `retirements` (release) and notes the new value r with the old record;
//  - every DoLightingUpdateNew call loads `retirements` (acquire) before it reads any slot, and
//    stores the value it loaded in `retirementsSeen` (release) when it ends;
//  - a call that loaded r or later reads the slot after the new pointer was stored, so it
//    cannot reach the old record; the calls before it have ended when it ends. So once the
//    main thread loads (acquire) a `retirementsSeen` of r or later, every access the lighting
//    thread made to the old record happens before, and the main thread frees it.
//
// The light records keep one inState/activeInState byte per player index, and the old and the
// new record share the index. The old record may still clear byte i of lights it lets go of
// (applying its LightChanges command) and read the lights, room lights and torches it holds,
// which stay in use for as long as byte i is set. So the bytes are not cleared when the old
// record is replaced (that would let a light it still reads be pooled and rewritten, or a torch
// be freed); they are cleared at the new record's first synchronisation (light_sync.cpp), which
// comes after its first pass: the lighting thread lit the new record in a call that read the
// new pointer, so every call that could reach the old record ended before that pass published
// (release of resultsReady, acquire at the hand-over), and no late clear of the old record can
// land on a byte the new record set. Lights the old record held or was about to receive or
// drop are then handed to the new record exactly once by that synchronisation, and records the
// old record alone held become free for pooling there.
#pragma once

#include <cstdint>
#include <memory>

#include "state/context.h"

namespace lumetra {

/// Main thread: stores `fresh` in slot `playerIndex` and retires the record that was there.
/// Room for the retired record is made first: a failure leaves the slot as it was (and frees
/// `fresh`). Returns the new record.
PlayerState* replaceState(Context& ctx, int32_t playerIndex, std::unique_ptr<PlayerState> fresh);

/// Main thread: frees the retired records the lighting thread can no longer reach.
void freeRetiredStates(Context& ctx);

/// Main thread: whether a retired record of `playerIndex` waits (may still be in use).
bool retiredStateWaiting(const Context& ctx, int32_t playerIndex);

/// Lighting thread, at the start of DoLightingUpdateNew, before any slot is read.
inline uint32_t lightingCallBegins(Context& ctx) {
    return ctx.retirements.load(std::memory_order_acquire);
}

/// Lighting thread, at the end of DoLightingUpdateNew, after the last access to any state.
inline void lightingCallEnds(Context& ctx, uint32_t retirementsAtStart) {
    ctx.retirementsSeen.store(retirementsAtStart, std::memory_order_release);
}

}  // namespace lumetra
