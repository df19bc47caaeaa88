// Light crossing a room's edges: ambient light shining in from the outdoor ring, room light
// shining out of the sides until a ray comes back into the room, and around the corners onto
// the diagonal squares; lit rooms keep out what other rooms shine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "propagation_helpers.h"

namespace lumetra::test {
namespace {

constexpr uint32_t kWarmRoom = 0x01000000u;  // kind 1 in the top byte

class OpeningsTest : public PropagationTest {
protected:
    /// Expects exactly one opening addition of colour (r, g, b) (0..1, before x 255) from the
    /// ray origin (ox, oy) on a square that held nothing.
    void expectOneOpening(int32_t x, int32_t y, int32_t ox, int32_t oy, float r, float g, float b) {
        SCOPED_TRACE(::testing::Message() << "square (" << x << ", " << y << ")");
        EXPECT_EQ(raw(x, y), (Rgb{byteAfter(0, r * 255.0f), byteAfter(0, g * 255.0f),
                                  byteAfter(0, b * 255.0f)}));
        EXPECT_EQ(entries(x, y),
                  (std::vector<Entry>{{-1, ox, oy, 0, 5, packedColour(r, g, b, 0)}}));
    }
    void expectWarm(int32_t x, int32_t y, int32_t ox, int32_t oy, float f) {
        expectOneOpening(x, y, ox, oy, warmComponent(0.9f, f), warmComponent(0.8f, f),
                         warmComponent(0.7f, f));
    }
    void expectDark(int32_t x, int32_t y) {
        SCOPED_TRACE(::testing::Message() << "square (" << x << ", " << y << ")");
        EXPECT_EQ(raw(x, y), (Rgb{0, 0, 0}));
        EXPECT_TRUE(entries(x, y).empty());
    }
    bool anyRoomLit() const {
        for (int32_t x = 0; x < 30; ++x) {
            for (int32_t y = 0; y < 30; ++y) {
                if (roomLitBit(x, y)) return true;
            }
        }
        return false;
    }
};

// ---- Shining in ------------------------------------------------------------------------------

/// A room 11..18 x 11..18 whose only outdoor neighbour is (10, 14); its light is off.
class ShineInTest : public OpeningsTest {
protected:
    void build() {
        world().fill(11, 11, 18, 18, 0, 1, 1);
        world().fill(10, 14, 10, 14, 0);
        api.addRoomLight(7, 1, 1, 11, 11, 0, 8, 8, false);
        world().frame.red = 1.0f;
        world().frame.green = 0.5f;
        world().frame.blue = 0.25f;
    }
};

TEST_F(ShineInTest, FalloffOverTheRayIsTheSquareOfOneMinusDistanceOverFive) {
    EXPECT_NEAR(rayFalloff(1, 0), 0.64f, 1e-6f);
    EXPECT_NEAR(rayFalloff(2, 0), 0.36f, 1e-6f);
    EXPECT_NEAR(rayFalloff(0, 3), 0.16f, 1e-6f);
    EXPECT_NEAR(rayFalloff(4, 0), 0.04f, 1e-6f);
    EXPECT_EQ(rayFalloff(5, 0), 0.0f);
    EXPECT_NEAR(cornerFalloff(1, 1), 0.51f, 0.01f);
    EXPECT_EQ(cornerFalloff(4, 4), 0.0f);  // capped at 5
}

TEST_F(ShineInTest, AnOutdoorSquareLightsTheRoomAtFallingStrengthWhileTheRoomLightIsOff) {
    build();
    world().frame.scalar0 = 0.5f;
    settle();

    for (int32_t a = 1; a <= 4; ++a) {
        const float f = rayFalloff(a, 0);
        expectOneOpening(10 + a, 14, 10, 14, shineInComponent(0.5f, 1.0f, f),
                         shineInComponent(0.5f, 0.5f, f), shineInComponent(0.5f, 0.25f, f));
    }
    // The ray's end, at distance 5, gets no colour (the walk may report it twice).
    EXPECT_EQ(raw(15, 14), (Rgb{0, 0, 0}));
    const std::vector<Entry> end = entries(15, 14);
    ASSERT_FALSE(end.empty());
    for (const Entry& e : end) EXPECT_EQ(e, (Entry{-1, 10, 14, 0, 5, 0u}));
    // The origin gets nothing; neither does the rest of the room: the light is off.
    expectDark(10, 14);
    for (int32_t x = 11; x <= 18; ++x) {
        for (int32_t y = 11; y <= 18; ++y) {
            if (y == 14 && x <= 15) continue;
            expectDark(x, y);
        }
    }
    EXPECT_FALSE(anyRoomLit());
}

TEST_F(ShineInTest, NoAmbientLightStillRecordsColourlessEntries) {
    build();
    world().frame.scalar0 = 0.0f;
    settle();
    for (int32_t x = 11; x <= 14; ++x) {
        EXPECT_EQ(raw(x, 14), (Rgb{0, 0, 0}));
        EXPECT_EQ(entries(x, 14), (std::vector<Entry>{{-1, 10, 14, 0, 5, 0u}}));
    }
}

TEST_F(ShineInTest, ARoomLightThatIsOnAddsItsWarmColourAfterTheAmbientLight) {
    build();
    world().frame.scalar0 = 0.5f;
    api.setRoomLightActive(7, true);
    settle();
    // (12, 14): shine-in at distance 2, then the room's own light, in that order.
    const float f = rayFalloff(2, 0);
    const float in[3] = {shineInComponent(0.5f, 1.0f, f), shineInComponent(0.5f, 0.5f, f),
                         shineInComponent(0.5f, 0.25f, f)};
    EXPECT_EQ(raw(12, 14), (Rgb{byteAfter(byteAfter(0, in[0] * 255.0f), 229.5f),
                                byteAfter(byteAfter(0, in[1] * 255.0f), 204.0f),
                                byteAfter(byteAfter(0, in[2] * 255.0f), 178.5f)}));
    EXPECT_EQ(entries(12, 14),
              (std::vector<Entry>{{-1, 10, 14, 0, 5, packedColour(in[0], in[1], in[2], 0)},
                                  {7, 12, 14, 0, 5, 0x01B2CCE5u}}));
    // Every other square of the room: the warm colour alone, with its own position.
    EXPECT_EQ(raw(17, 17), (Rgb{229, 204, 178}));
    EXPECT_EQ(entries(17, 17), (std::vector<Entry>{{7, 17, 17, 0, 5, kWarmRoom | 0xB2CCE5u}}));
    EXPECT_EQ(packedColour(0.9f, 0.8f, 0.7f, 1), kWarmRoom | 0xB2CCE5u);
    EXPECT_TRUE(roomLitBit(11, 11));
    EXPECT_TRUE(roomLitBit(18, 18));
    EXPECT_FALSE(roomLitBit(10, 14));
    // Shining out from (11, 14) reaches the outdoor square it came in from.
    expectWarm(10, 14, 11, 14, rayFalloff(1, 0));
}

// ---- Shining out -----------------------------------------------------------------------------

/// Room 11..14 x 11..14 (lit), outdoor squares only at x 15..19 on rows 11..14, and one more
/// square of the same room at (17, 12), outside the light's rectangle.
class ShineOutTest : public OpeningsTest {
protected:
    void build() {
        world().fill(11, 11, 14, 14, 0, 1, 1);
        world().fill(15, 11, 19, 14, 0);
        world().fill(17, 12, 17, 12, 0, 1, 1);
        api.addRoomLight(7, 1, 1, 11, 11, 0, 4, 4, true);
        world().frame.scalar0 = 0.0f;
    }
};

TEST_F(ShineOutTest, ARayStopsLightingWhenItComesBackIntoTheRoomAndTheNextStartsFresh) {
    build();
    settle();
    // Row 12 passes (17, 12), a square of the room: nothing after it.
    expectWarm(15, 12, 14, 12, rayFalloff(1, 0));
    expectWarm(16, 12, 14, 12, rayFalloff(2, 0));
    expectDark(17, 12);
    expectDark(18, 12);
    expectDark(19, 12);
    // Row 13, cast next, lights its whole length.
    for (int32_t a = 1; a <= 4; ++a) expectWarm(14 + a, 13, 14, 13, rayFalloff(a, 0));
    EXPECT_EQ(raw(19, 13), (Rgb{0, 0, 0}));
    for (const Entry& e : entries(19, 13)) EXPECT_EQ(e, (Entry{-1, 14, 13, 0, 5, 0u}));
    for (int32_t a = 1; a <= 4; ++a) expectWarm(14 + a, 14, 14, 14, rayFalloff(a, 0));
}

TEST_F(ShineOutTest, NothingShinesOutOfARoomWhoseLightIsOff) {
    build();
    api.setRoomLightActive(7, false);
    settle();
    for (int32_t x = 11; x <= 19; ++x) {
        for (int32_t y = 11; y <= 14; ++y) {
            // The outdoor column x = 15 shines in (colourless here): only the room may hold
            // entries, and only ambient ones.
            EXPECT_EQ(raw(x, y), (Rgb{0, 0, 0}));
            for (const Entry& e : entries(x, y)) {
                EXPECT_LE(x, 14);
                EXPECT_EQ(e.id, -1);
                EXPECT_EQ(e.x, 15);
            }
        }
    }
    EXPECT_FALSE(anyRoomLit());
}

// ---- Corners ---------------------------------------------------------------------------------

/// Room 11..16 x 11..16 (lit) in an outdoor window; no ambient light (its rays still record
/// colourless entries, but do not reach past the room: it is wider than they are long).
class CornerTest : public OpeningsTest {
protected:
    static constexpr int32_t L = 11, R = 16;  // first and last column (and row) of the room

    void build() {
        world().fillWindow();
        world().fill(L, L, R, R, 0, 1, 1);
        api.addRoomLight(7, 1, 1, L, L, 0, R - L + 1, R - L + 1, true);
        world().frame.scalar0 = 0.0f;
    }
    /// Each square of the 5 x 5 block diagonal to a corner at (cx, cy) in direction (sx, sy):
    /// one corner addition at its own falloff, or nothing when no ray passed it. Returns the
    /// number of squares lit.
    int checkBlock(int32_t cx, int32_t cy, int sx, int sy) {
        int lit = 0;
        for (int a = 1; a <= 5; ++a) {
            for (int b = 1; b <= 5; ++b) {
                const int32_t x = cx + sx * a, y = cy + sy * b;
                if (entries(x, y).empty()) {
                    expectDark(x, y);
                } else {
                    expectWarm(x, y, cx, cy, cornerFalloff(a, b));
                    ++lit;
                }
            }
        }
        return lit;
    }
};

TEST_F(CornerTest, TheDiagonalNeighbourGetsAboutHalfAndTheBlockIsLitOncePerSquare) {
    build();
    settle();
    expectWarm(L - 1, L - 1, L, L, cornerFalloff(1, 1));  // (1 - sqrt(2)/5)^2, about 0.51
    expectWarm(L - 2, L - 1, L, L, cornerFalloff(2, 1));
    expectWarm(R + 1, L - 1, R, L, cornerFalloff(1, 1));
    expectWarm(R + 1, R + 1, R, R, cornerFalloff(1, 1));
    expectWarm(L - 1, R + 1, L, R, cornerFalloff(1, 1));
    // The ten rays along the block's outer edges pass most of its 25 squares.
    EXPECT_GE(checkBlock(L, L, -1, -1), 13);
    EXPECT_GE(checkBlock(R, L, +1, -1), 13);
    EXPECT_GE(checkBlock(R, R, +1, +1), 13);
    EXPECT_GE(checkBlock(L, R, -1, +1), 13);
}

TEST_F(CornerTest, SquaresInTheCornersRowOrColumnGetNothingFromTheCorner) {
    build();
    settle();
    // Only the side's own ray reaches them, though corner rays pass some of them.
    for (int32_t a = 1; a <= 4; ++a) {
        expectWarm(L - a, L, L, L, rayFalloff(a, 0));
        expectWarm(L, L - a, L, L, rayFalloff(a, 0));
        expectWarm(R + a, L, R, L, rayFalloff(a, 0));
        expectWarm(R, L - a, R, L, rayFalloff(a, 0));
        expectWarm(R + a, R, R, R, rayFalloff(a, 0));
        expectWarm(R, R + a, R, R, rayFalloff(a, 0));
        expectWarm(L - a, R, L, R, rayFalloff(a, 0));
        expectWarm(L, R + a, L, R, rayFalloff(a, 0));
    }
}

TEST_F(CornerTest, NoCornerRaysWhereTheNeighbourAboveOrBelowBelongsToTheRoom) {
    build();
    world().fill(L, L - 1, L, L - 1, 0, 1, 1);  // above corner 0
    world().fill(R, R + 1, R, R + 1, 0, 1, 1);  // below corner 2
    settle();
    for (int a = 1; a <= 5; ++a) {
        for (int b = 1; b <= 5; ++b) {
            expectDark(L - a, L - b);
            expectDark(R + a, R + b);
        }
    }
    // Corners 1 and 3 still shine.
    expectWarm(R + 1, L - 1, R, L, cornerFalloff(1, 1));
    expectWarm(L - 1, R + 1, L, R, cornerFalloff(1, 1));
}

// ---- Lit rooms keep out other rooms' light ----------------------------------------------------

TEST_F(OpeningsTest, SquaresOfALitRoomReceiveNoShineOutOrCornerLight) {
    world().fill(11, 11, 14, 14, 0, 1, 1);  // room A
    world().fill(15, 11, 18, 14, 0, 1, 2);  // room B, right of A
    world().fill(15, 6, 19, 10, 0, 1, 2);   // more of room B, diagonal to A's corner 1
    api.addRoomLight(7, 1, 1, 11, 11, 0, 4, 4, true);
    api.addRoomLight(8, 1, 2, 15, 6, 0, 5, 9, true);
    world().frame.scalar0 = 0.0f;
    settle();
    for (int32_t x = 15; x <= 18; ++x) {
        EXPECT_EQ(raw(x, 12), (Rgb{229, 204, 178}));
        EXPECT_EQ(entries(x, 12), (std::vector<Entry>{{8, x, 12, 0, 5, kWarmRoom | 0xB2CCE5u}}));
    }
    EXPECT_EQ(entries(15, 10), (std::vector<Entry>{{8, 15, 10, 0, 5, kWarmRoom | 0xB2CCE5u}}));

    // With B's light off its squares are open to A's light again.
    api.setRoomLightActive(8, false);
    world().frame.relightScore = 50.0f;
    world().sendFrame = true;
    pass();
    world().sendFrame = false;
    pass();
    expectWarm(15, 12, 14, 12, rayFalloff(1, 0));
    expectWarm(16, 13, 14, 13, rayFalloff(2, 0));
    expectWarm(15, 10, 14, 11, cornerFalloff(1, 1));
    EXPECT_FALSE(roomLitBit(15, 12));
    EXPECT_TRUE(roomLitBit(12, 12));
}

// ---- A room light off still marks what its ambient light reached ------------------------------

TEST_F(OpeningsTest, ALaterRelightDoesNotAddAmbientLightOnTopOfWhatWasCarriedOver) {
    // A room two squares wide at x 8..9: light shining in from x = 7 crosses into the next
    // chunk (x 10, 11). Only the room rectangle grown by 5 covers that chunk.
    world().fillWindow();
    world().fill(8, 4, 9, 6, 0, 1, 1);
    api.addRoomLight(7, 1, 1, 8, 4, 0, 2, 3, false);
    world().frame.scalar0 = 1.0f;
    settle();
    const float f4 = rayFalloff(4, 0);
    const int once = byteAfter(0, shineInComponent(1.0f, 1.0f, f4) * 255.0f);
    ASSERT_GT(once, 0);
    EXPECT_EQ(raw(11, 5), (Rgb{once, once, once}));
    EXPECT_NE(chunkAt(1, 0)->needsRelight, 0);

    for (int k = 0; k < 3; ++k) {
        world().frame.relightScore = 50.0f;
        world().sendFrame = true;
        pass();
        world().sendFrame = false;
        pass();
        EXPECT_EQ(state()->lighting.fullRelightScore, 0.0f);
        EXPECT_EQ(raw(11, 5), (Rgb{once, once, once})) << "relight " << k;
    }
}

// ---- roomLit marks of rooms that are gone ------------------------------------------------------

TEST_F(OpeningsTest, ARemovedRoomLeavesNoMarkThatKeepsOutAnotherRoomsLight) {
    // Room R (light 7) at 12..13 x 12..13; room N (light 8) at 16..17 x 12..13 shines out to
    // the left across an unlit room between them and R's squares. No outdoor squares: nothing
    // shines in.
    world().fill(12, 12, 13, 13, 0, 1, 1);
    world().fill(14, 12, 15, 13, 0, 1, 3);
    world().fill(16, 12, 17, 13, 0, 1, 2);
    api.addRoomLight(7, 1, 1, 12, 12, 0, 2, 2, true);
    world().frame.scalar0 = 0.0f;
    world().frame.relightScore = 50.0f;  // every pass relights
    start();
    world().sendFrame = true;
    pass();
    pass();
    EXPECT_EQ(raw(12, 12), (Rgb{229, 204, 178}));
    EXPECT_TRUE(roomLitBit(12, 12));

    api.removeRoomLight(7);
    pass();  // the pass still has R; the hand-over takes it away
    api.addRoomLight(8, 1, 2, 16, 12, 0, 2, 2, true);
    pass();  // the first pass without R; N arrives at the hand-over
    for (int k = 0; k < 3; ++k) {
        pass();
        SCOPED_TRACE(::testing::Message() << "pass " << k << " with N");
        for (int32_t y = 12; y <= 13; ++y) {
            EXPECT_FALSE(roomLitBit(12, y));
            EXPECT_FALSE(roomLitBit(13, y));
            expectWarm(13, y, 16, y, rayFalloff(3, 0));
            expectWarm(12, y, 16, y, rayFalloff(4, 0));
        }
    }
}

}  // namespace
}  // namespace lumetra::test
