// Benchmark scenes: a town described to one or four player states through the exported
// functions (with the test JNI environment), lights added through the registry exports, and
// the two threads' turns driven the way the game drives them.
//
// Building a large scene takes a noticeable fraction of a second, and Google Benchmark calls a
// benchmark function several times while it settles on an iteration count, so the last scene
// is kept and reused while the same world is asked for; a different light set is swapped in
// through the registry without rebuilding the world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jni_test_env.h"
#include "native_api.h"
#include "town.h"

namespace lumetra {
struct PlayerState;
}

namespace lumetra::bench {

/// The world of a scene: window size, levels in use, number of players and style.
struct WorldSetup {
    int32_t windowChunks = 10;  ///< window side [chunks]
    int32_t levels = 1;         ///< levels in use (tallest building)
    int32_t players = 1;        ///< 1 or 4; four players' windows overlap
    Town::Style style = Town::Style::Town;
    int32_t tag = 0;  ///< keeps scenes that a benchmark changes (walks, skipped passes) apart
    bool operator==(const WorldSetup&) const = default;
};

/// The light sources of a scene, spread over the area the players' windows cover.
struct LightSetup {
    int32_t pointLights = 50;  ///< radii 3..15: both the small and the large light path
    int32_t roomLights = 30;
    bool operator==(const LightSetup&) const = default;
};

/// A player's position and look direction as playerSet takes them.
struct Viewer {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float lookX = 1.0f, lookY = 0.3f;
};

/// Seconds spent by one run of the lighting thread, summed over the states it lit.
struct LightingTimes {
    double replay = 0.0;
    double pass = 0.0;
    int states = 0;
};

/// What one player state holds, in bytes.
struct StateMemory {
    size_t record = 0;  ///< the state record itself (with the 640,000-byte line-of-sight cache)
    size_t levels = 0;  ///< the sixteen level blocks
    size_t world = 0;   ///< chunk map, chunks, squares and their edge objects
    size_t pools = 0;   ///< spare records in the pools, command lists, light lists
    size_t total() const { return record + levels + world + pools; }
};

class Scene {
public:
    /// The scene for this world and these lights, built (or reused) and warmed up: every state
    /// has been lit and published a few times, lights included, and its latest frame has been
    /// handed to the lighting thread, so the next light() lights every state.
    static Scene& use(const WorldSetup& world, const LightSetup& lights);
    /// Destroys the kept scene (and every state and light of the library).
    static void release();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    /// Opens a main-thread update of player p (stateBeginUpdate).
    void open(int p);
    /// Sends playerSet and stateEndFrame for p; a relight request makes the next pass relight
    /// every square.
    void sendPlayer(int p, bool relight = false);
    /// sendPlayer, then stateEndUpdate.
    void close(int p, bool relight = false) {
        sendPlayer(p, relight);
        api.stateEndUpdate();
    }
    /// open + close.
    void frame(int p, bool relight = false) {
        open(p);
        close(p, relight);
    }
    /// One frame of every player.
    void frameAll(bool relight = false);
    /// The squares of chunk (cx, cy) on the levels in use, in the order they are sent (level,
    /// then row, then column).
    std::vector<SquareDescription> chunkDescriptions(int32_t cx, int32_t cy) const;
    /// Sends chunk (cx, cy) inside the open update, from its chunkDescriptions.
    void sendChunk(int32_t cx, int32_t cy, const std::vector<SquareDescription>& descriptions);
    /// Describes chunk (cx, cy) inside the open update.
    void describeChunk(int32_t cx, int32_t cy) { sendChunk(cx, cy, chunkDescriptions(cx, cy)); }
    /// Describes the whole window of p inside the open update.
    void describeWindow(int p);
    /// One run of the lighting thread at the next time stamp (a frame later), timed. With
    /// `throughExport` the run is DoLightingUpdateNew through its export, timed whole (as pass).
    LightingTimes light();

    PlayerState* state(int p) const;
    /// Squares present on the levels the last pass covered, summed over every player.
    int64_t presentSquares() const;
    StateMemory memory(int p) const;
    /// Window squares of one level.
    int64_t windowSquares() const { return int64_t(world.windowChunks) * world.windowChunks * 100; }

    test::TestJni jni;
    test::Api api{jni};
    const WorldSetup world;
    LightSetup lights;
    Town town;
    int32_t originX[4] = {}, originY[4] = {};  ///< window origin of each player [chunks]
    Viewer viewer[4];
    int64_t time = 1'000'000'000;  ///< last lighting time stamp [ns]
    float walkDirection = 1.0f;    ///< a walking player's step along x [squares per pass]
    int32_t walked = 0;            ///< steps since the walk last turned
    bool throughExport = false;    ///< light() calls the export (recorded when a recording runs)

private:
    Scene(const WorldSetup& world, const LightSetup& lights);
    void addLights();
    void removeLights();
};

/// Frame time of the scenes: 30 lighting passes a second.
constexpr int64_t FRAME_NS = 33'333'333;

}  // namespace lumetra::bench
