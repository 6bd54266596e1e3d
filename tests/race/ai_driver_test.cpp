// The AI driver's starts, pedals, steering and stuck handling on a lone car
// without a track; its pass decision, the end of an open path and its pit
// decision on a circular path; its wear and pit-box rules on a lone car.
#include "core/game_clock.h"
#include "net/multiplayer_state.h"
#include "race/ai/ai_driver.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_paths.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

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
    // 0.1 a step: 7 steps to release 0.61 of brake, then 10 to open the throttle
    // (a channel read as n / 65536 and written as x × 65535 may take one more).
    EXPECT_NEAR(steps, 7 + 10, 1);
    // And back: the throttle closes before the brake moves.
    driver.throttleTarget = 0;
    driver.brakeTarget = 1;
    for (steps = 0; steps < 100 && car->controls[CTRL_BRAKE] < 65535; ++steps) {
        driver.ApplyControls(0.01f);
        EXPECT_FALSE(car->controls[CTRL_THROTTLE] != 0 && car->controls[CTRL_BRAKE] != 0) << steps;
    }
    EXPECT_NEAR(steps, 10 + 10, 1);
}

// A sequential box changes gear only while the clutch carries under 0.3 of
// the engine's peak torque: under full power a lower gear never comes, so the
// driver lifts until it is in; an H-pattern box goes through neutral and
// needs no lift.
TEST_F(AiDriverTest, ADownShiftOnASequentialBoxLiftsUntilTheLowerGearIsIn) {
    car->gearboxType = GEARBOX_SEQUENTIAL;
    car->gear = car->targetGear = 4;
    car->targetGear = 3;
    car->engine.clutchTorque = 0.9f * car->engine.peakTorque; // under full power
    car->PerformShift(false);
    EXPECT_EQ(car->gear, 4);
    car->engine.clutchTorque = 0.2f * car->engine.peakTorque;
    car->PerformShift(false);
    EXPECT_EQ(car->gear, 3);

    for (const int32_t box : {GEARBOX_SEQUENTIAL, GEARBOX_H_PATTERN}) {
        driver.Reset(AI_START_GRID);
        car->gearboxType = static_cast<uint8_t>(box);
        car->gear = car->targetGear = 4;
        car->controls[CTRL_THROTTLE] = 65535;
        car->controls[CTRL_BRAKE] = 0;
        car->controls[CTRL_SHIFT_DOWN] = 0;
        driver.ShiftDown();
        for (int32_t step = 0; step < 15; ++step) {
            driver.throttleTarget = 1;
            driver.ApplyControls(0.01f);
        }
        EXPECT_EQ(car->controls[CTRL_THROTTLE], box == GEARBOX_SEQUENTIAL ? 0 : 65535) << box;
        car->gear = 3; // in: the throttle opens again
        driver.throttleTarget = 1;
        driver.ApplyControls(0.01f);
        EXPECT_GT(car->controls[CTRL_THROTTLE], 0) << box;
    }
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
    EXPECT_FALSE(driver.CheckStuck(false));
    EXPECT_FALSE(driver.CheckStuck(false));
    EXPECT_TRUE(driver.CheckStuck(false));
    // A report starts the samples afresh.
    EXPECT_FALSE(driver.CheckStuck(false));
    for (int32_t i = 0; i < 10; ++i) {
        car->position.x += 8192 + 4096; // 0.1875 m between samples
        EXPECT_FALSE(driver.CheckStuck(false)) << i;
    }
}

// Racing, a car that moves about (scraping a wall) but gets less than 2 m
// along the path over three samples is stuck; one that gets on is not.
TEST_F(AiDriverTest, ARacingCarThatMovesButGetsNowhereIsStuck) {
    for (const float along : {0.5f, 1.0f}) {
        driver.Reset(AI_START_GRID);
        int32_t reports = 0;
        for (int32_t i = 0; i < 9; ++i) {
            car->position.x += 8192 * 4; // half a metre between samples
            driver.progress += along;
            if (driver.CheckStuck(true)) ++reports;
        }
        // Three samples a report: 1.5 m along in three intervals is stuck, 3 m is not.
        EXPECT_EQ(reports, along < 1 ? 3 : 0) << along;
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

// A car that reversed out twice in one place and is still wedged asks for a
// reset wherever it is on the track, on its way into or out of the pit lane
// too; inside the lane's zone it only reverses again.
TEST_F(AiDriverTest, AWedgedCarIsResetOnThePitLinesTrackStretchesButNotInTheLane) {
    struct Case {
        uint8_t inPitLane;
        uint8_t laneState;
        int32_t mode;
    };
    const Case cases[] = {
        {0, PIT_LANE_OUTSIDE, AI_MODE_RACE}, // racing: the reset
        {1, PIT_LANE_OUTSIDE, AI_MODE_RACE}, // on the stretch out of the lane: the reset
        {1, PIT_LANE_IN, AI_MODE_RECOVER},
    };
    for (const Case& c : cases) {
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_RACE);
        driver.inPitLane = c.inPitLane;
        driver.recoveriesInPlace = 2;
        car->race.pitLaneState = c.laneState;
        car->orientation.m[2][2] = 1;
        car->engine.running = 1;
        g_multiplayer.raceFlags = kRaceFlagResetsAllowed;
        driver.HandleStuck();
        EXPECT_EQ(driver.mode, c.mode) << int(c.inPitLane) << int(c.laneState);
    }
    car->race.pitLaneState = PIT_LANE_OUTSIDE;
}

// Reversing out ends in the mode it began in: a car on its in-lap that
// raced on after a reversal never took its garage nor ran its limit down.
TEST_F(AiDriverTest, AReversalReturnsToTheModeItInterrupted) {
    for (const int32_t from : {AI_MODE_RACE, AI_MODE_IN_LAP, AI_MODE_PULL_OVER}) {
        driver.Reset(AI_START_GRID);
        driver.SetMode(from);
        car->orientation.m[2][2] = 1;
        car->engine.running = 1;
        g_multiplayer.raceFlags = 0;
        driver.HandleStuck();
        ASSERT_EQ(driver.mode, AI_MODE_RECOVER);
        driver.HandleStuck(); // stuck again while reversing
        driver.EndRecovery();
        EXPECT_EQ(driver.mode, from);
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

// A driver on a circle of 64 nodes (about 9.8 m apart) whose road is
// `halfRoad` either side of the centre line, the racing line on it.
class AiDriverOnCircleTest : public AiDriverTest {
protected:
    static constexpr int32_t kNodes = 64;

    void UsePath(float halfRoad, uint32_t flags = test::kCircleFlags) {
        path = test::MakeCirclePath(kNodes, 0, flags);
        for (PathNode& node : path.nodes) {
            node.leftRoadLimit = -halfRoad;
            node.rightRoadLimit = halfRoad;
        }
        world.configPath = &path;
        previousWorld = g_world;
        g_world = &world;
        driver.knowledge.Allocate(kNodes);
        for (int32_t i = 0; i < kNodes; ++i) {
            AiLinePoint& point = driver.knowledge.points[static_cast<size_t>(i)];
            point.position = path.nodes[static_cast<size_t>(i)].position;
            point.direction = path.nodes[static_cast<size_t>(i)].direction;
            point.targetSpeed = 30;
        }
    }
    // The car at node `node` (its path place too), driving along the path.
    void PlaceCar(CarObject& at, int32_t node, float speed) {
        const PathNode& p = path.nodes[static_cast<size_t>(node)];
        at.position = p.position;
        at.velocity = {p.direction.x * speed, p.direction.y * speed, 0};
        at.speed = speed;
        at.pathNode = node;
        at.race.lateralOffset = 0;
    }
    // The driver at node 0, free of traffic, examines `other` (slot 1) as the car ahead.
    void CheckOvertakeOn(const CarObject& other) {
        driver.follower->node = 0;
        driver.toExamined = {MetresBetween(other.position.x, car->position.x),
                             MetresBetween(other.position.y, car->position.y), 0};
        driver.examinedDistance = std::sqrt(driver.toExamined.x * driver.toExamined.x +
                                            driver.toExamined.y * driver.toExamined.y);
        driver.avoiding = 0;
        driver.speedCap = kAiFreeSpeedCap;
        driver.CheckOvertake(1, other);
    }
    // A race of the test's cars, the driver's first, off the stuck check's steps.
    RaceState& RaceOf(std::initializer_list<CarObject*> cars) {
        RaceState& race = CreateRaceState();
        race.step = 1;
        for (CarObject* each : cars) race.players[static_cast<size_t>(race.playerCount++)].car = each;
        return race;
    }
    // Ends it; the cars stay the test's.
    void EndRace() {
        g_raceState->players = {};
        DeleteRaceState();
    }
    void TearDown() override {
        if (previousWorld != nullptr || g_world == &world) g_world = previousWorld;
        AiDriverTest::TearDown();
    }

    World world;
    DrivePath path;
    World* previousWorld = nullptr;
};

// A faster car closing on a slower one passes where a side stays on the road;
// boxed in, or on its in-lap or pulling over (where it keeps its offset and a
// pass would run into the other), it follows 3 m/s under the other's speed.
TEST_F(AiDriverOnCircleTest, AFasterCarPassesOnlyRacingAndWithRoomElseFollowsThreeUnder) {
    const std::unique_ptr<CarObject> other = test::LoadTestCar("OGT");
    ASSERT_TRUE(other);
    struct Case {
        int32_t mode;
        float halfRoad;
        bool passes;
    };
    for (const Case& c : {Case{AI_MODE_RACE, 2.5f, false}, Case{AI_MODE_RACE, 6.0f, true},
                          Case{AI_MODE_IN_LAP, 6.0f, false}, Case{AI_MODE_PULL_OVER, 6.0f, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", half road " << c.halfRoad);
        UsePath(c.halfRoad);
        driver.Reset(AI_START_GRID);
        driver.SetMode(c.mode);
        PlaceCar(*car, 0, 40);
        PlaceCar(*other, 5, 20); // 49 m ahead, closing at 20 m/s
        CheckOvertakeOn(*other);
        const AiTrafficEntry& entry = driver.traffic[1];
        EXPECT_EQ(entry.checkCountdown, 0);
        if (c.passes) {
            // Level with the other car: it passes on its right, clear of the other by 1.4 × the half widths.
            EXPECT_EQ(entry.pass, 1);
            EXPECT_FLOAT_EQ(entry.passOffset, (car->halfWidth + other->halfWidth) * 1.4f);
            EXPECT_EQ(driver.avoiding, 0);
            EXPECT_EQ(driver.speedCap, kAiFreeSpeedCap);
        } else {
            EXPECT_EQ(entry.pass, 0);
            EXPECT_EQ(driver.avoiding, 1);
            EXPECT_FLOAT_EQ(driver.speedCap, 20 - 3);
        }
    }
}

// Where the racing line sweeps across the road, a car on it ahead is in the
// way of a car on it behind though their places across the road differ: the
// faster one passes clear of the other's place on the line, or follows.
TEST_F(AiDriverOnCircleTest, ACarOnTheLineAheadIsInTheWayWhereTheLineSweepsAcrossTheRoad) {
    const std::unique_ptr<CarObject> other = test::LoadTestCar("OGT");
    ASSERT_TRUE(other);
    const float clearance = (car->halfWidth + other->halfWidth) * 1.4f;
    const float sweep = clearance * 0.6f; // the line's offset: +sweep at the own car, -sweep at the other
    for (const float halfRoad : {2.5f, 9.0f}) {
        SCOPED_TRACE(testing::Message() << "half road " << halfRoad);
        UsePath(halfRoad);
        for (int32_t i = 0; i < kNodes; ++i)
            driver.knowledge.points[static_cast<size_t>(i)].offset = i < 3 ? sweep : -sweep;
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_RACE);
        PlaceCar(*car, 0, 40);
        PlaceCar(*other, 5, 20);
        car->race.lateralOffset = sweep;
        other->race.lateralOffset = -sweep;
        CheckOvertakeOn(*other);
        const AiTrafficEntry& entry = driver.traffic[1];
        EXPECT_EQ(entry.checkCountdown, 0);
        if (halfRoad > 5) {
            EXPECT_EQ(entry.pass, 1);
            EXPECT_FLOAT_EQ(std::fabs(entry.passOffset), clearance);
        } else {
            EXPECT_EQ(entry.pass, 0);
            EXPECT_FLOAT_EQ(driver.speedCap, 20 - 3);
        }
    }
}

// A slower car beside the lane the car holds, but in the road it crosses to
// its target offset, is in its way: the pass decision is taken now rather
// than ten steps on, when the car may already be in that lane.
TEST_F(AiDriverOnCircleTest, ACarInTheRoadCrossedToTheTargetOffsetIsInTheWay) {
    const std::unique_ptr<CarObject> other = test::LoadTestCar("OGT");
    ASSERT_TRUE(other);
    const float clearance = (car->halfWidth + other->halfWidth) * 1.4f;
    for (const float target : {0.0f, 3.0f}) {
        SCOPED_TRACE(testing::Message() << "target offset " << target);
        UsePath(9);
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_RACE);
        driver.targetOffset = target;
        PlaceCar(*car, 0, 40);
        PlaceCar(*other, 2, 20);
        other->race.lateralOffset = clearance + 0.2f;
        CheckOvertakeOn(*other);
        const AiTrafficEntry& entry = driver.traffic[1];
        if (target == 0) {
            EXPECT_EQ(entry.checkCountdown, 10);
            EXPECT_EQ(entry.pass, 0);
        } else {
            EXPECT_EQ(entry.checkCountdown, 0);
            EXPECT_EQ(entry.pass, 1);
        }
    }
}

// Passes merge by the side of the car they pass, not by the offset's sign
// from the racing line: in a pack off the line both offsets may lie left of
// it while one passes its car on the right. Passes on one side merge to the
// one farthest that way; passes on both sides wait, and the car follows a car
// being passed in its own lane 3 m/s under that car's speed.
TEST_F(AiDriverOnCircleTest, PassesMergeBySideAndAClashFollowsTheCarInTheLane) {
    const std::unique_ptr<CarObject> first = test::LoadTestCar("OGT");
    const std::unique_ptr<CarObject> second = test::LoadTestCar("OGT");
    ASSERT_TRUE(first && second);
    const float clearance = (car->halfWidth + first->halfWidth) * 1.4f;
    struct Case {
        const char* name;
        float own, firstPlace, secondPlace; // m right of the racing line
        float leftLimit;
        bool waits;
        float merged; // the target offset when passing
    };
    const Case cases[] = {
        // The first is passed on its right, the second (right of the car) on its left:
        // both offsets lie left of the line, the second's farther out, in the first's lane.
        {"both sides, left of the line", -3, -3.5f, -1, -9, true, 0},
        // Both passed on their right (the second's left blocked by the road): the
        // offsets have either sign, and the farther right clears both.
        {"one side, either sign", -2.5f, -4, -1, -5, false, -1 + clearance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePath(9);
        for (PathNode& node : path.nodes) node.leftRoadLimit = c.leftLimit;
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_RACE);
        car->gear = car->targetGear = 2;
        car->engine.running = 1;
        RaceOf({car.get(), first.get(), second.get()});
        PlaceCar(*car, 0, 40);
        PlaceCar(*first, 2, 22);
        PlaceCar(*second, 3, 20);
        car->race.lateralOffset = c.own;
        first->race.lateralOffset = c.firstPlace;
        second->race.lateralOffset = c.secondPlace;
        driver.follower->node = 0;
        driver.DriveLine(0.01f);
        EXPECT_EQ(driver.traffic[1].pass, 1);
        EXPECT_EQ(driver.traffic[2].pass, 1);
        if (c.waits) {
            EXPECT_EQ(driver.avoiding, 1);
            EXPECT_FLOAT_EQ(driver.targetOffset, 0);
            EXPECT_FLOAT_EQ(driver.speedCap, 20 - 3); // both in the car's lane: the slower sets it
        } else {
            EXPECT_EQ(driver.avoiding, 0);
            EXPECT_FLOAT_EQ(driver.targetOffset, c.merged);
            EXPECT_EQ(driver.speedCap, kAiFreeSpeedCap);
        }
        EndRace();
    }
}

TEST_F(AiDriverOnCircleTest, TheEndOfAnOpenPathStopsTheDriver) {
    UsePath(6, PATH_TIMING);
    driver.Reset(AI_START_GRID);
    driver.SetMode(AI_MODE_RACE);
    car->gear = car->targetGear = 2;
    car->engine.running = 1;
    CreateRaceState().step = 1; // off the stuck check's steps
    PlaceCar(*car, kNodes - 3, 20);
    driver.follower->node = kNodes - 3;
    driver.DriveLine(0.01f);
    EXPECT_EQ(driver.mode, AI_MODE_RACE);
    EXPECT_EQ(driver.Node(), kNodes - 3);
    // 1 m short of the last node at 20 m/s: 0.1 s ahead lies past it.
    PlaceCar(*car, kNodes - 1, 20);
    car->position.x = WrapSub(car->position.x, static_cast<int32_t>(car->velocity.x / 20 * 65536));
    car->position.y = WrapSub(car->position.y, static_cast<int32_t>(car->velocity.y / 20 * 65536));
    driver.follower->node = kNodes - 2;
    driver.DriveLine(0.01f);
    EXPECT_EQ(driver.mode, AI_MODE_STOPPED);
}

// Braking at speed with every grounded front wheel skidding and one spinning
// past its threshold (the fronts locked, so they do not steer), the brake
// comes off for the step. Locked rears, one front still gripping, or a car
// below 5 m/s keep it on.
TEST_F(AiDriverOnCircleTest, LockedFrontBrakesTakeTheBrakeOffForTheStep) {
    UsePath(6);
    for (AiLinePoint& point : driver.knowledge.points) point.targetSpeed = 1;
    driver.knowledge.car = car.get();
    driver.knowledge.MeasureCar();
    ASSERT_GT(driver.knowledge.brakeCapacity, 0);
    struct Case {
        const char* name;
        float speed;
        float frontLeftSlip, frontRightSlip, rearSlip; // × the peak slip
        bool braking;
    };
    const Case cases[] = {
        {"fronts locked", 30, 3, 3, 0.5f, false},
        {"no wheel skids", 30, 0.5f, 0.5f, 0.5f, true},
        {"rears locked", 30, 0.5f, 0.5f, 3, true},
        {"one front grips", 30, 3, 1.5f, 0.5f, true},
        {"fronts locked, slow", 4, 3, 3, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_RACE);
        car->gear = car->targetGear = 2;
        car->engine.running = 1;
        RaceOf({car.get()});
        PlaceCar(*car, 10, c.speed);
        driver.follower->node = 10;
        for (CarWheel& wheel : car->wheels) {
            wheel.inContact = 1;
            wheel.slipLimit = wheel.spinThreshold = 0.1f;
            const bool front = wheel.axleIndex == 1;
            const bool left = wheel.positionCode == 2;
            wheel.slip = 0.1f * (front ? (left ? c.frontLeftSlip : c.frontRightSlip) : c.rearSlip);
        }
        driver.DriveLine(0.01f);
        EXPECT_EQ(driver.throttleTarget, 0.0f);
        EXPECT_EQ(driver.brakeTarget > 0, c.braking) << driver.brakeTarget;
        EndRace();
    }
}

// An in-lap's limit runs out (the car pulls over and, standing, stops) only on
// a car upright with no reset on its way: one knocked over, or waiting to be
// put back, is not holding up.
TEST_F(AiDriverOnCircleTest, AnInLapsLimitRunsOnlyOnAnUprightCarWithNoResetComing) {
    UsePath(6);
    struct Case {
        bool onRoof;
        bool resetPending;
        int32_t mode;
    };
    for (const Case& c : {Case{false, false, AI_MODE_STOPPED}, Case{true, false, AI_MODE_IN_LAP},
                          Case{false, true, AI_MODE_IN_LAP}}) {
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_IN_LAP);
        driver.countdown = 1;
        car->gear = car->targetGear = 2;
        car->engine.running = 1;
        car->orientation.m[2][2] = c.onRoof ? -1.0f : 1.0f;
        car->resetPending = c.resetPending ? 1 : 0;
        CreateRaceState().step = 1; // off the stuck check's steps
        PlaceCar(*car, 10, 0);
        driver.follower->node = 10;
        driver.DriveLine(0.01f);
        EXPECT_EQ(driver.mode, c.mode) << c.onRoof << c.resetPending;
        DeleteRaceState();
    }
}

// Standing in a queue behind a car in its lane that still moves is no want of
// headway: the limit waits. Behind a car that has stood a while (a wreck), or
// with the car ahead a lane apart, it runs out as before.
TEST_F(AiDriverOnCircleTest, AnInLapsLimitWaitsInAQueueBehindACarStillMoving) {
    const std::unique_ptr<CarObject> ahead = test::LoadTestCar("OGT");
    ASSERT_TRUE(ahead);
    struct Case {
        const char* name;
        float aheadPlace;      // m right of the racing line
        int32_t aheadStanding; // steps
        int32_t mode;
    };
    const Case cases[] = {
        {"queue", 0.5f, 0, AI_MODE_IN_LAP},
        {"a wreck ahead", 0.5f, 500, AI_MODE_STOPPED},
        {"a lane apart", 5, 0, AI_MODE_STOPPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePath(6);
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_IN_LAP);
        driver.countdown = 1;
        car->gear = car->targetGear = 2;
        car->engine.running = 1;
        RaceOf({car.get(), ahead.get()});
        PlaceCar(*car, 10, 0);
        PlaceCar(*ahead, 11, 2);
        ahead->race.lateralOffset = c.aheadPlace;
        ahead->race.standingSteps = c.aheadStanding;
        driver.follower->node = 10;
        driver.DriveLine(0.01f);
        EXPECT_EQ(driver.mode, c.mode);
        EndRace();
    }
}

// In the pit lane a car follows the one ahead in its lane, but a car parked
// for good in its box after the race stands beside the lane (the next car
// to park crept up behind its neighbour's and stood there until the cap).
TEST_F(AiDriverOnCircleTest, ACarParkedInABoxBesideThePitLaneHoldsNobodyUp) {
    const std::unique_ptr<CarObject> other = test::LoadTestCar("OGT");
    ASSERT_TRUE(other);
    struct Case {
        const char* name;
        bool finished;
        bool inBox;
        bool heldUp;
    };
    const Case cases[] = {
        {"parked in its box", true, true, false},
        {"standing in the lane", false, false, true},
        {"finished, standing in the lane", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePath(6);
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_IN_LAP);
        driver.inPitLane = 1;
        car->gear = car->targetGear = 2;
        car->engine.running = 1;
        RaceOf({car.get(), other.get()});
        // At node 0, facing along the path (+y); the other 4 m ahead, closer than the gap kept.
        PlaceCar(*car, 0, 3);
        PlaceCar(*other, 0, 0);
        other->position.y = WrapAdd(other->position.y, 4 * kFixedOne);
        other->standstill = 1;
        other->race.finished = c.finished ? 1 : 0;
        PlacedObject box(other->position);
        world.pitBoxes[0] = &box;
        world.pitBoxCount = c.inBox ? 1 : 0;
        driver.follower->node = 0;
        driver.DriveLine(0.01f);
        EXPECT_EQ(driver.speedCap < 1, c.heldUp) << driver.speedCap;
        world.pitBoxCount = 0;
        EndRace();
    }
}

// A slipping clutch lets the engine run up to its limit at a crawl: the gear
// is chosen for the road's speed then, not the engine's, or the car shifted
// up to top gear at walking pace and burnt its clutch out.
TEST_F(AiDriverOnCircleTest, ASlippingClutchLeavesTheGearToTheRoadsSpeed) {
    UsePath(6);
    for (const bool slipping : {true, false}) {
        SCOPED_TRACE(slipping ? "slipping" : "gripping");
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_IN_LAP);
        driver.countdown = 1000;
        car->gear = car->targetGear = 3;
        car->engine.running = 1;
        car->engine.clutchPedal = 0;
        car->engine.clutchSlipping = slipping ? 1 : 0;
        car->engine.engineSpeed = car->engine.revLimit;
        car->controls[CTRL_SHIFT_UP] = 0;
        for (CarWheel& wheel : car->wheels) {
            wheel.inContact = 1;
            wheel.slip = wheel.skid = 0;
        }
        CreateRaceState().step = 1;
        PlaceCar(*car, 10, 1);
        driver.follower->node = 10;
        driver.DriveLine(0.01f);
        EXPECT_EQ(car->controls[CTRL_SHIFT_UP], slipping ? 0 : 1);
        DeleteRaceState();
    }
}

// A car standing in its box while the work is done is not stuck, nor one
// held back by a car ahead in the lane; once the work is done, one that
// stands on with the lane free (pushed against the pit wall, revving in
// gear) is, and reverses, where it stood for the rest of the race before.
TEST_F(AiDriverOnCircleTest, OnlyACarWhoseStopIsDoneIsStuckStandingInItsBox) {
    UsePath(6);
    struct Case {
        uint8_t laneState;
        bool heldInLane; // by a car ahead in the lane
        int32_t mode;
    };
    for (const Case& c : {Case{PIT_LANE_WORKING, false, AI_MODE_RACE}, Case{PIT_LANE_STOP_DONE, true, AI_MODE_RACE},
                          Case{PIT_LANE_STOP_DONE, false, AI_MODE_RECOVER}}) {
        SCOPED_TRACE(testing::Message() << int{c.laneState} << c.heldInLane);
        driver.Reset(AI_START_GRID);
        driver.SetMode(AI_MODE_RACE);
        driver.pitPlan = AI_PIT_STOP;
        car->gear = car->targetGear = 2;
        car->engine.running = 1;
        car->orientation.m[2][2] = 1;
        car->race.pitWorkIndex = 17;
        car->race.pitLaneState = c.laneState;
        RaceState& race = CreateRaceState();
        PlaceCar(*car, 10, 0);
        for (int32_t sample = 1; sample <= 3 && driver.mode == AI_MODE_RACE; ++sample) {
            race.step = sample * 128;
            driver.follower->node = 10;
            driver.inPitLane = c.heldInLane ? 1 : 0;
            driver.speedCap = c.heldInLane ? 0 : kAiFreeSpeedCap;
            driver.DriveLine(0.01f);
        }
        EXPECT_EQ(driver.mode, c.mode);
        car->race.pitWorkIndex = 0;
        car->race.pitLaneState = PIT_LANE_OUTSIDE;
        DeleteRaceState();
    }
}

// The pit decision at the timing lines of a 10-lap race round the circle:
// the finish at node 0, the splits (lines 2 to 4) at nodes 16, 32 and 48.
class AiPitDecisionTest : public AiDriverOnCircleTest {
protected:
    void SetUp() override {
        AiDriverOnCircleTest::SetUp();
        savedPath = g_racePath;
        savedKind = g_sessionKind;
        UsePath(6);
        path.finishNode = 0;
        path.checkpointNodes = {16, 32, 48};
        world.timingLineCount = 4;
        CreateRaceState();
        g_raceState->SetRaceLength(10);
        g_sessionKind = SESSION_RACE;
        g_racePath.pitStopWorld = true;
        driver.knowledge.fuelPerLap = 2;
    }
    void TearDown() override {
        g_racePath = savedPath;
        g_sessionKind = savedKind;
        AiDriverOnCircleTest::TearDown();
    }

    RacePathInfo savedPath;
    int32_t savedKind = SESSION_NONE;
};

TEST_F(AiPitDecisionTest, OnlyTheLastSplitPlansAVisitAndNeverTheLastLapsStop) {
    struct Case {
        const char* name;
        int32_t line;
        int32_t boxes;
        uint16_t lapsDone;
        uint8_t penalty;
        float fuel;
        bool required;
        int32_t pitStops;
        uint8_t plan;
    };
    // From node 48 to the finish and one more lap with 10 % to spare: 1.275 laps, 2.55 l.
    const Case cases[] = {
        {"nothing needed", 4, 2, 2, PENALTY_NONE, 50, false, 0, AI_PIT_NONE},
        {"another split", 3, 2, 2, PENALTY_STOP_GO_VALID, 1, true, 0, AI_PIT_NONE},
        {"the finish", 1, 2, 2, PENALTY_DRIVE_THROUGH, 1, true, 0, AI_PIT_NONE},
        {"drive-through", 4, 2, 2, PENALTY_DRIVE_THROUGH_VALID, 50, false, 0, AI_PIT_DRIVE_THROUGH},
        {"drive-through on the last lap", 4, 0, 9, PENALTY_DRIVE_THROUGH, 1, false, 0, AI_PIT_DRIVE_THROUGH},
        {"stop-go", 4, 2, 2, PENALTY_STOP_GO, 50, false, 0, AI_PIT_STOP_GO},
        {"stop-go without boxes", 4, 0, 2, PENALTY_STOP_GO_VALID, 50, false, 0, AI_PIT_NONE},
        {"stop-go on the last lap", 4, 2, 9, PENALTY_STOP_GO_VALID, 50, false, 0, AI_PIT_NONE},
        {"fuel short", 4, 2, 2, PENALTY_NONE, 2.5f, false, 0, AI_PIT_STOP},
        {"fuel enough", 4, 2, 2, PENALTY_NONE, 2.6f, false, 0, AI_PIT_NONE},
        {"fuel short on the last lap", 4, 2, 9, PENALTY_NONE, 0.5f, false, 0, AI_PIT_NONE},
        // Before the last lap the laps after the flag count too: 2.55 + 3 × 2 l.
        {"short of the laps after the flag", 4, 2, 8, PENALTY_NONE, 8.5f, false, 0, AI_PIT_STOP},
        {"enough for the laps after the flag", 4, 2, 8, PENALTY_NONE, 8.6f, false, 0, AI_PIT_NONE},
        {"required, 4 laps left", 4, 2, 6, PENALTY_NONE, 50, true, 0, AI_PIT_NONE},
        {"required, 3 laps left", 4, 2, 7, PENALTY_NONE, 50, true, 0, AI_PIT_STOP},
        {"required, made", 4, 2, 7, PENALTY_NONE, 50, true, 1, AI_PIT_NONE},
    };
    for (const Case& c : cases) {
        driver.SetMode(AI_MODE_RACE);
        driver.pitKnowledgeValid = 1;
        driver.pitPlan = AI_PIT_NONE;
        driver.stopLap = 0;
        world.pitBoxCount = c.boxes;
        car->race.lapsDone = c.lapsDone;
        car->race.penaltyKind = c.penalty;
        car->race.pitStops = c.pitStops;
        car->fuel = c.fuel;
        g_multiplayer.raceFlags = c.required ? kRaceFlagPitStopRequired : 0;
        EXPECT_EQ(driver.DecidePitStop(c.line), c.plan != AI_PIT_NONE) << c.name;
        EXPECT_EQ(driver.pitPlan, c.plan) << c.name;
        EXPECT_EQ(driver.stopLap, c.plan == AI_PIT_STOP ? c.lapsDone + 1 : 0) << c.name;
    }
}

// A lapped car takes the flag with the leader: its next lap may be its last
// while its own count leaves it two, and its required stop is due by the
// leader's laps.
TEST_F(AiPitDecisionTest, ALappedCarPlansByTheLeadersLaps) {
    CarObject leader;
    g_raceState->playerCount = 2;
    g_raceState->players[0].car = &leader;
    g_raceState->players[1].car = car.get();
    g_raceState->raceOrder[0] = 0;
    g_raceState->raceOrder[1] = 1;
    g_raceState->orderLength = 2;
    world.pitBoxCount = 2;
    struct Case {
        const char* name;
        uint16_t leaderLaps;
        float fuel;
        bool required;
        uint8_t plan;
    };
    const Case cases[] = {
        {"not lapped: a chance after the next lap", 7, 8.5f, false, AI_PIT_NONE},
        {"lapped: fuel for the laps after the flag", 8, 8.5f, false, AI_PIT_STOP},
        {"not lapped: the required stop waits", 6, 50, true, AI_PIT_NONE},
        {"lapped: the required stop is due", 7, 50, true, AI_PIT_STOP},
    };
    for (const Case& c : cases) {
        driver.SetMode(AI_MODE_RACE);
        driver.pitKnowledgeValid = 1;
        driver.pitPlan = AI_PIT_NONE;
        leader.race.lapsDone = c.leaderLaps;
        car->race.lapsDone = 6;
        car->race.pitStops = 0;
        car->fuel = c.fuel;
        g_multiplayer.raceFlags = c.required ? kRaceFlagPitStopRequired : 0;
        driver.DecidePitStop(4);
        EXPECT_EQ(driver.pitPlan, c.plan) << c.name;
    }
    g_raceState->players[0].car = g_raceState->players[1].car = nullptr;
    g_raceState->orderLength = 0;
    g_raceState->playerCount = 0;
}

TEST_F(AiPitDecisionTest, TheCarsMeasuredUseCountsWhenHigherAndAPlanStaysUntilServed) {
    driver.SetMode(AI_MODE_RACE);
    driver.pitKnowledgeValid = 1;
    world.pitBoxCount = 2;
    car->race.lapsDone = 2;
    car->fuel = 3.5f; // 1.275 laps at 3 l a lap: 3.825 l
    car->race.fuelLaps = 2;
    car->race.fuelUsedSum = 6;
    EXPECT_TRUE(driver.DecidePitStop(4));
    EXPECT_EQ(driver.pitPlan, AI_PIT_STOP);
    car->race.penaltyKind = PENALTY_DRIVE_THROUGH_VALID;
    EXPECT_FALSE(driver.DecidePitStop(4)); // a plan is kept until the lane is left
    EXPECT_EQ(driver.pitPlan, AI_PIT_STOP);
    driver.pitPlan = AI_PIT_NONE;
    driver.pitKnowledgeValid = 0; // no pit-lane line: no visit
    EXPECT_FALSE(driver.DecidePitStop(4));
}

TEST_F(AiDriverTest, WearSlowsTheCarAndDamageOrWornTyresAskForAStop) {
    float grip = 0;
    EXPECT_FALSE(driver.AssessWear(grip)); // a new car
    EXPECT_GT(grip, 0.99f);

    const std::vector<CarWheel> fresh = car->wheels;
    // Every tread worn to its last 30 %: 4 × 0.7³ = 1.37.
    for (CarWheel& wheel : car->wheels)
        for (TyreSegment& segment : wheel.segments) segment.thickness.fill(0.3f * kNewTreadShare * wheel.tyreRadius);
    EXPECT_TRUE(driver.AssessWear(grip));
    EXPECT_NEAR(grip, 1 - 1.372f / 4, 0.01f);

    // An arm's damage counts against where it breaks, a third of its length;
    // a spring's only once it breaks.
    car->wheels = fresh;
    const CarAxle& axle = car->axles[static_cast<size_t>(car->wheels[0].axleIndex)];
    ASSERT_GT(axle.lowerArmLength, 0);
    car->wheels[0].travelDamage = 0.02f * car->wheels[0].tyreRadius;
    car->wheels[0].lowerArmDamage = 0.5f * 0.333f * axle.lowerArmLength;
    EXPECT_FALSE(driver.AssessWear(grip));
    EXPECT_NEAR(grip, 1 - 0.5f / 4, 0.01f);
    const CarAxle& other = car->axles[static_cast<size_t>(car->wheels[1].axleIndex)];
    ASSERT_GT(other.lowerArmLength, 0);
    car->wheels[1].lowerArmDamage = 0.51f * 0.333f * other.lowerArmLength;
    EXPECT_TRUE(driver.AssessWear(grip));

    car->wheels = fresh;
    car->wheels[1].condition[1] = CONDITION_BROKEN;
    EXPECT_TRUE(driver.AssessWear(grip));
    EXPECT_NEAR(grip, 0.5f, 0.01f);

    car->wheels = fresh;
    car->wheels[2].wearBytes = {2, 7, 7}; // at the level-70 repair mark
    EXPECT_TRUE(driver.AssessWear(grip));
}

TEST_F(AiDriverTest, AStopGoWaitsMoreThanTenSecondsAndABoxOutOfReachIsDrivenThrough) {
    CreateRaceState().step = 5000;
    car->race.pitWorkIndex = 1;
    car->race.pitLaneState = PIT_LANE_STOP_DONE; // a penalty stop does no work
    driver.pitPlan = AI_PIT_STOP_GO;
    for (const auto& [stood, waiting] : {std::pair{1000, true}, std::pair{1001, false}}) {
        car->race.firstStopStep = g_raceState->step - stood;
        EXPECT_EQ(driver.WaitingInBox(), waiting) << stood;
    }
    driver.pitPlan = AI_PIT_STOP; // work: until it is done
    EXPECT_FALSE(driver.WaitingInBox());
    car->race.pitLaneState = PIT_LANE_WORKING;
    EXPECT_TRUE(driver.WaitingInBox());

    // A 1 km/h pit limit leaves no room to turn in: through the lane instead.
    World world;
    PlacedObject box(FixedVec3{0, 20 * kFixedOne, 0});
    world.pitBoxes[0] = &box;
    world.pitBoxCount = 1;
    World* const previous = g_world;
    g_world = &world;
    driver.pitSpeedLimit = 0;
    driver.manoeuvreState = 1;
    AiLinePoint reference;
    reference.direction = {0, 1, 0};
    float error = 0;
    EXPECT_FALSE(driver.SteerToPitBox(error, FixedVec3{3 * kFixedOne, 0, 0}, reference));
    EXPECT_EQ(driver.pitPlan, AI_PIT_DRIVE_THROUGH);
    g_world = previous;
}

} // namespace
} // namespace qv
