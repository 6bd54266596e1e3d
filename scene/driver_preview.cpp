/*
 * Poses one driver body model and draws it, with a helmet on its first bone, through a camera set
 * up for the moment in g_camera. BuildDriverPreviewPose must come first: it fills the pose and the
 * record that DrawDriverPreviewFigure reads, and a record of -1 makes the draw return at once. The
 * helmet skin is loaded separately, before or after the pose. The draw overwrites the shared
 * camera, sun, view rectangle and fog mode and puts them back, while building a pose can advance
 * the game clock's random seed.
 */
#include "scene/driver_preview.h"

#include "core/game_clock.h"
#include "core/math_constants.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "scene/camera.h"
#include "scene/driver_bodies.h"
#include "scene/helmet_model.h"
#include "world/world.h"

#include <cmath>

namespace qv {

namespace {

// Angles are 65536 per turn.
constexpr int32_t kPreviewPitch = 0x5B0; // about 8 degrees down onto the figure
constexpr int32_t kPreviewSunHeading = 41870;
constexpr int32_t kPreviewSunPitch = 0x2AAA;   // 60 degrees up
constexpr int32_t kPreviewFigureTurn = 0xE000; // the figure turned an eighth towards the camera
constexpr int32_t kHelmetTurn = 0x8000;        // the helmet is stored turned half a turn about x
constexpr int32_t kPreviewDistance = 3;        // metres from the eye to the middle
constexpr float kPreviewEyeX = 0.5f;
constexpr float kPreviewPlaneWidth = 1.1f; // times the view's width over its height
constexpr float kPreviewFigureX = -0.75f;  // times the view's width over its height
constexpr float kPreviewFigureZ = -0.5f;

int32_t Fixed(float metres) {
    return static_cast<int32_t>(std::lround(metres * kFixedOne));
}

// One of the body's default animations, drawn with the frame's random seed; null when it has none.
const BodyAnimRecord* DrawDefaultAnimation(const HumanBody& body) {
    // This scan must come before the draw: the loop below ends only on a default record, so a body
    // without one would keep it running, and an empty list would mean a modulo by zero.
    bool anyDefault = false;
    for (const BodyAnimRecord& record : body.records)
        anyDefault = anyDefault || (record.kindMask & kAnimKindDefault);
    if (!anyDefault) return nullptr;
    for (;;) {
        // The shared seed moves on with each try, so later users see the new value. With 4 records
        // a seed of 10 tries record 2.
        g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
        const BodyAnimRecord& drawn = body.records[g_gameClock.seed % body.records.size()];
        if (drawn.kindMask & kAnimKindDefault) return &drawn;
    }
}

// Saves the main camera's place, direction and sun, and puts them back.
class SavedCamera {
public:
    SavedCamera()
        : position_(g_camera.position), direction_(g_camera.direction), sun_(g_camera.sunDirection),
          headingSin_(g_camera.headingSin), headingCos_(g_camera.headingCos), rect_(g_viewRect) {}
    ~SavedCamera() {
        g_camera.position = position_;
        g_camera.direction = direction_;
        g_camera.sunDirection = sun_;
        g_camera.headingSin = headingSin_;
        g_camera.headingCos = headingCos_;
        g_viewRect = rect_;
        BuildCameraMatrix();
    }
    SavedCamera(const SavedCamera&) = delete;
    SavedCamera& operator=(const SavedCamera&) = delete;

private:
    FixedVec3 position_, direction_, sun_;
    float headingSin_, headingCos_;
    ViewRect rect_;
};

// The figure's place in front of the preview camera, in view axes.
FixedTransform FigureViewTransform(const HumanPartRecord& record, float inverseAspect) {
    FixedTransform figure;
    FixedRotationZ(figure.matrix, kPreviewFigureTurn);
    // The record's value scales the figure through its turn matrix: with 1.1 an element of 65536
    // becomes 72090.
    for (auto& row : figure.matrix.m)
        for (int32_t& element : row) element = static_cast<int32_t>(std::lround(element * record.value));
    // The sideways place grows with the same ratio as the view plane's width: at 4/3 it is -0.75 *
    // 4/3, or -1 m.
    figure.position = {Fixed(kPreviewFigureX * inverseAspect), 0, Fixed(kPreviewFigureZ)};
    const Camera& camera = g_camera;
    FixedTransform placed;
    MulFixedMat3(camera.view, figure.matrix, placed.matrix);
    const FixedVec3 relative{WrapSub(figure.position.x, camera.position.x),
                             WrapSub(figure.position.y, camera.position.y),
                             WrapSub(figure.position.z, camera.position.z)};
    MulFixedMat3Vec(camera.view, relative, placed.position);
    return placed;
}

// Needs a pose with at least one bone, which the caller has checked. The half turn stands on the
// right of the product, so it acts on the helmet before the head bone's own turn.
void DrawPreviewHelmet(DriverPreview& preview, const FixedTransform& figure) {
    ModelNode* node = g_helmet.model ? g_helmet.nodes[0].get() : nullptr;
    if (node == nullptr) return;
    const FixedTransform& head = preview.pose.bones.front();
    FixedMat3 turn;
    FixedRotationX(turn, kHelmetTurn);
    FixedTransform helmet;
    MulFixedMat3(head.matrix, turn, helmet.matrix);
    helmet.position = head.position;
    FixedTransform placed;
    ComposeFixedTransforms(figure, helmet, placed);
    preview.helmet.ApplyEnvironment();
    // A named local, so that it lives until after the Draw; a temporary would be destroyed before
    // the node is drawn.
    const HelmetSkinShown skin(preview.helmet.Texture());
    node->Draw(false, placed, 0);
}

} // namespace

int32_t BuildDriverPreviewPose(DriverPreview& preview, int32_t model) {
    HumanModel& bodies = g_driverBodies;
    const auto records = static_cast<int32_t>(bodies.records.size());
    // Negative indices become 0 as well. With no records at all, 0 is still past the end, and the
    // check after BuildGraphics returns it with the record left at -1.
    if (model < 0 || model >= records) model = 0;
    preview.record = -1;
    preview.pose.Destroy();
    // The cached vertices belong to the pose just destroyed; if kept, they could show the old
    // figure under the new record.
    preview.figure = {};
    bodies.BuildGraphics();
    if (model >= records) return model;
    const HumanPartRecord& record = bodies.records[static_cast<size_t>(model)];
    const auto body = static_cast<size_t>(record.bodyIndex);
    if (body >= bodies.bodies.size() || body >= bodies.rigs.size()) return model;
    const BodyRig& rig = bodies.rigs[body];
    preview.pose.Capture(DrawDefaultAnimation(bodies.bodies[body]), rig);
    preview.record = model;
    return model;
}

void LoadDriverPreviewHelmet(DriverPreview& preview, const char* skin) {
    preview.helmet.Load(skin, 0);
}

void FreeDriverPreview(DriverPreview& preview) {
    preview.pose.Destroy();
    preview.helmet.Clear();
    preview.figure = {};
    preview.record = -1;
}

void DrawDriverPreviewFigure(DriverPreview& preview, float inverseAspect) {
    const HumanModel& bodies = g_driverBodies;
    if (ActiveDevice() == nullptr || preview.record < 0 || preview.pose.bones.empty() ||
        static_cast<size_t>(preview.record) >= bodies.records.size())
        return;
    const HumanPartRecord& record = bodies.records[static_cast<size_t>(preview.record)];
    ModelNode* node = record.nodes[0];
    if (node == nullptr) return;
    const SavedCamera saved;
    Camera& camera = g_camera;
    FixedMat3 turn;
    FixedRotationZX(turn, 0, kPreviewPitch);
    // The direction points from the figure back to the eye, so three times it is the eye's place:
    // at 8 degrees about 2.97 m away on the level and 0.42 m in height, then half a metre along x.
    MulFixedMat3Vec(turn, kFixedUnitY, camera.direction);
    camera.position = {camera.direction.x * kPreviewDistance + Fixed(kPreviewEyeX),
                       camera.direction.y * kPreviewDistance, camera.direction.z * kPreviewDistance};
    const float sunHeading = static_cast<float>(kPreviewSunHeading) * kPi / 32768.0f;
    camera.headingCos = std::cos(sunHeading);
    camera.headingSin = std::sin(sunHeading);
    FixedRotationZX(turn, kPreviewSunHeading, kPreviewSunPitch);
    MulFixedMat3Vec(turn, kFixedUnitY, camera.sunDirection);
    // FigureViewTransform reads the view matrix, so position and direction must be final here.
    BuildCameraMatrix();
    g_viewRect = ViewRect{};
    ApplyViewRect(kPreviewPlaneWidth * inverseAspect);
    if (g_world == nullptr || !g_world->IsLoaded()) ApplyCameraLightColours();
    SetWorldLightingTerms();
    // Over a race's picture the figure stands in front of everything, and in no fog.
    ClearRenderTarget(0, CLEAR_ZBUFFER);
    // Read before it is cleared and put back after the helmet, which is drawn without fog too.
    const int32_t fogMode = g_fog.mode;
    SetFogMode(0);
    const FixedTransform figure = FigureViewTransform(record, inverseAspect);
    node->DrawPosedCached(figure, preview.pose.bones.data(), static_cast<int32_t>(preview.pose.bones.size()),
                          preview.figure);
    if (record.flags & kHumanPartDriver) DrawPreviewHelmet(preview, figure);
    SetFogMode(fogMode);
    SetViewportRect(0, 0, 0, 0);
}

} // namespace qv
