// Visibility alone, side by side with an established field-of-view library: the line-of-sight
// sweep of one lighting pass (a cleared cache, then one lineOfSight query per square in the
// pass's row order) against libtcod's TCOD_map_compute_fov with its recursive shadowcasting
// (FOV_SHADOW) and ray casting (FOV_BASIC) algorithms, followed by reading every square's
// TCOD_map_is_in_fov, on the same 100 x 100 map, from the same viewer square, in one run.
//
// The map is a set of solid wall squares. libtcod marks them opaque; the engine describes
// walls on edges, so every edge of a wall square is a wall: both squares of such an edge carry
// the blocked step, and a diagonal step is blocked when any edge around the corner it cuts is
// a wall. "agree" counters give the share of open squares on which both answer the same.
//
// Counters: ns per square of each, and the engine's time over libtcod's (ratio_*: below 1 the
// engine is faster). Without libtcod (not found when configuring) only the engine runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchmarks.h"
#include "flat_window.h"
#include "state/player_state.h"
#include "stopwatch.h"
#include "town.h"
#include "traversal/line_of_sight.h"
#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/square.h"

#ifdef LUMETRA_BENCH_HAVE_TCOD
#include <libtcod/fov.h>
#endif

namespace lumetra::bench {
namespace {

constexpr int32_t SIDE = 100;  ///< map side [squares]
constexpr int32_t VIEWER = 50;

enum MapKind { OpenMap = 0, RoomsMap = 1 };

/// Rooms of 11 x 11 squares between walls on every twelfth row and column, with a doorway in
/// the middle of each wall, and three pillars in a hundred squares.
bool wallAt(MapKind kind, int32_t x, int32_t y) {
    if (kind == OpenMap || x < 0 || y < 0 || x >= SIDE || y >= SIDE) return false;
    if (x == VIEWER && y == VIEWER) return false;
    const bool wallColumn = x % 12 == 0 && y % 12 != 6;
    const bool wallRow = y % 12 == 0 && x % 12 != 6;
    return wallColumn || wallRow || mix3(x, y, 9) % 100 < 3;
}

/// Is the edge between (x, y) and its neighbour (x + dx, y + dy) (one step along one axis) a
/// wall? It is when either square is a wall square.
bool edgeWall(MapKind kind, int32_t x, int32_t y, int dx, int dy) {
    return wallAt(kind, x, y) || wallAt(kind, x + dx, y + dy);
}

uint32_t blockMaskOf(MapKind kind, int32_t x, int32_t y) {
    uint32_t mask = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            bool blocked;
            if (dy == 0 || dx == 0) {
                blocked = edgeWall(kind, x, y, dx, dy);
            } else {
                blocked = edgeWall(kind, x, y, dx, 0) || edgeWall(kind, x, y + dy, dx, 0) ||
                          edgeWall(kind, x, y, 0, dy) || edgeWall(kind, x + dx, y, 0, dy);
            }
            if (blocked) mask |= stepBit(dx, dy, 0);
        }
    }
    return mask;
}

std::unique_ptr<PlayerState> buildState(MapKind kind) {
    return buildFlatWindow(SIDE, [kind](int32_t x, int32_t y) { return blockMaskOf(kind, x, y); });
}

/// The line-of-sight part of a pass for a player who moved: a cleared cache, then every square
/// in the pass's order (rows from both edges toward the middle). Writes 1 where visible.
void engineSweep(PlayerState* state, std::vector<uint8_t>& visible) {
    state->lighting.los->dirty = true;
    resetLineOfSightCache(*state->lighting.los, VIEWER, VIEWER, 0);
    const LosView view =
        makeLosView(state->chunkMap, *state->lighting.los, VIEWER, VIEWER, 0, false);
    const LosQuery sight = losQuery(view);
    for (int32_t k = 0; k < SIDE; ++k) {
        const int32_t y = k < SIDE / 2 ? k : SIDE - 1 - (k - SIDE / 2);
        for (int32_t x = 0; x < SIDE; ++x) {
            visible[size_t(y) * SIDE + x] = lineOfSight(sight, x, y, 0) != Blocked;
        }
    }
}

#ifdef LUMETRA_BENCH_HAVE_TCOD
double agreement(MapKind kind, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int64_t open = 0, same = 0;
    for (int32_t y = 0; y < SIDE; ++y) {
        for (int32_t x = 0; x < SIDE; ++x) {
            if (wallAt(kind, x, y)) continue;
            ++open;
            same += a[size_t(y) * SIDE + x] == b[size_t(y) * SIDE + x];
        }
    }
    return open ? 100.0 * double(same) / double(open) : 100.0;
}

/// One field of view with libtcod, then every square's answer read back.
void tcodSweep(TCOD_Map* map, TCOD_fov_algorithm_t algorithm, std::vector<uint8_t>& visible) {
    TCOD_map_compute_fov(map, VIEWER, VIEWER, 0, true, algorithm);
    for (int32_t y = 0; y < SIDE; ++y) {
        for (int32_t x = 0; x < SIDE; ++x) {
            visible[size_t(y) * SIDE + x] = TCOD_map_is_in_fov(map, x, y);
        }
    }
}
#endif

/// `sweeps` sweeps of the engine, after the first has worked out the step memo. Kept out of line
/// for the profiler's toggle.
[[gnu::noinline]] void profiledSweeps(PlayerState* state, std::vector<uint8_t>& visible,
                                      int sweeps) {
    for (int k = 0; k < sweeps; ++k) engineSweep(state, visible);
}

}  // namespace

int profileFov(const char* arguments) {
    int kind = 0, sweeps = 10;
    if (std::sscanf(arguments, "%d,%d", &kind, &sweeps) != 2 || kind < 0 || kind > 1) {
        std::fprintf(stderr, "--lumetra_profile_fov=MAP,SWEEPS\n");
        return 2;
    }
    std::unique_ptr<PlayerState> state = buildState(static_cast<MapKind>(kind));
    std::vector<uint8_t> visible(size_t(SIDE) * SIDE);
    engineSweep(state.get(), visible);
    profiledSweeps(state.get(), visible, sweeps);
    int64_t seen = 0;
    for (const uint8_t v : visible) seen += v;
    std::printf("%d sweeps of map:%d, %lld squares visible\n", sweeps, kind,
                static_cast<long long>(seen));
    return 0;
}

/// fov/map:K (0 open, 1 rooms)
void fov(benchmark::State& bs) {
    const auto kind = static_cast<MapKind>(bs.range(0));
    std::unique_ptr<PlayerState> owned = buildState(kind);
    PlayerState* state = owned.get();
    std::vector<uint8_t> engine(size_t(SIDE) * SIDE);
    double engineTime = 0.0;
#ifdef LUMETRA_BENCH_HAVE_TCOD
    std::vector<uint8_t> shadow(engine), basic(engine);
    TCOD_Map* map = TCOD_map_new(SIDE, SIDE);
    for (int32_t y = 0; y < SIDE; ++y) {
        for (int32_t x = 0; x < SIDE; ++x) {
            const bool open = !wallAt(kind, x, y);
            TCOD_map_set_properties(map, x, y, open, open);
        }
    }
    double shadowTime = 0.0, basicTime = 0.0;
#endif
    for (auto _ : bs) {
        const double t0 = cpuSeconds();
        engineSweep(state, engine);
        const double engineIteration = cpuInterval(t0);
        engineTime += engineIteration;
        bs.SetIterationTime(engineIteration);
#ifdef LUMETRA_BENCH_HAVE_TCOD
        const double t2 = cpuSeconds();
        tcodSweep(map, FOV_SHADOW, shadow);
        shadowTime += cpuInterval(t2);
        const double t3 = cpuSeconds();
        tcodSweep(map, FOV_BASIC, basic);
        basicTime += cpuInterval(t3);
#endif
    }
    const double n = double(bs.iterations()) * SIDE * SIDE;
    bs.counters["engine_ns_per_square"] = engineTime / n * 1e9;
#ifdef LUMETRA_BENCH_HAVE_TCOD
    bs.counters["shadow_ns_per_square"] = shadowTime / n * 1e9;
    bs.counters["basic_ns_per_square"] = basicTime / n * 1e9;
    bs.counters["ratio_shadow"] = engineTime / shadowTime;
    bs.counters["ratio_basic"] = engineTime / basicTime;
    bs.counters["agree_shadow_pct"] = agreement(kind, engine, shadow);
    bs.counters["agree_basic_pct"] = agreement(kind, engine, basic);
    TCOD_map_delete(map);
#else
    bs.SetLabel("libtcod not found: comparison skipped");
#endif
    int64_t walls = 0;
    for (int32_t y = 0; y < SIDE; ++y) {
        for (int32_t x = 0; x < SIDE; ++x) walls += wallAt(kind, x, y);
    }
    bs.counters["walls"] = double(walls);
}

}  // namespace lumetra::bench
