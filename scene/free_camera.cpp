/*
 * Steers the main camera from arrow keys and mouse, smoothed through movers for direction,
 * position and roll. Input functions write the wanted pose straight into g_camera; retargeting
 * then makes that pose the movers' target and writes their present values back into g_camera.
 * Between inputs StepCameraMovers advances the movers, and the camera follows once
 * ApplyCameraMovers is called. Further moves therefore start from GetCameraPose, which gives the
 * target and not the half-way pose, except in the overhead view or when paused.
 */
#include "scene/free_camera.h"

#include "core/keys.h"
#include "core/math_constants.h"
#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/render_engine.h"
#include "race/game_session.h"
#include "scene/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

FreeCamera g_freeCamera;

namespace {

// Movers 0 to 2 hold the direction's x, y and z, and 3 to 5 the position's in metres; the loops
// over six values rely on this order.
constexpr size_t kDirectionMover = 0;
constexpr size_t kPositionMover = 3;
// "Screen Flags ": the right button's look turns the other way.
constexpr int32_t kScreenFlagInvertLook = 0x10;
// Mouse look: heading and pitch units a pixel.
constexpr int32_t kHeadingPerPixel = 36;
constexpr int32_t kPitchPerPixel = 18;
// The overhead view zooms only while it looks down more steeply than this (16.16).
constexpr int32_t kLeastOverheadDrop = 512;
// The free view's arrows at "TrackEd Speed " 65536: metres a second (16.16).
constexpr int32_t kFreeViewSpeed = 20 * kFixedOne;
// A pick ray must fall at least this steeply.
constexpr float kLeastPickDrop = -0.02f;

FreeCameraStepHook g_stepHook = nullptr;

bool OverheadOrPaused() {
    return g_freeCamera.mode == FREE_CAMERA_OVERHEAD || g_paused;
}

// The level unit vector the eye looks along, from the direction or, with
// none level, from the heading (as the view matrix takes it).
void LevelForward(const FixedVec3& direction, int32_t& x, int32_t& y) {
    // The camera's direction points from the view back to the eye, hence the signs. Looking
    // straight down it has no level part, and the heading decides: heading 0 gives (0, 65536),
    // north.
    FixedVec3 level{-direction.x, -direction.y, 0};
    if (IntLength2D(level.x, level.y) != 0 && NormaliseFixedVec(level)) {
        x = level.x;
        y = level.y;
        return;
    }
    x = -FixedSin(g_camera.heading);
    y = FixedCos(g_camera.heading);
}

} // namespace

float FreeCameraPlaneWidth() {
    // The result is the view plane's width at distance 1. Dividing by 360 both halves the angle
    // and turns degrees into radians, so 90 degrees give 2.0.
    const float fov = g_freeCamera.movingFov > 0 ? g_freeCamera.movingFov : g_settings.editorFov;
    return 2 * std::tan(fov * kPi / 360);
}

void ResetCameraMovers() {
    CameraDirectionFromAngles();
    const Camera& c = g_camera;
    auto& m = g_freeCamera.movers;
    const int32_t values[6] = {c.direction.x, c.direction.y, c.direction.z, c.position.x, c.position.y, c.position.z};
    for (size_t i = 0; i < 6; ++i) m[i].Reset(static_cast<float>(values[i]) * kFixedToMetres, 0);
    m[kFreeCameraRollMover].Reset(static_cast<float>(c.roll) * 2 * kPi / 65536, 0);
}

void StepCameraMovers(float seconds) {
    for (SmoothMover& mover : g_freeCamera.movers) mover.Step(seconds);
}

void ApplyCameraMovers() {
    const auto& m = g_freeCamera.movers;
    Camera& c = g_camera;
    FixedVec3 direction{Nearest(m[0].value * 65536), Nearest(m[1].value * 65536), Nearest(m[2].value * 65536)};
    // A direction midway between two others is shorter than one, for instance (0.5, 0.5, 0), so it
    // is brought back to unit length. If that fails, the last direction stays.
    if (NormaliseFixedVec(direction)) c.direction = direction;
    c.position = {Nearest(m[3].value * 65536), Nearest(m[4].value * 65536), Nearest(m[5].value * 65536)};
    // 10430 is about 65536 / (2 pi). A negative roll wraps into the 16 bits: -0.1 gives -1043,
    // stored as 64493.
    c.roll = static_cast<uint16_t>(Nearest(m[kFreeCameraRollMover].value * 10430));
}

void RetargetCameraMovers() {
    RetargetCameraMoversOver(std::max(g_settings.editorSoft, 0.01f));
}

void RetargetCameraMoversOver(float seconds) {
    CameraDirectionFromAngles();
    const Camera& c = g_camera;
    auto& m = g_freeCamera.movers;
    // The targets must be read before ApplyCameraMovers, which overwrites the camera with the
    // movers' present values. Roll is not among them, so its mover gets no new plan.
    const int32_t targets[6] = {c.direction.x, c.direction.y, c.direction.z, c.position.x, c.position.y, c.position.z};
    for (size_t i = 0; i < 6; ++i) m[i].PlanMove(static_cast<float>(targets[i]) * kFixedToMetres, 0, seconds);
    ApplyCameraMovers();
}

// With the eye on its way from 0 to 10 m and now at 4, a further step of 1 m should lead to 11 and
// not to 5, so the smoothed view reports its targets.
void GetCameraPose(FixedVec3& position, FixedVec3& direction) {
    if (OverheadOrPaused()) {
        position = g_camera.position;
        direction = g_camera.direction;
        return;
    }
    const auto& m = g_freeCamera.movers;
    direction = {Nearest(m[kDirectionMover].target * 65536), Nearest(m[kDirectionMover + 1].target * 65536),
                 Nearest(m[kDirectionMover + 2].target * 65536)};
    position = {Nearest(m[kPositionMover].target * 65536), Nearest(m[kPositionMover + 1].target * 65536),
                Nearest(m[kPositionMover + 2].target * 65536)};
}

FloatVec3 GetCameraMoverVelocity() {
    const auto& m = g_freeCamera.movers;
    return {m[kPositionMover].rate, m[kPositionMover + 1].rate, m[kPositionMover + 2].rate};
}

void CameraBasis(FloatVec3& forward, FloatVec3& right, FloatVec3& up) {
    FixedVec3 position, direction;
    GetCameraPose(position, direction);
    forward = {-static_cast<float>(direction.x), -static_cast<float>(direction.y), -static_cast<float>(direction.z)};
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (length > 0) forward = {forward.x / length, forward.y / length, forward.z / length};
    int32_t lx = 0, ly = 0;
    // Right comes from the level forward, so it stays level and defined even when looking straight
    // down; up is right cross forward. Roll plays no part.
    LevelForward(direction, lx, ly);
    right = {static_cast<float>(ly) * kFixedToMetres, -static_cast<float>(lx) * kFixedToMetres, 0};
    up = {right.y * forward.z - right.z * forward.y, right.z * forward.x - right.x * forward.z,
          right.x * forward.y - right.y * forward.x};
}

// Changes g_camera and leaves retargeting to the caller. In the overhead view the speed is
// multiplied by twice the height in metres, but at least by 1: at 10 m up it is 20 times as fast.
void MoveFreeCameraByKeys(int32_t speed, const FreeCameraKeys& keys) {
    FixedVec3 position, direction;
    GetCameraPose(position, direction);
    const float dt = keys.seconds;
    if (keys.ctrl) {
        // Ctrl raises and lowers the overhead view; other views keep still.
        if (g_freeCamera.mode != FREE_CAMERA_OVERHEAD || (!keys.up && !keys.down)) return;
        // A factor per second raised to the elapsed time, so frame length does not matter: half a
        // second of up doubles the height, as do two quarter seconds. If both keys are held, up
        // wins.
        const float factor = std::pow(keys.up ? 4.0f : 0.25f, dt);
        g_camera.position = {position.x, position.y, Nearest(static_cast<float>(position.z) * factor)};
        return;
    }
    const int32_t side = (keys.right ? 1 : 0) - (keys.left ? 1 : 0);
    const int32_t ahead = (keys.up ? 1 : 0) - (keys.down ? 1 : 0);
    if (side == 0 && ahead == 0) return;
    // Higher over the ground, the overhead view moves faster.
    if (g_freeCamera.mode == FREE_CAMERA_OVERHEAD)
        speed = FixedMul(speed, std::max(kFixedOne, std::abs(WrapAdd(position.z, position.z))));
    int32_t fx = 0, fy = 0;
    LevelForward(direction, fx, fy);
    const float step = static_cast<float>(speed) * dt;
    const int32_t forwardBy = Nearest(step * static_cast<float>(ahead));
    const int32_t sideBy = Nearest(step * static_cast<float>(side));
    // Sideways is the level forward turned a quarter right: (forward.y, -forward.x).
    g_camera.position = {WrapAdd(position.x, WrapAdd(FixedMul(fx, forwardBy), FixedMul(fy, sideBy))),
                         WrapAdd(position.y, WrapSub(FixedMul(fy, forwardBy), FixedMul(fx, sideBy))), position.z};
}

// The order of the tests decides what an event does: the right button alone looks, then both
// buttons or the wheel zoom in the overhead view, and what remains drags the ground.
void FreeCameraMouse(const FreeCameraMouseEvent& event) {
    Camera& c = g_camera;
    FreeCamera& free = g_freeCamera;
    if (event.right && !event.left) {
        if (event.ctrl) return;
        const bool inverted = (g_settings.screenFlags & kScreenFlagInvertLook) != 0;
        const int32_t dx = inverted ? -event.dx : event.dx;
        const int32_t dy = inverted ? -event.dy : event.dy;
        c.heading = static_cast<uint16_t>(c.heading + dx * kHeadingPerPixel);
        // Clamped before it could wrap: a long pull stops at the limit.
        const int32_t least = free.mode == FREE_CAMERA_LEVEL ? 0 : -kFreeCameraMostPitch;
        const int64_t pitch = int64_t{c.pitch} - int64_t{dy} * kPitchPerPixel;
        c.pitch = static_cast<int16_t>(std::clamp<int64_t>(pitch, least, kFreeCameraMostPitch));
        return;
    }
    if (!event.left && !event.right && event.wheel == 0) return;
    if (free.mode == FREE_CAMERA_OVERHEAD && (event.right || event.wheel != 0)) {
        if (std::abs(c.direction.z) <= kLeastOverheadDrop) return;
        const int32_t h = g_renderEngine.height > 0 ? g_renderEngine.height : 1;
        // The wheel's two factors are 17/16 and very nearly 16/17, so a notch each way cancels
        // out. With a height of 600 a drag of 20 pixels gives 1.1.
        const float d = event.wheel == 1   ? 1.0625f
                        : event.wheel != 0 ? 61680.0f / 65536.0f
                                           : static_cast<float>(h + 3 * event.dy) / static_cast<float>(h);
        // Along the view line, the distance to the ground plane scales by d.
        const float t = static_cast<float>(c.position.z) / static_cast<float>(c.direction.z);
        // Adding k times the direction makes the height z * d: 100 m and d = 1.0625 lead to 106.25
        // m.
        const float k = t * d - t;
        c.position = {WrapAdd(c.position.x, Nearest(static_cast<float>(c.direction.x) * k)),
                      WrapAdd(c.position.y, Nearest(static_cast<float>(c.direction.y) * k)),
                      WrapAdd(c.position.z, Nearest(static_cast<float>(c.direction.z) * k))};
        return;
    }
    // A drag keeps the ground point under the pointer.
    FixedVec3 from, to;
    if (!PickGroundPoint(event.x - event.dx, event.y - event.dy, free.dragHeight, from) ||
        !PickGroundPoint(event.x, event.y, free.dragHeight, to))
        return;
    FixedVec3 position, direction;
    GetCameraPose(position, direction);
    c.position = {WrapSub(position.x, WrapSub(to.x, from.x)), WrapSub(position.y, WrapSub(to.y, from.y)),
                  c.position.z};
}

void MoveFreeCameraByHeldKeys(float seconds) {
    FreeCameraKeys keys;
    keys.up = g_keys.arrowHeld[0] != 0;
    keys.down = g_keys.arrowHeld[1] != 0;
    keys.right = g_keys.arrowHeld[2] != 0;
    keys.left = g_keys.arrowHeld[3] != 0;
    keys.ctrl = g_keys.ctrlDown != 0;
    keys.seconds = seconds;
    if (!keys.up && !keys.down && !keys.right && !keys.left) return;
    const FixedVec3 before = g_camera.position;
    MoveFreeCameraByKeys(FixedMul(kFreeViewSpeed, g_settings.trackEdSpeed), keys);
    // Retargeting takes g_camera.position as the goal. Without a real change that would be the
    // half-way position, and a move under way would stop short.
    if (g_camera.position.x != before.x || g_camera.position.y != before.y || g_camera.position.z != before.z)
        RetargetCameraMovers();
}

void MoveFreeCameraByMouse(const FreeCameraMouseEvent& event) {
    const uint16_t heading = g_camera.heading;
    const int16_t pitch = g_camera.pitch;
    const FixedVec3 before = g_camera.position;
    FreeCameraMouse(event);
    if (g_camera.heading != heading || g_camera.pitch != pitch || g_camera.position.x != before.x ||
        g_camera.position.y != before.y || g_camera.position.z != before.z)
        RetargetCameraMovers();
}

FreeCameraStepHook SetFreeCameraStepHook(FreeCameraStepHook hook) {
    const FreeCameraStepHook previous = g_stepHook;
    g_stepHook = hook;
    return previous;
}

void RunFreeCameraStepHook() {
    if (g_stepHook != nullptr) g_stepHook();
}

bool PickGroundPoint(int32_t x, int32_t y, int32_t height, FixedVec3& result) {
    const int32_t left = g_mainViewEdges.left, right = g_mainViewEdges.right;
    if (x < left || x > right || right <= left) return false;
    const float w = FreeCameraPlaneWidth();
    const float span = static_cast<float>(right - left);
    float rx = (static_cast<float>(x) - static_cast<float>(left + right) / 2) / span * w;
    // Divided by the width as for x, so pixels count as square, and y is turned over because it
    // runs down the window. With edges 0 and 800 and a plane width of 2, x = 800 gives rx = 1.
    float ry = (static_cast<float>(g_renderEngine.height) / 2 - static_cast<float>(y)) / span * w;
    float rz = 1;
    const float length = std::sqrt(rx * rx + ry * ry + rz * rz);
    rx /= length;
    ry /= length;
    rz /= length;
    FloatVec3 forward, sideways, up;
    CameraBasis(forward, sideways, up);
    const FloatVec3 d{forward.x * rz + sideways.x * rx + up.x * ry, forward.y * rz + sideways.y * rx + up.y * ry,
                      forward.z * rz + sideways.z * rx + up.z * ry};
    // Nearer to level the point would lie very far off, and from above the plane a rising ray
    // would meet it behind the eye.
    if (!(d.z < kLeastPickDrop)) return false;
    FixedVec3 eye, direction;
    GetCameraPose(eye, direction);
    const float drop = static_cast<float>(WrapSub(eye.z, height));
    // d.z is negative, so the subtraction moves forward: 10 m above the plane with d = (0, 0.8,
    // -0.6), the point lies 13.3 m ahead.
    result = {WrapSub(eye.x, Nearest(d.x * drop / d.z)), WrapSub(eye.y, Nearest(d.y * drop / d.z)), height};
    return true;
}

} // namespace qv
