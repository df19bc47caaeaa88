// Once a game has settled (same window, same chunks, same lights), a lighting update and a
// frame's update cycle allocate nothing: records come from the pools, lists keep their
// storage. Counted by replacing the global operator new for this program only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "jni_test_env.h"
#include "native_api.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace lumetra::test {
namespace {

/// Counts the allocations made while `body` runs.
template <class F>
long allocationsDuring(F&& body) {
    allocations.store(0);
    counting.store(true);
    body();
    counting.store(false);
    return allocations.load();
}

class SteadyStateTest : public ::testing::Test {
protected:
    static constexpr int kChunks = 4;

    void SetUp() override {
        api.destroy();
        api.configure(0.002f);
    }
    void TearDown() override { api.destroy(); }

    /// A walled building with a door and a window in a lit street, two levels.
    void describeWorld() {
        for (int cx = 0; cx < kChunks; ++cx) {
            for (int cy = 0; cy < kChunks; ++cy) {
                api.chunkBeginUpdate(cx, cy);
                for (int z = 0; z < 2; ++z) {
                    for (int lx = 0; lx < 10; ++lx) {
                        for (int ly = 0; ly < 10; ++ly) {
                            const int x = cx * 10 + lx, y = cy * 10 + ly;
                            const bool inside = x >= 12 && x < 24 && y >= 12 && y < 20;
                            api.squareBeginUpdate(lx, ly, z);
                            api.squareSet(true, true, true, true, false, x == 12 ? (1 << 12) : 0,
                                          inside ? 1 : 0, inside ? (x < 18 ? 1 : 2) : -1);
                            if (x == 12 && y == 15) api.squareAddDoor(false, false, true);
                            if (x == 18 && y == 13) api.squareAddWindow(false, false, false);
                            api.squareEndUpdate();
                        }
                    }
                }
                api.chunkEndUpdate();
            }
        }
    }

    /// One frame of the main thread: player, frame values, hand-over.
    void frame(float relightScore) {
        api.stateBeginUpdate(0, 0, 0, kChunks, kChunks);
        api.playerSet(8.5f, 16.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.2f, 3.0f, -0.3f);
        api.stateEndFrame(0.8f, 0.7f, 0.6f, 0.6f, 0.0f, 1.0f, 0.0f, false, relightScore);
        api.stateEndUpdate();
    }

    TestJni jni;
    Api api{jni};
};

TEST_F(SteadyStateTest, LightingUpdatesAndFramesAllocateNothingOnceSettled) {
    api.addLight(1, 6, 6, 0, 8, 1.0f, 0.6f, 0.2f, 0, true);
    api.addLight(2, 30, 30, 0, 14, 0.2f, 0.4f, 1.0f, 0, true);
    api.addRoomLight(3, 1, 1, 12, 12, 0, 6, 8, true);
    api.updateTorch(4, 8.5f, 16.5f, 0.0f, 1.0f, 0.0f, 6.0f, 1.0f, true, 0.7f, 0);
    api.stateBeginUpdate(0, 0, 0, kChunks, kChunks);
    describeWorld();
    api.stateEndUpdate();
    int64_t time = 1'000'000'000;
    // Relight every pass (score above 30), the most work a pass does.
    for (int warm = 0; warm < 8; ++warm) {
        frame(100.0f);
        api.DoLightingUpdateNew(time += 16'000'000);
    }
    ASSERT_EQ(jni.exception(), "");
    ASSERT_GT(api.stateUpdateCounter(0), 4);
    for (int settled = 0; settled < 20; ++settled) {
        EXPECT_EQ(allocationsDuring([&] { frame(100.0f); }), 0) << "main-thread frame " << settled;
        EXPECT_EQ(allocationsDuring([&] { api.DoLightingUpdateNew(time += 16'000'000); }), 0)
            << "lighting update " << settled;
    }
    EXPECT_TRUE(api.getCanSee(0, 9, 16, 0));
}

TEST_F(SteadyStateTest, PassesWithoutRelightAllocateNothing) {
    api.addLight(1, 6, 6, 0, 8, 1.0f, 0.6f, 0.2f, 0, true);
    api.stateBeginUpdate(0, 0, 0, kChunks, kChunks);
    describeWorld();
    api.stateEndUpdate();
    int64_t time = 1'000'000'000;
    for (int warm = 0; warm < 8; ++warm) {
        frame(0.0f);
        api.DoLightingUpdateNew(time += 16'000'000);
    }
    for (int settled = 0; settled < 20; ++settled) {
        EXPECT_EQ(allocationsDuring([&] {
                      frame(0.0f);
                      api.DoLightingUpdateNew(time += 16'000'000);
                  }),
                  0)
            << "cycle " << settled;
    }
    // Chunks rebuilt after settled frames (whose hand-overs gave back the room for released
    // squares): the main thread makes that room again, the replay still allocates nothing.
    for (int rebuilt = 0; rebuilt < 2; ++rebuilt) {
        api.stateBeginUpdate(0, 0, 0, kChunks, kChunks);
        describeWorld();
        api.stateEndUpdate();
        EXPECT_EQ(allocationsDuring([&] { api.DoLightingUpdateNew(time += 16'000'000); }), 0)
            << "lighting update after rebuild " << rebuilt;
        frame(0.0f);
        api.DoLightingUpdateNew(time += 16'000'000);
    }
    EXPECT_EQ(jni.exception(), "");
}

}  // namespace
}  // namespace lumetra::test
