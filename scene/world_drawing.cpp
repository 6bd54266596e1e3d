/*
 * Draws the opaque world objects of one configuration, then layers the blended parts of the
 * picture over them. DrawWorldPass picks objects by configuration mask and visibility byte, then
 * hands over to DrawAlphaPass. That flushes the merged world meshes, switches blending on and
 * walks the depth sort, with DrawQueuedNode drawing each entry. The order matters: each layer
 * relies on the depth values left by those before it.
 */
#include "scene/world_drawing.h"

#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/depth_sort.h"
#include "gfx/device.h"
#include "gfx/draw_object.h"
#include "gfx/render_state_cache.h"
#include "gfx/shadow_receivers.h"
#include "gfx/transforms.h"
#include "race/ai/ai_knowledge.h"
#include "scene/alpha_queue.h"
#include "scene/camera.h"
#include "scene/layout_markers.h"
#include "scene/racing_line.h"
#include "scene/scene_drawing.h"
#include "scene/scenery_drawing.h"
#include "scene/skid_marks.h"
#include "scene/world_meshes.h"
#include "scene/world_object_drawing.h"
#include "scene/world_scene.h"
#include "vehicle/car_object.h"
#include "world/mesh_object.h"
#include "world/messages.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <utility>

namespace qv {

namespace {

// "No Rubber " bits that hide the skid marks (bit 0 alone hides them only in the mirror).
constexpr int32_t kRubberHidden = 6;

// "MAX ALPHA OBS" was shown and the sort has not had room since.
bool g_alphaSortFullShown = false;

WorldPassOverlay g_worldPassOverlay = nullptr;

// Callback of WalkDepthSort; `world` is the World that DrawAlphaPass passes in. Everything not
// marked as a car is cast to MeshWorldObject, so a new node kind needs its own branch before that
// cast.
void DrawQueuedNode(DepthNode& node, void* world) {
    if (node.kind == kAlphaNodeCar) {
        static_cast<CarObject*>(node.item)->DrawSecondPass(false);
        return;
    }
    static_cast<MeshWorldObject*>(node.item)->DrawAtDistance(*static_cast<const World*>(world), node.key, true, 0, 0);
}

} // namespace

uint32_t CullAgainstCamera(const FixedVec3& centre, int32_t radius, FixedVec3& relative) {
    const FixedVec3& eye = g_camera.position;
    // The view matrix is 3x3 and carries no translation, so the eye has to come off before the
    // rotation. `relative` stays in world axes.
    relative = {WrapSub(centre.x, eye.x), WrapSub(centre.y, eye.y), WrapSub(centre.z, eye.z)};
    FixedVec3 inView;
    MulFixedMat3Vec(g_camera.view, relative, inView);
    return CullSphereAgainstView(inView, radius);
}

WorldPassOverlay SetWorldPassOverlay(WorldPassOverlay overlay) {
    const WorldPassOverlay previous = g_worldPassOverlay;
    g_worldPassOverlay = overlay;
    return previous;
}

void DrawWorldPass(World& world, const uint8_t* visibility, uint8_t bit, int32_t casterCount, int32_t windowFirst,
                   int32_t windowLast, const AiKnowledge* racingLine) {
    SetWorldLightingTerms();
    UseDefaultShaderConstants();
    const uint32_t mask = world.ConfigMaskBit();
    BeginSceneryObjects();
    for (size_t i = 0; i < world.objects.size(); ++i) {
        WorldObject& object = *world.objects[i];
        if (!object.InConfiguration(mask)) continue;
        // The map runs parallel to world.objects, index for index. A byte of 6 passes for bit 2 or
        // 4 and fails for bit 1.
        if (visibility && !(visibility[i] & bit)) continue;
        DrawWorldObject(world, object);
    }
    EndSceneryObjects();
    DrawLayoutAreaMarkers(world);
    if (g_worldPassOverlay != nullptr) g_worldPassOverlay();
    DrawAlphaPass(world, casterCount, windowFirst, windowLast, racingLine);
}

void DrawAlphaPass(World& world, int32_t casterCount, int32_t windowFirst, int32_t windowLast,
                   const AiKnowledge* racingLine) {
    DrawWorldMeshes(world, casterCount);
    DrawShadowReceivers(casterCount);
    for (WorldObject* mover : world.movers) {
        if (mover->TypeId() != WOT_PLACED) continue;
        auto& placed = static_cast<PlacedObject&>(*mover);
        if (placed.moved && !placed.waitingReset && placed.body) placed.DrawBody();
    }
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    // The ground layer lies on the road: it hides nothing drawn after it.
    if (racingLine != nullptr || (g_settings.noRubber & kRubberHidden) == 0) {
        // A noRubber of 1 gives 1 & 6 = 0 and draws the layer; 2 or 4 skips it, unless a racing
        // line is given, which brings the ribbon and skid marks back too.
        SetRenderStateCached(RS_ZWRITEENABLE, 0);
        if (racingLine != nullptr) racingLine->DrawRibbon(windowFirst, windowLast);
        if (world.configPath != nullptr) DrawPathRibbon(*world.configPath, windowFirst, windowLast);
        DrawSkidMarks(windowFirst, windowLast);
        SetRenderStateCached(RS_ZWRITEENABLE, 1);
    }

    // Tested before ResetDepthSort empties the count. An orthographic view leaves the flag alone,
    // so the next full perspective frame still reports.
    if (g_depthSort.used >= kDepthNodeCount) {
        if (!g_alphaSortFullShown && g_camera.orthographicSize == 0) {
            AddSystemLine(msg::MaxAlphaObjects, kColourError);
            g_alphaSortFullShown = true;
        }
    } else {
        g_alphaSortFullShown = false;
    }
    WalkDepthSort(DrawQueuedNode, &world);
    ResetDepthSort();

    SetRenderStateCached(RS_ZWRITEENABLE, 0);
    DrawParticles();
    SetRenderStateCached(RS_ZWRITEENABLE, 1);
    // The car seen from inside draws its transparent parts over everything else.
    if (CarObject* car = std::exchange(g_cockpitSecondPassCar, nullptr)) car->DrawSecondPass(false);
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
}

} // namespace qv
