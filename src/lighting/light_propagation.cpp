// Light propagation. A small light (radius up to 10) casts a ray to every target square in
// reach and lights each square a ray passes once, recording a contribution; a large light
// tests each square in reach with one walk and records nothing. Room lights light their whole
// rectangle evenly and shine through the room's openings. Every light marks the chunks it may
// have touched, so the next full relight clears exactly those.
//
// Sections: full relight and chunk bookkeeping - room lights - point lights - chunk preparation.
#include "lighting/light_propagation.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/numeric.h"
#include "lighting/contributions.h"
#include "lighting/frame_inputs.h"
#include "lighting/lighting_state.h"
#include "lighting/openings.h"
#include "lights/light.h"
#include "traversal/line_steps.h"
#include "traversal/line_walk.h"
#include "traversal/step_test.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// A large light farther than this outside the window (in squares on either axis, or in levels
/// below 0 or above 7) is not applied. From there only a radius above 1,024 could reach the
/// window, far beyond any light a game uses, and every walk toward the window would be at
/// least that long: one light of radius INT_MAX two billion squares away would otherwise walk
/// for hours per relight. Lights within the distance are applied exactly; a light farther from
/// the window than its radius lights nothing in it either way.
constexpr int64_t MAX_LIGHT_DISTANCE_OUTSIDE = 1024;

int64_t maxOf64(int64_t a, int64_t b) {
    return a > b ? a : b;
}
int64_t minOf64(int64_t a, int64_t b) {
    return a < b ? a : b;
}

/// The chunk coordinate holding world square v (rounding down for negative v).
int64_t floorDivChunk(int64_t v) {
    return v >= 0 ? v / CHUNK_SIZE : -((-v + CHUNK_SIZE - 1) / CHUNK_SIZE);
}

bool nearWindow(const ChunkMap& map, const Light* light) {
    const SquareRect window = windowRect(map);
    const int64_t m = MAX_LIGHT_DISTANCE_OUTSIDE;
    return light->x >= window.x0 - m && light->x < window.x1 + m && light->y >= window.y0 - m &&
           light->y < window.y1 + m && light->z >= -m && light->z < LEVELS + m;
}

/// Whether every line between two points of the box from (xa, ya, za) to (xb, yb, zb),
/// inclusive, stays near its course inside the window (lineBox and insideWindow of the box):
/// then so does each of them, as their boxes lie within it and their steps are no more.
bool boxNear(const ChunkMap& map, int64_t xa, int64_t ya, int64_t za, int64_t xb, int64_t yb,
             int64_t zb) {
    for (int64_t v : {xa, ya, za, xb, yb, zb}) {
        if (v < INT32_MIN || v > INT32_MAX) return false;
    }
    LineBox box;
    return lineBox(int32_t(xa), int32_t(ya), int32_t(za), int32_t(xb), int32_t(yb), int32_t(zb),
                   box) &&
           insideWindow(map, box);
}

/// Whether the light shines for this state now: on for its player and not expired.
bool lightShines(const LightingState& lighting, const Light* light, int32_t life) {
    if (light->startLife > 0 && life <= 0) return false;
    return light->activeInState[lighting.playerIndex] != 0;
}

}  // namespace

// ---- Full relight and chunk bookkeeping --------------------------------------------------

void fullRelight(LightingState& lighting, ChunkMap& map, const FrameInputs& frame) {
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
            Chunk* chunk = chunkAt(map, cx, cy);
            if (chunk == nullptr || !chunk->needsRelight) continue;
            clearChunkLight(lighting, map, *chunk);
            chunk->needsRelight = 0;
        }
    }
    // roomLit is not carried from pass to pass: a working block holds the marks of the last
    // relight that wrote it, two or more passes back and perhaps for a window that has since
    // scrolled, and clearing only the flagged chunks would keep the marks of a room removed
    // since then, shutting out other rooms' light. Every room is marked again below over the
    // whole window, so all old marks go first.
    const size_t squares = size_t(map.widthSquares) * size_t(map.heightSquares);
    for (int32_t z = 0; z < lighting.levelCount && z < LEVELS; ++z) {
        uint8_t* flags = lighting.workingLevels[z].flags;
        for (size_t i = 0; i < squares; ++i) flags[i] = uint8_t(flags[i] & ~FlagRoomLit);
    }
    lighting.lightsAged = false;
    const Relight relight{lighting, map, frame, true};
    const SquareRect r = windowRect(map);
    for (const RoomLight* roomLight : lighting.stateRoomLights) markRoomLit(relight, roomLight, r);
    for (const RoomLight* roomLight : lighting.stateRoomLights) {
        applyRoomLight(relight, roomLight, r);
    }
    for (const Light* light : lighting.stateLights) {
        if (light->startLife > 0 && light->life.load(std::memory_order_relaxed) > 0) {
            lighting.lightsAged = true;  // a fading light asks for another relight
        }
        const int64_t radius = light->radius;
        if (light->x + radius >= r.x0 && light->x - radius < r.x1 && light->y + radius >= r.y0 &&
            light->y - radius < r.y1) {
            applyLight(relight, light, r);
        }
    }
}

void clearChunkLight(LightingState& lighting, const ChunkMap& map, const Chunk& chunk) {
    const int64_t wx = CHUNK_SIZE * (int64_t(chunk.chunkX) - map.minChunkX);
    const int64_t wy = CHUNK_SIZE * (int64_t(chunk.chunkY) - map.minChunkY);
    for (int32_t z = 0; z < lighting.levelCount && z < LEVELS; ++z) {
        LevelBlock& work = lighting.workingLevels[z];
        for (int64_t row = 0; row < CHUNK_SIZE; ++row) {
            const size_t s = windowIndex(wx, wy + row, map.widthSquares);
            std::memset(work.rawR + s, 0, CHUNK_SIZE);
            std::memset(work.rawG + s, 0, CHUNK_SIZE);
            std::memset(work.rawB + s, 0, CHUNK_SIZE);
            for (size_t i = s; i < s + CHUNK_SIZE; ++i) {
                work.flags[i] = uint8_t(work.flags[i] & ~FlagRoomLit);
            }
        }
    }
}

void markChunksDirty(ChunkMap& map, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // The upper bounds truncate toward zero. The lower bounds round down: truncating a negative
    // x0 would skip the chunk that holds it, and light added there would never be cleared, so
    // each relight would add it again. (For x0 >= 0 both agree; marking a chunk too many only
    // clears light the relight applies again.) Only chunks of the map can be marked, so the
    // ranges are clipped to it.
    const int64_t cy0 = maxOf64(floorDivChunk(y0), map.minChunkY);
    const int64_t cy1 = minOf64(y1 / CHUNK_SIZE - (y1 % CHUNK_SIZE == 0 ? 1 : 0),
                                int64_t(map.minChunkY) + map.heightChunks - 1);
    const int64_t cx0 = maxOf64(floorDivChunk(x0), map.minChunkX);
    const int64_t cx1 = minOf64(x1 / CHUNK_SIZE - (x1 % CHUNK_SIZE == 0 ? 1 : 0),
                                int64_t(map.minChunkX) + map.widthChunks - 1);
    for (int64_t cy = cy0; cy <= cy1; ++cy) {
        for (int64_t cx = cx0; cx <= cx1; ++cx) {
            if (Chunk* chunk = getChunk(map, int32_t(cx), int32_t(cy))) chunk->needsRelight = 1;
        }
    }
}

// ---- Room lights ------------------------------------------------------------------------

namespace {

/// Room lights more than 5 squares away from the rectangle reach nothing in it.
bool roomOutside(const RoomLight* l, const SquareRect& r) {
    return int64_t(l->x) - 5 >= r.x1 || int64_t(l->x) + l->width + 5 <= r.x0 ||
           int64_t(l->y) - 5 >= r.y1 || int64_t(l->y) + l->height + 5 <= r.y0;
}

/// Calls fn(square) for each present square of the room's rectangle inside [x0,x1)x[y0,y1).
template <class Fn>
void forRoomSquares(const RoomLight* l, const ChunkMap& map, const SquareRect& r, Fn fn) {
    const SquareRect window = windowRect(map);
    const int64_t ya = maxOf64(maxOf64(l->y, r.y0), window.y0);
    const int64_t yb = minOf64(minOf64(int64_t(l->y) + l->height, r.y1), window.y1);
    const int64_t xa = maxOf64(maxOf64(l->x, r.x0), window.x0);
    const int64_t xb = minOf64(minOf64(int64_t(l->x) + l->width, r.x1), window.x1);
    for (int64_t y = ya; y < yb; ++y) {
        for (int64_t x = xa; x < xb; ++x) {
            if (const Square* square = squareAt(map, int32_t(x), int32_t(y), l->z)) fn(square);
        }
    }
}

void markRoomSurroundings(const RoomLight* l, ChunkMap& map) {
    markChunksDirty(map, int64_t(l->x) - 5, int64_t(l->y) - 5, int64_t(l->x) + l->width + 5,
                    int64_t(l->y) + l->height + 5);
}

}  // namespace

void markRoomLit(const Relight& relight, const RoomLight* l, const SquareRect& rect) {
    if (roomOutside(l, rect)) return;
    if (l->activeInState[relight.lighting.playerIndex] == 0) return;
    // A room on a level the window does not have has no squares to mark, nor a block.
    if (static_cast<uint32_t>(l->z) >= uint32_t(LEVELS)) return;
    LevelBlock& work = relight.lighting.workingLevels[l->z];
    forRoomSquares(l, relight.map, rect, [&](const Square* square) {
        work.flags[windowIndexOf(relight.map, square)] |= FlagRoomLit;
    });
}

void applyRoomLight(const Relight& relight, const RoomLight* l, const SquareRect& rect) {
    if (roomOutside(l, rect)) return;
    const SquareRect& area = rect;
    const int64_t left = l->x, top = l->y;
    const int64_t right = left + l->width - 1, bottom = top + l->height - 1;

    shineIn(relight, l, left - 1, left, top, bottom + 1, 5, 0, area);
    shineIn(relight, l, left, right + 1, top - 1, top, 0, 5, area);
    shineIn(relight, l, right + 1, right + 2, top, bottom + 1, -5, 0, area);
    shineIn(relight, l, left, right + 1, bottom + 1, bottom + 2, 0, -5, area);

    if (l->activeInState[relight.lighting.playerIndex] == 0) {
        // Ambient light shone in: the next relight must clear it like any other light.
        if (relight.fullRelight) markRoomSurroundings(l, relight.map);
        return;
    }
    forRoomSquares(l, relight.map, rect, [&](const Square* square) {
        const uint16_t i = windowIndexOf(relight.map, square);
        LevelBlock& work = relight.lighting.workingLevels[square->z];
        work.rawR[i] = addToByte(work.rawR[i], ROOM_LIGHT_RAW.red);
        work.rawG[i] = addToByte(work.rawG[i], ROOM_LIGHT_RAW.green);
        work.rawB[i] = addToByte(work.rawB[i], ROOM_LIGHT_RAW.blue);
        addContribution(work.contributions, work.lists[i], ContributionList::Lights, l->id,
                        square->x, square->y, square->z, 5, ROOM_LIGHT_COLOUR.red,
                        ROOM_LIGHT_COLOUR.green, ROOM_LIGHT_COLOUR.blue, KindRoomLight);
    });

    shineOut(relight, l, left, left + 1, top, bottom + 1, -5, 0, area);
    shineOut(relight, l, left, right + 1, top, top + 1, 0, -5, area);
    shineOut(relight, l, right, right + 1, top, bottom + 1, 5, 0, area);
    shineOut(relight, l, left, right + 1, bottom, bottom + 1, 0, 5, area);
    shineCorner(relight, l, left, top, 0, area);
    shineCorner(relight, l, right, top, 1, area);
    shineCorner(relight, l, right, bottom, 2, area);
    shineCorner(relight, l, left, bottom, 3, area);

    if (relight.fullRelight) markRoomSurroundings(l, relight.map);
}

// ---- Point lights -----------------------------------------------------------------------

namespace {

/// What one light adds to a square, fixed for one application of the light.
struct LightShot {
    const Light* light;
    float r, g, b;   ///< colour, read once
    int32_t life;    ///< remaining life, read once
    SquareRect box;  ///< squares that may receive light
};

/// The falloff of the light at a square: false when the square is outside the shot's box or
/// beyond the light's radius (a radius of 0 or less reaches nothing: its own square would get
/// (1 - 0/0)^2).
bool falloffAt(const LightShot& shot, const Square* square, float& f) {
    const Light* p = shot.light;
    if (!shot.box.contains(square->x, square->y)) return false;
    const int64_t ex = int64_t(square->x) - p->x;
    const int64_t ey = int64_t(square->y) - p->y;
    const int64_t ez = int64_t(square->z) - p->z;
    constexpr int64_t far = int64_t(1) << 30;  // farther than any square a light can reach
    if (ex <= -far || ex >= far || ey <= -far || ey >= far || ez <= -far || ez >= far) {
        return false;
    }
    int64_t d2 = ex * ex + ey * ey;
    if (ez > 1 || ez < -1) d2 += 2 * ez * ez;  // a level difference of 1 adds nothing
    const float dist = std::sqrt(static_cast<float>(d2));
    const int32_t radius = p->radius;
    if (radius <= 0 || dist > static_cast<float>(radius)) return false;
    const float q = dist / static_cast<float>(radius);
    const float t = 1.0f - q;
    f = t * t;
    if (p->startLife > 0 && shot.life > 0) {
        f = (f * static_cast<float>(shot.life)) / static_cast<float>(p->startLife);
    }
    return true;
}

/// Adds the light at falloff f to a square; with `contribute` also records the contribution
/// with the walk origin (ox, oy, oz).
void addLightAt(const Relight& relight, const LightShot& shot, const Square* square, float f,
                int32_t ox, int32_t oy, int32_t oz, bool contribute) {
    const uint16_t i = windowIndexOf(relight.map, square);
    LevelBlock& work = relight.lighting.workingLevels[square->z];
    const float red = (f * shot.r) * 2.0f;
    const float green = (f * shot.g) * 2.0f;
    const float blue = (f * shot.b) * 2.0f;
    work.rawR[i] = addToByte(work.rawR[i], red * 255.0f);
    work.rawG[i] = addToByte(work.rawG[i], green * 255.0f);
    work.rawB[i] = addToByte(work.rawB[i], blue * 255.0f);
    if (contribute) {
        addContribution(work.contributions, work.lists[i], ContributionList::Lights, shot.light->id,
                        ox, oy, oz, 5, red, green, blue, KindLight);
    }
}

/// Lights every square a ray of a small light reaches, each once per application.
class LightVisitor final : public LosVisitor {
public:
    LightVisitor(const Relight& relight, const LightShot& shot) : relight_(relight), shot_(shot) {}

    void visit(int32_t ox, int32_t oy, int32_t oz, const Square* square) override {
        uint8_t* seen = entry(ox, oy, square);
        if (seen == nullptr || *seen == Visited) return;
        *seen = Visited;
        float f;
        if (falloffAt(shot_, square, f)) addLightAt(relight_, shot_, square, f, ox, oy, oz, true);
    }

    /// Whether a visit of the square from a walk with origin (ox, oy) could still light it: it
    /// is in the visited range, not visited yet and within the light's reach. A square out of
    /// reach is marked visited here, as its first visit would have done without lighting it.
    bool wanted(int32_t ox, int32_t oy, const Square* square) {
        uint8_t* seen = entry(ox, oy, square);
        if (seen == nullptr || *seen == Visited) return false;
        if (*seen == InReach) return true;
        float f;
        *seen = falloffAt(shot_, square, f) ? InReach : Visited;
        return *seen == InReach;
    }

private:
    /// Marks of the visited range: not looked at yet, visited (or out of reach, which a visit
    /// leaves as it is), in reach and not visited yet.
    enum : uint8_t { Unknown = 0, Visited = 1, InReach = 2 };

    /// The square's mark, or null outside the range a walk's visits count in.
    uint8_t* entry(int32_t ox, int32_t oy, const Square* square) {
        const int64_t dx = int64_t(square->x) - ox;
        const int64_t dy = int64_t(square->y) - oy;
        if (dx < -10 || dx > 9 || dy < -10 || dy > 9) return nullptr;
        return &visited_[((dx + 10) * 20 + (dy + 10)) * 10 + square->z];
    }

    const Relight& relight_;
    const LightShot& shot_;
    uint8_t visited_[4000] = {};
};

/// Positions a ray of a small light takes at most; a longer one is left to walkLine. (None is:
/// a small light's targets lie within 10 squares and 15 levels of it.)
constexpr int64_t MAX_RAY_STEPS = 32;

/// The rays of one small light: what they share (the light's square, whether all of them stay
/// near their course inside the window, so that no ray tests its own box) and the squares of
/// the ray being cast.
class RayCaster {
public:
    RayCaster(const ChunkMap& map, const Light* light, const Square* own, bool allNear,
              LightVisitor& visitor)
        : map_(map),
          levels_(map),
          x0_(light->x),
          y0_(light->y),
          z0_(light->z),
          own_(own),
          allNear_(allNear),
          visitor_(visitor) {}

    /// One ray from the light's square to (x1, y1, z1) (see castOn).
    void cast(int32_t x1, int32_t y1, int32_t z1) {
        // As in walkLine: a target one level down on a square that links up is walked on the
        // origin's level.
        if (int64_t(z1) == int64_t(z0_) - 1) {
            const Square* target = squareAt(map_, x1, y1, z1);
            if (target != nullptr && (target->flags & LinksUp)) z1 = z0_;
        }
        const int64_t dx = int64_t(x1) - x0_, dy = int64_t(y1) - y0_, dz = int64_t(z1) - z0_;
        if (dx > MAX_RAY_STEPS || dx < -MAX_RAY_STEPS || dy > MAX_RAY_STEPS ||
            dy < -MAX_RAY_STEPS || dz > MAX_RAY_STEPS || dz < -MAX_RAY_STEPS) {
            walkLine(map_, x0_, y0_, z0_, x1, y1, z1, false, MAX_WINDOW_GAP, visitor_);
            return;
        }
        LineBox box;
        const bool near =
            allNear_ || (lineBox(x0_, y0_, z0_, x1, y1, z1, box) && insideWindow(map_, box));
        switch (majorAxis(dx, dy, dz)) {
            case AxisX:
                near ? castOn<AxisX, true>(x1, y1, z1, dx, dy, dz)
                     : castOn<AxisX, false>(x1, y1, z1, dx, dy, dz);
                break;
            case AxisY:
                near ? castOn<AxisY, true>(x1, y1, z1, dx, dy, dz)
                     : castOn<AxisY, false>(x1, y1, z1, dx, dy, dz);
                break;
            default:
                near ? castOn<AxisZ, true>(x1, y1, z1, dx, dy, dz)
                     : castOn<AxisZ, false>(x1, y1, z1, dx, dy, dz);
                break;
        }
    }

private:
    /// One ray whose major axis is A: the line walk with the light's visitor, its steps in
    /// locals (`Near`: every position lies in the window, see lineBox). Only visits the light
    /// has not made yet can change anything, so the ray's squares are found ahead of its step
    /// tests and visits, which run only up to the last square found that the light still wants,
    /// and on to the end and the target's visit when the target is wanted. A blocked step ends
    /// the ray there.
    template <LineAxis A, bool Near>
    [[gnu::noinline]] void castOn(int32_t x1, int32_t y1, int32_t z1, int64_t dx, int64_t dy,
                                  int64_t dz) {
        const int32_t x0 = x0_, y0 = y0_, z0 = z0_;
        AxisSteps<A> line = beginAxisSteps<A>(x0, y0, z0, dx, dy, dz);
        const ChunkMap& map = map_;
        const int64_t originX = map.originX, originY = map.originY;
        const int64_t width = map.widthSquares;
        LightVisitor& visitor = visitor_;
        const Square** const squares = squares_;
        size_t* const index = index_;
        int32_t found = 0, walked = 0;
        const Square* prev = own_;
        // walkLine's loop over the positions found and not walked yet; false when a step is
        // blocked. (Its window gap cannot be exceeded on a ray this short.)
        const auto walkFound = [&]() {
            for (; walked < found; ++walked) {
                const Square* cur = squares[walked];
                if (cur != nullptr && prev != nullptr) {
                    if (lineStep(map, cur, index[walked], prev, false) == Blocked) return false;
                    visitor.visit(x0, y0, z0, cur);
                }
                prev = cur;
            }
            return true;
        };
        while (line.major != line.majorEnd) {
            int32_t x, y, z;
            advanceAxisSteps<A, Near>(line, x, y, z);
            size_t i = 0;
            const Square* cur;
            if constexpr (Near) {
                i = size_t((y - originY) * width + (x - originX));
                cur = levels_.at(z, i);
            } else {
                cur = squareAt(map, x, y, z, i);
            }
            squares[found] = cur;
            index[found] = i;
            ++found;
            if (cur != nullptr && visitor.wanted(x0, y0, cur) && !walkFound()) return;
        }
        const Square* target = squareAt(map, x1, y1, z1);
        if (target == nullptr || !visitor.wanted(x0, y0, target) || !walkFound()) return;
        visitor.visit(x0, y0, z0, target);
    }

    const ChunkMap& map_;
    const WindowLevels levels_;
    const int32_t x0_, y0_, z0_;  ///< the light's square
    const Square* const own_;     ///< the light's square, or null
    const bool allNear_;
    LightVisitor& visitor_;
    const Square* squares_[MAX_RAY_STEPS];  ///< the squares of the ray's positions, in order
    size_t index_[MAX_RAY_STEPS];           ///< and their window indices
};

LightShot makeShot(const Relight& relight, const Light* light, int32_t life,
                   const SquareRect& rect) {
    constexpr auto relaxed = std::memory_order_relaxed;
    // Within a full relight every square of the window may receive light; a chunk lit on its
    // own receives only its own, or squares of chunks lit earlier would be lit twice.
    const SquareRect box = relight.fullRelight ? windowRect(relight.map) : rect;
    return {light, light->r.load(relaxed), light->g.load(relaxed), light->b.load(relaxed), life,
            box};
}

/// The light's own square, when it lies inside the window.
const Square* ownSquare(const ChunkMap& map, const Light* light) {
    return squareAt(map, light->x, light->y, light->z);
}

void markLightReach(ChunkMap& map, const Light* p) {
    const int64_t radius = p->radius;
    markChunksDirty(map, p->x - radius, p->y - radius, p->x + radius, p->y + radius);
}

}  // namespace

void applyLight(const Relight& relight, const Light* p, const SquareRect& rect) {
    if (p->radius > 10) {
        applyLargeLight(relight, p, rect);
        return;
    }
    const int32_t life = p->life.load(std::memory_order_relaxed);
    if (!lightShines(relight.lighting, p, life)) return;
    // A level difference e counts 2e^2 in the distance, so a light of radius 10 or less more
    // than 7 levels away from every level that can hold squares lights nothing: its walks are
    // skipped (they would visit nothing it could light). Everything else is walked as is.
    if (p->radius > 0 && p->z >= -7 && p->z <= LEVELS - 1 + 7) {
        const int64_t radius = p->radius;
        // Targets are world coordinates: none lies beyond the 32-bit range.
        const int64_t lo = INT32_MIN, hi = int64_t(INT32_MAX) + 1;
        const int64_t xa = maxOf64(maxOf64(p->x - radius, rect.x0), lo);
        const int64_t xb = minOf64(minOf64(p->x + radius, rect.x1), hi);
        const int64_t ya = maxOf64(maxOf64(p->y - radius, rect.y0), lo);
        const int64_t yb = minOf64(minOf64(p->y + radius, rect.y1), hi);
        const LightShot shot = makeShot(relight, p, life, rect);
        const ChunkMap& map = relight.map;
        LightVisitor visitor(relight, shot);
        const Square* own = ownSquare(map, p);
        if (own != nullptr) visitor.visit(p->x, p->y, p->z, own);
        // Every ray's line box lies within the box of the origin and all targets.
        const int32_t zTop =
            relight.lighting.levelCount > p->z ? relight.lighting.levelCount : p->z;
        const bool allNear = xa < xb && ya < yb &&
                             boxNear(map, minOf64(xa, p->x), minOf64(ya, p->y), p->z < 0 ? p->z : 0,
                                     maxOf64(xb - 1, p->x), maxOf64(yb - 1, p->y), zTop);
        RayCaster rays(map, p, own, allNear, visitor);
        for (int64_t x = xa; x < xb; ++x) {
            for (int64_t y = ya; y < yb; ++y) {
                for (int32_t z = 0; z <= p->z; ++z) {
                    rays.cast(int32_t(x), int32_t(y), z);
                }
            }
        }
        for (int64_t x = xa; x < xb; ++x) {
            for (int64_t y = ya; y < yb; ++y) {
                for (int32_t z = relight.lighting.levelCount; z >= p->z + 1; --z) {
                    rays.cast(int32_t(x), int32_t(y), z);
                }
            }
        }
    }
    markLightReach(relight.map, p);
}

void applyLargeLight(const Relight& relight, const Light* p, const SquareRect& rect) {
    const int32_t life = p->life.load(std::memory_order_relaxed);
    if (!lightShines(relight.lighting, p, life)) return;
    const ChunkMap& map = relight.map;
    if (nearWindow(map, p)) {
        const int64_t radius = p->radius;
        const SquareRect window = windowRect(map);
        const int64_t xa = maxOf64(maxOf64(p->x - radius, rect.x0), window.x0);
        const int64_t xb = minOf64(minOf64(p->x + radius, rect.x1), window.x1);
        const int64_t ya = maxOf64(maxOf64(p->y - radius, rect.y0), window.y0);
        const int64_t yb = minOf64(minOf64(p->y + radius, rect.y1), window.y1);
        const LightShot shot = makeShot(relight, p, life, rect);
        const Square* own = ownSquare(map, p);
        const int32_t levels =
            relight.lighting.levelCount < LEVELS ? relight.lighting.levelCount : LEVELS;
        const bool allNear = xa < xb && ya < yb && levels > 0 &&
                             boxNear(map, minOf64(xa, p->x), minOf64(ya, p->y), p->z < 0 ? p->z : 0,
                                     maxOf64(xb - 1, p->x), maxOf64(yb - 1, p->y),
                                     p->z > levels - 1 ? p->z : levels - 1);
        const WindowLevels squares(map);
        for (int64_t x = xa; x < xb; ++x) {
            for (int64_t y = ya; y < yb; ++y) {
                // Where squareAt would find the squares of (int32_t(x), int32_t(y)).
                const int64_t wx = int64_t(int32_t(x)) - map.originX;
                const int64_t wy = int64_t(int32_t(y)) - map.originY;
                if (wx < 0 || wx >= map.widthSquares || wy < 0 || wy >= map.heightSquares) continue;
                const size_t i = windowIndex(wx, wy, map.widthSquares);
                for (int32_t z = 0; z < levels; ++z) {
                    const Square* square = squares.at(z, i);
                    float f;
                    // A square the light cannot reach is not walked to: the walk has no other
                    // effect than deciding whether it is lit.
                    if (square == nullptr || !falloffAt(shot, square, f)) continue;
                    if (square != own &&
                        walkLineResult(map, squares, p->x, p->y, p->z, int32_t(x), int32_t(y), z,
                                       false, MAX_WINDOW_GAP, allNear) == Blocked) {
                        continue;
                    }
                    addLightAt(relight, shot, square, f, p->x, p->y, p->z, false);
                }
            }
        }
    }
    markLightReach(relight.map, p);
}

// ---- Chunk preparation --------------------------------------------------------------------

void prepareChunk(LightingState& lighting, ChunkMap& map, const FrameInputs& frame, Chunk& chunk,
                  int32_t cx, int32_t cy) {
    for (int32_t z = 0; z <= chunk.maxLevel && z < LEVELS; ++z) {
        LevelBlock& work = lighting.workingLevels[z];
        for (int32_t lx = 0; lx < CHUNK_SIZE; ++lx) {
            for (int32_t ly = 0; ly < CHUNK_SIZE; ++ly) {
                if (squareOf(chunk, lx, ly, z) == nullptr) continue;
                const size_t i = windowIndex(int64_t(cx) * CHUNK_SIZE + lx,
                                             int64_t(cy) * CHUNK_SIZE + ly, map.widthSquares);
                work.rawR[i] = work.rawG[i] = work.rawB[i] = 0;
                clearContributions(work.contributions, work.lists[i], ContributionList::Lights);
                work.flags[i] = uint8_t(work.flags[i] & ~FlagRoomLit);
            }
        }
    }
    // What the chunk receives here must be cleared by the next full relight.
    chunk.needsRelight = 1;

    const int64_t x0 = int64_t(chunk.chunkX) * CHUNK_SIZE;
    const int64_t y0 = int64_t(chunk.chunkY) * CHUNK_SIZE;
    const SquareRect box{x0, y0, x0 + CHUNK_SIZE, y0 + CHUNK_SIZE};
    const Relight relight{lighting, map, frame, false};
    for (const Light* light : lighting.stateLights) {
        const int64_t r = light->radius;
        if (light->x + r > box.x0 && light->x - r <= box.x1 && light->y + r > box.y0 &&
            light->y - r <= box.y1) {
            applyLight(relight, light, box);
        }
    }
    for (const RoomLight* roomLight : lighting.stateRoomLights) {
        markRoomLit(relight, roomLight, box);
    }
    for (const RoomLight* roomLight : lighting.stateRoomLights) {
        applyRoomLight(relight, roomLight, box);
    }
}

}  // namespace lumetra
