/*
 * Draws world objects by type and holds the drawing of mesh objects, flat panels and placed
 * objects that left their places. A visible mesh object either waits in an alpha queue with its
 * distance or goes straight to DrawAtDistance, which prefers a merged world mesh and falls back on
 * a mesh of the object's own. Panels go out as triangles in world coordinates through the 3D
 * batch; moved bodies draw their shape's mesh with a transform relative to the camera. Missing
 * meshes are built while drawing, so a draw can change the object or its shape.
 */
#include "scene/world_object_drawing.h"

#include "core/det_math.h"
#include "gfx/draw_object.h"
#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/model_node.h"
#include "gfx/primitive_batch.h"
#include "gfx/shadow_receivers.h"
#include "gfx/vertex_lighting.h"
#include "scene/alpha_queue.h"
#include "scene/camera.h"
#include "scene/scene_drawing.h"
#include "scene/world_drawing.h"
#include "scene/world_meshes.h"
#include "world/cloth_object.h"
#include "world/crowd_object.h"
#include "world/human_figure_object.h"
#include "world/mesh_object.h"
#include "world/object_shape.h"
#include "world/panel_object.h"
#include "world/placed_object.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <cmath>

namespace qv {

void DrawWorldObject(const World& world, WorldObject& object) {
    // Mesh objects first: whatever their type, they draw from their meshes.
    if (object.IsMeshObject()) {
        static_cast<MeshWorldObject&>(object).Draw(world);
        return;
    }
    // The casts rest on TypeId alone, so an object must really be of the class whose type it
    // reports.
    switch (object.TypeId()) {
    case WOT_PANEL:
        static_cast<PanelObject&>(object).Draw();
        break;
    case WOT_TREE:
        static_cast<TreeObject&>(object).Draw();
        break;
    case WOT_CLOTH:
        static_cast<ClothObject&>(object).Draw(world);
        break;
    case WOT_STATIC_SHAPE:
        static_cast<StaticShapeObject&>(object).Draw();
        break;
    case WOT_CROWD:
        static_cast<CrowdObject&>(object).Draw();
        break;
    case WOT_HUMAN_FIGURE:
        static_cast<HumanFigureObject&>(object).Draw();
        break;
    default:
        break;
    }
}

// --- Mesh objects -------------------------------------------------------------------

void MeshWorldObject::Draw(const World& world) {
    if (moved) return;
    FixedVec3 relative;
    const uint32_t cull = CullAgainstCamera(boundCentre, boundRadius, relative);
    if (cull != kCullInvisible) {
        int32_t distance = 0;
        // The distance runs to the surface of the bounding sphere: a centre 50 m away with a
        // radius of 8 m counts as 42 m, and a camera inside the sphere gives 0. An opaque object
        // without distance LODs whose first LOD is in a world mesh does not need it and keeps 0.
        if (alphaMode != 0 || hasDistanceLods || lodLinks[0].worldMesh == -1)
            distance = std::max(0, IntLength3D(relative.x, relative.y, relative.z) - boundRadius);
        if (alphaMode == 2) {
            QueueFirstAlpha(this, distance);
        } else if (alphaMode == 1) {
            QueueSortedAlpha(this, distance);
        } else {
            DrawAtDistance(world, distance, false, static_cast<int32_t>(shadowMask), cull);
        }
    }
    // Cleared even when the object was culled, so that one frame's shadow bits do not carry over
    // into the next.
    shadowMask = 0;
}

void MeshWorldObject::DrawAtDistance(const World& world, int32_t distance, bool drawNow, int32_t shadows,
                                     uint32_t /*cullMask*/) {
    const int32_t d = LodDistance(distance, g_lodDistanceScale);
    // The object's own mesh is looked at, and perhaps built, only when this LOD is in no world
    // mesh.
    if (DrawWorldMeshGroup(world, *this, WorldMeshLod(d), static_cast<uint32_t>(shadows), drawNow)) return;
    MeshDistanceRange range;
    if (builtMesh) range = {builtMesh->minDistance, builtMesh->maxDistance};
    const OwnMeshChoice choice = ChooseOwnMesh(d, builtMesh ? &range : nullptr);
    if (choice.action == OwnMeshChoice::BUILD) {
        FreeMesh();
        BuildMesh(choice.lod, kBuildDrawable);
    } else if (choice.action == OwnMeshChoice::EMPTY) {
        // The choice to draw nothing is kept as an empty mesh with its range, so the next call
        // hands ChooseOwnMesh that range instead of null.
        builtMesh = std::make_unique<LitMesh>();
        builtMesh->minDistance = choice.minDistance;
        builtMesh->maxDistance = -1;
    }
    if (!builtMesh) return;
    // A mesh that shadows fall on is drawn with them after the world's objects.
    if (QueueShadowReceiver(*builtMesh, static_cast<uint32_t>(shadows))) {
        builtMesh->DrawSphereMapped();
    } else {
        builtMesh->Draw();
    }
}

// --- Panels --------------------------------------------------------------------------

void PanelObject::Draw() {
    if (triangles.empty() || !world_) return;
    FixedVec3 relative;
    if (CullAgainstCamera(boundCentre, boundRadius, relative) == kCullInvisible) return;
    const float s = dmath::Sin(heading), c = dmath::Cos(heading);
    // The sign of a 2D cross product tells which side is seen. With heading 0 it is just
    // relative.y >= 0, which means the right side; exactly 0 also counts as right.
    const uint8_t side = static_cast<float>(relative.y) * c - static_cast<float>(relative.x) * s >= 0
                             ? kPanelSideRight
                             : kPanelSideLeft;
    if (!(panelFlags & side)) return;
    const TrackMaterial* record = world_->materials.Find(material);
    if (!record) return;

    const bool textured = (panelFlags & kPanelTextured) != 0;
    const float facing = side == kPanelSideLeft ? 1.0f : -1.0f;
    // A 16.16 normal pointing out of the seen side: heading 0 seen from the right gives (0,
    // -65536, 0). One normal serves the whole panel, so all its corners share one colour.
    const FixedNormal normal{RoundToInt(-s * facing * 65536.0f), RoundToInt(c * facing * 65536.0f), 0};
    const uint32_t colour = LightColourByWorldUp(normal, textured ? record->colour : record->litColour);
    BeginBatch3D(textured && record->material ? record->material : DefaultMaterial(), 0, 0);
    for (const PanelTriangle& triangle : triangles) {
        if (!(triangle.flags & side)) continue;
        int32_t corners[3];
        for (int32_t k = 0; k < 3; ++k) {
            const PanelPoint& point = points[triangle.points[static_cast<size_t>(k)]];
            const FixedVec3 at = PositionOnPanel(*this, point);
            corners[k] = PushVertex3D(
                static_cast<float>(at.x) * kFixedToMetres, static_cast<float>(at.y) * kFixedToMetres,
                static_cast<float>(at.z) * kFixedToMetres, textured ? point.u / 65535.0f : 0.0f,
                textured ? point.v / 65535.0f : 0.0f, colour);
        }
        // The corners go in against their stored order, which reverses the triangle's winding.
        PushTriangle3D(corners[2], corners[1], corners[0]);
    }
    FlushBatch3D();
}

// --- Placed objects moved from their places -----------------------------------------

void PlacedObject::DrawBody() {
    ObjectShape* record = MutableShape();
    if (!record || !body || !world_) return;
    // The mesh is kept in the shape record, so it is built only while the shape has none.
    if (!record->drawable) record->BuildMesh(world_->materials, world_->CellsHoldFourIndices());
    const Camera& camera = g_camera;
    FixedTransform inView;
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            float sum = 0;
            for (int32_t k = 0; k < 3; ++k) {
                // The fixed-point view entry is scaled to a float before it meets the body's float
                // orientation; the finished sum goes back to 16.16 below.
                sum += static_cast<float>(camera.view.m[static_cast<size_t>(r)][static_cast<size_t>(k)]) *
                       kFixedToMetres * body->orientation.m[static_cast<size_t>(k)][static_cast<size_t>(c)];
            }
            inView.matrix.m[static_cast<size_t>(r)][static_cast<size_t>(c)] = RoundToInt(sum * 65536.0f);
        }
    }
    // The camera's position is taken off before the rotation, so inView holds the body's place as
    // seen from the camera.
    const FixedVec3 relative{WrapSub(body->position.x, camera.position.x),
                             WrapSub(body->position.y, camera.position.y),
                             WrapSub(body->position.z, camera.position.z)};
    MulFixedMat3Vec(camera.view, relative, inView.position);
    record->drawable->Draw(false, inView, 0);
}

} // namespace qv
