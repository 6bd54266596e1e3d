#include "core/cubic_curve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qv {
namespace {

TEST(FixedCubic, HermiteWithFlatEndsIsTheSmoothStep) {
    FixedCubic cubic;
    cubic.SetHermite(0, 65536, 0, 0);
    EXPECT_EQ(cubic.a, -131072);
    EXPECT_EQ(cubic.b, 196608);
    EXPECT_EQ(cubic.c, 0);
    EXPECT_EQ(cubic.d, 0);
}

// At t = 1 the curve is a + b + c + d and its slope 3a + 2b + c; both must meet the end conditions.
TEST(FixedCubic, HermiteMeetsItsEndPointsAndSlopes) {
    struct Case {
        int32_t p0, p1, m0, m1;
    };
    const Case cases[] = {
        {0, 65536, 0, 0},
        {-300000, 1250000, 70000, -4000},
        {5 << 16, -(7 << 16), -(3 << 16), 2 << 16},
        {123456, 123456, 0, 0},
    };
    for (const Case& k : cases) {
        FixedCubic cubic;
        cubic.SetHermite(k.p0, k.p1, k.m0, k.m1);
        const int64_t a = cubic.a, b = cubic.b, c = cubic.c, d = cubic.d;
        EXPECT_EQ(d, k.p0);
        EXPECT_EQ(c, k.m0);
        EXPECT_EQ(a + b + c + d, k.p1);
        EXPECT_EQ(3 * a + 2 * b + c, k.m1);

        FloatCubic floatCubic;
        floatCubic.SetHermite(float(k.p0), float(k.p1), float(k.m0), float(k.m1));
        EXPECT_FLOAT_EQ(floatCubic.a, float(a));
        EXPECT_FLOAT_EQ(floatCubic.b, float(b));
        EXPECT_EQ(floatCubic.c, float(k.m0));
        EXPECT_EQ(floatCubic.d, float(k.p0));
    }
}

TEST(FixedCubic, LinearIsAStraightSpan) {
    FixedCubic cubic;
    cubic.SetHermite(1, 2, 3, 4);
    cubic.SetLinear(-(10 << 16), 30 << 16);
    EXPECT_EQ(cubic.a, 0);
    EXPECT_EQ(cubic.b, 0);
    EXPECT_EQ(cubic.c, 40 << 16);
    EXPECT_EQ(cubic.d, -(10 << 16));
}

// Spans across the whole world wrap like 32-bit arithmetic instead of being undefined.
TEST(FixedCubic, ExtremeSpansWrapInsteadOfOverflowing) {
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
    FixedCubic cubic;
    cubic.SetLinear(kLowest, kHighest);
    EXPECT_EQ(cubic.c, -1);
    cubic.SetHermite(kHighest, kLowest, kHighest, kHighest);
    EXPECT_EQ(cubic.a, -4);          // 4·max - 2·min modulo 2³²
    EXPECT_EQ(cubic.b, kLowest + 6); // 3·min - 6·max modulo 2³²
}

} // namespace
} // namespace qv
