// Whether a collision mesh can carry a movable object's body. A body is a
// thin shell whose mass and inertia come from its triangles: a mesh with a
// triangle without area, one flat in a single plane, points beyond reach of
// the body's 16.16 arithmetic or a density that is not above zero gives no
// usable mass or inertia, so the object stays static instead.
#pragma once

namespace qv {

class RigidBody;

// Contact points lie within this many metres of the body's origin: the size
// to which placed objects are bounded, and what keeps the mover lists' node
// pool small.
inline constexpr float kMaxBodyPointMetres = 64.0f;

// Null when the mesh is usable, else the status text that says why not.
const char* UnusableMeshReason(const RigidBody& body, float density);

} // namespace qv
