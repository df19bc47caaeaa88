// Point lights reaching squares: the small path (rays, one visit per square, contributions) and
// the large path (one walk per square, no contributions), distances with the level rule,
// falloff, saturation, walls and doors, temporary lights, and the bookkeeping that lets a full
// relight clear exactly what the last one lit.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "propagation_helpers.h"

namespace lumetra::test {
namespace {

class LightPropagationTest : public PropagationTest {
protected:
    struct Colour {
        float r, g, b;
    };

    /// Expects (x, y, z) to hold exactly one addition of a light at (lx, ly, lz) with `radius`
    /// and colour c, scaled by `fade` (life / startLife, 1 for a permanent light), on top of
    /// nothing; with `contribution` also exactly one entry for it.
    void expectLitOnce(int32_t x, int32_t y, int32_t z, int32_t id, int32_t lx, int32_t ly,
                       int32_t lz, int32_t radius, Colour c, bool contribution,
                       int32_t life = -1, int32_t startLife = -1) {
        SCOPED_TRACE(::testing::Message() << "square (" << x << ", " << y << ", " << z << ")");
        float f = pointFalloff(levelDistance2(x - lx, y - ly, z - lz), radius);
        if (startLife > 0) f = (f * static_cast<float>(life)) / static_cast<float>(startLife);
        const Rgb want{byteAfter(0, pointAmount(f, c.r)), byteAfter(0, pointAmount(f, c.g)),
                       byteAfter(0, pointAmount(f, c.b))};
        EXPECT_EQ(raw(x, y, z), want);
        const std::vector<Entry> got = entries(x, y, z);
        if (contribution) {
            const Entry e{id, lx, ly, lz, 5,
                          packedColour((f * c.r) * 2.0f, (f * c.g) * 2.0f, (f * c.b) * 2.0f, 0)};
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], e);
        } else {
            EXPECT_TRUE(got.empty()) << got.size() << " entries, first " << got[0];
        }
    }

    void expectDark(int32_t x, int32_t y, int32_t z = 0) {
        SCOPED_TRACE(::testing::Message() << "square (" << x << ", " << y << ", " << z << ")");
        EXPECT_EQ(raw(x, y, z), (Rgb{0, 0, 0}));
        EXPECT_TRUE(entries(x, y, z).empty());
    }
};

// ---- Small and large lights ----------------------------------------------------------------

TEST_F(LightPropagationTest, RadiusTenLightsItsReachOnceWithOneContributionPerSquare) {
    ground(0, 0, 29, 29);
    const Colour c{0.5f, 0.25f, 0.125f};
    api.addLight(1, 15, 15, 0, 10, c.r, c.g, c.b, 0, true);
    settle();

    for (int32_t x = 0; x < 30; ++x) {
        for (int32_t y = 0; y < 30; ++y) {
            const int64_t d2 = levelDistance2(x - 15, y - 15, 0);
            const bool inTargets = x >= 5 && x <= 24 && y >= 5 && y <= 24;
            if (inTargets && std::sqrt(static_cast<float>(d2)) <= 10.0f) {
                expectLitOnce(x, y, 0, 1, 15, 15, 0, 10, c, true);
            } else {
                expectDark(x, y);
            }
            if (HasFailure()) return;
        }
    }
}

TEST_F(LightPropagationTest, RadiusElevenLightsItsReachWithoutContributions) {
    ground(0, 0, 29, 29);
    const Colour c{0.5f, 0.25f, 0.125f};
    api.addLight(1, 15, 15, 0, 11, c.r, c.g, c.b, 0, true);
    settle();

    for (int32_t x = 0; x < 30; ++x) {
        for (int32_t y = 0; y < 30; ++y) {
            const int64_t d2 = levelDistance2(x - 15, y - 15, 0);
            const bool inTargets = x >= 4 && x <= 25 && y >= 4 && y <= 25;
            if (inTargets && std::sqrt(static_cast<float>(d2)) <= 11.0f) {
                expectLitOnce(x, y, 0, 1, 15, 15, 0, 11, c, false);
            } else {
                expectDark(x, y);
            }
            if (HasFailure()) return;
        }
    }
}

TEST_F(LightPropagationTest, EdgeOfRadiusTenGetsAColourlessEntryOnTheLowSideOnly) {
    ground(0, 0, 29, 29);
    api.addLight(4, 15, 15, 0, 10, 1.0f, 1.0f, 1.0f, 0, true);
    settle();

    // (x - 10, y) is a target at distance 10: falloff 0, yet the visit records it.
    EXPECT_EQ(raw(5, 15), (Rgb{0, 0, 0}));
    const std::vector<Entry> low = entries(5, 15);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0], (Entry{4, 15, 15, 0, 5, 0u}));
    // (x + 10, y) lies outside the targets and outside the visitor's window.
    expectDark(25, 15);
    expectDark(15, 25);
    const std::vector<Entry> top = entries(15, 5);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].colour, 0u);
}

}  // namespace
}  // namespace lumetra::test
