// The hand-over is all or nothing: when memory runs out while stateEndUpdate hands results and
// commands over (the light synchronisation grows the state's lists and the LightChanges
// command), the call ends with an OutOfMemoryError and the state is exactly as before the call:
// still Ready, its commands still recorded, no light marked as handed to it, the update still
// open. A later stateEndUpdate, with memory back, hands over normally.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine_fixture.h"
#include "lights/light_registry.h"
#include "record_helpers.h"
#include "state/context.h"
#include "state/player_state.h"
#include "state/update_command.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define LUMETRA_HANDOVER_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMETRA_HANDOVER_SANITIZED 1
#endif

#if !defined(LUMETRA_HANDOVER_SANITIZED) && !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace lumetra::test {
namespace {

#if !defined(LUMETRA_HANDOVER_SANITIZED) && !defined(_WIN32)
/// Whether lowering the address-space limit takes effect here (a user-mode emulator keeps its
/// own): lowers the soft limit by one byte, reads it back and restores it.
bool limitIsEnforced() {
    rlimit old{};
    if (getrlimit(RLIMIT_AS, &old) != 0) return false;
    rlimit probe = old;
    probe.rlim_cur = old.rlim_cur - 1;
    if (setrlimit(RLIMIT_AS, &probe) != 0) return false;
    rlimit now{};
    const bool enforced = getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_cur == probe.rlim_cur;
    setrlimit(RLIMIT_AS, &old);
    return enforced;
}

/// Lets the address space grow by `extraBytes` beyond what is mapped now; returns the old limit.
bool limitGrowth(size_t extraBytes, rlimit& old) {
    if (getrlimit(RLIMIT_AS, &old) != 0) return false;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return false;
    unsigned long pages = 0;
    const bool ok = std::fscanf(f, "%lu", &pages) == 1;
    std::fclose(f);
    if (!ok) return false;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes;
    rlimit lim{limit, old.rlim_max};
    return setrlimit(RLIMIT_AS, &lim) == 0;
}
#endif

using HandOverFailureTest = EngineTest;

TEST_F(HandOverFailureTest, RunningOutOfMemoryDuringTheHandOverChangesNothing) {
#if defined(LUMETRA_HANDOVER_SANITIZED)
    GTEST_SKIP() << "sanitizer runtimes reserve address space; run in the plain build";
#elif defined(_WIN32)
    GTEST_SKIP() << "Windows has no per-process address-space limit to exhaust memory with";
#else
    if (!limitIsEnforced()) GTEST_SKIP() << "the address-space limit is not enforced here";
    auto body = [this] {
        widthChunks = heightChunks = 1;
        api.stateBeginUpdate(0, 0, 0, 1, 1);
        describeOpenChunk(0, 0);
        api.playerSet(5.5f, 5.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.0f, 0.0f, 0.0f);
        api.stateEndUpdate();
        api.DoLightingUpdateNew(1'000'000);
        PlayerState* state = context().playerStates[0].load();
        if (!state->resultsReady.load()) std::_Exit(2);
        // Enough lights that handing them to the state needs more than the limit lets grow.
        constexpr int32_t kLights = 100000;
        for (int32_t id = 1; id <= kLights; ++id) {
            api.addLight(id, 5, 5, 0, 3, 1.0f, 1.0f, 1.0f, 0, true);
        }
        // An update with two commands, a square left open.
        api.stateBeginUpdate(0, 0, 0, 1, 1);
        api.playerSet(6.5f, 5.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.0f, 0.0f, 0.0f);
        api.stateEndFrame(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, false, 0.0f);
        api.chunkBeginUpdate(0, 0);
        api.squareBeginUpdate(1, 1, 0);
        if (!jni.thrown().empty()) std::_Exit(3);
        Context& ctx = context();
        Chunk* openChunk = ctx.currentChunk;
        Square* openSquare = ctx.currentSquare;
        const void* published0 = state->lighting.publishedLevels[0].storage.get();
        const int32_t counter = state->updateCounter;
        const size_t pooled = state->commandPool.size();
        const size_t returned = state->returnedCommands.size();

        rlimit old{};
        if (!limitGrowth(size_t(256) << 10, old)) std::_Exit(4);
        api.stateEndUpdate();
        setrlimit(RLIMIT_AS, &old);

        if (jni.exception() != "java/lang/OutOfMemoryError: lumetra: out of memory") {
            std::fprintf(stderr, "exception: '%s'\n", jni.exception().c_str());
            std::_Exit(5);
        }
        jni.clearException();
        // Nothing changed: still Ready and in its update, commands recorded, nothing handed.
        if (!state->resultsReady.load() || state->updateCounter != counter) std::_Exit(6);
        if (ctx.currentState != state || ctx.currentChunk != openChunk ||
            ctx.currentSquare != openSquare) {
            std::_Exit(7);
        }
        if (state->recording.size() != 3 || !state->replay.empty()) {
            std::fprintf(stderr, "recording %zu replay %zu\n", state->recording.size(),
                         state->replay.size());
            std::_Exit(8);
        }
        if (state->commandPool.size() < pooled || state->returnedCommands.size() != returned) {
            std::_Exit(9);
        }
        if (state->lighting.publishedLevels[0].storage.get() != published0) std::_Exit(10);
        for (auto* light : pointersOf(ctx.registry.lights)) {
            if (light->inState[0].load() != 0) std::_Exit(11);
        }
        // With memory back the same call hands over.
        api.stateEndUpdate();
        if (!jni.thrown().empty()) std::_Exit(12);
        if (state->resultsReady.load() || state->updateCounter != counter + 1) std::_Exit(13);
        if (state->replay.size() != 4 || state->replay.back()->type != LightChanges ||
            state->replay.back()->lightsToAdd.size() != size_t(kLights)) {
            std::_Exit(14);
        }
        std::_Exit(0);
    };
    // The child runs in a freshly started test binary: memory that earlier tests freed, still
    // held by the allocator, would otherwise satisfy the request within the limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace lumetra::test
