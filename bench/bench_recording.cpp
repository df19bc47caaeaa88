// A recording as a scene: lumetra_bench --recording FILE replays FILE (a session recorded with
// LUMETRA_RECORD) through the exports on one thread, the way lumetra-replay does, each
// iteration from a destroyed library, so that a game's real session becomes a benchmark.
// Counters: lighting_ms (every lighting update of one replay), ms_per_update (updates that lit
// a player), worst_ms (the slowest such update), main_ms (the rest: the main thread's calls),
// calls, updates and reproduced (1 when the replay followed every recorded outcome and answer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "benchmarks.h"
#include "export_table.h"
#include "jni_test_env.h"
#include "recording_reader.h"
#include "recording_replay.h"
#include "scene.h"
#include "state/context.h"

namespace lumetra::bench {

void replayedRecording(benchmark::State& bs, const std::string& path) {
    replay::Recording recording;
    std::string error;
    if (!replay::readRecording(path, recording, error)) {
        bs.SkipWithError((path + ": " + error).c_str());
        return;
    }
    Scene::release();
    test::TestJni jni;
    const ExportTable exports = linkedExports();
    double lighting = 0.0, lit = 0.0, worst = 0.0, total = 0.0;
    int64_t litUpdates = 0, calls = 0, updates = 0;
    bool reproduced = true;
    replay::ReplayOptions options;
    options.onLighting = [&](const replay::RecordedCall& c, double seconds) {
        if (c.finished == 0) return;
        lit += seconds;
        worst = std::max(worst, seconds);
        ++litUpdates;
    };
    for (auto _ : bs) {
        // The library as a game loads it.
        exports.destroy(jni.env(), nullptr);
        exports.configure(jni.env(), nullptr, 0.002f);
        context().frameColor = {};
        const auto start = std::chrono::steady_clock::now();
        const replay::ReplayResult r = replay::replayRecording(recording, exports, jni, options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bs.SetIterationTime(seconds);
        total += seconds;
        lighting += r.lightingSeconds;
        calls = r.calls;
        updates = r.lightingUpdates;
        reproduced = reproduced && r.reproduced();
    }
    exports.destroy(jni.env(), nullptr);
    const double runs = double(std::max<int64_t>(1, int64_t(bs.iterations())));
    bs.counters["lighting_ms"] = lighting / runs * 1e3;
    bs.counters["ms_per_update"] = litUpdates ? lit / double(litUpdates) * 1e3 : 0.0;
    bs.counters["worst_ms"] = worst * 1e3;
    bs.counters["main_ms"] = (total - lighting) / runs * 1e3;
    bs.counters["calls"] = double(calls);
    bs.counters["updates"] = double(updates);
    bs.counters["reproduced"] = reproduced ? 1.0 : 0.0;
    bs.SetLabel(path);
}

}  // namespace lumetra::bench
