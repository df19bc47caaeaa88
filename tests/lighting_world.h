// Small lighting worlds described through the exports, the way the game describes them: a
// sketch of squares (buildings and rooms, walls, blend and linksUp flags, edge objects) that an
// update sends chunk by chunk, plus helpers that run the lighting thread, publish and read a
// square's results back.
//
// The update cycle, as the helpers drive it: `update()` is one main-thread update of the
// player; it sends the chunks sketched since the last update, then `player` (playerSet) and
// `frame` (stateEndFrame), and its stateEndUpdate publishes the results of the last `light()`
// and hands the new commands over. `light(t)` is one DoLightingUpdateNew(t). So
//
//     world.update();        // starts the state with the sketched chunks and settings A
//     world.light(1000);     // pass 1 with A
//     world.player.lookX = -1.0f;
//     world.update();        // publishes pass 1, hands over settings B
//     ... queries read pass 1 ...
//     world.light(2000);     // pass 2 with B
//     world.update();        // publishes pass 2
//
// Settings changed before an update reach the next light(); results read after an update are
// those of the light() before it. Lights, room lights and torches of the registry reach the
// state at a hand-over, so never at the first update (which only starts the state): a light
// added before that update shows from the second pass on.
#pragma once

#include <jni.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "jni_test_env.h"
#include "lighting/level_block.h"
#include "native_api.h"

namespace lumetra {
struct Chunk;
struct PlayerRecord;
struct PlayerState;
struct Square;
}  // namespace lumetra

namespace lumetra::test {

/// Number of ints getSquareLighting fills at most.
constexpr size_t LIGHTING_INTS = 43;
using SquareLighting = std::array<jint, LIGHTING_INTS>;

/// One edge object of a sketched square, sent with the matching squareAdd* call.
struct SketchObject {
    enum Kind { Curtain, Door, Thumpable, Window };
    Kind kind = Door;
    bool upEdge = false;
    bool open = false;
    bool flag = false;     ///< door: seeThrough; thumpable and window: blocksSight
    bool ignored = false;  ///< thumpable only
    int32_t edges = 0;     ///< curtain only: the edge bits of squareAddCurtain
};

/// What squareSet and the squareAdd* calls send for one square.
struct SketchSquare {
    bool present = false;  ///< false: only wall bits recorded so far, or removed
    int32_t buildingId = 0;
    int32_t roomId = -1;     ///< -1: in no room
    uint32_t blockMask = 0;  ///< bit dx + 3dy + 9dz + 13: the step toward (dx, dy, dz) is blocked
    bool blendLeft = false;
    bool blendUp = false;
    bool blendRight = false;
    bool blendDown = false;
    bool linksUp = false;
    std::vector<SketchObject> objects;
};

/// The arguments of playerSet (in the record's terms; the call order is handled by Api).
struct PlayerView {
    float x = 15.5f;  ///< position [squares]
    float y = 15.5f;
    float z = 0.0f;
    float lookX = 1.0f;
    float lookY = 0.0f;
    bool seeAll = false;
    bool seeAllSuppressed = false;
    bool spareFlag = false;
    bool slowFade = false;
    float nearFactor = 0.0f;
    float nearDistance = 0.0f;
    float coneThreshold = 0.0f;  ///< visible when (toward the player) . look <= this
};

/// The arguments of stateEndFrame.
struct FrameValues {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float scalar0 = 1.0f;
    float scalar1 = 1.0f;
    float scalar2 = 1.0f;
    float scalar3 = 1.0f;
    bool resetVisibility = false;
    float relightScore = 0.0f;
};

/// The blockMask bit of the step toward (dx, dy, dz).
constexpr uint32_t maskBit(int dx, int dy, int dz) {
    return 1u << (dx + 3 * dy + 9 * dz + 13);
}

/// A sketched world for one player index, sent through the exports.
class LightingWorld {
public:
    LightingWorld(TestJni& jni, Api& api, int32_t playerIndex = 0, int32_t chunkMinX = 0,
                  int32_t chunkMinY = 0, int32_t widthChunks = 3, int32_t heightChunks = 3);

    // --- Sketching, in world coordinates. Every change marks its chunk for the next update.

    /// The square at (x, y, z), made present (outdoors, building 0, no flags) when absent.
    SketchSquare& square(int32_t x, int32_t y, int32_t z);
    /// Every square of [x0, x1] x [y0, y1] (inclusive) on level z, present, with these ids.
    void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, int32_t buildingId = 0,
              int32_t roomId = -1);
    /// Every square of the current window on level z, outdoors.
    void fillWindow(int32_t z = 0);
    /// Takes the square out (squareSetNull when its chunk is reopened in the same update).
    void remove(int32_t x, int32_t y, int32_t z);
    /// Blocks the step from (x, y, z) toward (dx, dy, dz) on both sides: the bit toward the
    /// neighbour on this square and the bit back on the neighbour.
    void wall(int32_t x, int32_t y, int32_t z, int dx, int dy, int dz = 0);
    /// Blocks only this square's step toward (dx, dy, dz).
    void wallOneSide(int32_t x, int32_t y, int32_t z, int dx, int dy, int dz = 0);
    void blend(int32_t x, int32_t y, int32_t z, bool left, bool up, bool right, bool down);
    void setLinksUp(int32_t x, int32_t y, int32_t z, bool linksUp = true);
    void addDoor(int32_t x, int32_t y, int32_t z, bool upEdge, bool open, bool seeThrough);
    void addWindow(int32_t x, int32_t y, int32_t z, bool upEdge, bool open, bool blocksSight);
    void addThumpable(int32_t x, int32_t y, int32_t z, bool upEdge, bool open, bool blocksSight,
                      bool ignored);
    void addCurtain(int32_t x, int32_t y, int32_t z, int32_t edges, bool open);
    /// Marks chunk (cx, cy) (world chunk coordinates) to be sent again, as when rebuilt.
    void touchChunk(int32_t cx, int32_t cy);
    /// Marks every chunk that holds a sketched square.
    void touchAll();

    // --- The update cycle.

    /// One main-thread update: sends the marked chunks, then playerSet and stateEndFrame
    /// (when `sendPlayer` / `sendFrame`), then stateEndUpdate.
    void update();
    /// Sends the marked chunks inside an update the caller has opened.
    void describeMarked();
    /// One run of the lighting thread.
    void light(int64_t time);
    /// light(time), then update(): the pass's results are published afterwards.
    void lightAndUpdate(int64_t time) {
        light(time);
        update();
    }

    // --- Reading the published results.

    /// getSquareLighting of (x, y, z) into a fresh Java int[43] filled with `fill`; records a
    /// test failure when the query answers false.
    SquareLighting lighting(int32_t x, int32_t y, int32_t z, jint fill = 0);

    PlayerView player;
    FrameValues frame;
    bool sendPlayer = true;
    bool sendFrame = true;
    const int32_t playerIndex;
    const int32_t chunkMinX;  ///< the origin passed to stateBeginUpdate (used at creation only)
    const int32_t chunkMinY;
    const int32_t widthChunks;
    const int32_t heightChunks;
    /// The window's current origin in chunks; follow scrolls and teleports here so that
    /// fillWindow covers the right squares.
    int32_t windowChunkX;
    int32_t windowChunkY;

private:
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    static int32_t chunkOf(int32_t v);
    void mark(int32_t x, int32_t y) { marked_.insert({chunkOf(x), chunkOf(y)}); }
    void describeChunk(int32_t cx, int32_t cy);

    TestJni& jni_;
    Api& api_;
    std::map<Key, SketchSquare> squares_;
    std::set<std::pair<int32_t, int32_t>> marked_;
    std::set<Key> removed_;
};

/// getSquareLighting of (x, y, z) into `out` through a fresh Java int[43] filled with `fill`;
/// returns the query's answer (out holds the array afterwards either way).
bool readSquareLighting(TestJni& jni, Api& api, int32_t playerIndex, int32_t x, int32_t y,
                        int32_t z, SquareLighting& out, jint fill = 0);

/// The bytes of element 1 of getSquareLighting.
inline int32_t redOf(const SquareLighting& s) {
    return s[1] & 0xFF;
}
inline int32_t greenOf(const SquareLighting& s) {
    return (s[1] >> 8) & 0xFF;
}
inline int32_t blueOf(const SquareLighting& s) {
    return (s[1] >> 16) & 0xFF;
}

/// A float times 100000.0 in double precision, truncated toward zero (elements 2 and 3).
int32_t queryScaled(float value);

/// A player state built directly on the engine's records, for rules that are easier to pin
/// on one step than through a whole pass: squares placed by world coordinate into chunks of
/// the state's window, a player record, and direct access to the level blocks. Owns the state.
/// One lighting pass on a state's own records, with the process-wide frame colour and fade
/// rate, as the lighting thread runs it after the replay.
bool runPassOn(PlayerState* state, int64_t time);

class StateSketch {
public:
    StateSketch(int32_t chunkMinX = 0, int32_t chunkMinY = 0, int32_t widthChunks = 1,
                int32_t heightChunks = 1);
    ~StateSketch();
    StateSketch(const StateSketch&) = delete;
    StateSketch& operator=(const StateSketch&) = delete;

    /// The square at (x, y, z), created (outdoors, building 0) when absent, with its
    /// windowIndex set. The position must lie inside the window.
    Square* add(int32_t x, int32_t y, int32_t z, int32_t buildingId = 0, int32_t roomId = -1);
    /// Every square of [x0, x1] x [y0, y1] (inclusive) on level z.
    void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z);
    /// Brings the map's cells up to date after squares were changed in place (add does).
    void refreshCells();
    /// The chunk holding world square (x, y), or null.
    Chunk* chunkAt(int32_t x, int32_t y);
    /// The player record (created on first use; the state owns it), at (x, y, z).
    PlayerRecord* setPlayer(float x, float y, float z);
    /// Element index of world square (x, y) in the working blocks.
    size_t index(int32_t x, int32_t y) const;
    LevelBlock& working(int32_t z);
    LevelBlock& published(int32_t z);

    std::unique_ptr<PlayerState> owned;
    PlayerState* state;
};

}  // namespace lumetra::test
