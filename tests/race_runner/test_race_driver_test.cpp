// The test driver in a race: cars of a grid on Harbour Ring wait for green,
// then each laps the track behind the others.
#include "race/race_state.h"
#include "tests/support/harbour_ring.h"
#include "tests/support/test_cars.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/physics_object_list.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr int32_t kCars = 4;
constexpr int32_t kGreenSeconds = 3;

TEST(TestRaceDriver, AGridWaitsForGreenThenLapsHarbourRing) {
    World world;
    std::string error;
    ASSERT_TRUE(test::LoadHarbourRing(world, error)) << error;
    const DrivePath& path = *world.FollowerContext().path;
    const int32_t nodes = path.loopNodeCount;
    ASSERT_GT(nodes, 10);

    std::vector<std::unique_ptr<CarObject>> cars;
    std::vector<datagen::TestRaceDriver> drivers(kCars);
    for (int32_t i = 0; i < kCars; ++i) {
        cars.push_back(test::LoadTestCar(i % 2 == 0 ? "FGR" : "OGT"));
        ASSERT_TRUE(cars.back());
        CarObject& car = *cars.back();
        FixedVec3 place;
        float heading = 0;
        world.GetStartPlace(place, heading, i);
        datagen::PutCarDown(car, place, static_cast<uint16_t>(std::lrint(heading * (65536 / 6.28318531f))));
        datagen::LendRaceSlot(i, car);
        car.ApplyPlayerFlags(kPlayerFlagAi); // an AI slot's car: its own clutch, no automatic gears
        car.SetFuelPercent(30);
        car.engine.StartAtIdle();
        drivers[static_cast<size_t>(i)].driver.path = &path;
    }
    RaceState& race = *g_raceState;
    race.startLightSeconds = kGreenSeconds;
    World* const previousWorld = g_world;
    g_world = &world;
    world.startLightPhase = 0; // the lights wait for the start

    PhysicsObjectList list;
    g_currentPhysicsList = &list;
    list.AddRaceCars();
    std::vector<int32_t> lastNode(kCars, -1), nodesDriven(kCars, 0), topGear(kCars, 0);
    const int32_t steps = 30000; // 5 minutes: two laps and more for each
    for (race.step = 0; race.step < steps; ++race.step) {
        if (race.step == kGreenSeconds * 100) world.startLightPhase = kStartLightGreen;
        for (int32_t i = 0; i < kCars; ++i) {
            drivers[static_cast<size_t>(i)].Step(race, i, *cars[static_cast<size_t>(i)], false);
            if (race.step == kGreenSeconds * 100 - 1) {
                // Held on the brakes until green.
                EXPECT_LT(cars[static_cast<size_t>(i)]->speed, 0.3f) << i;
                EXPECT_EQ(cars[static_cast<size_t>(i)]->controls[CTRL_BRAKE], 65535) << i;
            }
        }
        list.Step(race.step % 2);
        for (int32_t i = 0; i < kCars; ++i) {
            const int32_t node = drivers[static_cast<size_t>(i)].driver.node;
            int32_t& last = lastNode[static_cast<size_t>(i)];
            if (last >= 0 && node != last)
                nodesDriven[static_cast<size_t>(i)] += (node - last + nodes) % nodes;
            last = node;
            topGear[static_cast<size_t>(i)] =
                std::max<int32_t>(topGear[static_cast<size_t>(i)], cars[static_cast<size_t>(i)]->gear);
        }
    }
    list.Clear();
    g_currentPhysicsList = nullptr;
    g_world = previousWorld;
    datagen::ReturnLentRaceSlots();
    for (int32_t i = 0; i < kCars; ++i) {
        EXPECT_GE(nodesDriven[static_cast<size_t>(i)], 2 * nodes) << "car " << i;
        EXPECT_GT(topGear[static_cast<size_t>(i)], 4) << "car " << i; // the gear channel shifted it up
    }
}

// Without a driving path (Openfield) there is no line to race on: after
// green the car stands on its brakes, where it drove straight ahead before.
TEST(TestRaceDriver, WithoutADrivingPathTheCarStandsOnTheGrid) {
    World world; // no configuration, no path
    World* const previousWorld = g_world;
    g_world = &world;
    world.startLightPhase = kStartLightGreen;
    auto car = test::LoadTestCar("OGT");
    ASSERT_TRUE(car);
    datagen::LendRaceSlot(0, *car);
    datagen::TestRaceDriver driver;
    driver.Step(*g_raceState, 0, *car, false);
    EXPECT_EQ(car->controls[CTRL_THROTTLE], 0);
    EXPECT_EQ(car->controls[CTRL_BRAKE], 65535);
    datagen::ReturnLentRaceSlots();
    g_world = previousWorld;
}

} // namespace
} // namespace qv
