// The car's physics step end to end: cars resting on flat ground and on a
// ramp, driven, braked and steered by the test driver.
#include "core/car_catalogue.h"
#include "race/race_state.h"
#include "tests/support/test_bodies.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "tools/datagen/car_compiler.h"
#include "vehicle/body_maths.h"
#include "vehicle/physics_object_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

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
        car->showroom = 1; // a car on show never comes to rest: its suspension settles fully
        for (int32_t step = 0; step < 300; ++step) Tick(*car);
        EXPECT_NEAR(Height(*car), balance.cogHeight, 0.005f);
        EXPECT_NEAR(car->axles[0].leftWheel->compression, balance.sag[0], 0.005f);
        EXPECT_NEAR(car->axles[1].leftWheel->compression, balance.sag[1], 0.005f);
        EXPECT_LT(Length(car->velocity), 0.01f);
    }
}

// The engine's smoothed output moves a twentieth of the way to the step's
// new output (its last sub-step's), once a step: two cars alike but for
// their smoothed output differ by 0.95 of it after a step.
TEST(CarStep, TheEnginesSmoothedOutputMovesATwentiethOfTheWayEachStep) {
    std::array<std::unique_ptr<CarObject>, 2> cars{test::LoadTestCar("TA2"), test::LoadTestCar("TA2")};
    for (size_t i = 0; i < cars.size(); ++i) {
        ASSERT_NE(cars[i], nullptr);
        cars[i]->showroom = 1;
        cars[i]->engine.StartAtIdle();
        cars[i]->controls[CTRL_THROTTLE] = 65535;
        cars[i]->smoothPower = i == 0 ? 0.0f : 1000.0f;
        Tick(*cars[i]);
    }
    EXPECT_GT(cars[0]->smoothPower, 0); // a twentieth of the engine's output
    EXPECT_NEAR(cars[1]->smoothPower - cars[0]->smoothPower, 950, 0.01f);
}

// On soft ground a wheel's anchor holds it back at most drag × load; with no
// load to hold it (the limit's square under 0.0001) the anchor goes with the
// wheel, as off the ground: a stale anchor pulled the wheel back once loaded again.
TEST(CarStep, ASoftGroundAnchorWithoutLoadGoesWithTheWheel) {
    const FloatVec3 centre{1, 2, 0.3f};
    struct Case {
        float load;
        bool inContact;
        float pull; // expected
    };
    for (const Case& c : {Case{1000, true, 300}, Case{0.03f, true, 0}, Case{1000, false, 0}}) {
        FloatVec3 anchor{3, 2, 0.3f}; // 2 m behind
        const FloatVec3 pull = SoftGroundPull(anchor, centre, 50000, 0.3f, c.load, c.inContact);
        EXPECT_NEAR(Length(pull), c.pull, 0.01f) << c.load << " " << c.inContact;
        if (c.pull == 0) {
            EXPECT_EQ(Length(Sub(anchor, centre)), 0) << c.load << " " << c.inContact;
        } else {
            EXPECT_NEAR(Length(Sub(anchor, centre)), c.pull / 50000, 1e-6f); // moved on to the limit
        }
    }
}

// A road 8 m wide rising 5 % along +y: 3 m over 60 m, level with the ground at y = 0.
test::TestWorld RampWorld() {
    test::TestWorld world;
    world.AddConfig("Ramp");
    world.AddLightScheme();
    world.AddMaterial("road", test::kRoadKind);
    world.Add(test::MakePanel(0, -30, 0, {{-4, -1.5, kPanelTagLow}, {4, -1.5, kPanelTagHigh}}));
    world.Add(test::MakePanel(0, 30, 0, {{-4, 1.5, kPanelTagLow}, {4, 1.5, kPanelTagHigh}}));
    world.Add(test::MakeSurface(0, 1, 0, {{0, 1, CURVE_EDGE}, {1, 0, CURVE_EDGE}}, {{0, 1, 0}}));
    return world;
}

TEST(CarStep, AParkedCarHoldsOnARampWithItsBrakesAndRollsWithout) {
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(RampWorld()));
    for (const char* code : {"TA2", "FGR"}) {
        SCOPED_TRACE(code);
        auto car = test::LoadTestCar(code);
        ASSERT_NE(car, nullptr);
        car->position = {0, 0, 0};
        car->Reset(0, false, true);
        car->controls[CTRL_BRAKE] = 65535;
        car->controls[CTRL_HANDBRAKE] = 65535;
        scene.list.Clear();
        scene.list.Push(car.get());
        scene.Step(200);
        const FloatVec3 settled = test::Metres(car->position);
        EXPECT_NEAR(settled.y, 0, 0.05f);
        scene.Step(6000);
        const FloatVec3 held = test::Metres(car->position);
        EXPECT_LT(Length(Sub(held, settled)), 0.005f);
        EXPECT_EQ(car->engine.running, 0);
        // A handbrake pulled at a standstill in neutral stays on: put down without brakes, the car rolls.
        car->controls[CTRL_BRAKE] = car->controls[CTRL_HANDBRAKE] = 0;
        car->position = {0, 0, 0};
        car->Reset(0, false, true);
        car->handbrake = car->brake = 0;
        scene.list.Clear(); // the car came to rest and left the list: it is put down afresh
        scene.list.Push(car.get());
        scene.Step(300);
        EXPECT_LT(test::Metres(car->position).y, -0.5f); // rolled back down
        scene.list.Clear();
    }
}

} // namespace
} // namespace qv
