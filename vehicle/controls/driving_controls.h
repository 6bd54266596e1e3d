// The driving controls: what stands between the input devices and the car.
//
// 53 named controls (steer left, throttle, shift up, ... the function-key
// controls) each may have one controller button and one key; 11 axis
// functions (steer, pedals, look, shifter position) each may have one
// controller axis. One button, key or axis drives at most one control or
// function. The assignments start from the defaults, are read from the
// controller's controls file (vehicle/controls/controls_file.h) and change
// only through the options screens and the text commands.
//
// Once per frame, after the devices were polled (vehicle/controls/controllers.h),
// ReadControllerControls turns the assigned axes into axis-function values and
// the function-key buttons into ctrl+F / alt+F key presses. The own car's
// control channels (vehicle/controls/own_car_controls.h) read the values and
// IsControlDown once per 10 ms step.
//
// Main thread only.
#pragma once

#include "vehicle/controls/controllers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

enum DrivingControl : int32_t {
    CONTROL_STEER_LEFT = 0,
    CONTROL_STEER_RIGHT = 1,
    CONTROL_STEER_FAST = 2,
    CONTROL_STEER_SLOW = 3,
    CONTROL_THROTTLE = 4,
    CONTROL_BRAKE = 5,
    CONTROL_SHIFT_UP = 6,
    CONTROL_SHIFT_DOWN = 7,
    CONTROL_CLUTCH = 8,
    CONTROL_HANDBRAKE = 9,
    CONTROL_LEFT_VIEW = 10,
    CONTROL_RIGHT_VIEW = 11,
    CONTROL_REAR_VIEW = 12,
    CONTROL_HORN = 13,
    CONTROL_FLASH = 14,
    CONTROL_RESET = 15,
    CONTROL_PIT_SPEED = 16,
    CONTROL_TC_DISABLE = 17,
    CONTROL_IGNITION = 18,
    CONTROL_ZOOM_IN = 19,
    CONTROL_ZOOM_OUT = 20,
    CONTROL_REVERSE = 21,
    CONTROL_GEAR_1 = 22,  // ..gear_7 = 28
    CONTROL_CTRL_F1 = 29, // ..ctrl_f12 = 40
    CONTROL_ALT_F1 = 41,  // ..alt_f12 = 52
    kDrivingControlCount = 53,
    kKeyableControlCount = 29, // keys reach steer_left..gear_7; the rest are for buttons
};

enum AxisFunction : int32_t {
    AXIS_STEER = 0,
    AXIS_COMBINED = 1, // throttle on one side, brake on the other
    AXIS_THROTTLE = 2,
    AXIS_BRAKE = 3,
    AXIS_LOOK_H = 4,
    AXIS_LOOK_P = 5,
    AXIS_LOOK_R = 6,
    AXIS_CLUTCH = 7,
    AXIS_HANDBRAKE = 8,
    AXIS_SHIFT_X = 9,
    AXIS_SHIFT_Y = 10,
    kAxisFunctionCount = 11,
};

// How the pedals are read with controllers.
enum PedalMode : int32_t {
    PEDALS_COMBINED = 0, // throttle and brake from the combined axis
    PEDALS_SEPARATE = 1, // from the throttle and brake axes
    PEDALS_KEYS = 2,     // from keys and buttons even with controllers
};

inline constexpr int32_t kNoInput = -1;
inline constexpr int32_t kMaxControllerButton = 383; // 384 button bytes of the devices
inline constexpr int32_t kMaxInputAxis = 63;         // 64 axis records
inline constexpr int32_t kMaxKeyCode = 261;          // the key state's last entry
inline constexpr float kMinWheelTurn = 90;
inline constexpr float kMaxWheelTurn = 900;

struct ControlAssignment {
    int16_t button = kNoInput; // 0..383
    int16_t key = kNoInput;    // 1..261 (mouse buttons 1..5, virtual keys, arrows and pages)
};

struct AxisAssignment {
    int16_t axis = kNoInput; // 0..63, or the mouse's kMouseAxisX and kMouseAxisY
    int16_t invert = 0;      // 0 or 1
};

// The axis functions' values of the frame.
struct AxisFunctionValues {
    float steer = 0; // -1..1
    float throttle = 0;
    float brake = 0;
    float clutch = 0;
    float handbrake = 0;
    float lookH = 0;
    float lookP = 0;
    float lookR = 0;
    float shiftX = 0;
    float shiftY = 0;
};

// What the axis functions read of an input axis: nothing while it has no
// live input (no such axis, its device gone, no value yet, an empty range).
struct AxisReading {
    float centred = 0; // -1..1
    float unit = 0;    // 0..1
};
using AxisReader = std::optional<AxisReading> (*)(int32_t axis);
// The button byte at an offset of the devices' button states (non-zero = held).
using ButtonReader = uint8_t (*)(int32_t offset);

struct DrivingControls {
    std::array<ControlAssignment, kDrivingControlCount> controls{};
    std::array<AxisAssignment, kAxisFunctionCount> axes{};
    // Controller settings kept in the controls file (the mouse scales, dead
    // zone and force feedback are the controllers' own: g_controllerOptions).
    float wheelTurn = 270; // degrees lock to lock, 90..900
    int32_t pedalMode = PEDALS_COMBINED;
    int32_t clutchOnKey = 0;
    int32_t handbrakeOnKey = 0;

    AxisFunctionValues values;
    // The mouse pointer as the window last reported it: pixels of a back
    // buffer `pointerWidth` x `pointerHeight` (0 without a window).
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    int32_t pointerWidth = 0;
    int32_t pointerHeight = 0;
    // Where the input devices' state comes from (the controllers; tests
    // put their own here).
    AxisReader readAxis = nullptr;
    ButtonReader readButton = nullptr;
    // The 24 function-key controls' button states at the last poll.
    std::array<uint8_t, kDrivingControlCount - CONTROL_CTRL_F1> functionButtonsHeld{};
};

extern DrivingControls g_drivingControls;

// The words of the text commands and the options screens.
const char* DrivingControlName(int32_t control);
const char* AxisFunctionName(int32_t function);
// The control or function of a name (case ignored); -1 for none. Key
// assignment looks only at the first kKeyableControlCount controls.
int32_t FindDrivingControl(const char* name, int32_t searchCount = kDrivingControlCount);
int32_t FindAxisFunction(const char* name);

// Every button and key -1, then the default keys; every axis -1, then the
// default axes; the pedal functions (throttle, brake, clutch, handbrake)
// inverted, the others keep their invert flags.
void ResetControlAssignments(DrivingControls& controls = g_drivingControls);

// Gives the control or function the input and takes that input from every
// other one.
void AssignButton(int32_t control, int32_t button, DrivingControls& controls = g_drivingControls);
void AssignKey(int32_t control, int32_t key, DrivingControls& controls = g_drivingControls);
void AssignAxis(int32_t function, int32_t axis, DrivingControls& controls = g_drivingControls);

// The name the controls screen shows for a key code: the key's message
// (mouse buttons, wheel, space, arrows, pages, none), else the character.
std::string KeyNameForCode(int32_t code);
// The message that a key the key command may not assign replies, or null.
const char* ReservedKeyMessage(int32_t code);

// Whether a control is held: its button always counts, its key only when
// keys are allowed.
bool IsControlDown(int32_t control, bool keysAllowed, const DrivingControls& controls = g_drivingControls);

// The frame's axis-function values from the assigned axes (a function
// without an axis, or whose axis has no live input, reads 0). Pedal mode
// PEDALS_KEYS leaves throttle and brake as they were.
void ComputeAxisFunctions(DrivingControls& controls);
// x³ k + x (1 - k) for throttle and brake, k = "Combined Non Linear ".
void ApplyPedalResponse(AxisFunctionValues& values, float k);

// ReadControllerControls (declared with the controllers) is the driving
// controls' part of the frame's poll: PressFunctionKeyButtons, then
// ComputeAxisFunctions, on g_drivingControls.

// The program presses keys for the function-key buttons (ctrl or alt with
// F1..F12); app/ fills it in at start-up, until then a press does nothing.
using FunctionKeyPresser = void (*)(int32_t ctrl, int32_t alt, int32_t virtualKey);
void SetFunctionKeyPresser(FunctionKeyPresser presser);
// Presses ctrl+F k or alt+F k for each function-key button that went down
// since the last call.
void PressFunctionKeyButtons(DrivingControls& controls);

} // namespace qv
