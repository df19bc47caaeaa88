// The golden scenario. Sections:
//   1. The town: a fixed world of buildings (walls, doors, windows, curtains, fences, stairs).
//   2. The session: three players walking, scrolling, teleporting and being re-created; point
//      lights of radius <= 10 and > 10, room lights switched on and off, torches and temporary
//      lights; 60 frames, the last 20 without changes so that darkness fades over many passes.
//   3. Hashing: at each checkpoint, every query of every square of each player's window (and a
//      one-square border outside it) on every level.
//
// Only integer arithmetic and exact float constants feed the library, so the inputs are the
// same bits on every platform; any difference in the hashes comes from the library.
#include "golden_scenario.h"

#include <cstdio>
#include <cstring>

#include "jni_test_env.h"

namespace lumetra::golden {

void Fnv1a64::f32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
}

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

namespace {

constexpr jboolean jbool(bool v) {
    return v ? JNI_TRUE : JNI_FALSE;
}

// ---------------------------------------------------------------------------------------------
// 1. The town
// ---------------------------------------------------------------------------------------------

constexpr int kWorldWidth = 140;   // squares, x 0..139
constexpr int kWorldHeight = 100;  // squares, y 0..99
constexpr int kLevels = 4;         // levels described (the tallest building has 3 floors)

enum class ObjectKind { Curtain, Door, Thumpable, Window };

struct EdgeObject {
    ObjectKind kind;
    bool upEdge;  ///< on the square's up edge (y - 1 side); else on its left edge (x - 1 side)
    bool open;
    bool third;   ///< seeThrough (door), blocksSight (thumpable, window)
    bool fourth;  ///< ignored (thumpable)
    int edges;    ///< curtain edge bits (0x04 left, 0x08 up, 0x10 right, 0x20 down)
};

struct SquareDescription {
    bool exists = false;
    bool blend[4] = {};  ///< left, up, right, down
    bool linksUp = false;
    int32_t blockMask = 0;
    int32_t buildingId = -1;
    int32_t roomId = -1;
    EdgeObject objects[4];
    int objectCount = 0;
};

/// A rectangular building: walls around [x0, x0 + w) x [y0, y0 + h) on each of its floors, an
/// inner wall splitting wide ones into two rooms, a door in the south wall of the ground
/// floor, windows in the west and east walls (with curtains inside the west ones), and stairs
/// in the north-west corner of every floor but the top one.
struct Building {
    int id;
    int x0, y0, w, h;
    int floors;
    bool split() const { return w >= 10; }
    int splitX() const { return x0 + w / 2; }
    bool inside(int x, int y) const { return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h; }
    int roomOf(int x, int z) const {
        return id * 100 + z * 10 + (split() && x >= splitX() ? 1 : 0);
    }
    int doorX() const { return x0 + w / 2 - 2; }
};

const Building kBuildings[] = {
    {1, 12, 8, 12, 10, 2},  {2, 30, 20, 8, 8, 1},   {3, 46, 6, 14, 8, 3}, {4, 8, 30, 8, 10, 1},
    {5, 70, 14, 12, 12, 2}, {6, 95, 40, 10, 10, 1}, {7, 40, 44, 9, 7, 1}, {8, 62, 60, 16, 10, 2},
};

/// Whether the step test should meet a wall (a blockMask bit) on an edge, and which object
/// stands in a wall opening.
class Town {
public:
    /// The (mutable) state of the one door the session opens and closes.
    bool frontDoorOpen = false;

    const Building* buildingAt(int x, int y, int z) const {
        for (const Building& b : kBuildings) {
            if (b.inside(x, y) && z < b.floors) return &b;
        }
        return nullptr;
    }

    /// Wall on the left edge of (x, y): between x - 1 and x.
    bool wallLeft(int x, int y, int z) const {
        for (const Building& b : kBuildings) {
            if (z >= b.floors || y < b.y0 || y >= b.y0 + b.h) continue;
            const bool outer = x == b.x0 || x == b.x0 + b.w;
            const bool inner = b.split() && x == b.splitX() && z == 0;
            if ((outer || inner) && !openingLeft(b, x, y, z)) return true;
            if (b.split() && x == b.splitX() && z > 0 && y != b.y0 + 1) return true;
        }
        return false;
    }

    /// Wall on the up edge of (x, y): between y - 1 and y.
    bool wallUp(int x, int y, int z) const {
        for (const Building& b : kBuildings) {
            if (z >= b.floors || x < b.x0 || x >= b.x0 + b.w) continue;
            const bool outer = y == b.y0 || y == b.y0 + b.h;
            if (outer && !openingUp(b, x, y, z)) return true;
        }
        return false;
    }

    /// The object in an opening of a left-edge wall at (x, y), if any.
    bool openingLeft(const Building& b, int x, int y, int z) const {
        const bool westWindow = x == b.x0 && (y == b.y0 + 2 || y == b.y0 + b.h - 3);
        const bool eastWindow = x == b.x0 + b.w && y == b.y0 + b.h / 2;
        const bool innerDoor = b.split() && x == b.splitX() && z == 0 && y == b.y0 + b.h / 2;
        return westWindow || eastWindow || innerDoor;
    }

    bool openingUp(const Building& b, int x, int y, int z) const {
        const bool frontDoor = z == 0 && y == b.y0 + b.h && x == b.doorX();
        const bool backWindow = y == b.y0 && (x == b.x0 + 3 || (z > 0 && x == b.x0 + b.w - 2));
        return frontDoor || backWindow;
    }

    /// Is the horizontal step from (x, y) by (dx, dy) through a wall? Diagonal steps are
    /// blocked by a wall on any of the four edges around the corner they cut.
    bool stepBlocked(int x, int y, int z, int dx, int dy) const {
        auto xEdge = [&](int row) {  // between x and x + dx in that row
            return dx < 0 ? wallLeft(x, row, z) : wallLeft(x + 1, row, z);
        };
        auto yEdge = [&](int column) {  // between y and y + dy in that column
            return dy < 0 ? wallUp(column, y, z) : wallUp(column, y + 1, z);
        };
        if (dy == 0) return xEdge(y);
        if (dx == 0) return yEdge(x);
        return xEdge(y) || xEdge(y + dy) || yEdge(x) || yEdge(x + dx);
    }

    bool stairs(int x, int y, int z) const {
        const Building* b = buildingAt(x, y, z);
        return b != nullptr && z + 1 < b->floors && x == b->x0 + 1 && y == b->y0 + 1;
    }

    /// A fence of thumpables along y = 62 from x = 18 to 40, with a gate at x = 29.
    static bool fence(int x, int y) { return y == 62 && x >= 18 && x <= 40; }

    SquareDescription describe(int x, int y, int z) const {
        SquareDescription d;
        if (x < 0 || y < 0 || x >= kWorldWidth || y >= kWorldHeight) return d;
        const Building* b = buildingAt(x, y, z);
        if (z > 0 && b == nullptr) return d;  // open air above the ground
        d.exists = true;
        const uint32_t mix = static_cast<uint32_t>(x) * 73856093u ^
                             static_cast<uint32_t>(y) * 19349663u ^
                             static_cast<uint32_t>(z) * 83492791u;
        for (int i = 0; i < 4; ++i) d.blend[i] = ((mix >> (i * 3 + 4)) & 3u) == 0;
        d.linksUp = stairs(x, y, z);
        if (b != nullptr) {
            d.buildingId = b->id;
            d.roomId = b->roomOf(x, z);
        }
        // Horizontal steps.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx != 0 || dy != 0) && stepBlocked(x, y, z, dx, dy)) {
                    d.blockMask |= int32_t(1) << (dx + 3 * dy + 13);
                }
            }
        }
        // Vertical steps: floors and ceilings block, except at stairs.
        const bool stairsBelow = z > 0 && stairs(x, y, z - 1);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (!d.linksUp) d.blockMask |= int32_t(1) << (dx + 3 * dy + 9 + 13);
                if (!stairsBelow) d.blockMask |= int32_t(1) << (dx + 3 * dy - 9 + 13);
            }
        }
        // Objects in the openings whose left or up edge this square is.
        if (b != nullptr || buildingAt(x - 1, y, z) != nullptr ||
            buildingAt(x, y - 1, z) != nullptr) {
            for (const Building& o : kBuildings) {
                if (z >= o.floors) continue;
                if (y >= o.y0 && y < o.y0 + o.h && openingLeft(o, x, y, z))
                    addLeftOpening(d, o, x, z);
                if (x >= o.x0 && x < o.x0 + o.w && openingUp(o, x, y, z)) addUpOpening(d, o, y, z);
            }
        }
        if (z == 0 && fence(x, y) && x != 29) {
            // A fence on the up edge; every fifth post is ignored by the step test, every
            // third blocks sight.
            d.objects[d.objectCount++] = {
                ObjectKind::Thumpable, true, false, x % 3 == 0, x % 5 == 0, 0};
        }
        return d;
    }

private:
    void addLeftOpening(SquareDescription& d, const Building& b, int x, int z) const {
        if (b.split() && x == b.splitX()) {
            // The inner door, see-through in odd-numbered buildings.
            d.objects[d.objectCount++] = {ObjectKind::Door, false, false, b.id % 2 == 1, false, 0};
            return;
        }
        // Windows: open in even buildings, sight-blocking (frosted) on upper floors.
        d.objects[d.objectCount++] = {ObjectKind::Window, false, b.id % 2 == 0, z > 0, false, 0};
        if (x == b.x0) {
            // A curtain inside the west windows, on the square's left edge; drawn open on
            // the ground floor of buildings 1 to 4.
            d.objects[d.objectCount++] = {
                ObjectKind::Curtain, false, z == 0 && b.id <= 4, false, false, 0x04};
        }
    }

    void addUpOpening(SquareDescription& d, const Building& b, int y, int z) const {
        if (z == 0 && y == b.y0 + b.h) {
            const bool open = b.id == 1 ? frontDoorOpen : b.id % 3 == 0;
            d.objects[d.objectCount++] = {ObjectKind::Door, true, open, false, false, 0};
            return;
        }
        d.objects[d.objectCount++] = {ObjectKind::Window, true, false, b.id == 5, false, 0};
        if (b.id == 3) {
            // Curtains in the back windows of the tower, on the same (up) edge; drawn open
            // on the top floor.
            d.objects[d.objectCount++] = {ObjectKind::Curtain, true, z == 2, false, false, 0x08};
        }
    }
};

// ---------------------------------------------------------------------------------------------
// 2. The session
// ---------------------------------------------------------------------------------------------

constexpr int kFrames = 60;
constexpr int kChangingFrames = 40;  // after this, nothing changes and darkness fades
constexpr int kCheckpoints[] = {3, 9, 15, 21, 27, 33, 39, 49, 59};
constexpr int64_t kStartTime = 1'000'000'000;  // ns
constexpr int64_t kFrameTime = 16'666'667;     // ns

struct Window {
    int minX, minY;  ///< chunk coordinates
    int width, height;
};

struct Player {
    int index;
    Window window;
    float x, y, z;  ///< position in squares (exact binary fractions)
    bool exists = false;
};

class Session {
public:
    explicit Session(const LibraryExports& lib) : L(lib), env(jni.env()) {}

    GoldenResult run();

private:
    const LibraryExports& L;
    test::TestJni jni;
    JNIEnv* env;
    Town town;
    GoldenResult result;
    Fnv1a64 cycle;  ///< WaitingForMain and counters, frame by frame
    Player players[3] = {
        {0, {0, 0, 5, 4}, 14.5f, 20.5f, 0.0f},
        {1, {2, 1, 4, 4}, 33.5f, 24.5f, 0.0f},
        {3, {0, 2, 3, 3}, 9.5f, 33.5f, 0.0f},
    };

    void describeChunk(int cx, int cy);
    void describeWindow(const Window& w);
    void describeColumn(const Window& w, int cx);
    void describeRow(const Window& w, int cy);
    void registryEvents(int frame);
    void torches(int frame);
    void playerFrame(Player& p, int frame, bool checkpoint, Fnv1a64& chunks);
    void hashPlayer(const Player& p, Fnv1a64& h);
    void addLine(const std::string& label, uint64_t hash) { result.lines.push_back({label, hash}); }
};

void Session::describeChunk(int cx, int cy) {
    L.chunkBeginUpdate(env, nullptr, cx, cy);
    for (int z = 0; z < kLevels; ++z) {
        for (int ly = 0; ly < 10; ++ly) {
            for (int lx = 0; lx < 10; ++lx) {
                const SquareDescription d = town.describe(cx * 10 + lx, cy * 10 + ly, z);
                if (!d.exists) continue;
                L.squareBeginUpdate(env, nullptr, lx, ly, z);
                L.squareSet(env, nullptr, jbool(d.blend[0]), jbool(d.blend[1]), jbool(d.blend[2]),
                            jbool(d.blend[3]), jbool(d.linksUp), d.blockMask, d.buildingId,
                            d.roomId);
                for (int i = 0; i < d.objectCount; ++i) {
                    const EdgeObject& o = d.objects[i];
                    switch (o.kind) {
                        case ObjectKind::Curtain:
                            L.squareAddCurtain(env, nullptr, o.edges, jbool(o.open));
                            break;
                        case ObjectKind::Door:
                            L.squareAddDoor(env, nullptr, jbool(o.upEdge), jbool(o.open),
                                            jbool(o.third));
                            break;
                        case ObjectKind::Thumpable:
                            L.squareAddThumpable(env, nullptr, jbool(o.upEdge), jbool(o.open),
                                                 jbool(o.third), jbool(o.fourth));
                            break;
                        case ObjectKind::Window:
                            L.squareAddWindow(env, nullptr, jbool(o.upEdge), jbool(o.open),
                                              jbool(o.third));
                            break;
                    }
                }
                L.squareEndUpdate(env, nullptr);
            }
        }
    }
    // A collapsed floor: the square over the stairs of building 8 is described, then removed
    // (while still open), as a game does when a square is destroyed during a rebuild.
    if (cx == 6 && cy == 6) {
        L.squareBeginUpdate(env, nullptr, 3, 1, 1);
        L.squareSetNull(env, nullptr, 3, 1, 1);
        L.squareSetNull(env, nullptr, 9, 9, 3);  // an empty slot: nothing happens
    }
    L.chunkEndUpdate(env, nullptr);
}

void Session::describeWindow(const Window& w) {
    for (int cy = w.minY; cy < w.minY + w.height; ++cy) {
        for (int cx = w.minX; cx < w.minX + w.width; ++cx) describeChunk(cx, cy);
    }
}

void Session::describeColumn(const Window& w, int cx) {
    for (int cy = w.minY; cy < w.minY + w.height; ++cy) describeChunk(cx, cy);
}

void Session::describeRow(const Window& w, int cy) {
    for (int cx = w.minX; cx < w.minX + w.width; ++cx) describeChunk(cx, cy);
}

void Session::registryEvents(int frame) {
    switch (frame) {
        case 0:
            L.configure(env, nullptr, 0.0035f);
            L.addLight(env, nullptr, 1, 15, 11, 0, 6, 1.0f, 0.8f, 0.5f, 0, JNI_TRUE);
            L.addLight(env, nullptr, 2, 33, 23, 0, 4, 0.3f, 0.5f, 1.0f, 0, JNI_TRUE);
            L.addLight(env, nullptr, 3, 26, 30, 0, 12, 0.9f, 0.9f, 0.7f, 7, JNI_TRUE);
            L.addLight(env, nullptr, 4, 52, 9, 2, 10, 0.6f, 1.0f, 0.6f, 0, JNI_TRUE);
            L.addLight(env, nullptr, 5, 75, 19, 1, 15, 1.0f, 0.3f, 0.3f, 0, JNI_FALSE);
            L.addLight(env, nullptr, 6, 5, 5, 0, 3, 0.15f, 0.15f, 0.15f, 0, JNI_TRUE);
            L.addLight(env, nullptr, 7, 36, 12, 0, 11, 0.5f, 0.5f, 0.5f, 0, JNI_TRUE);
            // Six lights on one square: five contributions, all six in the raw colour.
            for (int i = 0; i < 6; ++i) {
                L.addLight(env, nullptr, 20 + i, 22, 40, 0, 4 + i, 0.25f * float(i % 4), 0.5f,
                           0.125f * float(i + 1), 0, JNI_TRUE);
            }
            L.addRoomLight(env, nullptr, 100, 1, 100, 13, 9, 0, 5, 8, JNI_TRUE);
            L.addRoomLight(env, nullptr, 101, 1, 101, 18, 9, 0, 5, 8, JNI_FALSE);
            L.addRoomLight(env, nullptr, 102, 2, 200, 31, 21, 0, 6, 6, JNI_TRUE);
            L.addRoomLight(env, nullptr, 103, 3, 310, 47, 7, 1, 6, 6, JNI_TRUE);
            L.addRoomLight(env, nullptr, 104, 5, 500, 71, 15, 0, 5, 10, JNI_TRUE);
            L.addRoomLight(env, nullptr, 105, 4, 400, 9, 31, 0, 6, 8, JNI_FALSE);
            break;
        case 5:
            L.setLightActive(env, nullptr, 5, JNI_TRUE);
            break;
        case 8:
            L.setLightColor(env, nullptr, 3, 0.2f, 0.4f, 1.0f);
            break;
        case 10:
            L.addTempLight(env, nullptr, 200, 28, 34, 0, 5, 1.0f, 0.6f, 0.1f, 30);
            L.setRoomLightActive(env, nullptr, 105, JNI_TRUE);
            break;
        case 12:
            L.setRoomLightActive(env, nullptr, 101, JNI_TRUE);
            L.setRoomLightActive(env, nullptr, 100, JNI_FALSE);
            break;
        case 14:
            L.removeLight(env, nullptr, 6);
            break;
        case 18:
            L.addTempLight(env, nullptr, 201, 45, 30, 0, 8, 0.9f, 0.2f, 0.2f, 20);
            L.addTempLight(env, nullptr, 202, 60, 20, 0, 12, 1.0f, 1.0f, 1.0f, 15);
            L.addTempLight(env, nullptr, 203, 10, 10, 0, 4, 0.5f, 0.5f, 0.5f, 0);  // no life: stays
            break;
        case 20:
            L.removeRoomLight(env, nullptr, 104);
            L.addLight(env, nullptr, 6, 6, 6, 0, 3, 0.75f, 0.25f, 0.0f, 0, JNI_TRUE);
            break;
        case 26:
            L.setLightActive(env, nullptr, 1, JNI_FALSE);
            break;
        case 30:
            L.setLightActive(env, nullptr, 1, JNI_TRUE);
            L.addLight(env, nullptr, 8, 80, 20, 0, 9, 0.4f, 0.9f, 1.0f, 0, JNI_TRUE);
            L.addTempLight(env, nullptr, 204, 33, 24, 0, 6, 0.0f, 1.0f, 0.5f, 6);
            break;
        case 34:
            L.removeLight(env, nullptr, 22);
            break;
        default:
            break;
    }
}

void Session::torches(int frame) {
    if (frame >= kChangingFrames) return;
    const Player& p0 = players[0];
    const Player& p1 = players[1];
    // Player 0's focused cone torch turns with the player's look.
    const float dirX = frame % 8 < 4 ? 1.0f : 0.0f;
    const float dirY = frame % 8 < 4 ? 0.0f : -1.0f;
    L.updateTorch(env, nullptr, 300, p0.x, p0.y, p0.z, dirX, dirY, 8.0f, 0.8f, JNI_TRUE, 0.625f, 2);
    if (frame < 24) {
        L.updateTorch(env, nullptr, 301, p1.x, p1.y, p1.z, 0.0f, 1.0f, 5.0f, 0.5f, JNI_FALSE, 0.0f,
                      0);
    } else if (frame == 24) {
        L.removeTorch(env, nullptr, 301);
    }
    if (frame >= 28) {
        // A range of 300 squares: its contribution's reach reports the low byte, 44.
        L.updateTorch(env, nullptr, 302, 30.5f, 36.5f, 0.0f, -1.0f, 0.0f, 300.0f, 0.25f, JNI_TRUE,
                      0.5f, 0);
    }
}

void Session::playerFrame(Player& p, int frame, bool checkpoint, Fnv1a64& chunks) {
    Window& w = p.window;
    bool describeAll = !p.exists;
    // Player 3 gets a bigger window at frame 20: the state is re-created and rebuilt whole.
    if (p.index == 3 && frame == 20) {
        w = {0, 2, 4, 3};
        describeAll = true;
    }
    L.stateBeginUpdate(env, nullptr, p.index, w.minX, w.minY, w.width, w.height);
    p.exists = true;
    if (describeAll) describeWindow(w);

    if (frame < kChangingFrames) {
        if (p.index == 0) {
            // Walks east, then south; the window follows a chunk at a time.
            if (frame < 30)
                p.x += 0.75f;
            else
                p.y += 0.5f;
            if (frame == 12 || frame == 22) {
                L.scrollRight(env, nullptr, p.index);
                ++w.minX;
                describeColumn(w, w.minX + w.width - 1);
            }
            if (frame == 31) {
                L.scrollDown(env, nullptr, p.index);
                ++w.minY;
                describeRow(w, w.minY + w.height - 1);
            }
            if (frame == 35) {
                // Two scrolls in one update: left then up, then back down.
                L.scrollLeft(env, nullptr, p.index);
                L.scrollUp(env, nullptr, p.index);
                --w.minX;
                --w.minY;
                describeColumn(w, w.minX);
                describeRow(w, w.minY);
                L.scrollDown(env, nullptr, p.index);
                ++w.minY;
                describeRow(w, w.minY + w.height - 1);
            }
            if (frame == 15 || frame == 25) {
                // The front door of building 1 opens, later closes: its chunk is rebuilt.
                town.frontDoorOpen = frame == 15;
                describeChunk(1, 1);
            }
        } else if (p.index == 1 && frame == 16) {
            // Jumps to the second floor of building 5.
            L.teleport(env, nullptr, p.index, 6, 0);
            w.minX = 6;
            w.minY = 0;
            p.x = 75.5f;
            p.y = 19.5f;
            p.z = 1.0f;
            describeWindow(w);
        } else if (p.index == 3) {
            p.y += frame % 2 == 0 ? 0.25f : -0.125f;
        }
    }
    if (p.index == 1 && (frame == 15 || frame == 25)) describeChunk(1, 1);  // same door

    const int turn = frame % 8;
    const float lookX = turn < 2 ? 1.0f : turn < 4 ? 0.0f : turn < 6 ? -1.0f : 0.5f;
    const float lookY = turn < 2 ? 0.0f : turn < 4 ? 1.0f : turn < 6 ? 0.0f : -0.5f;
    const bool seeAll = p.index == 3 && frame >= 8 && frame < 12;
    const bool seeAllSuppressed = p.index == 3 && frame == 10;
    const bool slowFade = p.index == 1;
    L.playerSet(env, nullptr, p.x, p.y, p.z, lookX, lookY, jbool(seeAll), jbool(seeAllSuppressed),
                jbool(frame % 5 == 0), jbool(slowFade), 0.5f, 3.0f, -0.25f);

    // Dusk: the frame colour and ambient scalar fall over the first 40 frames.
    const int dusk = frame < kChangingFrames ? frame : kChangingFrames;
    const float ambient = 0.9f - 0.02f * float(dusk);
    L.stateEndFrame(env, nullptr, 0.25f + 0.015625f * float(40 - dusk), 0.5f, 0.75f, ambient, 0.5f,
                    0.625f, 0.125f, jbool(p.index == 0 && frame == 30),
                    frame == 27 ? 150.0f : 0.0f);

    if (checkpoint) {
        for (int cy = w.minY - 1; cy <= w.minY + w.height; ++cy) {
            for (int cx = w.minX - 1; cx <= w.minX + w.width; ++cx) {
                chunks.boolean(L.chunkLightingDone(env, nullptr, cx, cy) != JNI_FALSE);
            }
        }
    }
    L.stateEndUpdate(env, nullptr);
}

// ---------------------------------------------------------------------------------------------
// 3. Hashing
// ---------------------------------------------------------------------------------------------

void Session::hashPlayer(const Player& p, Fnv1a64& h) {
    const int i = p.index;
    jintArray out = jni.newIntArray(43);
    std::vector<jint>& data = jni.arrayData(out);
    const int x0 = p.window.minX * 10 - 1, x1 = (p.window.minX + p.window.width) * 10 + 1;
    const int y0 = p.window.minY * 10 - 1, y1 = (p.window.minY + p.window.height) * 10 + 1;
    h.i32(L.stateUpdateCounter(env, nullptr, i));
    for (int z = 0; z < 8; ++z) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                h.boolean(L.getSeen(env, nullptr, i, x, y, z) != JNI_FALSE);
                h.boolean(L.getCanSee(env, nullptr, i, x, y, z) != JNI_FALSE);
                h.boolean(L.getCouldSee(env, nullptr, i, x, y, z) != JNI_FALSE);
                h.f32(L.getDarkMulti(env, nullptr, i, x, y, z));
                h.f32(L.getTargetDarkMulti(env, nullptr, i, x, y, z));
                for (int channel = 0; channel < 3; ++channel) {
                    h.f32(L.getLightInfo(env, nullptr, i, x, y, z, channel));
                }
                for (int corner = 0; corner < 8; ++corner) {
                    h.i32(L.getVertLight(env, nullptr, i, x, y, z, corner));
                }
                // Elements past the contributions keep what the array held: fill it with a
                // pattern first, so that they are hashed too.
                for (size_t k = 0; k < data.size(); ++k) data[k] = jint(0x5A5A0000 + k);
                h.boolean(L.getSquareLighting(env, nullptr, i, x, y, z, out) != JNI_FALSE);
                for (jint v : data) h.i32(v);
                result.queries += 17;
            }
        }
    }
}

GoldenResult Session::run() {
    int nextCheckpoint = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        registryEvents(frame);
        torches(frame);
        const bool checkpoint =
            nextCheckpoint < int(std::size(kCheckpoints)) && kCheckpoints[nextCheckpoint] == frame;
        Fnv1a64 chunks;
        for (Player& p : players) {
            if (p.index == 3 && frame < 2) continue;  // joins late
            playerFrame(p, frame, checkpoint, chunks);
        }
        L.DoLightingUpdateNew(env, nullptr, kStartTime + frame * kFrameTime);
        cycle.boolean(L.WaitingForMain(env, nullptr) != JNI_FALSE);
        if (checkpoint) {
            ++nextCheckpoint;
            const std::string at = "frame " + std::to_string(frame);
            addLine(at + " chunks", chunks.value());
            for (const Player& p : players) {
                Fnv1a64 h;
                hashPlayer(p, h);
                addLine(at + " player " + std::to_string(p.index), h.value());
            }
            addLine(at + " cycle", cycle.value());
        }
    }
    L.destroy(env, nullptr);
    // After destroy every slot is empty: counters -1, boolean queries false.
    Fnv1a64 after;
    for (int i = 0; i < 4; ++i) {
        after.i32(L.stateUpdateCounter(env, nullptr, i));
        after.boolean(L.getSeen(env, nullptr, i, 15, 15, 0) != JNI_FALSE);
    }
    addLine("after destroy", after.value());

    Fnv1a64 total;
    for (const GoldenLine& line : result.lines) {
        for (char c : line.label) total.byte(static_cast<uint8_t>(c));
        for (int k = 0; k < 8; ++k) total.byte(static_cast<uint8_t>(line.hash >> (8 * k)));
    }
    result.total = total.value();
    result.exceptions = jni.thrown();
    return result;
}

}  // namespace

GoldenResult runGoldenScenario(const LibraryExports& library) {
    Session session(library);
    return session.run();
}

}  // namespace lumetra::golden
