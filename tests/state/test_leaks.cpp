// destroy releases everything: states with their chunks, squares, objects, commands, pools and
// level blocks, and every light, room light and torch of the registry, wherever the update
// cycle left them (handed over and not replayed, still recording, retired while a state held
// them). Checked two ways: the records allocated through operator new and not yet deleted are
// as many after many full create-use-destroy cycles as after one, and in the AddressSanitizer
// build LeakSanitizer reports any record that is no longer reachable when the program ends.
//
// The count goes through this program's own replaceable operator new and delete, so it sees
// exactly what the engine (and the test environment) allocate and free, whatever the
// allocator underneath keeps for itself; heap statistics of the C library move with the
// allocator's own bookkeeping and made such a test fail without a leak.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine_fixture.h"

// ThreadSanitizer's runtime defines operator new itself, in an archive linked whole, so a
// program of its own cannot replace it there: the count runs in the other builds (the tsan
// stage runs the threaded tests only).
#if defined(__SANITIZE_THREAD__)
#define LUMETRA_RUNTIME_OWNS_NEW 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMETRA_RUNTIME_OWNS_NEW 1
#endif
#endif

namespace {
std::atomic<int64_t> liveAllocations{0};
}  // namespace

#if !defined(LUMETRA_RUNTIME_OWNS_NEW)
void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    liveAllocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    liveAllocations.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
#endif

namespace lumetra::test {
namespace {

/// Records allocated through operator new and not deleted yet.
int64_t liveRecords() {
    return liveAllocations.load(std::memory_order_relaxed);
}

class LeakTest : public EngineTest {
protected:
    /// Everything the engine can own at once, then destroy.
    void cycle(int round) {
        // Four players of different sizes, each with chunks on two levels and a player.
        for (int32_t p = 0; p < 4; ++p) {
            const int32_t w = 1 + p % 3, h = 1 + (p + round) % 2;
            api.stateBeginUpdate(p, 0, 0, w, h);
            for (int32_t cx = 0; cx < w; ++cx) describeChunkWithObjects(cx, 0);
            api.playerSet(5.5f, 5.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.0f, 0.0f,
                          0.0f);
            api.stateEndFrame(0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, false, 50.0f);
            api.stateEndUpdate();
        }
        // Lights of every kind, some of them large; a torch per player.
        for (int32_t id = 1; id <= 12; ++id) {
            api.addLight(id, id * 3 - 10, 5, id % 2, id % 4 == 0 ? 15 : 4, 1.0f, 0.8f, 0.6f, 0,
                         id % 3 != 0);
        }
        for (int32_t id = 1; id <= 4; ++id) {
            api.addRoomLight(id, 0, 1, id * 4, 2, 0, 3, 3, true);
            api.updateTorch(id, 5.5f, 5.5f, 0.0f, 1.0f, 0.0f, 6.0f, 1.0f, id % 2 == 0, 0.5f, id);
            api.addTempLight(100 + id, 6, 6, 0, 5, 1.0f, 1.0f, 1.0f, 3);
        }
        // Light and hand over a few times: lights reach the states, temporary ones age.
        for (int k = 0; k < 3; ++k) {
            api.DoLightingUpdateNew(time_ += 16'000'000);
            for (int32_t p = 0; p < 4; ++p) handOver(p);
        }
        // Records leave while states hold them: retired, not yet pooled.
        api.removeLight(2);
        api.removeLight(4);
        api.removeRoomLight(1);
        api.removeTorch(1);
        // Player 0 moves; player 1 is re-created for another size (it is Ready or Unstarted:
        // nothing runs on another thread here).
        api.scrollRight(0);
        api.teleport(2, 5, 5);
        api.stateBeginUpdate(1, 0, 0, 3, 3);
        describeChunkWithObjects(2, 2);
        api.stateEndUpdate();
        // Player 2: commands handed over and not replayed; player 3: commands still recording.
        handOver(2);
        api.stateBeginUpdate(2, 0, 0, width(2), height(2));
        describeChunkWithObjects(1, 1);
        api.stateEndUpdate();
        api.DoLightingUpdateNew(time_ += 16'000'000);
        handOver(3);
        api.stateBeginUpdate(3, 0, 0, width(3), height(3));
        describeChunkWithObjects(0, 0);
        api.chunkBeginUpdate(0, 1);  // left open: destroy also closes the cursors
        api.squareBeginUpdate(1, 1, 0);
        ASSERT_EQ(takeException(), "");
        api.destroy();
    }

    void handOver(int32_t p) {
        api.stateBeginUpdate(p, 0, 0, width(p), height(p));
        api.stateEndUpdate();
    }

    int32_t width(int32_t p) { return sizes_[p][0]; }
    int32_t height(int32_t p) { return sizes_[p][1]; }

    /// A chunk with squares on two levels, each with a door, a window, a curtain and a
    /// thumpable, and an empty slot made by squareSetNull.
    void describeChunkWithObjects(int32_t cx, int32_t cy) {
        api.chunkBeginUpdate(cx, cy);
        for (int32_t z = 0; z < 2; ++z) {
            for (int32_t x = 0; x < 10; ++x) {
                for (int32_t y = 0; y < 10; ++y) {
                    api.squareBeginUpdate(x, y, z);
                    api.squareSet(true, false, true, false, z == 0 && x == 3, 0, 0,
                                  x < 4 && y < 4 ? 1 : -1);
                    if ((x + y) % 5 == 0) {
                        api.squareAddDoor(true, x % 2 == 0, false);
                        api.squareAddWindow(false, true, false);
                        api.squareAddCurtain(0x14, false);
                        api.squareAddThumpable(false, false, true, false);
                    }
                    api.squareEndUpdate();
                }
            }
        }
        api.squareSetNull(9, 9, 1);
        api.chunkEndUpdate();
    }

    int64_t time_ = 1'000'000'000;
    int32_t sizes_[4][2] = {};
};

TEST_F(LeakTest, DestroyReleasesEverythingACycleAllocated) {
#if defined(LUMETRA_RUNTIME_OWNS_NEW)
    GTEST_SKIP() << "operator new belongs to the ThreadSanitizer runtime here";
#endif
    // The sizes the helpers hand over with: as created by cycle() before the re-creations.
    auto sizesFor = [&](int round) {
        for (int32_t p = 0; p < 4; ++p) {
            sizes_[p][0] = 1 + p % 3;
            sizes_[p][1] = 1 + (p + round) % 2;
        }
    };
    // Warm up: the registry's lists keep their storage across destroy, and the test
    // environment grows its own records once.
    for (int round = 0; round < 2; ++round) {
        sizesFor(round);
        cycle(round);
    }
    const int64_t before = liveRecords();
    for (int round = 2; round < 12; ++round) {
        sizesFor(round);
        cycle(round);
        ASSERT_FALSE(HasFailure());
    }
    const int64_t after = liveRecords();
    EXPECT_EQ(after, before) << "ten create-use-destroy cycles left " << after - before
                             << " records behind";
}

TEST_F(LeakTest, DestroyTwiceInARowAndOnAnEmptyLibraryIsHarmless) {
    api.destroy();
    api.destroy();
    api.stateBeginUpdate(0, 0, 0, 1, 1);
    api.destroy();
    api.destroy();
    EXPECT_EQ(api.stateUpdateCounter(0), -1);
    EXPECT_EQ(takeException(), "");
}

}  // namespace
}  // namespace lumetra::test
