// The collision mesh of a model: its lowest level of detail as the drawable
// builder would build it, corners becoming a body's contact points.
#include "gfx/messages.h"
#include "gfx/object_model.h"
#include "vehicle/body_maths.h"
#include "vehicle/messages.h"
#include "vehicle/rigid_body.h"
#include "world/collision_triangle.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qv {

namespace {

// A built vertex: a point on its plain or its mirrored side (at -x). A point
// whose sides share one vertex has only the plain one.
struct VertexKey {
    int32_t point = 0;
    bool mirrored = false;
};

FixedVec3 VertexPosition(const ObjectModel& model, const VertexKey& key) {
    const FixedVec3& p = model.points[static_cast<size_t>(key.point)].position;
    return {key.mirrored ? -p.x : p.x, p.y, p.z};
}

} // namespace

const char* ObjectModel::BuildPhysicsMesh(RigidBody& body, float scale, uint32_t variantMask) const {
    body.FreeArrays();
    const int32_t lowest = lodCount - 1;
    const auto pointCount = static_cast<int32_t>(points.size());

    // The built triangles: the plain copy walks the stored corners backwards,
    // the mirrored copy forwards on the other side, so both face outwards.
    std::vector<std::array<VertexKey, 3>> built;
    for (const ModelTriangle& triangle : triangles) {
        if (triangle.lod != lowest || !((variantMask >> (triangle.variant & 31)) & 1)) continue;
        const bool named = std::all_of(triangle.corners.begin(), triangle.corners.end(),
                                       [&](uint16_t corner) { return (corner & kCornerPointMask) < pointCount; });
        if (!named) continue; // the reader refuses such models; one built in memory loses the triangle
        const int copies = (triangle.flags & kTriangleMirrored) ? 2 : 1;
        for (int copy = 0; copy < copies; ++copy) {
            const bool mirroredCopy = copy == 1;
            std::array<VertexKey, 3> corners;
            for (int c = 0; c < 3; ++c) {
                const uint16_t corner = triangle.corners[static_cast<size_t>(mirroredCopy ? c : 2 - c)];
                const int32_t point = corner & kCornerPointMask;
                const bool mirrored = mirroredCopy != ((corner & kCornerMirroredSide) != 0);
                const bool shared = (points[static_cast<size_t>(point)].flags & kPointSharedMirror) != 0;
                corners[static_cast<size_t>(c)] = {point, mirrored && !shared};
            }
            built.push_back(corners);
        }
    }

    // Vertices in point order, each point's plain side before its mirrored one.
    std::vector<std::array<int32_t, 2>> vertexOf(static_cast<size_t>(pointCount), {-1, -1});
    for (const auto& corners : built) {
        for (const VertexKey& key : corners) vertexOf[static_cast<size_t>(key.point)][key.mirrored ? 1 : 0] = 0;
    }
    std::vector<VertexKey> vertices;
    for (int32_t point = 0; point < pointCount; ++point) {
        for (int side = 0; side < 2; ++side) {
            int32_t& index = vertexOf[static_cast<size_t>(point)][static_cast<size_t>(side)];
            if (index < 0) continue;
            index = static_cast<int32_t>(vertices.size());
            vertices.push_back({point, side == 1});
        }
    }

    if (vertices.empty()) return msg::ModelPhysicsNoPoints;
    if (built.empty()) return msg::ModelPhysicsNoTriangles;
    if (static_cast<int32_t>(vertices.size()) > kMaxPhysicsMeshPoints) return msg::ModelPhysicsTooManyPoints;
    if (static_cast<int32_t>(built.size()) > kMaxPhysicsMeshTriangles) return msg::ModelPhysicsTooManyTriangles;

    body.AllocateMesh(static_cast<int32_t>(vertices.size()), static_cast<int32_t>(built.size()));
    for (size_t i = 0; i < vertices.size(); ++i) {
        body.points[i].local = Scale(ToMetres(VertexPosition(*this, vertices[i])), scale);
    }
    for (size_t t = 0; t < built.size(); ++t) {
        BodyTriangle& triangle = body.triangles[t];
        std::array<FixedVec3, 3> corner;
        for (size_t c = 0; c < 3; ++c) {
            const VertexKey& key = built[t][c];
            triangle.corners[c] = vertexOf[static_cast<size_t>(key.point)][key.mirrored ? 1 : 0];
            corner[c] = VertexPosition(*this, key);
        }
        triangle.localNormal = ToMetres(TriangleNormal(corner[0], corner[1], corner[2]));
    }
    return msg::PhysicsMeshOk;
}

} // namespace qv
