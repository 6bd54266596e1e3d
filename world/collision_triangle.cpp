/*
 * Computes a triangle's fixed-point normal and stores it with pointers to the corners. The model
 * points and part must outlive the triangle, and the normal does not follow later changes to the
 * points.
 */
#include "world/collision_triangle.h"

#include "gfx/object_model.h"
#include "world/world_units.h"

#include <cmath>

namespace qv {

FixedVec3 TriangleNormal(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c) {
    auto metres = [](int32_t to, int32_t from) {
        return static_cast<float>(int64_t{to} - from) * kFixedToMetres;
    };
    const float ux = metres(b.x, a.x), uy = metres(b.y, a.y), uz = metres(b.z, a.z);
    const float vx = metres(c.x, a.x), vy = metres(c.y, a.y), vz = metres(c.z, a.z);
    float nx = uy * vz - uz * vy;
    float ny = uz * vx - ux * vz;
    float nz = ux * vy - uy * vx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The cross product's length is twice the area in square metres. Legs of 1 m along x and y
    // give (0, 0, 65536); below the limit the components round to 0.
    if (length > 1e-6f) {
        nx = nx * 65536.0f / length;
        ny = ny * 65536.0f / length;
        nz = nz * 65536.0f / length;
    }
    // Corners that are (nearly) in line keep their tiny cross product.
    return {RoundToInt(nx), RoundToInt(ny), RoundToInt(nz)};
}

void CollisionTriangle::Init(const ModelPoint* first, const ModelPoint* second, const ModelPoint* third,
                             const ModelPart* part, uint8_t lodNumber) {
    lod = lodNumber;
    material = part;
    corners = {first, second, third};
    normal = TriangleNormal(first->position, second->position, third->position);
}

} // namespace qv
