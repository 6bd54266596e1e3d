// The control channels of the own car: the only way the driver's input
// reaches a car.
//
// A car is driven through its 18 control channels (CarObject::controls,
// vehicle/car_object.h). Once per 10 ms step, before the physics, the game
// session fills the own car's channels with UpdateOwnCarControls from the
// driving controls (vehicle/controls/driving_controls.h): the axis functions
// the frame's poll computed, the assigned keys and buttons, the mouse and the
// keyboard steering settings. Everything a driver does therefore travels in
// these 18 words: fed alone to another car, they drive it the same way.
//
// The analogue channels move from their previous value to the new input in
// equal parts over the steps left in the frame, so the last step of a frame
// holds the input itself. Keyboard ramps, the smoothed steer and the
// debounce timers carry over from step to step in OwnCarInput, which the
// game session holds; the event bytes live for one step. Debounce timers
// lose 10 ms a step, so a tap lasts as long whatever the frame rate.
//
// Deterministic for the same input (core/det_math.h). Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;

// The own car's input state between steps.
struct OwnCarInput {
    float keyboardSteer = 0; // radians, positive = left
    float steerOffset = 0;   // the steering help's offset, kept while both steering keys are held
    float smoothedSteer = 0; // analogue steering after smoothing, -1..1
    float throttle = 0;      // levels 0..1: the last axis value or the keyboard ramp
    float brake = 0;
    float clutch = 0;
    float handbrake = 0;
    int32_t shiftUpTimer = 0; // ms of debounce left
    int32_t shiftDownTimer = 0;
    uint8_t resetHeld = 0; // the control is held: its press was seen
    uint8_t pitHeld = 0;
    uint8_t tractionHeld = 0;
    uint8_t ignitionHeld = 0;
    uint8_t hornSent = 0; // the horn and flash states announced to the other players
    uint8_t flashSent = 0;
    uint8_t key3Event = 0; // the in-race number keys' events, cleared after each step
    uint8_t keyEvent = 0;  // 1..4 for the keys 0, 7, 8, 9
    uint8_t frozen = 0;    // the race does not let the car be driven
    uint8_t hornType = 0;  // the driver's horn, 0..4
};

// What a step's controls need of the game around the car.
struct OwnCarStepContext {
    int32_t stepsLeft = 1;      // steps still due in this frame, this one included
    bool keysToCar = true;      // the session's key flag (no sub-screen, shift up)
    bool subScreenOpen = false; // a chat entry or menu over the game screen
    bool shiftHeld = false;
    bool ownCarViewed = true;
    bool customView = false;
    float customViewHeading = 0; // radians, the custom view's heading offset
    float lookTarget = 0;        // radians, positive = left
    float look = 0;
    bool headTracking = false; // a head tracker is in use
    int32_t trackerAge = 0;    // frames since its last data
    float trackerYaw = 0;      // 16383 = half a turn
    int32_t lookMode = 0;      // the view's look function: "Steer Look ", or the custom view's own
    bool mouseLook = false;
    int32_t gearShiftMode = 1;     // the driver's: 0 automatic, 1 sequential, 2 shifter
    bool sendsHornPackets = false; // a live multiplayer game (no replay)
};

// One step's channels of `car` (none: neutral channels), then the events cleared.
void UpdateOwnCarControls(OwnCarInput& input, CarObject* car, const OwnCarStepContext& context);

// Look thresholds until the camera gives its own: a look beyond the first
// is to the side, beyond the second far to the side.
inline constexpr float kLookSideAngle = 0.52359878f;    // π / 6
inline constexpr float kLookFarSideAngle = 1.57079633f; // π / 2

} // namespace qv
