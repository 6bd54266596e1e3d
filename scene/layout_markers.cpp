/*
 * Chooses, loads and draws the model that stands at a marked circle of the layout. The drawing
 * pass walks the layout's circles and hands each accepted one to the world, which loads its models
 * on the first marker that needs them and keeps them in its slots. Each marker then passes a view
 * test, gets its level of detail from its distance in view axes, and is drawn with a transform
 * relative to the camera.
 */
#include "scene/layout_markers.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "gfx/model_materials.h"
#include "scene/camera.h"
#include "scene/world_drawing.h"
#include "world/layout.h"
#include "world/world.h"

#include <cstdio>

namespace qv {

namespace {

// A marker is drawn while a sphere of this radius around its point is in view.
constexpr int32_t kMarkerCullRadius = 2 * kFixedOne;

} // namespace

std::string LayoutMarkerModelPath(int32_t kind) {
    char path[32];
    std::snprintf(path, sizeof path, "data\\misc\\marshal%d.mdl", kind);
    return path;
}

std::shared_ptr<LayoutMarkerModel> MakeLayoutMarkerModel(ObjectModel model) {
    auto marker = std::make_shared<LayoutMarkerModel>();
    marker->model = std::move(model); // settled before the nodes point into its parts
    LoadModelTextures(marker->model, false, false, 0, kAllVariants);
    // Stops at the size of the levels array even when the model claims more; slots past the
    // model's last level stay null, which the drawing code tests for.
    for (int32_t level = 0; level < marker->model.lodCount && level < kMaxModelLods; ++level) {
        auto node = std::make_unique<ModelNode>();
        BuildModelNode(marker->model, *node, level, kNodeChildren, 0, 1.0f, 1.0f, kAllVariants);
        marker->levels[static_cast<size_t>(level)] = std::move(node);
    }
    return marker;
}

void LoadLayoutMarkerModels(World& world) {
    // Set before any file is read, so a model that fails to load is reported once and not tried
    // again for every marker drawn.
    world.markerModelsLoaded = true;
    for (int32_t kind = 1; kind <= kLayoutMarkerKinds; ++kind) {
        std::shared_ptr<LayoutMarkerModel>& slot = world.markerModels[static_cast<size_t>(kind - 1)];
        // Emptied first, so a failed read leaves a null slot, and that kind draws nothing while
        // the other kinds still load.
        slot.reset();
        ObjectModel model;
        const std::string path = LayoutMarkerModelPath(kind);
        if (!model.LoadFile(nullptr, path.c_str(), false, nullptr)) {
            AddSystemLinePair(msg::CouldNotOpenFile, path.c_str(), kColourError);
            continue;
        }
        slot = MakeLayoutMarkerModel(std::move(model));
    }
}

int32_t LayoutMarkerLevel(const ObjectModel& model, int32_t distance, int32_t planeWidth) {
    // The product of two 16.16 numbers needs 64 bits. A plane width of 2.0 leaves the distance as
    // it is; at 1.0 a marker 40 m away counts as 20 m and so gets a finer level.
    const int64_t scaled = (int64_t{distance} * planeWidth / 2) >> 16;
    for (int32_t level = 0; level < model.lodCount && level < kMaxModelLods; ++level) {
        if (model.lodDistances[static_cast<size_t>(level)] >= scaled) return level;
    }
    return -1;
}

void World::DrawLayoutAreaMarker(const FixedTransform& transform, const LayoutCircle& circle) {
    // The low two bits give 0 to 3. Kind 0 must return before the lookup below, which uses kind -
    // 1 as its index.
    const int32_t kind = circle.record.flags & 3;
    if (kind == MARSHAL_INVISIBLE) return;
    if (!markerModelsLoaded) LoadLayoutMarkerModels(*this);
    const LayoutMarkerModel* marker = markerModels[static_cast<size_t>(kind - 1)].get();
    if (marker == nullptr) return;
    FixedVec3 relative;
    if (CullAgainstCamera(transform.position, kMarkerCullRadius, relative) == kCullInvisible) return;
    const Camera& camera = g_camera;
    FixedTransform inView;
    MulFixedMat3Vec(camera.view, relative, inView.position);
    const int32_t level =
        LayoutMarkerLevel(marker->model, IntLength3D(inView.position.x, inView.position.y, inView.position.z),
                          camera.planeWidth);
    if (level < 0 || !marker->levels[static_cast<size_t>(level)]) return;
    // The rotation is worked out only once a level is known to be drawn; the position was already
    // needed for the distance.
    MulFixedMat3(camera.view, transform.matrix, inView.matrix);
    marker->levels[static_cast<size_t>(level)]->Draw(true, inView, 0);
}

void DrawLayoutAreaMarkers(World& world) {
    for (int32_t i = 0; i < g_layout.circleCount && i < kMaxLayoutCircles; ++i) {
        const LayoutCircle& circle = g_layout.circles[static_cast<size_t>(i)];
        if (!circle.record.IsCircle() || circle.record.IsRouteChecker()) continue;
        world.DrawLayoutAreaMarker(circle.transform, circle);
    }
}

} // namespace qv
