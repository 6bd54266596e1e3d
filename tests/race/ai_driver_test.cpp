// The AI driver's starts, pedals, steering and stuck handling on a lone car,
// without a track.
#include "core/game_clock.h"
#include "net/multiplayer_state.h"
#include "race/ai/ai_driver.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qv {
namespace {

class AiDriverTest : public testing::Test {
protected:
    void SetUp() override {
        car = test::LoadTestCar("FGT");
        ASSERT_TRUE(car);
        driver.car = car.get();
        savedSeed = g_gameClock.seed;
        savedFlags = g_multiplayer.raceFlags;
    }
    void TearDown() override {
        g_gameClock.seed = savedSeed;
        g_multiplayer.raceFlags = savedFlags;
        if (g_raceState != nullptr) DeleteRaceState();
    }

    std::unique_ptr<CarObject> car;
    AiDriver driver{4};
    uint32_t savedSeed = 0;
    uint32_t savedFlags = 0;
};

TEST_F(AiDriverTest, EachStartKindSetsItsModeAndDelay) {
    struct Case {
        int32_t kind;
        uint32_t seed;
        int32_t mode;
        int32_t countdown;
    };
    // The pit-start delay is 100 + r / 20 for the next r of the frame seed: 100 .. 3376.
    const Case cases[] = {
        {AI_START_GRID, 7, AI_MODE_GRID, 0},
        {AI_START_SESSION_PITS, 0, AI_MODE_PIT_START, 100},             // r = 1
        {AI_START_SESSION_PITS, 13106, AI_MODE_PIT_START, 100 + 65531 / 20}, // r = 65531
        {AI_START_SESSION_PITS, 13107, AI_MODE_PIT_START, 100},         // r wraps to 0
        {AI_START_RETURNED, 7, AI_MODE_PIT_START, 100},
    };
    for (const Case& c : cases) {
        g_gameClock.seed = c.seed;
        driver.Reset(c.kind);
        EXPECT_EQ(driver.mode, c.mode) << c.kind << " " << c.seed;
        EXPECT_EQ(driver.countdown, c.countdown) << c.kind << " " << c.seed;
        EXPECT_GE(driver.countdown, c.kind == AI_START_GRID ? 0 : 100);
        EXPECT_LE(driver.countdown, 3376);
    }
}

TEST_F(AiDriverTest, ThrottleAndBrakeNeverMoveTogether) {
    driver.Reset(AI_START_GRID);
    // Braking hard, then asked for full throttle: the brake comes off first.
    car->controls[CTRL_BRAKE] = 40000;
    car->controls[CTRL_THROTTLE] = 0;
    driver.throttleTarget = 1;
    driver.brakeTarget = 0;
    int32_t steps = 0;
    for (; steps < 100 && car->controls[CTRL_THROTTLE] < 65535; ++steps) {
        driver.ApplyControls(0.01f);
        EXPECT_FALSE(car->controls[CTRL_THROTTLE] != 0 && car->controls[CTRL_BRAKE] != 0) << steps;
    }
    // 0.1 a step: 7 steps to release 0.61 of brake, then 10 to open the throttle.
    EXPECT_EQ(steps, 7 + 10);
    // And back: the throttle closes before the brake moves.
    driver.throttleTarget = 0;
    driver.brakeTarget = 1;
    for (steps = 0; steps < 100 && car->controls[CTRL_BRAKE] < 65535; ++steps) {
        driver.ApplyControls(0.01f);
        EXPECT_FALSE(car->controls[CTRL_THROTTLE] != 0 && car->controls[CTRL_BRAKE] != 0) << steps;
    }
    EXPECT_EQ(steps, 10 + 10);
}

TEST_F(AiDriverTest, SteeringFollowsItsTargetAtTheRateOfTheCarsMass) {
    for (const float mass : {1500.0f, 6000.0f}) {
        car->bodyMass = mass;
        driver.Reset(AI_START_GRID);
        car->controls[CTRL_STEER] = 32768;
        driver.steerTarget = -1;
        driver.ApplyControls(0.01f);
        // 0.01 × 0.8π × √(1500 / mass) of full lock a step.
        const float expected = 0.01f * 0.8f * 3.14159265f * std::sqrt(1500 / mass);
        EXPECT_NEAR((32768 - car->controls[CTRL_STEER]) / 32767.0f, expected, 0.5f / 32767) << mass;
    }
    car->bodyMass = 1500;
    driver.Reset(AI_START_GRID);
    EXPECT_NEAR(driver.steeringRate * 0.01f, 0.025f, 0.0005f);
}

TEST_F(AiDriverTest, TheGridReactsToGreenOnlyInARaceOfLaps) {
    RaceState& race = CreateRaceState();
    g_sessionKind = SESSION_RACE;
    for (const uint32_t seed : {1u, 2u, 500u, 40000u, 65535u}) {
        race.SetRaceLength(3);
        g_gameClock.seed = seed;
        driver.Reset(AI_START_GRID);
        int32_t steps = 0;
        while (driver.mode == AI_MODE_GRID && steps < 1000) {
            driver.StepOnGrid();
            ++steps;
            EXPECT_EQ(car->controls[CTRL_HANDBRAKE], 65535);
        }
        // The step that sees green draws the delay, then 10 to 35 steps of reaction.
        EXPECT_GE(steps, 1 + 10) << seed;
        EXPECT_LE(steps, 1 + 35) << seed;
        EXPECT_EQ(driver.mode, AI_MODE_RACE);

        race.SetRaceLength(0); // practice: never away by itself
        driver.Reset(AI_START_GRID);
        for (int32_t i = 0; i < 1000; ++i) driver.StepOnGrid();
        EXPECT_EQ(driver.mode, AI_MODE_GRID) << seed;
    }
    g_sessionKind = SESSION_NONE;
}

TEST_F(AiDriverTest, AStandingCarIsStuckAtTheThirdSampleAMovingOneNever) {
    driver.Reset(AI_START_GRID);
    EXPECT_FALSE(driver.CheckStuck());
    EXPECT_FALSE(driver.CheckStuck());
    EXPECT_TRUE(driver.CheckStuck());
    // A report starts the samples afresh.
    EXPECT_FALSE(driver.CheckStuck());
    for (int32_t i = 0; i < 10; ++i) {
        car->position.x += 8192 + 4096; // 0.1875 m between samples
        EXPECT_FALSE(driver.CheckStuck()) << i;
    }
}

TEST_F(AiDriverTest, AStuckCarResetsWhenAllowedElseStopsOrReverses) {
    struct Case {
        bool onRoof;
        bool resetsAllowed;
        bool engineRunning;
        int32_t mode;
    };
    const Case cases[] = {
        {true, false, true, AI_MODE_STOPPED}, // on its roof, no resets: stops for good
        {true, true, true, AI_MODE_RACE},     // asks for a reset and drives on
        {false, false, true, AI_MODE_RECOVER},
        {false, false, false, AI_MODE_RACE}, // no engine: nothing to reverse with
    };
    for (const Case& c : cases) {
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_RACE);
        car->orientation.m[2][2] = c.onRoof ? -1.0f : 1.0f;
        g_multiplayer.raceFlags = c.resetsAllowed ? kRaceFlagResetsAllowed : 0;
        car->engine.running = c.engineRunning ? 1 : 0;
        driver.HandleStuck();
        EXPECT_EQ(driver.mode, c.mode) << c.onRoof << c.resetsAllowed << c.engineRunning;
    }
}

TEST_F(AiDriverTest, AStoppedDriverBrakesThenHoldsTheCarWithTheEngineOff) {
    driver.Reset(AI_START_GRID);
    driver.Disable();
    EXPECT_EQ(driver.mode, AI_MODE_STOPPED);
    car->speed = 10;
    driver.StepStopped(true);
    EXPECT_EQ(driver.brakeTarget, 1.0f); // no knowledge: full brake
    EXPECT_EQ(driver.throttleTarget, 0.0f);
    car->speed = 0.05f;
    car->engine.running = 1;
    driver.StepStopped(true);
    EXPECT_EQ(driver.brakeTarget, 0.0f);
    EXPECT_EQ(car->controls[CTRL_HANDBRAKE], 65535);
    EXPECT_NE(car->controls[CTRL_IGNITION], 0); // switched off
}

} // namespace
} // namespace qv
