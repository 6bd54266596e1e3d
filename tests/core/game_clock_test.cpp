/*
 * Feeds chosen real-time steps to the game clock and checks the game time that comes out, then
 * checks the seed sequence and the sleep per frame. A pass sets the clock's real-time fields
 * before calling AdvanceGameTime, which leaves the step in frameGameMs and adds it to gameMs. The
 * clock and speed objects are kept between passes, because fractions and corrections build up over
 * several of them.
 */
#include "core/game_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

// The two values are set independently: realMs is the running time that paces corrections,
// frameRealMs the length of this pass. Tests that need no correction leave realMs at 0.
struct Pass {
    uint32_t realMs;
    int32_t frameRealMs;
};

// Runs passes through AdvanceGameTime; returns each pass's game milliseconds.
std::vector<int32_t> RunPasses(GameClock& clock, GameSpeed& speed, const std::vector<Pass>& passes,
                               GameTimeInputs inputs = {}) {
    const CorrectionPeriods periods = BuildCorrectionPeriods();
    std::vector<int32_t> steps;
    for (const Pass& pass : passes) {
        clock.realMs = pass.realMs;
        clock.frameRealMs = pass.frameRealMs;
        AdvanceGameTime(clock, speed, periods, inputs);
        steps.push_back(clock.frameGameMs);
    }
    return steps;
}

TEST(GameClockTest, DeterminismStallAtHighFactorAdvancesRealTimeOnly) {
    GameClock clock;
    GameSpeed speed{4.0f, 0.0f};
    const CorrectionPeriods periods = BuildCorrectionPeriods();
    clock.frameRealMs = 2500;
    // True reports a stall: the factor drops to 1 and this pass already uses it, so 2500 ms of
    // real time give 2500 ms of game time, not 10000.
    EXPECT_TRUE(AdvanceGameTime(clock, speed, periods, {}));
    EXPECT_EQ(speed.timeFactor, 1.0f);
    EXPECT_EQ(clock.frameGameMs, 2500);
    EXPECT_EQ(clock.gameMs, 2500u);

    // Long passes at moderate speed, and short ones at high speed, are not stalls.
    GameSpeed slow{1.5f, 0.0f};
    clock.frameRealMs = 2500;
    EXPECT_FALSE(AdvanceGameTime(clock, slow, periods, {}));
    EXPECT_EQ(clock.frameGameMs, 3750);
    GameSpeed fast{4.0f, 0.0f};
    clock.frameRealMs = 2000;
    EXPECT_FALSE(AdvanceGameTime(clock, fast, periods, {}));
    EXPECT_EQ(clock.frameGameMs, 8000);
}

TEST(GameClockTest, DeterminismSlowFactorCarriesFractions) {
    struct Case {
        float factor;
        int32_t passMs;
        int32_t passes;
        int32_t expectedSum;
    };
    const Case cases[] = {
        {0.25f, 3, 4, 3},   // the fractions add up over four passes
        {0.5f, 1, 10, 5},   // half a millisecond every pass
        {1.0f, 3, 4, 12},   // exact at 1
        {2.0f, 3, 4, 24},   // exact at 2
        {0.95f, 1, 10, 10}, // at 0.9 and above nothing is carried: each pass rounds to 1
    };
    for (const Case& c : cases) {
        GameClock clock;
        GameSpeed speed{c.factor, 0.0f};
        const std::vector<int32_t> steps =
            RunPasses(clock, speed, std::vector<Pass>(c.passes, {0, c.passMs}));
        int32_t sum = 0;
        for (int32_t step : steps) sum += step;
        EXPECT_EQ(sum, c.expectedSum) << "factor " << c.factor;
        EXPECT_EQ(clock.gameMs, static_cast<uint32_t>(c.expectedSum));
    }
    // Ties round to even: 0.75, then 0.75 - 0.25 = 0.5 gives 0.
    GameClock clock;
    GameSpeed speed{0.25f, 0.0f};
    // The carry runs 0.75 to 1, leaving -0.25; 0.5 to 0, leaving 0.5; 1.25 to 1, leaving 0.25; and
    // 1.0 to 1. The sum is 3, exactly a quarter of 12 ms.
    EXPECT_EQ(RunPasses(clock, speed, std::vector<Pass>(4, {0, 3})), (std::vector<int32_t>{1, 0, 1, 1}));
}

TEST(GameClockTest, DeterminismCorrectionSpreadsOverFiveSeconds) {
    // Entry n - 1 holds the real milliseconds between single-millisecond corrections for a total
    // correction of n.
    EXPECT_EQ(BuildCorrectionPeriods()[0], 5000u); // 1 ms: once per 5 s
    EXPECT_EQ(BuildCorrectionPeriods()[2], 1667u); // 5000 / 3 rounded
    EXPECT_EQ(BuildCorrectionPeriods()[49], 100u); // 50 ms: every 100 ms

    // +50: one extra millisecond each time realMs / 100 changes.
    GameClock plus;
    plus.correction = 50;
    GameSpeed speed;
    std::vector<Pass> passes;
    // Over these passes t / 100 climbs from 0 to 50, so it changes 50 times and each change adds
    // one millisecond.
    for (uint32_t t = 10; t <= 5000; t += 10) passes.push_back({t, 10});
    int32_t added = 0;
    for (int32_t step : RunPasses(plus, speed, passes)) added += step - 10;
    EXPECT_EQ(added, 50);

    // -1: one millisecond removed every 5000 ms of real time, never below 0.
    GameClock minus;
    minus.correction = -1;
    minus.correctionStep = 0;
    // 5000 / 5000 enters a new step, but that pass has 0 ms to take from and stays at 0. The
    // missed millisecond is not owed later: 9999 is still in step 1 and keeps its 5, and only
    // 10000 enters step 2 and gives 4.
    const std::vector<int32_t> steps = RunPasses(minus, speed, {{4999, 0}, {5000, 0}, {9999, 5}, {10000, 5}});
    EXPECT_EQ(steps, (std::vector<int32_t>{0, 0, 5, 4}));
    EXPECT_EQ(minus.gameMs, 9u);
}

TEST(GameClockTest, DeterminismReplayCheckAndStoppedTime) {
    GameClock clock;
    GameSpeed speed;
    // In a replay check a pass counts as 1000 game milliseconds whatever its real length. The
    // stopped pass then adds nothing, so the shared clock stays at 2000.
    EXPECT_EQ(RunPasses(clock, speed, {{0, 3}, {0, 7}}, {.replayCheck = true}),
              (std::vector<int32_t>{1000, 1000}));
    EXPECT_EQ(RunPasses(clock, speed, {{0, 30}}, {.timeStopped = true}), (std::vector<int32_t>{0}));
    EXPECT_EQ(clock.gameMs, 2000u);
}

TEST(GameClockTest, DeterminismSeedSequence) {
    uint32_t seed = 0;
    std::vector<uint32_t> seeds;
    for (int i = 0; i < 8; ++i) seeds.push_back(seed = NextFrameSeed(seed));
    // Each seed is five times the last plus one. The final step wraps: 19531 * 5 + 1 = 97656, less
    // 65536 is 32120.
    EXPECT_EQ(seeds, (std::vector<uint32_t>{1, 6, 31, 156, 781, 3906, 19531, 32120}));
}

TEST(GameClockTest, SleepRules) {
    struct Case {
        const char* what;
        FrameLimit limit;
        int32_t frameRealMs;
        uint32_t sleep;
    };
    // The second number is the frame time, the third Min Sleep and the last the menu floor. The
    // sleep is the larger of Min Sleep and what is left of the frame: 10 - 3 = 7 beats 2 but loses
    // to 9. A 30 ms menu pass has overrun its 25 ms, and the negative rest must not turn into a
    // huge unsigned sleep, so Min Sleep applies.
    const Case cases[] = {
        {"game, no limit: Min Sleep", {0, 10, 2, 0, false, 25}, 3, 2},
        {"game, no limit, Min Sleep 0: none", {0, 10, 0, 0, false, 25}, 3, 0},
        {"game, limited: rest of the frame", {1, 10, 2, 0, false, 25}, 3, 7},
        {"game, limited: Min Sleep when larger", {1, 10, 9, 0, false, 25}, 3, 9},
        {"game, limited: a long pass sleeps Min Sleep", {1, 10, 2, 0, false, 25}, 10, 2},
        {"dedicated host limits without the setting", {0, 10, 0, 1, false, 25}, 3, 7},
        {"menus: the 25 ms floor", {0, 0, 0, 0, true, 25}, 3, 22},
        {"menus: a higher frame time wins", {1, 40, 0, 0, true, 25}, 3, 37},
        {"host list's lower floor", {0, 0, 0, 0, true, 10}, 3, 7},
        {"menus: a long pass", {0, 0, 1, 0, true, 25}, 30, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameSleepMs(c.limit, c.frameRealMs), c.sleep) << c.what;
}

} // namespace
} // namespace qv
