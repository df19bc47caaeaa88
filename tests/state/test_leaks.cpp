// destroy releases everything: states with their chunks, squares, objects, commands, pools and
// level blocks, and every light, room light and torch of the registry, wherever the update
// cycle left them (handed over and not replayed, still recording, retired while a state held
// them). Checked two ways: the heap in use after a full create-use-destroy cycle is the same
// after one cycle as after many, and in the AddressSanitizer build LeakSanitizer reports any
// record that is no longer reachable when the program ends.
#include <cstddef>
#include <cstdint>

#include "engine_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMETRA_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMETRA_SANITIZER_HEAP 1
#endif

#if defined(LUMETRA_SANITIZER_HEAP)
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumetra::test {
namespace {

/// Bytes of heap in use, or -1 where this build cannot tell.
int64_t heapInUse() {
#if defined(LUMETRA_SANITIZER_HEAP)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return int64_t(mallinfo2().uordblks);
#else
    return -1;
#endif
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
    const int64_t before = heapInUse();
    for (int round = 2; round < 12; ++round) {
        sizesFor(round);
        cycle(round);
        ASSERT_FALSE(HasFailure());
    }
    const int64_t after = heapInUse();
    if (before < 0) GTEST_SKIP() << "this build cannot measure the heap in use";
    EXPECT_EQ(after, before) << "ten create-use-destroy cycles left " << after - before
                             << " bytes behind";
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
