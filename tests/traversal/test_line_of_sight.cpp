// The player's cached line of sight: what it records for every square a line passes, when it
// answers from the cache, its range, the cache reset, negative world coordinates and agreement
// with the plain line walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "traversal/line_of_sight.h"
#include "traversal/line_walk.h"
#include "traversal_world.h"

namespace lumetra::test {
namespace {

class LineOfSightWorld : public ::testing::Test {
protected:
    LineOfSightWorld() { world.fill(0, 0, 29, 29, 0); }

    StepResult sight(int32_t x, int32_t y, int32_t z) {
        world.refresh();
        return lineOfSight(world.state->chunkMap, *world.state->lighting.los, x, y, z, viewer.x,
                           viewer.y, viewer.z, false);
    }
    uint8_t entry(int32_t dx, int32_t dy, int32_t dz) const {
        return losAnswer(*world.state->lighting.los, losIndex(dx, dy, dz));
    }
    bool cacheIsEmpty() const {
        for (size_t i = 0; i < LOS_CACHE_BYTES; ++i) {
            if (losAnswer(*world.state->lighting.los, i) != 0) return false;
        }
        return true;
    }

    TraversalWorld world{0, 0, 3, 3};
    Visit viewer{5, 5, 0};
};

// ---------------------------------------------------------------------------------------------
// What a line records

TEST_F(LineOfSightWorld, ViewersOwnSquareIsClearAndCachedVisible) {
    EXPECT_EQ(sight(5, 5, 0), Clear);
    EXPECT_EQ(entry(0, 0, 0), 1);
}

TEST_F(LineOfSightWorld, WallAfterTheSecondSquareBlocksEverySquareBehindIt) {
    TraversalWorld::wall(world.at(8, 5, 0), -1, 0, 0);  // between offsets 2 and 3
    EXPECT_EQ(sight(11, 5, 0), Blocked);
    EXPECT_EQ(entry(1, 0, 0), 1);
    EXPECT_EQ(entry(2, 0, 0), 1);
    for (int dx = 3; dx <= 6; ++dx) EXPECT_EQ(entry(dx, 0, 0), 4) << "dx " << dx;
    EXPECT_EQ(entry(7, 0, 0), 0);
    EXPECT_EQ(entry(0, 1, 0), 0);

    // The third square is now answered from the cache: removing the wall changes nothing.
    world.at(8, 5, 0)->blockMask = 0;
    EXPECT_EQ(sight(8, 5, 0), Blocked);
    EXPECT_EQ(sight(7, 5, 0), Clear);
}

TEST_F(LineOfSightWorld, SquareReachedAfterAnAbsentSquareIsRecordedUntested) {
    world.remove(7, 5, 0);
    TraversalWorld::wall(world.at(8, 5, 0), -1, 0, 0);  // no previous square to test against
    EXPECT_EQ(sight(10, 5, 0), Clear);
    for (int dx = 1; dx <= 5; ++dx) EXPECT_EQ(entry(dx, 0, 0), 1) << "dx " << dx;
}

TEST_F(LineOfSightWorld, CacheHitReturnsTheStoredValueMinusOneWithoutAWalk) {
    TraversalWorld::wall(world.at(8, 5, 0), -1, 0, 0);
    setLosAnswer(*world.state->lighting.los, losIndex(5, 0, 0), 1);  // a walk would find the wall
    EXPECT_EQ(sight(10, 5, 0), Clear);
    setLosAnswer(*world.state->lighting.los, losIndex(0, 3, 0), 4);  // a walk would find nothing
    EXPECT_EQ(sight(5, 8, 0), Blocked);
    // Only visible and blocked are ever recorded: any other answer is kept as blocked.
    setLosAnswer(*world.state->lighting.los, losIndex(0, 4, 0), 2);
    EXPECT_EQ(sight(5, 9, 0), Blocked);
    EXPECT_EQ(entry(1, 0, 0), 0);  // nothing was walked
}

TEST_F(LineOfSightWorld, EntriesSetByAnEarlierLineAreKeptButTheTargetsIsWritten) {
    EXPECT_EQ(sight(11, 5, 0), Clear);  // offsets 1..6 visible
    TraversalWorld::wall(world.at(8, 5, 0), -1, 0, 0);
    EXPECT_EQ(sight(13, 5, 0), Blocked);  // the longer line finds the wall
    for (int dx = 1; dx <= 6; ++dx) EXPECT_EQ(entry(dx, 0, 0), 1) << "dx " << dx;
    EXPECT_EQ(entry(7, 0, 0), 4);
    EXPECT_EQ(entry(8, 0, 0), 4);
    EXPECT_EQ(sight(9, 5, 0), Clear);  // what the first line recorded still stands
}

TEST_F(LineOfSightWorld, DiagonalLineUsesTheCornerRule) {
    TraversalWorld::wall(world.at(7, 7, 0), 0, -1, 0);  // a straight part of the second step
    EXPECT_EQ(sight(9, 9, 0), Blocked);
    EXPECT_EQ(entry(1, 1, 0), 1);
    EXPECT_EQ(entry(2, 2, 0), 4);
}

TEST_F(LineOfSightWorld, TargetOneLevelDownOnALinkedSquareIsSeenOnTheViewersLevel) {
    viewer = {5, 5, 1};
    world.fill(5, 5, 9, 5, 1);
    world.at(9, 5, 0)->flags |= LinksUp;
    TraversalWorld::wall(world.at(8, 5, 1), -1, 0, 0);
    EXPECT_EQ(sight(9, 5, 0), Blocked);
    EXPECT_EQ(entry(4, 0, 0), 4);
    EXPECT_EQ(entry(4, 0, -1), 0);
    EXPECT_EQ(entry(2, 0, 0), 1);
}

// ---------------------------------------------------------------------------------------------
// Range

TEST(LineOfSightRange, OffsetsOutsideTheCacheAreBlockedWithoutAWalkOrAWrite) {
    TraversalWorld world(0, 0, 21, 1);  // 210 x 10 squares
    world.fill(0, 5, 209, 5, 0);
    const Visit v{150, 5, 0};
    auto sight = [&](int32_t x, int32_t y, int32_t z) {
        world.refresh();
        return lineOfSight(world.state->chunkMap, *world.state->lighting.los, x, y, z, v.x, v.y,
                           v.z, false);
    };
    auto cached = [&](int32_t dx, int32_t dy, int32_t dz) {
        return losAnswer(*world.state->lighting.los, losIndex(dx, dy, dz));
    };
    auto empty = [&] {
        for (size_t i = 0; i < LOS_CACHE_BYTES; ++i) {
            if (losAnswer(*world.state->lighting.los, i) != 0) return false;
        }
        return true;
    };
    EXPECT_EQ(sight(250, 5, 0), Blocked);    // dx = 100
    EXPECT_EQ(sight(150, 105, 0), Blocked);  // dy = 100
    EXPECT_EQ(sight(150, 5, 8), Blocked);    // dz = 8
    EXPECT_EQ(sight(150, 5, -9), Blocked);
    EXPECT_EQ(sight(INT32_MIN, 5, 0), Blocked);
    EXPECT_EQ(sight(150, INT32_MAX, 0), Blocked);
    EXPECT_TRUE(empty());

    // dx = -100 is walked: the wall 90 squares out is found and recorded.
    TraversalWorld::wall(world.at(60, 5, 0), 1, 0, 0);
    EXPECT_EQ(sight(50, 5, 0), Blocked);
    EXPECT_EQ(cached(-89, 0, 0), 1);
    EXPECT_EQ(cached(-90, 0, 0), 4);
    EXPECT_EQ(cached(-100, 0, 0), 4);

    EXPECT_EQ(sight(150, -95, 0), Clear);  // dy = -100
    EXPECT_EQ(cached(0, -100, 0), 1);
    EXPECT_EQ(cached(0, -50, 0), 1);
    EXPECT_EQ(sight(249, 5, 0), Clear);  // dx = 99
    EXPECT_EQ(cached(99, 0, 0), 1);
    EXPECT_EQ(sight(150, 5, 7), Clear);  // dz = 7 (nothing above: no step to test)
    EXPECT_EQ(cached(0, 0, 7), 1);
}

TEST(LineOfSightRange, ViewerBelowTheLowestLevelStillReachesOffsetMinusEight) {
    TraversalWorld world(0, 0, 1, 1);
    world.add(5, 5, 0);
    world.refresh();
    EXPECT_EQ(
        lineOfSight(world.state->chunkMap, *world.state->lighting.los, 5, 5, 0, 5, 5, 8, false),
        Clear);  // dz = -8
    EXPECT_EQ(losAnswer(*world.state->lighting.los, losIndex(0, 0, -8)), 1);
    world.refresh();
    EXPECT_EQ(
        lineOfSight(world.state->chunkMap, *world.state->lighting.los, 5, 5, 0, 5, 5, 9, false),
        Blocked);  // dz = -9
}

// ---------------------------------------------------------------------------------------------
// Negative world coordinates

TEST(LineOfSightNegativeWorld, PositionsTruncatedPastTheCacheAreNotRecorded) {
    // Truncation toward zero moves negative positions up by one: near the end of these lines a
    // minor coordinate lands one square past the target's offset, at +100, outside the cache.
    // The window only has to exist; the cache is written for absent squares too.
    TraversalWorld world(-1, -1, 1, 1);
    PlayerState* state = world.state;
    state->lighting.los->dirty = false;
    // Fields behind the cache, with zero low bytes so that a stray write would show.
    state->lighting.los->lastPlayerSquare[0] = 0x100;
    state->lighting.los->lastPlayerSquare[1] = 0x200;
    state->lighting.los->lastPlayerSquare[2] = 0x300;

    // x-major, y minor reaching an offset of +100 at the last step: its slot would alias the
    // entry for (-100, -100, 1).
    EXPECT_EQ(
        lineOfSight(state->chunkMap, *state->lighting.los, -300, -101, 0, -200, -200, 0, false),
        Clear);
    EXPECT_EQ(losAnswer(*state->lighting.los, losIndex(-100, 99, 0)), 1);
    EXPECT_EQ(losAnswer(*state->lighting.los, losIndex(-99, 99, 0)), 1);  // y = -101.49 at step 99
    EXPECT_EQ(losAnswer(*state->lighting.los, losIndex(-99, -100, 0)), 0);
    EXPECT_EQ(losAnswer(*state->lighting.los, losIndex(-100, -100, 1)), 0);

    // y-major, x minor reaching +100 at the last step: its slot would alias the entry for
    // (-100, -99, 0).
    EXPECT_EQ(
        lineOfSight(state->chunkMap, *state->lighting.los, -101, -300, 0, -200, -200, 0, false),
        Clear);
    EXPECT_EQ(losAnswer(*state->lighting.los, losIndex(99, -100, 0)), 1);
    EXPECT_EQ(losAnswer(*state->lighting.los, losIndex(-100, -99, 0)), 0);
    EXPECT_FALSE(state->lighting.los->dirty);
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[0], 0x100);
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[1], 0x200);
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[2], 0x300);
}

TEST(LineOfSightNegativeWorld, NegativeMinorCoordinatesAreTruncatedTowardZero) {
    // From (-3, -5) toward (-12, -5) the y coordinate is -4.5 throughout, truncated to -4: the
    // line passes row -4, so a wall there hides the target and the same wall in row -5 does not.
    TraversalWorld world(-3, -3, 3, 3);  // x, y from -30 to -1
    world.fill(-30, -30, -1, -1, 0);
    TraversalWorld::wall(world.at(-8, -5, 0), 1, 0, 0);
    world.refresh();
    EXPECT_EQ(lineOfSight(world.state->chunkMap, *world.state->lighting.los, -12, -5, 0, -3, -5, 0,
                          false),
              Clear);
    world.state->lighting.los->dirty = true;
    resetLineOfSightCache(*world.state->lighting.los, -3, -5, 0);
    TraversalWorld::wall(world.at(-8, -4, 0), 1, 0, 0);
    world.refresh();
    EXPECT_EQ(lineOfSight(world.state->chunkMap, *world.state->lighting.los, -12, -5, 0, -3, -5, 0,
                          false),
              Blocked);
    LosVisitor plain;
    world.refresh();
    EXPECT_EQ(walkLine(world.state->chunkMap, -3, -5, 0, -12, -5, 0, false, MAX_WINDOW_GAP, plain),
              Blocked);
}

TEST(LineOfSightNegativeWorld, AFirstStepTwoRowsFromTheViewerIsBlockedWhereItLands) {
    // From (-20, -20) toward (-10, -11) the y coordinate starts at -19.5 and is -18.6 after the
    // first step: truncated toward zero, the line lands two rows from the viewer's square, a
    // step the step test blocks. Every later position is one row further than the one before,
    // up to row -10 past the target's, and is recorded blocked at its own offset.
    TraversalWorld world(-3, -3, 3, 3);  // x, y from -30 to -1
    world.fill(-30, -30, -1, -1, 0);
    world.refresh();
    LosCache& cache = *world.state->lighting.los;
    EXPECT_EQ(lineOfSight(world.state->chunkMap, cache, -10, -11, 0, -20, -20, 0, false), Blocked);
    EXPECT_EQ(losAnswer(cache, losIndex(1, 2, 0)), 4);
    EXPECT_EQ(losAnswer(cache, losIndex(1, 1, 0)), 0);
    EXPECT_EQ(losAnswer(cache, losIndex(2, 3, 0)), 4);  // y = -17.7 after the second step
    EXPECT_EQ(losAnswer(cache, losIndex(2, 2, 0)), 0);
    EXPECT_EQ(losAnswer(cache, losIndex(10, 10, 0)), 4);
    EXPECT_EQ(losAnswer(cache, losIndex(10, 9, 0)), 4);  // the target
}

TEST(LineOfSightNegativeWorld, AFlatLineFromANegativeLevelRunsOnTheLevelAbove) {
    // The level coordinate of a line from level -1 to level -1 is -0.5 throughout, truncated to
    // 0: the line passes the squares of level 0, and records them one level above the viewer.
    TraversalWorld world(0, 0, 1, 1);
    world.fill(0, 5, 9, 5, 0);
    TraversalWorld::wall(world.at(6, 5, 0), -1, 0, 0);  // between offsets 3 and 4
    world.refresh();
    LosCache& cache = *world.state->lighting.los;
    EXPECT_EQ(lineOfSight(world.state->chunkMap, cache, 9, 5, -1, 2, 5, -1, false), Blocked);
    EXPECT_EQ(losAnswer(cache, losIndex(3, 0, 1)), 1);
    EXPECT_EQ(losAnswer(cache, losIndex(4, 0, 1)), 4);
    EXPECT_EQ(losAnswer(cache, losIndex(6, 0, 1)), 4);
    EXPECT_EQ(losAnswer(cache, losIndex(6, 0, 0)), 0);
    EXPECT_EQ(losAnswer(cache, losIndex(7, 0, 0)), 4);  // the target, recorded at its own offset
}

// ---------------------------------------------------------------------------------------------
// Reset

TEST_F(LineOfSightWorld, ResetClearsWhenTheViewerMovesOrAResetIsRequested) {
    PlayerState* state = world.state;
    resetLineOfSightCache(*state->lighting.los, 5, 5, 0);
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[0], 5);
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[1], 5);
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[2], 0);

    TraversalWorld::wall(world.at(8, 5, 0), -1, 0, 0);
    EXPECT_EQ(sight(10, 5, 0), Blocked);
    world.at(8, 5, 0)->blockMask = 0;  // walls alone do not clear the cache
    resetLineOfSightCache(*state->lighting.los, 5, 5, 0);
    EXPECT_EQ(sight(10, 5, 0), Blocked);

    state->lighting.los->dirty = true;  // requested: cleared although the viewer stayed
    resetLineOfSightCache(*state->lighting.los, 5, 5, 0);
    EXPECT_FALSE(state->lighting.los->dirty);
    EXPECT_TRUE(cacheIsEmpty());
    EXPECT_EQ(sight(10, 5, 0), Clear);

    TraversalWorld::wall(world.at(8, 5, 0), -1, 0, 0);
    viewer = {5, 6, 0};
    resetLineOfSightCache(*state->lighting.los, 5, 6, 0);  // moved: cleared and remembered
    EXPECT_TRUE(cacheIsEmpty());
    EXPECT_EQ(state->lighting.los->lastPlayerSquare[1], 6);
    viewer = {5, 5, 0};
    resetLineOfSightCache(*state->lighting.los, 5, 5, 0);
    EXPECT_EQ(sight(10, 5, 0), Blocked);  // walked again from the old square
}

// ---------------------------------------------------------------------------------------------
// Agreement with the line walk

TEST(LineOfSightAgreement, FreshCacheAgreesWithAPlainWalkOnRandomWorlds) {
    std::mt19937 rng(20240611u);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    for (int round = 0; round < 4; ++round) {
        TraversalWorld world(0, 0, 4, 4);  // 40 x 40 squares, levels 0..2
        for (int z = 0; z <= 2; ++z) {
            for (int x = 0; x < 40; ++x) {
                for (int y = 0; y < 40; ++y) {
                    if (!chance(0.92)) continue;
                    Square* s = world.add(x, y, z);
                    for (int bit = 0; bit < 27; ++bit) {
                        if (chance(0.03)) s->blockMask |= 1u << bit;
                    }
                    if (chance(0.06)) s->flags |= LinksUp;
                    if (chance(0.05)) {
                        TraversalWorld::addDoor(s, chance(0.5), chance(0.5), chance(0.5));
                    }
                    if (chance(0.03)) {
                        TraversalWorld::addWindow(s, chance(0.5), chance(0.5), chance(0.5));
                    }
                    if (chance(0.03)) {
                        TraversalWorld::addThumpable(s, chance(0.5), chance(0.5), chance(0.5),
                                                     chance(0.5));
                    }
                    if (chance(0.03)) {
                        TraversalWorld::addCurtain(s, 0x04 << pick(0, 3), chance(0.5));
                    }
                }
            }
        }
        PlayerState* state = world.state;
        int blocked = 0, clear = 0;
        for (int i = 0; i < 500; ++i) {
            const int32_t vx = pick(0, 39), vy = pick(0, 39), vz = pick(0, 2);
            const int32_t tx = pick(-5, 44), ty = pick(-5, 44), tz = pick(-1, 3);
            state->lighting.los->dirty = true;
            resetLineOfSightCache(*state->lighting.los, vx, vy, vz);
            const StepResult seen =
                lineOfSight(state->chunkMap, *state->lighting.los, tx, ty, tz, vx, vy, vz, false);
            LosVisitor plain;
            const StepResult walked =
                walkLine(state->chunkMap, vx, vy, vz, tx, ty, tz, false, MAX_WINDOW_GAP, plain);
            EXPECT_EQ(seen == Blocked, walked == Blocked)
                << "viewer (" << vx << ", " << vy << ", " << vz << ") target (" << tx << ", " << ty
                << ", " << tz << ")";
            (seen == Blocked ? blocked : clear)++;
        }
        // Both outcomes occur, so the agreement is not trivial.
        EXPECT_GT(blocked, 50);
        EXPECT_GT(clear, 50);
    }
}

TEST(LineOfSightAgreement, AViewKeptForASweepAnswersAndRecordsAsSingleQueriesDo) {
    // A pass makes one view per sweep and asks through it: every answer and every cache entry
    // must be those of queries that each look at the map afresh, for viewers in the middle, at
    // the window's edges (where lines leave the window) and at negative coordinates, with
    // squares that link up on the level below.
    std::mt19937 rng(20240717u);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    TraversalWorld world(-1, -1, 4, 4);  // squares -10..29, levels 0..2
    for (int z = 0; z <= 2; ++z) {
        for (int x = -10; x < 30; ++x) {
            for (int y = -10; y < 30; ++y) {
                if (!chance(0.93)) continue;
                Square* s = world.add(x, y, z);
                for (int bit = 0; bit < 27; ++bit) {
                    if (chance(0.03)) s->blockMask |= 1u << bit;
                }
                if (chance(0.2)) s->flags |= LinksUp;
            }
        }
    }
    world.refresh();
    PlayerState* state = world.state;
    auto single = std::make_unique<LosCache>();
    const Visit viewers[] = {{12, 9, 1}, {-10, -10, 0}, {29, 4, 2}, {-3, 29, 1}, {0, 0, 0}};
    for (const Visit& v : viewers) {
        state->lighting.los->dirty = single->dirty = true;
        resetLineOfSightCache(*state->lighting.los, v.x, v.y, v.z);
        resetLineOfSightCache(*single, v.x, v.y, v.z);
        const LosView view =
            makeLosView(state->chunkMap, *state->lighting.los, v.x, v.y, v.z, false);
        const LosQuery query = losQuery(view);
        int blocked = 0;
        for (int32_t z = 0; z <= 2; ++z) {
            for (int32_t k = 0; k < 44; ++k) {
                const int32_t y = (k < 22 ? k : 65 - k) - 12;  // rows from both edges inward
                for (int32_t x = -12; x < 32; ++x) {
                    const StepResult seen = lineOfSight(query, x, y, z);
                    ASSERT_EQ(seen,
                              lineOfSight(state->chunkMap, *single, x, y, z, v.x, v.y, v.z, false))
                        << "viewer (" << v.x << ", " << v.y << ", " << v.z << ") target (" << x
                        << ", " << y << ", " << z << ")";
                    blocked += seen == Blocked;
                }
            }
        }
        EXPECT_GT(blocked, 100);  // walls hide squares from every viewer
        for (size_t i = 0; i < LOS_CACHE_BYTES; ++i) {
            ASSERT_EQ(losAnswer(*state->lighting.los, i), losAnswer(*single, i)) << "entry " << i;
        }
    }
}

}  // namespace
}  // namespace lumetra::test

namespace lumetra::test {
namespace {

TEST(LosCacheTest, ClearingStartsANewGenerationAndNeverRevivesAnOlderAnswer) {
    auto cache = std::make_unique<LosCache>();
    setLosAnswer(*cache, 9, 1);      // never written again
    for (int k = 0; k < 200; ++k) {  // generations wrap around several times
        setLosAnswer(*cache, 7, k % 2 == 0 ? 1 : 4);
        EXPECT_EQ(losAnswer(*cache, 7), k % 2 == 0 ? 1 : 4);
        clearLosCache(*cache);
        ASSERT_EQ(losAnswer(*cache, 7), 0) << "after clear " << k;
        ASSERT_EQ(losAnswer(*cache, 9), 0) << "after clear " << k;
    }
}

}  // namespace
}  // namespace lumetra::test
