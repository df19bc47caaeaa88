// The lighting thread's cost per pass on town scenes:
//   steady    one player, no relight; the player stands still (the line-of-sight cache is
//             kept, and once the darkness has settled every chunk is left as it is) or steps
//             to another square every pass (the cache is cleared every pass; chunks whose
//             darkness has settled and whose goals stay take their colours over)
//   standing  the player stands still but every chunk is computed, as when something the
//             whole window depends on (the frame colour, a torch) changes every frame
//   relight   the same worlds with a full relight every pass, 10, 50 or 200 point lights
//             (radii 3..15) and 30 room lights
//   walk      a player walking one square per pass along a street, five chunks one way and
//             back; every tenth pass follows a chunk border, with a scroll and the entering
//             column rebuilt
//   players4  four players whose windows overlap, lit in one run of the lighting thread
//
// walk and players4 also run with record:0 and record:1 (RecordingRun): the lighting thread's
// run goes through the DoLightingUpdateNew export, timed whole, and with record:1 every call is
// recorded into a temporary file (LUMETRA_RECORD's recorder): the difference is what recording
// costs. main_us is the main thread's frame (through the exports), record_KB the file's growth,
// both per pass.
//
// Each iteration is one run of the lighting thread (the replay, then the pass, of every state
// that is due), timed; the main thread's frame that follows (playerSet, stateEndFrame, the
// hand-over) is not. Counters: ms_per_pass (replay + pass), replay_ms, ns_per_square (per
// square present on the levels in use), squares, and for steady the memory a state holds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "benchmarks.h"
#include "lighting/level_block.h"
#include "machine.h"
#include "native/recorder.h"
#include "scene.h"
#include "state/player_state.h"
#include "stopwatch.h"
#include "world/chunk_map.h"

namespace lumetra::bench {
namespace {

struct PassTotals {
    double replay = 0.0;
    double pass = 0.0;
    int64_t runs = 0;
    int64_t chunkLevels = 0;  ///< chunks on a level the passes did not leave as they were
    int64_t kept = 0;         ///< of those, the ones whose colours were taken over

    void add(const LightingTimes& t) {
        replay += t.replay;
        pass += t.pass;
        ++runs;
    }

    /// Counts the chunk levels of every player's last pass (LightingState::keptChunks).
    void addKept(const Scene& scene) {
        for (int p = 0; p < scene.world.players; ++p) {
            const PlayerState* state = scene.state(p);
            if (state == nullptr) continue;
            const LightingState& lighting = state->lighting;
            const ChunkMap& map = state->chunkMap;
            const size_t slots = map.chunks.size();
            for (size_t slot = 0; slot < slots; ++slot) {
                const Chunk* chunk = map.chunks[slot].get();
                if (chunk == nullptr || lighting.skippedChunks[slot]) continue;
                for (int32_t d = 0; d < lighting.levelCount && d <= chunk->maxLevel; ++d) {
                    if (!hasCells(map.cells[d])) continue;
                    ++chunkLevels;
                    kept += lighting.keptChunks[size_t(d) * slots + slot] != 0;
                }
            }
        }
    }
};

void reportPasses(benchmark::State& bs, const Scene& scene, const PassTotals& totals) {
    if (totals.runs == 0) return;
    const double perRun = (totals.replay + totals.pass) / double(totals.runs);
    const int64_t squares = scene.presentSquares();
    bs.counters["ms_per_pass"] = perRun * 1e3;
    bs.counters["replay_ms"] = totals.replay / double(totals.runs) * 1e3;
    bs.counters["ns_per_square"] = squares > 0 ? perRun / double(squares) * 1e9 : 0.0;
    bs.counters["squares"] = double(squares);
    bs.counters["kept_pct"] =
        totals.chunkLevels > 0 ? 100.0 * double(totals.kept) / double(totals.chunkLevels) : 0.0;
}

void reportMemory(benchmark::State& bs, const Scene& scene) {
    const StateMemory m = scene.memory(0);
    bs.counters["state_MB"] = double(m.total()) / 1e6;
    bs.counters["levels_MB"] = double(m.levels) / 1e6;
    bs.counters["world_MB"] = double(m.world) / 1e6;
    bs.counters["record_MB"] = double(m.record) / 1e6;
    bs.counters["pools_MB"] = double(m.pools) / 1e6;
    bs.counters["KB_per_window_square"] = double(m.total()) / double(scene.windowSquares()) / 1e3;
    bs.counters["world_B_per_square"] = double(m.world) / double(scene.presentSquares());
    bs.counters["peak_RSS_MB"] = double(peakResidentBytes()) / 1e6;
}

/// The least a pass that computes every square can cost: reading each present square's
/// published values and writing its working ones (LEVEL_BYTES_PER_SQUARE each way) at the
/// rate this machine copies memory. The ratio says how far the pass is from it.
void reportFloor(benchmark::State& bs, const Scene& scene, const PassTotals& totals) {
    if (totals.runs == 0) return;
    const double bytes = 2.0 * double(LEVEL_BYTES_PER_SQUARE) * double(scene.presentSquares());
    const double floor = bytes / copyBytesPerSecond();
    const double perRun = (totals.replay + totals.pass) / double(totals.runs);
    bs.counters["floor_ms"] = floor * 1e3;
    bs.counters["floor_ratio"] = perRun / floor;
}

/// record:R of walk and players4: the lighting thread's run through the export, recorded into a
/// temporary file when R is 1.
class RecordingRun {
public:
    RecordingRun(benchmark::State& bs, Scene& scene, int64_t record) : bs_(bs), scene_(scene) {
        scene.throughExport = true;
        if (record == 0) return;
        path_ = (std::filesystem::temp_directory_path() / "lumetra-bench.lrec").string();
        std::string error;
        if (!recorder::start(path_, 0, error))
            bs.SkipWithError(("cannot record: " + error).c_str());
    }
    ~RecordingRun() { scene_.throughExport = false; }

    /// Adds a main-thread frame's time [s].
    void main(double seconds) { main_ += seconds; }

    void report(int64_t passes) {
        if (!path_.empty()) {
            recorder::stop();
            bs_.counters["record_KB"] =
                passes ? double(std::filesystem::file_size(path_)) / double(passes) / 1e3 : 0.0;
            std::remove(path_.c_str());
        }
        bs_.counters["main_us"] = passes ? main_ / double(passes) * 1e6 : 0.0;
    }

private:
    benchmark::State& bs_;
    Scene& scene_;
    std::string path_;
    double main_ = 0.0;
};

}  // namespace

namespace {

void steadyScene(benchmark::State& bs, bool moving, bool computeEveryChunk) {
    const int32_t window = int32_t(bs.range(0)), levels = int32_t(bs.range(1));
    Scene& scene = Scene::use({window, levels, 1}, {50, 30});
    scene.state(0)->lighting.skipSteadyChunks = !computeEveryChunk;
    const Viewer home = scene.viewer[0];
    PassTotals totals;
    for (auto _ : bs) {
        const LightingTimes t = scene.light();
        bs.SetIterationTime(t.replay + t.pass);
        totals.add(t);
        totals.addKept(scene);
        // Moving: one square along the street and back, so every pass starts a new cache.
        if (moving) scene.viewer[0].y = home.y + float(totals.runs & 1);
        scene.frameAll();
    }
    scene.viewer[0] = home;
    scene.state(0)->lighting.skipSteadyChunks = true;
    reportPasses(bs, scene, totals);
    reportMemory(bs, scene);
    reportFloor(bs, scene, totals);
}

}  // namespace

void steady(benchmark::State& bs) {
    steadyScene(bs, bs.range(2) != 0, false);
}

void standing(benchmark::State& bs) {
    steadyScene(bs, false, true);
}

/// relight/window:W/levels:L/lights:N
void relight(benchmark::State& bs) {
    const int32_t window = int32_t(bs.range(0)), levels = int32_t(bs.range(1));
    const int32_t lights = int32_t(bs.range(2));
    Scene& scene = Scene::use({window, levels, 1}, {lights, 30});
    scene.frameAll(true);  // the frame already handed over asked for no relight: replace it
    scene.light();
    scene.frameAll(true);
    PassTotals totals;
    for (auto _ : bs) {
        const LightingTimes t = scene.light();
        bs.SetIterationTime(t.replay + t.pass);
        totals.add(t);
        totals.addKept(scene);
        scene.frameAll(true);
    }
    reportPasses(bs, scene, totals);
}

namespace {

/// walk/window:W/levels:L[/record:R]. One iteration is ten passes, one chunk of walking, so
/// every iteration crosses one chunk border.
void walkScene(benchmark::State& bs, bool recordingRun) {
    const int32_t window = int32_t(bs.range(0)), levels = int32_t(bs.range(1));
    Scene& scene = Scene::use({window, levels, 1, Town::Style::Town, 1}, {50, 30});
    std::unique_ptr<RecordingRun> run;
    if (recordingRun) run = std::make_unique<RecordingRun>(bs, scene, bs.range(2));
    Viewer& v = scene.viewer[0];
    // Along the street that runs on the north side of the middle lot row.
    v.y = float(floorDiv(int32_t(v.y), Town::LOT) * Town::LOT + 1) + 0.5f;
    v.lookX = scene.walkDirection;
    v.lookY = 0.0f;
    PassTotals totals, border;
    bool crossed = false;
    for (auto _ : bs) {
        double iteration = 0.0;
        for (int step = 0; step < 10; ++step) {
            const LightingTimes t = scene.light();
            iteration += t.replay + t.pass;
            totals.add(t);
            totals.addKept(scene);
            if (crossed) border.add(t);

            const double main0 = cpuSeconds();
            const int32_t before = floorDiv(int32_t(v.x), 10);
            v.x += scene.walkDirection;
            const int32_t after = floorDiv(int32_t(v.x), 10);
            scene.open(0);
            crossed = after != before;
            if (crossed) {
                // Keep the player's chunk in the middle of the window: scroll, then rebuild
                // the column that enters.
                int32_t entering;
                if (after > before) {
                    scene.api.scrollRight(0);
                    entering = ++scene.originX[0] + window - 1;
                } else {
                    scene.api.scrollLeft(0);
                    entering = --scene.originX[0];
                }
                for (int32_t cy = scene.originY[0]; cy < scene.originY[0] + window; ++cy) {
                    scene.describeChunk(entering, cy);
                }
            }
            // Five chunks one way, then back: the lights stay around the walk.
            if (++scene.walked == 50) {
                scene.walked = 0;
                scene.walkDirection = -scene.walkDirection;
                v.lookX = scene.walkDirection;
            }
            scene.close(0);
            if (run) run->main(cpuInterval(main0));
        }
        bs.SetIterationTime(iteration);
    }
    reportPasses(bs, scene, totals);
    if (run) run->report(totals.runs);
    bs.counters["pass_ms"] = totals.runs ? totals.pass / double(totals.runs) * 1e3 : 0.0;
    if (border.runs > 0) {
        bs.counters["border_ms"] = (border.replay + border.pass) / double(border.runs) * 1e3;
        bs.counters["border_replay_ms"] = border.replay / double(border.runs) * 1e3;
    }
}

/// players4/window:W/moving:M[/record:R] (4 levels in use)
void players4Scene(benchmark::State& bs, bool recordingRun) {
    const int32_t window = int32_t(bs.range(0));
    const bool moving = bs.range(1) != 0;
    Scene& scene = Scene::use({window, 4, 4}, {50, 30});
    std::unique_ptr<RecordingRun> run;
    if (recordingRun) run = std::make_unique<RecordingRun>(bs, scene, bs.range(2));
    Viewer home[4];
    for (int p = 0; p < 4; ++p) home[p] = scene.viewer[p];
    PassTotals totals;
    for (auto _ : bs) {
        const LightingTimes t = scene.light();
        bs.SetIterationTime(t.replay + t.pass);
        totals.add(t);
        totals.addKept(scene);
        for (int p = 0; moving && p < 4; ++p)
            scene.viewer[p].y = home[p].y + float(totals.runs & 1);
        const double main0 = cpuSeconds();
        scene.frameAll();
        if (run) run->main(cpuInterval(main0));
    }
    for (int p = 0; p < 4; ++p) scene.viewer[p] = home[p];
    reportPasses(bs, scene, totals);
    if (run) run->report(totals.runs);
}

}  // namespace

void walk(benchmark::State& bs) {
    walkScene(bs, false);
}

void walkRecorded(benchmark::State& bs) {
    walkScene(bs, true);
}

void players4(benchmark::State& bs) {
    players4Scene(bs, false);
}

void players4Recorded(benchmark::State& bs) {
    players4Scene(bs, true);
}

}  // namespace lumetra::bench
