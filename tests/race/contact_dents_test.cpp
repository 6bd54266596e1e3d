// Dents from hard contacts: which impacts dent, how deep and which way, and
// that the dent then shapes the car through its one dent implementation.
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// A bare car of one contact point, upright, dents 2 m across (half size 1);
// class 0 dents above 9.81 × 0.35 = 3.43 m/s.
struct ImpactCar {
    CarObject car;

    ImpactCar() {
        car.dentSize = 2;
        car.mass = 1000;
        car.orientation.m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        car.points.resize(1);
        car.undamagedPoints = {FixedVec3{}};
        car.RestoreMesh();
    }
    // The point stopped growing into a surface whose normal points up.
    ContactPoint& Hit(float depth, float slide = 0, RigidBody* other = nullptr) {
        ContactPoint& point = car.points[0];
        point.state = CONTACT_HOLDING;
        point.lastDepth = depth;
        point.normal = {0, 0, 1};
        point.lastSurfacePoint = {0, 0, 0};
        point.surfacePoint = {slide, 0, 0};
        point.probe.otherBody = other;
        return point;
    }
};

TEST(ContactDents, AHardImpactDentsByItsDepthAndAGentleOneNot) {
    RigidBody heavy;
    heavy.mass = 1000;
    struct Case {
        const char* what;
        float closing; // m/s into the surface
        float depth;
        float slide;
        bool otherBody;
        int strength; // 0: no dent
    };
    const Case cases[] = {
        {"below the class's closing speed", 3.4f, 0.2f, 0, false, 0},
        {"above it: depth × 255 / half size", 3.5f, 0.2f, 0, false, 51},
        {"deeper than half the size", 20, 1.5f, 0, false, 255},
        {"a body of equal mass takes half", 20, 0.4f, 0, true, 51},
        {"a scrape loses the slide beyond 0.24 m", 20, 0.4f, 0.5f, false, 36},
        {"a long scrape leaves nothing", 20, 0.4f, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImpactCar impact;
        ContactPoint& point = impact.Hit(c.depth, c.slide, c.otherBody ? &heavy : nullptr);
        impact.car.ApplyContactDents({0, 0, -c.closing});
        EXPECT_EQ(point.state, CONTACT_IMPACT_TAKEN);
        ASSERT_EQ(impact.car.dentCount, c.strength != 0 ? 1 : 0);
        if (c.strength == 0) continue;
        const CarDent& dent = impact.car.dents[0];
        EXPECT_EQ(dent.bytes[0], 0);
        EXPECT_EQ(dent.Strength(), c.strength);
        // The dent pushes the point in along the surface's normal, in car axes.
        impact.car.RestoreMesh();
        impact.car.ApplyDents();
        EXPECT_NEAR(impact.car.points[0].local.z, c.strength / 255.0f, 1e-5f);
        EXPECT_NEAR(impact.car.points[0].local.x, 0, 1e-5f);
    }
}

TEST(ContactDents, EachImpactIsJudgedOnceAndAZeroDentSizeDentsNothing) {
    ImpactCar impact;
    impact.Hit(0.2f);
    impact.car.ApplyContactDents({0, 0, -20});
    impact.car.ApplyContactDents({0, 0, -20});
    EXPECT_EQ(impact.car.dentCount, 1) << "a holding contact dents once";

    for (const uint8_t state : {CONTACT_FREE, CONTACT_GROWING}) {
        ImpactCar still;
        still.Hit(0.2f).state = state;
        still.car.ApplyContactDents({0, 0, -20});
        EXPECT_EQ(still.car.dentCount, 0) << int{state};
        EXPECT_EQ(still.car.points[0].state, state);
    }

    ImpactCar sizeless;
    sizeless.car.dentSize = 0;
    sizeless.Hit(0.2f);
    sizeless.car.ApplyContactDents({0, 0, -20});
    EXPECT_EQ(sizeless.car.dentCount, 0);
}

// The dent's direction is the surface's normal turned into the car's axes.
TEST(ContactDents, TheDirectionIsTheNormalInCarAxes) {
    ImpactCar impact;
    impact.car.orientation.SetRotationZ(1.5707963f); // the car's x axis points along world y
    ContactPoint& point = impact.Hit(1);
    point.normal = {0, -1, 0}; // the wall faces -y in the world: -x in the car
    impact.car.ApplyContactDents({0, 20, 0});
    ASSERT_EQ(impact.car.dentCount, 1);
    impact.car.RestoreMesh();
    impact.car.ApplyDents();
    EXPECT_NEAR(impact.car.points[0].local.x, -1, 0.05f);
    EXPECT_NEAR(impact.car.points[0].local.y, 0, 0.05f);
}

} // namespace
} // namespace qv
