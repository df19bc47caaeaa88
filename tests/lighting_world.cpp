/*
 * Gives tests two ways to build a lighting world. LightingWorld keeps a sketch of squares keyed by
 * (x, y, z) and records which chunks changed. update() then replays those chunks through the Api's
 * chunk and square calls, followed by the player and frame values, all inside one state update.
 * Tests edit squares, call update(), and then light(). Results are read back through
 * getSquareLighting into a fixed int array. StateSketch instead builds chunks, squares, level
 * buffers and cells directly in a PlayerState, so runPassOn can run a lighting pass without the
 * Api.
 */
#include "lighting_world.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lighting/lighting_pass.h"
#include "lighting/player_record.h"
#include "state/context.h"
#include "state/player_state.h"
#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra::test {

LightingWorld::LightingWorld(TestJni& jni, Api& api, int32_t playerIndex, int32_t chunkMinX,
                             int32_t chunkMinY, int32_t widthChunks, int32_t heightChunks)
    : playerIndex(playerIndex),
      chunkMinX(chunkMinX),
      chunkMinY(chunkMinY),
      widthChunks(widthChunks),
      heightChunks(heightChunks),
      windowChunkX(chunkMinX),
      windowChunkY(chunkMinY),
      jni_(jni),
      api_(api) {}

int32_t LightingWorld::chunkOf(int32_t v) {
    // Floor division by 10. For example -1 gives -((1 + 9) / 10) = -1, -10 gives -1, and -11 gives
    // -2. Negating in int64_t keeps INT_MIN from overflowing.
    return v >= 0 ? v / 10 : static_cast<int32_t>(-((-int64_t(v) + 9) / 10));
}

// operator[] creates a default square on first use. Erasing the key from removed_ stops
// describeChunk from sending a null before the re-added square. The square's chunk is marked for
// the next update.
SketchSquare& LightingWorld::square(int32_t x, int32_t y, int32_t z) {
    SketchSquare& s = squares_[{x, y, z}];
    s.present = true;
    removed_.erase({x, y, z});
    mark(x, y);
    return s;
}

// Bounds are inclusive, and x0 > x1 fills nothing. Squares that already exist keep their walls,
// blend flags and objects; only the building and room change.
void LightingWorld::fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z,
                         int32_t buildingId, int32_t roomId) {
    for (int32_t x = x0; x <= x1; ++x) {
        for (int32_t y = y0; y <= y1; ++y) {
            SketchSquare& s = square(x, y, z);
            s.buildingId = buildingId;
            s.roomId = roomId;
        }
    }
}

// With chunkMinX 0 and widthChunks 3, this covers x from 0 to 29, the 30 x 30 window of the
// visibility tests.
void LightingWorld::fillWindow(int32_t z) {
    fill(windowChunkX * 10, windowChunkY * 10, (windowChunkX + widthChunks) * 10 - 1,
         (windowChunkY + heightChunks) * 10 - 1, z);
}

// The entry stays in the map but is reset to not present. removed_ makes the next describe send
// squareSetNull for it exactly once.
void LightingWorld::remove(int32_t x, int32_t y, int32_t z) {
    auto it = squares_.find({x, y, z});
    if (it == squares_.end() || !it->second.present) return;
    it->second = SketchSquare{};
    removed_.insert({x, y, z});
    mark(x, y);
}

// This does not set present, so a wall on a square that was never added is only sent once the
// square itself is added.
void LightingWorld::wallOneSide(int32_t x, int32_t y, int32_t z, int dx, int dy, int dz) {
    squares_[{x, y, z}].blockMask |= maskBit(dx, dy, dz);
    mark(x, y);
}

// Both faces are set. For example, wall(12, y, 0, 1, 0) sets the +x bit on (12, y) and the -x bit
// on (13, y).
void LightingWorld::wall(int32_t x, int32_t y, int32_t z, int dx, int dy, int dz) {
    wallOneSide(x, y, z, dx, dy, dz);
    wallOneSide(x + dx, y + dy, z + dz, -dx, -dy, -dz);
}

void LightingWorld::blend(int32_t x, int32_t y, int32_t z, bool left, bool up, bool right,
                          bool down) {
    SketchSquare& s = square(x, y, z);
    s.blendLeft = left;
    s.blendUp = up;
    s.blendRight = right;
    s.blendDown = down;
}

void LightingWorld::setLinksUp(int32_t x, int32_t y, int32_t z, bool linksUp) {
    square(x, y, z).linksUp = linksUp;
}

// The shared flag field means see-through for doors, but blocks-sight for windows and thumpables.
// Objects are sent in the order they were added.
void LightingWorld::addDoor(int32_t x, int32_t y, int32_t z, bool upEdge, bool open,
                            bool seeThrough) {
    SketchObject o;
    o.kind = SketchObject::Door;
    o.upEdge = upEdge;
    o.open = open;
    o.flag = seeThrough;
    square(x, y, z).objects.push_back(o);
}

void LightingWorld::addWindow(int32_t x, int32_t y, int32_t z, bool upEdge, bool open,
                              bool blocksSight) {
    SketchObject o;
    o.kind = SketchObject::Window;
    o.upEdge = upEdge;
    o.open = open;
    o.flag = blocksSight;
    square(x, y, z).objects.push_back(o);
}

void LightingWorld::addThumpable(int32_t x, int32_t y, int32_t z, bool upEdge, bool open,
                                 bool blocksSight, bool ignored) {
    SketchObject o;
    o.kind = SketchObject::Thumpable;
    o.upEdge = upEdge;
    o.open = open;
    o.flag = blocksSight;
    o.ignored = ignored;
    square(x, y, z).objects.push_back(o);
}

void LightingWorld::addCurtain(int32_t x, int32_t y, int32_t z, int32_t edges, bool open) {
    SketchObject o;
    o.kind = SketchObject::Curtain;
    o.edges = edges;
    o.open = open;
    square(x, y, z).objects.push_back(o);
}

void LightingWorld::touchChunk(int32_t cx, int32_t cy) {
    marked_.insert({cx, cy});
}

// Marks every chunk that holds a present square, so the next update describes all of them again,
// as needed after a teleport.
void LightingWorld::touchAll() {
    for (const auto& [key, s] : squares_) {
        if (s.present) mark(std::get<0>(key), std::get<1>(key));
    }
}

// Only levels 0 to 7 and local coordinates 0 to 9 are walked. Squares on other levels are never
// sent.
void LightingWorld::describeChunk(int32_t cx, int32_t cy) {
    api_.chunkBeginUpdate(cx, cy);
    const int32_t x0 = cx * 10, y0 = cy * 10;
    for (int32_t z = 0; z < 8; ++z) {
        for (int32_t lx = 0; lx < 10; ++lx) {
            for (int32_t ly = 0; ly < 10; ++ly) {
                const Key key{x0 + lx, y0 + ly, z};
                if (removed_.count(key) != 0) api_.squareSetNull(lx, ly, z);
                auto it = squares_.find(key);
                if (it == squares_.end() || !it->second.present) continue;
                const SketchSquare& s = it->second;
                api_.squareBeginUpdate(lx, ly, z);
                api_.squareSet(s.blendLeft, s.blendUp, s.blendRight, s.blendDown, s.linksUp,
                               static_cast<jint>(s.blockMask), s.buildingId, s.roomId);
                for (const SketchObject& o : s.objects) {
                    switch (o.kind) {
                        case SketchObject::Curtain:
                            api_.squareAddCurtain(o.edges, o.open);
                            break;
                        case SketchObject::Door:
                            api_.squareAddDoor(o.upEdge, o.open, o.flag);
                            break;
                        case SketchObject::Thumpable:
                            api_.squareAddThumpable(o.upEdge, o.open, o.flag, o.ignored);
                            break;
                        case SketchObject::Window:
                            api_.squareAddWindow(o.upEdge, o.open, o.flag);
                            break;
                    }
                }
                api_.squareEndUpdate();
            }
        }
    }
    api_.chunkEndUpdate();
}

// Both sets are cleared after describing, so each change and each null is sent in exactly one
// update.
void LightingWorld::describeMarked() {
    for (const auto& [cx, cy] : marked_) describeChunk(cx, cy);
    marked_.clear();
    removed_.clear();
}

// The order is fixed: begin, chunks, player, frame, end. sendPlayer and sendFrame let a test leave
// out the player or frame values.
void LightingWorld::update() {
    api_.stateBeginUpdate(playerIndex, chunkMinX, chunkMinY, widthChunks, heightChunks);
    describeMarked();
    if (sendPlayer) {
        const PlayerView& p = player;
        api_.playerSet(p.x, p.y, p.z, p.lookX, p.lookY, p.seeAll, p.seeAllSuppressed, p.spareFlag,
                       p.slowFade, p.nearFactor, p.nearDistance, p.coneThreshold);
    }
    if (sendFrame) {
        const FrameValues& f = frame;
        api_.stateEndFrame(f.red, f.green, f.blue, f.scalar0, f.scalar1, f.scalar2, f.scalar3,
                           f.resetVisibility, f.relightScore);
    }
    api_.stateEndUpdate();
}

void LightingWorld::light(int64_t time) {
    api_.DoLightingUpdateNew(time);
}

// Uses EXPECT rather than ASSERT, so the array is still returned and checked when the call answers
// false.
SquareLighting LightingWorld::lighting(int32_t x, int32_t y, int32_t z, jint fill) {
    SquareLighting out{};
    EXPECT_TRUE(readSquareLighting(jni_, api_, playerIndex, x, y, z, out, fill))
        << "getSquareLighting(" << x << ", " << y << ", " << z << ") answered false";
    return out;
}

// The array is prefilled with fill, so entries the call leaves untouched keep that value.
bool readSquareLighting(TestJni& jni, Api& api, int32_t playerIndex, int32_t x, int32_t y,
                        int32_t z, SquareLighting& out, jint fill) {
    jintArray array = jni.newIntArray(LIGHTING_INTS, fill);
    const bool ok = api.getSquareLighting(playerIndex, x, y, z, array);
    const std::vector<jint>& data = jni.arrayData(array);
    std::copy(data.begin(), data.end(), out.begin());
    return ok;
}

// The multiply is done in double and then truncated toward zero. For example, 2.5 gives 250000.
int32_t queryScaled(float value) {
    return static_cast<int32_t>(static_cast<double>(value) * 100000.0);
}

// Runs one pass on the state's own lighting and chunk map, using the context's frame colour and
// its current dark-multiplier rate.
bool runPassOn(PlayerState* state, int64_t time) {
    Context& ctx = context();
    return runLightingPass(state->lighting, state->chunkMap, ctx.frameColor,
                           ctx.darkMultiRate.load(), time);
}

// The state is created with player index 0. owned keeps it alive, and state is a plain pointer
// into it.
StateSketch::StateSketch(int32_t chunkMinX, int32_t chunkMinY, int32_t widthChunks,
                         int32_t heightChunks)
    : owned(createState(0, chunkMinX, chunkMinY, widthChunks, heightChunks)), state(owned.get()) {}

StateSketch::~StateSketch() = default;

Chunk* StateSketch::chunkAt(int32_t x, int32_t y) {
    const int32_t cx = x >= 0 ? x / 10 : -((-x + 9) / 10);
    const int32_t cy = y >= 0 ? y / 10 : -((-y + 9) / 10);
    return getChunk(state->chunkMap, cx, cy);
}

// Creates the chunk if it is missing, then the square. Only a new square gets its coordinates, and
// it raises the chunk's maxLevel. Each call grows the level buffers to z + 1 levels of window size
// and refreshes every chunk's cells.
Square* StateSketch::add(int32_t x, int32_t y, int32_t z, int32_t buildingId, int32_t roomId) {
    const int32_t cx = x >= 0 ? x / 10 : -((-x + 9) / 10);
    const int32_t cy = y >= 0 ? y / 10 : -((-y + 9) / 10);
    Chunk* chunk = getChunk(state->chunkMap, cx, cy);
    if (chunk == nullptr) {
        auto created = std::make_unique<Chunk>();
        created->chunkX = cx;
        created->chunkY = cy;
        chunk = created.get();
        placeChunk(state->chunkMap, std::move(created), state->returnedSquares);
    }
    std::unique_ptr<Square>& slot = *squareSlot(*chunk, x - cx * 10, y - cy * 10, z);
    if (slot == nullptr) {
        slot = std::make_unique<Square>();
        slot->x = x;
        slot->y = y;
        slot->z = static_cast<int8_t>(z);
        if (z > chunk->maxLevel) chunk->maxLevel = z;
    }
    Square* square = slot.get();
    // As the hand-over does for the chunks it passes on: the level gets its result buffers.
    const ChunkMap& map = state->chunkMap;
    ensureLevels(state->lighting, z + 1, size_t(map.widthSquares) * size_t(map.heightSquares));
    square->buildingId = buildingId;
    square->roomId = roomId;
    refreshCells();
    return square;
}

// cx and cy run over window chunk indices starting at 0, not world chunk coordinates.
void StateSketch::refreshCells() {
    ChunkMap& map = state->chunkMap;
    ensureCells(map, LEVELS);
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) refreshChunkCells(map, cx, cy);
    }
}

void StateSketch::fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z) {
    for (int32_t x = x0; x <= x1; ++x) {
        for (int32_t y = y0; y <= y1; ++y) add(x, y, z);
    }
}

// The first call creates the record; later calls only move it.
PlayerRecord* StateSketch::setPlayer(float x, float y, float z) {
    std::unique_ptr<PlayerRecord>& player = state->lighting.player;
    if (player == nullptr) player = std::make_unique<PlayerRecord>();
    player->x = x;
    player->y = y;
    player->z = z;
    return player.get();
}

// Row-major offset from the map origin. With origin (0, 0) and width 30, (20, 15) gives 15 * 30 +
// 20 = 470.
size_t StateSketch::index(int32_t x, int32_t y) const {
    return size_t(int64_t(y) - state->chunkMap.originY) * size_t(state->chunkMap.widthSquares) +
           size_t(int64_t(x) - state->chunkMap.originX);
}

// Blocks the pass writes into. z must be below the level count set by ensureLevels.
LevelBlock& StateSketch::working(int32_t z) {
    return state->lighting.workingLevels[z];
}
// Blocks handed over and read by queries.
LevelBlock& StateSketch::published(int32_t z) {
    return state->lighting.publishedLevels[z];
}

}  // namespace lumetra::test
