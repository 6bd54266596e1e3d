// A flat slab of ground for the car-shadow tests (unit and GL): a mesh world
// object with a top height over a box on the ground plane, solid, probed and
// touched as the world's objects are. Header only, so that the GL tests,
// which link none of tests/support, can use it too.
#pragma once

#include "world/mesh_object.h"
#include "world/probe_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv::test {

inline int32_t SlabFixed(float metres) { return static_cast<int32_t>(std::lround(metres * 65536)); }

class GroundSlab : public MeshWorldObject {
public:
    // The box (x0, x1) x (y0, y1) and the top, in metres.
    GroundSlab(float x0, float x1, float y0, float y1, float top) : top(SlabFixed(top)) {
        boxMinX = SlabFixed(x0), boxMaxX = SlabFixed(x1), boxMinY = SlabFixed(y0), boxMaxY = SlabFixed(y1);
        x = boxMinX / 2 + boxMaxX / 2, y = boxMinY / 2 + boxMaxY / 2;
    }
    bool Read(DataFile&, int32_t) override { return true; }
    int32_t TypeId() const override { return WOT_STATIC_SHAPE; }
    void UpdateBounds() override {}
    bool IsSolid() const override { return true; }
    void BuildMesh(int32_t, int32_t) override {}
    int32_t LowestZ() const override { return top - 65536; }
    bool TouchesCircle(int32_t cx, int32_t cy, int32_t r) const override {
        const double nx = std::clamp<double>(cx, boxMinX, boxMaxX) - cx;
        const double ny = std::clamp<double>(cy, boxMinY, boxMaxY) - cy;
        return nx * nx + ny * ny < static_cast<double>(r) * r;
    }
    // The segment from `point` back to point - vector crosses the top: the highest hit is kept.
    bool ProbeCollision(const FixedVec3& point, const FixedVec3& vector, ProbeRecord& result,
                        WheelBumpCells*) const override {
        if (vector.z >= 0 || top <= point.z || top > point.z - vector.z) return false;
        const auto fraction = static_cast<int32_t>((int64_t{point.z} - top) * 65536 / vector.z);
        if (fraction <= result.fraction) return false;
        result.fraction = fraction;
        result.hitPoint = {point.x, point.y, top};
        return true;
    }

    int32_t top; // 16.16
};

} // namespace qv::test
