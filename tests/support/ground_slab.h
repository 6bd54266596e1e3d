// A flat slab of ground for the car-shadow tests (unit and GL): a mesh world
// object with a top height over a box on the ground plane, solid, probed and
// touched as the world's objects are, whose mesh is its top: two triangles
// facing up, lit `sunColour` with the sun and `shadeColour` without it.
// Header only, so that the GL tests, which link none of tests/support, can
// use it too.
#pragma once

#include "gfx/lit_mesh.h"
#include "world/mesh_object.h"
#include "world/probe_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace qv::test {

inline int32_t SlabFixed(float metres) {
    return static_cast<int32_t>(std::lround(metres * 65536));
}

class GroundSlab : public MeshWorldObject {
public:
    // The box (x0, x1) x (y0, y1) and the top, in metres.
    GroundSlab(float x0, float x1, float y0, float y1, float top) : top(SlabFixed(top)) {
        boxMinX = SlabFixed(x0), boxMaxX = SlabFixed(x1), boxMinY = SlabFixed(y0), boxMaxY = SlabFixed(y1);
        x = boxMinX / 2 + boxMaxX / 2, y = boxMinY / 2 + boxMaxY / 2;
        boundCentre = {x, y, this->top};
        boundRadius = SlabFixed(std::hypot(x1 - x0, y1 - y0) / 2);
        lodCount = 1;
        lodLinks[0].distance = kFarLodMetres * 65536;
    }
    bool Read(DataFile&, int32_t) override { return true; }
    int32_t TypeId() const override { return WOT_STATIC_SHAPE; }
    void UpdateBounds() override {}
    bool IsSolid() const override { return true; }
    void BuildMesh(int32_t, int32_t) override {
        builtMesh = std::make_unique<LitMesh>();
        for (const int32_t corner : {0, 1, 3, 2}) { // counter-clockwise from above
            LitMeshVertex v;
            v.position = {corner & 1 ? boxMaxX : boxMinX, corner & 2 ? boxMaxY : boxMinY, top};
            v.nz = 1;
            v.colourWithSun = sunColour;
            v.colourWithoutSun = shadeColour;
            builtMesh->vertices.push_back(v);
        }
        builtMesh->triangles.resize(2);
        builtMesh->triangles[0].Set(0, 1, 2);
        builtMesh->triangles[1].Set(2, 3, 0);
        builtMesh->groups.push_back({0, nullptr, 4, 2});
    }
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

    int32_t top;                       // 16.16
    uint32_t sunColour = 0xFFBFBFBF;   // 0.75: ambient and direct light
    uint32_t shadeColour = 0xFF404040; // 0.25: the ambient alone
};

} // namespace qv::test
