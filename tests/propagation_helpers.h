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
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "lighting/level_block.h"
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
inline float pointAmount(float f, float c) { return ((f * c) * 2.0f) * 255.0f; }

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
inline float warmComponent(float base, float f) { return (base * f) * 2.0f; }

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

class PropagationTest : public EngineTest {
protected:
    struct Edge {
        int type;  // 1 door, 3 window
        bool upEdge, open, flag;
    };
    struct Sketch {
        int32_t building = 0;
        int32_t room = -1;
        uint32_t mask = 0;
        std::vector<Edge> edges;
    };
    using Pos = std::tuple<int32_t, int32_t, int32_t>;

    static constexpr uint32_t stepBitOf(int dx, int dy, int dz) {
        return 1u << (dx + 3 * dy + 9 * dz + 13);
    }

    // -- sketching (world coordinates; nothing reaches the engine before describe) --

    /// Outdoor squares on the box [x0, x1] x [y0, y1] of level z.
    void ground(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z = 0) {
        for (int32_t x = x0; x <= x1; ++x) {
            for (int32_t y = y0; y <= y1; ++y) world[{x, y, z}] = Sketch{};
        }
    }
    /// Squares of room (building, room) on the box [x0, x1] x [y0, y1] of level z.
    void roomSquares(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, int32_t building,
                     int32_t room) {
        for (int32_t x = x0; x <= x1; ++x) {
            for (int32_t y = y0; y <= y1; ++y) {
                Sketch& s = world[{x, y, z}];
                s.building = building;
                s.room = room;
            }
        }
    }
    void erase(int32_t x, int32_t y, int32_t z) { world.erase({x, y, z}); }
    /// A wall between columns x - 1 and x for rows y0..y1 on level z (blocks both ways).
    void wallBeforeColumn(int32_t x, int32_t y0, int32_t y1, int32_t z = 0) {
        for (int32_t y = y0; y <= y1; ++y) {
            if (auto it = world.find({x, y, z}); it != world.end()) {
                it->second.mask |= stepBitOf(-1, 0, 0);
            }
            if (auto it = world.find({x - 1, y, z}); it != world.end()) {
                it->second.mask |= stepBitOf(1, 0, 0);
            }
        }
    }
    /// A door on the left edge of each square (x, y0..y1): closed doors stand between x - 1
    /// and x.
    void doorsOnColumn(int32_t x, int32_t y0, int32_t y1, bool open, bool seeThrough,
                       int32_t z = 0) {
        for (int32_t y = y0; y <= y1; ++y) world[{x, y, z}].edges.push_back({1, false, open, seeThrough});
    }
    /// A window on the left edge of each square (x, y0..y1).
    void windowsOnColumn(int32_t x, int32_t y0, int32_t y1, bool blocksSight, int32_t z = 0) {
        for (int32_t y = y0; y <= y1; ++y) world[{x, y, z}].edges.push_back({3, false, false, blocksSight});
    }

    // -- driving the engine --

    /// Records every chunk holding sketched squares (inside the current state update).
    void describeSketch() { describeChunks(allChunks()); }

    /// Records the chunks in `chunks` (world chunk coordinates) from the sketch.
    void describeChunks(const std::set<std::pair<int32_t, int32_t>>& chunks) {
        for (const auto& [cx, cy] : chunks) {
            api.chunkBeginUpdate(cx, cy);
            for (const auto& [pos, s] : world) {
                const auto [x, y, z] = pos;
                if (chunkOf(x) != cx || chunkOf(y) != cy) continue;
                api.squareBeginUpdate(x - cx * 10, y - cy * 10, z);
                api.squareSet(false, false, false, false, false, int32_t(s.mask), s.building,
                              s.room);
                for (const Edge& e : s.edges) {
                    if (e.type == 1) api.squareAddDoor(e.upEdge, e.open, e.flag);
                    if (e.type == 3) api.squareAddWindow(e.upEdge, e.open, e.flag);
                }
                api.squareEndUpdate();
            }
            api.chunkEndUpdate();
        }
    }

    std::set<std::pair<int32_t, int32_t>> allChunks() const {
        std::set<std::pair<int32_t, int32_t>> chunks;
        for (const auto& entry : world) {
            chunks.insert({chunkOf(std::get<0>(entry.first)), chunkOf(std::get<1>(entry.first))});
        }
        return chunks;
    }

    /// Starts player 0's state on the sketch: window at (minX, minY) chunks, player at (px, py),
    /// one frame with the frame colour and scalar 0 of this fixture.
    void start(float px = 0.5f, float py = 0.5f) {
        api.stateBeginUpdate(0, minX, minY, widthChunks, heightChunks);
        describeSketch();
        api.playerSet(px, py, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.0f, 0.0f, 0.0f);
        endFrame(0.0f);
        api.stateEndUpdate();
    }

    void endFrame(float relightScore) {
        api.stateEndFrame(frameRed, frameGreen, frameBlue, scalar0, 1.0f, 1.0f, 1.0f, false,
                          relightScore);
    }

    /// One run of the lighting thread, then a hand-over of player 0 (which publishes the pass
    /// and hands the registry's changes to the state). Fails the test if nothing was published.
    void pass() {
        api.DoLightingUpdateNew(time += 16'000'000);
        const int32_t before = api.stateUpdateCounter(0);
        api.stateBeginUpdate(0, minX, minY, widthChunks, heightChunks);
        api.stateEndUpdate();
        ASSERT_NE(before, api.stateUpdateCounter(0)) << "no results were published";
    }

    /// Start, then two passes: the registry's lights reach the state at the first hand-over and
    /// are lit by the second pass.
    void settle(float px = 0.5f, float py = 0.5f) {
        start(px, py);
        pass();
        pass();
    }

    /// An update of player 0 that records `record()` before its hand-over, then one pass that
    /// publishes what it led to.
    template <class Fn>
    void updateThenPass(Fn record) {
        api.DoLightingUpdateNew(time += 16'000'000);  // results of the last hand-over ready
        api.stateBeginUpdate(0, minX, minY, widthChunks, heightChunks);
        record();
        api.stateEndUpdate();
        pass();
    }

    // -- reading results --

    PlayerState* state() const {
        return context().playerStates[0].load(std::memory_order_acquire);
    }

    /// Index of (x, y) in a level block, or -1 outside it.
    int64_t indexIn(const LevelBlock& block, int32_t x, int32_t y) const {
        const PlayerState* s = state();
        const int64_t wx = int64_t(x) - block.originX, wy = int64_t(y) - block.originY;
        if (wx < 0 || wx >= s->widthSquares || wy < 0 || wy >= s->heightSquares) return -1;
        return wy * s->widthSquares + wx;
    }

    /// The published raw colour of a square.
    Rgb raw(int32_t x, int32_t y, int32_t z = 0) const {
        const LevelBlock& block = state()->publishedLevels[z];
        const int64_t i = indexIn(block, x, y);
        if (i < 0) return {-1, -1, -1};
        return {block.rawR[i], block.rawG[i], block.rawB[i]};
    }
    uint8_t& publishedRawR(int32_t x, int32_t y, int32_t z = 0) {
        const LevelBlock& block = state()->publishedLevels[z];
        return block.rawR[indexIn(block, x, y)];
    }
    bool roomLitBit(int32_t x, int32_t y, int32_t z = 0) const {
        const LevelBlock& block = state()->publishedLevels[z];
        return (block.roomLit[indexIn(block, x, y)] & 1u) != 0;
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

    static int32_t chunkOf(int32_t v) { return v >= 0 ? v / 10 : -((9 - v) / 10); }

    std::map<Pos, Sketch> world;
    int32_t minX = 0, minY = 0;  ///< window origin in chunks
    float frameRed = 0.0f, frameGreen = 0.0f, frameBlue = 0.0f, scalar0 = 0.0f;
    int64_t time = 1'000'000'000;
};

}  // namespace lumetra::test
