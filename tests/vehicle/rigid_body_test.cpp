// Rigid bodies on their own: mass properties of shells, integration, gravity,
// re-basing, sleeping, and the contact primitives (mesh and ground probes,
// contact forces, reach).
#include "vehicle/rigid_body.h"

#include "tests/support/test_bodies.h"
#include "tests/support/test_surfaces.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::MakeBoxMesh;
using test::MakeFreeBox;

// Absolute tolerance. Near a mass of 6, neighbouring floats lie about 4.8e-7 apart, so this leaves
// room for some twenty rounding steps.
constexpr float kTight = 1e-5f;

// Builds the box mesh, initialises the body and only then takes the mass from the mesh, because
// the mass is computed from the faces already in the body. Density is mass per unit of surface
// area, as the box is hollow. The reference returned is the caller's own body.
RigidBody& ShellOf(RigidBody& body, const FloatVec3& low, const FloatVec3& high, float density = 1) {
    MakeBoxMesh(body, low, high);
    body.InitBody(true, true, nullptr);
    body.ComputeMassFromMesh(density);
    return body;
}

// The shell of a box with sides a, b, c about its centre: the tensor of its six plates.
std::array<double, 3> BoxShellInertia(double a, double b, double c) {
    // About x: the two x plates spin about their normals, the y and z plates about an in-plane axis.
    auto about = [](double a1, double b1, double c1) {
        // The b²/4 and c²/4 terms carry a plate's inertia from its own centre to the axis, half a
        // side away. For the unit cube this gives 2 x (2/12 + 1/3 + 1/3) = 5/3, the value the cube
        // tests expect.
        return 2 * (b1 * c1 * (b1 * b1 + c1 * c1) / 12 + a1 * c1 * (c1 * c1 / 12 + b1 * b1 / 4) +
                    a1 * b1 * (b1 * b1 / 12 + c1 * c1 / 4));
    };
    // The sides rotate so that the axis asked for comes first. The formula is symmetric in the
    // other two, so their order does not matter.
    return {about(a, b, c), about(b, c, a), about(c, a, b)};
}

void ExpectIdentityProduct(const FloatMat3& a, const FloatMat3& b) {
    FloatMat3 product;
    a.Multiply(b, product);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, kTight) << i << "," << j;
    }
}

// --- Mass properties --------------------------------------------------------------------------

TEST(RigidBodyMass, AUnitCubeShellAboutItsCentre) {
    RigidBody body;
    ShellOf(body, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    // Six faces of area 1 at density 1.
    EXPECT_NEAR(body.mass, 6.0f, kTight);
    EXPECT_NEAR(body.centreOfMass.x, 0, kTight);
    EXPECT_NEAR(body.centreOfMass.y, 0, kTight);
    EXPECT_NEAR(body.centreOfMass.z, 0, kTight);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(body.inertia.m[i][j], i == j ? 5.0f / 3.0f : 0.0f, kTight) << i << "," << j;
        }
    }
    ExpectIdentityProduct(body.inertia, body.inverseInertia);
    // The farthest corner from the origin is half the diagonal away: sqrt(3 x 0.25) = 0.866.
    EXPECT_NEAR(body.radius, std::sqrt(0.75f), kTight);
    EXPECT_TRUE(body.HasUsableMass());
}

TEST(RigidBodyMass, TheSameCubeWithItsOriginAtACornerShiftsToItsCentre) {
    RigidBody body;
    ShellOf(body, {0, 0, 0}, {1, 1, 1});
    EXPECT_NEAR(body.mass, 6.0f, kTight);
    EXPECT_NEAR(body.centreOfMass.x, 0.5f, kTight);
    EXPECT_NEAR(body.centreOfMass.y, 0.5f, kTight);
    EXPECT_NEAR(body.centreOfMass.z, 0.5f, kTight);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The tensor stays about the centre of mass. Taken about the origin, the diagonal
            // would be 5/3 + 6 x (0.25 + 0.25) = 4.67 and the products -6 x 0.25 = -1.5.
            EXPECT_NEAR(body.inertia.m[i][j], i == j ? 5.0f / 3.0f : 0.0f, 1e-4f) << i << "," << j;
        }
    }
    ExpectIdentityProduct(body.inertia, body.inverseInertia);
    EXPECT_NEAR(body.radius, std::sqrt(3.0f), kTight); // measured from the origin, not the centre
}

TEST(RigidBodyMass, ATurnedBoxHasItsProductsWithTheMinusSign) {
    // A 2 x 1 x 0.5 box turned 30 degrees about z: the tensor is R I Rᵀ, whose
    // xy product is -(Ixx - Iyy) sin 2θ / 2 with the sign the products carry.
    const double a = 2, b = 1, c = 0.5, angle = 0.5235987755982988;
    const auto principal = BoxShellInertia(a, b, c);
    RigidBody body;
    // ShellOf cannot be used here: the points have to be turned after the mesh exists but before
    // the mass is computed from it.
    MakeBoxMesh(body, {float(-a / 2), float(-b / 2), float(-c / 2)},
                {float(a / 2), float(b / 2), float(c / 2)});
    const float cs = float(std::cos(angle)), sn = float(std::sin(angle));
    for (ContactPoint& point : body.points) {
        // A copy, because the assignment below overwrites x before y is computed from it.
        const FloatVec3 p = point.local;
        point.local = {cs * p.x - sn * p.y, sn * p.x + cs * p.y, p.z};
    }
    body.InitBody(true, true, nullptr);
    body.ComputeMassFromMesh(1);

    const double cs2 = std::cos(angle) * std::cos(angle), sn2 = std::sin(angle) * std::sin(angle);
    const double ixx = principal[0] * cs2 + principal[1] * sn2;
    const double iyy = principal[0] * sn2 + principal[1] * cs2;
    // The box is longest along x, so its principal x moment (1.23) is smaller than the y moment
    // (3.31) and this product comes out negative, about -0.902.
    const double ixy = (principal[0] - principal[1]) * std::sin(angle) * std::cos(angle);
    EXPECT_NEAR(body.mass, 2 * (a * b + b * c + a * c), 1e-5);
    EXPECT_NEAR(body.inertia.m[0][0], ixx, 1e-4);
    EXPECT_NEAR(body.inertia.m[1][1], iyy, 1e-4);
    EXPECT_NEAR(body.inertia.m[2][2], principal[2], 1e-4);
    EXPECT_NEAR(body.inertia.m[0][1], ixy, 1e-4);
    EXPECT_NEAR(body.inertia.m[1][0], ixy, 1e-4);
    EXPECT_NEAR(body.inertia.m[0][2], 0, 1e-5);
    EXPECT_NEAR(body.inertia.m[1][2], 0, 1e-5);
    ExpectIdentityProduct(body.inertia, body.inverseInertia);
}

TEST(RigidBodyMass, ABoxHasItsLimitsWithTheOriginIncluded) {
    RigidBody body;
    MakeBoxMesh(body, {0.5f, 1, 2}, {1, 3, 4});
    body.ComputeBoundingBox();
    // The mesh starts at x = 0.5 and y = 1, so a minimum of 0 can only come from counting the
    // origin as a point of the box.
    EXPECT_EQ(body.boxMinX, 0);
    EXPECT_EQ(body.boxMaxX, 1);
    EXPECT_EQ(body.boxMinY, 0);
    EXPECT_EQ(body.boxMaxY, 3);
    EXPECT_EQ(body.boxMaxZ, 4);
}

// --- Moving -------------------------------------------------------------------------------------

TEST(RigidBodyMotion, TurnsOfAtMostTheSmallestTurnLeaveTheOrientationExactly) {
    RigidBody body;
    MakeFreeBox(body, {0.5f, 0.5f, 0.5f}, {0, 0, 10});
    body.orientation.SetRotationZ(0.3f);
    const FloatMat3 before = body.orientation;
    const float dt = 0.0005f;
    const float iz = body.inertia.m[2][2];
    FloatVec3 spin;

    // Spin is momentum over inertia, so one step turns the body by 0.9 of the smallest turn. Body
    // and momentum share the z axis, which is why the body's own z moment serves here despite the
    // 0.3 rad heading.
    body.angularMomentum = {0, 0, 0.9f * kSmallestTurn / dt * iz};
    body.Integrate(dt, spin);
    EXPECT_EQ(body.orientation, before);

    body.angularMomentum = {0, 0, 2.0f * kSmallestTurn / dt * iz};
    body.Integrate(dt, spin);
    EXPECT_NE(body.orientation, before);
    // Integrate also hands back the angular velocity, here the momentum divided by the z moment.
    EXPECT_NEAR(spin.z, 2.0f * kSmallestTurn / dt, 1e-4f);
}

TEST(RigidBodyMotion, GravityActsAtTheCentreOfMass) {
    // The centre lies far off the origin, yet a body let go in the air only
    // falls. (The air's drag, once it moves, acts at the origin.)
    RigidBody body;
    MakeBoxMesh(body, {0, 0, 0}, {1, 2, 0.5f});
    body.InitBody(true, true, nullptr);
    body.ComputeMassFromMesh(3);
    body.orientation.SetRotationZ(0.7f);
    // Both orientations are set together, so that the step does not start with a predicted
    // orientation that differs from the real one.
    body.predictedOrientation = body.orientation;
    body.position = test::FixedPoint({0, 0, 30});
    body.ResetMotion();
    body.PrepareStep(0.01f);
    body.DetectContacts(0.01f, 0);
    body.StepPhysics(0.01f, -9.81f);
    // Compared exactly: the centre of mass is at (0.5, 1, 0.25), so gravity applied at the origin
    // would leave a torque over that lever arm.
    EXPECT_EQ(body.angularMomentum.x, 0);
    EXPECT_EQ(body.angularMomentum.y, 0);
    EXPECT_EQ(body.angularMomentum.z, 0);
    EXPECT_NEAR(body.velocity.z, -0.0981f, 1e-6f);
}

TEST(RigidBodyMotion, ReBasingKeepsAnchorsAndSurfacePointsWhereTheyAre) {
    RigidBody body;
    MakeFreeBox(body, {0.5f, 0.5f, 0.5f}, {3, 4, 5});
    // In 1/65536 m units this is 8090.8, -32768 and 512, so only x has a fraction to round away.
    // Half a unit is 7.6e-6 m, just inside the 1e-5 tolerance below.
    body.offset = {0.123456f, -0.5f, 0.0078125f};
    body.points[0].anchor = {0.4f, 0.3f, -0.6f};
    body.points[0].surfacePoint = {-0.2f, 0.1f, -0.5f};
    auto world = [&](const FloatVec3& relative) {
        const FloatVec3 p = test::Metres(body.position);
        return FloatVec3{p.x + relative.x, p.y + relative.y, p.z + relative.z};
    };
    const FloatVec3 anchor = world(body.points[0].anchor);
    const FloatVec3 surface = world(body.points[0].surfacePoint);
    body.RebasePosition();
    // Within the half unit the position rounds to.
    EXPECT_NEAR(world(body.points[0].anchor).x, anchor.x, 1e-5f);
    EXPECT_NEAR(world(body.points[0].anchor).y, anchor.y, 1e-5f);
    EXPECT_NEAR(world(body.points[0].anchor).z, anchor.z, 1e-5f);
    EXPECT_NEAR(world(body.points[0].surfacePoint).x, surface.x, 1e-5f);
    EXPECT_NEAR(world(body.points[0].surfacePoint).z, surface.z, 1e-5f);
}

TEST(RigidBodyMotion, AnOwnedBodySleepsAtTwoCentimetresPerSecond) {
    // The limit is tested for a body outside any world, so a world left behind by another test
    // would change the setting.
    ASSERT_EQ(g_world, nullptr);
    struct Case {
        float speed;
        bool staysAwake;
    };
    for (const Case& c : {Case{0.0199f, false}, Case{0.0201f, true}}) {
        PlacedObject owner({0, 0, 0});
        // Declared after its owner, so it is destroyed first and its owner pointer never outlives
        // the object it points to.
        RigidBody body;
        MakeFreeBox(body, {0.5f, 0.5f, 0.5f}, {0, 0, 10});
        body.owner = &owner;
        body.velocity = {c.speed, 0, 0};
        body.angularMomentum = {0, 0, 0.01f};
        body.PrepareStep(0.01f);
        // Gravity is 0, so the speed stays at the value chosen on either side of 0.02 m/s.
        body.StepPhysics(0.01f, 0);
        EXPECT_EQ(body.awake != 0, c.staysAwake) << c.speed;
        if (!c.staysAwake) {
            // Falling asleep clears the remaining motion and brings the predicted orientation into
            // line, so nothing is left to carry on when the body wakes.
            EXPECT_EQ(body.velocity.x, 0);
            EXPECT_EQ(body.angularMomentum.z, 0);
            EXPECT_EQ(body.predictedOrientation, body.orientation);
        }
    }
}

// --- Contact primitives -----------------------------------------------------------------------------

TEST(RigidBodyProbe, APointOnAnEdgeIsInsideNoTriangle) {
    RigidBody body;
    MakeFreeBox(body, {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    struct Case {
        float x, y;
        bool hits;
    };
    // The top face is split along x = y.
    for (const Case& c : {Case{0.2f, 0.1f, true}, Case{-0.3f, 0.4f, true}, Case{0.2f, 0.2f, false},
                          Case{0.5f, 0.1f, false}, Case{0.6f, 0.1f, false}}) {
        ProbeRecord probe;
        probe.point = test::FixedPoint({c.x, c.y, 0.4f});
        // Probes search from the point back against the vector: this one covers z = 0.4 up to 0.9
        // and meets the top at 0.5.
        probe.vector = {0, 0, -kFixedOne / 2};
        EXPECT_EQ(body.ProbeMesh(probe.point, probe.vector, probe), c.hits) << c.x << " " << c.y;
        if (c.hits) {
            EXPECT_EQ(probe.hitPoint.z, kFixedOne / 2);
            // 26214 is 0.4 m in 16.16, cut to a whole unit. The distance back is 6554 units, and
            // doubling it divides by the half-metre vector: 13108, about 0.2.
            EXPECT_EQ(probe.fraction, 2 * (kFixedOne / 2 - 26214)); // 0.1 m back along 0.5 m, in 16.16
            EXPECT_EQ(probe.otherBody, &body);
            EXPECT_EQ(probe.hitNormal.z, 1.0f);
        }
    }
}

TEST(RigidBodyProbe, TheHitFarthestBackAlongTheVectorWins) {
    // The box's top at 0.5 m lies farther back along the probe than the ground.
    RigidBody body;
    MakeFreeBox(body, {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    for (bool groundFirst : {true, false}) {
        ProbeRecord probe;
        probe.point = test::FixedPoint({0.1f, 0.3f, -0.3f});
        // The search runs from z = -0.3 up to 0.7, so the box's top lies 0.8 of the way back.
        probe.vector = {0, 0, -kFixedOne};
        if (groundFirst) {
            EXPECT_TRUE(ProbeGroundPlane(probe));
        }
        body.ProbeMesh(probe.point, probe.vector, probe);
        if (!groundFirst) {
            // False means the record was not improved: the box's hit already stored is farther
            // back. Running both orders shows that the result does not depend on which probe comes
            // first.
            EXPECT_FALSE(ProbeGroundPlane(probe));
        }
        EXPECT_EQ(probe.otherBody, &body);
        EXPECT_EQ(probe.hitPoint.z, kFixedOne / 2);
    }
}

TEST(RigidBodyForces, ASeparatingContactPullsAndItsFrictionReverses) {
    RigidBody body;
    MakeFreeBox(body, {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    ContactPoint& point = body.points[0]; // at (-0.5, -0.5, -0.5)
    point.touching = TOUCH_SURFACE;
    point.blendNormal = {0, 0, 1};
    point.blendSurfacePoint = {-0.5f, -0.5f, -0.4999f}; // 0.1 mm deep
    point.blendGrip = 1;
    point.lastDepth = 0.002f; // coming out fast
    point.state = CONTACT_GROWING;
    point.anchor = {-0.45f, -0.5f, -0.4999f}; // the friction spring pulls towards +x
    // The depth fell from 2 mm to 0.1 mm within this 0.5 ms step, a separation speed of 3.8 m/s,
    // which is what makes the damping dominate.
    body.ApplyContactForces(0.0005f);
    EXPECT_LT(point.force.z, 0); // damping outweighs the spring
    EXPECT_LT(point.force.x, 0); // the limit has the sign of the normal force
    EXPECT_EQ(point.sliding, 1);
    EXPECT_EQ(point.state, CONTACT_HOLDING);
}

TEST(RigidBodyReach, WithinAMetreAlwaysAndBeyondEightyNever) {
    RigidBody body;
    MakeFreeBox(body, {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    struct Case {
        float x, y, speed;
        bool reaches;
    };
    // The point (-0.7, -0.7) is 0.99 m away and so inside the metre. (60, 60) is 84.9 m away,
    // beyond eighty although neither coordinate is. At 5 m the answer turns on whether the body
    // moves towards the point.
    for (const Case& c :
         {Case{0.9f, 0.3f, 0, true}, Case{-0.7f, -0.7f, -50, true}, Case{80.1f, 0, 500, false},
          Case{60, 60, 500, false}, Case{5, 0, 0, false}, Case{5, 0, 5, true}, Case{5, 0, -5, false}}) {
        body.velocity = {c.speed, 0, 0};
        EXPECT_EQ(body.MayReachPoint(test::Fixed(c.x), test::Fixed(c.y), 0), c.reaches)
            << c.x << " " << c.speed;
    }
}

} // namespace
} // namespace qv
