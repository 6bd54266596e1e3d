// The record every collision probe fills: world objects, body meshes and the
// ground plane.
//
// A probe tests the segment from `point` back along `vector` (to point -
// vector). A target accepts a hit only when its fraction is larger than the
// one already stored, so after all targets the hit farthest back along the
// vector is the one kept.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"

#include <cstdint>

namespace qv {

struct TrackMaterial;
class RigidBody;

struct ProbeRecord {
    FixedVec3 point;
    FixedVec3 vector;
    FixedVec3 hitPoint;                     // where the segment leaves the surface
    FloatVec3 hitNormal;                    // unit normal of the surface hit
    const TrackMaterial* surface = nullptr; // the world material hit, or null
    RigidBody* otherBody = nullptr;         // the body hit, or null
    int32_t fraction = 0;                   // 16.16 part of the vector back to the hit; 0 = no hit
    // A curved surface that is a timing line of the probed configuration
    // stores its number here: 1 finish, 2 and up checkpoints.
    int32_t timingLine = 0;
};

// The surface kind of the hit (world materials hold checked kinds), or the
// kind that stands for no surface when nothing with a material was hit.
int32_t ProbeSurfaceKind(const ProbeRecord& probe);

} // namespace qv
