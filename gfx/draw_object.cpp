/*
 * Tests bounding spheres against the view planes and maintains the radii and ownership of the node
 * tree. Radii build upwards: a node reads its children's stored radii and does not recompute them,
 * so children must be done first.
 */
#include "gfx/draw_object.h"

#include <cmath>

namespace qv {

ViewPlanes g_viewPlanes;

uint32_t CullSphereAgainstView(const FixedVec3& centre, int32_t radius, const ViewPlanes& view) {
    const int64_t r = radius;
    if (static_cast<int64_t>(centre.z) + r < view.nearDepth) return kCullInvisible;
    uint32_t mask = 63;
    // A sphere wholly past the near plane drops bit 0 (63 becomes 62).
    if (static_cast<int64_t>(centre.z) - r > view.nearDepth) mask = 62;
    // Wholly beyond the view's limit: a large object reaching back within it (the land) still shows.
    if (static_cast<int64_t>(centre.z) - r > view.farDepth) return kCullInvisible;
    // Clears bit 1, still set on both paths, so the far plane is not reported.
    mask -= 2;
    // Planes of bits 2, 3, 5 and 4, in that order.
    constexpr int kOrder[4] = {0, 1, 3, 2};
    for (int k : kOrder) {
        const uint32_t bit = 4u << k;
        if (!(mask & bit)) continue;
        const FixedVec3& n = view.sides[k];
        // The products carry 32 fraction bits; the shift returns the distance to 16.16.
        const int64_t d = (static_cast<int64_t>(n.x) * centre.x + static_cast<int64_t>(n.y) * centre.y +
                           static_cast<int64_t>(n.z) * centre.z) >>
                          16;
        if (d < -r) return kCullInvisible;
        if (d > r) mask &= ~bit;
    }
    return mask;
}

void DrawObject::Init() {
    transform = kIdentityFixedTransform;
    viewTransform = kIdentityFixedTransform;
    nearDistance = 0;
    farDistance = 0;
    radius = 0;
    modelType = 0;
    alphaGroup = 255;
    alphaTest = 0;
    points.clear();
}

void DrawObject::Free() { points.clear(); }

// Points reaching 2 m give 131072; a child 3 m away with radius 1 m raises that to 262144.
int32_t RadiusWithChildren(float maxSquared, const DrawObject& node) {
    auto r = static_cast<int32_t>(std::lround(std::sqrt(maxSquared) * 65536.0f));
    for (const auto& child : node.children) {
        const FixedVec3& at = child->transform.position;
        const int64_t c = static_cast<int64_t>(IntLength3D(at.x, at.y, at.z)) + child->radius;
        if (c > r) r = c > INT32_MAX ? INT32_MAX : static_cast<int32_t>(c);
    }
    return r;
}

void DrawObject::ComputeRadius() {
    float maxSquared = 0;
    for (const FixedVec3& p : points) MaxSquaredLength(maxSquared, p);
    radius = RadiusWithChildren(maxSquared, *this);
}

void DrawObject::DestroyChildren() {
    Free();
    // Runs Free through the whole subtree before clear() releases the children.
    for (auto& child : children) child->DestroyChildren();
    children.clear();
}

// Looks at direct children only; a dropped child takes its whole subtree with it.
void DrawObject::PruneChildren() {
    std::erase_if(children, [](const std::unique_ptr<DrawObject>& child) {
        const bool aero = child->modelType >= 6 && child->modelType <= 9;
        if (aero || child->TriangleCount() != 0) return false;
        child->DestroyChildren();
        return true;
    });
}

} // namespace qv
