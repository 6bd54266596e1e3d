/*
 * Holds which button, key and axis drives each control, and turns device state into values for the
 * car. The assignment functions edit the tables in a DrivingControls; once per frame
 * ReadControllerControls sends function-key presses and then computes the axis values from those
 * tables. Devices are reached only through the two reader pointers in the structure, so the same
 * code runs on other input sources. Key state and the pedal curve setting come from globals.
 */
#include "vehicle/controls/driving_controls.h"

#include "core/keys.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/messages.h"

#include <algorithm>

namespace qv {

namespace {

// Indexed by DrivingControl, so the order must follow the enum. FindDrivingControl searches from
// the front, which lets a smaller count hide the function-key names at the end.
constexpr const char* kControlNames[kDrivingControlCount] = {
    "steer_left", "steer_right", "steer_fast", "steer_slow", "throttle",  "brake",   "shift_up", "shift_down",
    "clutch",     "handbrake",   "left_view",  "right_view", "rear_view", "horn",    "flash",    "reset",
    "pit_speed",  "tc_disable",  "ignition",   "zoom_in",    "zoom_out",  "reverse", "gear_1",   "gear_2",
    "gear_3",     "gear_4",      "gear_5",     "gear_6",     "gear_7",    "ctrl_f1", "ctrl_f2",  "ctrl_f3",
    "ctrl_f4",    "ctrl_f5",     "ctrl_f6",    "ctrl_f7",    "ctrl_f8",   "ctrl_f9", "ctrl_f10", "ctrl_f11",
    "ctrl_f12",   "alt_f1",      "alt_f2",     "alt_f3",     "alt_f4",    "alt_f5",  "alt_f6",   "alt_f7",
    "alt_f8",     "alt_f9",      "alt_f10",    "alt_f11",    "alt_f12",
};

// Indexed by AxisFunction; the order must follow that enum.
constexpr const char* kAxisFunctionNames[kAxisFunctionCount] = {
    "steer", "combined", "throttle",  "brake",  "lookh",  "lookp",
    "lookr", "clutch",   "handbrake", "shiftx", "shifty",
};

struct DefaultKey {
    int32_t control;
    int32_t key;
};
// Controls not listed start without a key: fast and slow steering, reverse, the gears and the
// function-key controls.
constexpr DefaultKey kDefaultKeys[] = {
    {CONTROL_STEER_LEFT, 'J'},
    {CONTROL_STEER_RIGHT, 'K'},
    {CONTROL_THROTTLE, KEYSTATE_MOUSE_LEFT},
    {CONTROL_BRAKE, KEYSTATE_MOUSE_RIGHT},
    {CONTROL_SHIFT_UP, 'S'},
    {CONTROL_SHIFT_DOWN, 'X'},
    {CONTROL_CLUTCH, 'C'},
    {CONTROL_HANDBRAKE, 'Q'},
    {CONTROL_LEFT_VIEW, 'W'},
    {CONTROL_RIGHT_VIEW, 'E'},
    {CONTROL_REAR_VIEW, 'R'},
    {CONTROL_HORN, 'B'},
    {CONTROL_FLASH, 'G'},
    {CONTROL_RESET, kVkSpace},
    {CONTROL_PIT_SPEED, 'L'},
    {CONTROL_TC_DISABLE, 'O'},
    {CONTROL_IGNITION, 'I'},
    {CONTROL_ZOOM_IN, '5'},
    {CONTROL_ZOOM_OUT, '6'},
};

// Indexed by AxisFunction. Combined and throttle both start on axis 1, which does not clash
// because the pedal mode reads one or the other. AssignAxis would not allow this sharing, so the
// reset writes the table directly.
constexpr int16_t kDefaultAxes[kAxisFunctionCount] = {0, 1, 1, 2, -1, -1, -1, 4, -1, -1, -1};

// 53 - 29 = 24: twelve ctrl controls followed by twelve alt controls, an order
// PressFunctionKeyButtons relies on.
constexpr int32_t kFunctionKeyButtons = kDrivingControlCount - CONTROL_CTRL_F1;

FunctionKeyPresser g_functionKeyPresser = nullptr;

// The devices' state through the controllers' accessors.
std::optional<AxisReading> ReadDeviceAxis(int32_t axis) {
    // An axis that is not live gives no reading instead of a zero, so that UnitValue can tell a
    // missing pedal from one at the end of its travel.
    if (!AxisIsLive(axis)) return std::nullopt;
    return AxisReading{AxisValueCentred(axis), AxisValueUnit(axis)};
}

uint8_t ReadDeviceButton(int32_t offset) {
    return ControllerButton(offset);
}

std::optional<AxisReading> ReadAssignedAxis(const DrivingControls& controls, int32_t function) {
    const int32_t axis = controls.axes[static_cast<size_t>(function)].axis;
    // Compares with kNoInput alone, not with a range, because mouse axes have codes outside 0..63
    // and must still reach the reader.
    if (axis == kNoInput || controls.readAxis == nullptr) return std::nullopt;
    return controls.readAxis(axis);
}

bool Inverted(const DrivingControls& controls, int32_t function) {
    return controls.axes[static_cast<size_t>(function)].invert != 0;
}

// Centred functions turn round when inverted.
float CentredValue(const DrivingControls& controls, int32_t function) {
    const std::optional<AxisReading> reading = ReadAssignedAxis(controls, function);
    if (!reading) return 0;
    return Inverted(controls, function) ? -reading->centred : reading->centred;
}

// Pedal functions run from the other end when inverted.
float UnitValue(const DrivingControls& controls, int32_t function) {
    const std::optional<AxisReading> reading = ReadAssignedAxis(controls, function);
    // A missing axis returns 0 before the inversion. Otherwise an inverted pedal whose device is
    // gone would read 1 - 0 = 1, fully pressed.
    if (!reading) return 0;
    // An inverted pedal at 0.8 of its axis reads 0.2.
    return Inverted(controls, function) ? 1 - reading->unit : reading->unit;
}

} // namespace

// Built before main runs. The reset uses only constexpr tables, so it does not depend on the order
// in which other globals are set up; the readers are merely stored here, not called.
DrivingControls g_drivingControls = [] {
    DrivingControls controls;
    controls.readAxis = ReadDeviceAxis;
    controls.readButton = ReadDeviceButton;
    ResetControlAssignments(controls);
    return controls;
}();

const char* DrivingControlName(int32_t control) {
    return control >= 0 && control < kDrivingControlCount ? kControlNames[control] : "";
}

const char* AxisFunctionName(int32_t function) {
    return function >= 0 && function < kAxisFunctionCount ? kAxisFunctionNames[function] : "";
}

int32_t FindDrivingControl(const char* name, int32_t searchCount) {
    // The smaller count wins, so a caller's limit can never run past the name table; zero or less
    // finds nothing.
    for (int32_t control = 0; control < std::min(searchCount, int32_t{kDrivingControlCount}); ++control)
        if (EqualsNoCase(name, kControlNames[control])) return control;
    return -1;
}

int32_t FindAxisFunction(const char* name) {
    for (int32_t function = 0; function < kAxisFunctionCount; ++function)
        if (EqualsNoCase(name, kAxisFunctionNames[function])) return function;
    return -1;
}

std::string KeyNameForCode(int32_t code) {
    struct KeyName {
        int32_t code;
        // Refers to the message pointer itself, and the table is built on each call, so the text
        // returned is the one in place at that moment.
        const char* const& name;
    };
    const KeyName names[] = {
        {kNoInput, msg::KeyNameNone},
        {0, msg::KeyNameZero},
        {KEYSTATE_MOUSE_LEFT, msg::KeyNameMouseLeft},
        {KEYSTATE_MOUSE_RIGHT, msg::KeyNameMouseRight},
        {KEYSTATE_MOUSE_MIDDLE, msg::KeyNameMouseMiddle},
        {KEYSTATE_WHEEL_UP, msg::KeyNameWheelUp},
        {KEYSTATE_WHEEL_DOWN, msg::KeyNameWheelDown},
        {kVkSpace, msg::KeyNameSpace},
        {KEY_UP, msg::KeyNameUpArrow},
        {KEY_DOWN, msg::KeyNameDownArrow},
        {KEY_RIGHT, msg::KeyNameRightArrow},
        {KEY_LEFT, msg::KeyNameLeftArrow},
        {KEY_PAGE_UP, msg::KeyNamePageUp},
        {KEY_PAGE_DOWN, msg::KeyNamePageDown},
    };
    for (const KeyName& key : names)
        if (key.code == code) return key.name;
    // Letters and digits have their own character as key code, so 'J' gives "J".
    return std::string(1, static_cast<char>(code));
}

const char* ReservedKeyMessage(int32_t code) {
    // Letters match in upper case only, the form virtual key codes have; 't' would give null, the
    // same answer as for a key that is free to assign.
    switch (code) {
    case '1':
        return msg::ReservedKey1;
    case '2':
        return msg::ReservedKey2;
    case '4':
        return msg::ReservedKey4;
    case ',':
        return msg::ReservedKeyComma;
    case '.':
        return msg::ReservedKeyPeriod;
    case kVkTab:
        return msg::ReservedKeyTab;
    case kVkEscape:
        return msg::ReservedKeyHome;
    case 'T':
        return msg::ReservedKeyT;
    case 'P':
        return msg::ReservedKeyP;
    case 'H':
        return msg::ReservedKeyH;
    case 'V':
        return msg::ReservedKeyV;
    case 'F':
        return msg::ReservedKeyF;
    case 'N':
        return msg::ReservedKeyN;
    default:
        return nullptr;
    }
}

void ResetControlAssignments(DrivingControls& controls) {
    // An empty assignment has -1 in both fields through its member defaults, so old buttons are
    // cleared along with the keys.
    controls.controls.fill({});
    for (const DefaultKey& entry : kDefaultKeys)
        controls.controls[static_cast<size_t>(entry.control)].key = static_cast<int16_t>(entry.key);
    for (int32_t function = 0; function < kAxisFunctionCount; ++function)
        controls.axes[static_cast<size_t>(function)].axis = kDefaultAxes[function];
    // These pedals count from the upper end of their axis, so a reading of 1 means released and 0
    // fully pressed.
    for (int32_t pedal : {AXIS_THROTTLE, AXIS_BRAKE, AXIS_CLUTCH, AXIS_HANDBRAKE})
        controls.axes[static_cast<size_t>(pedal)].invert = 1;
}

void AssignButton(int32_t control, int32_t button, DrivingControls& controls) {
    if (control < 0 || control >= kDrivingControlCount) return;
    // Clearing an assignment needs no search, as no other control can lose anything by it.
    if (button != kNoInput)
        for (ControlAssignment& other : controls.controls)
            if (other.button == button) other.button = kNoInput;
    // Must follow the loop, which also clears this control if it already had the button. Moving
    // button 4 from shift up to the horn leaves shift up at -1 and the horn at 4.
    controls.controls[static_cast<size_t>(control)].button = static_cast<int16_t>(button);
}

void AssignKey(int32_t control, int32_t key, DrivingControls& controls) {
    if (control < 0 || control >= kDrivingControlCount) return;
    if (key != kNoInput)
        for (ControlAssignment& other : controls.controls)
            if (other.key == key) other.key = kNoInput;
    // Stored after the loop for the same reason as in AssignButton. Reserved keys are not refused
    // here; a caller that cares asks ReservedKeyMessage first.
    controls.controls[static_cast<size_t>(control)].key = static_cast<int16_t>(key);
}

void AssignAxis(int32_t function, int32_t axis, DrivingControls& controls) {
    if (function < 0 || function >= kAxisFunctionCount) return;
    if (axis != kNoInput)
        for (AxisAssignment& other : controls.axes)
            if (other.axis == axis) other.axis = kNoInput;
    // Only the axis moves. The invert flags stay with their functions, so the new axis takes on
    // this function's direction.
    controls.axes[static_cast<size_t>(function)].axis = static_cast<int16_t>(axis);
}

bool IsControlDown(int32_t control, bool keysAllowed, const DrivingControls& controls) {
    if (control < 0 || control >= kDrivingControlCount) return false;
    const ControlAssignment& assignment = controls.controls[static_cast<size_t>(control)];
    // Button 0 is a real button, whereas keys start at 1. The range check keeps a stray number
    // from being used as an offset into the device state.
    if (assignment.button >= 0 && assignment.button <= kMaxControllerButton &&
        controls.readButton != nullptr && controls.readButton(assignment.button) != 0)
        return true;
    // Codes outside the key state are no key (a file or a command may hold them).
    return keysAllowed && assignment.key >= 1 && assignment.key <= kMaxKeyCode &&
           g_keys.keyDown[static_cast<size_t>(assignment.key)] != 0;
}

void ApplyPedalResponse(AxisFunctionValues& values, float k) {
    // The ends 0 and 1 stay put for any k, and the middle sinks as k grows: 0.5 gives 0.5 at k =
    // 0, 0.3125 at k = 0.5 and 0.125 at k = 1.
    values.throttle = values.throttle * values.throttle * values.throttle * k + values.throttle * (1 - k);
    values.brake = values.brake * values.brake * values.brake * k + values.brake * (1 - k);
}

void ComputeAxisFunctions(DrivingControls& controls) {
    AxisFunctionValues& values = controls.values;
    values.steer = CentredValue(controls, AXIS_STEER);
    values.lookH = CentredValue(controls, AXIS_LOOK_H);
    values.lookP = CentredValue(controls, AXIS_LOOK_P);
    values.lookR = CentredValue(controls, AXIS_LOOK_R);
    values.clutch = UnitValue(controls, AXIS_CLUTCH);
    values.handbrake = UnitValue(controls, AXIS_HANDBRAKE);
    values.shiftX = CentredValue(controls, AXIS_SHIFT_X);
    values.shiftY = CentredValue(controls, AXIS_SHIFT_Y);

    // Leaves before the response curve too. Throttle and brake are not renewed in this mode, so
    // the curve would be applied to its own result again each frame.
    if (controls.pedalMode == PEDALS_KEYS) return;
    if (controls.pedalMode == PEDALS_SEPARATE) {
        values.throttle = UnitValue(controls, AXIS_THROTTLE);
        values.brake = UnitValue(controls, AXIS_BRAKE);
    } else {
        const float combined = CentredValue(controls, AXIS_COMBINED);
        // One axis feeds both pedals, so they are never pressed together: 0.6 is brake 0.6 and
        // throttle 0, -0.6 the reverse.
        values.brake = combined >= 0 ? combined : 0;
        values.throttle = combined < 0 ? -combined : 0;
    }
    // Runs on freshly read values only, once per call. A setting of 0 would change nothing, so it
    // is skipped.
    if (g_settings.combinedNonLinear != 0) ApplyPedalResponse(values, g_settings.combinedNonLinear);
}

void SetFunctionKeyPresser(FunctionKeyPresser presser) {
    g_functionKeyPresser = presser;
}

void PressFunctionKeyButtons(DrivingControls& controls) {
    for (int32_t index = 0; index < kFunctionKeyButtons; ++index) {
        const int32_t button = controls.controls[static_cast<size_t>(CONTROL_CTRL_F1 + index)].button;
        // Controls without a usable button are passed over, and their held state stays as it was.
        if (button < 0 || button > kMaxControllerButton || controls.readButton == nullptr) continue;
        // Reduced to 0 or 1, as devices may report held with any nonzero byte.
        const uint8_t held = controls.readButton(button) != 0 ? 1 : 0;
        uint8_t& wasHeld = controls.functionButtonsHeld[static_cast<size_t>(index)];
        // Fires only on the change from up to down, so holding the button gives a single key press
        // however many frames it lasts.
        if (held && !wasHeld && g_functionKeyPresser != nullptr) {
            const bool alt = index >= 12;
            // Index 2 sends ctrl with F3; index 14 sends alt with F3, since 14 % 12 = 2.
            g_functionKeyPresser(alt ? 0 : 1, alt ? 1 : 0, kVkF1 + index % 12);
        }
        // Updated even without a presser, so a button already held when one is set must be
        // released and pressed again to count.
        wasHeld = held;
    }
}

void ReadControllerControls() {
    // Both steps use the device state as it stands, so the devices must have been polled earlier
    // in the frame.
    PressFunctionKeyButtons(g_drivingControls);
    ComputeAxisFunctions(g_drivingControls);
}

} // namespace qv
