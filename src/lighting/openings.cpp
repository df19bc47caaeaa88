// Shining through openings. Rays are ordinary line walks; their visitors light the squares
// the walk reaches:
//   ShineInVisitor     - outdoor ambient light into a room (every square the ray passes);
//   ShineOutVisitor    - room light out of a side, until the ray comes back into the room;
//   ShineCornerVisitor - room light around a corner, squares diagonal to it only, each once.
#include "lighting/openings.h"

#include <cmath>

#include "core/numeric.h"
#include "core/wrap.h"
#include "lighting/contributions.h"
#include "lighting/frame_inputs.h"
#include "lighting/lighting_state.h"
#include "lights/light.h"
#include "traversal/line_walk.h"
#include "world/chunk_map.h"

namespace lumetra {

namespace {

constexpr int32_t RAY_LENGTH = 5;

bool belongsToRoom(const Square* square, const RoomLight* roomLight) {
    return square->buildingId == roomLight->buildingId && square->roomId == roomLight->roomId;
}

int64_t absDiff(int64_t a, int64_t b) {
    return a > b ? a - b : b - a;
}

/// Falloff over the 5 squares of a ray by Manhattan distance: (1 - (a + b) / 5)^2.
float manhattanFalloff(int64_t a, int64_t b) {
    const float t = 1.0f - static_cast<float>(a + b) / 5.0f;
    return t * t;
}

/// Adds a colour (0..1 per component before x 255) to a square and records the opening.
void addOpeningLight(const Relight& relight, const Square* square, uint16_t i, int32_t ox,
                     int32_t oy, int32_t oz, float red, float green, float blue) {
    LevelBlock& work = relight.lighting.workingLevels[square->z];
    work.rawR[i] = addToByte(work.rawR[i], red * 255.0f);
    work.rawG[i] = addToByte(work.rawG[i], green * 255.0f);
    work.rawB[i] = addToByte(work.rawB[i], blue * 255.0f);
    addContribution(work.contributions, work.lists[i], ContributionList::Lights, -1, ox, oy, oz,
                    RAY_LENGTH, red, green, blue, KindLight);
}

/// Whether a room light already lights the square (its own room's light keeps other rooms'
/// light shining out from adding to it).
bool roomLitSquare(const Relight& relight, const Square* square, uint16_t i) {
    return (relight.lighting.workingLevels[square->z].flags[i] & FlagRoomLit) != 0;
}

/// The room colour at falloff f, one component.
inline float roomComponent(float base, float f) {
    return (base * f) * 2.0f;
}

/// Shines room light at falloff f onto a square.
void addRoomOpeningLight(const Relight& relight, const Square* square, uint16_t i, int32_t ox,
                         int32_t oy, int32_t oz, float f) {
    addOpeningLight(relight, square, i, ox, oy, oz, roomComponent(ROOM_LIGHT_COLOUR.red, f),
                    roomComponent(ROOM_LIGHT_COLOUR.green, f),
                    roomComponent(ROOM_LIGHT_COLOUR.blue, f));
}

class ShineInVisitor : public LosVisitor {
public:
    ShineInVisitor(const Relight& relight, const SquareRect& area)
        : relight_(relight), area_(area) {}

    void visit(int32_t ox, int32_t oy, int32_t oz, const Square* square) override {
        if (square->x == ox && square->y == oy && square->z == oz) return;
        if (!area_.contains(square->x, square->y)) return;
        const uint16_t i = windowIndexOf(relight_.map, square);
        const float f = manhattanFalloff(absDiff(square->x, ox), absDiff(square->y, oy));
        const FrameInputs& frame = relight_.frame;
        const float base = frame.scalar0 * 0.8f;
        const float frameColour[3] = {frame.colour.red, frame.colour.green, frame.colour.blue};
        float colour[3];
        for (int c = 0; c < 3; ++c) {
            colour[c] = ((((base * frameColour[c]) * 0.7f) * 2.0f) * f) * 2.0f;
        }
        addOpeningLight(relight_, square, i, ox, oy, oz, colour[0], colour[1], colour[2]);
    }

private:
    const Relight& relight_;
    const SquareRect& area_;
};

class ShineOutVisitor : public LosVisitor {
public:
    ShineOutVisitor(const Relight& relight, const RoomLight* roomLight, const SquareRect& area)
        : relight_(relight), roomLight_(roomLight), area_(area) {}

    bool stopped = false;

    void visit(int32_t ox, int32_t oy, int32_t oz, const Square* square) override {
        if (belongsToRoom(square, roomLight_)) {
            if (square->x != ox || square->y != oy) stopped = true;
            return;
        }
        if (stopped || !area_.contains(square->x, square->y)) return;
        const uint16_t i = windowIndexOf(relight_.map, square);
        if (roomLitSquare(relight_, square, i)) return;
        const float f = manhattanFalloff(absDiff(square->x, ox), absDiff(square->y, oy));
        addRoomOpeningLight(relight_, square, i, ox, oy, oz, f);
    }

private:
    const Relight& relight_;
    const RoomLight* roomLight_;
    const SquareRect& area_;
};

class ShineCornerVisitor : public LosVisitor {
public:
    ShineCornerVisitor(const Relight& relight, const RoomLight* roomLight, const SquareRect& area)
        : relight_(relight), roomLight_(roomLight), area_(area) {}

    void visit(int32_t ox, int32_t oy, int32_t oz, const Square* square) override {
        if (belongsToRoom(square, roomLight_) || square->x == ox || square->y == oy) return;
        if (!area_.contains(square->x, square->y)) return;
        const uint16_t i = windowIndexOf(relight_.map, square);
        if (roomLitSquare(relight_, square, i)) return;
        const int64_t a = absDiff(square->x, ox);
        const int64_t b = absDiff(square->y, oy);
        if (a < 1 || a > RAY_LENGTH || b < 1 || b > RAY_LENGTH) return;
        uint8_t& seen = visited_[(a - 1) * RAY_LENGTH + (b - 1)];
        if (seen != 0) return;
        seen = 1;
        const float dist = minOf(std::sqrt(static_cast<float>(a * a + b * b)), 5.0f);
        const float t = 1.0f - dist / 5.0f;
        addRoomOpeningLight(relight_, square, i, ox, oy, oz, t * t);
    }

private:
    const Relight& relight_;
    const RoomLight* roomLight_;
    const SquareRect& area_;
    uint8_t visited_[RAY_LENGTH * RAY_LENGTH] = {};
};

/// Casts one ray on the room's level; targets beyond the coordinate range are not walked.
void castRay(const ChunkMap& map, int64_t x, int64_t y, int32_t z, int64_t tx, int64_t ty,
             LosVisitor& visitor) {
    if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX) return;
    walkLine(map, int32_t(x), int32_t(y), z, int32_t(tx), int32_t(ty), z, false, MAX_WINDOW_GAP,
             visitor);
}

/// The strip clipped to the window: squares outside it do not exist.
SquareRect clipToWindow(const ChunkMap& map, int64_t xa, int64_t xb, int64_t ya, int64_t yb) {
    const SquareRect window = windowRect(map);
    return {xa > window.x0 ? xa : window.x0, ya > window.y0 ? ya : window.y0,
            xb < window.x1 ? xb : window.x1, yb < window.y1 ? yb : window.y1};
}

}  // namespace

void shineIn(const Relight& relight, const RoomLight* roomLight, int64_t xa, int64_t xb, int64_t ya,
             int64_t yb, int32_t dx, int32_t dy, const SquareRect& area) {
    const ChunkMap& map = relight.map;
    const SquareRect strip = clipToWindow(map, xa, xb, ya, yb);
    ShineInVisitor visitor(relight, area);
    for (int64_t y = strip.y0; y < strip.y1; ++y) {
        for (int64_t x = strip.x0; x < strip.x1; ++x) {
            const Square* origin = squareAt(map, int32_t(x), int32_t(y), roomLight->z);
            if (origin == nullptr || origin->roomId != -1) continue;
            castRay(map, x, y, roomLight->z, x + dx, y + dy, visitor);
        }
    }
}

void shineOut(const Relight& relight, const RoomLight* roomLight, int64_t xa, int64_t xb,
              int64_t ya, int64_t yb, int32_t dx, int32_t dy, const SquareRect& area) {
    const ChunkMap& map = relight.map;
    const SquareRect strip = clipToWindow(map, xa, xb, ya, yb);
    ShineOutVisitor visitor(relight, roomLight, area);
    for (int64_t y = strip.y0; y < strip.y1; ++y) {
        for (int64_t x = strip.x0; x < strip.x1; ++x) {
            if (squareAt(map, int32_t(x), int32_t(y), roomLight->z) == nullptr) continue;
            visitor.stopped = false;
            castRay(map, x, y, roomLight->z, x + dx, y + dy, visitor);
        }
    }
}

void shineCorner(const Relight& relight, const RoomLight* roomLight, int64_t x, int64_t y,
                 int32_t corner, const SquareRect& area) {
    const ChunkMap& map = relight.map;
    if (!windowRect(map).contains(x, y)) return;
    const Square* origin = squareAt(map, int32_t(x), int32_t(y), roomLight->z);
    if (origin == nullptr) return;
    // The square beyond the corner's outer edge (up for corners 0 and 1, down for 2 and 3).
    const int32_t outsideY = wrap32(int64_t(origin->y) + (corner <= 1 ? -1 : 1));
    const Square* outside = squareAt(map, origin->x, outsideY, origin->z);
    if (outside != nullptr && belongsToRoom(outside, roomLight)) return;

    // Targets along the two outer edges of the 5 x 5 block diagonal to the corner.
    int64_t targets[10][2];
    for (int k = 0; k < 5; ++k) {
        const int64_t up = k - 5;    // -5 .. -1
        const int64_t down = 5 - k;  // 5 .. 1
        switch (corner) {
            case 0:
                targets[k][0] = x - 5, targets[k][1] = y + up;
                targets[k + 5][0] = x + up, targets[k + 5][1] = y - 5;
                break;
            case 1:
                targets[k][0] = x + 5, targets[k][1] = y + up;
                targets[k + 5][0] = x + down, targets[k + 5][1] = y - 5;
                break;
            case 2:
                targets[k][0] = x + 5, targets[k][1] = y + down;
                targets[k + 5][0] = x + down, targets[k + 5][1] = y + 5;
                break;
            default:
                targets[k][0] = x - 5, targets[k][1] = y + down;
                targets[k + 5][0] = x + up, targets[k + 5][1] = y + 5;
                break;
        }
    }
    ShineCornerVisitor visitor(relight, roomLight, area);
    for (const auto& target : targets) {
        castRay(map, x, y, roomLight->z, target[0], target[1], visitor);
    }
}

}  // namespace lumetra
