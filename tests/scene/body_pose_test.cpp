// Driver rigs and poses: a mirrored bone rigs into two bodies at +-x with its
// first and third angles negated, masses and inertia from the box, mirrored
// joints; poses captured from a record or the rig; the steering keys chosen
// and blended, held to the ends past the lock; an animation made from the
// rig reproduces its pose.
#include "scene/body_pose.h"
#include "scene/human_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

// A centre bone and a mirrored pair joined by a mirrored joint.
HumanBody TwoBoneBody() {
    HumanBody body;
    body.density = 1000;
    BodyBone middle;
    middle.halfExtents = {0.1f, 0.2f, 0.3f};
    middle.position = {0, 0, kFixedOne / 2};
    BodyBone arm;
    arm.flags = kBoneMirroredPair;
    arm.halfExtents = {0.05f, 0.05f, 0.2f};
    arm.position = {kFixedOne / 4, kFixedOne / 8, kFixedOne / 2};
    arm.angles = {0.3f, 0.2f, 0.1f};
    body.bones = {middle, arm};
    BodyJoint shoulder;
    shoulder.flags = kJointMirroredPair;
    shoulder.position = {kFixedOne / 5, 0, kFixedOne * 3 / 4};
    shoulder.limits = {60, 30};
    shoulder.boneA = 0;
    shoulder.boneB = 1;
    body.joints = {shoulder};
    return body;
}

TEST(BodyRig, MirroredBonesAndJointsRigIntoPairs) {
    HumanBody body = TwoBoneBody();
    BodyRig rig;
    BuildBodyRig(body, rig);
    ASSERT_EQ(rig.bodies.bodyCount, 3);
    EXPECT_EQ(body.bones[1].firstRigidBody, 1);
    const ObjectBody& right = rig.bodies.bodies[1];
    const ObjectBody& left = rig.bodies.bodies[2];
    EXPECT_EQ(right.position.x, kFixedOne / 4);
    EXPECT_EQ(left.position.x, -kFixedOne / 4);
    EXPECT_EQ(left.position.y, right.position.y);
    FloatMat3 mirrored;
    BodyBoneOrientation(body.bones[1], true, mirrored);
    EXPECT_EQ(left.orientation, mirrored);
    EXPECT_NE(left.orientation, right.orientation);
    // m = d 8 hx hy hz; I = m / 3 (hy² + hz²) about x and so on.
    const ObjectBody& middle = rig.bodies.bodies[0];
    const float m = 1000 * 8 * 0.1f * 0.2f * 0.3f;
    EXPECT_FLOAT_EQ(middle.mass, m);
    EXPECT_FLOAT_EQ(middle.inertia.m[0][0], m / 3 * (0.04f + 0.09f));
    EXPECT_FLOAT_EQ(middle.inertia.m[2][2], m / 3 * (0.01f + 0.04f));
    EXPECT_FLOAT_EQ(middle.inverseInertia.m[1][1], 1 / middle.inertia.m[1][1]);
    EXPECT_FLOAT_EQ(middle.radius, std::sqrt(0.01f + 0.04f + 0.09f));
    // The mirrored joint holds the mirror copy, its anchors mirrored too.
    ASSERT_EQ(rig.joints.size(), 2u);
    EXPECT_EQ(rig.joints[0].bodyB, 1);
    EXPECT_EQ(rig.joints[1].bodyB, 2);
    EXPECT_EQ(rig.joints[0].bodyA, 0);
    EXPECT_EQ(rig.joints[1].bodyA, 0);
    EXPECT_FLOAT_EQ(rig.joints[1].anchorA.x, -rig.joints[0].anchorA.x);
    EXPECT_NEAR(rig.joints[0].limits[0], 2 * std::sin(60 * 3.14159265 / 360), 1e-5);
}

TEST(BodyRig, PosesComeFromTheRecordsFirstKeyOrTheRig) {
    HumanBody body = TwoBoneBody();
    BodyRig rig;
    BuildBodyRig(body, rig);
    BodyPose pose;
    pose.Init(3);
    pose.Capture(nullptr, rig);
    ASSERT_EQ(pose.bones.size(), 3u);
    EXPECT_EQ(pose.bones[2].position.x, -kFixedOne / 4);
    BodyAnimRecord record;
    FixedTransform moved = kIdentityFixedTransform;
    moved.position = {1, 2, 3};
    record.first.keys.push_back({0, {moved, moved, moved}});
    pose.Capture(&record, rig);
    EXPECT_EQ(pose.bones[1], moved);
    EXPECT_EQ(pose.record, &record);
    // A record without keys falls back on the rig.
    BodyAnimRecord empty;
    pose.Capture(&empty, rig);
    EXPECT_EQ(pose.bones[2].position.x, -kFixedOne / 4);
    pose.Destroy();
    EXPECT_TRUE(pose.bones.empty());
}

TEST(BodyRig, AnAnimationFromTheRigReproducesItsPose) {
    HumanBody body = TwoBoneBody();
    BodyRig rig;
    BuildBodyRig(body, rig);
    rig.bodies.bodies[1].position = {5, 6, 7};
    KeyframeAnim anim;
    anim.rate = 3;
    anim.FromSnapshot(RigTransforms(rig));
    ASSERT_EQ(anim.keys.size(), 1u);
    EXPECT_EQ(anim.keys[0].time, 0);
    EXPECT_EQ(anim.rate, 1);
    BodyRig other;
    BuildBodyRig(body, other);
    std::vector<BodySnapshot> snapshots;
    for (const FixedTransform& t : anim.keys[0].transforms) snapshots.push_back({t.matrix, t.position});
    other.bodies.RestoreSnapshot(snapshots.data());
    EXPECT_EQ(RigTransforms(other), RigTransforms(rig));
}

// Five keys whose one bone stands at x = the key's number (metres).
KeyframeAnim FiveSteerKeys() {
    KeyframeAnim steer;
    for (int32_t k = 0; k < 5; ++k) {
        FixedTransform t = kIdentityFixedTransform;
        t.position.x = k * kFixedOne;
        steer.keys.push_back({static_cast<float>(k), {t}});
    }
    return steer;
}

TEST(SteeringPose, KeysRunFromPlusLockToMinusLockAndHoldPastIt) {
    const KeyframeAnim steer = FiveSteerKeys();
    const float lock = 20;
    const float full = lock * 3.14159265f / 180;
    const struct {
        const char* what;
        float steerAngle;
        float lockDegrees;
        float key; // where the bone stands
    } cases[] = {
        {"+lock: the first key", full, lock, 0},
        {"straight: the middle key", 0, lock, 2},
        {"-lock: the last key", -full, lock, 4},
        {"half lock: key 1", full / 2, lock, 1},
        {"between keys 1 and 2", full / 4, lock, 1.5f},
        {"past +lock: the first key", 2 * full, lock, 0},
        {"past -lock: the last key", -3 * full, lock, 4},
        {"a lock of 0: the middle key", 0.3f, 0, 2},
        {"not a number: an end key", std::numeric_limits<float>::quiet_NaN(), lock, 0},
    };
    for (const auto& c : cases) {
        BodyPose pose;
        ASSERT_TRUE(PoseBySteering(steer, c.steerAngle, c.lockDegrees, pose)) << c.what;
        ASSERT_EQ(pose.bones.size(), 1u) << c.what;
        EXPECT_NEAR(pose.bones[0].position.x * kFixedToMetres, c.key, 1e-4) << c.what;
    }
    BodyPose untouched;
    untouched.Init(2);
    EXPECT_FALSE(PoseBySteering(KeyframeAnim(), 0, lock, untouched));
    EXPECT_EQ(untouched.bones.size(), 2u);
}

} // namespace
} // namespace qv
