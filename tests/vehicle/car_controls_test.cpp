// The pedals, aids and gears of the car step, and its small rules, one by one.
#include "core/game_clock.h"
#include "core/settings.h"
#include "tests/support/test_cars.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/body_maths.h"
#include "vehicle/physics_object_list.h"
#include "vehicle/tyre_friction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {
namespace {

TEST(CarControls, TheBrakeNeedsFiveStepsAndThePitLimiterFadesOverItsLastEighth) {
    auto car = test::LoadTestCar("TA2");
    ASSERT_NE(car, nullptr);
    car->controls[CTRL_BRAKE] = 65535;
    for (int32_t step = 1; step <= 5; ++step) {
        car->UpdateThrottleAndBrake(0.01f);
        EXPECT_NEAR(car->brake, 0.2f * step, 1e-5f);
    }
    car->controls[CTRL_BRAKE] = 0;
    car->pitLimiterSpeed = 80;
    car->engine.running = 0;
    car->controls[CTRL_THROTTLE] = 65535;
    struct Case {
        float speed, throttle;
    };
    for (const Case& c : {Case{19.44f, 1}, Case{22.23f, 0}, Case{20.83f, 0.5f}}) {
        car->speed = c.speed;
        car->engine.throttle = c.throttle;
        car->UpdateThrottleAndBrake(0.01f);
        EXPECT_NEAR(car->engine.throttle, c.throttle, 0.01f) << c.speed;
    }
}

TEST(CarControls, TheAutomaticGearboxKeepsFirstAndTopGear) {
    auto car = test::LoadTestCar("TA2");
    ASSERT_NE(car, nullptr);
    car->engine.throttle = 0.2f;
    car->engine.clutchPedal = 0;
    car->gear = 2;
    EXPECT_NE(car->DecideAutoShift(car->engine.idleSpeed * 1.2f), 1); // first never shifts down
    car->gear = static_cast<uint8_t>(car->gearCount - 1);
    EXPECT_NE(car->DecideAutoShift(car->engine.revLimit * 0.995f), 2); // top never shifts up
    car->gear = 3;
    for (CarWheel& wheel : car->wheels) wheel.inContact = 1;
    EXPECT_EQ(car->DecideAutoShift(car->engine.revLimit * 0.995f), 2); // at the limit, up
    for (CarWheel& wheel : car->wheels)
        wheel.slip = 2 * wheel.spinThreshold; // a driven wheel spinning blocks it
    EXPECT_EQ(car->DecideAutoShift(car->engine.revLimit * 0.995f), 0);
    for (CarWheel& wheel : car->wheels) {
        wheel.slip = 0; // too slow for a slip figure, but sliding at the friction limit
        wheel.skid = 2 * wheel.slipLimit;
    }
    EXPECT_EQ(car->DecideAutoShift(car->engine.revLimit * 0.995f), 0);
    car->engine.throttle = 0.8f;
    car->gear = 4;
    EXPECT_EQ(car->DecideAutoShift(car->engine.idleSpeed * 0.5f), 1); // the stall guard
}

TEST(CarControls, TheShiftClutchHoldsForHalfItsTimeThenLetsInLinearly) {
    auto car = test::LoadTestCar("TA2");
    ASSERT_NE(car, nullptr);
    car->shiftTimes[0] = 0.4f;
    car->autoClutch = 1;
    car->engine.engineSpeed = 0; // a stopped engine takes a gear out of neutral
    car->gear = 1;
    car->targetGear = 2;
    car->PerformShift(false);
    ASSERT_EQ(car->gear, 2);
    EXPECT_FLOAT_EQ(car->shiftClutchTimer, 0.4f);
    EXPECT_EQ(car->engine.clutchPedal, 1);
    // Only the timer now: no automatic clutch slipping it in, the pedal up.
    car->autoClutch = 0;
    car->controls[CTRL_CLUTCH] = 0;
    for (int32_t step = 0; step < 40; ++step) {
        const float left = 0.4f - 0.01f * static_cast<float>(step);
        car->UpdateClutchInput(0.01f);
        EXPECT_NEAR(car->engine.clutchPedal, left >= 0.2f ? 1.0f : left / 0.2f, 1e-4f) << step;
    }
    EXPECT_NEAR(car->shiftClutchTimer, 0, 1e-6f);
    const float last = car->engine.clutchPedal;
    car->UpdateClutchInput(0.01f);
    EXPECT_EQ(car->shiftClutchTimer, 0); // never below
    EXPECT_NEAR(car->engine.clutchPedal, std::max(0.0f, last - 0.2f), 1e-5f); // the timer has let go
}

TEST(CarControls, BrakeHelpLimitsThePedalFromFullToAThirdOverAFifthOfASecond) {
    auto car = test::LoadTestCar("TA2");
    ASSERT_NE(car, nullptr);
    car->brakeHelp = 1;
    car->speed = 20;
    car->brake = 1;
    car->controls[CTRL_BRAKE] = 65535;
    // The front wheels locked: the help starts.
    for (CarWheel& wheel : car->wheels) {
        wheel.inContact = 1;
        wheel.slip = wheel.axleIndex == 1 ? 3 * wheel.spinThreshold + 1 : 0;
    }
    car->UpdateThrottleAndBrake(0.01f);
    EXPECT_NEAR(car->brake, 1.0f, 1e-5f);
    for (CarWheel& wheel : car->wheels) wheel.slip = 0; // rolling again: no new start
    for (int32_t step = 1; step < 20; ++step) {
        car->UpdateThrottleAndBrake(0.01f);
        const float left = 0.2f - 0.01f * static_cast<float>(step);
        EXPECT_NEAR(car->brake, left * 0.667f / 0.2f + 0.333f, 1e-4f) << step;
    }
    EXPECT_NEAR(car->brake, 0.3665f, 1e-3f); // a third, just before the timer ends
    car->UpdateThrottleAndBrake(0.01f);
    EXPECT_EQ(car->brakeHelpTimer, 0);
    EXPECT_NEAR(car->brake, 0.5665f, 1e-3f); // the limit released: back up by the pedal's 0.2 a step
    // A rolling car at speed does not start it.
    car->UpdateThrottleAndBrake(0.01f);
    EXPECT_EQ(car->brakeHelpTimer, 0);
}

// A wheel's damage grows under forces far past its parts' strengths and
// stops at its caps: travel 0.03 R, each arm a third of its length, toe
// pi/8, each part then broken.
TEST(CarControls, DamageStopsAtItsCaps) {
    constexpr float kPi = 3.14159265f;
    std::vector<int32_t> types;
    for (const char* code : {"TA2", "FGR"}) {
        SCOPED_TRACE(code);
        auto car = test::LoadTestCar(code);
        ASSERT_NE(car, nullptr);
        CarWheel& wheel = car->wheels[2]; // front left
        const CarAxle& axle = car->axles[static_cast<size_t>(wheel.axleIndex)];
        ASSERT_NE(wheel.side, 0);
        ASSERT_GT(wheel.springStrength, 0);
        ASSERT_GT(wheel.armStrength, 0);
        const FloatMat3& orientation = car->orientation;
        const FloatVec3 forward{orientation.m[0][1], orientation.m[1][1], orientation.m[2][1]};
        float steerSink = 0;
        for (int32_t k = 0; k < 200000 && (wheel.condition[0] != CONDITION_BROKEN ||
                                          wheel.condition[2] != CONDITION_BROKEN ||
                                          wheel.condition[3] != CONDITION_BROKEN);
             ++k) {
            // Off the ground, half compressed, pulled down its travel ten times its strength,
            // and a wall pressing on the side of the wheel at a slant.
            wheel.compression = 0.5f * wheel.maxTravel;
            wheel.ground.valid = 0;
            const FloatVec3 axis = Mul(orientation, {wheel.wheelAxis.x, 0, wheel.wheelAxis.z});
            const FloatVec3 pivot = Mul(orientation, wheel.pivotPoint);
            const FloatVec3 inward = Scale(axis, -wheel.side);
            const FloatVec3 shoulder = Add(pivot, Scale(axis, wheel.side * (0.5f * axle.tyreWidth + kShoulderOffset)));
            wheel.shoulder.valid = 1;
            wheel.shoulder.blendNormal = inward;
            wheel.shoulder.blendPoint = Add(shoulder, Scale(inward, 0.5f));
            wheel.shoulder.blendFriction = 0;
            wheel.shoulder.probe.hitNormal = Add(Scale(inward, 0.8f), Scale(forward, 0.6f));
            FloatVec3 external = Scale(Mul(orientation, wheel.travelDirection), -10 * wheel.springStrength);
            wheel.UpdateTyre(axle, orientation, pivot, 0, &steerSink, 0.0005f, -9.81f, *car, external);
            EXPECT_LE(wheel.travelDamage, 0.03f * axle.tyreRadius);
            EXPECT_LE(wheel.lowerArmDamage, axle.lowerArmLength * 0.333f);
            EXPECT_LE(wheel.upperArmDamage, axle.upperArmLength * 0.333f);
            EXPECT_LE(std::fabs(wheel.toe), kPi / 8);
        }
        EXPECT_EQ(wheel.condition[0], CONDITION_BROKEN);
        EXPECT_FLOAT_EQ(wheel.travelDamage, 0.03f * axle.tyreRadius);
        EXPECT_EQ(wheel.springStiffness, 0);
        EXPECT_EQ(wheel.condition[2], CONDITION_BROKEN);
        EXPECT_FLOAT_EQ(wheel.lowerArmDamage, axle.lowerArmLength * 0.333f);
        EXPECT_EQ(wheel.condition[3], CONDITION_BROKEN);
        EXPECT_FLOAT_EQ(std::fabs(wheel.toe), kPi / 8);
        if (wheel.suspensionType == SUSPENSION_DOUBLE_WISHBONE) {
            EXPECT_EQ(wheel.condition[1], CONDITION_BROKEN);
            EXPECT_FLOAT_EQ(wheel.upperArmDamage, axle.upperArmLength * 0.333f);
        }
        types.push_back(wheel.suspensionType);
    }
    EXPECT_EQ(types, (std::vector<int32_t>{SUSPENSION_STRUT, SUSPENSION_DOUBLE_WISHBONE}));
}

TEST(CarControls, RunToClockCatchesUpAtMostATenthOfASecond) {
    auto car = test::LoadTestCar("MHA");
    ASSERT_NE(car, nullptr);
    const uint32_t before = car->stepCount;
    g_gameClock.frameGameMs = 3000;
    car->RunToClock();
    EXPECT_EQ(car->stepCount - before, 10u);
    g_gameClock.frameGameMs = 20;
    car->RunToClock();
    EXPECT_EQ(car->stepCount - before, 12u);
    g_gameClock.frameGameMs = 0;
}

TEST(CarControls, FrictionCurvesRiseToTheirPeakAndHoldTheirEnd) {
    const auto& curves = TyreFrictionCurves();
    const TyreFrictionCurve& paved = curves[CURVE_LONGITUDINAL_PAVED];
    EXPECT_FLOAT_EQ(paved.step, 2.4f / 64);
    EXPECT_FLOAT_EQ(paved.Lookup(paved.step * 0.5f), 0.5f * paved.samples[0]); // below one step: linear
    EXPECT_FLOAT_EQ(paved.Lookup(100), paved.samples[63]);
    EXPECT_NEAR(paved.Lookup(1.2f), 1.15f, 0.01f);
    EXPECT_NEAR(paved.Lookup(2.4f), 0.95f, 0.01f);
    EXPECT_NEAR(curves[CURVE_LATERAL_LOOSE].Lookup(5.3333335f), 1.1f, 0.01f);
}

TEST(CarControls, AnOverheatedTyreBurstsAndAWornOneWearsToItsFloor) {
    auto car = test::LoadTestCar("TA2");
    ASSERT_NE(car, nullptr);
    CarWheel& wheel = car->wheels[0];
    const CarAxle& axle = car->axles[static_cast<size_t>(wheel.axleIndex)];
    wheel.UpdateTyreThermal(axle, 0.01f, 1, 0);
    EXPECT_EQ(wheel.flat, 0);
    const float bandMass = axle.bandArea * 2000 * 910;
    for (TyreSegment& segment : wheel.segments) {
        for (int b = 0; b < 3; ++b) segment.bulkHeat[b] = 474.0f * segment.thickness[b] * bandMass;
    }
    wheel.UpdateTyreThermal(axle, 0.01f, 1, 0);
    EXPECT_EQ(wheel.flat, 1);
    EXPECT_NEAR(wheel.Pressure(), 0.1f * wheel.coldPressure, 1);
}

TEST(CarControls, ASleepingCarTouchedByAMovingCarWakesInTheSameStep) {
    auto resting = test::LoadTestCar("MHA");
    auto moving = test::LoadTestCar("MHA");
    ASSERT_TRUE(resting && moving);
    PhysicsObjectList list;
    g_currentPhysicsList = &list;
    moving->position.y -= 12 * 65536;
    moving->Reset(0, false, true);
    moving->velocity = {0, 6, 0};
    datagen::LendRaceSlot(0, *resting);
    datagen::LendRaceSlot(1, *moving);
    list.AddRaceCars();
    resting->PutToRest();
    resting->controlSignature = resting->SumControlInputs(); // parked: ignition off, controls untouched
    int32_t woke = -1;
    for (int32_t step = 0; step < 200 && woke < 0; ++step) {
        list.Step(0);
        if (resting->awake) {
            woke = step;
            EXPECT_TRUE(list.Holds(resting.get()));
            // Stepped in the step that woke it: a parked car's motion stays exactly zero.
            EXPECT_GT(resting->velocity.x * resting->velocity.x + resting->velocity.y * resting->velocity.y +
                          resting->velocity.z * resting->velocity.z,
                      0);
            EXPECT_GT(step, 20);
        } else {
            EXPECT_FALSE(list.Holds(resting.get()));
        }
    }
    EXPECT_GE(woke, 0);
    list.Clear();
    g_currentPhysicsList = nullptr;
    datagen::ReturnLentRaceSlots();
}

} // namespace
} // namespace qv
