// The car's physics step end to end: cars resting on flat ground and on a
// ramp, driven, braked and steered by the test driver.
#include "core/car_catalogue.h"
#include "race/race_state.h"
#include "tests/support/test_cars.h"
#include "tools/datagen/car_compiler.h"
#include "vehicle/body_maths.h"
#include "vehicle/physics_object_list.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

float Height(const CarObject& car) {
    return static_cast<float>(car.position.z) / 65536 + Mul(car.orientation, car.centreOfMass).z;
}

// One step of the car alone, as the physics list runs it.
void Tick(CarObject& car) {
    car.PrepareStep(kPhysicsStepSeconds);
    car.DetectContacts(kPhysicsStepSeconds, 0);
    car.StepPhysics(kPhysicsStepSeconds, kNoWorldGravity);
    ++car.stepCount;
}

TEST(CarStep, EveryCarRestsOnFlatGroundAsTheReportBalancesIt) {
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        SCOPED_TRACE(entry.code);
        auto car = test::LoadTestCar(entry.code);
        ASSERT_NE(car, nullptr);
        datagen::StaticBalance balance;
        ASSERT_TRUE(datagen::ComputeStaticBalance(*car, balance));
        for (int32_t step = 0; step < 300; ++step) Tick(*car);
        EXPECT_NEAR(Height(*car), balance.cogHeight, 0.005f);
        EXPECT_NEAR(car->axles[0].leftWheel->compression, balance.sag[0], 0.005f);
        EXPECT_NEAR(car->axles[1].leftWheel->compression, balance.sag[1], 0.005f);
        EXPECT_LT(Length(car->velocity), 0.01f);
    }
}

} // namespace
} // namespace qv
