// Line-of-sight throughput on a 100 x 100 window with walls: the visibility sweep's queries
// (cache filled from the window's edges inward, as a lighting pass does), pure cache hits, and
// the same lines walked without the cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "flat_window.h"
#include "state/player_state.h"
#include "traversal/line_of_sight.h"
#include "traversal/line_walk.h"
#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {
namespace {

constexpr int32_t kSide = 100;  // window side [squares]
constexpr int32_t kViewer = 50;

/// A 10 x 10 chunk window with every square of level 0 present; `wallPercent` of the squares
/// carry one straight wall bit, on a side chosen at random (fixed seed).
std::unique_ptr<PlayerState> buildWalledWindow(int wallPercent) {
    std::mt19937 rng(12345u);
    std::uniform_int_distribution<int> percent(0, 99), side(0, 3);
    const int sides[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    return bench::buildFlatWindow(kSide, [&](int32_t, int32_t) -> uint32_t {
        if (percent(rng) >= wallPercent) return 0;
        const int* s = sides[side(rng)];
        return stepBit(s[0], s[1], 0);
    });
}

/// One visibility sweep: rows from the window's edges toward its middle, as the lighting pass
/// visits them, one query per square. Returns the number of blocked squares.
int sweep(PlayerState* state) {
    int blocked = 0;
    auto row = [&](int32_t y) {
        for (int32_t x = 0; x < kSide; ++x) {
            blocked += lineOfSight(state->chunkMap, *state->lighting.los, x, y, 0, kViewer, kViewer,
                                   0, false) == Blocked;
        }
    };
    for (int32_t y = 0; y < kSide / 2; ++y) row(y);
    for (int32_t y = kSide - 1; y >= kSide / 2; --y) row(y);
    return blocked;
}

void reportQueries(benchmark::State& bs, int64_t perIteration) {
    const int64_t queries = int64_t(bs.iterations()) * perIteration;
    bs.SetItemsProcessed(queries);
    bs.counters["queries_per_s"] = benchmark::Counter(double(queries), benchmark::Counter::kIsRate);
}

/// A full sweep on a freshly cleared cache: what a pass costs after the player moved.
void BM_LineOfSightSweep(benchmark::State& bs) {
    std::unique_ptr<PlayerState> owned = buildWalledWindow(int(bs.range(0)));
    PlayerState* state = owned.get();
    int blocked = 0;
    for (auto _ : bs) {
        state->lighting.los->dirty = true;
        resetLineOfSightCache(*state->lighting.los, kViewer, kViewer, 0);
        blocked = sweep(state);
        benchmark::DoNotOptimize(blocked);
    }
    bs.counters["blocked_squares"] = blocked;
    reportQueries(bs, int64_t(kSide) * kSide);
}
BENCHMARK(BM_LineOfSightSweep)->Arg(0)->Arg(10)->Arg(30)->ArgName("wall%");

/// A sweep answered entirely from the cache: a pass while the player stays on one square.
void BM_LineOfSightCachedSweep(benchmark::State& bs) {
    std::unique_ptr<PlayerState> owned = buildWalledWindow(int(bs.range(0)));
    PlayerState* state = owned.get();
    resetLineOfSightCache(*state->lighting.los, kViewer, kViewer, 0);
    sweep(state);
    for (auto _ : bs) benchmark::DoNotOptimize(sweep(state));
    reportQueries(bs, int64_t(kSide) * kSide);
}
BENCHMARK(BM_LineOfSightCachedSweep)->Arg(10)->ArgName("wall%");

/// The same 10,000 lines walked one by one with a plain visitor, without any cache.
void BM_WalkLinePlain(benchmark::State& bs) {
    std::unique_ptr<PlayerState> owned = buildWalledWindow(int(bs.range(0)));
    PlayerState* state = owned.get();
    LosVisitor plain;
    for (auto _ : bs) {
        int blocked = 0;
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                blocked += walkLine(state->chunkMap, kViewer, kViewer, 0, x, y, 0, false,
                                    MAX_WINDOW_GAP, plain) == Blocked;
            }
        }
        benchmark::DoNotOptimize(blocked);
    }
    reportQueries(bs, int64_t(kSide) * kSide);
}
BENCHMARK(BM_WalkLinePlain)->Arg(0)->Arg(10)->ArgName("wall%");

}  // namespace
}  // namespace lumetra
