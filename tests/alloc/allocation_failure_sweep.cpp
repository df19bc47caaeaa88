// Running out of memory at every allocation of a game session. A scripted session of a few
// hundred calls through the exports (two players; chunks described, rebuilt, scrolled and
// teleported out of the window, one recorded outside it; every kind of light added, changed and
// removed; a window resized while its state is Pending and another while it is Ready) is run
// once to count the engine's allocations, then once for every N with the N-th allocation and
// every later one failing until the call that made it returns. That call must raise
// OutOfMemoryError and change nothing; the session then makes the same call again, as a game
// would once memory is back, and from there on every query of every published square, after
// every publication, must equal the run without a failure.
//
// A lighting call allocates only when a contribution store grows past the most it ever held
// (the main thread reserves everything the replay appends). When that fails, the call raises
// OutOfMemoryError and publishes nothing; the state keeps its replay applied and the retried
// call runs the pass again, with the same results as a run that never failed, which the
// comparison of every later publication shows. Two more tests aim where the session cannot: every
// allocation of each kind of light-registry addition, and a lighting call that finds a state's
// room for the replay missing.
//
// Environment: LUMETRA_SWEEP_STRIDE=k fails only every k-th allocation (default 1: all).
//
// A program of its own on Linux (failing_allocator.cpp replaces operator new); the Windows builds
// run the unit suite alone under wine, where a thousand sessions would take long, and the
// engine's sources are the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "foundation_helpers.h"
#include "lights/light_registry.h"
#include "native_api.h"
#include "state/context.h"
#include "state/player_state.h"

namespace lumetra::test {
namespace {

constexpr const char* kOutOfMemory = "java/lang/OutOfMemoryError: lumetra: out of memory";

/// FNV-1a over 64-bit words.
struct Hash {
    uint64_t value = 1469598103934665603ull;
    void add(uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            value ^= (word >> (8 * i)) & 0xFF;
            value *= 1099511628211ull;
        }
    }
    void add(float f) { add(uint64_t(std::bit_cast<uint32_t>(f))); }
};

/// One call of the session. `result` folds what the call returns into the run's record.
struct Call {
    enum Kind { Main, Lighting, EndUpdate };
    std::string name;
    Kind kind = Main;
    int32_t player = -1;  ///< EndUpdate: the player whose results may be published
    std::function<uint64_t(Api&)> run;
};

/// The session, built once.
class Session {
public:
    Session() { build(); }
    const std::vector<Call>& calls() const { return calls_; }

private:
    void add(std::string name, std::function<uint64_t(Api&)> run, Call::Kind kind = Call::Main,
             int32_t player = -1) {
        calls_.push_back(Call{std::move(name), kind, player, std::move(run)});
    }
    void call(std::string name, std::function<void(Api&)> run) {
        add(std::move(name), [run](Api& api) {
            run(api);
            return uint64_t(0);
        });
    }

    /// Chunk (cx, cy): a few squares of a small building, walls, an opening of each kind, a
    /// second level on some chunks; `variant` changes doors and walls for a rebuild.
    void describeChunk(int32_t cx, int32_t cy, int variant = 0) {
        call("chunkBeginUpdate", [=](Api& a) { a.chunkBeginUpdate(cx, cy); });
        const int levels = (cx + cy) % 3 == 0 ? 2 : 1;
        for (int32_t z = 0; z < levels; ++z) {
            for (int k = 0; k < 5; ++k) {
                const int32_t x = (3 * k + cx + variant) % 10, y = (7 * k + cy) % 10;
                const int32_t room = k < 3 ? 1 + (cx + cy) % 2 : -1;
                const int32_t mask = k == 1 ? int32_t(stepBit(-1, 0, 0)) : 0;
                call("squareBeginUpdate", [=](Api& a) { a.squareBeginUpdate(x, y, z); });
                call("squareSet", [=](Api& a) {
                    a.squareSet(k % 2 == 0, k == 1, true, k == 3, z == 0 && k == 4, mask, 1, room);
                });
                if (z == 0 && k == 2) {
                    call("squareAddDoor",
                         [=](Api& a) { a.squareAddDoor(false, variant != 0, true); });
                    call("squareAddWindow", [](Api& a) { a.squareAddWindow(true, false, false); });
                }
                if (z == 0 && k == 3) {
                    call("squareAddCurtain", [](Api& a) { a.squareAddCurtain(0x14, false); });
                    call("squareAddThumpable",
                         [](Api& a) { a.squareAddThumpable(false, false, true, false); });
                }
                call("squareEndUpdate", [](Api& a) { a.squareEndUpdate(); });
            }
        }
        if (variant != 0) call("squareSetNull", [=](Api& a) { a.squareSetNull(cx % 10, 0, 0); });
        call("chunkEndUpdate", [](Api& a) { a.chunkEndUpdate(); });
    }

    void begin(int32_t p, int32_t cx, int32_t cy, int32_t w, int32_t h) {
        call("stateBeginUpdate", [=](Api& a) { a.stateBeginUpdate(p, cx, cy, w, h); });
    }
    void playerAt(float x, float y, float lookX) {
        call("playerSet", [=](Api& a) {
            a.playerSet(x, y, 0.0f, lookX, 0.5f, false, false, false, false, 0.2f, 3.0f, -0.2f);
        });
    }
    void endFrame(int frame, float relight) {
        call("stateEndFrame", [=](Api& a) {
            const float day = 0.3f + 0.05f * float(frame);
            a.stateEndFrame(0.9f, 0.8f, 0.7f, day, 0.0f, 1.0f, 0.0f, frame % 4 == 0, relight);
        });
    }
    void end(int32_t p) {
        add(
            "stateEndUpdate",
            [](Api& a) {
                a.stateEndUpdate();
                return uint64_t(0);
            },
            Call::EndUpdate, p);
    }
    void light(int frame) {
        add(
            "DoLightingUpdateNew",
            [frame](Api& a) {
                a.DoLightingUpdateNew(1'000'000'000ll + 20'000'000ll * frame);
                return uint64_t(a.WaitingForMain());
            },
            Call::Lighting);
    }
    void lightingDone(int32_t cx, int32_t cy) {
        add("chunkLightingDone", [=](Api& a) { return uint64_t(a.chunkLightingDone(cx, cy)) + 2; });
    }

    /// The registry changes of one frame: every kind of light, added, changed and removed.
    void changeLights(int frame) {
        switch (frame) {
            case 1:
                call("setLightColor", [](Api& a) { a.setLightColor(1, 0.2f, 0.9f, 0.4f); });
                call("addTempLight", [](Api& a) { a.addTempLight(60, 12, 4, 0, 3, 1, 1, 0, 2); });
                break;
            case 2:
                call("removeLight", [](Api& a) { a.removeLight(2); });
                call("addLight",
                     [](Api& a) { a.addLight(3, 16, 6, 0, 5, 0.5f, 0.5f, 1, 0, true); });
                break;
            case 3:
                // The temporary light's id goes to a new temporary light.
                call("addTempLight", [](Api& a) { a.addTempLight(50, 3, 14, 0, 4, 1, 0, 0, 4); });
                call("setRoomLightActive", [](Api& a) { a.setRoomLightActive(1, false); });
                break;
            case 4:
                call("removeTorch", [](Api& a) { a.removeTorch(1); });
                call("updateTorch", [](Api& a) {
                    a.updateTorch(2, 14.5f, 12.5f, 0, -1, 0, 5, 0.8f, false, 0, 0);
                });
                break;
            case 5:
                call("removeRoomLight", [](Api& a) { a.removeRoomLight(1); });
                call("addRoomLight",
                     [](Api& a) { a.addRoomLight(2, 1, 2, 11, 11, 0, 5, 3, true); });
                break;
            case 6:
                call("setLightActive", [](Api& a) { a.setLightActive(1, false); });
                // A removed light's id again, its record from the spare pool.
                call("addLight", [](Api& a) { a.addLight(2, 6, 16, 0, 3, 1, 1, 1, 0, true); });
                break;
            case 7:
                call("addRoomLight", [](Api& a) { a.addRoomLight(1, 1, 1, 2, 2, 0, 3, 3, true); });
                call("removeLight", [](Api& a) { a.removeLight(3); });
                break;
            case 8:
                call("setLightActive", [](Api& a) { a.setLightActive(1, true); });
                call("updateTorch",
                     [](Api& a) { a.updateTorch(2, 13.5f, 12.5f, 0, 0, 1, 6, 1, true, 0.3f, 4); });
                break;
            default:
                break;
        }
    }

    void build() {
        call("configure", [](Api& a) { a.configure(0.003f); });
        call("addLight", [](Api& a) { a.addLight(1, 4, 4, 0, 6, 1, 0.8f, 0.6f, 0, true); });
        call("addLight", [](Api& a) { a.addLight(2, 15, 12, 0, 12, 0.3f, 0.4f, 1, 0, true); });
        call("addRoomLight", [](Api& a) { a.addRoomLight(1, 1, 1, 2, 2, 0, 4, 4, true); });
        call("updateTorch",
             [](Api& a) { a.updateTorch(1, 5.5f, 5.5f, 0, 1, 0, 6, 1, true, 0.5f, 2); });
        call("addTempLight", [](Api& a) { a.addTempLight(50, 8, 8, 0, 4, 1, 1, 1, 3); });

        // Player 0: 2 x 2 chunks from (0, 0). Player 1: 2 x 1 from (1, 1).
        begin(0, 0, 0, 2, 2);
        for (int32_t cy = 0; cy < 2; ++cy) {
            for (int32_t cx = 0; cx < 2; ++cx) describeChunk(cx, cy);
        }
        playerAt(5.5f, 5.5f, 1.0f);
        endFrame(0, 0.0f);
        end(0);
        begin(1, 1, 1, 2, 1);
        describeChunk(1, 1);
        describeChunk(2, 1);
        playerAt(15.5f, 14.5f, -1.0f);
        endFrame(0, 0.0f);
        end(1);

        int32_t w0 = 2, h0 = 2, w1 = 2, h1 = 1;
        for (int frame = 1; frame <= 9; ++frame) {
            light(frame);
            changeLights(frame);

            if (frame == 8) {
                // A new size while the state is Ready (just lit): re-created in place.
                w0 = 1, h0 = 2;
                begin(0, 1, 1, w0, h0);
                describeChunk(1, 1);
                describeChunk(1, 2);
            } else {
                begin(0, 0, 0, w0, h0);
            }
            switch (frame) {
                case 2:  // chunks leave on the left, a column arrives on the right
                    call("scrollRight", [](Api& a) { a.scrollRight(0); });
                    describeChunk(2, 0);
                    describeChunk(2, 1);
                    break;
                case 3:  // a chunk rebuilt (a door opened), one recorded outside the window
                    describeChunk(1, 1, 1);
                    describeChunk(6, 6);
                    break;
                case 5:  // every chunk leaves; the new window is described
                    call("teleport", [](Api& a) { a.teleport(0, 1, 1); });
                    for (int32_t cy = 1; cy < 3; ++cy) {
                        for (int32_t cx = 1; cx < 3; ++cx) describeChunk(cx, cy, cx == 2 ? 1 : 0);
                    }
                    break;
                default:
                    break;
            }
            const float x0 = frame >= 5 ? 15.5f : 5.5f;
            playerAt(x0 + float(frame % 3), 5.5f + float(frame), frame % 2 ? 1.0f : -0.5f);
            endFrame(frame, frame % 3 == 0 ? 50.0f : 0.0f);
            lightingDone(1, 1);
            end(0);

            begin(1, 0, 0, w1, h1);
            if (frame == 4) {
                call("scrollDown", [](Api& a) { a.scrollDown(1); });
                describeChunk(1, 2);
                describeChunk(2, 2, 1);
            }
            playerAt(15.5f - float(frame % 4), 14.5f + float(frame == 4 ? 10 : 0), -1.0f);
            endFrame(frame, 0.0f);
            end(1);
            if (frame == 6) {
                // Player 1 was just handed over, so it is Pending: a new size gives it a fresh
                // record while the old one waits for the lighting thread.
                w1 = 3, h1 = 1;
                begin(1, 0, 2, w1, h1);
                for (int32_t cx = 0; cx < 3; ++cx) describeChunk(cx, 2);
                playerAt(14.5f, 24.5f, 0.0f);
                endFrame(frame, 0.0f);
                end(1);
            }
        }
        light(10);
        begin(0, 0, 0, w0, h0);
        end(0);
        begin(1, 0, 0, w1, h1);
        end(1);
    }

    std::vector<Call> calls_;
};

/// Every query of every square of the player's published results, with a margin of one square
/// around each level's window, on the levels the session uses and the one above: the
/// getSquareLighting array (flags, colour, dark multipliers, corners, sources) and the exact dark
/// multipliers. The single queries answer from the same published values.
uint64_t hashPublished(Api& api, TestJni& jni, jintArray scratch, int32_t player) {
    Hash h;
    const PlayerState* state = slotState(player);
    h.add(uint64_t(uint32_t(api.stateUpdateCounter(player))));
    if (state == nullptr) return h.value;
    const int32_t w = state->chunkMap.widthSquares, ht = state->chunkMap.heightSquares;
    std::vector<jint>& out = jni.arrayData(scratch);
    for (int32_t z = 0; z < 3; ++z) {
        const LevelBlock& block = state->lighting.publishedLevels[z];
        for (int32_t y = block.originY - 1; y <= block.originY + ht; ++y) {
            for (int32_t x = block.originX - 1; x <= block.originX + w; ++x) {
                std::fill(out.begin(), out.end(), -7);
                h.add(uint64_t(api.getSquareLighting(player, x, y, z, scratch)));
                for (jint v : out) h.add(uint64_t(uint32_t(v)));
                h.add(api.getDarkMulti(player, x, y, z));
                h.add(api.getTargetDarkMulti(player, x, y, z));
            }
        }
    }
    return h.value;
}

/// What a run leaves to compare: per call, what it returned and, after a stateEndUpdate, the
/// hash of the player's published results; the allocations counted before each call.
struct RunRecord {
    std::vector<uint64_t> results;
    std::vector<int64_t> allocationsBefore;
    int64_t allocations = 0;
};

class AllocationFailureTest : public ::testing::Test {
protected:
    /// The library as loaded: nothing in it, and the registry's lists without storage, so that
    /// every run makes the same allocations.
    void resetEngine() {
        api.destroy();
        api.configure(0.002f);
        Context& ctx = context();
        ctx.frameColor = {0.0f, 0.0f, 0.0f};
        LightRegistry& reg = ctx.registry;
        reg.lights.shrink_to_fit();
        reg.retiredLights.shrink_to_fit();
        reg.roomLights.shrink_to_fit();
        reg.retiredRoomLights.shrink_to_fit();
        reg.torches.shrink_to_fit();
        ctx.retiredStates.shrink_to_fit();
        jni().clearException();
    }

    TestJni& jni() { return env.jni(); }

    /// Runs the session with allocations failing from the `failAt`-th on (0: none) and records
    /// the results from call `recordFrom` on. In a failing run the failing call is `failingCall`.
    void run(const Session& session, int64_t failAt, size_t failingCall, size_t recordFrom,
             RunRecord& record) {
        resetEngine();
        const std::vector<Call>& calls = session.calls();
        record = RunRecord{};
        record.results.assign(calls.size(), 0);
        resetAllocationCount();
        if (failAt > 0) failAllocationsFrom(failAt);
        EngineSnapshot before;
        uint64_t publishedBefore[2] = {};
        for (size_t k = 0; k < calls.size() && !HasFatalFailure(); ++k) {
            const Call& call = calls[k];
            const bool failing = failAt > 0 && k == failingCall;
            if (failing) {
                before = takeSnapshot();
                for (int32_t p = 0; p < 2; ++p) {
                    publishedBefore[p] = hashPublished(api, jni(), scratch, p);
                }
            }
            record.allocationsBefore.push_back(countedAllocations());
            setCountingAllocations(true);
            uint64_t result = call.run(api);
            setCountingAllocations(false);
            const std::string where = "call " + std::to_string(k) + " (" + call.name +
                                      "), allocation " + std::to_string(failAt);
            if (failing) {
                ASSERT_TRUE(anAllocationFailed()) << "no allocation failed in " << where;
                EXPECT_EQ(jni().exception(), kOutOfMemory) << where;
                jni().clearException();
                if (call.kind != Call::Lighting) {
                    EXPECT_TRUE(takeSnapshot() == before) << where << " changed the engine";
                }
                for (int32_t p = 0; p < 2; ++p) {
                    EXPECT_EQ(hashPublished(api, jni(), scratch, p), publishedBefore[p])
                        << where << " changed player " << p << "'s published results";
                }
                // Memory is back: the game makes the same call again.
                stopFailingAllocations();
                result = call.run(api);
            } else if (failAt > 0 && k < failingCall) {
                ASSERT_FALSE(anAllocationFailed())
                    << "allocations differ from the first run before " << where;
            }
            ASSERT_EQ(jni().exception(), "") << where;
            if (k < recordFrom) continue;
            Hash h;
            h.add(result);
            if (call.kind == Call::EndUpdate)
                h.add(hashPublished(api, jni(), scratch, call.player));
            record.results[k] = h.value;
        }
        record.allocations = countedAllocations();
        resetEngine();
    }

    void TearDown() override {
        setCountingAllocations(false);
        stopFailingAllocations();
        resetEngine();
    }

    UncountedJni env;
    Api api{env.env()};
    jintArray scratch = jni().newIntArray(64);
};

TEST_F(AllocationFailureTest, EveryAllocationOfASessionFailsCleanlyAndTheRetryGivesTheSameResults) {
    const Session session;
    const std::vector<Call>& calls = session.calls();
    int64_t stride = 1;
    if (const char* s = std::getenv("LUMETRA_SWEEP_STRIDE")) stride = std::max(1ll, std::atoll(s));

    RunRecord reference, again;
    run(session, 0, 0, 0, reference);
    ASSERT_FALSE(HasFailure());
    // The same session again allocates the same (the sweep relies on it).
    run(session, 0, 0, 0, again);
    ASSERT_EQ(again.allocations, reference.allocations);
    ASSERT_EQ(again.results, reference.results);
    int publications = 0;
    for (size_t k = 0; k < calls.size(); ++k) {
        publications += calls[k].kind == Call::EndUpdate ? 1 : 0;
    }
    std::printf("[ sweep    ] %zu calls, %d hand-over points, %lld allocations, every %lld\n",
                calls.size(), publications, static_cast<long long>(reference.allocations),
                static_cast<long long>(stride));
    ASSERT_GT(reference.allocations, 100);

    int64_t runs = 0;
    size_t failingCall = 0;
    std::map<std::string, int> failedIn;  // runs per method whose call ran out of memory
    for (int64_t n = 1; n <= reference.allocations && !HasFailure(); n += stride) {
        // The call that makes the n-th allocation in the run without a failure.
        while (failingCall + 1 < calls.size() && reference.allocationsBefore[failingCall + 1] < n) {
            ++failingCall;
        }
        RunRecord failed;
        run(session, n, failingCall, failingCall, failed);
        ++runs;
        ++failedIn[calls[failingCall].name];
        for (size_t k = failingCall; k < calls.size() && !HasFailure(); ++k) {
            EXPECT_EQ(failed.results[k], reference.results[k])
                << "allocation " << n << " failed in call " << failingCall << " ("
                << calls[failingCall].name << "); call " << k << " (" << calls[k].name
                << ") differs afterwards";
        }
    }
    std::printf("[ sweep    ] %lld runs, each with one allocation failing; in\n",
                static_cast<long long>(runs));
    for (const auto& [name, count] : failedIn)
        std::printf("             %4d %s\n", count, name.c_str());
}

// Every allocation of an addition to the light registry may fail: the light, room light or
// temporary light is then not there at all (no record in any list, no id), and the retried call
// adds exactly one, which its id finds and removes. A temporary light taking over an id keeps
// the entry on the old light until it is added.
TEST_F(AllocationFailureTest, EveryRegistryAdditionIsAllOrNothing) {
    struct Case {
        const char* name;
        std::function<void(Api&)> setUp;
        std::function<void(Api&)> add;
        std::function<bool()> added;  ///< true once the addition is in the registry whole
    };
    LightRegistry& reg = context().registry;
    auto lightNamed = [&reg](int32_t id) -> Light* {
        Light* light = findLight(reg, id);
        return light != nullptr && !reg.lights.empty() && reg.lights.back().get() == light
                   ? light
                   : nullptr;
    };
    const std::vector<Case> cases = {
        {"addLight, a new record", [](Api&) {},
         [](Api& a) { a.addLight(7, 1, 2, 0, 4, 1, 1, 1, 0, true); },
         [&] { return lightNamed(7) != nullptr && reg.lights.size() == 1; }},
        {"addLight, a pooled record",
         [](Api& a) {
             a.addLight(5, 1, 2, 0, 4, 1, 1, 1, 0, true);
             a.removeLight(5);  // no state holds it: straight to the spare pool
         },
         [](Api& a) { a.addLight(7, 3, 4, 0, 4, 1, 1, 1, 0, true); },
         [&] { return lightNamed(7) != nullptr && reg.spareLights.empty(); }},
        {"addTempLight, a new id", [](Api&) {},
         [](Api& a) { a.addTempLight(7, 1, 2, 0, 4, 1, 1, 1, 5); },
         [&] { return lightNamed(7) != nullptr && lightNamed(7)->startLife == 5; }},
        {"addTempLight, an id taken by a temporary light",
         [](Api& a) { a.addTempLight(7, 1, 2, 0, 4, 1, 1, 1, 5); },
         [](Api& a) { a.addTempLight(7, 3, 4, 0, 4, 1, 1, 1, 9); },
         [&] {
             return lightNamed(7) != nullptr && lightNamed(7)->startLife == 9 &&
                    reg.lights.size() == 2;
         }},
        {"addRoomLight", [](Api& a) { a.addRoomLight(1, 1, 1, 0, 0, 0, 2, 2, true); },
         [](Api& a) { a.addRoomLight(7, 1, 2, 3, 3, 0, 4, 4, false); },
         [&] {
             RoomLight* room = findRoomLight(reg, 7);
             return room != nullptr && reg.roomLights.size() == 2 &&
                    reg.roomLights.back().get() == room;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetEngine();
        c.setUp(api);
        resetAllocationCount();
        setCountingAllocations(true);
        c.add(api);
        setCountingAllocations(false);
        const int64_t allocations = countedAllocations();
        ASSERT_TRUE(c.added());
        ASSERT_GE(allocations, 1);
        for (int64_t n = 1; n <= allocations; ++n) {
            resetEngine();
            c.setUp(api);
            const EngineSnapshot before = takeSnapshot();
            Light* temporary = findLight(reg, 7);
            resetAllocationCount();
            failAllocationsFrom(n);
            setCountingAllocations(true);
            c.add(api);
            setCountingAllocations(false);
            stopFailingAllocations();
            EXPECT_TRUE(anAllocationFailed());
            EXPECT_EQ(jni().exception(), kOutOfMemory) << "allocation " << n;
            jni().clearException();
            EXPECT_TRUE(takeSnapshot() == before) << "allocation " << n << " changed the registry";
            EXPECT_EQ(findLight(reg, 7), temporary) << "the id still names the light it named";
            c.add(api);
            EXPECT_EQ(jni().exception(), "");
            EXPECT_TRUE(c.added()) << "allocation " << n;
            // Removable by its id, and nothing of it is left behind.
            if (findLight(reg, 7) != nullptr) {
                api.removeLight(7);
                EXPECT_EQ(findLight(reg, 7), nullptr);
            } else {
                api.removeRoomLight(7);
                EXPECT_EQ(findRoomLight(reg, 7), nullptr);
            }
            EXPECT_EQ(jni().exception(), "");
        }
    }
}

// Should a lighting call find a state without the room its replay needs (the hand-over reserves
// it, so only a test can take it away) and memory out, that state is left exactly as it was,
// the other states are lit all the same, the call reports OutOfMemoryError, and the next call
// lights it with the results a call without the failure gives.
TEST_F(AllocationFailureTest, ALightingCallThatRunsOutOfMemoryForOneStateLightsTheOthers) {
    auto prepare = [this] {
        resetEngine();
        api.addLight(1, 5, 5, 0, 6, 1, 0.8f, 0.6f, 0, true);
        for (int32_t p = 0; p < 2; ++p) {
            api.stateBeginUpdate(p, p, 0, 2, 1);
            for (int32_t cx = p; cx < p + 2; ++cx) {
                api.chunkBeginUpdate(cx, 0);
                for (int32_t k = 0; k < 10; ++k) {
                    api.squareBeginUpdate(k, (3 * k) % 10, 0);
                    api.squareSet(true, true, false, false, false, 0, 0, -1);
                    api.squareEndUpdate();
                }
                api.chunkEndUpdate();
            }
            api.playerSet(float(p * 10) + 4.5f, 5.5f, 0, 1, 0, false, false, false, false, 0, 0, 0);
            api.stateEndFrame(0.8f, 0.7f, 0.6f, 0.5f, 0, 1, 0, false, 0);
            api.stateEndUpdate();
        }
        api.DoLightingUpdateNew(1'000'000'000);
        for (int32_t p = 0; p < 2; ++p) {
            api.stateBeginUpdate(p, 0, 0, 2, 1);
            api.scrollRight(p);  // squares to return, and the light to hand over
            api.playerSet(float(p * 10) + 6.5f, 5.5f, 0, 1, 0, false, false, false, false, 0, 0, 0);
            api.stateEndFrame(0.8f, 0.7f, 0.6f, 0.5f, 0, 1, 0, false, 0);
            api.stateEndUpdate();
        }
        ASSERT_EQ(jni().exception(), "");
    };
    auto publishedAfterLighting = [this](uint64_t hashes[2]) {
        for (int32_t p = 0; p < 2; ++p) {
            api.stateBeginUpdate(p, 0, 0, 2, 1);
            api.stateEndUpdate();
            hashes[p] = hashPublished(api, jni(), scratch, p);
        }
    };

    uint64_t expected[2] = {};
    prepare();
    api.DoLightingUpdateNew(2'000'000'000);
    publishedAfterLighting(expected);

    prepare();
    PlayerState* first = slotState(0);
    PlayerState* second = slotState(1);
    ASSERT_FALSE(first->returnedCommands.capacity() == 0);
    RecyclePool<UpdateCommand>().swap(first->returnedCommands);
    const std::vector<UpdateCommand*> replay = pointersOf(first->replay);
    const int64_t updated = first->lighting.updateTime;
    resetAllocationCount();
    failAllocationsFrom(1);
    setCountingAllocations(true);
    api.DoLightingUpdateNew(2'000'000'000);
    setCountingAllocations(false);
    stopFailingAllocations();
    EXPECT_EQ(jni().exception(), kOutOfMemory);
    jni().clearException();
    EXPECT_TRUE(anAllocationFailed());
    EXPECT_EQ(pointersOf(first->replay), replay) << "nothing of the replay was applied";
    EXPECT_FALSE(first->resultsReady.load());
    EXPECT_EQ(first->lighting.updateTime, updated);
    EXPECT_TRUE(second->resultsReady.load()) << "the other state was lit";
    api.DoLightingUpdateNew(2'000'000'000);
    EXPECT_EQ(jni().exception(), "");
    EXPECT_TRUE(first->resultsReady.load());
    uint64_t published[2] = {};
    publishedAfterLighting(published);
    EXPECT_EQ(published[0], expected[0]);
    EXPECT_EQ(published[1], expected[1]);
}

// A pass that runs out of memory part way (its contribution store growing for a torch that
// just arrived) is run again by the retried call as if it had not begun: the darkness steps
// from the last completed pass, and chunks that were steady before the torch are computed,
// though the inputs match those of the interrupted attempt.
TEST_F(AllocationFailureTest, APassThatRunsOutOfMemoryIsRunAgainAsIfItHadNotBegun) {
    constexpr int64_t S = 1'000'000'000;
    auto update = [this] {
        api.stateBeginUpdate(0, 0, 0, 3, 3);
        api.playerSet(15.5f, 15.5f, 0, 1, 0, false, false, false, false, 0, 0, 0);
        api.stateEndFrame(0.8f, 0.7f, 0.6f, 0.5f, 0, 1, 0, false, 0);
        api.stateEndUpdate();
    };
    // Settled passes a minute apart, then a torch; its first pass fails when `fail` is set.
    auto play = [&](bool fail, uint64_t& published) {
        resetEngine();
        api.stateBeginUpdate(0, 0, 0, 3, 3);
        for (int32_t cy = 0; cy < 3; ++cy) {
            for (int32_t cx = 0; cx < 3; ++cx) {
                api.chunkBeginUpdate(cx, cy);
                for (int32_t k = 0; k < 100; ++k) {
                    api.squareBeginUpdate(k % 10, k / 10, 0);
                    api.squareSet(false, false, false, false, false, 0, 0, -1);
                    api.squareEndUpdate();
                }
                api.chunkEndUpdate();
            }
        }
        api.playerSet(15.5f, 15.5f, 0, 1, 0, false, false, false, false, 0, 0, 0);
        api.stateEndFrame(0.8f, 0.7f, 0.6f, 0.5f, 0, 1, 0, false, 0);
        api.stateEndUpdate();
        for (int64_t k = 1; k <= 5; ++k) {
            api.DoLightingUpdateNew(k * 60 * S);
            update();
        }
        api.updateTorch(3, 24.5f, 15.5f, 0.0f, 1.0f, 0.0f, 5.0f, 0.5f, false, 0.0f, 0);
        api.DoLightingUpdateNew(6 * 60 * S);
        update();                                  // hands the torch over
        const int64_t time = 6 * 60 * S + S / 10;  // short: the darkness moves part of the way
        if (fail) {
            resetAllocationCount();
            failAllocationsFrom(1);
            setCountingAllocations(true);
            api.DoLightingUpdateNew(time);
            setCountingAllocations(false);
            stopFailingAllocations();
            EXPECT_TRUE(anAllocationFailed());
            EXPECT_EQ(jni().exception(), kOutOfMemory);
            jni().clearException();
            EXPECT_FALSE(slotState(0)->resultsReady.load());
        }
        api.DoLightingUpdateNew(time);
        update();
        EXPECT_EQ(jni().exception(), "");
        published = hashPublished(api, jni(), scratch, 0);
    };
    uint64_t expected = 0, published = 0;
    play(false, expected);
    const int64_t skipped = std::count(slotState(0)->lighting.skippedChunks.begin(),
                                       slotState(0)->lighting.skippedChunks.end(), 1);
    play(true, published);
    EXPECT_EQ(published, expected);
    EXPECT_EQ(skipped, 0) << "the torch's pass computes every chunk";
}

}  // namespace
}  // namespace lumetra::test
