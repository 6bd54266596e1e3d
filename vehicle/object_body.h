// The limb parts of human figures (drivers, spectators) and their poses.
//
// Each part is a small rigid body, an ObjectBody; a figure keeps its parts in
// a ModelBodySet. Poses of a whole figure are stored, restored and blended as
// arrays of BodySnapshot, one per part: that is how keyframe animations and a
// driver's steering poses move the parts. The figure system fills the set and
// places the parts' contact points.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "vehicle/rigid_body.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qv {

// The contact values and point count of every figure part.
inline constexpr float kFigureStiffness = 18000.0f;
inline constexpr float kFigureFriction = 0.5f;
inline constexpr float kFigureDamping = 250.0f;
inline constexpr int32_t kFigureContactPoints = 8;

class ObjectBody : public RigidBody {
public:
    // Collides and awake, without an owner, with eight cleared contact points and no triangles.
    ObjectBody();

    int32_t GetBodyKind() const override { return BODY_FIGURE; }

    std::array<uint32_t, 4> figureWords{}; // the figure system's
};

// A part's pose: its orientation (× 65536, rounded) and its position.
struct BodySnapshot {
    FixedMat3 orientation;
    FixedVec3 position;
};

struct ModelBodySet {
    int32_t bodyCount = 0;
    std::unique_ptr<ObjectBody[]> bodies;

    // Destroys the parts and empties the set (a new set is empty).
    void Free();
    // A new array of the parts' poses, owned by the caller.
    std::unique_ptr<BodySnapshot[]> TakeSnapshot() const;
    void FillSnapshot(BodySnapshot* out) const;
    // Puts the parts in the poses; their predicted poses and motion stay.
    void RestoreSnapshot(const BodySnapshot* snapshots);
    // Each part between pose a (t = 0) and pose b (t = 1): orientations
    // element by element, not made orthonormal again; positions rounded.
    void BlendSnapshots(const BodySnapshot* a, const BodySnapshot* b, float t);
};

} // namespace qv
