// Driver body rigs and poses.
//
// A body of the driver body file (scene/human_model.h) becomes a rig: one
// small rigid body per bone, two for a mirrored pair (the copy at -x with its
// first and third angles negated), and joint instances between them. The
// rig's bodies are the figure system's ModelBodySet; they never enter the
// physics list. A pose is one 16.16 transform per rigid body, taken from an
// animation key or from the rig as it stands, which the skinned model nodes
// are drawn with. Choosing and blending a car's steering keys is here too.
// Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"
#include "gfx/keyframe_anim.h"
#include "vehicle/object_body.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

struct BodyAnimRecord;
struct HumanBody;

// Two rigid bodies of a rig held together at an anchor in each one's axes.
struct BodyJointInstance {
    int32_t kind = 0;
    int32_t bodyA = 0;
    int32_t bodyB = 0;
    FloatVec3 anchorA; // metres, body A's axes
    FloatVec3 anchorB;
    FloatMat3 axes;     // the joint's axes, world
    FloatMat3 relative; // the axes in body A's axes
    std::array<float, 2> limits{}; // 2 sin(limit / 2)
    std::array<float, 3> accumulated{};
};

struct BodyRig {
    ModelBodySet bodies;
    std::vector<BodyJointInstance> joints;
};

// The rig of a body in its rest pose; sets each bone's first rigid body.
void BuildBodyRig(HumanBody& body, BodyRig& rig);

struct BodyPose {
    FixedTransform base = kIdentityFixedTransform;
    std::vector<FixedTransform> bones;
    const BodyAnimRecord* record = nullptr;

    // `boneCount` identity bones.
    void Init(int32_t boneCount);
    void Destroy();
    // The first key of the record's first animation; without a record (or
    // keys), the rig as it stands.
    void Capture(const BodyAnimRecord* animRecord, const BodyRig& rig);
};

// The rig's rigid bodies as they stand, one transform each.
std::vector<FixedTransform> RigTransforms(const BodyRig& rig);

// `a` blended towards `b` by `share` (0 gives a), element by element; a
// transform `b` lacks stays `a`'s.
void BlendTransforms(const std::vector<FixedTransform>& a, const std::vector<FixedTransform>& b, float share,
                     std::vector<FixedTransform>& out);

// The steering pose: the keys run from +lock (key 0) to -lock (the last);
// `steerAngle` (radians) against `lockDegrees` picks a place between them,
// held to the first and last key, so a wheel turned past the lock never
// blends the far ends through each other; a lock of 0 poses on the middle.
// The blend is element by element. False, with the pose unchanged, for an
// animation without keys.
bool PoseBySteering(const KeyframeAnim& steer, float steerAngle, float lockDegrees, BodyPose& pose);

} // namespace qv
