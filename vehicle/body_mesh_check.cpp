#include "vehicle/body_mesh_check.h"

#include "vehicle/body_maths.h"
#include "vehicle/messages.h"
#include "vehicle/rigid_body.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// A face whose doubled area (m²) is this small has no direction.
constexpr float kLeastDoubledArea = 1e-6f;
// Points this close to one plane (a share of the body's size) leave it flat.
constexpr float kFlatShare = 1e-5f;

bool InRange(float v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxBodyPointMetres;
}

} // namespace

const char* UnusableMeshReason(const RigidBody& body, float density) {
    if (!(density > 0) || !std::isfinite(density)) return msg::PhysicsDensityNotPositive;
    float size = 0;
    for (const ContactPoint& point : body.points) {
        const FloatVec3& p = point.local;
        if (!InRange(p.x) || !InRange(p.y) || !InRange(p.z)) return msg::PhysicsPointsOutOfRange;
        size = std::max(size, Length(p));
    }

    auto corner = [&](const BodyTriangle& triangle, size_t i) -> const FloatVec3& {
        return body.points[static_cast<size_t>(triangle.corners[i])].local;
    };
    for (const BodyTriangle& triangle : body.triangles) {
        const FloatVec3 normal =
            Cross(Sub(corner(triangle, 1), corner(triangle, 0)), Sub(corner(triangle, 2), corner(triangle, 0)));
        if (!(Length(normal) > kLeastDoubledArea)) return msg::PhysicsZeroAreaTriangle;
    }

    // Flat: every point in the plane of the first face.
    if (body.triangles.empty()) return msg::PhysicsFlatMesh;
    const BodyTriangle& first = body.triangles.front();
    FloatVec3 normal = Cross(Sub(corner(first, 1), corner(first, 0)), Sub(corner(first, 2), corner(first, 0)));
    normal = Divide(normal, Length(normal));
    const float tolerance = kFlatShare * std::max(size, 1.0f);
    const bool flat = std::all_of(body.points.begin(), body.points.end(), [&](const ContactPoint& point) {
        return std::fabs(Dot(normal, Sub(point.local, corner(first, 0)))) <= tolerance;
    });
    return flat ? msg::PhysicsFlatMesh : nullptr;
}

} // namespace qv
