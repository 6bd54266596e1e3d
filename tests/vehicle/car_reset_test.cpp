// A car reset onto the ground of a loaded world: tilted to the ground under
// it and moved out of the walls its box reaches into.
#include "vehicle/car_object.h"

#include "tests/support/test_bodies.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qv {
namespace {

using test::Fixed;

constexpr float kComHeight = 0.3f;
constexpr float kLift = 0.05f; // no wheels: the origin 5 cm above the ground
constexpr uint16_t kHalfTurn = 32768;

// A car of no wheels with a box 0.9 m to the right, 0.8 m to the left, 2 m
// ahead and 2.1 m behind its origin; its rays run 35 cm above the ground.
std::unique_ptr<CarObject> BoxCar(float maxX = 0.9f, float minX = -0.8f) {
    auto car = std::make_unique<CarObject>();
    car->boxMaxX = maxX;
    car->boxMinX = minX;
    car->boxMaxY = 2;
    car->boxMinY = -2.1f;
    car->boxMaxZ = 1;
    car->dry.centreOfMass = {0, 0, kComHeight};
    return car;
}

FloatVec3 ResetAt(CarObject& car, double x, double y, uint16_t heading, bool keepTyres) {
    car.position = {Fixed(x), Fixed(y), Fixed(5)};
    car.Reset(heading, keepTyres, true);
    return test::Metres(car.position);
}

// Walls 1 m high at x = -3 and x = 3 on both sides of a flat road, holding
// up ground 1 m higher out to x = -8 and 8.
test::TestWorld CorridorWorld() {
    test::TestWorld world;
    world.AddConfig("Corridor");
    world.AddLightScheme();
    world.AddMaterial("road", test::kRoadKind);
    world.AddMaterial("kerb", test::kKerbKind);
    world.AddMaterial("wall", test::kWallKind);
    const auto profile = [](double y) {
        return test::MakePanel(
            0, y, 0, {{-8, 1, kPanelTagLow}, {-3, 1}, {-3, 0}, {3, 0}, {3, 1}, {8, 1, kPanelTagHigh}});
    };
    world.Add(profile(0));
    world.Add(profile(20));
    world.Add(test::MakeSurface(0, 1, 0,
                                {{0, 5, CURVE_EDGE}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 0, CURVE_EDGE}},
                                {{0, 1, 1}, {1, 2, 2}, {2, 3, 0}, {3, 4, 2}, {4, 5, 1}}));
    return world;
}

TEST(CarReset, CornerRaysPushTheCarOutOfAWall) {
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(test::WallTestWorld())); // a wall at x = 4 facing the road
    struct Case {
        const char* what;
        double x;
        uint16_t heading;
        bool keepTyres;
        double expectX, expectY; // where the car ends
    };
    // A corner 0.4 m into the wall goes back along its ray by that and 1/16
    // more; the ray's other part moves the car along y. Turned round, the
    // car's left side (0.8 m) faces the wall.
    const double rightBack = 0.4 / 0.9 * 17 / 16;
    const double leftBack = 0.3 / 0.8 * 17 / 16;
    const Case cases[] = {
        {"clear of the wall", 2.0, 0, false, 2.0, 10},
        {"right corners in the wall", 3.5, 0, false, 3.5 - 0.4 * 17 / 16, 10 - rightBack * 2},
        {"turned round, left corners in the wall", 3.5, kHalfTurn, false, 3.5 - 0.3 * 17 / 16,
         10 + leftBack * 2},
        {"a race reset stops once the rays meet nothing", 3.5, 0, true, 3.5 - 0.4 * 17 / 16,
         10 - rightBack * 2},
    };
    for (const Case& c : cases) {
        auto car = BoxCar();
        car->nearObjects.count = 3;
        const FloatVec3 at = ResetAt(*car, c.x, 10, c.heading, c.keepTyres);
        EXPECT_NEAR(at.x, c.expectX, 1e-3) << c.what;
        EXPECT_NEAR(at.y, c.expectY, 1e-3) << c.what;
        EXPECT_NEAR(at.z, kLift, 1e-4) << c.what;
        EXPECT_EQ(car->nearObjects.count, 0) << c.what;
    }
}

TEST(CarReset, ARaceResetTriesSmallerBoxesWithLargerMargins) {
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(CorridorWorld()));
    // A box 8.4 m wide between walls 6 m apart meets a wall on every pass.
    // A reset before the race makes one pass: its last push (the rear left
    // corner) leaves that corner in the road and the right side in the wall.
    auto once = BoxCar(4.2f, -4.2f);
    const FloatVec3 first = ResetAt(*once, 0, 10, 0, false);
    EXPECT_GT(first.x - 4.2, -3);
    EXPECT_GT(first.x + 4.2, 3);
    // A race reset goes on with three quarters and then half of the box and
    // larger margins, until half the box lies between the walls.
    auto race = BoxCar(4.2f, -4.2f);
    const FloatVec3 third = ResetAt(*race, 0, 10, 0, true);
    EXPECT_GT(std::fabs(third.x - first.x), 0.5);
    EXPECT_LT(std::fabs(third.x) + 2.1, 3);
}

TEST(CarReset, TheCarLeansWithTheGroundKeepingItsHeading) {
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(test::RoadTestWorld(1))); // the right half rises 1 m over 4 m
    auto car = BoxCar(0.5f, -0.5f);
    ResetAt(*car, 2, 10, 0, false);
    const float n = 1 / std::sqrt(17.0f);
    const FloatMat3& m = car->orientation;
    EXPECT_NEAR(m.m[0][2], -n, 1e-4); // the body's z axis along the slope's normal
    EXPECT_NEAR(m.m[2][2], 4 * n, 1e-4);
    EXPECT_NEAR(m.m[1][1], 1, 1e-5); // still heading along +y
    EXPECT_NEAR(m.m[0][0], 4 * n, 1e-4);
}

// A wheel reset keeps none of its last contact: probes (both invalid),
// forces, deflections, anchors and contact values are cleared with the rest.
TEST(CarReset, AWheelResetClearsItsProbesForcesAndContact) {
    CarWheel wheel;
    wheel.ground.valid = wheel.shoulder.valid = 1;
    wheel.ground.point = wheel.shoulder.blendPoint = {1, 2, 3};
    wheel.lastCentre = wheel.forcePoint = wheel.softAnchor = wheel.sideAnchor = {0.5f, 1.5f, -0.3f};
    wheel.lateralDeflection = wheel.forwardDeflection = wheel.verticalDeflection = 0.02f;
    wheel.deflection = {0.01f, 0.02f, 0};
    wheel.tyreForce = wheel.wheelForce = {100, 2000, 4000};
    wheel.frictionLimit = wheel.load = 4000;
    wheel.contactWidth = wheel.contactLength = 0.2f;
    wheel.inContact = wheel.sideContact = 1;
    wheel.particleCounter = 7;
    wheel.Reset();
    EXPECT_EQ(wheel.ground.valid, 0);
    EXPECT_EQ(wheel.shoulder.valid, 0);
    EXPECT_EQ(wheel.shoulder.blendPoint.z, 0);
    for (const FloatVec3& v : {wheel.lastCentre, wheel.forcePoint, wheel.softAnchor, wheel.sideAnchor,
                               wheel.deflection, wheel.tyreForce, wheel.wheelForce, wheel.ground.point}) {
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(v.z, 0);
    }
    EXPECT_EQ(wheel.lateralDeflection + wheel.forwardDeflection + wheel.verticalDeflection, 0);
    EXPECT_EQ(wheel.frictionLimit + wheel.load + wheel.contactWidth + wheel.contactLength, 0);
    EXPECT_EQ(wheel.inContact + wheel.sideContact, 0);
    EXPECT_EQ(wheel.particleCounter, 0);
}

} // namespace
} // namespace qv
