// The step test: one step between neighbouring squares, with walls from the block mask, the
// curtains, doors, thumpables and windows on the edges, stairs and corner cutting.
#include "traversal/step_test.h"

#include "state/player_state.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// The square at (dx, dy, dz) from `square`, or null; positions past the int32 range hold no
/// square.
const Square* neighbourOf(const PlayerState* state, const Square* square, int32_t dx, int32_t dy,
                          int32_t dz) {
    const int64_t x = int64_t(square->x) + dx;
    const int64_t y = int64_t(square->y) + dy;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return nullptr;
    return squareAt(state, int32_t(x), int32_t(y), int32_t(square->z) + dz);
}

/// Folds one object into a same-level step's result; false when the object blocks the step.
bool passObject(const SquareObject* object, const Square* from, const Square* to, bool passDoors,
                StepResult& result) {
    const int k = objectCrossing(object, from, to);
    if (k == 1) {
        switch (object->type) {
            case Curtain:
            case Window:
                return false;
            case Door:
                return passDoors;
            case Thumpable:
                return passDoors || (object->flags & ObjBlocksSight) == 0;
            default:
                return true;
        }
    }
    if (k == 2) {
        if (object->type == Door) {
            result = (object->flags & ObjOpen) ? ThroughOpenDoor : ThroughClosedDoor;
        } else if (object->type == Window) {
            result = ThroughWindow;
        }
    }
    return true;
}

/// The straight test of a same-level step from `square` toward (dx, dy), whose target the caller
/// has looked up (null when absent): what stepTest does for dz = 0 without corner checks.
StepResult levelStep(const Square* square, const Square* target, int32_t dx, int32_t dy,
                     bool passDoors) {
    // A wall bit blocks whatever the objects say.
    if (square->blockMask & stepBit(dx, dy, 0)) return Blocked;
    // The objects of both squares, this square's first, each in list order.
    StepResult result = Clear;
    if (target != nullptr && target->z == square->z) {
        for (const SquareObject* object : square->objects) {
            if (!passObject(object, square, target, passDoors, result)) return Blocked;
        }
        for (const SquareObject* object : target->objects) {
            if (!passObject(object, square, target, passDoors, result)) return Blocked;
        }
    }
    return result;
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
StepResult levelDiagonal(const PlayerState* state, const Square* square, int32_t dx, int32_t dy,
                         bool passDoors) {
    const Square* alongX = neighbourOf(state, square, dx, 0, 0);
    const Square* alongY = neighbourOf(state, square, 0, dy, 0);
    const Square* target = neighbourOf(state, square, dx, dy, 0);
    const StepResult r = levelCorner(square, alongX, alongY, target, dx, dy, passDoors);
    if (r == Blocked) return Blocked;
    if (target == nullptr) return r;
    // Seen from the target, its side squares are found from its own coordinates: they are the
    // same two squares whenever its coordinates are where it was found.
    if (int64_t(target->x) != int64_t(square->x) + dx ||
        int64_t(target->y) != int64_t(square->y) + dy || target->z != square->z) {
        return cornerTest(state, target, -dx, -dy, 0, passDoors);
    }
    const Square* back = neighbourOf(state, target, -dx, -dy, 0);
    return levelCorner(target, alongY, alongX, back, -dx, -dy, passDoors);
}

}  // namespace

int objectCrossing(const SquareObject* object, const Square* a, const Square* b) {
    if (a->z != b->z) return 0;
    const uint32_t f = object->flags;
    const int32_t type = object->type;
    if (type == Thumpable && (f & ObjIgnored)) return 0;

    // The object separates its square from the up/down neighbour (y axis) or from the
    // left/right one (x axis). An open door or thumpable stands on its other edge.
    bool acrossY = (f & ObjUpEdge) != 0;
    if (type == Door || type == Thumpable) acrossY = acrossY != ((f & ObjOpen) != 0);
    const int32_t from = acrossY ? a->y : a->x;
    const int32_t to = acrossY ? b->y : b->x;
    if (from == to) return 0;
    const bool towardSmaller = to < from;
    const bool fromOwnSquare = a == object->square;

    bool crosses;
    if (type == Curtain) {
        // A curtain on the left or up edge is crossed leaving its square toward smaller values;
        // one on the right or down edge is crossed entering its square toward smaller values.
        const bool nearSide = (f & (CurtainLeft | CurtainUp)) != 0;
        const bool farSide = (f & (CurtainRight | CurtainDown)) != 0;
        crosses = fromOwnSquare ? (towardSmaller == nearSide) : (towardSmaller == farSide);
    } else {
        // Doors, thumpables and windows stand on the near (left or up) edge of their square.
        crosses = fromOwnSquare ? towardSmaller : !towardSmaller;
    }
    if (!crosses) return 0;

    switch (type) {
        case Curtain:
            return (f & ObjOpen) ? 0 : 1;
        case Door:
            return (f & ObjSeeThrough) ? 2 : 1;
        case Thumpable:
            return 1;
        case Window:
            return (f & ObjBlocksSight) ? 1 : 2;
        default:
            return 0;
    }
}

StepResult stepTest(const PlayerState* state, const Square* square, int32_t dx, int32_t dy,
                    int32_t dz, bool checkCorners, bool passDoors) {
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || dz < -1 || dz > 1) return Blocked;

    // Stairs: a step up with a horizontal part from a square that links up is a same-level step
    // from the square above it; a step down onto a square that links up is a same-level step
    // from this square. Either applies once.
    const bool horizontal = dx != 0 || dy != 0;
    if ((square->flags & LinksUp) && dz == 1) {
        if (horizontal) {
            const Square* above = squareAt(state, square->x, square->y, int32_t(square->z) + 1);
            if (above != nullptr) {
                square = above;
                dz = 0;
            }
        }
    } else if (dz == -1 && horizontal) {
        const Square* below = neighbourOf(state, square, dx, dy, -1);
        if (below != nullptr && (below->flags & LinksUp)) dz = 0;
    }

    // Corners: a diagonal step must pass both of its straight parts, tested from each end. The
    // corner rule decides the step; the square's own mask was tested inside it.
    if (checkCorners && dx != 0 && dy != 0) {
        if (dz == 0) return levelDiagonal(state, square, dx, dy, passDoors);
        const StepResult r = cornerTest(state, square, dx, dy, dz, passDoors);
        if (r == Blocked) return Blocked;
        const Square* target = neighbourOf(state, square, dx, dy, dz);
        if (target == nullptr) return r;
        return cornerTest(state, target, -dx, -dy, -dz, passDoors);
    }

    // A wall bit blocks whatever the objects say, so it is tested before any lookup.
    if (square->blockMask & stepBit(dx, dy, dz)) return Blocked;

    // Straight test: the objects of both squares, this square's first, each in list order.
    StepResult result = Clear;
    if (dz == 0) {
        const Square* target = neighbourOf(state, square, dx, dy, 0);
        if (target != nullptr && target->z == square->z) {
            for (const SquareObject* object : square->objects) {
                if (!passObject(object, square, target, passDoors, result)) return Blocked;
            }
            for (const SquareObject* object : target->objects) {
                if (!passObject(object, square, target, passDoors, result)) return Blocked;
            }
        }
    }
    return result;
}

StepResult cornerTest(const PlayerState* state, const Square* square, int32_t dx, int32_t dy,
                      int32_t dz, bool passDoors) {
    const StepResult e = stepTest(state, square, dx, 0, dz, false, passDoors);
    if (e == Blocked) return Blocked;
    const StepResult f = stepTest(state, square, 0, dy, dz, false, passDoors);
    if (f == Blocked) return Blocked;
    if (e == ThroughWindow || f == ThroughWindow) return ThroughWindow;
    return stepTest(state, square, dx, dy, dz, false, passDoors);
}

}  // namespace lumetra
