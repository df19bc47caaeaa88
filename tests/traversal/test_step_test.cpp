// The step test: edge objects, block-mask bits, stairs and corner cutting.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "traversal/step_test.h"
#include "traversal_world.h"

namespace lumetra::test {
namespace {

// Step offsets around a square on one level: the four straight ones first.
constexpr int kDirs[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

/// A 3 x 3 patch of squares centred on (5, 5), on level 0, in a 20 x 20 window.
class StepTestWorld : public ::testing::Test {
protected:
    StepTestWorld() {
        world.fill(4, 4, 6, 6, 0);
        centre = world.at(5, 5, 0);
    }

    StepResult step(const Square* from, int dx, int dy, int dz, bool checkCorners = true,
                    bool passDoors = false) {
        return stepTest(world.map, from, dx, dy, dz, checkCorners, passDoors);
    }

    TraversalWorld world{0, 0, 2, 2};
    Square* centre = nullptr;
};

// ---------------------------------------------------------------------------------------------
// objectCrossing

/// objectCrossing as the numbers the step rule is written in: 0 none, 1 blocks, 2 passes.
int crossingCode(const SquareObject* object, const Square* a, const Square* b) {
    return static_cast<int>(objectCrossing(object, a, b));
}

/// The edge an object stands on, told geometrically: the axis the edge cuts (0 x, 1 y) and the
/// side of its square (-1 left/up, +1 right/down).
struct Edge {
    int axis;
    int side;
};

Edge edgeOf(SquareObjectType type, uint16_t flags) {
    const bool up = flags & ObjUpEdge;
    const bool open = flags & ObjOpen;
    switch (type) {
        case Door:
        case Thumpable:
            return {(up != open) ? 1 : 0, -1};
        case Window:
            return {up ? 1 : 0, -1};
        default:  // a curtain on one named edge
            if (flags & CurtainLeft) return {0, -1};
            if (flags & CurtainUp) return {1, -1};
            if (flags & CurtainRight) return {0, +1};
            return {1, +1};
    }
}

/// What crossing the object means: 1 blocks, 2 passes through, 0 no effect.
int crossingResult(SquareObjectType type, uint16_t flags) {
    switch (type) {
        case Curtain:
            return (flags & ObjOpen) ? 0 : 1;
        case Door:
            return (flags & ObjSeeThrough) ? 2 : 1;
        case Thumpable:
            return (flags & ObjIgnored) ? 0 : 1;
        default:
            return (flags & ObjBlocksSight) ? 1 : 2;
    }
}

/// The step between the object's square and `other` crosses the edge when `other` lies on the
/// edge's side along its axis.
int expectedCrossing(const SquareObject& object, const Square& other) {
    const Edge edge = edgeOf(object.type, object.flags);
    const Square& own = *object.square;
    const int32_t along = edge.axis == 0 ? other.x - own.x : other.y - own.y;
    return along == edge.side ? crossingResult(object.type, object.flags) : 0;
}

/// Every object configuration the four squareAdd methods can produce (curtains on one edge).
std::vector<std::pair<SquareObjectType, uint16_t>> allObjectConfigs() {
    std::vector<std::pair<SquareObjectType, uint16_t>> configs;
    for (int bits = 0; bits < 16; ++bits) {
        const bool b0 = bits & 1, b1 = bits & 2, b2 = bits & 4, b3 = bits & 8;
        configs.push_back({Door, doorFlags(b0, b1, b2)});
        configs.push_back({Thumpable, thumpableFlags(b0, b1, b2, b3)});
        configs.push_back({Window, windowFlags(b0, b1, b2)});
    }
    for (int32_t edges : {0x04, 0x08, 0x10, 0x20}) {
        configs.push_back({Curtain, curtainFlags(edges, false)});
        configs.push_back({Curtain, curtainFlags(edges, true)});
    }
    return configs;
}

TEST_F(StepTestWorld, EveryObjectIsCrossedExactlyByStepsOverItsEdgeInBothDirections) {
    for (auto [type, flags] : allObjectConfigs()) {
        SquareObject object;
        object.square = centre;
        object.type = type;
        object.flags = flags;
        for (const auto& d : kDirs) {
            const Square* other = world.at(5 + d[0], 5 + d[1], 0);
            const int expected = expectedCrossing(object, *other);
            SCOPED_TRACE(::testing::Message()
                         << "type " << static_cast<int>(type) << " flags 0x" << std::hex << flags
                         << std::dec << " toward (" << d[0] << ", " << d[1] << ")");
            EXPECT_EQ(crossingCode(&object, centre, other), expected);
            EXPECT_EQ(crossingCode(&object, other, centre), expected);
        }
    }
}

TEST_F(StepTestWorld, ObjectsAreNeverCrossedBetweenLevels) {
    Square* above = world.add(4, 5, 1);
    for (auto [type, flags] : allObjectConfigs()) {
        SquareObject object;
        object.square = centre;
        object.type = type;
        object.flags = flags;
        EXPECT_EQ(crossingCode(&object, centre, above), 0);
        EXPECT_EQ(crossingCode(&object, above, centre), 0);
    }
}

TEST_F(StepTestWorld, OpenDoorOrThumpableMovesToTheOtherEdgeButAnOpenWindowDoesNot) {
    const Square* left = world.at(4, 5, 0);
    const Square* up = world.at(5, 4, 0);
    SquareObject door{centre, Door, doorFlags(true, false, false)};
    EXPECT_EQ(crossingCode(&door, up, centre), 1);
    EXPECT_EQ(crossingCode(&door, left, centre), 0);
    door.flags = doorFlags(true, true, false);
    EXPECT_EQ(crossingCode(&door, up, centre), 0);
    EXPECT_EQ(crossingCode(&door, left, centre), 1);

    SquareObject thumpable{centre, Thumpable, thumpableFlags(false, true, true, false)};
    EXPECT_EQ(crossingCode(&thumpable, centre, up), 1);
    EXPECT_EQ(crossingCode(&thumpable, centre, left), 0);

    SquareObject window{centre, Window, windowFlags(false, true, false)};
    EXPECT_EQ(crossingCode(&window, centre, left), 2);
    EXPECT_EQ(crossingCode(&window, centre, up), 0);
}

TEST_F(StepTestWorld, CurtainEdgesDecideWhichSideOfItsSquareIsCovered) {
    const Square* right = world.at(6, 5, 0);
    const Square* down = world.at(5, 6, 0);
    const Square* left = world.at(4, 5, 0);
    SquareObject curtain{centre, Curtain, curtainFlags(0x10, false)};  // right edge
    EXPECT_EQ(crossingCode(&curtain, centre, right), 1);
    EXPECT_EQ(crossingCode(&curtain, right, centre), 1);
    EXPECT_EQ(crossingCode(&curtain, left, centre), 0);
    curtain.flags = curtainFlags(0x20, false);  // down edge
    EXPECT_EQ(crossingCode(&curtain, down, centre), 1);
    EXPECT_EQ(crossingCode(&curtain, right, centre), 0);
    curtain.flags = curtainFlags(0x20, true);
    EXPECT_EQ(crossingCode(&curtain, down, centre), 0);
}

TEST_F(StepTestWorld, IgnoredThumpableIsNeverCrossedWhateverItsOtherBits) {
    const Square* left = world.at(4, 5, 0);
    const Square* up = world.at(5, 4, 0);
    for (int bits = 0; bits < 8; ++bits) {
        SquareObject t{centre, Thumpable, thumpableFlags(bits & 1, bits & 2, bits & 4, true)};
        EXPECT_EQ(crossingCode(&t, centre, left), 0);
        EXPECT_EQ(crossingCode(&t, up, centre), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Objects in the straight test

/// What a straight step over one object yields, by the rules of the step test.
StepResult expectedStraightStep(int crossing, SquareObjectType type, uint16_t flags,
                                bool passDoors) {
    if (crossing == 1) {
        if (type == Curtain || type == Window) return Blocked;
        if (type == Door && !passDoors) return Blocked;
        if (type == Thumpable && (flags & ObjBlocksSight) && !passDoors) return Blocked;
        return Clear;
    }
    if (crossing == 2) {
        if (type == Door) return (flags & ObjOpen) ? ThroughOpenDoor : ThroughClosedDoor;
        return ThroughWindow;
    }
    return Clear;
}

TEST_F(StepTestWorld, EveryObjectOnEverySquareOfAPatchAffectsOnlyTheStepsOverItsEdge) {
    // One object at a time on each square of the 3 x 3 patch; every step between two squares
    // of the patch, without corner checks, in both directions and with passDoors either way.
    for (auto [type, flags] : allObjectConfigs()) {
        for (int ox = 4; ox <= 6; ++ox) {
            for (int oy = 4; oy <= 6; ++oy) {
                Square* holder = world.at(ox, oy, 0);
                SquareObject* object = TraversalWorld::addObject(holder, type, flags);
                for (int ax = 4; ax <= 6; ++ax) {
                    for (int ay = 4; ay <= 6; ++ay) {
                        for (const auto& d : kDirs) {
                            const Square* from = world.at(ax, ay, 0);
                            const Square* to = world.at(ax + d[0], ay + d[1], 0);
                            if (to == nullptr) continue;
                            int crossing = 0;
                            if (from == holder) crossing = expectedCrossing(*object, *to);
                            if (to == holder) crossing = expectedCrossing(*object, *from);
                            for (bool passDoors : {false, true}) {
                                SCOPED_TRACE(::testing::Message()
                                             << "type " << static_cast<int>(type) << " flags 0x"
                                             << std::hex << flags << std::dec << " on (" << ox
                                             << ", " << oy << ") step (" << ax << ", " << ay
                                             << ") + (" << d[0] << ", " << d[1] << ") passDoors "
                                             << passDoors);
                                EXPECT_EQ(step(from, d[0], d[1], 0, false, passDoors),
                                          expectedStraightStep(crossing, type, flags, passDoors));
                            }
                        }
                    }
                }
                holder->objects.pop_back();  // frees the object
            }
        }
    }
}

TEST_F(StepTestWorld, SolidDoorOnTheUpEdgeBlocksEntryFromAboveUntilOpened) {
    const Square* up = world.at(5, 4, 0);
    SquareObject* door = TraversalWorld::addDoor(centre, true, false, false);
    EXPECT_EQ(step(up, 0, 1, 0), Blocked);
    EXPECT_EQ(step(centre, 0, -1, 0), Blocked);
    door->flags = doorFlags(true, true, false);  // open: now on the left edge
    EXPECT_EQ(step(up, 0, 1, 0), Clear);
    EXPECT_EQ(step(centre, -1, 0, 0), Blocked);
}

TEST_F(StepTestWorld, LaterObjectOnTheSameEdgeOverwritesTheEarlierPassThroughResult) {
    TraversalWorld::addDoor(centre, false, false, true);
    TraversalWorld::addWindow(centre, false, false, false);
    EXPECT_EQ(step(centre, -1, 0, 0), ThroughWindow);

    Square* right = world.at(6, 5, 0);
    TraversalWorld::addWindow(right, false, false, false);
    TraversalWorld::addDoor(right, false, false, true);
    EXPECT_EQ(step(centre, 1, 0, 0), ThroughClosedDoor);
    EXPECT_EQ(step(right, -1, 0, 0), ThroughClosedDoor);
}

TEST_F(StepTestWorld, ObjectsOfBothSquaresOfTheStepCount) {
    // A see-through door on the centre's left edge and a curtain on the left square's right
    // edge stand on the same edge; each is found from either end of the step.
    Square* left = world.at(4, 5, 0);
    TraversalWorld::addDoor(centre, false, false, true);
    EXPECT_EQ(step(left, 1, 0, 0), ThroughClosedDoor);
    EXPECT_EQ(step(centre, -1, 0, 0), ThroughClosedDoor);
    TraversalWorld::addCurtain(left, 0x10, false);
    EXPECT_EQ(step(left, 1, 0, 0), Blocked);
    EXPECT_EQ(step(centre, -1, 0, 0), Blocked);
}

// ---------------------------------------------------------------------------------------------
// Block mask and range

TEST_F(StepTestWorld, EachMaskBitBlocksExactlyTheStepTowardItsOffset) {
    for (int bit = 0; bit < 27; ++bit) {
        if (bit == 13) continue;
        centre->blockMask = 1u << bit;
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int own = (dx + 1) + 3 * (dy + 1) + 9 * (dz + 1);
                    if (own == 13) continue;
                    EXPECT_EQ(step(centre, dx, dy, dz, false), own == bit ? Blocked : Clear)
                        << "bit " << bit << " step (" << dx << ", " << dy << ", " << dz << ")";
                }
            }
        }
    }
}

TEST_F(StepTestWorld, WallBitOnTheTargetDoesNotBlockTheStepFromTheOrigin) {
    Square* right = world.at(6, 5, 0);
    TraversalWorld::wall(right, -1, 0, 0);
    EXPECT_EQ(step(centre, 1, 0, 0), Clear);
    EXPECT_EQ(step(right, -1, 0, 0), Blocked);
}

TEST_F(StepTestWorld, OffsetsBeyondOneSquareAreBlocked) {
    EXPECT_EQ(step(centre, -2, 0, 0), Blocked);
    EXPECT_EQ(step(centre, 2, 0, 0), Blocked);
    EXPECT_EQ(step(centre, 0, -2, 0), Blocked);
    EXPECT_EQ(step(centre, 0, 2, 0), Blocked);
    EXPECT_EQ(step(centre, 0, 0, 2), Blocked);
    EXPECT_EQ(step(centre, 0, 0, -2), Blocked);
    EXPECT_EQ(step(centre, INT32_MIN, INT32_MAX, 0), Blocked);
    EXPECT_EQ(step(centre, 0, 0, 0), Clear);
}

TEST_F(StepTestWorld, VerticalStepsDependOnlyOnTheUpAndDownBits) {
    world.add(5, 5, 1);
    centre->flags |= LinksUp;
    centre->blockMask = 0x07FFFFFFu & ~stepBit(0, 0, 1) & ~stepBit(0, 0, -1);
    EXPECT_EQ(step(centre, 0, 0, 1), Clear);
    EXPECT_EQ(step(centre, 0, 0, -1), Clear);
    centre->blockMask = stepBit(0, 0, 1);
    EXPECT_EQ(step(centre, 0, 0, 1), Blocked);
    centre->blockMask = stepBit(0, 0, -1);
    EXPECT_EQ(step(centre, 0, 0, -1), Blocked);
}

// ---------------------------------------------------------------------------------------------
// Stairs

TEST_F(StepTestWorld, StepUpFromALinkedSquareIsTestedFromTheSquareAbove) {
    Square* above = world.add(5, 5, 1);
    world.add(6, 5, 1);
    centre->flags |= LinksUp;
    TraversalWorld::wall(centre, 1, 0, 1);  // not consulted: the step starts above
    EXPECT_EQ(step(centre, 1, 0, 1), Clear);
    TraversalWorld::wall(above, 1, 0, 0);
    EXPECT_EQ(step(centre, 1, 0, 1), Blocked);

    above->blockMask = 0;
    TraversalWorld::addDoor(world.at(6, 5, 1), false, false, false);  // between the upper squares
    EXPECT_EQ(step(centre, 1, 0, 1), Blocked);
}

TEST_F(StepTestWorld, StepUpWithoutALinkOrWithoutASquareAboveUsesTheOwnDiagonalBit) {
    world.add(6, 5, 1);
    TraversalWorld::wall(centre, 1, 0, 1);
    EXPECT_EQ(step(centre, 1, 0, 1), Blocked);  // no link
    centre->flags |= LinksUp;                   // linked, but nothing above
    EXPECT_EQ(step(centre, 1, 0, 1), Blocked);
    centre->blockMask = 0;
    EXPECT_EQ(step(centre, 1, 0, 1), Clear);
}

TEST_F(StepTestWorld, StepDownOntoALinkedSquareIsASameLevelStep) {
    Square* upper = world.add(6, 5, 1);
    Square* below = world.at(5, 5, 0);
    TraversalWorld::wall(upper, -1, 0, -1);
    EXPECT_EQ(step(upper, -1, 0, -1), Blocked);  // below not linked: the diagonal bit decides
    below->flags |= LinksUp;
    EXPECT_EQ(step(upper, -1, 0, -1), Clear);
    TraversalWorld::wall(upper, -1, 0, 0);
    EXPECT_EQ(step(upper, -1, 0, -1), Blocked);
}

// ---------------------------------------------------------------------------------------------
// Corners

TEST_F(StepTestWorld, DiagonalStepIsBlockedWhenEitherStraightPartIsBlocked) {
    const int parts[2][2] = {{1, 0}, {0, 1}};
    for (const auto& part : parts) {
        centre->blockMask = stepBit(part[0], part[1], 0);
        EXPECT_EQ(step(centre, 1, 1, 0, false), Clear) << "diagonal bit clear";
        EXPECT_EQ(step(centre, 1, 1, 0, true), Blocked);
    }
    centre->blockMask = 0;
    Square* target = world.at(6, 6, 0);
    TraversalWorld::wall(target, -1, 0, 0);  // from the target's end
    EXPECT_EQ(step(centre, 1, 1, 0), Blocked);
    target->blockMask = stepBit(0, -1, 0);
    EXPECT_EQ(step(centre, 1, 1, 0), Blocked);
    target->blockMask = 0;
    EXPECT_EQ(step(centre, 1, 1, 0), Clear);
}

TEST_F(StepTestWorld, DiagonalStepIsBlockedByADoorInTheCorner) {
    TraversalWorld::addDoor(world.at(6, 5, 0), false, false, false);  // between centre and right
    EXPECT_EQ(step(centre, 1, 1, 0, false), Clear);
    EXPECT_EQ(step(centre, 1, 1, 0, true), Blocked);
    EXPECT_EQ(step(centre, 1, -1, 0, true), Blocked);
    EXPECT_EQ(step(centre, -1, 1, 0, true), Clear);
}

TEST_F(StepTestWorld, CornerResultFromTheStartIsReplacedByTheTestFromTheTarget) {
    // A window between the centre and its right neighbour lies on the diagonal's first straight
    // part seen from the centre, but on neither straight part seen from the target.
    TraversalWorld::addWindow(world.at(6, 5, 0), false, false, false);
    EXPECT_EQ(step(centre, 1, 1, 0), Clear);
    world.remove(6, 6, 0);  // no target: the centre's own corner result stands
    EXPECT_EQ(step(centre, 1, 1, 0), ThroughWindow);
}

TEST_F(StepTestWorld, DiagonalStepWithItsOwnBitSetIsBlockedWithOrWithoutCornerChecks) {
    TraversalWorld::wall(centre, -1, -1, 0);
    EXPECT_EQ(step(centre, -1, -1, 0, true), Blocked);
    EXPECT_EQ(step(centre, -1, -1, 0, false), Blocked);
    EXPECT_EQ(step(centre, 1, -1, 0, true), Clear);
}

TEST(StepTestCorners, DiagonalStepIsTheCornerRuleFromTheStartThenFromTheTarget) {
    // Random walls, objects and holes on an 8 x 8 patch: every diagonal step with corner checks
    // must equal the corner test from its start, replaced (unless Blocked) by the corner test
    // from its target when the target exists.
    std::mt19937 rng(7u);
    auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
    };
    const auto configs = allObjectConfigs();
    std::uniform_int_distribution<size_t> config(0, configs.size() - 1);
    int seen[5] = {};
    for (int round = 0; round < 40; ++round) {
        TraversalWorld world(0, 0, 1, 1);
        for (int x = 1; x <= 8; ++x) {
            for (int y = 1; y <= 8; ++y) {
                if (chance(10)) continue;
                Square* s = world.add(x, y, 0);
                for (const auto& d : kDirs) {
                    if (chance(6)) TraversalWorld::wall(s, d[0], d[1], 0);
                }
                while (chance(20)) {
                    const auto [type, flags] = configs[config(rng)];
                    TraversalWorld::addObject(s, type, flags);
                }
            }
        }
        for (int x = 1; x <= 8; ++x) {
            for (int y = 1; y <= 8; ++y) {
                const Square* from = world.at(x, y, 0);
                if (from == nullptr) continue;
                for (const auto& d : kDirs) {
                    if (d[0] == 0 || d[1] == 0) continue;
                    StepResult expected =
                        cornerTest(world.state->chunkMap, from, d[0], d[1], 0, false);
                    const Square* to = world.at(x + d[0], y + d[1], 0);
                    if (expected != Blocked && to != nullptr) {
                        expected = cornerTest(world.state->chunkMap, to, -d[0], -d[1], 0, false);
                    }
                    EXPECT_EQ(stepTest(world.state->chunkMap, from, d[0], d[1], 0, true, false),
                              expected)
                        << "round " << round << " from (" << x << ", " << y << ") toward (" << d[0]
                        << ", " << d[1] << ")";
                    ++seen[expected];
                }
            }
        }
    }
    // The worlds produce every outcome, so the comparison covers each of them.
    for (int r = 0; r < 5; ++r) EXPECT_GT(seen[r], 20) << "result " << r;
}

}  // namespace
}  // namespace lumetra::test
