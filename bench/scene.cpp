/*
 * Keeps one benchmark scene alive across benchmarks: a synthetic town, up to four players' windows
 * and a set of point and room lights, all fed to the library through the same exported calls the
 * game uses. Scene::use rebuilds the scene only when the world setup changes and only swaps the
 * lights when just they differ, running lighting passes and hand-overs afterwards so measurements
 * start steady. A player's update goes open, describe or send, then close; light() runs one
 * lighting step, through the export or split into replay and pass; memory() sums one state's
 * footprint.
 */
#include "scene.h"

#include <algorithm>
#include <memory>

#include "lighting/lighting_pass.h"
#include "lighting/player_record.h"
#include "machine.h"
#include "state/context.h"
#include "state/player_state.h"
#include "state/replay.h"
#include "state/update_command.h"
#include "stopwatch.h"
#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra::bench {

namespace {

// The one kept scene, a function-local static created on first use and destroyed by release() or
// at process exit.
std::unique_ptr<Scene>& kept() {
    static std::unique_ptr<Scene> scene;
    return scene;
}

constexpr jboolean jbool(bool v) {
    return v ? JNI_TRUE : JNI_FALSE;
}

// Bytes of one square: the record, the capacity of its object-pointer vector, and one SquareObject
// per held object.
size_t squareBytes(const Square* square) {
    return sizeof(Square) + square->objects.capacity() * sizeof(SquareObject*) +
           square->objects.size() * sizeof(SquareObject);
}

template <class T>
size_t vectorBytes(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

}  // namespace

Scene& Scene::use(const WorldSetup& world, const LightSetup& lights) {
    std::unique_ptr<Scene>& scene = kept();
    // Same world: the built chunks stay. A change of lights removes the old ids first, adds the
    // new set and runs three passes with hand-overs so the states apply them.
    if (scene && scene->world == world) {
        if (!(scene->lights == lights)) {
            scene->removeLights();
            scene->lights = lights;
            scene->addLights();
            for (int k = 0; k < 3; ++k) {
                scene->light();
                scene->frameAll();
            }
        }
        return *scene;
    }
    // Resetting first makes the old scene's destructor, which calls api.destroy(), run before the
    // new scene is built rather than after it.
    scene.reset();
    scene.reset(new Scene(world, lights));
    return *scene;
}

void Scene::release() {
    kept().reset();
}

Scene::Scene(const WorldSetup& world, const LightSetup& lights)
    : world(world), lights(lights), town(world.levels, world.style) {
    api.destroy();
    resetPeakResident();  // the peak of this scene, without the scenes before it
    const int32_t side = world.windowChunks * 10;
    for (int p = 0; p < world.players; ++p) {
        // Four players' windows overlap: each is three chunks from the next in x or y.
        originX[p] = 100 + (p & 1) * 3;
        originY[p] = 100 + (p >> 1) * 3;
        // In the middle of the window, on the street that runs along the lot's west side.
        const int32_t middleX = originX[p] * 10 + side / 2;
        viewer[p].x = float(floorDiv(middleX, Town::LOT) * Town::LOT + 1) + 0.5f;
        viewer[p].y = float(originY[p] * 10 + side / 2) + 0.5f;
    }
    addLights();
    for (int p = 0; p < world.players; ++p) {
        open(p);
        describeWindow(p);
        close(p);
    }
    // The first pass lights every chunk; the lights reach the states at the first hand-over and
    // are applied by the relight of the second pass; later passes are steady.
    for (int k = 0; k < 4; ++k) {
        light();
        frameAll();
    }
}

Scene::~Scene() {
    api.destroy();
}

// Lights are placed inside the union of all players' windows, in squares: from the lowest origin
// times ten to the highest origin plus the window width, also times ten.
void Scene::addLights() {
    int32_t minX = originX[0], minY = originY[0], maxX = originX[0], maxY = originY[0];
    for (int p = 1; p < world.players; ++p) {
        minX = std::min(minX, originX[p]);
        minY = std::min(minY, originY[p]);
        maxX = std::max(maxX, originX[p]);
        maxY = std::max(maxY, originY[p]);
    }
    const int32_t x0 = minX * 10, y0 = minY * 10;
    const int32_t x1 = (maxX + world.windowChunks) * 10, y1 = (maxY + world.windowChunks) * 10;
    for (int32_t i = 0; i < lights.pointLights; ++i) {
        // Each light's values come from mix3 of its index and fixed constants; different bit
        // ranges of the one value h drive x, y and each colour channel.
        const uint32_t h = mix3(i, 17, 29);
        const int32_t x = x0 + int32_t(h % uint32_t(x1 - x0));
        const int32_t y = y0 + int32_t((h >> 8) % uint32_t(y1 - y0));
        // The modulo keeps z below floorsAt(x, y).
        const int32_t z = int32_t(mix3(i, 5, 3) % uint32_t(town.floorsAt(x, y)));
        const int32_t radius = 3 + i % 13;  // 3..15: above 10 takes the large-light path
        // Red and green land in 0.4..1.03, blue in 0.3..0.93: six bits give 0..63, divided by 100.
        const float r = 0.4f + float((h >> 4) & 63) / 100.0f;
        const float g = 0.4f + float((h >> 10) & 63) / 100.0f;
        const float b = 0.3f + float((h >> 16) & 63) / 100.0f;
        // Point light ids run 1..pointLights, which removeLights relies on.
        api.addLight(1 + i, x, y, z, radius, r, g, b, 0, true);
    }
    const std::vector<RoomRect> rooms = town.roomsIn(x0, y0, x1, y1);
    // Takes at most roomLights rooms, spread evenly over the list: with 12 rooms and count 4, j
    // picks indices 0, 3, 6, 9. A count of 0 skips the loop, so no division by zero.
    const size_t count = std::min(rooms.size(), size_t(lights.roomLights));
    for (size_t j = 0; j < count; ++j) {
        const RoomRect& room = rooms[j * rooms.size() / count];
        // One room light in five is switched off: its room still lets daylight in.
        api.addRoomLight(int32_t(1 + j), room.buildingId, room.roomId, room.x, room.y, room.z,
                         room.width, room.height, j % 5 != 4);
    }
    // Keeps the number actually added, so removeLights removes exactly the ids 1..count.
    lights.roomLights = int32_t(count);
}

void Scene::removeLights() {
    for (int32_t i = 0; i < lights.pointLights; ++i) api.removeLight(1 + i);
    for (int32_t j = 0; j < lights.roomLights; ++j) api.removeRoomLight(1 + j);
}

void Scene::open(int p) {
    api.stateBeginUpdate(p, originX[p], originY[p], world.windowChunks, world.windowChunks);
}

void Scene::sendPlayer(int p, bool relight) {
    const Viewer& v = viewer[p];
    api.playerSet(v.x, v.y, v.z, v.lookX, v.lookY, false, false, false, false, 0.3f, 3.0f, -0.2f);
    api.stateEndFrame(0.55f, 0.6f, 0.7f, 0.8f, 1.0f, 0.9f, 1.0f, false, relight ? 100.0f : 0.0f);
}

void Scene::frameAll(bool relight) {
    for (int p = 0; p < world.players; ++p) frame(p, relight);
}

// Descriptions are ordered by level, then row, then column, 100 per level; sendChunk recovers lx,
// ly and z from the index, so both must keep this order.
std::vector<SquareDescription> Scene::chunkDescriptions(int32_t cx, int32_t cy) const {
    std::vector<SquareDescription> descriptions;
    descriptions.reserve(size_t(world.levels) * 100);
    for (int32_t z = 0; z < world.levels; ++z) {
        for (int32_t ly = 0; ly < 10; ++ly) {
            for (int32_t lx = 0; lx < 10; ++lx) {
                descriptions.push_back(town.describe(cx * 10 + lx, cy * 10 + ly, z));
            }
        }
    }
    return descriptions;
}

void Scene::sendChunk(int32_t cx, int32_t cy, const std::vector<SquareDescription>& descriptions) {
    JNIEnv* env = jni.env();
    Java_varrow_iso_LightingJNI_chunkBeginUpdate(env, nullptr, cx, cy);
    for (size_t k = 0; k < descriptions.size(); ++k) {
        const SquareDescription& d = descriptions[k];
        // Absent squares are skipped but keep their index, so the coordinates of later squares
        // stay right.
        if (!d.exists) continue;
        // For k = 257: z = 2, ly = 5, lx = 7.
        const jint z = jint(k / 100), ly = jint(k / 10 % 10), lx = jint(k % 10);
        Java_varrow_iso_LightingJNI_squareBeginUpdate(env, nullptr, lx, ly, z);
        Java_varrow_iso_LightingJNI_squareSet(
            env, nullptr, jbool(d.blend[0]), jbool(d.blend[1]), jbool(d.blend[2]),
            jbool(d.blend[3]), jbool(d.linksUp), d.blockMask, d.buildingId, d.roomId);
        // The object calls carry no coordinates and go between squareSet and squareEndUpdate of
        // the square they belong to.
        for (int i = 0; i < d.objectCount; ++i) {
            const EdgeObject& o = d.objects[i];
            switch (o.kind) {
                case EdgeObject::Curtain:
                    Java_varrow_iso_LightingJNI_squareAddCurtain(env, nullptr, o.edges,
                                                                 jbool(o.open));
                    break;
                case EdgeObject::Door:
                    Java_varrow_iso_LightingJNI_squareAddDoor(env, nullptr, jbool(o.upEdge),
                                                              jbool(o.open), jbool(o.third));
                    break;
                case EdgeObject::Thumpable:
                    Java_varrow_iso_LightingJNI_squareAddThumpable(env, nullptr, jbool(o.upEdge),
                                                                   jbool(o.open), jbool(o.third),
                                                                   jbool(o.ignored));
                    break;
                case EdgeObject::Window:
                    Java_varrow_iso_LightingJNI_squareAddWindow(env, nullptr, jbool(o.upEdge),
                                                                jbool(o.open), jbool(o.third));
                    break;
            }
        }
        // Each square is closed before the next begins.
        Java_varrow_iso_LightingJNI_squareEndUpdate(env, nullptr);
    }
    Java_varrow_iso_LightingJNI_chunkEndUpdate(env, nullptr);
}

void Scene::describeWindow(int p) {
    for (int32_t cy = originY[p]; cy < originY[p] + world.windowChunks; ++cy) {
        for (int32_t cx = originX[p]; cx < originX[p] + world.windowChunks; ++cx) {
            describeChunk(cx, cy);
        }
    }
}

// Advances the scene clock one frame per call, so each pass sees a later time.
LightingTimes Scene::light() {
    time += FRAME_NS;
    LightingTimes t;
    // Through the export only the whole step can be timed, so it all counts as pass time.
    if (throughExport) {
        const double t0 = cpuSeconds();
        api.DoLightingUpdateNew(time);
        t.pass = cpuInterval(t0);
        return t;
    }
    // What DoLightingUpdateNew does, with the replay and the pass timed apart.
    for (int i = 0; i < 4; ++i) {
        PlayerState* s = slotState(i);
        if (s == nullptr || s->resultsReady.load(std::memory_order_acquire) ||
            !s->started.load(std::memory_order_acquire)) {
            continue;
        }
        const double t0 = cpuSeconds();
        // The main thread's recorded commands are applied first, so the pass sees the window as
        // last sent.
        replayCommands(*s);
        t.replay += cpuInterval(t0);
        const double t1 = cpuSeconds();
        Context& ctx = context();
        const bool lit = runLightingPass(s->lighting, s->chunkMap, ctx.frameColor,
                                         ctx.darkMultiRate.load(std::memory_order_relaxed), time);
        t.pass += cpuInterval(t1);
        if (lit) s->resultsReady.store(true, std::memory_order_release);
        ++t.states;
    }
    return t;
}

PlayerState* Scene::state(int p) const {
    return slotState(p);
}

int64_t Scene::presentSquares() const {
    // Counts squares on the levels in use, taking slot % LEVELS as the slot's level; squares
    // shared by overlapping windows count once per player.
    int64_t n = 0;
    for (int p = 0; p < world.players; ++p) {
        const PlayerState* s = state(p);
        for (const auto& chunk : s->chunkMap.chunks) {
            if (chunk == nullptr) continue;
            for (int32_t slot = 0; slot < CHUNK_SLOTS; ++slot) {
                if (chunk->squares[slot] != nullptr && slot % LEVELS < s->lighting.levelCount) ++n;
            }
        }
    }
    return n;
}

// Approximate footprint of one player's state by category: the record with its cache, both level
// buffers, the world (chunk map, chunks, squares) and the pools (spare squares, command lists,
// objects, player records, light lists). Vectors count by capacity, so reserved space is included.
StateMemory Scene::memory(int p) const {
    const PlayerState* s = state(p);
    StateMemory m;
    m.record = sizeof(PlayerState) + sizeof(LosCache);
    for (int z = 0; z < LEVELS; ++z) {
        m.levels += levelBlockBytes(s->lighting.publishedLevels[z]) +
                    levelBlockBytes(s->lighting.workingLevels[z]);
    }
    const ChunkMap& map = s->chunkMap;
    m.world = vectorBytes(map.chunks) + vectorBytes(map.chunkLit) + cellBytes(map);
    for (const auto& chunk : map.chunks) {
        if (chunk == nullptr) continue;
        m.world += sizeof(Chunk);
        for (const auto& square : chunk->squares) {
            if (square != nullptr) m.world += squareBytes(square.get());
        }
    }
    // Spare and returned squares are counted like live ones: vector capacity plus each square's
    // own bytes.
    auto squarePool = [&](const RecyclePool<Square>& pool) {
        m.pools += vectorBytes(pool);
        for (const auto& square : pool) m.pools += squareBytes(square.get());
    };
    squarePool(s->squarePool);
    squarePool(s->returnedSquares);
    // Each command adds its record and the capacity of its two light-id vectors.
    auto commands = [&](const CommandList& list) {
        m.pools += vectorBytes(list);
        for (const auto& c : list) {
            m.pools += sizeof(UpdateCommand) + vectorBytes(c->lightsToAdd) +
                       vectorBytes(c->lightsToRemove);
        }
    };
    commands(s->commandPool);
    commands(s->returnedCommands);
    commands(s->recording);
    commands(s->replay);
    // Object and player pools add one element per held entry beside the vector's capacity.
    m.pools += vectorBytes(s->objectPool) + s->objectPool.size() * sizeof(SquareObject);
    m.pools += vectorBytes(s->playerPool) + s->playerPool.size() * sizeof(PlayerRecord);
    m.pools += vectorBytes(s->returnedPlayers) + s->returnedPlayers.size() * sizeof(PlayerRecord);
    m.pools += (s->lighting.player != nullptr ? sizeof(PlayerRecord) : 0) +
               vectorBytes(s->lighting.stateLights) + vectorBytes(s->lighting.stateRoomLights) +
               vectorBytes(s->lighting.stateTorches);
    return m;
}

}  // namespace lumetra::bench
