#include "scene/view_modes.h"

#include "core/keys.h"
#include "core/settings.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/custom_views.h"
#include "scene/view_layout.h"
#include "vehicle/car_object.h"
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

constexpr float kPi = std::numbers::pi_v<float>;
constexpr const char* kViewWords[kViewModeCount] = {"fol", "heli", "cam", "driver", "custom"};
// The helicopter camera: this far behind and this high above the car.
constexpr float kHeliDistance = 10;
constexpr float kHeliHeight = 60;
// Until drivers are posed the eye sits this far above the seat point.
constexpr float kEyeAboveSeat = 0.65f;
// A camera this close to its target (1/256 m), or more than 16 times as
// high as it is far, does not turn to it.
constexpr int32_t kLeastCameraDistance = 256;
constexpr int32_t kSteepness = 16;
// The tracking cameras' greatest distance zoom.
constexpr float kMostTrackingZoom = 6;
// The own car's view byte while another car is viewed, and the steps before a change is reported.
constexpr uint8_t kNotViewed = 255;
constexpr uint8_t kViewReportSteps = 250;
// The zoom factor the keys give a TV camera.
constexpr float kLeastZoom = 1;
constexpr float kMostZoom = 3;

int32_t Nearest(float value) {
    return static_cast<int32_t>(std::lround(value));
}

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

void PlaceCockpitCamera(GameSession& session, const CarObject& car) {
    const bool custom = session.viewMode == VIEW_CUSTOM;
    const CustomViews& views = g_customViews;
    const CustomViewSet& set = custom ? views.custom : views.driver;
    const bool lookBack = session.lookState == LOOK_BACK;
    const std::array<float, 6> offsets = GetCustomViewOffsets();
    float heading = lookBack ? kPi : session.look + offsets[3] + set.rotation;
    float pitch = lookBack ? 0 : set.pitch + offsets[4];
    float roll = lookBack ? 0 : offsets[5];
    SetCockpitRows(car.orientation, heading, pitch, roll);

    FloatVec3 eye = CarEyePoint(car);
    if (lookBack) eye.x = 0;
    if (custom) {
        eye.x = offsets[0] + set.x;
        eye.y += offsets[1] + set.y;
        eye.z += offsets[2] + set.z;
        g_viewCamera.eyeInside = std::fabs(eye.x) < car.halfWidth - 0.2f;
        g_viewCamera.customPassType = views.customPass == 2 ? (g_viewCamera.eyeInside ? 4 : 3) : views.customPass;
    } else {
        eye.x += offsets[0] + set.x;
        eye.y += offsets[1] + set.y;
        eye.z += offsets[2] + set.z;
    }
    car.orientation.TransformToFixed(eye, car.position, g_camera.position);
    if (!lookBack) {
        for (int c = 0; c < 3; ++c) g_viewCamera.cockpitDirection[c] = car.orientation.m[static_cast<size_t>(c)][1];
    }
    g_camera.roll = 0;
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

int32_t CurrentViewMode() {
    return g_gameSession != nullptr ? g_gameSession->viewMode : VIEW_CAM;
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

FloatVec3 CarEyePoint(const CarObject& car) {
    FloatVec3 eye = car.seatOffset;
    eye.z += kEyeAboveSeat;
    return eye;
}

void SetViewMode(GameSession& session, int32_t mode) {
    if (mode < 0 || mode >= kViewModeCount) return;
    if (mode != session.viewMode || mode < VIEW_DRIVER) ResetCustomViewOffsets();
    session.viewMode = mode;
    session.zoom = 1;
    session.roll = 0;
    session.look = 0;
    session.lookTarget = 0;
    session.lookRate = 0;
    g_viewCamera.zoomTarget = 1;
    g_viewCamera.rollTarget = 0;
    g_viewCamera.zoomMover.Reset(1, 0);
    g_viewCamera.rollMover.Reset(0, 0);
    ApplyViewedCarView(session);
    NoteOwnCarViewMode(session);
}

void NoteOwnCarViewMode(GameSession& session) {
    CarObject* own = session.ownCar;
    if (own == nullptr) return;
    const uint8_t view = own == session.viewedCar ? static_cast<uint8_t>(session.viewMode) : kNotViewed;
    if (view == own->race.viewByte) return;
    own->race.viewByte = view;
    own->race.viewCountdown = kViewReportSteps;
}

void CycleViewMode(GameSession& session, bool backwards) {
    int32_t mode = backwards ? (session.viewMode + kViewModeCount - 1) % kViewModeCount
                             : (session.viewMode + 1) % kViewModeCount;
    if (session.viewedCar != nullptr && session.viewedCar == session.ownCar && HostForcesCockpitView() &&
        (mode == VIEW_CUSTOM || mode == VIEW_FOLLOW))
        mode = backwards ? VIEW_DRIVER : VIEW_HELI;
    SetViewMode(session, mode);
}

void ApplyViewedCarView(GameSession& session) {
    if (const CarObject* car = session.viewedCar; car != nullptr) {
        if (session.viewMode == VIEW_DRIVER || session.viewMode == VIEW_CUSTOM)
            LoadCustomViews(car->fileCode.data());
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
    (void)seconds; // the look movers and the head tracker come with the free camera
    g_viewCamera.tvCamera = -1;
    g_viewCamera.cameraArea = -1;
    const CarObject* car = session.viewedCar;
    if (car == nullptr) {
        PlaceStartCamera(session);
        BuildCameraMatrix();
        return;
    }
    if (session.viewMode == VIEW_DRIVER || session.viewMode == VIEW_CUSTOM) {
        PlaceCockpitCamera(session, *car);
        return;
    }
    const FixedVec3 target = car->position;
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
