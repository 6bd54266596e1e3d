// Figure parts and their poses: snapshots taken, restored and blended.
#include "vehicle/object_body.h"

#include "vehicle/body_maths.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

// A set of two parts in distinct poses.
ModelBodySet TwoParts() {
    ModelBodySet set;
    set.bodyCount = 2;
    set.bodies = std::make_unique<ObjectBody[]>(2);
    set.bodies[0].orientation.SetRotationZ(0.4f);
    set.bodies[0].position = {100000, -200000, 30000};
    // Positions are fixed-point, 65536 to a metre, so this one is a hair below zero, 1 m and 16 m.
    set.bodies[1].orientation.SetRotationXY(0.3f, -1.1f);
    set.bodies[1].position = {-7, 65536, 1 << 20};
    return set;
}

TEST(ObjectBodies, ArePlainFigurePartsWithEightPointsAndNoMesh) {
    const ObjectBody body;
    EXPECT_EQ(body.GetBodyKind(), BODY_FIGURE);
    EXPECT_EQ(body.PointCount(), kFigureContactPoints);
    EXPECT_EQ(body.TriangleCount(), 0);
    EXPECT_EQ(body.awake, 1);
    EXPECT_EQ(body.owner, nullptr);
}

TEST(BodySnapshots, BlendingReachesEitherPoseExactlyAndKeepsTheHalfwayMatrix) {
    ModelBodySet set = TwoParts();
    const auto a = set.TakeSnapshot();
    set.bodies[0].orientation.SetRotationZ(-1.2f);
    set.bodies[0].position = {-300000, 5, 0};
    set.bodies[1].orientation.SetRotationZ(2.0f);
    set.bodies[1].position = {9, 9, 9};
    const auto b = set.TakeSnapshot();
    // Written after both snapshots were taken, so a blend that also touched this field would show
    // in the check below.
    set.bodies[0].predictedPosition = {1, 2, 3};

    for (const auto* pose : {a.get(), b.get()}) {
        // Weight 0 stands for the first pose and 1 for the second. The comparisons below are
        // exact, so neither end may pick up rounding from the blend.
        set.BlendSnapshots(a.get(), b.get(), pose == a.get() ? 0.0f : 1.0f);
        BodySnapshot again[2];
        set.FillSnapshot(again);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(again[i].position, pose[i].position) << i;
            EXPECT_EQ(again[i].orientation, pose[i].orientation) << i;
        }
    }
    EXPECT_EQ(set.bodies[0].predictedPosition, (FixedVec3{1, 2, 3})); // poses only

    // Half-way between two turns about z the columns are shorter than 1: kept as they are.
    set.BlendSnapshots(a.get(), b.get(), 0.5f);
    const FloatMat3& m = set.bodies[0].orientation;
    // The turns of 0.4 and -1.2 lie 1.6 radians apart, so the mean of their first columns has
    // length cos(0.8), about 0.70. A blend that renormalised would give 1 and fail.
    const float columnLength = Length({m.m[0][0], m.m[1][0], m.m[2][0]});
    EXPECT_LT(columnLength, 0.9f);
    // The means are -100000, (-200000 + 5) / 2 = -99997.5 and 15000; y pins the half to -99998,
    // not -99997.
    EXPECT_EQ(set.bodies[0].position, (FixedVec3{-100000, -99998, 15000}));

    // The set still holds the half-way pose, so the match below has to come from the restore.
    set.RestoreSnapshot(a.get());
    BodySnapshot restored[2];
    set.FillSnapshot(restored);
    EXPECT_EQ(restored[1].orientation, a[1].orientation);
    EXPECT_EQ(restored[1].position, a[1].position);
}

TEST(BodySnapshots, FreeingAnEmptySetDoesNothing) {
    ModelBodySet set;
    set.Free();
    EXPECT_EQ(set.bodyCount, 0);
    EXPECT_EQ(set.bodies, nullptr);
    ModelBodySet two = TwoParts();
    two.Free();
    EXPECT_EQ(two.bodyCount, 0);
    EXPECT_EQ(two.bodies, nullptr);
}

} // namespace
} // namespace qv
