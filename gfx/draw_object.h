// Drawable nodes: a tree of 16.16 transforms with bounding radii, the base
// of the model nodes, plus the visibility test drawing applies to bounding
// spheres (of nodes, world objects and cars).
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// The current view as the visibility test reads it: near and far depth and the
// four side planes' inward normals, all 16.16, in view space (x right, y up, z depth).
struct ViewPlanes {
    int32_t nearDepth = 0;
    int32_t farDepth = 0;
    FixedVec3 sides[4]{}; // planes of mask bits 2, 3, 4 and 5
};
extern ViewPlanes g_viewPlanes;

inline constexpr uint32_t kCullInvisible = 256;
inline constexpr uint32_t kCullNear = 1;

// The planes (bit 0 near, bits 2-5 sides) a view-space sphere crosses, 0 when
// it lies wholly inside, kCullInvisible when wholly outside. The far plane is
// never reported: a sphere wholly beyond it is invisible.
uint32_t CullSphereAgainstView(const FixedVec3& centre, int32_t radius, const ViewPlanes& view = g_viewPlanes);

class DrawObject {
public:
    DrawObject() { DrawObject::Init(); }
    virtual ~DrawObject() = default;
    DrawObject(const DrawObject&) = delete;
    DrawObject& operator=(const DrawObject&) = delete;

    // Identity transforms, distances and radius 0, alpha group 255, flags 0.
    virtual void Init();
    // 0 a plain holder; 1 a model node (mesh and material groups).
    virtual int32_t Kind() const { return 0; }
    virtual int32_t PointCount() const { return static_cast<int32_t>(points.size()); }
    virtual int32_t TriangleCount() const { return 0; }
    // Frees the node's own arrays; the children stay.
    virtual void Free();
    // The largest distance of a point from the origin, widened by every child's
    // distance plus its radius (16.16).
    virtual void ComputeRadius();
    virtual void ReleaseMesh() {}
    virtual void BuildMesh() {}
    // Drawing (see ModelNode): `parent` takes the node's parent into view space.
    virtual void Draw(bool /*children*/, const FixedTransform& /*parent*/, int32_t /*variant*/) {}
    virtual void DrawPosed(const FixedTransform& /*parent*/, const FixedTransform* /*bones*/, int32_t /*boneCount*/) {}
    virtual void DrawTransformed(bool /*children*/, const FixedTransform& /*parent*/, const FixedTransform* /*bones*/,
                                 int32_t /*boneCount*/, bool /*plainOverride*/) {}

    // Frees the node (Free) and destroys the whole tree below it.
    void DestroyChildren();
    // Drops every child that is not an aerodynamic marker (model types 6-9)
    // and has no triangles.
    void PruneChildren();

    FixedTransform transform = kIdentityFixedTransform;     // relative to the parent
    FixedTransform viewTransform = kIdentityFixedTransform; // set while drawing
    int32_t nearDistance = 0; // drawn from this distance (16.16 metres) ...
    int32_t farDistance = 0;  // ... up to this one
    int32_t radius = 0;       // 16.16
    uint8_t modelType = 0;
    uint8_t alphaGroup = 255; // index of the first blended group, 255 none
    uint8_t alphaTest = 0;
    std::vector<std::unique_ptr<DrawObject>> children;
    std::vector<FixedVec3> points; // a plain holder's points
};

// round(sqrt(maxSquared) x 65536), widened by every child's distance plus its
// radius: the radius of a node whose points reach sqrt(maxSquared) metres.
int32_t RadiusWithChildren(float maxSquared, const DrawObject& node);

} // namespace qv
