// The replay's lighting of chunks that arrive: a chunk new to the window is cleared and lit by
// the lights and rooms that reach it before its first pass, on its own (no full relight), each
// square once even when several chunks arrive together; and whatever it receives is cleared by
// the next full relight, so nothing is lit twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "propagation_helpers.h"

namespace lumetra::test {
namespace {

class ChunkPreparationTest : public PropagationTest {
protected:
    struct Colour {
        float r, g, b;
    };

    /// The 3 x 3 window at chunk (0, 0) over an outdoor world four chunks wide; the fourth
    /// column is sent again when it scrolls in.
    void buildWorld() { world().fill(0, 0, 39, 29, 0); }

    /// Scrolls the window one chunk right and sends the column that comes in, then runs the
    /// pass that replays both and publishes it.
    void scrollInFourthColumn(bool askForRelight = false) {
        if (askForRelight) {
            world().frame.relightScore = 50.0f;
            world().sendFrame = true;
        }
        passRecording([&] {
            api.scrollRight(0);
            for (int32_t cy = 0; cy < 3; ++cy) world().touchChunk(3, cy);
        });
        world().sendFrame = false;
        world().frame.relightScore = 0.0f;
        pass();
    }

    void expectLitOnce(int32_t x, int32_t y, int32_t id, int32_t lx, int32_t ly, int32_t radius,
                       Colour c) {
        SCOPED_TRACE(::testing::Message() << "square (" << x << ", " << y << ")");
        const float f = pointFalloff(levelDistance2(x - lx, y - ly, 0), radius);
        EXPECT_EQ(raw(x, y),
                  (Rgb{byteAfter(0, pointAmount(f, c.r)), byteAfter(0, pointAmount(f, c.g)),
                       byteAfter(0, pointAmount(f, c.b))}));
        EXPECT_EQ(entries(x, y),
                  (std::vector<Entry>{
                      {id, lx, ly, 0, 5,
                       packedColour((f * c.r) * 2.0f, (f * c.g) * 2.0f, (f * c.b) * 2.0f, 0)}}));
    }
    void expectDark(int32_t x, int32_t y) {
        SCOPED_TRACE(::testing::Message() << "square (" << x << ", " << y << ")");
        EXPECT_EQ(raw(x, y), (Rgb{0, 0, 0}));
        EXPECT_TRUE(entries(x, y).empty());
    }
    void expectWarmRoomOnce(int32_t x, int32_t y, int32_t id) {
        SCOPED_TRACE(::testing::Message() << "square (" << x << ", " << y << ")");
        EXPECT_EQ(raw(x, y), (Rgb{229, 204, 178}));
        EXPECT_EQ(entries(x, y),
                  (std::vector<Entry>{{id, x, y, 0, 5, packedColour(0.9f, 0.8f, 0.7f, 1)}}));
    }
};

TEST_F(ChunkPreparationTest, AChunkScrollingInIsLitByTheReplayWithoutAFullRelight) {
    buildWorld();
    const Colour c{0.5f, 0.4f, 0.3f};
    api.addLight(1, 33, 15, 0, 5, c.r, c.g, c.b, 0, true);  // outside the first window
    api.addLight(2, 25, 25, 0, 3, 0.9f, 0.9f, 0.9f, 0, true);
    settle();
    expectLitOnce(29, 15, 1, 33, 15, 5, c);  // the part of the light inside the window
    ASSERT_EQ(state()->lighting.fullRelightScore, 0.0f);

    scrollInFourthColumn();
    EXPECT_FALSE(state()->lighting.relightAll);
    EXPECT_EQ(state()->chunkMap.originX, 10);
    for (int32_t x = 30; x <= 37; ++x) expectLitOnce(x, 15, 1, 33, 15, 5, c);
    expectLitOnce(33, 12, 1, 33, 15, 5, c);
    expectLitOnce(36, 18, 1, 33, 15, 5, c);
    expectLitOnce(29, 15, 1, 33, 15, 5, c);  // carried over from the last relight
    expectLitOnce(25, 25, 2, 25, 25, 3, {0.9f, 0.9f, 0.9f});
    // The new squares share buffer positions with squares lit two passes ago: nothing of that
    // shows through.
    for (int32_t x = 32; x <= 37; ++x) {
        for (int32_t y = 22; y <= 28; ++y) expectDark(x, y);
    }
    // Every chunk the replay prepared is marked for the next relight.
    for (int32_t cy = 0; cy < 3; ++cy) EXPECT_NE(chunkAt(3, cy)->needsRelight, 0) << cy;
    // The pass that followed the preparation published the new chunks as lit.
    api.stateBeginUpdate(0, minX, minY, widthChunks, heightChunks);
    for (int32_t cy = 0; cy < 3; ++cy) EXPECT_TRUE(api.chunkLightingDone(3, cy)) << cy;
    EXPECT_FALSE(api.chunkLightingDone(4, 0));
    api.stateEndUpdate();
    EXPECT_EQ(takeException(), "");
}

TEST_F(ChunkPreparationTest, SeveralChunksArrivingTogetherLightTheirSharedBorderOnce) {
    buildWorld();
    const Colour c{0.3f, 0.5f, 0.7f};
    // Near the border of the new chunks (3, 1) and (3, 2): preparing (3, 2) walks its rays
    // from the light across squares of (3, 1), prepared just before, and visits the light's
    // own square again.
    api.addLight(1, 35, 18, 0, 6, c.r, c.g, c.b, 0, true);
    settle();
    scrollInFourthColumn();
    ASSERT_FALSE(state()->lighting.relightAll);
    for (int32_t x = 30; x <= 39; ++x) {
        for (int32_t y = 10; y <= 25; ++y) {
            const float dist = std::sqrt(static_cast<float>(levelDistance2(x - 35, y - 18, 0)));
            if (y >= 12 && y < 24 && dist <= 6.0f) {
                expectLitOnce(x, y, 1, 35, 18, 6, c);
            } else {
                expectDark(x, y);
            }
            if (HasFailure()) return;
        }
    }
}

TEST_F(ChunkPreparationTest, ARoomInAScrolledInChunkIsNotLitAgainByTheNextRelight) {
    buildWorld();
    world().fill(33, 3, 35, 5, 0, 1, 1);
    api.addRoomLight(9, 1, 1, 33, 3, 0, 3, 3, true);
    world().frame.scalar0 = 0.0f;  // ambient light adds nothing here
    settle();
    EXPECT_EQ(raw(29, 4), (Rgb{0, 0, 0}));  // the room's rays start outside the window
    scrollInFourthColumn();
    ASSERT_FALSE(state()->lighting.relightAll);
    EXPECT_EQ(raw(34, 4), (Rgb{229, 204, 178}));
    EXPECT_TRUE(roomLitBit(34, 4));

    // A full relight starts from zero in the prepared chunk.
    world().frame.relightScore = 50.0f;
    world().sendFrame = true;
    pass();
    world().sendFrame = false;
    pass();
    EXPECT_EQ(state()->lighting.fullRelightScore, 0.0f);
    EXPECT_EQ(raw(34, 4), (Rgb{229, 204, 178}));
    EXPECT_EQ(raw(33, 3), (Rgb{229, 204, 178}));
}

TEST_F(ChunkPreparationTest, AChunkPreparedInThePassOfAFullRelightIsClearedByIt) {
    buildWorld();
    world().fill(33, 3, 35, 5, 0, 1, 1);
    api.addRoomLight(9, 1, 1, 33, 3, 0, 3, 3, true);
    const Colour c{0.2f, 0.1f, 0.05f};
    api.addLight(1, 34, 24, 0, 2, c.r, c.g, c.b, 0, true);  // in another new chunk
    world().frame.scalar0 = 0.0f;
    settle();
    // The new column arrives in the same update as a relight request: the replay prepares it
    // (room and light included) and the pass's full relight lights it again.
    scrollInFourthColumn(true);
    EXPECT_TRUE(state()->lighting.relightAll);
    for (int32_t x = 33; x <= 35; ++x) {
        for (int32_t y = 3; y <= 5; ++y) {
            EXPECT_EQ(raw(x, y), (Rgb{229, 204, 178}));
            int rooms = 0;
            for (const Entry& e : entries(x, y)) rooms += e.id == 9 ? 1 : 0;
            EXPECT_EQ(rooms, 1);
        }
    }
    expectLitOnce(34, 24, 1, 34, 24, 2, c);
    expectLitOnce(35, 24, 1, 34, 24, 2, c);
}

TEST_F(ChunkPreparationTest, ARebuiltChunkKeepsItsCarriedLightUntilTheNextRelight) {
    world().fillWindow();
    const Colour c{0.4f, 0.4f, 0.4f};
    api.addLight(1, 15, 15, 0, 6, c.r, c.g, c.b, 0, true);
    settle();
    expectLitOnce(18, 15, 1, 15, 15, 6, c);

    // A wall goes up in the light's chunk: the rebuilt chunk is prepared by the replay, but it
    // was lit before, so the pass carries its published light over that work.
    for (int32_t y = 10; y <= 19; ++y) world().wall(16, y, 0, 1, 0);
    pass();
    pass();
    ASSERT_FALSE(state()->lighting.relightAll);
    expectLitOnce(18, 15, 1, 15, 15, 6, c);

    world().frame.relightScore = 50.0f;
    world().sendFrame = true;
    pass();
    world().sendFrame = false;
    pass();
    expectDark(18, 15);  // behind the wall now
    expectLitOnce(16, 15, 1, 15, 15, 6, c);
}

}  // namespace
}  // namespace lumetra::test
