#include "scene/view_modes.h"

#include "core/debug_log.h"
#include "core/keys.h"
#include "core/math_constants.h"
#include "core/screen.h"
#include "core/settings.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/custom_views.h"
#include "scene/driver_animations.h"
#include "scene/free_camera.h"
#include "scene/view_layout.h"
#include "sound/engine_sound_editor.h"
#include "ui/hud_messages.h"
#include "vehicle/car_object.h"
#include "vehicle/controls/driving_controls.h"
#include "vehicle/controls/head_tracker.h"
#include "world/area_object.h"
#include "world/camera_object.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qv {

ViewCameraState g_viewCamera;

namespace {

constexpr const char* kViewWords[kViewModeCount] = {"fol", "heli", "cam", "driver", "custom"};
// The helicopter camera: this far behind and this high above the car.
constexpr float kHeliDistance = 10;
constexpr float kHeliHeight = 60;
// A car without a driver pose has its eye this far above the seat point.
constexpr float kEyeAboveSeat = 0.65f;
// A camera this close to its target (1/256 m), or more than 16 times as
// high as it is far, does not turn to it.
constexpr int32_t kLeastCameraDistance = 256;
constexpr int32_t kSteepness = 16;
// The tracking cameras' greatest distance zoom.
constexpr float kMostTrackingZoom = 6;
// The zoom factor the keys give a TV camera.
constexpr float kLeastZoom = 1;
constexpr float kMostZoom = 3;
// The zoom keys' rate of change of the field of view: at most this, and
// degrees per second of field of view per unit of rate.
constexpr float kMostFovRate = 500;
constexpr float kFovDegreesPerRate = 0.06f;

FixedVec3 Difference(const FixedVec3& a, const FixedVec3& b) {
    return {WrapSub(a.x, b.x), WrapSub(a.y, b.y), WrapSub(a.z, b.z)};
}

bool TooSteepOrNear(const FixedVec3& d) {
    return std::abs(d.z) / kSteepness >= IntLength2D(d.x, d.y) || IntLength3D(d.x, d.y, d.z) <= kLeastCameraDistance;
}

// The camera at `position` looking from there towards `target`.
void LookFrom(const FixedVec3& position, const FixedVec3& target) {
    g_camera.position = position;
    FixedVec3 d = Difference(position, target);
    NormaliseFixedVec(d);
    g_camera.direction = d;
}

FixedVec3 CameraPoint(const CameraObject& camera) {
    return {camera.x, camera.y, Nearest(camera.height * 65536.0f)};
}

// The camera of the car's path node, else of the camera zone over the target.
const CameraObject* TrackCameraFor(const CarObject& car, const FixedVec3& target) {
    World* world = g_world;
    if (world == nullptr) return nullptr;
    int32_t index = -1;
    const PathFollower* follower = car.pathFollower.get();
    if (follower != nullptr && follower->path != nullptr && follower->node >= 0 &&
        follower->node < static_cast<int32_t>(follower->path->nodes.size()))
        index = follower->path->nodes[static_cast<size_t>(follower->node)].camera;
    if (index < 0) index = world->FindCameraZone(target);
    if (index < 0 || index >= static_cast<int32_t>(world->objects.size())) return nullptr;
    g_viewCamera.tvCamera = index;
    WorldObject* object = world->objects[static_cast<size_t>(index)].get();
    return object->TypeId() == WOT_CAMERA ? static_cast<const CameraObject*>(object) : nullptr;
}

// The trailing and helicopter cameras (and the TV view without a camera).
void PlaceChaseCamera(const GameSession& session, const CarObject& car, FixedVec3 target) {
    const int32_t mode = session.viewMode;
    if (mode == VIEW_FOLLOW || mode == VIEW_HELI) target.z += Nearest(g_settings.fvHeight * 65536.0f);
    FixedVec3 approach;
    if (mode == VIEW_FOLLOW && g_settings.fvDir != 0) {
        const FloatMat3& r = car.orientation;
        approach = {Nearest(r.m[0][1] * 65536.0f), Nearest(r.m[1][1] * 65536.0f), Nearest(r.m[2][1] * 65536.0f)};
    } else {
        approach = Difference(target, g_camera.position);
    }
    const int32_t h = IntLength2D(approach.x, approach.y);
    if (std::abs(approach.z) / kSteepness >= h) return;
    const float distance = mode == VIEW_HELI ? kHeliDistance : g_settings.fvDist;
    const float k = distance * 65536.0f / static_cast<float>(h);
    const float up = mode == VIEW_HELI ? kHeliHeight : std::sin(g_settings.fvPitch * kPi / 180) * distance;
    const FixedVec3 position{WrapSub(target.x, Nearest(static_cast<float>(approach.x) * k)),
                             WrapSub(target.y, Nearest(static_cast<float>(approach.y) * k)),
                             WrapAdd(target.z, Nearest(up * 65536.0f))};
    g_camera.position = position;
    FixedVec3 d = Difference(position, target);
    NormaliseFixedVec(d);
    g_camera.direction = d;
}

// The eye rows of a cockpit view: the car's axes turned by the look angles
// (heading about the car's up axis, then pitch, then roll about the view).
void SetCockpitRows(const FloatMat3& car, float heading, float pitch, float roll) {
    const float ch = std::cos(heading), sh = std::sin(heading);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    // In car axes: forward turned up by pitch and left by heading.
    const FloatVec3 forward{-sh * cp, ch * cp, sp};
    const FloatVec3 flatRight{ch, sh, 0};
    // up = right x forward (z up, right-handed world axes).
    const FloatVec3 up{flatRight.y * forward.z - flatRight.z * forward.y,
                       flatRight.z * forward.x - flatRight.x * forward.z,
                       flatRight.x * forward.y - flatRight.y * forward.x};
    const FloatVec3 right{flatRight.x * cr - up.x * sr, flatRight.y * cr - up.y * sr, flatRight.z * cr - up.z * sr};
    const FloatVec3 rolledUp{up.x * cr + flatRight.x * sr, up.y * cr + flatRight.y * sr, up.z * cr + flatRight.z * sr};
    const FloatVec3 local[3] = {right, rolledUp, forward};
    FixedMat3& view = g_camera.view;
    for (int row = 0; row < 3; ++row) {
        const FloatVec3& v = local[row];
        for (int c = 0; c < 3; ++c)
            view.m[static_cast<size_t>(row)][static_cast<size_t>(c)] =
                Nearest((car.m[static_cast<size_t>(c)][0] * v.x + car.m[static_cast<size_t>(c)][1] * v.y +
                         car.m[static_cast<size_t>(c)][2] * v.z) *
                        65536.0f);
    }
    g_camera.direction = {-view.m[2][0], -view.m[2][1], -view.m[2][2]};
}

// The car's rows turned about its own x axis (head tilt), angle in radians.
FloatMat3 TiltedAboutCarX(const FloatMat3& r, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    FloatMat3 out = r;
    for (size_t row = 0; row < 3; ++row) {
        out.m[row][1] = r.m[row][1] * c + r.m[row][2] * s;
        out.m[row][2] = -r.m[row][1] * s + r.m[row][2] * c;
    }
    return out;
}

// The head tracker's frames without a new pose, 0..30 (30: its data is not used).
int32_t TrackerStaleFrames() {
    HeadTrackerData data;
    if (GetHeadTrackerData(data) != 0) {
        LogLine("head tracker : could not get data");
        UnloadHeadTracker();
        g_viewCamera.trackerStale = kHeadTrackerStaleFrames;
        return kHeadTrackerStaleFrames;
    }
    int32_t& stale = g_viewCamera.trackerStale;
    if (data.status != 0) {
        stale = kHeadTrackerStaleFrames;
    } else if (data.frame != g_viewCamera.trackerFrame) {
        stale = 0;
    } else {
        stale = std::min(stale + 1, kHeadTrackerStaleFrames);
    }
    g_viewCamera.trackerFrame = data.frame;
    g_viewCamera.trackerPose = data;
    return stale;
}

// x of the look curve: "Steer Look Reduce " flattens the centre.
float LookCurve(float x) {
    return ApplyCubicResponse(std::clamp(x, -1.0f, 1.0f), g_settings.steerLookReduce);
}

// The look angles and view offsets of a cockpit view that is not looking
// back, from the look function of the view (or the look movers while they run).
struct CockpitLook {
    float heading = 0, pitch = 0, roll = 0;
    FloatVec3 offset;
};
CockpitLook ComputeCockpitLook(const GameSession& session, float defaultPitch, float seconds) {
    CockpitLook look;
    ViewCameraState& view = g_viewCamera;
    if (view.lookMoversOn) {
        for (SmoothMover& mover : view.lookMovers) mover.Step(seconds);
        if (session.viewMode == VIEW_CUSTOM)
            look.offset = {view.lookMovers[0].value, view.lookMovers[1].value, view.lookMovers[2].value};
        look.heading = view.lookMovers[3].value;
        look.pitch = view.lookMovers[4].value;
        look.roll = view.lookMovers[5].value;
        return look;
    }
    look.heading = session.look;
    look.pitch = defaultPitch;
    const float lookTurns = session.look / kPi;
    const DrivingControls& controls = g_drivingControls;
    switch (CockpitLookMode(session)) {
    case 0:
        if (g_headTrackerState == HEAD_TRACKER_RUNNING) {
            if (TrackerStaleFrames() >= kHeadTrackerStaleFrames) break;
            const HeadTrackerData& t = view.trackerPose;
            const float full = kHeadTrackerFull;
            look.heading = std::clamp(t.yaw / full + lookTurns, -1.0f, 1.0f) * kPi;
            look.pitch = std::clamp(-t.pitch / full, -0.133f, 0.5f) * kPi;
            look.roll = std::clamp(-t.roll / full, -0.5f, 0.5f) * kPi;
            look.offset = {-t.x / 65536.0f, -t.z / 65536.0f, t.y / 65536.0f};
            break;
        }
        if (controls.axes[AXIS_LOOK_P].axis != kNoInput || controls.axes[AXIS_LOOK_R].axis != kNoInput) {
            look.heading = -controls.values.lookH * kPi;
            look.pitch = -controls.values.lookP * kPi * 0.5f;
            look.roll = -controls.values.lookR * kPi * 0.5f;
        } else if (controls.axes[AXIS_LOOK_H].axis != kNoInput && std::fabs(controls.values.lookH) > 0.001f) {
            look.heading = std::clamp(lookTurns - controls.values.lookH, -1.0f, 1.0f) * kPi;
        }
        break;
    case 2:
    case 3: {
        if (!MouseLookOn(session)) break;
        const float w = static_cast<float>(controls.pointerWidth);
        const float h = static_cast<float>(controls.pointerHeight);
        const float amount = g_settings.steerLookAmount;
        if (w > 0) {
            const float mx = -(static_cast<float>(controls.pointerX) - w / 2) * 2 / w * amount;
            look.heading = std::clamp(LookCurve(mx) + lookTurns, -1.0f, 1.0f) * kPi;
        }
        if (CockpitLookMode(session) == 3 && h > 0) {
            const float my = -(static_cast<float>(controls.pointerY) - h / 2) * 2 / h * amount;
            look.pitch = LookCurve(my) * kPi / 8;
        }
        break;
    }
    default: // 1: the look spring follows the steering
        break;
    }
    return look;
}

// The cockpit and custom views' camera; `mirror` places the rear-mirror
// camera instead: on the car's centre line 0.6 m ahead of the eye, looking
// back, leaving the cockpit view direction as it was.
void PlaceCockpitCamera(GameSession& session, const CarObject& car, float seconds, bool mirror) {
    const bool custom = session.viewMode == VIEW_CUSTOM;
    const CustomViews& views = g_customViews;
    const CustomViewSet& set = custom ? views.custom : views.driver;
    const bool lookBack = mirror || session.lookState == LOOK_BACK;
    // The head moves with the car's acceleration unless the custom view keeps it still.
    const bool headMovement = !lookBack && !(custom && views.headMovement == 0);
    const FloatVec3 a = car.gForce;
    FloatMat3 rows = car.orientation;
    if (headMovement && g_settings.tiltDpg > 0.001f)
        rows = TiltedAboutCarX(rows, -g_settings.tiltDpg * kPi / 180 * std::atan(a.z));

    CockpitLook look;
    if (lookBack) {
        look.heading = kPi; // the eye turned half a turn about the car's vertical
    } else {
        look = ComputeCockpitLook(session, set.pitch, seconds);
        look.heading += set.rotation;
    }
    SetCockpitRows(rows, look.heading, look.pitch, look.roll);

    // The eye moves with the driver's posed head unless the animated view is off.
    FloatVec3 eye = CarEyePoint(car, !custom && g_settings.disableAnimView == 0);
    if (lookBack) eye.x = 0;
    if (mirror) {
        eye.y += 0.6f;
    } else if (custom) {
        eye.x = look.offset.x + set.x;
        eye.y += look.offset.y + set.y;
        eye.z += look.offset.z + set.z;
        g_viewCamera.eyeInside = std::fabs(eye.x) < car.halfWidth - 0.2f;
        g_viewCamera.customPassType = views.customPass == 2 ? (g_viewCamera.eyeInside ? 4 : 3) : views.customPass;
    } else if (!lookBack) {
        eye.x += look.offset.x + set.x;
        eye.y += look.offset.y + set.y;
        eye.z += look.offset.z + set.z;
    }
    if (headMovement) {
        // Less of the shift the further the eye looks aside.
        const float c = 1 - std::fabs(look.heading - set.rotation) / kPi;
        eye.x -= g_settings.lspg * c * std::atan(a.x);
        eye.y -= g_settings.fspg * c * std::atan(a.y);
        eye.z -= g_settings.vspg * c * std::atan(a.z);
    }
    car.orientation.TransformToFixed(eye, car.position, g_camera.position);
    if (!lookBack) {
        for (int c = 0; c < 3; ++c) g_viewCamera.cockpitDirection[c] = car.orientation.m[static_cast<size_t>(c)][1];
    }
    g_camera.roll = 0;
}

// Where the external cameras look: the car's smoothed position, which the
// race step keeps (the car itself before its first step).
FixedVec3 SmoothedPosition(const CarObject& car) {
    const auto& filters = car.race.positionFilters;
    if (!car.race.filtersReady) return car.position;
    return {Nearest(filters[0].value * 65536.0f), Nearest(filters[1].value * 65536.0f),
            Nearest(filters[2].value * 65536.0f)};
}

// No car to view: the TV camera nearest start place 0.
void PlaceStartCamera(GameSession& session) {
    session.viewMode = VIEW_CAM;
    World* world = g_world;
    if (world == nullptr || world->GetStartPlaceCount() == 0) return;
    FixedVec3 target;
    float heading = 0;
    world->GetStartPlace(target, heading, 0);
    target.z = WrapAdd(ProbeGroundHeight(target.x, target.y, target.z + 8 * kFixedOne, false), kFixedOne);
    const CameraObject* nearest = nullptr;
    float best = 0;
    for (const auto& object : world->objects) {
        if (object->TypeId() != WOT_CAMERA) continue;
        const auto& camera = static_cast<const CameraObject&>(*object);
        const float d = FixedDistance(CameraPoint(camera), target);
        if (nearest == nullptr || d < best) {
            nearest = &camera;
            best = d;
        }
    }
    float zoom = 1;
    if (nearest != nullptr && PlaceTvCamera(*nearest, target, zoom)) g_viewCamera.tvZoom = zoom;
}

} // namespace

void PlaceMirrorCamera(GameSession& session, const CarObject& car) {
    PlaceCockpitCamera(session, car, 0, true);
}

void SetLookMovers(const std::array<float, 6>& targets, float seconds) {
    ViewCameraState& view = g_viewCamera;
    view.lookMoversOn = true;
    for (size_t i = 0; i < view.lookMovers.size(); ++i) {
        if (seconds > 0) {
            view.lookMovers[i].PlanMove(targets[i], 0, seconds);
        } else {
            view.lookMovers[i].Reset(targets[i], 0);
        }
    }
}

void ResetZoomCamera() {
    g_viewCamera.zoomTarget = 1;
    g_viewCamera.rollTarget = 0;
    g_viewCamera.zoomMover.Reset(1, 0);
    g_viewCamera.rollMover.Reset(0, 0);
}

void ResetLookMovers() {
    g_viewCamera.lookMoversOn = false;
    for (SmoothMover& mover : g_viewCamera.lookMovers) mover.Reset(0, 0);
}

int32_t g_viewModeWithoutSession = VIEW_CAM;

int32_t CurrentViewMode() {
    return g_gameSession != nullptr ? g_gameSession->viewMode : g_viewModeWithoutSession;
}

const char* ViewModeWord(int32_t mode) {
    return mode >= 0 && mode < kViewModeCount ? kViewWords[mode] : "";
}

int32_t ViewModeOfWord(const char* word) {
    for (int32_t mode = 0; mode < kViewModeCount; ++mode) {
        if (std::strcmp(word, kViewWords[mode]) == 0) return mode;
    }
    return -1;
}

FloatVec3 CarEyePoint(const CarObject& car, bool posedHead) {
    FloatVec3 eye = car.seatOffset;
    FloatVec3 head;
    if (DriverHeadPoint(car, posedHead, head))
        eye = {eye.x + head.x, eye.y + head.y, eye.z + head.z};
    else
        eye.z += kEyeAboveSeat;
    return eye;
}

void ApplyViewedCarView(GameSession& session) {
    if (const CarObject* car = session.viewedCar; car != nullptr) {
        if (session.viewMode == VIEW_DRIVER || session.viewMode == VIEW_CUSTOM)
            LoadCustomViews(car->fileCode.data());
        // The engine sound editor's working copy takes the viewed car's sound.
        TakeEngineSoundValues(g_engineSoundEditor, *car);
        if (session.viewMode == VIEW_FOLLOW) {
            // One metre behind the car at its height: the trailing camera starts there.
            const FloatMat3& r = car->orientation;
            g_camera.position = {WrapSub(car->position.x, Nearest(r.m[0][1] * 65536.0f)),
                                 WrapSub(car->position.y, Nearest(r.m[1][1] * 65536.0f)), car->position.z};
        }
    }
    ComputeViewLayout();
}

void UpdateZoomCamera(GameSession& session, float seconds) {
    ViewCameraState& view = g_viewCamera;
    if (g_keys.ctrlDown != 0) {
        // Arrows held: up, down, right, left.
        const bool up = g_keys.arrowHeld[0] != 0, down = g_keys.arrowHeld[1] != 0;
        const bool right = g_keys.arrowHeld[2] != 0, left = g_keys.arrowHeld[3] != 0;
        if (left || right) {
            view.rollTarget = left && right ? 0
                                            : std::clamp(view.rollTarget + (left ? 1.0f : -1.0f) * kPi / 2 * seconds,
                                                         -kPi / 2, kPi / 2);
            view.rollMover.PlanMove(view.rollTarget, 0, g_settings.cameraDelay);
        }
        if (up || down) {
            view.zoomTarget =
                up && down ? 1 : std::clamp(view.zoomTarget + (up ? 1.0f : -1.0f) * seconds, kLeastZoom, kMostZoom);
            view.zoomMover.PlanMove(view.zoomTarget, 0, g_settings.cameraDelay);
        }
    }
    view.zoomMover.Step(seconds);
    view.rollMover.Step(seconds);
    session.zoom = view.zoomMover.value * view.tvZoom;
    session.roll = view.rollMover.value;
}

void UpdateFovKeys(const GameSession& session, float seconds) {
    float& rate = g_viewCamera.fovChangeRate;
    const bool keys = session.keysToCar != 0;
    const int32_t held = (IsControlDown(CONTROL_ZOOM_OUT, keys) ? 1 : 0) - (IsControlDown(CONTROL_ZOOM_IN, keys) ? 1 : 0);
    if (held == 0 && rate == 0) return;
    float least = 0, most = 0;
    float& fov = ClampFieldOfView(&least, &most);
    if (held != 0) {
        rate = std::clamp(rate + static_cast<float>(held) * seconds * 1000, -kMostFovRate, kMostFovRate);
        fov = std::clamp(fov + rate * seconds * kFovDegreesPerRate, least, most);
        ShowFovText(fov);
    } else {
        fov = std::clamp(rate > 0 ? std::ceil(fov) : std::round(fov), least, most);
        rate = 0;
        if (session.viewMode == VIEW_CUSTOM) g_customViews.changed = true;
    }
    ComputeViewLayout();
}

bool PlaceTvCamera(const CameraObject& camera, const FixedVec3& target, float& zoom) {
    zoom = camera.zoom;
    const FixedVec3 point = CameraPoint(camera);
    if (camera.HasFixedDirection()) {
        // The camera looks along its heading, tilted by its pitch.
        const float ch = std::cos(camera.heading), sh = std::sin(camera.heading);
        const float cp = std::cos(camera.pitch), sp = std::sin(camera.pitch);
        g_camera.position = point;
        g_camera.direction = {Nearest(sh * cp * 65536.0f), Nearest(-ch * cp * 65536.0f), Nearest(-sp * 65536.0f)};
        return true;
    }
    const FixedVec3 d = Difference(point, target);
    if (TooSteepOrNear(d)) return false;
    LookFrom(point, target);
    const float distance = FixedDistance(point, target);
    if (camera.HasDistanceZoom() && !camera.HasNoDistanceZoom()) {
        if (distance < camera.farDistance) zoom = camera.ZoomAtDistance(distance);
    } else if (!camera.HasNoDistanceZoom()) {
        zoom = std::min(kMostTrackingZoom, 15 * camera.zoom / std::max(distance, 0.001f));
    }
    return true;
}

void UpdateViewCamera(GameSession& session, float seconds) {
    g_viewCamera.tvCamera = -1;
    g_viewCamera.cameraArea = -1;
    if (session.freeView) {
        // The free camera's movers place it; the held arrows fly it.
        MoveFreeCameraByHeldKeys(seconds);
        BuildCameraMatrix();
        return;
    }
    const CarObject* car = session.viewedCar;
    if (car == nullptr) {
        PlaceStartCamera(session);
        BuildCameraMatrix();
        return;
    }
    if (session.viewMode == VIEW_DRIVER || session.viewMode == VIEW_CUSTOM) {
        PlaceCockpitCamera(session, *car, seconds, false);
        return;
    }
    const FixedVec3 target = SmoothedPosition(*car);
    g_camera.roll = static_cast<uint16_t>(Nearest(session.roll * 10430.0f));
    if (session.viewMode == VIEW_CAM) {
        g_viewCamera.tvZoom = 1;
        if (World* world = g_world; world != nullptr) {
            if (AreaObject* area = world->FindCameraArea(target.x, target.y); area != nullptr) {
                if (!TooSteepOrNear(Difference(area->cameraPoint, target))) {
                    for (size_t i = 0; i < world->objects.size(); ++i) {
                        if (world->objects[i].get() == area) g_viewCamera.cameraArea = static_cast<int32_t>(i);
                    }
                    LookFrom(area->cameraPoint, target);
                    BuildCameraMatrix();
                    return;
                }
            }
        }
        if (const CameraObject* camera = TrackCameraFor(*car, target); camera != nullptr) {
            float zoom = 1;
            if (PlaceTvCamera(*camera, target, zoom)) g_viewCamera.tvZoom = zoom;
            BuildCameraMatrix();
            return;
        }
    }
    PlaceChaseCamera(session, *car, target);
    BuildCameraMatrix();
}

} // namespace qv
