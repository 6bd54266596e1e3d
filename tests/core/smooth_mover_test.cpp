#include "core/smooth_mover.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qv {
namespace {

SmoothMover PlannedMove(float value, float rate, float target, float endRate, float seconds) {
    SmoothMover mover;
    mover.Reset(value, rate);
    mover.PlanMove(target, endRate, seconds);
    return mover;
}

// Where the move is after t seconds; Step evaluates the quartic at the elapsed time.
SmoothMover After(SmoothMover mover, float t) {
    mover.Step(t);
    return mover;
}

TEST(SmoothMover, GlidesFromItsValueAndRateToTheTarget) {
    SmoothMover mover = PlannedMove(1, 0.5f, 10, -2, 3);
    for (int i = 0; i < 12; ++i) mover.Step(0.25f);
    EXPECT_EQ(mover.value, 10);
    EXPECT_EQ(mover.rate, 0);
    EXPECT_EQ(mover.elapsed, 3);

    const SmoothMover nearEnd = After(PlannedMove(1, 0.5f, 10, -2, 3), 2.999f);
    EXPECT_NEAR(nearEnd.value, 10, 0.01);
    EXPECT_NEAR(nearEnd.rate, -2, 0.01);
}

// Just before the end the value, the rate and the acceleration meet the plan;
// just after the start they carry on from where the mover was.
TEST(SmoothMover, PlannedMoveMeetsItsConditionsAtBothEnds) {
    struct Case {
        float value, rate, target, endRate, seconds;
    };
    const Case cases[] = {
        {1, 0.5f, 10, -2, 3},   {0, 0, 1, 0, 0.3f},        {-5, 4, -5, 0, 1},
        {100, -20, -50, 3, 10}, {0.2f, 0, 0.25f, 0, 2.5f}, {0, 0, 0, 7, 0.1f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "target " << k.target << " over " << k.seconds << " s");
        const SmoothMover planned = PlannedMove(k.value, k.rate, k.target, k.endRate, k.seconds);
        // Rates scale with distance over time and accelerations with distance over time squared.
        const float scale =
            1 + std::abs(k.value) + std::abs(k.target) + k.seconds * (std::abs(k.rate) + std::abs(k.endRate));
        const float rateScale = scale / k.seconds;
        const float accelerationScale = rateScale / k.seconds;
        const float step = k.seconds * 0.001f;

        const SmoothMover start = After(planned, step);
        EXPECT_NEAR(start.value, k.value + k.rate * step, 1e-3f * scale);
        EXPECT_NEAR(start.rate, k.rate, 0.05f * rateScale);

        const SmoothMover end1 = After(planned, k.seconds - step);
        const SmoothMover end2 = After(planned, k.seconds - 2 * step);
        EXPECT_NEAR(end1.value, k.target - k.endRate * step, 1e-3f * scale);
        EXPECT_NEAR(end1.rate, k.endRate, 0.05f * rateScale);
        EXPECT_NEAR((end1.rate - end2.rate) / step, 0, 0.2f * accelerationScale);
    }
}

TEST(SmoothMover, EmptyAndZeroLengthMovesEndAtOnce) {
    SmoothMover mover;
    mover.Reset(5, 3);
    mover.Step(0.01f);
    EXPECT_EQ(mover.value, 5);
    EXPECT_EQ(mover.rate, 0);

    // A zero duration plans non-finite terms, but the first step ends the move before using them.
    mover.PlanMove(8, 1, 0);
    mover.Step(0.01f);
    EXPECT_EQ(mover.value, 8);
    EXPECT_EQ(mover.rate, 0);
    EXPECT_EQ(mover.elapsed, 0);
    EXPECT_EQ(mover.spare, 0);
}

TEST(SmoothMover, ClearAndResetLeaveNoTraceOfTheLastMove) {
    SmoothMover mover = After(PlannedMove(1, 2, 3, 4, 5), 1);
    mover.spare = 9;
    mover.Reset(6, 7);
    const SmoothMover expected{.value = 6, .target = 6, .rate = 7, .startValue = 6};
    EXPECT_EQ(std::memcmp(&mover, &expected, sizeof mover), 0);
    mover.Clear();
    const SmoothMover cleared;
    EXPECT_EQ(std::memcmp(&mover, &cleared, sizeof mover), 0);
}

// Cameras and the car's smoothed position replay identically only if every build
// gives the same bits along a move.
TEST(SmoothMover, DeterminismOfATrajectory) {
    SmoothMover mover = PlannedMove(1.25f, -0.75f, -3.5f, 0.5f, 0.37f);
    uint32_t hash = 2166136261u;
    auto mix = [&hash](float f) { hash = (hash ^ std::bit_cast<uint32_t>(f)) * 16777619u; };
    for (float f : {mover.startAcceleration, mover.jerk, mover.snap}) mix(f);
    for (int i = 0; i < 40; ++i) {
        mover.Step(0.01f);
        mix(mover.value);
        mix(mover.rate);
    }
    EXPECT_EQ(hash, 162995162u);
}

} // namespace
} // namespace qv
