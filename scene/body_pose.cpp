/*
 * Builds a driver figure's rigid bodies and joints from its bone and joint lists, and fills poses
 * with one transform per rigid body. BuildBodyRig first places the bodies and numbers them in the
 * bones, then joins them, because a joint finds its two bodies through those numbers and reads
 * their orientations. A pose then comes from an animation key, from the rig's snapshots, or from
 * two neighbouring steering keys blended together. Animation keys are copied in without
 * reordering, so their transforms must follow the rig's body order.
 */
#include "scene/body_pose.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "scene/human_model.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Response values of a rig's part per kg: its contact spring and damping.
constexpr float kRigStiffnessPerKg = 1000;
constexpr float kRigDampingPerKg = 50;

FloatMat3 Transposed(const FloatMat3& m) {
    FloatMat3 t;
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) t.m[r][c] = m.m[c][r];
    return t;
}

FloatVec3 Times(const FloatMat3& m, const FloatVec3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

void PlaceRigBody(ObjectBody& part, const BodyBone& bone, bool mirrorCopy, float density) {
    const FloatVec3& h = bone.halfExtents;
    // The part is a solid box, and the 8 turns half extents into full sides. Half extents of 0.1,
    // 0.1 and 0.2 m at density 1000 give 16 kg, hence stiffness 16000, damping 800 and an inertia
    // about x of 16 / 3 × (0.01 + 0.04) = 0.27.
    const float m = density * 8 * h.x * h.y * h.z;
    part.mass = m;
    // The bits of i pick a corner's signs: 5 (binary 101) is +x, -y, +z.
    for (size_t i = 0; i < part.points.size() && i < 8; ++i)
        part.points[i].local = {(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    part.radius = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
    part.stiffness = m * kRigStiffnessPerKg;
    part.damping = m * kRigDampingPerKg;
    part.inertia = FloatMat3();
    part.inertia.m[0][0] = m / 3 * (h.y * h.y + h.z * h.z);
    part.inertia.m[1][1] = m / 3 * (h.x * h.x + h.z * h.z);
    part.inertia.m[2][2] = m / 3 * (h.x * h.x + h.y * h.y);
    part.inverseInertia = FloatMat3();
    // A box without size has no inertia; an inverse of 0 avoids the division by zero.
    for (size_t i = 0; i < 3; ++i)
        part.inverseInertia.m[i][i] = part.inertia.m[i][i] > 0 ? 1 / part.inertia.m[i][i] : 0;
    part.position = BodyBonePosition(bone, mirrorCopy);
    BodyBoneOrientation(bone, mirrorCopy, part.orientation);
}

// The joint's axes from its angles, as a bone's from its own.
FloatMat3 JointAxes(const BodyJoint& joint, bool mirrorCopy, const FloatMat3& axesA) {
    // The hinge needs no mirror flag of its own, since axesA already comes from the mirrored body.
    if (joint.kind == kJointHinge) {
        // A hinge turns about body A's x axis by its second angle.
        float s = 0, c = 1;
        dmath::SinCos(joint.angles[1], s, c);
        FloatMat3 turn;
        turn.m = {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
        FloatMat3 out;
        axesA.Multiply(turn, out);
        return out;
    }
    BodyBone asBone;
    asBone.angles = joint.angles;
    FloatMat3 out;
    BodyBoneOrientation(asBone, mirrorCopy, out);
    return out;
}

BodyJointInstance JoinBodies(const BodyJoint& joint, const HumanBody& body, const BodyRig& rig, bool mirrorCopy) {
    const BodyBone& a = body.bones[static_cast<size_t>(joint.boneA)];
    const BodyBone& b = body.bones[static_cast<size_t>(joint.boneB)];
    BodyJointInstance j;
    j.kind = joint.kind;
    // A pair's copy sits right after its first body. A bone without the pair flag serves both
    // copies of the joint: with a spine at body 2 and arms at 5 and 6, the joints link 2 to 5 and
    // 2 to 6.
    j.bodyA = a.firstRigidBody + ((mirrorCopy && (a.flags & kBoneMirroredPair)) ? 1 : 0);
    j.bodyB = b.firstRigidBody + ((mirrorCopy && (b.flags & kBoneMirroredPair)) ? 1 : 0);
    const ObjectBody& bodyA = rig.bodies.bodies[j.bodyA];
    const ObjectBody& bodyB = rig.bodies.bodies[j.bodyB];
    const auto anchor = [&](const BodyBone& bone, const ObjectBody& part) {
        FloatVec3 d{static_cast<float>(joint.position.x - bone.position.x) * kFixedToMetres,
                    static_cast<float>(joint.position.y - bone.position.y) * kFixedToMetres,
                    static_cast<float>(joint.position.z - bone.position.z) * kFixedToMetres};
        FloatVec3 local = Times(Transposed(part.orientation), d);
        if (mirrorCopy) local.x = -local.x;
        return local;
    };
    j.anchorA = anchor(a, bodyA);
    j.anchorB = anchor(b, bodyB);
    j.axes = JointAxes(joint, mirrorCopy, bodyA.orientation);
    Transposed(bodyA.orientation).Multiply(j.axes, j.relative);
    // The limit is in degrees, and π / 360 gives half of it in radians. The result is the distance
    // between the tips of two unit axes that far apart: 60° gives 1, 90° gives 1.41.
    for (size_t i = 0; i < 2; ++i) j.limits[i] = 2 * dmath::Sin(joint.limits[i] * kPi / 360);
    return j;
}

FixedTransform TransformOf(const BodySnapshot& snapshot) {
    return {snapshot.orientation, snapshot.position};
}

} // namespace

void BuildBodyRig(HumanBody& body, BodyRig& rig) {
    const int32_t count = body.RigidBodyCount();
    rig.bodies.Free();
    rig.bodies.bodies = std::make_unique<ObjectBody[]>(static_cast<size_t>(count));
    rig.bodies.bodyCount = count;
    int32_t next = 0;
    for (BodyBone& bone : body.bones) {
        // The running number must end at `count`, which sized the array; the joints below rely on
        // it being set for the bones they name.
        bone.firstRigidBody = next;
        for (int32_t copy = 0; copy < bone.RigidBodyCount(); ++copy)
            PlaceRigBody(rig.bodies.bodies[next++], bone, copy == 1, body.density);
    }
    rig.joints.clear();
    for (const BodyJoint& joint : body.joints) {
        rig.joints.push_back(JoinBodies(joint, body, rig, false));
        if (joint.flags & kJointMirroredPair) rig.joints.push_back(JoinBodies(joint, body, rig, true));
    }
}

std::vector<FixedTransform> RigTransforms(const BodyRig& rig) {
    std::vector<FixedTransform> out(static_cast<size_t>(rig.bodies.bodyCount));
    std::vector<BodySnapshot> snapshots(out.size());
    // FillSnapshot gets a bare pointer, so the buffer must already hold a place for each body.
    rig.bodies.FillSnapshot(snapshots.data());
    std::transform(snapshots.begin(), snapshots.end(), out.begin(), TransformOf);
    return out;
}

void BodyPose::Init(int32_t boneCount) {
    base = kIdentityFixedTransform;
    bones.assign(static_cast<size_t>(std::max(boneCount, 0)), kIdentityFixedTransform);
    record = nullptr;
}

void BodyPose::Destroy() {
    bones.clear();
    record = nullptr;
}

void BodyPose::Capture(const BodyAnimRecord* animRecord, const BodyRig& rig) {
    // The record is kept by pointer, even when the rig supplies the pose, so it has to outlive
    // this use of it.
    record = animRecord;
    if (animRecord != nullptr && !animRecord->first.keys.empty()) {
        bones = animRecord->first.keys.front().transforms;
        return;
    }
    bones = RigTransforms(rig);
}

void BlendTransforms(const std::vector<FixedTransform>& a, const std::vector<FixedTransform>& b, float share,
                     std::vector<FixedTransform>& out) {
    out.resize(a.size());
    const auto blend = [share](int32_t from, int32_t to) {
        const float f = static_cast<float>(from);
        // Rounds to the nearest 16.16 step: 65536 towards 0 by a share of 0.25 gives 49152.
        // Matrices are not made orthonormal again, so the two keys should be close in angle.
        return static_cast<int32_t>(std::lrint(f + share * (static_cast<float>(to) - f)));
    };
    for (size_t n = 0; n < a.size(); ++n) {
        const FixedTransform& p = a[n];
        const FixedTransform& q = n < b.size() ? b[n] : a[n];
        FixedTransform& blended = out[n];
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c) blended.matrix.m[r][c] = blend(p.matrix.m[r][c], q.matrix.m[r][c]);
        blended.position = {blend(p.position.x, q.position.x), blend(p.position.y, q.position.y),
                            blend(p.position.z, q.position.z)};
    }
}

bool PoseBySteering(const KeyframeAnim& steer, float steerAngle, float lockDegrees, BodyPose& pose) {
    const auto& keys = steer.keys;
    if (keys.empty()) return false;
    const float last = static_cast<float>(keys.size() - 1);
    float t = last * 0.5f;
    const float lock = lockDegrees * kPi / 180;
    // With a lock of 20° and five keys (last = 4), a steer angle of +10° gives (1 - 0.75) × 4 = 1,
    // exactly key 1; -5° gives 2.5, halfway between keys 2 and 3.
    if (lock > 0) t = (1 - (lock + steerAngle) * 0.5f / lock) * last;
    t = std::clamp(t, 0.0f, last); // past the lock (or not a number) stays on an end key
    // Clamp passes a NaN through because its comparisons fail; it has to become 0 before the cast
    // to an index, which would be undefined.
    if (!(t >= 0)) t = 0;
    const size_t i = static_cast<size_t>(t);
    const float share = t - static_cast<float>(i);
    BlendTransforms(keys[i].transforms, keys[std::min(i + 1, keys.size() - 1)].transforms, share, pose.bones);
    return true;
}

} // namespace qv
