// getSquareLighting for every square of a player's window on every level in use, through the
// exported function, as the game's renderer reads the published results.
//
// Two JNI environments: "copying" is the test environment, which hands out a fresh copy of
// the Java array on every GetIntArrayElements and copies it back on release (what a virtual
// machine that copies does, allocation included); "pinned" hands out the array's own storage,
// so the figure is the library's cost alone.
#include <benchmark/benchmark.h>

#include <jni.h>
#include <varrow_iso_LightingJNI.h>

#include <cstdint>

#include "benchmarks.h"
#include "scene.h"
#include "state/player_state.h"
#include "stopwatch.h"

namespace lumetra::bench {
namespace {

/// A JNI environment whose one int array is pinned: its elements are handed out in place.
class PinnedJni {
public:
    PinnedJni() {
        table_.GetArrayLength = [](JNIEnv*, jarray) -> jsize { return 43; };
        table_.GetIntArrayElements = [](JNIEnv*, jintArray array, jboolean* isCopy) -> jint* {
            if (isCopy) *isCopy = JNI_FALSE;
            return reinterpret_cast<jint*>(array);
        };
        table_.ReleaseIntArrayElements = [](JNIEnv*, jintArray, jint*, jint) {};
        env_.functions = &table_;
    }
    JNIEnv* env() { return &env_; }
    jintArray array() { return reinterpret_cast<jintArray>(elements_); }
    const jint* elements() const { return elements_; }

private:
    JNINativeInterface_ table_{};
    JNIEnv env_{};
    jint elements_[43] = {};
};

}  // namespace

/// queries/window:W/pinned:P (4 levels in use)
void queries(benchmark::State& bs) {
    const int32_t window = int32_t(bs.range(0));
    const bool pinned = bs.range(1) != 0;
    Scene& scene = Scene::use({window, 4, 1}, {50, 30});
    const PlayerState* state = scene.state(0);
    const int32_t x0 = state->lighting.publishedLevels[0].originX,
                  y0 = state->lighting.publishedLevels[0].originY;
    const int32_t side = window * 10, levels = state->lighting.levelCount;
    PinnedJni pinnedJni;
    JNIEnv* env = pinned ? pinnedJni.env() : scene.jni.env();
    jintArray out = pinned ? pinnedJni.array() : scene.jni.newIntArray(43);
    int64_t answered = 0;
    double total = 0.0;
    for (auto _ : bs) {
        const double t0 = cpuSeconds();
        for (int32_t z = 0; z < levels; ++z) {
            for (int32_t y = y0; y < y0 + side; ++y) {
                for (int32_t x = x0; x < x0 + side; ++x) {
                    answered += Java_varrow_iso_LightingJNI_getSquareLighting(env, nullptr, 0, x, y,
                                                                              z, out);
                }
            }
        }
        const double t = cpuInterval(t0);
        bs.SetIterationTime(t);
        total += t;
    }
    benchmark::DoNotOptimize(answered);
    const double perWindow = bs.iterations() ? total / double(bs.iterations()) : 0.0;
    const double queries = double(levels) * side * side;
    bs.counters["ns_per_query"] = perWindow / queries * 1e9;
    bs.counters["ms_per_window"] = perWindow * 1e3;
    bs.counters["queries"] = queries;
}

}  // namespace lumetra::bench
