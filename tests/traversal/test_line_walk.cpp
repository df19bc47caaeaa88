// The line walk: which squares it visits, how each step is tested, how door and window results
// combine, the window-gap rule, the major axis and the single-precision path.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "traversal/line_steps.h"
#include "traversal/line_walk.h"
#include "traversal_world.h"

namespace lumetra::test {
namespace {

/// A 30 x 30 window with level 0 present from (0, 0) to (19, 19).
class LineWalkWorld : public ::testing::Test {
protected:
    LineWalkWorld() { world.fill(0, 0, 19, 19, 0); }

    StepResult walk(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                    int32_t maxWindowGap = MAX_WINDOW_GAP) {
        visitor = RecordingVisitor();
        world.refresh();
        return walkLine(world.state->chunkMap, x0, y0, z0, x1, y1, z1, false, maxWindowGap,
                        visitor);
    }

    TraversalWorld world{0, 0, 3, 3};
    RecordingVisitor visitor;
};

using Visits = std::vector<Visit>;

// ---------------------------------------------------------------------------------------------
// Visits

TEST_F(LineWalkWorld, WalkToItsOwnSquareVisitsItOnceAndIsClear) {
    EXPECT_EQ(walk(5, 5, 0, 5, 5, 0), Clear);
    EXPECT_EQ(visitor.visits, (Visits{{5, 5, 0}}));
}

TEST_F(LineWalkWorld, OneStepWalkVisitsTheTargetTwiceAndNeverTheOrigin) {
    EXPECT_EQ(walk(5, 5, 0, 6, 5, 0), Clear);
    EXPECT_EQ(visitor.visits, (Visits{{6, 5, 0}, {6, 5, 0}}));
}

TEST_F(LineWalkWorld, OneStepWalkFromAnAbsentOriginVisitsTheTargetOnceWithoutATest) {
    world.remove(5, 5, 0);
    TraversalWorld::wall(world.at(6, 5, 0), -1, 0, 0);
    EXPECT_EQ(walk(5, 5, 0, 6, 5, 0), Clear);
    EXPECT_EQ(visitor.visits, (Visits{{6, 5, 0}}));
}

TEST_F(LineWalkWorld, EveryVisitReceivesTheOriginAsPassed) {
    EXPECT_EQ(walk(2, 3, 0, 9, 7, 0), Clear);
    ASSERT_EQ(visitor.origins.size(), 8u);
    for (const Visit& origin : visitor.origins) EXPECT_EQ(origin, (Visit{2, 3, 0}));
}

TEST_F(LineWalkWorld, WallOnTheTargetTowardTheOriginBlocksButTheSameWallOnTheOriginDoesNot) {
    TraversalWorld::wall(world.at(5, 5, 0), 1, 0, 0);
    EXPECT_EQ(walk(5, 5, 0, 6, 5, 0), Clear);
    TraversalWorld::wall(world.at(6, 5, 0), -1, 0, 0);
    EXPECT_EQ(walk(5, 5, 0, 6, 5, 0), Blocked);
    EXPECT_TRUE(visitor.visits.empty());
}

TEST_F(LineWalkWorld, BlockedWalkStopsBeforeTheBlockingSquareWithoutTheEndVisit) {
    TraversalWorld::wall(world.at(5, 5, 0), -1, 0, 0);
    EXPECT_EQ(walk(2, 5, 0, 8, 5, 0), Blocked);
    EXPECT_EQ(visitor.visits, (Visits{{3, 5, 0}, {4, 5, 0}}));
}

TEST_F(LineWalkWorld, SquareAfterAnAbsentSquareIsNeitherTestedNorVisitedButIsThePreviousNext) {
    world.remove(4, 5, 0);
    TraversalWorld::wall(world.at(5, 5, 0), -1, 0, 0);  // would block if (5, 5) were tested
    EXPECT_EQ(walk(2, 5, 0, 8, 5, 0), Clear);
    EXPECT_EQ(visitor.visits, (Visits{{3, 5, 0}, {6, 5, 0}, {7, 5, 0}, {8, 5, 0}, {8, 5, 0}}));

    TraversalWorld::wall(world.at(6, 5, 0), -1, 0, 0);  // tested against (5, 5)
    EXPECT_EQ(walk(2, 5, 0, 8, 5, 0), Blocked);
    EXPECT_EQ(visitor.visits, (Visits{{3, 5, 0}}));
}

TEST_F(LineWalkWorld, AbsentTargetGetsNoEndVisit) {
    world.remove(8, 5, 0);
    EXPECT_EQ(walk(5, 5, 0, 8, 5, 0), Clear);
    EXPECT_EQ(visitor.visits, (Visits{{6, 5, 0}, {7, 5, 0}}));
}

TEST_F(LineWalkWorld, DiagonalStepsAreTestedWithTheCornerRule) {
    // A wall on one straight part of the first diagonal step, seen from the new square.
    TraversalWorld::wall(world.at(6, 6, 0), 0, -1, 0);
    EXPECT_EQ(walk(5, 5, 0, 8, 8, 0), Blocked);
    EXPECT_TRUE(visitor.visits.empty());
}

// ---------------------------------------------------------------------------------------------
// Doors, windows and the window gap

/// An open see-through door, a closed see-through door and a window, each on the left edge of
/// its square, so that a walk toward +x crosses them.
void openDoorAt(Square* s) {
    TraversalWorld::addDoor(s, true, true, true);
}
void closedDoorAt(Square* s) {
    TraversalWorld::addDoor(s, false, false, true);
}
void windowAt(Square* s) {
    TraversalWorld::addWindow(s, false, false, false);
}

TEST_F(LineWalkWorld, WindowReplacesAnEarlierOpenDoorButNotAnEarlierClosedDoor) {
    openDoorAt(world.at(4, 5, 0));
    windowAt(world.at(6, 5, 0));
    EXPECT_EQ(walk(2, 5, 0, 9, 5, 0), ThroughWindow);

    Square* row6 = world.at(4, 6, 0);
    closedDoorAt(row6);
    windowAt(world.at(6, 6, 0));
    EXPECT_EQ(walk(2, 6, 0, 9, 6, 0), ThroughClosedDoor);
}

TEST_F(LineWalkWorld, FirstDoorResultStaysAndAWindowFirstIsNotReplacedByADoor) {
    openDoorAt(world.at(4, 5, 0));
    closedDoorAt(world.at(6, 5, 0));
    EXPECT_EQ(walk(2, 5, 0, 9, 5, 0), ThroughOpenDoor);

    windowAt(world.at(4, 6, 0));
    closedDoorAt(world.at(6, 6, 0));
    EXPECT_EQ(walk(2, 6, 0, 9, 6, 0), ThroughWindow);

    closedDoorAt(world.at(4, 7, 0));
    EXPECT_EQ(walk(2, 7, 0, 9, 7, 0), ThroughClosedDoor);
    EXPECT_EQ(visitor.visits.size(), 8u);  // passing a door does not stop the walk
}

TEST_F(LineWalkWorld, SolidDoorBlocksTheWalk) {
    TraversalWorld::addDoor(world.at(6, 5, 0), false, false, false);
    EXPECT_EQ(walk(2, 5, 0, 9, 5, 0), Blocked);
    EXPECT_EQ(visitor.visits, (Visits{{3, 5, 0}, {4, 5, 0}, {5, 5, 0}}));
}

TEST_F(LineWalkWorld, WindowFartherThanTheGapFromTheStartOrTheLastWindowBlocks) {
    // Step k reaches x = 2 + k; the gap before step k is k - 1 (or the steps since the last
    // window).
    windowAt(world.at(5, 5, 0));  // step 3: gap 2
    EXPECT_EQ(walk(2, 5, 0, 9, 5, 0, 2), ThroughWindow);
    windowAt(world.at(6, 6, 0));  // step 4: gap 3
    EXPECT_EQ(walk(2, 6, 0, 9, 6, 0, 2), Blocked);
    EXPECT_EQ(visitor.visits, (Visits{{3, 6, 0}, {4, 6, 0}, {5, 6, 0}}));
    EXPECT_EQ(walk(2, 6, 0, 9, 6, 0, 3), ThroughWindow);

    windowAt(world.at(7, 5, 0));  // two steps after the window at step 3: gap 2
    EXPECT_EQ(walk(2, 5, 0, 9, 5, 0, 2), ThroughWindow);
    windowAt(world.at(5, 7, 0));
    windowAt(world.at(8, 7, 0));  // three steps after the first: gap 3
    EXPECT_EQ(walk(2, 7, 0, 9, 7, 0, 2), Blocked);
    EXPECT_EQ(walk(2, 7, 0, 9, 7, 0, MAX_WINDOW_GAP), ThroughWindow);
}

// ---------------------------------------------------------------------------------------------
// Stairs at the target

TEST_F(LineWalkWorld, TargetOneLevelDownOnALinkedSquareIsWalkedOnTheOriginsLevel) {
    world.fill(5, 5, 8, 5, 1);
    world.at(8, 5, 0)->flags |= LinksUp;
    EXPECT_EQ(walk(5, 5, 1, 8, 5, 0), Clear);
    EXPECT_EQ(visitor.visits, (Visits{{6, 5, 1}, {7, 5, 1}, {8, 5, 1}, {8, 5, 1}}));

    world.at(8, 5, 0)->flags = 0;  // without the link the line descends toward level 0
    walk(5, 5, 1, 8, 5, 0);
    ASSERT_FALSE(visitor.visits.empty());
    EXPECT_EQ(visitor.visits.back(), (Visit{8, 5, 0}));
}

// ---------------------------------------------------------------------------------------------
// Major axis and single precision

TEST(LineMajorAxis, TiesGoToYThenToZ) {
    EXPECT_EQ(majorAxis(5, 4, 4), AxisX);
    EXPECT_EQ(majorAxis(-6, 5, 0), AxisX);
    EXPECT_EQ(majorAxis(5, 5, 0), AxisY);
    EXPECT_EQ(majorAxis(-5, 5, 0), AxisY);
    EXPECT_EQ(majorAxis(4, -5, 4), AxisY);
    EXPECT_EQ(majorAxis(5, 0, 5), AxisZ);
    EXPECT_EQ(majorAxis(0, 5, -5), AxisZ);
    EXPECT_EQ(majorAxis(3, 3, 3), AxisZ);
    EXPECT_EQ(majorAxis(0, 0, 0), AxisZ);
}

TEST(LineMajorAxis, DeltasAreComparedInSinglePrecision) {
    // 2^24 + 1 and 2^24 are the same float: a tie, so y.
    EXPECT_EQ(majorAxis(16777217, 16777216, 0), AxisY);
    EXPECT_EQ(majorAxis(16777218, 16777216, 0), AxisX);
    const int64_t far = int64_t(INT32_MAX) - INT32_MIN;  // the largest delta of int32 points
    EXPECT_EQ(majorAxis(-far, far, 0), AxisY);
    EXPECT_EQ(majorAxis(far, far - 1, far - 1), AxisZ);
}

TEST_F(LineWalkWorld, WorkedExampleFollowsSinglePrecisionAccumulation) {
    // From (10, 10) to (16, 11) the y coordinate grows by (float)1/6 per step; in single
    // precision 10.5 reaches exactly 11.0 after three steps, so (13, 11) is passed, not (13, 10).
    EXPECT_EQ(walk(10, 10, 0, 16, 11, 0), Clear);
    EXPECT_EQ(visitor.visits, (Visits{{11, 10, 0},
                                      {12, 10, 0},
                                      {13, 11, 0},
                                      {14, 11, 0},
                                      {15, 11, 0},
                                      {16, 11, 0},
                                      {16, 11, 0}}));
    // A wall into (13, 10) from the left is not on this line; one into (13, 11) is.
    TraversalWorld::wall(world.at(13, 10, 0), -1, 0, 0);
    EXPECT_EQ(walk(10, 10, 0, 16, 11, 0), Clear);
    TraversalWorld::wall(world.at(13, 11, 0), -1, -1, 0);
    EXPECT_EQ(walk(10, 10, 0, 16, 11, 0), Blocked);
}

TEST_F(LineWalkWorld, SameLineDependsOnTheAbsoluteOrigin) {
    // The (6, 1) line from (10, 10) steps up at x + 3; from (2, 5) it steps up at x + 4
    // ((float)5.5 + three increments stays below 6.0).
    walk(2, 5, 0, 8, 6, 0);
    EXPECT_EQ(
        visitor.visits,
        (Visits{{3, 5, 0}, {4, 5, 0}, {5, 5, 0}, {6, 6, 0}, {7, 6, 0}, {8, 6, 0}, {8, 6, 0}}));
}

TEST_F(LineWalkWorld, MinorStartIsTheOriginRoundedToFloatPlusAHalfRoundedAgain) {
    // Above 2^23 a float holds no halves: (float)8388611 + 0.5f rounds to 8388612. A pure
    // diagonal is y-major, so its x start is rounded and the first step jumps two squares in x,
    // which the step test blocks; an x-major line keeps x exact and walks.
    TraversalWorld far(838861, 0, 1, 1);  // x from 8388610 to 8388619
    far.fill(8388610, 0, 8388619, 9, 0);
    RecordingVisitor v;
    far.refresh();
    EXPECT_EQ(walkLine(far.state->chunkMap, 8388611, 2, 0, 8388614, 5, 0, false, MAX_WINDOW_GAP, v),
              Blocked);
    EXPECT_TRUE(v.visits.empty());
    far.refresh();
    EXPECT_EQ(walkLine(far.state->chunkMap, 8388611, 2, 0, 8388614, 3, 0, false, MAX_WINDOW_GAP, v),
              Clear);
    ASSERT_FALSE(v.visits.empty());
    EXPECT_EQ(v.visits.front(), (Visit{8388612, 2, 0}));
}

// ---------------------------------------------------------------------------------------------
// Any int32 input

TEST_F(LineWalkWorld, WalksAtTheEdgesOfTheIntegerRangeStayDefined) {
    // Nothing is there, so nothing is visited; the walks must simply be defined (the
    // sanitizer build checks the arithmetic).
    EXPECT_EQ(walk(INT32_MAX - 3, 0, 0, INT32_MAX, 0, 0), Clear);
    EXPECT_EQ(walk(INT32_MIN + 3, 5, 0, INT32_MIN, 5, 0), Clear);
    EXPECT_EQ(walk(INT32_MIN, INT32_MAX, 0, INT32_MIN + 2, INT32_MAX - 1, 0), Clear);
    EXPECT_EQ(walk(0, 0, INT32_MIN, 0, 0, INT32_MIN), Clear);      // stair test below INT32_MIN
    EXPECT_EQ(walk(5, 5, INT32_MAX - 2, 5, 5, INT32_MAX), Clear);  // z-major, no such levels
    EXPECT_TRUE(visitor.visits.empty());
}

TEST_F(LineWalkWorld, LongLineLeavingTheWindowVisitsOnlyWindowSquaresAndEnds) {
    EXPECT_EQ(walk(5, 5, 0, 5 + 1000000, 5, 0), Clear);
    EXPECT_EQ(visitor.visits.size(), 14u);  // x = 6 .. 19 on level 0
}

}  // namespace
}  // namespace lumetra::test

namespace lumetra::test {
namespace {

TEST(LineBoxTest, EveryPositionOfALineWithAKnownBoxLiesInIt) {
    // Lines of every direction and length at several distances from the world's origin: where
    // the box is known, the walks index the window without tests, so it must hold.
    std::mt19937 rng(4242u);
    int known = 0, unknown = 0;
    for (int64_t scale : {int64_t(50), int64_t(5000), int64_t(1) << 20, int64_t(1) << 30}) {
        std::uniform_int_distribution<int64_t> base(-scale, scale), span(-300, 300), level(-2, 9);
        for (int k = 0; k < 4000; ++k) {
            const int32_t x0 = int32_t(base(rng)), y0 = int32_t(base(rng)),
                          z0 = int32_t(level(rng));
            const int32_t x1 = int32_t(std::clamp<int64_t>(x0 + span(rng), INT32_MIN, INT32_MAX));
            const int32_t y1 =
                int32_t(std::clamp<int64_t>(y0 + span(rng) / 3, INT32_MIN, INT32_MAX));
            const int32_t z1 = int32_t(level(rng));
            LineBox box;
            if (!lineBox(x0, y0, z0, x1, y1, z1, box)) {
                ++unknown;
                continue;
            }
            ++known;
            LineSteps line;
            beginLine(line, x0, y0, z0, x1, y1, z1);
            while (!lineDone(line)) {
                advanceLine(line);
                const int64_t p[3] = {line.x, line.y, line.z};
                for (int a = 0; a < 3; ++a) {
                    ASSERT_GE(p[a], box.lo[a])
                        << x0 << "," << y0 << "," << z0 << " -> " << x1 << "," << y1 << "," << z1;
                    ASSERT_LE(p[a], box.hi[a])
                        << x0 << "," << y0 << "," << z0 << " -> " << x1 << "," << y1 << "," << z1;
                }
            }
        }
    }
    EXPECT_GT(known, 8000) << "lines near the origin have a box";
    EXPECT_GT(unknown, 1000) << "far from it they do not";
}

TEST(LineBoxTest, OnNonNegativeCoordinatesThePositionsStayWithinTheEndsThemselves) {
    // A viewer in the middle of a 200 x 200 window at the world's origin, every target of the
    // window on three levels: no position passes the larger end on any axis, so the box ends
    // there, and the window's last row and column are near.
    int known = 0;
    for (int32_t z1 : {0, 3, 7}) {
        for (int32_t y1 = 0; y1 < 200; ++y1) {
            for (int32_t x1 = 0; x1 < 200; ++x1) {
                LineBox box;
                if (!lineBox(100, 100, 0, x1, y1, z1, box)) continue;
                ++known;
                ASSERT_EQ(box.hi[0], std::max(100, x1));
                ASSERT_EQ(box.hi[1], std::max(100, y1));
                ASSERT_EQ(box.hi[2], z1);
                LineSteps line;
                beginLine(line, 100, 100, 0, x1, y1, z1);
                while (!lineDone(line)) {
                    advanceLine(line);
                    const int64_t p[3] = {line.x, line.y, line.z};
                    for (int a = 0; a < 3; ++a) {
                        ASSERT_GE(p[a], box.lo[a]) << x1 << "," << y1 << "," << z1;
                        ASSERT_LE(p[a], box.hi[a]) << x1 << "," << y1 << "," << z1;
                    }
                }
            }
        }
    }
    EXPECT_EQ(known, 3 * 200 * 200);
}

// ---------------------------------------------------------------------------------------------
// The result alone

TEST(LineWalkResult, AgreesWithTheWalkOnRandomWorldsWhetherOrNotTheBoxIsKnownInAdvance) {
    std::mt19937 rng(20261208u);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TraversalWorld world(0, 0, 4, 4);  // 40 x 40 squares, levels 0..2
    for (int z = 0; z <= 2; ++z) {
        for (int x = 0; x < 40; ++x) {
            for (int y = 0; y < 40; ++y) {
                if (!chance(0.9)) continue;
                Square* s = world.add(x, y, z);
                for (int bit = 0; bit < 27; ++bit) {
                    if (chance(0.03)) s->blockMask |= 1u << bit;
                }
                if (chance(0.06)) s->flags |= LinksUp;
                if (chance(0.05)) TraversalWorld::addDoor(s, chance(0.5), chance(0.5), chance(0.5));
                if (chance(0.04)) {
                    TraversalWorld::addWindow(s, chance(0.5), chance(0.5), chance(0.5));
                }
            }
        }
    }
    world.refresh();
    const ChunkMap& map = world.state->chunkMap;
    const WindowLevels levels(map);
    int outcomes[5] = {};
    for (int i = 0; i < 3000; ++i) {
        const int32_t x0 = pick(2, 37), y0 = pick(2, 37), z0 = pick(0, 2);
        const bool inside = chance(0.8);  // else the target may lie outside the window
        const int32_t x1 = inside ? pick(1, 38) : pick(-6, 45);
        const int32_t y1 = inside ? pick(1, 38) : pick(-6, 45);
        const int32_t z1 = pick(-1, 3);
        const bool passDoors = chance(0.2);
        const int32_t gap = chance(0.2) ? 3 : MAX_WINDOW_GAP;
        LosVisitor plain;
        const StepResult walked = walkLine(map, x0, y0, z0, x1, y1, z1, passDoors, gap, plain);
        EXPECT_EQ(walkLineResult(map, levels, x0, y0, z0, x1, y1, z1, passDoors, gap, false),
                  walked)
            << x0 << "," << y0 << "," << z0 << " -> " << x1 << "," << y1 << "," << z1;
        // Within a box the caller tested once, as the lights do.
        LineBox box;
        if (inside && lineBox(1, 1, -1, 38, 38, 3, box) && insideWindow(map, box)) {
            EXPECT_EQ(walkLineResult(map, levels, x0, y0, z0, x1, y1, z1, passDoors, gap, true),
                      walked)
                << x0 << "," << y0 << "," << z0 << " -> " << x1 << "," << y1 << "," << z1;
        }
        ++outcomes[int(walked)];
    }
    // Lines are blocked, clear and through doors and windows, so the agreement is not trivial.
    for (int r = 0; r < 5; ++r) EXPECT_GT(outcomes[r], 20) << "result " << r;
}

}  // namespace
}  // namespace lumetra::test
