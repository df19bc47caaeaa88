// The step test: one step between neighbouring squares, with walls from the block mask, the
// curtains, doors, thumpables and windows on the edges, stairs and corner cutting.
#include "traversal/step_test.h"

#include "traversal/line_steps.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// The square at (dx, dy, dz) from `square`, or null; positions past the int32 range hold no
/// square.
const Square* neighbourOf(const ChunkMap& map, const Square* square, int32_t dx, int32_t dy,
                          int32_t dz) {
    const int64_t x = int64_t(square->x) + dx;
    const int64_t y = int64_t(square->y) + dy;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return nullptr;
    return squareAt(map, int32_t(x), int32_t(y), int32_t(square->z) + dz);
}

/// Folds one object into a same-level step's result; false when the object blocks the step.
bool passObject(const SquareObject* object, const Square* from, const Square* to, bool passDoors,
                StepResult& result) {
    const Crossing crossing = objectCrossing(object, from, to);
    if (crossing == Crossing::Blocks) {
        switch (object->type) {
            case SquareObjectType::Curtain:
            case SquareObjectType::Window:
                return false;
            case SquareObjectType::Door:
                return passDoors;
            case SquareObjectType::Thumpable:
                return passDoors || (object->flags & ObjBlocksSight) == 0;
        }
    }
    if (crossing == Crossing::PassesThrough) {
        if (object->type == SquareObjectType::Door) {
            result = (object->flags & ObjOpen) ? ThroughOpenDoor : ThroughClosedDoor;
        } else if (object->type == SquareObjectType::Window) {
            result = ThroughWindow;
        }
    }
    return true;
}

/// The edge objects of a same-level step from `square` to `target` (null when absent): those of
/// both squares, this square's first, each in list order.
StepResult levelObjects(const Square* square, const Square* target, bool passDoors) {
    StepResult result = Clear;
    if (target == nullptr || target->z != square->z) return result;
    for (const auto& object : square->objects) {
        if (!passObject(object.get(), square, target, passDoors, result)) return Blocked;
    }
    for (const auto& object : target->objects) {
        if (!passObject(object.get(), square, target, passDoors, result)) return Blocked;
    }
    return result;
}

/// The straight test of a same-level step from `square` toward (dx, dy), whose target the caller
/// has looked up: a wall bit blocks whatever the objects say.
StepResult levelStep(const Square* square, const Square* target, int32_t dx, int32_t dy,
                     bool passDoors) {
    if (square->blockMask & stepBit(dx, dy, 0)) return Blocked;
    return levelObjects(square, target, passDoors);
}

/// cornerTest for a same-level diagonal step whose neighbours are known: `alongX` at (dx, 0),
/// `alongY` at (0, dy) and `target` at (dx, dy) from `square`, each null when absent.
StepResult levelCorner(const Square* square, const Square* alongX, const Square* alongY,
                       const Square* target, int32_t dx, int32_t dy, bool passDoors) {
    const StepResult e = levelStep(square, alongX, dx, 0, passDoors);
    if (e == Blocked) return Blocked;
    const StepResult f = levelStep(square, alongY, 0, dy, passDoors);
    if (f == Blocked) return Blocked;
    if (e == ThroughWindow || f == ThroughWindow) return ThroughWindow;
    return levelStep(square, target, dx, dy, passDoors);
}

/// The corner rule for a same-level diagonal step. Both ends share the two side squares, so the
/// step looks up four squares instead of seven; the result is that of the general rule.
StepResult levelDiagonal(const ChunkMap& map, const Square* square, int32_t dx, int32_t dy,
                         bool passDoors) {
    const Square* alongX = neighbourOf(map, square, dx, 0, 0);
    const Square* alongY = neighbourOf(map, square, 0, dy, 0);
    const Square* target = neighbourOf(map, square, dx, dy, 0);
    const StepResult r = levelCorner(square, alongX, alongY, target, dx, dy, passDoors);
    if (r == Blocked) return Blocked;
    if (target == nullptr) return r;
    // Seen from the target, its side squares are found from its own coordinates: they are the
    // same two squares whenever its coordinates are where it was found.
    if (int64_t(target->x) != int64_t(square->x) + dx ||
        int64_t(target->y) != int64_t(square->y) + dy || target->z != square->z) {
        return cornerTest(map, target, -dx, -dy, 0, passDoors);
    }
    const Square* back = neighbourOf(map, target, -dx, -dy, 0);
    return levelCorner(target, alongY, alongX, back, -dx, -dy, passDoors);
}

}  // namespace

Crossing objectCrossing(const SquareObject* object, const Square* a, const Square* b) {
    if (a->z != b->z) return Crossing::None;
    const uint32_t f = object->flags;
    const SquareObjectType type = object->type;
    if (type == SquareObjectType::Thumpable && (f & ObjIgnored)) return Crossing::None;

    // The object separates its square from the up/down neighbour (y axis) or from the
    // left/right one (x axis). An open door or thumpable stands on its other edge.
    bool acrossY = (f & ObjUpEdge) != 0;
    if (type == SquareObjectType::Door || type == SquareObjectType::Thumpable) {
        acrossY = acrossY != ((f & ObjOpen) != 0);
    }
    const int32_t from = acrossY ? a->y : a->x;
    const int32_t to = acrossY ? b->y : b->x;
    if (from == to) return Crossing::None;
    const bool towardSmaller = to < from;
    const bool fromOwnSquare = a == object->square;

    bool crosses;
    if (type == SquareObjectType::Curtain) {
        // A curtain on the left or up edge is crossed leaving its square toward smaller values;
        // one on the right or down edge is crossed entering its square toward smaller values.
        const bool nearSide = (f & (CurtainLeft | CurtainUp)) != 0;
        const bool farSide = (f & (CurtainRight | CurtainDown)) != 0;
        crosses = fromOwnSquare ? (towardSmaller == nearSide) : (towardSmaller == farSide);
    } else {
        // Doors, thumpables and windows stand on the near (left or up) edge of their square.
        crosses = fromOwnSquare ? towardSmaller : !towardSmaller;
    }
    if (!crosses) return Crossing::None;

    switch (type) {
        case SquareObjectType::Curtain:
            return (f & ObjOpen) ? Crossing::None : Crossing::Blocks;
        case SquareObjectType::Door:
            return (f & ObjSeeThrough) ? Crossing::PassesThrough : Crossing::Blocks;
        case SquareObjectType::Thumpable:
            return Crossing::Blocks;
        case SquareObjectType::Window:
            return (f & ObjBlocksSight) ? Crossing::Blocks : Crossing::PassesThrough;
    }
    return Crossing::None;
}

StepResult stepTest(const ChunkMap& map, const Square* square, int32_t dx, int32_t dy, int32_t dz,
                    bool checkCorners, bool passDoors) {
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || dz < -1 || dz > 1) return Blocked;

    // Stairs: a step up with a horizontal part from a square that links up is a same-level step
    // from the square above it; a step down onto a square that links up is a same-level step
    // from this square. Either applies once.
    const bool horizontal = dx != 0 || dy != 0;
    if ((square->flags & LinksUp) && dz == 1) {
        if (horizontal) {
            const Square* above = squareAt(map, square->x, square->y, int32_t(square->z) + 1);
            if (above != nullptr) {
                square = above;
                dz = 0;
            }
        }
    } else if (dz == -1 && horizontal) {
        const Square* below = neighbourOf(map, square, dx, dy, -1);
        if (below != nullptr && (below->flags & LinksUp)) dz = 0;
    }

    // Corners: a diagonal step must pass both of its straight parts, tested from each end. The
    // corner rule decides the step; the square's own mask was tested inside it.
    if (checkCorners && dx != 0 && dy != 0) {
        if (dz == 0) return levelDiagonal(map, square, dx, dy, passDoors);
        const StepResult r = cornerTest(map, square, dx, dy, dz, passDoors);
        if (r == Blocked) return Blocked;
        const Square* target = neighbourOf(map, square, dx, dy, dz);
        if (target == nullptr) return r;
        return cornerTest(map, target, -dx, -dy, -dz, passDoors);
    }

    // A wall bit blocks whatever the objects say, so it is tested before any lookup; objects
    // stand on same-level edges only.
    if (square->blockMask & stepBit(dx, dy, dz)) return Blocked;
    if (dz != 0) return Clear;
    return levelObjects(square, neighbourOf(map, square, dx, dy, 0), passDoors);
}

StepResult lineStepWorkedOut(const ChunkMap& map, const Square* cur, size_t i, const Square* prev,
                             bool passDoors) {
    const int32_t dx = stepOffset(prev->x, cur->x);
    const int32_t dy = stepOffset(prev->y, cur->y);
    const int32_t dz = int32_t(prev->z) - cur->z;
    const bool near = dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
    const int slot = near ? STEP_SLOT[dy + 1][dx + 1] : -1;
    if (passDoors || dz != 0 || slot < 0) return stepTest(map, cur, dx, dy, dz, true, passDoors);
    uint32_t& memo = map.cells[cur->z].steps[i];
    const uint32_t nibble = (memo >> (4 * slot)) & 0xFu;
    if (nibble & STEP_KNOWN) return static_cast<StepResult>(nibble & 0x7u);
    const StepResult r = stepTest(map, cur, dx, dy, 0, true, false);
    memo |= (STEP_KNOWN | uint32_t(r)) << (4 * slot);
    return r;
}

StepResult cornerTest(const ChunkMap& map, const Square* square, int32_t dx, int32_t dy, int32_t dz,
                      bool passDoors) {
    const StepResult e = stepTest(map, square, dx, 0, dz, false, passDoors);
    if (e == Blocked) return Blocked;
    const StepResult f = stepTest(map, square, 0, dy, dz, false, passDoors);
    if (f == Blocked) return Blocked;
    if (e == ThroughWindow || f == ThroughWindow) return ThroughWindow;
    return stepTest(map, square, dx, dy, dz, false, passDoors);
}

}  // namespace lumetra
