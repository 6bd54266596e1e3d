// The triangles an object model's collision mesh is built of.
#pragma once

#include "core/fixed_point.h"

#include <array>
#include <cstdint>

namespace qv {

struct ModelPart;
struct ModelPoint;

struct CollisionTriangle {
    FixedVec3 normal; // unit normal, 16.16
    uint8_t lod = 0;  // the model triangle's LOD number
    const ModelPart* material = nullptr;
    std::array<const ModelPoint*, 3> corners{};

    // Stores the corners, material and LOD and computes the normal of
    // (second - first) x (third - first), scaled to length 65536 unless the
    // corners are (nearly) collinear, when it stays as computed.
    void Init(const ModelPoint* first, const ModelPoint* second, const ModelPoint* third,
              const ModelPart* part, uint8_t lodNumber);
};

// The normal of a triangle with corners a, b, c (16.16 positions), as above.
FixedVec3 TriangleNormal(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c);

} // namespace qv
