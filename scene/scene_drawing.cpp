#include "scene/scene_drawing.h"


#include "core/colours.h"
#include "core/settings.h"
#include "gfx/depth_sort.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/model_materials.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/shadow_textures.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "race/race_view_listener.h"
#include "scene/alpha_queue.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/car_shadows.h"
#include "scene/custom_views.h"
#include "scene/dashboards.h"
#include "scene/free_camera.h"
#include "scene/race_sound_listener.h"
#include "scene/racing_line.h"
#include "scene/name_tags.h"
#include "scene/rear_mirror.h"
#include "scene/sky.h"
#include "scene/view_layout.h"
#include "scene/view_modes.h"
#include "scene/world_drawing.h"
#include "ui/in_race_display.h"
#include "ui/info_pages.h"
#include "ui/interface_state.h"
#include "vehicle/car_object.h"
#include "world/area_object.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace qv {

float g_lodDistanceScale = 1;
float g_zoomLodFactor = 1;
float g_detailFactor = 1;
CarObject* g_cockpitSecondPassCar = nullptr;
bool g_clocksShownByCar = false;
void (*g_afterSceneHook)() = nullptr;
SceneVisibility g_freeViewVisibility;

namespace {

// Fog starts this far from the eye.
constexpr float kFogStart = 4.0f;
// The detail factor never falls below this.
constexpr float kLeastDetailFactor = 0.1f;
// Path nodes either side of the viewed car: fewer in the mirror.
constexpr int32_t kPathHalfWindow = 36;
// Maps of the follower: cockpit views, the follow view, the trackside cameras.
constexpr int32_t kCockpitMap = 0;
constexpr int32_t kFollowMap = 1;
constexpr int32_t kTrackCameraMap = 2;

// A game zoom below this (a camera object's least) is taken as it.
constexpr float kLeastGameZoom = 0.05f;
// "Show Names " 2: the names over the cars (1 the connection list alone).
constexpr int32_t kShowNameTags = 2;

uint32_t OpaqueColour(const RgbColour& c) {
    return 0xFF000000u | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
}

// The viewed car's follower map k with the bit of its lateral band, or none.
SceneVisibility FollowerVisibility(const CarObject* car, int32_t k) {
    if (car == nullptr || car->pathFollower == nullptr) return {};
    const PathFollower& follower = *car->pathFollower;
    if (follower.path == nullptr || follower.node < 0 ||
        follower.node >= static_cast<int32_t>(follower.path->nodes.size()))
        return {};
    // An empty initial list means the path keeps no such map.
    if (follower.path->initialMasks[static_cast<size_t>(k)].entries.empty()) return {};
    const PathNode& node = follower.path->nodes[static_cast<size_t>(follower.node)];
    return {follower.visibility[static_cast<size_t>(k)].data(),
            static_cast<uint8_t>(1u << node.LateralBand(car->position))};
}

// The face the clocks show in a car that is not the viewed one: white for
// the dashboards on a light face (grey when the engine lights doubled), else black.
TextureObject* PlainClockFace(const CarObject& car) {
    const InterfaceMaterials& m = g_interfaceMaterials;
    const Material* face = car.dashboardType == 2 || car.dashboardType == 3
                               ? (g_modelMaterials.modulate2x ? m.grey : m.white)
                               : m.black;
    return face != nullptr ? face->texture : nullptr;
}

SceneVisibility ChooseVisibility(const GameSession& session, bool freeView) {
    if (freeView) return g_freeViewVisibility;
    switch (session.viewMode) {
    case VIEW_CAM:
        if (g_viewCamera.cameraArea >= 0 && g_world != nullptr &&
            g_viewCamera.cameraArea < static_cast<int32_t>(g_world->objects.size())) {
            const WorldObject& object = *g_world->objects[static_cast<size_t>(g_viewCamera.cameraArea)];
            if (object.TypeId() == WOT_AREA) {
                const auto& area = static_cast<const AreaObject&>(object);
                if (!area.visibility.empty()) return {area.visibility.data(), static_cast<uint8_t>(1u << area.band)};
            }
            return {};
        }
        return g_viewCamera.tvCamera >= 0 ? FollowerVisibility(session.viewedCar, kTrackCameraMap) : SceneVisibility{};
    case VIEW_HELI:
        return {};
    case VIEW_FOLLOW:
        return FollowerVisibility(session.viewedCar, kFollowMap);
    default:
        return FollowerVisibility(session.viewedCar, kCockpitMap);
    }
}

} // namespace

float FrameLodDistanceScale() {
    return g_settings.mainLod > 0 ? 1.0f / g_settings.mainLod : 1.0f;
}

int32_t ViewedCarPassType(int32_t viewMode) {
    const bool hook = g_afterSceneHook != nullptr;
    switch (viewMode) {
    case VIEW_FOLLOW:
    case VIEW_HELI:
    case VIEW_CAM:
        return 3;
    case VIEW_DRIVER:
        return hook ? 1 : 2;
    case VIEW_CUSTOM:
        return hook ? 1 : g_viewCamera.customPassType;
    default:
        return 1;
    }
}

PathWindow ComputePathWindow(int32_t node, int32_t nodeCount, const float nodeDirection[2], int32_t fx, int32_t fy,
                             bool windowed, float halfFov, int32_t halfSize) {
    if (node < 0 || nodeCount <= 0 || node >= nodeCount) return {};
    float h = 0;
    float l = 1;
    if (windowed) {
        h = (static_cast<float>(fx) * nodeDirection[0] + static_cast<float>(fy) * nodeDirection[1]) / 65536.0f;
        l = std::sin(halfFov);
    }
    const int32_t d = std::min(halfSize, nodeCount);
    PathWindow window;
    window.first = l <= h ? node : (nodeCount + node - d) % nodeCount;
    window.last = (node + 1 + (h > -l ? d : 0)) % nodeCount;
    return window;
}

void DrawScene(GameSession& session, bool mirrorPass, bool mirrorLive, bool clocksLive, bool freeView,
               bool drawSky, float halfFov) {
    if (drawSky) DrawSky();

    const bool fog = g_renderEngine.fog != 0 && g_world != nullptr && !g_world->lightSchemes.empty();
    if (fog) {
        const LightScheme& scheme =
            g_world->lightSchemes[static_cast<size_t>(std::clamp<int32_t>(
                g_world->lightScheme, 0, static_cast<int32_t>(g_world->lightSchemes.size()) - 1))];
        SetFogEnabled(1);
        SetFogMode(1);
        SetFogRange(OpaqueColour(scheme.fogColour), kFogStart, scheme.fogDistance);
    }

    // The mirrors of the cars show black but the viewed car's live one; the
    // clocks show each car's plain face but the viewed car's live dashboard.
    const InterfaceMaterials& m = g_interfaceMaterials;
    Material* mirror = m.mirror;
    Material* clocks = m.clocks;
    TextureObject* const savedMirror = mirror != nullptr ? mirror->texture : nullptr;
    TextureObject* const savedClocks = clocks != nullptr ? clocks->texture : nullptr;
    TextureObject* const black = m.black != nullptr ? m.black->texture : nullptr;
    mirrorLive = mirrorLive && mirror != nullptr;
    clocksLive = clocksLive && clocks != nullptr;
    if (mirror != nullptr) mirror->texture = black;

    WorldPassRequest request;
    request.visibility = ChooseVisibility(session, freeView);

    // The cars, with the level of detail lowered by the frame's detail factor.
    const float savedScale = g_lodDistanceScale;
    g_lodDistanceScale =
        std::min(kMostLodScale, g_lodDistanceScale / std::max(g_detailFactor, kLeastDetailFactor));
    ResetDepthSort();
    g_cockpitSecondPassCar = nullptr;
    CarObject* viewed = session.viewedCar;
    // Names over the cars but the one looked out of.
    const bool tags = CurrentInRaceDisplayMode() == DISPLAY_FULL && session.kind == GAME_SESSION_NORMAL;
    const CarObject* untagged = IsDetachedCameraView() && !mirrorPass ? nullptr : viewed;
    if (g_raceState != nullptr) {
        for (RacePlayer& player : g_raceState->players) {
            CarObject* car = player.car;
            if (car == nullptr) continue;
            car->visual.nameTag.text[0] = '\0';
            if (tags && car != untagged && NameTagState(*car) != -1 &&
                (NameTagState(*car) != 0 || g_settings.showNames == kShowNameTags))
                PrepareNameTag(player, mirrorPass);
            if (clocks != nullptr) clocks->texture = PlainClockFace(*car);
            if (car != viewed || freeView) {
                DrawRaceCar(*car, CAR_PASS_EXTERNAL, request.visibility, false);
                continue;
            }
            if (!mirrorPass) {
                const bool cockpit =
                    session.viewMode == VIEW_DRIVER ||
                    (session.viewMode == VIEW_CUSTOM && g_viewCamera.customPassType == CAR_PASS_CUSTOM);
                if (mirrorLive) mirror->texture = savedMirror;
                if (clocksLive) {
                    clocks->texture = savedClocks;
                    // The car's own dashboard shows the picture: no clocks panel.
                    if (cockpit) g_clocksShownByCar = true;
                }
                DrawRaceCar(*car, ViewedCarPassType(session.viewMode), request.visibility, cockpit);
                if (mirror != nullptr) mirror->texture = black;
            }
            const PathFollower* follower = car->pathFollower.get();
            if (g_world == nullptr || g_world->configPath == nullptr || follower == nullptr) continue;
            const DrivePath& path = *g_world->configPath;
            const int32_t n = path.loopNodeCount;
            if (follower->node < 0 || follower->node >= n) continue;
            const PathNode& node = path.nodes[static_cast<size_t>(follower->node)];
            const float direction[2] = {node.direction.x, node.direction.y};
            const bool windowed = session.viewMode >= VIEW_DRIVER;
            request.window = ComputePathWindow(follower->node, n, direction, g_camera.view.m[2][0],
                                               g_camera.view.m[2][1], windowed, halfFov,
                                               mirrorPass ? kPathHalfWindow / 2 : kPathHalfWindow);
        }
    }
    // The viewed car's racing line, while the driver shows it (never in the free view).
    if (!freeView && g_world != nullptr) request.racingLine = PrepareRacingLine(viewed, g_world->configPath);
    // The cars' shadows into their tiles (the mirror pass draws on into its target afterwards).
    request.sunShadowCasters = DrawSceneCarShadows(session, mirrorPass ? savedMirror : nullptr);
    g_lodDistanceScale = savedScale;

    // Without a window (no viewed car on a path) the ground layer covers every node.
    const bool windowed = request.window.first >= 0;
    if (g_world != nullptr)
        DrawWorldPass(*g_world, request.visibility.map, request.visibility.bit, request.sunShadowCasters,
                      windowed ? request.window.first : 0, windowed ? request.window.last : 0,
                      request.racingLine);

    if (fog) SetFogMode(0);
    g_activeShadowCasters = 0;
    if (mirror != nullptr) mirror->texture = savedMirror;
    if (clocks != nullptr) clocks->texture = savedClocks;
}

void DrawLayoutViews(GameSession& session, bool mirrorLive, bool clocksLive, bool freeView, bool drawSky,
                     bool letterbox) {
    const ViewLayout& layout = g_viewLayout;
    const FixedMat3 savedView = g_camera.view;
    const float savedScale = g_lodDistanceScale;
    const int32_t w = g_renderEngine.width;
    const int32_t h = g_renderEngine.height;
    const ScreenView& main = layout.views[static_cast<size_t>(layout.mainIndex)];
    if (main.right > main.left) {
        const float f = static_cast<float>(w) * main.planeWidth * 0.5f / static_cast<float>(main.right - main.left);
        if (f < 1) {
            g_zoomLodFactor = f;
            g_lodDistanceScale *= f;
        }
    }
    const int32_t top = letterbox ? h >> 3 : 0;
    const int32_t bottom = letterbox ? h - (h >> 3) : h;
    // An invalid layout has screens left uncomputed: the main view alone is drawn.
    const int32_t first = layout.Valid() ? 0 : layout.mainIndex;
    const int32_t end = layout.Valid() ? layout.viewCount : layout.mainIndex + 1;
    const float* cockpit = g_viewCamera.cockpitDirection;
    for (int32_t i = first; i < end; ++i) {
        const ScreenView& v = layout.views[static_cast<size_t>(i)];
        if (v.right <= v.left || bottom <= top) continue; // an empty view draws nothing
        FloatMat3 rows;
        rows.FromFixed(savedView);
        const float c = std::cos(v.yaw), s = std::sin(v.yaw);
        FloatMat3 turned = rows;
        for (size_t k = 0; k < 3; ++k) {
            turned.m[0][k] = c * rows.m[0][k] + s * rows.m[2][k];
            turned.m[2][k] = -s * rows.m[0][k] + c * rows.m[2][k];
        }
        turned.ToFixed(g_camera.view);
        const float dot = turned.m[2][0] * cockpit[0] + turned.m[2][1] * cockpit[1] + turned.m[2][2] * cockpit[2];
        const float zoom = std::max(2.0f, v.planeWidth / (0.75f + 0.25f * dot));
        SetViewportAndProjection(v.left, top, v.right, bottom, v.centreOffset, 0, v.planeWidth, zoom);
        const float halfFov = std::max(std::fabs(v.yaw - v.edgeAngle2), std::fabs(v.edgeAngle1 - v.yaw));
        DrawScene(session, false, mirrorLive, clocksLive, freeView, drawSky, halfFov);
    }
    g_lodDistanceScale = savedScale;
    g_camera.view = savedView;
    g_zoomLodFactor = 1;
}

float DynamicDetailFactor(int32_t weight, float setting) {
    if (setting == 0) return 1;
    // Up to one near car (weight 4) costs nothing; 32 near cars give the least.
    const float f = std::clamp(1 - static_cast<float>(weight - 4) * setting / 124, 0.0f, 1.0f);
    return std::max(f * f, kLeastDetailFactor);
}

int32_t TakeCarDrawWeights() {
    int32_t weight = 0;
    if (g_raceState == nullptr) return 0;
    for (RacePlayer& player : g_raceState->players) {
        if (player.car == nullptr) continue;
        weight += player.car->visual.drawWeight;
        player.car->visual.drawWeight = 0;
    }
    return weight;
}

void DrawRaceFrame(GameSession& session, float seconds) {
    if (g_renderEngine.width <= 0 || g_renderEngine.height <= 0) return;
    // A display change lays the screens out again.
    if (g_viewLayout.width != g_renderEngine.width || g_viewLayout.height != g_renderEngine.height)
        ComputeViewLayout();
    g_lodDistanceScale = FrameLodDistanceScale();
    // The weights the cars were drawn with last frame lower this frame's detail.
    const int32_t weight = TakeCarDrawWeights();
    g_detailFactor = IsDetachedCameraView() ? 1.0f : DynamicDetailFactor(weight, g_settings.dynamicLod);

    UpdateFovKeys(session, seconds);
    // The mirror and the dashboard go into their targets before the picture.
    const int32_t mirrorValue = RaceMirrorValue(session);
    const bool mirrorDrawn = mirrorValue != 0 && DrawMirrorPass(session);
    const bool mirrorLive = mirrorDrawn && (mirrorValue & kMirrorInCar) != 0;
    Material* clocksPicture = nullptr;
    bool clocksLive = false;
    g_clocksShownByCar = false;
    if (CarObject* car = session.viewedCar; car != nullptr && DashboardInCar(session)) {
        clocksPicture = RenderDashboard(*car, car->engine.throttle * 100);
        clocksLive = HasDrawableDashboard(*car) && g_interfaceMaterials.clocks != nullptr;
    }
    UpdateViewCamera(session, seconds);
    if (session.viewMode == VIEW_HELI) {
        session.zoom = 1;
        session.roll = 0;
    } else if (session.viewMode == VIEW_CAM) {
        UpdateZoomCamera(session, seconds);
    }
    PlaceRaceSoundListener(session);
    // The race view starts its own frame; otherwise preparing the sky starts it.
    const bool drawSky = PrepareRaceSky(!FrameStarted());
    if (FrameDeviceLost()) return;
    const bool letterbox = (g_settings.screenFlags & kScreenFlagLetterbox) != 0;
    const int32_t h = g_renderEngine.height;
    if (IsDetachedCameraView()) {
        // The game's zoom narrows the view from the 90 degrees of zoom 1;
        // the free camera has its own field of view and roll.
        const float planeWidth =
            session.freeView ? FreeCameraPlaneWidth() : 2.0f / std::max(session.zoom, kLeastGameZoom);
        const float savedScale = g_lodDistanceScale;
        if (!session.freeView) g_camera.roll = static_cast<uint16_t>(std::lround(session.roll * 10430.0f));
        BuildCameraMatrix();
        if (planeWidth / 2 < 1) {
            g_zoomLodFactor = planeWidth / 2;
            g_lodDistanceScale *= planeWidth / 2;
        }
        const int32_t top = letterbox ? h >> 3 : 0;
        const int32_t bottom = letterbox ? h - (h >> 3) : h;
        if (g_mainViewEdges.right > g_mainViewEdges.left && bottom > top) {
            SetViewportAndProjection(g_mainViewEdges.left, top, g_mainViewEdges.right, bottom, 0, 0, planeWidth,
                                     planeWidth);
            DrawScene(session, false, mirrorLive, clocksLive, session.freeView, drawSky, std::atan(planeWidth / 2));
        }
        g_zoomLodFactor = 1;
        g_lodDistanceScale = savedScale;
    } else {
        DrawLayoutViews(session, mirrorLive, clocksLive, session.freeView, drawSky, letterbox);
    }
    if (void (*hook)() = g_afterSceneHook; hook != nullptr) {
        g_afterSceneHook = nullptr;
        hook();
    }
    // Over the picture: the on-screen mirror looking straight ahead, the
    // dashboard when the car did not show it.
    if (mirrorDrawn && (mirrorValue & kMirrorOnScreen) != 0 && session.lookState == LOOK_STRAIGHT) {
        const float pitch = session.viewMode == VIEW_CUSTOM ? g_customViews.custom.pitch : g_customViews.driver.pitch;
        DrawRearMirrorQuad(g_interfaceMaterials.mirror, pitch);
    }
    if (clocksPicture != nullptr && !g_clocksShownByCar) DrawClocksPanel(clocksPicture);
}

bool DashboardInCar(const GameSession& session) {
    if (session.freeView) return false;
    if (session.viewMode == VIEW_DRIVER) return (g_settings.clocksInternal & 1) != 0;
    if (session.viewMode == VIEW_CUSTOM)
        return (g_customViews.clocksMode & 1) != 0 && g_viewCamera.customPassType != CAR_PASS_EXTERNAL;
    return false;
}

bool HudGaugesShown(const GameSession& session) {
    if (session.freeView || session.viewedCar == nullptr || CurrentInRaceDisplayMode() != DISPLAY_FULL) return false;
    switch (session.viewMode) {
    case VIEW_DRIVER:
        return (g_settings.clocksInternal & 2) != 0;
    case VIEW_CUSTOM:
        return (g_customViews.clocksMode & 2) != 0;
    default:
        return g_settings.clocksExternal == 1;
    }
}

bool PrepareRaceSky(bool startsFrame) {
    World* world = g_world;
    Material* sky = world != nullptr ? world->skyMaterial : nullptr;
    float heading = 0;
    float height = kSkyRadiusMetres;
    uint32_t horizon = OpaqueColour(g_camera.groundColour);
    if (world != nullptr && !world->lightSchemes.empty()) {
        const LightScheme& scheme = world->lightSchemes[static_cast<size_t>(std::clamp<int32_t>(
            world->lightScheme, 0, static_cast<int32_t>(world->lightSchemes.size()) - 1))];
        heading = scheme.sunHeading;
        // The dome's height is the environment scale; none at all counts as 1.
        height = (scheme.shadeValue > 0 ? scheme.shadeValue : 1.0f) * kSkyRadiusMetres;
        horizon = OpaqueColour(scheme.fogColour);
    }
    return PrepareSky(sky, heading, kSkyRadiusMetres, height, OpaqueColour(g_camera.groundColour), horizon,
                      startsFrame);
}

void DrawRaceCar(CarObject& car, int32_t passType, const SceneVisibility& visibility, bool cockpitPass) {
    int32_t distance = 0;
    car.Draw(passType, &distance, visibility.map, visibility.bit);
    // What the car left for the alpha pass: its blended parts and brake discs.
    const CarVisual& v = car.visual;
    const bool secondPass = v.pendingAlphaLod != -1 || v.nameTag.text[0] != '\0' ||
                            std::any_of(v.brakeDiscQuads.begin(), v.brakeDiscQuads.end(), [](uint8_t q) { return q; });
    if (!secondPass) return;
    if (cockpitPass) {
        g_cockpitSecondPassCar = &car;
        return;
    }
    if (DepthNode* node = AddDepthDrawNode(distance)) {
        node->item = &car;
        node->kind = kAlphaNodeCar;
    }
}

// --- The game session's listener ----------------------------------------------------

namespace {

// The HUD gauges make room for the steering meter ("Screen Flags " 0x20000)
// unless a lower right panel (F9..F12) is open.
float HudGaugesBase() {
    constexpr int32_t kScreenFlagSteeringMeter = 0x20000;
    return (g_settings.screenFlags & kScreenFlagSteeringMeter) != 0 && g_infoPages.page == 0 ? -0.04f : 0.61f;
}

// The frame background mode of the menus, which a far seek's loading background uses.
constexpr int32_t kLoadingBackground = 1;

class SceneRaceView final : public RaceViewListener {
public:
    void ViewModeSet(GameSession& session) override {
        ResetZoomCamera();
        qv::ApplyViewedCarView(session);
    }
    void ApplyViewedCarView(GameSession& session) override { qv::ApplyViewedCarView(session); }
    void StepFreeCamera(float seconds) override {
        RunFreeCameraStepHook();
        StepCameraMovers(seconds);
        ApplyCameraMovers();
    }
    void SetLookMovers(const std::array<float, 6>& targets, float seconds) override {
        qv::SetLookMovers(targets, seconds);
    }
    void ResetLookMovers() override { qv::ResetLookMovers(); }
    int32_t CustomViewLookFunction() override { return g_customViews.lookFunction; }
    void DrawRaceFrame(GameSession& session, float seconds, int32_t frameMs) override {
        // Under the loading background of a far seek the scene is not drawn:
        // the display alone, its replay bar showing the progress.
        if (TopFrameBackgroundMode() == kLoadingBackground) {
            EnsureFrameStarted();
            DrawHud(session.viewedCar, session.ownCar, session.screen, frameMs);
            return;
        }
        qv::DrawRaceFrame(session, seconds);
        if (HudGaugesShown(session)) DrawHudGauges(*session.viewedCar, HudGaugesBase());
        DrawHud(session.viewedCar, session.ownCar, session.screen, frameMs);
    }
};
SceneRaceView g_sceneRaceView;

} // namespace

RaceViewListener& RaceViewScene() {
    return g_sceneRaceView;
}

} // namespace qv
