// Small worlds for the light-propagation and opening tests: squares, walls, doors and rooms are
// sketched by world coordinates, described to the engine through the square calls, lit by the
// real update cycle, and read back from the published results.
//
// Expected values are computed here from the stated formulas in single precision, one rounding
// per operation, left to right, truncating after every single addition to a byte.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine_fixture.h"
#include "lighting/level_block.h"
#include "lighting_world.h"
#include "lights/light.h"
#include "lights/light_registry.h"
#include "state/context.h"
#include "state/player_state.h"
#include "world/chunk.h"
#include "world/chunk_map.h"

namespace lumetra::test {

// ---- Expected arithmetic -----------------------------------------------------------------

/// A raw-colour byte after one addition: integer part of (old + amount) in single precision,
/// 255 above 255, 0 below 0, unchanged for a NaN amount.
inline int byteAfter(int old, float amount) {
    const float sum = static_cast<float>(old) + amount;
    if (std::isnan(sum)) return old;
    if (sum >= 255.0f) return 255;
    if (sum <= 0.0f) return 0;
    return static_cast<int>(sum);
}

/// Falloff of a point light at squared distance d2 (levels already weighted): (1 - dist/r)^2.
inline float pointFalloff(int64_t d2, int32_t radius) {
    const float dist = std::sqrt(static_cast<float>(d2));
    const float q = dist / static_cast<float>(radius);
    const float t = 1.0f - q;
    return t * t;
}

/// Squared distance with the level rule: a level difference of one adds nothing, more adds
/// twice its square.
inline int64_t levelDistance2(int64_t ex, int64_t ey, int64_t ez) {
    int64_t d2 = ex * ex + ey * ey;
    if (ez > 1 || ez < -1) d2 += 2 * ez * ez;
    return d2;
}

/// What a point light of colour c adds at falloff f, before the byte addition.
inline float pointAmount(float f, float c) {
    return ((f * c) * 2.0f) * 255.0f;
}

/// Falloff of a shine-in or shine-out ray at Manhattan distance a + b.
inline float rayFalloff(int a, int b) {
    const float t = 1.0f - static_cast<float>(a + b) / 5.0f;
    return t * t;
}

/// Falloff of a corner ray at offsets (a, b): straight distance capped at 5.
inline float cornerFalloff(int a, int b) {
    float dist = std::sqrt(static_cast<float>(a * a + b * b));
    if (dist > 5.0f) dist = 5.0f;
    const float t = 1.0f - dist / 5.0f;
    return t * t;
}

/// One component of the warm shine-out / corner colour (base 0.9, 0.8 or 0.7) at falloff f.
inline float warmComponent(float base, float f) {
    return (base * f) * 2.0f;
}

/// One component of ambient light shining in, for frame scalar s0 and frame colour c.
inline float shineInComponent(float s0, float c, float f) {
    const float base = s0 * 0.8f;
    return ((((base * c) * 0.7f) * 2.0f) * f) * 2.0f;
}

/// A contribution colour component as its byte: capped at 1, below 0 (and NaN) as 0, x 255.
inline uint32_t componentByte(float c) {
    if (!(c > 0.0f)) return 0;
    if (c > 1.0f) c = 1.0f;
    return static_cast<uint32_t>(static_cast<int32_t>(c * 255.0f)) & 0xFFu;
}

inline uint32_t packedColour(float r, float g, float b, uint32_t kind) {
    return componentByte(r) | (componentByte(g) << 8) | (componentByte(b) << 16) | (kind << 24);
}

// ---- Results read back -------------------------------------------------------------------

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Entry {
    int32_t id, x, y, z, reach;
    uint32_t colour;
    bool operator==(const Entry& o) const {
        return id == o.id && x == o.x && y == o.y && z == o.z && reach == o.reach &&
               colour == o.colour;
    }
};
inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{id " << e.id << " at (" << e.x << ", " << e.y << ", " << e.z << ") reach "
               << e.reach << " colour 0x" << std::hex << e.colour << std::dec << "}";
}

// ---- The fixture -------------------------------------------------------------------------

/// Player 0 on a LightingWorld sketch (window of widthChunks x heightChunks chunks at chunk
/// (minX, minY)), driven so that each pass() publishes one lighting pass.
class PropagationTest : public EngineTest {
protected:
    /// The sketch; made on first use with the window fields below.
    LightingWorld& world() {
        if (!world_) {
            world_ =
                std::make_unique<LightingWorld>(jni, api, 0, minX, minY, widthChunks, heightChunks);
        }
        return *world_;
    }

    /// Forgets the sketch (after api.destroy(), to build another world in the same test).
    void resetWorld() { world_.reset(); }

    /// Starts player 0's state: the sketched chunks, the player at (px, py, 0) and one frame
    /// with world().frame. Later updates send neither player nor frame unless a test asks.
    void start(float px = 0.5f, float py = 0.5f) {
        world().player.x = px;
        world().player.y = py;
        world().update();
        world().sendPlayer = false;
        world().sendFrame = false;
    }

    /// One run of the lighting thread, then an update of player 0 (sketched changes, and the
    /// player or frame when asked) whose hand-over publishes the pass and hands the registry's
    /// changes to the state. Fails the test if nothing was published.
    void pass() {
        const int32_t before = api.stateUpdateCounter(0);
        world().light(time += 16'000'000);
        world().update();
        ASSERT_NE(before, api.stateUpdateCounter(0)) << "no results were published";
    }

    /// Start, then two passes: the registry's lights and room lights reach the state at the
    /// first hand-over, together with an end of frame that asks for a full relight (room lights
    /// do not ask for one themselves), and are lit by the second pass.
    void settle(float px = 0.5f, float py = 0.5f) {
        start(px, py);
        const float score = world().frame.relightScore;
        world().frame.relightScore = 50.0f;
        world().sendFrame = true;
        pass();
        world().sendFrame = false;
        world().frame.relightScore = score;
        pass();
    }

    /// Like pass(), with `record()` called inside the update before the sketch and the frame
    /// (when asked) are sent: for scrolls and teleports.
    template <class Fn>
    void passRecording(Fn record) {
        const int32_t before = api.stateUpdateCounter(0);
        world().light(time += 16'000'000);
        api.stateBeginUpdate(0, minX, minY, widthChunks, heightChunks);
        record();
        world().describeMarked();
        if (world().sendFrame) {
            const FrameValues& f = world().frame;
            api.stateEndFrame(f.red, f.green, f.blue, f.scalar0, f.scalar1, f.scalar2, f.scalar3,
                              f.resetVisibility, f.relightScore);
        }
        api.stateEndUpdate();
        ASSERT_NE(before, api.stateUpdateCounter(0)) << "no results were published";
    }

    // -- reading results --

    PlayerState* state() const { return context().playerStates[0].load(std::memory_order_acquire); }

    /// Index of (x, y) in a level block, or -1 outside it.
    int64_t indexIn(const LevelBlock& block, int32_t x, int32_t y) const {
        const PlayerState* s = state();
        const int64_t wx = int64_t(x) - block.originX, wy = int64_t(y) - block.originY;
        if (wx < 0 || wx >= s->chunkMap.widthSquares || wy < 0 || wy >= s->chunkMap.heightSquares)
            return -1;
        return wy * s->chunkMap.widthSquares + wx;
    }

    /// The published raw colour of a square.
    Rgb raw(int32_t x, int32_t y, int32_t z = 0) const {
        const LevelBlock& block = state()->lighting.publishedLevels[z];
        const int64_t i = indexIn(block, x, y);
        if (i < 0) return {-1, -1, -1};
        return {block.rawR[i], block.rawG[i], block.rawB[i]};
    }
    uint8_t& publishedRawR(int32_t x, int32_t y, int32_t z = 0) {
        const LevelBlock& block = state()->lighting.publishedLevels[z];
        return block.rawR[indexIn(block, x, y)];
    }
    bool roomLitBit(int32_t x, int32_t y, int32_t z = 0) const {
        const LevelBlock& block = state()->lighting.publishedLevels[z];
        return (block.flags[indexIn(block, x, y)] & FlagRoomLit) != 0;
    }

    /// The contribution entries the query reports for a square (lights first, then torches).
    std::vector<Entry> entries(int32_t x, int32_t y, int32_t z = 0) {
        jintArray array = jni.newIntArray(43, -7);
        std::vector<Entry> out;
        if (!api.getSquareLighting(0, x, y, z, array)) {
            ADD_FAILURE() << "getSquareLighting refused (" << x << ", " << y << ", " << z << ")";
            return out;
        }
        const std::vector<jint>& a = jni.arrayData(array);
        for (int k = 0; k < a[12]; ++k) {
            const jint* e = &a[13 + 6 * k];
            out.push_back({e[0], e[1], e[2], e[3], e[4], static_cast<uint32_t>(e[5])});
        }
        return out;
    }

    Chunk* chunkAt(int32_t cx, int32_t cy) const { return getChunk(state()->chunkMap, cx, cy); }

    Light* lightWithId(int32_t id) const { return findLight(context().registry, id); }

    int32_t minX = 0, minY = 0;  ///< window origin in chunks, used when the world is made
    int64_t time = 1'000'000'000;

private:
    std::unique_ptr<LightingWorld> world_;
};

}  // namespace lumetra::test
