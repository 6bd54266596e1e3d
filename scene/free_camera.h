// The free camera: the main camera flown by keys and mouse in the race's free
// view and the layout editor.
//
// Seven smooth movers hold the camera's direction (x, y, z of the unit
// vector back to the eye), its position (metres) and its roll (radians).
// Whoever moves the camera sets g_camera's pose (directly, or through the
// keys and mouse below) and calls `RetargetCameraMovers`; the movers glide
// to the new pose over "Editor Soft " seconds as the race steps them
// (`StepCameraMovers`, 0.01 s a step), and `ApplyCameraMovers` shows where
// they are. The mode decides how the mouse turns and zooms: free flight,
// flight with the view kept level or looking down, or overhead. Main thread
// only.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"
#include "core/smooth_mover.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

enum FreeCameraMode : int32_t {
    FREE_CAMERA_FLIGHT = 0,
    FREE_CAMERA_LEVEL = 1, // the pitch kept at 0..15474 (never looking up)
    FREE_CAMERA_OVERHEAD = 2,
};

// The free camera's pitch never goes past this (about 85 degrees).
inline constexpr int32_t kFreeCameraMostPitch = 15474;

// The roll's mover among the seven.
inline constexpr size_t kFreeCameraRollMover = 6;

struct FreeCamera {
    // Direction x, y, z, position x, y, z (metres), roll (radians).
    std::array<SmoothMover, 7> movers;
    int32_t mode = FREE_CAMERA_FLIGHT;
    int32_t pickHeight = 0; // 16.16 metres: the plane a pick meets (set before a mouse event)
    int32_t dragHeight = 0; // 16.16 metres: the plane a drag holds the ground on
    float movingFov = 0;    // degrees: the field of view during a program's timed move, 0 none
};
extern FreeCamera g_freeCamera;

// The arrows and Ctrl as the key handler holds them, and the frame's time.
struct FreeCameraKeys {
    bool up = false, down = false, left = false, right = false;
    bool ctrl = false;
    float seconds = 0; // the frame's elapsed time
};

// A mouse event: the pointer's travel and place (back-buffer pixels), the
// buttons held and the wheel's step (0 none, 1 one way, any other value the other).
struct FreeCameraMouseEvent {
    int32_t dx = 0, dy = 0;
    int32_t x = 0, y = 0;
    bool left = false, right = false;
    bool ctrl = false;
    int32_t wheel = 0;
};

// The free camera's view plane width, 2 tan("Editor FOV " / 2) (of the
// moving field of view during a program's timed move).
float FreeCameraPlaneWidth();

// Every mover stands at the camera's present pose (the direction from its heading and pitch).
void ResetCameraMovers();
void StepCameraMovers(float seconds);
// The camera takes the movers' present values (the direction made a unit again).
void ApplyCameraMovers();
// The direction from the camera's heading and pitch; the direction and
// position movers glide to the camera's pose over "Editor Soft " seconds;
// the camera then shows where they are.
void RetargetCameraMovers();
// The same, gliding over `seconds` (> 0).
void RetargetCameraMoversOver(float seconds);
// Where the camera is going: the movers' targets; in the overhead mode or
// while the game is paused, the camera's own pose.
void GetCameraPose(FixedVec3& position, FixedVec3& direction);
// The position movers' rates, metres per second.
FloatVec3 GetCameraMoverVelocity();
// Forward (the unit view direction), right (level) and up, of the pose.
void CameraBasis(FloatVec3& forward, FloatVec3& right, FloatVec3& up);

// The arrows move the camera over the ground at `speed` (16.16 m/s): up and
// down forward and back, right and left sideways; in the overhead mode Ctrl
// with up or down raises or lowers it instead. Sets the camera's position;
// the caller retargets the movers.
void MoveFreeCameraByKeys(int32_t speed, const FreeCameraKeys& keys);
// The mouse: the right button turns the camera (the heading and pitch; Ctrl
// held, nothing), the wheel or the right button zooms the overhead view, and
// the left button drags the ground under the pointer. Sets the camera's
// pose; the caller retargets the movers.
void FreeCameraMouse(const FreeCameraMouseEvent& event);
// The race's free view: the held arrows (Ctrl as held) fly the camera at
// "TrackEd Speed " (65536: 20 m/s) for `seconds`, and the movers glide there.
void MoveFreeCameraByHeldKeys(float seconds);
// The race's free view: a mouse event moves the camera, and the movers glide there.
void MoveFreeCameraByMouse(const FreeCameraMouseEvent& event);
// What runs before the movers step in each race step of the free view (the
// layout editor following a car); null: nothing. Returns the one replaced.
using FreeCameraStepHook = void (*)();
FreeCameraStepHook SetFreeCameraStepHook(FreeCameraStepHook hook);
void RunFreeCameraStepHook();

// The point at `height` (16.16) on the ray through the pointer (x, y in
// back-buffer pixels) from the pose; false when the pointer is outside the
// main view or the ray does not fall steeply enough (d.z at or above -0.02).
bool PickGroundPoint(int32_t x, int32_t y, int32_t height, FixedVec3& result);

} // namespace qv
