// The view modes of a race and the camera each places: the trailing follow
// camera, the helicopter camera, the track's TV cameras, and the cockpit and
// custom views from inside the viewed car.
//
// The mode and the viewed car are the game session's (race/game_session.h),
// which switches them; this unit applies them and places g_camera once a frame
// (`UpdateViewCamera`, before the scene is drawn). The follow camera keeps
// its last position between frames, which gives it its trailing motion.
// Cockpit views write the view matrix directly; the others leave a direction
// for `BuildCameraMatrix`. Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"
#include "core/smooth_mover.h"
#include "vehicle/controls/head_tracker.h"

#include <array>
#include <cstdint>

namespace qv {

class CameraObject;
class CarObject;
struct GameSession;

// What the frame's camera placement found, read by the scene drawing.
struct ViewCameraState {
    int32_t tvCamera = -1;            // index of the TV camera object in use, -1 none
    int32_t cameraArea = -1;          // index of the camera area in use, -1 none
    float tvZoom = 1;                 // the TV camera's zoom; 1 when none places the camera
    float cockpitDirection[3] = {0, 1, 0}; // the viewed car's forward axis in the cockpit views
    int32_t customPassType = 1;       // the viewed car's pass type in the custom view
    bool eyeInside = false;           // the custom view's eye is inside the car
    // The TV view's zoom factor (1..3) and roll (radians) as the keys ask
    // for them, and the movers that glide to them.
    float zoomTarget = 1;
    float rollTarget = 0;
    SmoothMover zoomMover{1, 1};
    SmoothMover rollMover;
    // The cockpit views' look movers (view offsets x, y, z in metres; heading,
    // pitch, roll in radians), which glide to the custom view offsets while on.
    std::array<SmoothMover, 6> lookMovers{};
    bool lookMoversOn = false;
    // Degrees per second the zoom keys change the field of view by; 0 while neither is held.
    float fovChangeRate = 0;
    // The head tracker's last pose and its frames without a new one (0..30).
    HeadTrackerData trackerPose;
    uint16_t trackerFrame = 0;
    int32_t trackerStale = 0;
};
extern ViewCameraState g_viewCamera;

// The look movers glide to the offsets over `seconds` (0: at once) and take
// over the cockpit's look; reset, they stand at 0 and the look is the view's own.
void SetLookMovers(const std::array<float, 6>& targets, float seconds);
void ResetLookMovers();

// The rear-mirror camera of the viewed car: on its centre line 0.6 m ahead
// of the eye point, looking backwards (the cockpit view direction is kept).
void PlaceMirrorCamera(GameSession& session, const CarObject& car);

// The view mode the options set while no game runs (the TV cameras until then).
extern int32_t g_viewModeWithoutSession;
// The game session's view mode; g_viewModeWithoutSession without a session.
int32_t CurrentViewMode();
// The view words of the `view` command, by mode: fol, heli, cam, driver, custom.
const char* ViewModeWord(int32_t mode);
// The mode of a word, or -1.
int32_t ViewModeOfWord(const char* word);

// The TV view's zoom and roll glide back to 1 and 0 (a new view mode).
void ResetZoomCamera();
// The viewed car's custom views (cockpit modes) or a fresh follow camera,
// and the view layout.
void ApplyViewedCarView(GameSession& session);
// Places g_camera for this frame's view of the viewed car.
void UpdateViewCamera(GameSession& session, float seconds);
// The TV view's zoom and roll: Ctrl with the arrows rolls (left, right;
// both level it) and zooms (up, down; both back to 1), gliding over
// "Camera Delay "; the game's zoom becomes the factor times the camera's own.
void UpdateZoomCamera(GameSession& session, float seconds);
// The zoom keys: zoom_out widens the field of view in use, zoom_in narrows
// it, faster the longer a key is held (up to 500 ms of holding); on release
// it settles on a whole degree (up after widening) and a custom view's file
// is marked changed. The layout follows the new value.
void UpdateFovKeys(const GameSession& session, float seconds);
// A camera object at `target`: position, direction and zoom. False when a
// tracking camera stands straight above or below the target, or on it.
bool PlaceTvCamera(const CameraObject& camera, const FixedVec3& target, float& zoom);
// The car's eye in car axes (metres): the driver's head at the seat, with
// the wheel straight (the fixed eye) or, with `posedHead`, as posed for the
// steering; 0.65 m above the seat for a car without a driver pose.
FloatVec3 CarEyePoint(const CarObject& car, bool posedHead = false);

} // namespace qv
