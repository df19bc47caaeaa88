// The main thread's cost:
//   record/chunk     rebuilding one chunk through the exports: chunkBeginUpdate, for every
//                    square of every level in use squareBeginUpdate, squareSet, its edge
//                    objects (doors, windows, curtains) and squareEndUpdate, chunkEndUpdate.
//                    The chunk is a block of four rooms, 100 squares on each level. Pools are
//                    warm: each iteration's update is handed over and replayed (untimed), so the
//                    squares of the replaced chunk come back as they do in a game.
//   record/handover  stateEndUpdate when results are ready: the command lists and pools change
//                    hands, the light registry (50 lights, 30 room lights) is synchronised, the
//                    level blocks are exchanged and the chunks' lit flags copied.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "benchmarks.h"
#include "scene.h"
#include "state/player_state.h"
#include "state/replay.h"
#include "stopwatch.h"

namespace lumetra::bench {

/// record/chunk/levels:L
void recordChunk(benchmark::State& bs) {
    const int32_t levels = int32_t(bs.range(0));
    Scene& scene = Scene::use({3, levels, 1, Town::Style::Flats, 2}, {0, 0});
    const int32_t cx = scene.originX[0] + 1, cy = scene.originY[0] + 1;
    const std::vector<SquareDescription> descriptions = scene.chunkDescriptions(cx, cy);
    int64_t squares = 0, objects = 0;
    for (const SquareDescription& d : descriptions) {
        squares += d.exists ? 1 : 0;
        objects += d.objectCount;
    }
    double total = 0.0;
    for (auto _ : bs) {
        scene.light();
        scene.open(0);
        const double t0 = cpuSeconds();
        scene.sendChunk(cx, cy, descriptions);
        const double t = cpuInterval(t0);
        scene.close(0);
        bs.SetIterationTime(t);
        total += t;
    }
    const double perChunk = bs.iterations() ? total / double(bs.iterations()) : 0.0;
    bs.counters["us_per_chunk"] = perChunk * 1e6;
    bs.counters["ns_per_square"] = perChunk / double(squares) * 1e9;
    bs.counters["squares"] = double(squares);
    bs.counters["objects"] = double(objects);
}

/// record/handover/window:W (4 levels in use)
void recordHandover(benchmark::State& bs) {
    const int32_t window = int32_t(bs.range(0));
    Scene& scene = Scene::use({window, 4, 1, Town::Style::Town, 3}, {50, 30});
    PlayerState* state = scene.state(0);
    double total = 0.0;
    for (auto _ : bs) {
        // The lighting thread's turn without the pass: replay, then results ready. The pass
        // would only make the iteration slower; the hand-over does the same work either way.
        replayCommands(*state);
        state->resultsReady.store(true, std::memory_order_release);
        scene.open(0);
        scene.sendPlayer(0);
        const double t0 = cpuSeconds();
        scene.api.stateEndUpdate();
        const double t = cpuInterval(t0);
        bs.SetIterationTime(t);
        total += t;
    }
    bs.counters["us_per_handover"] = bs.iterations() ? total / double(bs.iterations()) * 1e6 : 0;
}

}  // namespace lumetra::bench
