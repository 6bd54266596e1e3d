// Collision meshes of movable objects: revolved shapes turned through six
// sectors, and the lowest LOD of models.
#include "gfx/messages.h"
#include "gfx/object_model.h"
#include "tests/support/test_bodies.h"
#include "vehicle/body_maths.h"
#include "vehicle/messages.h"
#include "vehicle/revolved_shape.h"
#include "vehicle/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv {
namespace {

using test::MakeRevolved;

// --- Revolved shapes ----------------------------------------------------------------------------

TEST(RevolvedCollisionMesh, CountsPointsAndTrianglesOrRefusesWithItsReason) {
    // A zero in points or triangles marks a case that must be refused. Counts follow from six
    // sectors: a profile point off the axis gives six points and one on the axis a single shared
    // one, while a section gives twelve triangles, or six where one end is on the axis. The closed
    // barrel has 2 + 2 × 6 = 14 points and 6 + 12 + 6 = 24 triangles.
    struct Case {
        const char* name;
        std::unique_ptr<RevolvedShape> shape;
        const char* status;
        int32_t points;
        int32_t triangles;
    };
    // The refused shapes each isolate one reason. "stack" has 5 × 6 = 30 points but only 3 × 12 =
    // 36 triangles, so the point limit answers; "tall" adds a fourth section for 48 triangles, and
    // the triangle message then wins although its 30 points are too many as well. In "pole" the
    // second section joins two axis points and would enclose no area.
    Case cases[] = {
        {"a cone: tip on the axis", MakeRevolved("cone", {{0, 0.5f}, {0.15f, 0}}, {{0, 1}}),
         msg::PhysicsMeshOk, 7, 6},
        {"a cylinder", MakeRevolved("drum", {{0.3f, 1}, {0.3f, 0}}, {{0, 1}}), msg::PhysicsMeshOk, 12, 12},
        {"three points, two sections",
         MakeRevolved("tyres", {{0.3f, 1}, {0.4f, 0.5f}, {0.3f, 0}}, {{0, 1}, {1, 2}}), msg::PhysicsMeshOk,
         18, 24},
        {"a closed barrel",
         MakeRevolved("barrel", {{0, 1}, {0.3f, 1}, {0.3f, 0}, {0, 0}}, {{0, 1}, {1, 2}, {2, 3}}),
         msg::PhysicsMeshOk, 14, 24},
        {"five points exceed 24",
         MakeRevolved("stack", {{0.3f, 2}, {0.4f, 1.5f}, {0.3f, 1}, {0.4f, 0.5f}, {0.3f, 0}},
                      {{0, 1}, {2, 3}, {3, 4}}),
         msg::RevolvedPhysicsTooManyPoints, 0, 0},
        {"triangles are counted before points",
         MakeRevolved("tall", {{0.3f, 2}, {0.4f, 1.5f}, {0.3f, 1}, {0.4f, 0.5f}, {0.3f, 0}},
                      {{0, 1}, {1, 2}, {2, 3}, {3, 4}}),
         msg::RevolvedPhysicsTooManyTriangles, 0, 0},
        {"both points on the axis", MakeRevolved("pole", {{0, 1}, {0.3f, 1}, {0, 0}}, {{0, 1}, {0, 2}}),
         msg::RevolvedPhysicsUnusableSurface, 0, 0},
        {"no solid section", MakeRevolved("ghost", {{0.3f, 1}, {0.3f, 0}}, {}),
         msg::RevolvedPhysicsNoTriangles, 0, 0},
    };
    for (Case& c : cases) {
        RigidBody body;
        body.AllocateMesh(3, 1); // what the body had before stays on a failure
        const std::string status = c.shape->BuildCollisionMesh(body, 1);
        EXPECT_EQ(status, c.status) << c.name;
        // After a refusal the body must still hold the 3 points and 1 triangle allocated above, so
        // a failed build is shown not to touch it.
        EXPECT_EQ(body.PointCount(), c.points ? c.points : 3) << c.name;
        EXPECT_EQ(body.TriangleCount(), c.triangles ? c.triangles : 1) << c.name;
    }
}

TEST(RevolvedCollisionMesh, SectorsTurnTheProfileAndFacesLookOutwards) {
    // A barrel (top, side and bottom, clockwise round the profile), scaled by 2.
    const auto barrel =
        MakeRevolved("barrel", {{0, 1}, {0.3f, 1}, {0.3f, 0}, {0, 0}}, {{0, 1}, {1, 2}, {2, 3}});
    // The shape is built at twice its size, so radius 0.3 becomes 0.6 and the height runs from 0
    // to 2.
    RigidBody body;
    ASSERT_EQ(std::string(barrel->BuildCollisionMesh(body, 2)), msg::PhysicsMeshOk);

    // Ring 0 in profile order at angle 0, then sector 1 (60 degrees) off the axis only.
    EXPECT_EQ(body.points[0].local.y, 0);
    EXPECT_EQ(body.points[0].local.z, 2);
    EXPECT_EQ(body.points[1].local.y, 0.6f);
    EXPECT_EQ(body.points[2].local.z, 0);
    // Ring 0 takes indices 0 to 3. The axis points are shared by all sectors, so sector 1 starts
    // at index 4 with profile point 1, not with point 0.
    const FloatVec3 turned = body.points[4].local; // point 1 in sector 1
    // Sectors turn from +y towards -x, hence the minus sign; 1.0471976 is a sixth of a full turn
    // in radians.
    EXPECT_NEAR(turned.x, -0.6f * std::sin(1.0471976f), 1e-6f);
    EXPECT_NEAR(turned.y, 0.6f * std::cos(1.0471976f), 1e-6f);
    EXPECT_EQ(turned.z, 2);

    // The barrel is convex and this is its middle, so a face looks outwards exactly when its
    // normal points away from here at the face's centre.
    const FloatVec3 middle{0, 0, 1};
    for (const BodyTriangle& triangle : body.triangles) {
        FloatVec3 centre{};
        for (int32_t corner : triangle.corners)
            centre = Add(centre, body.points[static_cast<size_t>(corner)].local);
        centre = Scale(centre, 1.0f / 3);
        EXPECT_GT(Dot(triangle.localNormal, Sub(centre, middle)), 0);
        EXPECT_NEAR(Length(triangle.localNormal), 1, 1e-6f);
    }
}

// --- Models -------------------------------------------------------------------------------------------

// A model whose points lie round a spiral and whose triangles chain them.
ObjectModel SpiralModel(int32_t points, int32_t triangles) {
    // The box only supplies a valid model to start from; its own points and triangles are
    // replaced.
    ObjectModel model = test::BoxModel("spiral", {0, 0, 0}, {1, 1, 1});
    model.points.clear();
    model.triangles.clear();
    for (int32_t i = 0; i < points; ++i) {
        const double angle = i * 0.7;
        model.points.push_back(
            {0, 0, test::FixedPoint({float(std::cos(angle)), float(std::sin(angle)), i * 0.1f})});
    }
    for (int32_t t = 0; t < triangles; ++t) {
        ModelTriangle triangle;
        // Corners wrap round the points. Each full lap shifts the second and third corner by one,
        // so later laps do not repeat earlier triangles: with 24 points, triangle 0 is 0, 1, 2 and
        // triangle 24 is 0, 2, 3.
        const auto corner = [&](int32_t k) { return static_cast<uint16_t>((t + k) % points); };
        triangle.corners = {corner(0), corner(1 + t / points), corner(2 + t / points)};
        model.triangles.push_back(triangle);
    }
    return model;
}

TEST(ModelCollisionMesh, TheLowestLodWithinTwentyFourPointsAndFortyTwoTriangles) {
    struct Case {
        int32_t points, triangles;
        const char* status;
    };
    // The first case sits exactly on both limits and the next two pass one limit each by one. Ten
    // points without a triangle are refused with the no-points message.
    for (const Case& c :
         {Case{24, 42, msg::PhysicsMeshOk}, Case{25, 30, msg::ModelPhysicsTooManyPoints},
          Case{20, 43, msg::ModelPhysicsTooManyTriangles}, Case{10, 0, msg::ModelPhysicsNoPoints}}) {
        RigidBody body;
        body.AllocateMesh(5, 5); // the old mesh goes first
        const std::string status = SpiralModel(c.points, c.triangles).BuildPhysicsMesh(body, 1, kAllVariants);
        EXPECT_EQ(status, c.status) << c.points << " " << c.triangles;
        const bool built = status == msg::PhysicsMeshOk;
        // Unlike a revolved shape, a refused model leaves the body empty rather than with its
        // former mesh.
        EXPECT_EQ(body.PointCount(), built ? c.points : 0);
        EXPECT_EQ(body.TriangleCount(), built ? c.triangles : 0);
    }
}

TEST(ModelCollisionMesh, TakesTheLowestLodOfTheVariantsAskedForScaled) {
    ObjectModel model = test::BoxModel("crate", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1});
    // A finer first LOD and a triangle of another variant: neither is built.
    model.lodCount = 2;
    // With two LODs, index 1 is the lowest, so the whole box moves there.
    for (ModelTriangle& triangle : model.triangles) triangle.lod = 1;
    ModelTriangle fine;
    fine.corners = {0, 1, 2};
    model.triangles.push_back(fine);
    // Copied after the LOD was set, so only the variant keeps this triangle out; if it were built,
    // the count below would be 13.
    ModelTriangle other = model.triangles[0];
    other.variant = 3;
    model.triangles.push_back(other);

    RigidBody body;
    // The mask has one bit per variant; clearing bit 3 asks for all but variant 3.
    ASSERT_EQ(std::string(model.BuildPhysicsMesh(body, 2, ~(1u << 3))), msg::PhysicsMeshOk);
    ASSERT_EQ(body.PointCount(), 8);
    ASSERT_EQ(body.TriangleCount(), 12);
    EXPECT_EQ(body.points[7].local.x, 1); // corner 7 at (0.5, 0.5, 1), doubled
    EXPECT_EQ(body.points[7].local.z, 2);
    // Corners walked backwards face out of the box.
    for (const BodyTriangle& triangle : body.triangles) {
        // One corner is enough, since it lies in the face's plane; (0, 0, 1) is the middle of the
        // doubled box.
        const FloatVec3 c = body.points[static_cast<size_t>(triangle.corners[0])].local;
        EXPECT_GT(Dot(triangle.localNormal, Sub(c, {0, 0, 1})), 0);
    }
}

TEST(ModelCollisionMesh, MirroredTrianglesAreBuiltOnBothSides) {
    // One triangle on the right, stored clockwise from outside (+x), also drawn mirrored;
    // its top point lies on the centre line and both sides share it.
    ObjectModel model = test::BoxModel("fin", {0, 0, 0}, {1, 1, 1});
    model.points = {{kPointMirrored, 0, test::FixedPoint({0.5f, 0, 0})},
                    {kPointMirrored, 0, test::FixedPoint({0.5f, 1, 0})},
                    {kPointMirrored | kPointSharedMirror, 0, test::FixedPoint({0, 0.5f, 1})}};
    ModelTriangle triangle;
    triangle.flags = kTriangleMirrored;
    triangle.corners = {0, 2, 1};
    model.triangles = {triangle};

    RigidBody body;
    ASSERT_EQ(std::string(model.BuildPhysicsMesh(body, 1, kAllVariants)), msg::PhysicsMeshOk);
    // Two mirrored points give two each and the shared one gives one: 2 + 2 + 1 = 5.
    ASSERT_EQ(body.PointCount(), 5);
    ASSERT_EQ(body.TriangleCount(), 2);
    EXPECT_EQ(body.points[1].local.x, -0.5f); // point 0's mirrored side follows its plain one
    const BodyTriangle& plain = body.triangles[0];
    const BodyTriangle& mirrored = body.triangles[1];
    EXPECT_GT(plain.localNormal.x, 0);
    EXPECT_LT(mirrored.localNormal.x, 0);
    // Mirroring in x flips only that part of the normal. The mirrored side must also be wound the
    // other way round, or its normal would point inwards.
    EXPECT_EQ(mirrored.localNormal.z, plain.localNormal.z);
    EXPECT_EQ(plain.corners[1], mirrored.corners[1]); // the shared top point
}

} // namespace
} // namespace qv
