/*
 * Gives the world's crowds and human figures their bones and draws them with the part records of
 * g_driverBodies. World::BuildObjectGraphics does the posing ahead of time: it builds the figures
 * from a table with one model per record, stores bones in the crowd figures and fills
 * g_figurePoses. The Draw methods then do no posing; they cull, measure the distance from the eye
 * and let one shared routine choose the level of detail. They draw nothing until the bodies'
 * graphics are built, and releasing empties the shared poses.
 */
#include "scene/figure_graphics.h"

#include "gfx/draw_object.h"
#include "gfx/model_node.h"
#include "scene/camera.h"
#include "scene/driver_bodies.h"
#include "scene/human_model.h"
#include "scene/scene_drawing.h"
#include "scene/scenery_drawing.h"
#include "scene/world_drawing.h"
#include "world/crowd_object.h"
#include "world/human_figure_object.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace qv {

std::array<BodyPose, kFigurePoseCount> g_figurePoses;

namespace {

// A figure's sphere, for culling it alone.
constexpr int32_t kFigureCullRadius = 2 * kFixedOne;
// The kind-mask bits of the figure poses 0, 1 and 2.
constexpr std::array<int32_t, kFigurePoseCount> kFigurePoseKinds = {kAnimKindDefault, kAnimKindFigurePose1,
                                                                    kAnimKindFigurePose2};

// The bones of a crowd figure in its pose.
std::vector<FixedTransform> CrowdFigureBones(const HumanModel& humans, const CrowdFigure& figure) {
    // The figure's model is used directly as a record index, which works because the table holds
    // one model per record in the same order. Its pose likewise indexes the body's animation
    // records, which the table lists in their own order.
    const HumanPartRecord& record = humans.records[static_cast<size_t>(figure.model)];
    const auto bodyIndex = static_cast<size_t>(record.bodyIndex);
    const HumanBody& body = humans.bodies[bodyIndex];
    // A pose out of range, or one without snapshots, falls back to the rig as it stands.
    if (figure.pose < 0 || static_cast<size_t>(figure.pose) >= body.records.size() ||
        body.records[static_cast<size_t>(figure.pose)].first.keys.empty())
        return RigTransforms(humans.rigs[bodyIndex]);
    const BodyAnimRecord& pose = body.records[static_cast<size_t>(figure.pose)];
    const std::vector<FixedTransform>& first = pose.first.keys.front().transforms;
    // The range test also keeps the division below from a zero width. With a range of 2 to 4 a
    // value of 2.5 gives a share of 0.25; values outside the range are clamped to the nearer end.
    if (!(pose.flags & kAnimRecordHasSecond) || pose.second.keys.empty() || !(pose.rangeEnd > pose.rangeStart))
        return first;
    const float share = std::clamp((figure.poseValue - pose.rangeStart) / (pose.rangeEnd - pose.rangeStart), 0.0f, 1.0f);
    std::vector<FixedTransform> bones;
    BlendTransforms(first, pose.second.keys.front().transforms, share, bones);
    return bones;
}

// The figure's place and turn as seen from the camera.
FixedTransform InView(const FixedTransform& placed) {
    FixedTransform view;
    const FixedVec3 relative{WrapSub(placed.position.x, g_camera.position.x),
                             WrapSub(placed.position.y, g_camera.position.y),
                             WrapSub(placed.position.z, g_camera.position.z)};
    MulFixedMat3Vec(g_camera.view, relative, view.position);
    MulFixedMat3(g_camera.view, placed.matrix, view.matrix);
    return view;
}

// Draws a record's node at the level its model takes at `distance` (16.16,
// before the LOD factor), posed by `bones`, placed by `inView`. False when
// beyond its last level.
bool DrawFigureRecord(const HumanPartRecord& record, int32_t distance, const FixedTransform& inView,
                      const std::vector<FixedTransform>& bones) {
    const HumanModel& humans = g_driverBodies;
    const ObjectModel& model = humans.parts[static_cast<size_t>(record.part)].model;
    // A count of 0 is treated as one level. The walk stops at the first level whose distance is
    // not below the scaled one: with levels at 20 m and 60 m, a figure at 35 m takes level 1, but
    // with a factor of 2 it counts as 70 m and is not drawn.
    const int32_t levels = std::clamp<int32_t>(model.lodCount, 1, kHumanPartLods);
    const double scaled = static_cast<double>(distance) * g_lodDistanceScale;
    int32_t level = 0;
    while (level < levels && static_cast<double>(model.lodDistances[static_cast<size_t>(level)]) < scaled) ++level;
    if (level >= levels || record.nodes[static_cast<size_t>(level)] == nullptr) return false;
    record.nodes[static_cast<size_t>(level)]->DrawPosed(inView, bones.data(), static_cast<int32_t>(bones.size()));
    return true;
}

} // namespace

FigureModelTable MakeFigureModelTable(const HumanModel& humans) {
    FigureModelTable table;
    for (const HumanPartRecord& record : humans.records) {
        FigureModel model;
        model.flags = static_cast<uint32_t>(record.flags);
        model.baseScale = record.value;
        // A record without a valid body still gets its model, with no poses; leaving it out would
        // shift the index of the models after it.
        if (record.bodyIndex >= 0 && static_cast<size_t>(record.bodyIndex) < humans.bodies.size()) {
            for (const BodyAnimRecord& pose : humans.bodies[static_cast<size_t>(record.bodyIndex)].records) {
                model.poses.push_back({static_cast<uint32_t>(pose.kindMask), pose.flags & kFigurePoseBlended,
                                       pose.rangeStart, pose.rangeEnd});
            }
        }
        table.models.push_back(std::move(model));
    }
    // Every variant of the figure part is a skin a track figure may wear.
    if (const HumanPartRecord* figure = humans.FindFigureBody()) {
        for (const HumanPartRecord& record : humans.records) {
            if (record.part == figure->part) table.figureSkins.push_back(kFigureSkinUsable);
        }
    }
    return table;
}

// --- Building and releasing -------------------------------------------------------------

void World::BuildObjectGraphics() {
    // Releasing first means that an early return below leaves no poses from a former build.
    ReleaseObjectGraphics();
    HumanModel& humans = g_driverBodies;
    if (!humans.loaded) return;
    humans.BuildGraphics();
    // Must run before the loop below, which adds bones to the figures made here.
    BuildFigures(MakeFigureModelTable(humans));
    for (const auto& object : objects) {
        if (object->TypeId() != WOT_CROWD) continue;
        for (CrowdFigure& figure : static_cast<CrowdObject&>(*object).figures)
            figure.bones = CrowdFigureBones(humans, figure);
    }
    const HumanPartRecord* figure = humans.FindFigureBody();
    if (!figure) return;
    const HumanBody& body = humans.bodies[static_cast<size_t>(figure->bodyIndex)];
    const BodyRig& rig = humans.rigs[static_cast<size_t>(figure->bodyIndex)];
    for (int32_t n = 0; n < kFigurePoseCount; ++n) {
        const BodyAnimRecord* chosen = nullptr;
        // The pose's own kind is searched through the whole list before the default kind, so an
        // earlier default record does not win over a later match. With neither, Capture gets null
        // and the rig.
        for (const int32_t kind : {kFigurePoseKinds[static_cast<size_t>(n)], kAnimKindDefault}) {
            for (const BodyAnimRecord& record : body.records) {
                if (!chosen && (record.kindMask & kind)) chosen = &record;
            }
        }
        g_figurePoses[static_cast<size_t>(n)].Capture(chosen, rig);
    }
}

void World::ReleaseObjectGraphics() {
    FreeFigures();
    for (BodyPose& pose : g_figurePoses) pose.Destroy();
}

// --- Drawing ------------------------------------------------------------------------------

void CrowdObject::Draw() {
    const HumanModel& humans = g_driverBodies;
    if (figures.empty() || !humans.graphicsBuilt) return;
    FixedVec3 relative;
    const uint32_t cull = CullAgainstCamera(boundCentre, boundRadius, relative);
    if (cull == kCullInvisible) return;
    bool drawn = false;
    for (const CrowdFigure& figure : figures) {
        if (static_cast<size_t>(figure.model) >= humans.records.size()) continue;
        FixedVec3 fromEye;
        // Unless the whole crowd is inside the view, each figure is culled alone.
        if (cull != 0 && CullAgainstCamera(figure.transform.position, kFigureCullRadius, fromEye) == kCullInvisible)
            continue;
        // Worked out here, because a crowd wholly inside the view skips the cull that is handed
        // fromEye.
        fromEye = {WrapSub(figure.transform.position.x, g_camera.position.x),
                   WrapSub(figure.transform.position.y, g_camera.position.y),
                   WrapSub(figure.transform.position.z, g_camera.position.z)};
        const int32_t distance = IntLength3D(fromEye.x, fromEye.y, fromEye.z);
        // With |= the draw runs even when drawn is already true; a short-circuiting || would stop
        // after the first figure.
        drawn |= DrawFigureRecord(humans.records[static_cast<size_t>(figure.model)], distance, InView(figure.transform),
                                  figure.bones);
    }
    if (drawn) NoteDrawnScenery(SCENERY_CROWD, boundCentre, relative);
}

void HumanFigureObject::Draw() {
    const HumanModel& humans = g_driverBodies;
    const BodyPose& pose = g_figurePoses[0];
    if (!posed || !humans.graphicsBuilt || pose.bones.empty()) return;
    const HumanPartRecord* body = humans.FindFigureBody();
    if (!body) return;
    // The skin counts on from the figure body's own record: a body at 12 and skin 3 give record
    // 15. This needs the variants to follow one another in the records.
    const auto record = static_cast<size_t>(body - humans.records.data()) + static_cast<size_t>(skin);
    if (record >= humans.records.size()) return;
    FixedVec3 relative;
    if (CullAgainstCamera(boundCentre, boundRadius, relative) == kCullInvisible) return;
    // Measured to the bounding centre, where a crowd's figures are measured to their own
    // positions.
    const int32_t distance = IntLength3D(relative.x, relative.y, relative.z);
    if (DrawFigureRecord(humans.records[record], distance, InView(transform), pose.bones))
        NoteDrawnScenery(SCENERY_FIGURE, boundCentre, relative);
}

} // namespace qv
