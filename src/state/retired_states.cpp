/*
 * Swaps a player slot's state record for a fresh one and parks the old record together with the
 * retirement count it was given. Parked records are freed only once the lighting thread reports
 * having seen that count. The main thread is the only caller of all three functions, and it alone
 * touches the retired list.
 */
#include "state/retired_states.h"

#include <utility>

#include "core/lists.h"
#include "state/player_state.h"

namespace lumetra {

PlayerState* replaceState(Context& ctx, int32_t playerIndex, std::unique_ptr<PlayerState> fresh) {
    // Room is made before anything changes, so a failed reservation leaves the slot untouched and
    // `fresh` is freed when it goes out of scope.
    reserveOneMore(ctx.retiredStates);
    std::unique_ptr<PlayerState> old(ctx.playerStates[playerIndex].load(std::memory_order_relaxed));
    PlayerState* state = fresh.release();
    ctx.playerStates[playerIndex].store(state, std::memory_order_release);
    const uint32_t retirement = ctx.retirements.load(std::memory_order_relaxed) + 1u;
    ctx.retirements.store(retirement, std::memory_order_release);
    ctx.retiredStates.push_back(RetiredState{std::move(old), retirement});
    return state;
}

void freeRetiredStates(Context& ctx) {
    if (ctx.retiredStates.empty()) return;
    const uint32_t seen = ctx.retirementsSeen.load(std::memory_order_acquire);
    // Seen at or after the retirement (the counters wrap; the difference does not).
    std::erase_if(ctx.retiredStates, [seen](const RetiredState& retired) {
        // For example, retirement 4294967295 and seen 1: 1 - 4294967295 wraps to 2, which is not
        // negative, so the record is freed.
        return int32_t(seen - retired.retirement) >= 0;
    });
}

bool retiredStateWaiting(const Context& ctx, int32_t playerIndex) {
    for (const RetiredState& retired : ctx.retiredStates) {
        if (retired.state->playerIndex == playerIndex) return true;
    }
    return false;
}

}  // namespace lumetra
