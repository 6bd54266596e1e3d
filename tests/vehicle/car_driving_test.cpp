// Cars driven by the test driver: the brakes with and without ABS, traction
// control, the slipstream behind another car, and a full grid lapping
// Harbour Ring.
#include "core/car_catalogue.h"
#include "race/race_state.h"
#include "tests/support/harbour_ring.h"
#include "tests/support/test_bodies.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/body_maths.h"
#include "vehicle/physics_object_list.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

// A car of the catalogue on the straight's start, driven along +y.
struct StraightRun {
    std::unique_ptr<CarObject> car;
    datagen::TestDriver driver;
    bool wheelHeldCentred = false; // the driver's steering overridden

    StraightRun(test::PhysicsScene& scene, const char* code) : StraightRun(scene, test::LoadTestCar(code)) {}
    StraightRun(test::PhysicsScene& scene, std::unique_ptr<CarObject> loaded) : car(std::move(loaded)) {
        if (!car) return;
        car->position = {0, 0, 0};
        car->Reset(0, false, true);
        driver.Start(*car, 0);
        scene.list.Clear();
        scene.list.Push(car.get());
    }
    ~StraightRun() { datagen::ReturnLentRaceSlots(); }

    void Step(test::PhysicsScene& scene) {
        driver.Step();
        if (wheelHeldCentred) car->controls[CTRL_STEER] = 0x8000;
        scene.Step();
    }
    // Up to `speed` (m/s) at full throttle; false when it was not reached in 30 s.
    bool ReachSpeed(test::PhysicsScene& scene, float speed) {
        driver.targetSpeed = speed + 2;
        for (int32_t step = 0; step < 3000; ++step) {
            Step(scene);
            if (car->speed >= speed) return true;
        }
        return false;
    }
};

// A driven wheel spinning past its threshold, or off the ground, as the
// automatic gearbox judges it; below the speed the tyre works out a slip
// for, sliding at its friction limit.
bool DrivenWheelSlips(const CarObject& car) {
    for (const CarWheel& wheel : car.wheels) {
        if (!wheel.driven) continue;
        if (!wheel.inContact || wheel.slip > wheel.spinThreshold || (wheel.slip == 0 && wheel.skid > 0))
            return true;
    }
    return false;
}

TEST(CarDriving, AutomaticGearsClimbOneAtATimeToTopAndNeverWhileADrivenWheelSlips) {
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(test::StraightTestWorld(3000)));
    for (const char* code : {"TA2", "VV8"}) { // a saloon; a car that spins its wheels in the low gears
        SCOPED_TRACE(code);
        StraightRun run(scene, code);
        ASSERT_NE(run.car, nullptr);
        const CarObject& car = *run.car;
        run.driver.targetSpeed = 200; // full throttle throughout
        int32_t target = car.targetGear, gear = car.gear;
        int32_t upShifts = 0, blockedSteps = 0;
        bool slipped = DrivenWheelSlips(car);
        for (int32_t step = 0; step < 6000 && gear < car.gearCount - 1; ++step) {
            run.Step(scene);
            if (car.targetGear > target && target >= 2) {
                EXPECT_EQ(car.targetGear, target + 1) << "step " << step;
                EXPECT_FALSE(slipped) << "up-shift asked for while a driven wheel slipped, step " << step;
                ++upShifts;
            }
            // An H-pattern gearbox passes through neutral (1) on the way.
            if (car.gear != gear && car.gear != 1) {
                EXPECT_EQ(car.gear, gear + 1) << "step " << step;
            }
            blockedSteps += slipped ? 1 : 0;
            target = car.targetGear;
            if (car.gear != 1) gear = car.gear;
            slipped = DrivenWheelSlips(car);
        }
        EXPECT_EQ(gear, car.gearCount - 1) << "top gear reached";
        EXPECT_EQ(upShifts, car.gearCount - 3); // first to top
        if (std::string(code) == "VV8") {
            EXPECT_GT(blockedSteps, 0) << "the wheelspin case was not met";
        }
    }
}

// The most steps in a row that a wheel turned slower than a fifth of the
// car's speed while the car went faster than 5 m/s, braking to a stop from 100 km/h.
int32_t LongestLock(test::PhysicsScene& scene, const char* code, bool abs) {
    StraightRun run(scene, code);
    EXPECT_NE(run.car, nullptr);
    if (!run.car) return -1;
    EXPECT_TRUE(run.ReachSpeed(scene, 27.78f));
    run.car->absOn = abs ? 1 : 0;
    run.driver.brakeOnly = true;
    std::vector<int32_t> locked(run.car->wheels.size());
    int32_t longest = 0;
    for (int32_t step = 0; step < 1000 && run.car->speed > 5; ++step) {
        run.Step(scene);
        for (size_t i = 0; i < run.car->wheels.size(); ++i) {
            const CarWheel& wheel = run.car->wheels[i];
            const float rim = std::fabs(wheel.spin) * run.car->axles[wheel.axleIndex].tyreRadius;
            locked[i] = rim < 0.2f * run.car->speed ? locked[i] + 1 : 0;
            longest = std::max(longest, locked[i]);
        }
    }
    return longest;
}

TEST(CarDriving, AbsKeepsEveryWheelTurningWhereWithoutItTheyLock) {
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(test::StraightTestWorld(600)));
    EXPECT_LE(LongestLock(scene, "TA2", true), 5);
    EXPECT_GT(LongestLock(scene, "TA2", false), 5);
}

// The driven wheels' surplus of rim speed over the car's (m/s), summed over
// the steps of the first 3 s at full throttle.
float WheelSpin(test::PhysicsScene& scene, const char* code, bool tractionControl, bool& cut) {
    StraightRun run(scene, code);
    EXPECT_NE(run.car, nullptr);
    if (!run.car) return 0;
    run.car->tractionControlOn = tractionControl ? 1 : 0;
    run.driver.targetSpeed = 80;
    float surplus = 0;
    cut = false;
    for (int32_t step = 0; step < 300; ++step) {
        run.Step(scene);
        cut = cut || run.car->tcActing;
        for (const CarWheel& wheel : run.car->wheels) {
            if (!wheel.driven) continue;
            const float rim = wheel.spin * run.car->axles[wheel.axleIndex].tyreRadius;
            surplus += std::max(0.0f, rim - run.car->speed);
        }
    }
    return surplus;
}

TEST(CarDriving, TractionControlCutsASpinningDrivenWheel) {
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(test::StraightTestWorld(600)));
    bool cutWith = false, cutWithout = false;
    const float with = WheelSpin(scene, "FGR", true, cutWith);
    const float without = WheelSpin(scene, "FGR", false, cutWithout);
    EXPECT_TRUE(cutWith);
    EXPECT_FALSE(cutWithout);
    EXPECT_LT(with, without);
}

// Where a car on the straight stands after 8 s at full throttle with the
// wheel held exactly centred: its x (m) and its heading's x; its y (m) in `along`.
FloatVec2 FullThrottlePath(test::PhysicsScene& scene, std::unique_ptr<CarObject> car, float& along) {
    StraightRun run(scene, std::move(car));
    EXPECT_NE(run.car, nullptr);
    if (!run.car) return {};
    run.driver.targetSpeed = 200;
    run.wheelHeldCentred = true;
    for (int32_t step = 0; step < 800; ++step) run.Step(scene);
    along = run.car->position.y / 65536.0f;
    return {run.car->position.x / 65536.0f, run.car->orientation.m[0][1]};
}

// The car model treats both sides alike: the car mirrored (its driver's seat
// on the other side, a lengthwise engine spinning the other way) drives the
// mirror image of the car's own path. The path is no straight line: the
// drive pushes along the centre line while the driver's mass pulls the
// centre of mass to the driver's side (docs/car-step.md).
TEST(CarDriving, AMirroredCarDrivesTheMirrorImageOfItsPathAtFullThrottle) {
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(test::StraightTestWorld(600)));
    // Front drive and a crosswise engine; rear drive, a lengthwise engine and clutch-pack differentials.
    for (const char* code : {"MHA", "TA6", "FGR"}) {
        SCOPED_TRACE(code);
        auto mirrored = test::LoadTestCar(code);
        ASSERT_NE(mirrored, nullptr);
        mirrored->seatSide = mirrored->seatSide != 0 ? 0 : 1;
        if (!(mirrored->flags & CARFLAG_ENGINE_TURNED)) mirrored->flags ^= CARFLAG_SPIN_POSITIVE;
        mirrored->ApplySetup(false);
        float along = 0, mirrorAlong = 0;
        const FloatVec2 own = FullThrottlePath(scene, test::LoadTestCar(code), along);
        const FloatVec2 mirror = FullThrottlePath(scene, std::move(mirrored), mirrorAlong);
        EXPECT_GT(along, 50) << "the car did not drive";
        EXPECT_GT(std::fabs(own.x), 0.05f) << "the case of a car off its line was not met";
        EXPECT_NEAR(mirrorAlong, along, 0.001f);
        EXPECT_NEAR(mirror.x, -own.x, 0.001f);
        EXPECT_NEAR(mirror.y, -own.y, 1e-5f);
    }
}

// The drag on a car at 150 km/h along +y, alone or 10 m behind another.
float DragAt150(test::PhysicsScene& scene, bool behindAnother) {
    auto follower = test::LoadTestCar("FGR");
    auto leader = test::LoadTestCar("FGR");
    EXPECT_TRUE(follower && leader);
    if (!follower || !leader) return 0;
    const float v = 150 / 3.6f;
    leader->position = {0, 10 * 65536, 0};
    for (CarObject* car : {follower.get(), leader.get()}) {
        car->Reset(0, false, true);
        car->velocity = {0, v, 0};
    }
    scene.list.Clear();
    datagen::LendRaceSlot(0, *follower);
    if (behindAnother) datagen::LendRaceSlot(1, *leader);
    scene.list.AddRaceCars();
    scene.Step();
    float drag = 0;
    for (const AeroSurface& surface : follower->aero) drag -= surface.force.y;
    scene.list.Clear();
    datagen::ReturnLentRaceSlots();
    return drag;
}

TEST(CarDriving, ACarTenMetresBehindAnotherFeelsLessDrag) {
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(test::StraightTestWorld(600)));
    const float alone = DragAt150(scene, false);
    const float behind = DragAt150(scene, true);
    EXPECT_GT(alone, 0);
    EXPECT_LT(behind, 0.9f * alone);
}

// The whole catalogue from the grid, each driver easing off for wheelspin
// and slides and keeping a gap to the car ahead, as a field of careful
// drivers would.
TEST(CarDriving, TwentyCarsLapHarbourRingForTwoMinutesWithNoneLostOrStuck) {
    World world;
    std::string error;
    ASSERT_TRUE(test::LoadHarbourRing(world, error)) << error;
    PhysicsObjectList list;
    g_currentPhysicsList = &list;
    datagen::LentRaceState().step = 1;
    std::vector<std::unique_ptr<CarObject>> cars;
    std::vector<datagen::TestDriver> drivers(CarCatalogue().size());
    for (size_t i = 0; i < CarCatalogue().size(); ++i) {
        auto car = test::LoadTestCar(CarCatalogue()[i].code);
        ASSERT_NE(car, nullptr) << CarCatalogue()[i].code;
        FixedVec3 place;
        float heading = 0;
        world.GetStartPlace(place, heading, static_cast<int32_t>(i));
        datagen::PutCarDown(*car, place, static_cast<uint16_t>(std::lrint(heading * (65536 / 6.28318531f))));
        drivers[i].Start(*car, static_cast<int32_t>(i));
        drivers[i].course = datagen::TestDriver::COURSE_PATH;
        drivers[i].path = world.FollowerContext().path;
        drivers[i].targetSpeed = 45;
        drivers[i].pathGrip = 0.5f;
        drivers[i].limitWheelspin = true;
        drivers[i].keepGap = true;
        cars.push_back(std::move(car));
    }
    list.AddRaceCars();
    std::vector<float> travelled(cars.size());
    for (int32_t step = 1; step <= 12000; ++step) {
        for (datagen::TestDriver& driver : drivers) driver.Step();
        list.Step(0);
        ++g_raceState->step;
        for (size_t i = 0; i < cars.size(); ++i) {
            if (step > 6000) travelled[i] += static_cast<float>(cars[i]->stepDistance) / 65536;
        }
    }
    for (size_t i = 0; i < cars.size(); ++i) {
        const CarObject& car = *cars[i];
        SCOPED_TRACE(CarCatalogue()[i].code);
        EXPECT_TRUE(std::isfinite(car.velocity.x) && std::isfinite(car.velocity.y) && std::isfinite(car.velocity.z));
        EXPECT_TRUE(std::isfinite(car.angularMomentum.x) && std::isfinite(car.angularMomentum.z));
        EXPECT_EQ(car.resetWaiting, 0) << "lost";
        EXPECT_GT(car.orientation.m[2][2], 0.5f) << "on its side or roof";
        EXPECT_GE(car.pathNode, 0) << "off the driving path";
        EXPECT_GT(travelled[i], 600) << "stuck: under 10 m/s over the second minute";
    }
    list.Clear();
    g_currentPhysicsList = nullptr;
    datagen::ReturnLentRaceSlots();
}

} // namespace
} // namespace qv
