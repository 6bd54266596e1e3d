/*
 * Runs the page that sets how the car is steered and which keys, buttons and axes work its driving
 * controls. Its frame function first looks for the input a capture waits for, then adds the rows
 * anew from the page's fields and the global settings. Clicks come back through the callbacks
 * given with the rows, which change settings or set a pending field for the next frame. Keys and
 * buttons are captured by comparing the input tables with a snapshot taken at the click; an axis
 * is assigned by a second click. Closing also goes through the frame, which reports changes, saves
 * and deletes the page.
 */
#include "ui/controls_options_page.h"

#include "core/keys.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "net/replay/spr_recorder.h"
#include "race/driver_profile.h"
#include "race/quick_messages.h"
#include "race/race_control.h"
#include "sound/interface_sounds.h"
#include "ui/chat_entry.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/settings_saving.h"
#include "ui/steering_meters.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/driving_controls.h"
#include "vehicle/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace qv {

namespace {

constexpr int32_t kControlsLayout = 6;
// Stands for "none" in the three pending fields and in the result of ControlOfButton. Control and
// axis function numbers index arrays from 0, so a pending field must be compared with this before
// it is used as an index.
constexpr int32_t kNoControl = -1;
constexpr int32_t kCaptureSound = 2;
// Must stay the position of the axes tab in kSubTabNames and of the empty range in
// kSubTabControls, as the frame chooses the panel by it.
constexpr int32_t kTabAxes = 4;
constexpr float kRowHeight = 0.05f;
constexpr float kKeyX0 = -0.65f;
constexpr float kKeyX1 = -0.4f;
constexpr float kNameX1 = -0.1f;
constexpr float kButtonX1 = 0.15f;
constexpr int32_t kPressedButtonRows = 8;
constexpr float kReservedX0 = 0.35f;
constexpr float kReservedX1 = 0.95f;
constexpr float kGaugeFullScale = 0.7853982f; // π / 4
constexpr float kMeterBottom = 1.0f;
// Counts from the first CTRL key to the end of the control table, so the CTRL and ALT texts share
// one array, indexed by the control less CONTROL_CTRL_F1.
constexpr int32_t kFunctionKeyControls = kDrivingControlCount - CONTROL_CTRL_F1;

// The names of the controls that take keys, in their table order.
constexpr const char* const* kControlNames[kKeyableControlCount] = {
    &msg::ControlName0,  &msg::ControlName1,  &msg::ControlName2,  &msg::ControlName3,  &msg::ControlName4,
    &msg::ControlName5,  &msg::ControlName6,  &msg::ControlName7,  &msg::ControlName8,  &msg::ControlName9,
    &msg::ControlName10, &msg::ControlName11, &msg::ControlName12, &msg::ControlName13, &msg::ControlName14,
    &msg::ControlName15, &msg::ControlName16, &msg::ControlName17, &msg::ControlName18, &msg::ControlName19,
    &msg::ControlName20, &msg::ControlName21, &msg::ControlName22, &msg::ControlName23, &msg::ControlName24,
    &msg::ControlName25, &msg::ControlName26, &msg::ControlName27, &msg::ControlName28,
};

// The order matters: SubTabCount returns how many tabs are shown from the front, so tabs that
// depend on the setup have to come last, and each position must match the one in kSubTabControls.
// Like the other name tables it holds the addresses of the message variables, so a row shows
// whatever text the variable points to at that time.
constexpr const char* const* kSubTabNames[] = {&msg::ControlsTabButtons1, &msg::ControlsTabButtons2,
                                               &msg::ControlsTabCtrl,     &msg::ControlsTabAlt,
                                               &msg::ControlsTabAxes,     &msg::ControlsTabShifter};

// The keys the game keeps for itself, listed beside the assignments (the
// first thirteen are also refused by the key capture).
constexpr const char* const* kReservedKeyTexts[] = {
    &msg::ReservedKey1,      &msg::ReservedKey2,   &msg::ReservedKey4,    &msg::ReservedKeyComma,
    &msg::ReservedKeyPeriod, &msg::ReservedKeyTab, &msg::ReservedKeyHome, &msg::ReservedKeyT,
    &msg::ReservedKeyP,      &msg::ReservedKeyH,   &msg::ReservedKeyV,    &msg::ReservedKeyF,
    &msg::ReservedKeyN};
// These lists are only text for the page. What a capture refuses is decided by ReservedKeyMessage,
// so a key added here is not refused because of it.
constexpr const char* const* kShiftKeyTexts[] = {
    &msg::ShiftKeyHorn,       &msg::ShiftKeyGearMode,  &msg::ShiftKeyControllers, &msg::ShiftKeySound,
    &msg::ShiftKeySoundOnOff, &msg::ShiftKeyMirror,    &msg::ShiftKeyHideText,    &msg::ShiftKeyUserView,
    &msg::ShiftKeySkipTune,   &msg::ShiftKeyShowMouse, &msg::ShiftKeyDriverView,  &msg::ShiftKeySlowReplay,
    &msg::ShiftKeyFastReplay, &msg::ShiftKeyWindow};

// Both ends are included, so {0, 11} is twelve controls and a last below the first, as in {0, -1},
// is an empty range.
struct ControlRange {
    int32_t first, last;
};
// The controls each sub-tab lists; the axes tab lists none.
constexpr ControlRange kSubTabControls[] = {
    {0, 11}, {12, 20}, {CONTROL_CTRL_F1, CONTROL_CTRL_F1 + 11}, {CONTROL_ALT_F1, CONTROL_ALT_F1 + 11},
    {0, -1}, {21, 28}};

// The texts built with snprintf are kept here and not in the functions that build them, because
// the rows are handed pointers to them. Each control and axis function has its own buffer, as many
// of them are shown in the same frame.
struct ControlsOptionsPage : Screen {
    // When not 0, closing the page does not save the settings and controls, and the page's
    // ordinary keys, Enter and Escape among them, do nothing outside a capture.
    int32_t firstRun = 0;
    // Indexes kSubTabNames and kSubTabControls. AddSubTabs puts it back to 0 when the tab it names
    // is no longer offered.
    int32_t subTab = 0;
    // Not both this and pendingButtonControl are set at a time: the page's mouse handler passes no
    // clicks on while either is waiting, so a second capture cannot be started.
    int32_t pendingKeyControl = kNoControl;
    int32_t pendingButtonControl = kNoControl;
    // Waits for a click on an axis and not for an input, so it is left out of CapturePending and
    // the mouse keeps working meanwhile.
    int32_t pendingAxisFunction = kNoControl;
    int32_t changed = 0; // the control type, steer mode, gear shift mode or auto gear changed here
    SteeringMeter gauge{0, 0, kGaugeFullScale};
    // The CTRL and ALT function-key texts as their fields edit them, and as
    // they were last shown, to tell a typed text from one stored elsewhere.
    std::array<std::array<char, kFunctionKeyTextSize>, kFunctionKeyControls> functionKeyFields{};
    std::array<std::array<char, kFunctionKeyTextSize>, kFunctionKeyControls> functionKeyShown{};
    // The snapshots are compared for any difference, so an input that was already active at the
    // click counts only once its entry changes.
    std::array<uint8_t, kKeyStateSize> keySnapshot{};
    std::array<uint8_t, kControllerButtonBytes> buttonSnapshot{};
    std::array<char, 128> promptText{};
    std::array<char, 48> controllerText{};
    // The row edits an int32_t while the profile's field is narrower, so the row works on this
    // copy. It is filled from the profile each time the rows are added, and StoreAutoGear writes
    // it back.
    int32_t autoGear = 0;      // the profile's auto gear shift, as the cycle row edits it
    int32_t gearShiftMode = 0; // the profile's gear shift mode, as the choice row edits it
    std::array<char, 128> axisPromptText{};
    std::array<std::array<char, 16>, kAxisFunctionCount> axisTexts{};
    std::array<std::array<char, 32>, kDrivingControlCount> keyTexts{};
    std::array<std::array<char, 32>, kDrivingControlCount> buttonTexts{};
    std::array<std::array<char, 32>, kDrivingControlCount> functionKeyNames{};
};

// The cast is unchecked: pass only the screen that CreateControlsOptionsPage made, as the
// callbacks of this page's rows do.
ControlsOptionsPage& PageOf(Screen* screen) {
    return *static_cast<ControlsOptionsPage*>(screen);
}

// Only 1 means a wheel; every other value is handled as mouse and keyboard.
bool WheelControls() {
    return g_settings.controlType == 1;
}

// With the mouse / keyboard 2 sub-tabs; with a wheel the function keys and
// the axes too, and the gears with the shifter.
int32_t SubTabCount() {
    // Gear shift mode 2 adds the tab with controls 21 to 28. Mode 3 reads the shifter from two
    // axes and so stays at 5 tabs, with its functions listed on the axes tab.
    if (!WheelControls()) return 2;
    return g_driverProfile.gearShiftMode == 2 ? 6 : 5;
}

// The steering keys are of no use with a wheel or with mouse steering.
bool SteeringKeysShown() {
    // A steerKb of 0 is steering with the mouse; 1 and 2 are the plain and the stabilised
    // keyboard.
    return !WheelControls() && g_settings.steerKb != 0;
}

// What the capture makes of a key-table entry that changed.
enum KeyJudgement { KEY_PASSED_OVER, KEY_RESERVED, KEY_ASSIGNABLE };

// Sets reservedText only on the way to KEY_RESERVED to something other than null, so the caller
// may show it for that result alone.
KeyJudgement JudgeKey(int32_t code, const char** reservedText) {
    // The key table holds virtual keys: comma and period are named by their
    // characters, and the entries at those characters' codes are other keys.
    int32_t character = code;
    // A comma is character 44 and a period 46, but as Windows virtual keys those codes are Print
    // Screen and Delete. Without this line, pressing one of these two would be looked up as if the
    // comma or period had been typed.
    if (code == ',' || code == '.') character = 0;
    if (code == kVkComma) character = ',';
    if (code == kVkPeriod) character = '.';
    // Escape cancels a capture through the keys, so it is never refused with a text.
    if (code != kVkEscape && character != 0) {
        *reservedText = ReservedKeyMessage(character);
        // A key without a reserved text goes on to the test below, which still has to accept it.
        if (*reservedText != nullptr) return KEY_RESERVED;
    }
    // Digits and letters have their own character codes as Windows virtual keys ('A' is 65), so
    // plain character ranges work here. Letters kept by the game, such as those with a reserved
    // text, have already been refused above.
    const bool assignable = code < 6 || code == kVkSpace || (code >= '0' && code <= '9') ||
                            (code >= 'A' && code <= 'Z') || (code >= KEY_UP && code <= KEY_PAGE_DOWN);
    return assignable ? KEY_ASSIGNABLE : KEY_PASSED_OVER;
}

// The first key that changed since the capture began: a reserved one is
// refused with its text, an assignable one assigned; either ends the capture.
void ScanKeyCapture(ControlsOptionsPage& page) {
    // The scan goes up from code 0, so when two assignable keys change in the same frame the one
    // with the lower code is taken and the other is ignored.
    for (int32_t code = 0; code < kKeyStateSize; ++code) {
        if (g_keys.keyDown[static_cast<size_t>(code)] == page.keySnapshot[static_cast<size_t>(code)])
            continue;
        const char* reservedText = nullptr;
        switch (JudgeKey(code, &reservedText)) {
        case KEY_RESERVED:
            // The capture ends before the text is shown, so the next frame does not scan again and
            // refuse the same key a second time.
            page.pendingKeyControl = kNoControl;
            ShowScreenMessage(&page, reservedText);
            return;
        case KEY_ASSIGNABLE:
            // The pending field names the control that gets the key, so the assignment has to come
            // before the field is cleared.
            AssignKey(page.pendingKeyControl, code);
            page.pendingKeyControl = kNoControl;
            return;
        case KEY_PASSED_OVER:
            // Leaves only the switch, and the scan goes on with the next code. The snapshot is not
            // renewed, so this key is met and passed over again in later frames while it still
            // differs.
            break;
        }
    }
}

// The first controller button that changed since the capture began becomes
// the control's; the function-key buttons' memory is made "held", so the
// button just pressed sends no function key.
void ScanButtonCapture(ControlsOptionsPage& page) {
    // Limited to the size of the tables, so a larger count of bytes in use cannot make the loop
    // read past the end of the snapshot.
    const int32_t inUse = std::min(g_controllerTables.buttonBytesInUse, kControllerButtonBytes);
    for (int32_t button = 0; button < inUse; ++button) {
        const auto i = static_cast<size_t>(button);
        // Any difference counts, a button let go as well as one pressed, if it was down when the
        // capture began.
        if (g_controllerTables.buttons[i] == page.buttonSnapshot[i]) continue;
        AssignButton(page.pendingButtonControl, button);
        // All the entries are filled and not just one, as nothing here works out which of them
        // belongs to the captured button.
        g_drivingControls.functionButtonsHeld.fill(0x80);
        page.pendingButtonControl = kNoControl;
        return;
    }
}

// True while the next key or button belongs to a capture. The mouse handler and the key handler
// both ask this first, and the frame shows the prompt in place of the steering gauge.
bool CapturePending(const ControlsOptionsPage& page) {
    return page.pendingKeyControl != kNoControl || page.pendingButtonControl != kNoControl;
}

// Expects a control number from 0 up, never kNoControl. The ones that take keys have fixed names;
// the others are numbered from 1, so CONTROL_CTRL_F1 + 4 is written with a 5. The result points
// into the page or at a message and must not be used after the page is deleted.
const char* ControlScreenName(ControlsOptionsPage& page, int32_t control) {
    if (control < kKeyableControlCount) return *kControlNames[control];
    auto& name = page.functionKeyNames[static_cast<size_t>(control)];
    if (control < CONTROL_ALT_F1)
        std::snprintf(name.data(), name.size(), msg::ControlCtrlF, control - CONTROL_CTRL_F1 + 1);
    else
        std::snprintf(name.data(), name.size(), msg::ControlAltF, control - CONTROL_ALT_F1 + 1);
    return name.data();
}

// The last argument carries the number that AddAssignmentRow gave the button as its value. The
// whole key table is copied now, so that keys already down at the click do not pass for the
// answer.
void StartKeyCapture(Screen* screen, const ControlWord&, const ControlWord& control) {
    ControlsOptionsPage& page = PageOf(screen);
    page.pendingKeyControl = control.As<int32_t>();
    page.keySnapshot = g_keys.keyDown;
    PlayInterfaceSound(kCaptureSound);
}

// Works as StartKeyCapture does, with the controller buttons; ScanButtonCapture then finishes it.
void StartButtonCapture(Screen* screen, const ControlWord&, const ControlWord& control) {
    ControlsOptionsPage& page = PageOf(screen);
    page.pendingButtonControl = control.As<int32_t>();
    page.buttonSnapshot = g_controllerTables.buttons;
    PlayInterfaceSound(kCaptureSound);
}

// The type takes effect as the controllers restart at the end of the frame;
// a replay being recorded ends, as the driver's controls change under it.
// A replay being recorded ends, as the way the car is driven changes under
// it; in a race the other players hear of it as the page closes.
void MarkControlsChanged(Screen* screen, const ControlWord&, const ControlWord&) {
    StopReplayRecording();
    // Never goes back to 0 while the page lives, so a setting changed and then put back is still
    // reported when the page closes.
    PageOf(screen).changed = 1;
}

// Only leaves a request, so several changes in one frame cost one request. It also serves directly
// as the callback of rows that need the controllers restarted but are no change to the way the car
// is driven.
void RequestInputReinit(Screen*, const ControlWord&, const ControlWord&) {
    g_mainWindow.inputRestartRequest = 1;
}

void SetControlType(Screen* screen, const ControlWord&, const ControlWord& type) {
    g_settings.controlType = type.As<int32_t>();
    RequestInputReinit(screen, {}, {});
    MarkControlsChanged(screen, {}, {});
    // The two types offer different numbers of tabs, and tab 0 exists for both.
    PageOf(screen).subTab = 0;
}

// The row has already put the new choice into the page's copy when this runs. The profile has to
// be written here, as the next frame fills the copy from it again and would otherwise undo the
// choice.
void StoreAutoGear(Screen* screen, const ControlWord&, const ControlWord&) {
    g_driverProfile.autoGearShift = static_cast<uint8_t>(PageOf(screen).autoGear);
    MarkControlsChanged(screen, {}, {});
}

// The row offers three choices, so what is stored here is 0 to 2. A profile in mode 3 keeps it as
// long as nothing is chosen in the row.
void StoreGearShiftMode(Screen* screen, const ControlWord&, const ControlWord&) {
    g_driverProfile.gearShiftMode = static_cast<uint8_t>(PageOf(screen).gearShiftMode);
    MarkControlsChanged(screen, {}, {});
}

// Pedals read from axes take no buttons.
void ClearPedalButtons(Screen*, const ControlWord&, const ControlWord&) {
    // The clutch and handbrake rows call this too, but only the throttle and brake are cleared.
    // With the pedals on axes AddButtonColumn shows just a dash for these two, so a button left on
    // them could be neither seen nor taken off on this page.
    if (g_drivingControls.pedalMode == PEDALS_KEYS) return;
    for (const int32_t control : {CONTROL_THROTTLE, CONTROL_BRAKE})
        g_drivingControls.controls[static_cast<size_t>(control)].button = kNoInput;
}

// In the order of the values of steerKb: 0, 1 and 2.
const char* const* const kKeyboardSteerTexts[] = {&msg::ControlsMouseSteer, &msg::ControlsKeyboardNoHelp,
                                                  &msg::ControlsKeyboardStabilised};
const char* const* const kControlsNoYes[] = {&msg::SmallNo, &msg::SmallYes};

// The steering and pedal filters of the mouse and keyboard: mouse steering
// has its centre reduction, the keyboard its rates, the stabilised keyboard
// its limit too.
void AddMouseKeyboardRows(ControlsOptionsPage& page) {
    auto& settings = g_settings;
    float y = -0.75f;
    // The row edits the setting itself through the pointer, so the callback only has to mark the
    // change. The rows below follow the new value when they are added in the next frame.
    AddOptionCycleRow(&page, msg::ControlsKeyboardSteer, y, &settings.steerKb, 3, kKeyboardSteerTexts,
                      MarkControlsChanged, nullptr);
    y += kRowHeight;
    // Read again each time, so a gear setting changed somewhere else shows up here too.
    page.autoGear = g_driverProfile.autoGearShift;
    AddOptionCycleRow(&page, msg::DriverAutoGearShift, y, &page.autoGear, 2, kControlsNoYes, StoreAutoGear,
                      nullptr);
    y += kRowHeight;
    if (settings.steerKb == 0) {
        AddOptionSliderRow(&page, msg::ControlsSteerCentreReduction, y, &settings.mouseNonLinear, 0, 1,
                           nullptr);
        y += kRowHeight;
    } else {
        // This row uses y as it stands, while the next three step down inside their own calls. The
        // step after them then leaves y at the first free row, as the mouse branch does.
        AddOptionSliderRow(&page, msg::ControlsSteerRate, y, &settings.kbSteerRate, 0, 1, nullptr);
        AddOptionSliderRow(&page, msg::ControlsReturnRate, y += kRowHeight, &settings.kbReturnRate, 0, 1,
                           nullptr);
        AddOptionSliderRow(&page, msg::ControlsFastSteer, y += kRowHeight, &settings.kbFastMul, 1, 3,
                           nullptr);
        AddOptionSliderRow(&page, msg::ControlsSlowSteer, y += kRowHeight, &settings.kbSlowMul, 0, 1,
                           nullptr);
        y += kRowHeight;
        if (settings.steerKb == 2) {
            AddOptionSliderRow(&page, msg::ControlsLimitMultiplier, y, &settings.kbLimitMul, 0.4f, 1.2f,
                               nullptr);
            y += kRowHeight;
        }
    }
    // Comes last at whatever height the rows above have left: -0.6 with the mouse, -0.45 with the
    // keyboard and -0.4 with the stabilised keyboard, which has the limit row as well.
    AddOptionSliderRow(&page, msg::ControlsButtonRate, y, &settings.thrBrkRate, 2, 10, nullptr);
}

const char* const* const kPedalModeTexts[] = {&msg::ControlsPedalsCombined, &msg::ControlsPedalsSeparate,
                                              &msg::ControlsPedalsButtons};
const char* const* const kGearShiftTexts[] = {&msg::GearModeAuto, &msg::GearModeSequential,
                                              &msg::GearModeShifter};
// In the order of clutchOnKey and handbrakeOnKey: 0 reads the axis, anything else the button.
const char* const* const kAxisOrButtonTexts[] = {&msg::ControlsOnAxis, &msg::ControlsOnButton};

// The wheel's turn, force and pedals; the button rate only where a pedal is
// on a button.
void AddWheelRows(ControlsOptionsPage& page) {
    auto& settings = g_settings;
    auto& controls = g_drivingControls;
    float y = -0.75f;
    AddOptionSliderRow(&page, msg::ControlsWheelTurn, y, &controls.wheelTurn, kMinWheelTurn, kMaxWheelTurn,
                       nullptr);
    AddOptionSliderRow(&page, msg::ControlsTurnCompensation, y += kRowHeight, &settings.turnCompensation, 0,
                       1, nullptr);
    AddOptionSliderRow(&page, msg::ControlsForceStrength, y += kRowHeight, &settings.ffStrength, 0, 200,
                       nullptr);
    AddOptionChoiceRow(&page, msg::ControlsPedalAxes, y += kRowHeight, &controls.pedalMode, 3,
                       kPedalModeTexts, ClearPedalButtons, nullptr, 0);
    // Mode 3 has no text of its own in this row, so it is shown as 2; unlimited it would point
    // past the three texts. Only the copy is limited, and the profile still says 3.
    page.gearShiftMode = std::min<int32_t>(g_driverProfile.gearShiftMode, 2);
    AddOptionChoiceRow(&page, msg::ControlsGearShiftMode, y += kRowHeight, &page.gearShiftMode, 3,
                       kGearShiftTexts, StoreGearShiftMode, nullptr, 0);
    AddOptionChoiceRow(&page, msg::ControlsClutch, y += kRowHeight, &controls.clutchOnKey, 2,
                       kAxisOrButtonTexts, ClearPedalButtons, nullptr, 0);
    AddOptionChoiceRow(&page, msg::ControlsHandbrake, y += kRowHeight, &controls.handbrakeOnKey, 2,
                       kAxisOrButtonTexts, ClearPedalButtons, nullptr, 0);
    // The step down is part of the call, so without this row y does not move and the next one
    // closes the gap: the centre reduction stands at -0.35 with the button rate and at -0.4
    // without it.
    if (controls.clutchOnKey != 0 || controls.handbrakeOnKey != 0 || controls.pedalMode == PEDALS_KEYS)
        AddOptionSliderRow(&page, msg::ControlsButtonRate, y += kRowHeight, &settings.thrBrkRate, 2, 10,
                           nullptr);
    AddOptionSliderRow(&page, msg::ControlsPedalCentreReduction, y += kRowHeight, &settings.combinedNonLinear,
                       0, 1, nullptr);
}

void AddControlTypeButtons(ControlsOptionsPage& page) {
    const OptionRowLayout& l = CurrentRowLayout();
    auto& colours = g_interfaceColours;
    const int32_t type = g_settings.controlType;
    // The 0 and the 1 below are the values SetControlType receives and stores as the control type,
    // so they must agree with WheelControls.
    AddControl(&page, l.valueX0, -0.9f, l.valueX1, -0.85f, 0, &msg::ControlTypeMouse, {}, {}, CTL_BUTTON,
               type == 0 ? &colours.textSelected : &colours.textUnselected, SetControlType);
    AddControl(&page, l.valueX0, -0.85f, l.valueX1, -0.8f, 1, &msg::ControlTypeWheel, {}, {}, CTL_BUTTON,
               type == 1 ? &colours.textSelected : &colours.textUnselected, SetControlType);
}

constexpr const char* const* kControllerKinds[] = {
    &msg::ControllerKindUnknown, &msg::ControllerKindFirstPerson, &msg::ControllerKindWheel,
    &msg::ControllerKindFlight,  &msg::ControllerKindGamepad,     &msg::ControllerKindJoystick};

// None found; the one found, by name and kind; or how many.
void AddControllerInformation(ControlsOptionsPage& page) {
    RgbColour* style = &g_interfaceColours.titleGrey;
    const int32_t count = g_controllerTables.controllerCount;
    auto line = [style](float y, ControlWord text, bool plain) {
        if (plain)
            AddPlainControl(nullptr, 0.2f, y, 0.95f, y + kRowHeight, {}, text, {}, {}, CTL_TEXT_NO_BOX, style,
                            nullptr);
        else
            AddControl(nullptr, 0.2f, y, 0.95f, y + kRowHeight, {}, text, {}, {}, CTL_TEXT_NO_BOX, style,
                       nullptr);
    };
    if (count == 0) {
        line(-0.9f, &msg::NoControllersDetected, false);
    } else if (count == 1) {
        const ControllerRecord& controller = g_controllerTables.controllers[0];
        line(-0.9f, controller.name, true);
        // A kind beyond the table is shown as entry 0, the unknown kind, so a new or odd value
        // from a device cannot read past the end.
        const size_t kind = controller.kind < std::size(kControllerKinds) ? controller.kind : 0;
        line(-0.85f, kControllerKinds[kind], false);
    } else {
        // Written into the page, since the text has to last longer than this function.
        std::snprintf(page.controllerText.data(), page.controllerText.size(), msg::ControllersDetected,
                      count);
        line(-0.9f, page.controllerText.data(), false);
    }
}

void SelectControlsSubTab(Screen* screen, const ControlWord&, const ControlWord& tab) {
    PageOf(screen).subTab = tab.As<int32_t>();
    // The frame drops a waiting axis function on the other tabs. This also drops it when the axes
    // tab itself is clicked again.
    PageOf(screen).pendingAxisFunction = kNoControl;
}

void AddSubTabs(ControlsOptionsPage& page) {
    const int32_t count = SubTabCount();
    // The number of tabs can shrink while the page is open: with the shifter tab (5) showing, a
    // change from gear mode 2 to another leaves 5 tabs, and 5 is no longer valid. This has to
    // happen before a panel uses subTab as an index.
    if (page.subTab >= count) page.subTab = 0;
    // The tabs share a fixed width, with 0.02 left free before each one. Two tabs are 0.41 apart,
    // the first from -0.65 to -0.26 and the second from -0.24 to 0.15, which are the outer edges
    // of the columns below.
    const float width = 0.82f / static_cast<float>(count);
    for (int32_t tab = 0; tab < count; ++tab) {
        RgbColour* style =
            tab == page.subTab ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
        const float x0 = -0.67f + static_cast<float>(tab) * width + 0.02f;
        AddControl(&page, x0, -0.15f, -0.67f + static_cast<float>(tab + 1) * width, -0.1f, tab,
                   kSubTabNames[tab], {}, {}, CTL_BUTTON, style, SelectControlsSubTab);
    }
}

// A control's row: its key (a button that starts the capture) and its name,
// lit while held; the function-key controls take no keys and show their names.
// With a wheel: the control's button, a click starts the capture. The pedals
// read from axes have no buttons.
void AddButtonColumn(ControlsOptionsPage& page, int32_t control, float y) {
    auto& colours = g_interfaceColours;
    // Only the throttle and brake are looked at; the clutch and the handbrake keep their button
    // cell even when they are set to an axis.
    const bool pedalOnAxis = (control == CONTROL_THROTTLE || control == CONTROL_BRAKE) &&
                             g_drivingControls.pedalMode != PEDALS_KEYS;
    if (pedalOnAxis) {
        // Given no screen and no callback, so a click on the dash starts no capture.
        AddPlainControl(nullptr, kNameX1, y, kButtonX1, y + kRowHeight, {}, "-", {}, {}, CTL_BUTTON,
                        &colours.textUnavailable, nullptr);
        return;
    }
    auto& text = page.buttonTexts[static_cast<size_t>(control)];
    const int32_t button = g_drivingControls.controls[static_cast<size_t>(control)].button;
    if (button == kNoInput)
        std::snprintf(text.data(), text.size(), "%s", msg::ControlsButtonNone);
    else
        std::snprintf(text.data(), text.size(), msg::ControlsButtonNumber, button);
    RgbColour* style = control == page.pendingButtonControl ? &colours.textSelected : &colours.textUnselected;
    AddControl(&page, kNameX1, y, kButtonX1, y + kRowHeight, control, text.data(), {}, {}, CTL_BUTTON, style,
               StartButtonCapture);
}

// A text typed into a field becomes the driver's own; a text stored
// elsewhere meanwhile (a command, a peer) is shown as it is, with its origin.
void SyncFunctionKeyTexts(ControlsOptionsPage& page) {
    for (size_t i = 0; i < page.functionKeyFields.size(); ++i) {
        // Field i belongs to the stored text i places after the first CTRL text, with the ALT
        // texts following on.
        const int32_t index = kFirstCtrlFunctionKeyText + static_cast<int32_t>(i);
        auto& field = page.functionKeyFields[i];
        auto& shown = page.functionKeyShown[i];
        // A typed text is looked for first, so if the field and the stored text both changed since
        // the last call, the typed one wins and replaces the stored one.
        if (std::strcmp(field.data(), shown.data()) != 0) {
            SetFunctionKeyText(index, field.data(), ORIGIN_FUNCTION_KEY);
            shown = field;
        } else if (std::strcmp(FunctionKeyTextAt(index), shown.data()) != 0) {
            // Also loads the texts to begin with: field and shown both start empty, so the first
            // call finds no typed text and copies every stored text that is not empty. Both must
            // be set together, or the next call would take the difference for typing.
            std::snprintf(shown.data(), shown.size(), "%s", FunctionKeyTextAt(index));
            field = shown;
        }
    }
}

void AddFunctionKeyField(ControlsOptionsPage& page, int32_t control, float y) {
    // Valid from CONTROL_CTRL_F1 up, as a lower control would give an index below 0. The field has
    // no callback: SyncFunctionKeyTexts finds what was typed by comparing.
    char* text = page.functionKeyFields[static_cast<size_t>(control - CONTROL_CTRL_F1)].data();
    AddPlainControl(&page, kKeyX1, y, kNameX1, y + kRowHeight, text, text,
                    static_cast<int32_t>(kFunctionKeyTextSize), ControlScreenName(page, control),
                    CTL_TEXT_FIELD, &g_interfaceColours.textString, nullptr);
}

void AddAssignmentRow(ControlsOptionsPage& page, int32_t control, float y) {
    auto& colours = g_interfaceColours;
    // Looked up each frame, so pressing a key or button lights the name of its control and shows
    // whether the assignment works.
    RgbColour* held = IsControlDown(control, true) ? &colours.textSelected : &colours.textUnselected;
    if (WheelControls()) AddButtonColumn(page, control, y);
    if (control >= kKeyableControlCount) {
        AddControl(nullptr, kKeyX0, y, kKeyX1, y + kRowHeight, {}, ControlScreenName(page, control), -1, {},
                   CTL_STRIP_TEXT, held, nullptr);
        AddFunctionKeyField(page, control, y);
        // Function-key controls end here: they have a text to edit where the others have a key to
        // capture.
        return;
    }
    auto& keyText = page.keyTexts[static_cast<size_t>(control)];
    std::snprintf(keyText.data(), keyText.size(), "%s",
                  KeyNameForCode(g_drivingControls.controls[static_cast<size_t>(control)].key).c_str());
    RgbColour* keyStyle = control == page.pendingKeyControl ? &colours.textSelected : &colours.textUnselected;
    AddControl(&page, kKeyX0, y, kKeyX1, y + kRowHeight, control, keyText.data(), {}, {}, CTL_BUTTON,
               keyStyle, StartKeyCapture);
    AddControl(nullptr, kKeyX1, y, kNameX1, y + kRowHeight, {}, kControlNames[control], -1, {},
               CTL_STRIP_TEXT, held, nullptr);
}

// The control a controller button is assigned to, else -1.
int32_t ControlOfButton(int32_t button) {
    // Gives the first match in table order, so of two controls with the same button only the one
    // with the lower number is named.
    for (int32_t control = 0; control < kDrivingControlCount; ++control)
        if (g_drivingControls.controls[static_cast<size_t>(control)].button == button) return control;
    return kNoControl;
}

// The controller buttons held now (at most 8), each with its control.
void AddPressedButtons(ControlsOptionsPage& page) {
    auto& colours = g_interfaceColours;
    const int32_t inUse = std::min(g_controllerTables.buttonBytesInUse, kControllerButtonBytes);
    float y = -0.05f;
    int32_t listed = 0;
    // Buttons are listed from the lowest number up, and those held beyond the eighth are left out.
    for (int32_t button = 0; button < inUse && listed < kPressedButtonRows; ++button) {
        if (g_controllerTables.buttons[static_cast<size_t>(button)] == 0) continue;
        AddPlainControl(nullptr, 0.2f, y, 0.3f, y + kRowHeight, button, "%d", {}, {}, CTL_INT_BUTTON,
                        &colours.textSelected, nullptr);
        const int32_t control = ControlOfButton(button);
        // A button without a control still shows its number, which lets the driver find out which
        // one it is.
        if (control != kNoControl)
            AddControl(nullptr, 0.3f, y, 0.55f, y + kRowHeight, {}, ControlScreenName(page, control), {}, {},
                       CTL_TEXT_NO_BOX, &colours.textUnselected, nullptr);
        y += kRowHeight;
        ++listed;
    }
}

void AddAssignmentPanel(ControlsOptionsPage& page) {
    AddControl(nullptr, kKeyX0, -0.05f, kKeyX1, 0.0f, {}, &msg::ControlsKeyboardHeader, -1, {},
               CTL_STRIP_TEXT, &g_interfaceColours.titleGrey, nullptr);
    if (WheelControls())
        AddControl(nullptr, kNameX1, -0.05f, kButtonX1, 0.0f, {}, &msg::ControlsWheelButtonsHeader, -1, {},
                   CTL_STRIP_TEXT, &g_interfaceColours.titleGrey, nullptr);
    // Relies on AddSubTabs having run in this frame, as it keeps subTab within the table.
    const ControlRange range = kSubTabControls[page.subTab];
    float y = 0;
    for (int32_t control = range.first; control <= range.last; ++control) {
        // The test needs the steering controls to be the first in the control table, up to
        // CONTROL_STEER_SLOW. A skipped control does not move y, so the list starts at the top
        // without gaps.
        if (control <= CONTROL_STEER_SLOW && !SteeringKeysShown()) continue;
        AddAssignmentRow(page, control, y);
        y += kRowHeight;
    }
    // Of the tabs that come here this leaves out only the shifter tab, as the axes tab has its own
    // panel.
    if (WheelControls() && page.subTab <= 3) AddPressedButtons(page);
}

constexpr const char* const* kAxisFunctionNames[kAxisFunctionCount] = {
    &msg::AxisFunction0, &msg::AxisFunction1, &msg::AxisFunction2, &msg::AxisFunction3,
    &msg::AxisFunction4, &msg::AxisFunction5, &msg::AxisFunction6, &msg::AxisFunction7,
    &msg::AxisFunction8, &msg::AxisFunction9, &msg::AxisFunction10};
constexpr const char* const* kAxisNames[kAxisIds] = {&msg::AxisName0, &msg::AxisName1, &msg::AxisName2,
                                                     &msg::AxisName3, &msg::AxisName4, &msg::AxisName5,
                                                     &msg::AxisName6, &msg::AxisName7};
// Must equal the number of texts in kForceDeviceTexts, because the row is told to offer up to this
// many.
constexpr int32_t kMaxListedForceDevices = 7;
constexpr float kMinMouseAxisFactor = 1;
constexpr float kMaxMouseAxisFactor = 20;
constexpr uint32_t kAxisBarLowColour = 0xFFB4B43C;
constexpr uint32_t kAxisBarHighColour = 0xFF3C3CC8;

// The pedal functions the throttle / brake setting reads; the shifter's
// position only with the two-axis shifter.
bool AxisFunctionShown(int32_t function) {
    // Decides only what is listed. A function that is hidden keeps its axis and has it again when
    // the setting goes back.
    const int32_t pedals = g_drivingControls.pedalMode;
    switch (function) {
    case AXIS_COMBINED:
        return pedals == PEDALS_COMBINED;
    case AXIS_THROTTLE:
    case AXIS_BRAKE:
        return pedals == PEDALS_SEPARATE;
    case AXIS_SHIFT_X:
    case AXIS_SHIFT_Y:
        return g_driverProfile.gearShiftMode == 3;
    default:
        return true;
    }
}

void StartAxisCapture(Screen* screen, const ControlWord&, const ControlWord& function) {
    // Takes no snapshot, since moving an axis does not choose it. The wait ends with a click on an
    // axis, with Delete, Enter or Escape, or with a change of tab.
    PageOf(screen).pendingAxisFunction = function.As<int32_t>();
    PlayInterfaceSound(kCaptureSound);
}

void AssignPendingAxis(Screen* screen, const ControlWord&, const ControlWord& axis) {
    ControlsOptionsPage& page = PageOf(screen);
    // The value is the position of an axis record or one of the two mouse axis numbers. It has to
    // be assigned before the pending function is cleared on the next line.
    AssignAxis(page.pendingAxisFunction, axis.As<int32_t>());
    page.pendingAxisFunction = kNoControl;
}

void ToggleAxisInvert(Screen*, const ControlWord&, const ControlWord& function) {
    g_drivingControls.axes[static_cast<size_t>(function.As<int32_t>())].invert ^= 1;
}

// The range becomes symmetric round where the axis rests now, as wide as
// its nearer end allows.
void CentreAxisCalibration(Screen*, const ControlWord&, const ControlWord& index) {
    AxisCalibration& axis = g_controllerTables.axes[static_cast<size_t>(index.As<int32_t>())];
    // For example, a range of -1000 to 600 with the axis resting at 200 has 1200 below and 400
    // above; half becomes 400 and the new range is -200 to 600. With the rest position inside the
    // old range the new one never reaches beyond it, so the narrowing casts lose nothing.
    const int32_t half = std::min(axis.raw - axis.minimum, axis.maximum - axis.raw);
    axis.minimum = static_cast<int16_t>(axis.raw - half);
    axis.maximum = static_cast<int16_t>(axis.raw + half);
}

// 0 / 1: the mouse X factor down / up, 2 / 3 the Y factor; a whole step with
// the right button, a tenth with the left.
void StepMouseAxisFactor(Screen*, const ControlWord& click, const ControlWord& which) {
    const int32_t step = which.As<int32_t>();
    // Even numbers step down and odd ones up, which is why AddMouseAxisRow is given 0 for X and 2
    // for Y and adds 1 for its second button.
    float& factor = step < 2 ? g_controllerOptions.mouseScaleX : g_controllerOptions.mouseScaleY;
    const float amount = (click.As<int32_t>() & KEYSTATE_MOUSE_RIGHT) != 0 ? 1.0f : 0.1f;
    // From 1.5 a step up gives 1.6 with the left button and 2.5 with the right. At a limit the
    // factor stays where it is: a whole step down from 1.5 gives 1 and not 0.5.
    factor =
        std::clamp(factor + (step % 2 == 0 ? -amount : amount), kMinMouseAxisFactor, kMaxMouseAxisFactor);
}

void RecalibrateAxes(Screen*, const ControlWord&, const ControlWord&) {
    // The lock buttons show this same flag, so recalibrating also turns the lock off.
    g_controllerTables.axesCalibrated = 0;
    ResetAxisCalibration(1);
}

void SetCalibrationLock(Screen* page, const ControlWord&, const ControlWord& locked) {
    // Locking and unlocking both write the file. If that fails the new state still holds in
    // memory, and the message only says that it was not stored.
    g_controllerTables.axesCalibrated = locked.As<int32_t>();
    if (!SaveCalibrationFile()) ShowScreenMessagePair(page, msg::CouldNotCreateFile, kCalibrationPath);
}

const char* AssignedAxisText(ControlsOptionsPage& page, int32_t function) {
    const int32_t axis = g_drivingControls.axes[static_cast<size_t>(function)].axis;
    // The mouse axes are tested before the test for negative numbers, so they are recognised
    // whatever values their constants have.
    if (axis == kMouseAxisX) return msg::ControlsMouseX;
    if (axis == kMouseAxisY) return msg::ControlsMouseY;
    if (axis < 0) return msg::ControlsAxisNone;
    auto& text = page.axisTexts[static_cast<size_t>(function)];
    std::snprintf(text.data(), text.size(), msg::ControlsAxisNumber, axis);
    return text.data();
}

// The functions, each with its axis and invert flag; a click on a name
// waits for an axis to be clicked in the axis column.
void AddAxisFunctions(ControlsOptionsPage& page, float& y) {
    // y comes in as the top of the list and goes back as the first free row, where AddAxesPanel
    // puts the force feedback rows.
    auto& colours = g_interfaceColours;
    const bool pending = page.pendingAxisFunction != kNoControl;
    if (pending) {
        std::snprintf(page.axisPromptText.data(), page.axisPromptText.size(), msg::ControlsAxisPrompt,
                      *kAxisFunctionNames[page.pendingAxisFunction]);
        AddControl(nullptr, -0.65f, 0.85f, 0.65f, 0.95f, {}, page.axisPromptText.data(), {}, {},
                   CTL_PARAM_BUTTON, &colours.bigText, nullptr);
    } else {
        AddControl(nullptr, -0.45f, -0.05f, 0.15f, 0.0f, {}, &msg::ControlsSelectFunction, {}, {},
                   CTL_PARAM_BUTTON, &colours.titleGrey, nullptr);
    }
    for (int32_t function = 0; function < kAxisFunctionCount; ++function) {
        if (!AxisFunctionShown(function)) continue;
        RgbColour* style =
            function == page.pendingAxisFunction ? &colours.textSelected : &colours.textUnselected;
        // While a function waits, the names have no callback, so another cannot be chosen until
        // the wait is over. Without a waiting function it is the axis column that has none.
        AddControl(&page, -0.45f, y, -0.15f, y + kRowHeight, function, kAxisFunctionNames[function], {}, {},
                   CTL_BUTTON, style, pending ? nullptr : StartAxisCapture);
        AddControl(nullptr, -0.15f, y, 0.0f, y + kRowHeight, {}, AssignedAxisText(page, function), -1, {},
                   CTL_STRIP_TEXT, &colours.textUnavailable, nullptr);
        AddControl(&page, 0.0f, y, 0.15f, y + kRowHeight,
                   static_cast<int32_t>(g_drivingControls.axes[static_cast<size_t>(function)].invert),
                   &msg::ControlsInvert, function, {}, CTL_INT_BUTTON, &colours.textUnselected,
                   ToggleAxisInvert);
        y += kRowHeight;
    }
}

const char* const* const kControlsOffOn[] = {&msg::ButtonNo, &msg::ButtonYes};
constexpr const char* kForceDeviceNumbers[kMaxListedForceDevices] = {"1", "2", "3", "4", "5", "6", "7"};
constexpr const char* const* kForceDeviceTexts[kMaxListedForceDevices] = {
    &kForceDeviceNumbers[0], &kForceDeviceNumbers[1], &kForceDeviceNumbers[2], &kForceDeviceNumbers[3],
    &kForceDeviceNumbers[4], &kForceDeviceNumbers[5], &kForceDeviceNumbers[6]};

void AddForceFeedbackRows(ControlsOptionsPage& page, float y) {
    auto& options = g_controllerOptions;
    AddOptionChoiceRow(&page, msg::ControlsForceFeedback, y, &options.forceFeedbackOn, 2, kControlsOffOn,
                       RequestInputReinit, nullptr, 0);
    const int32_t devices = std::min(ForceFeedbackDeviceCount(), kMaxListedForceDevices);
    // With one device or none there is nothing to choose, so neither device row appears.
    if (devices > 1) {
        if (options.forceFeedbackOn != 0)
            AddOptionChoiceRow(&page, msg::ControlsForceDevice, y += kRowHeight, &options.steerForceDevice,
                               devices, kForceDeviceTexts, nullptr, nullptr, 0);
        // Only the two-axis shifter of mode 3 has a force device of its own to choose.
        if (g_driverProfile.gearShiftMode == 3)
            AddOptionChoiceRow(&page, msg::ControlsShiftForceDevice, y += kRowHeight,
                               &options.shiftForceDevice, devices, kForceDeviceTexts, nullptr, nullptr, 0);
    }
    AddOptionChoiceRow(&page, msg::ControlsRemoveDeadZones, y += kRowHeight, &options.noDeadZone, 2,
                       kControlsOffOn, RequestInputReinit, nullptr, 0);
}

// A mouse axis's row: its button and its factor between minus and plus.
void AddMouseAxisRow(ControlsOptionsPage& page, float y, float height, int32_t axis, const char* const* name,
                     float* factor, int32_t firstStep, ControlCallback assign) {
    auto& colours = g_interfaceColours;
    AddControl(&page, 0.5f, y, 0.8f, y + height, axis, name, {}, {}, CTL_BUTTON, &colours.textUnselected,
               assign);
    AddPlainControl(&page, 0.8f, y, 0.85f, y + height, firstStep, "\x8B", {}, {}, CTL_BUTTON,
                    &colours.textUnselected, StepMouseAxisFactor);
    // Takes the factor's value just to show it; the buttons on both sides change it through
    // StepMouseAxisFactor.
    AddPlainControl(nullptr, 0.85f, y, 0.95f, y + height, *factor, "\xD7 %.1f", {}, {}, CTL_FLOAT_BUTTON,
                    &colours.textUnselected, nullptr);
    AddPlainControl(&page, 0.95f, y, 1.0f, y + height, firstStep + 1, "\x9B", {}, {}, CTL_BUTTON,
                    &colours.textUnselected, StepMouseAxisFactor);
}

// Recalibration, the lock, then the mouse and every axis record: a click
// on one assigns it to the function waiting for an axis; "C" centres its
// range; the bar shows where it stands.
void AddAxisColumn(ControlsOptionsPage& page) {
    auto& colours = g_interfaceColours;
    auto& tables = g_controllerTables;
    const int32_t count = std::clamp(tables.axisCount, 0, kMaxAxisRecords);
    const float h = kRowHeight;
    // Sets the column so that its list ends at 0.85. The header, the two mouse rows and the
    // records need count + 3 rows, and the recalibration and lock rows with their gap take 2.5
    // more above. With 20 records the header is at -0.3 and the column starts at -0.425; with 8
    // the header stays at -0.05, level with the other headers. The start never goes above -0.75.
    float y = std::max(std::min(0.85f - static_cast<float>(count + 3) * h, -0.05f) - 2.5f * h, -0.75f);
    AddControl(&page, 0.5f, y, 0.8f, y + h, {}, &msg::ControlsRecalibrate, {}, {}, CTL_BUTTON,
               &colours.textUnselected, RecalibrateAxes);
    y += h;
    const bool locked = tables.axesCalibrated != 0;
    AddControl(&page, 0.5f, y, 0.65f, y + h, 1, &msg::ControlsCalibrationLock, {}, {}, CTL_BUTTON,
               locked ? &colours.textSelected : &colours.textUnselected, SetCalibrationLock);
    AddControl(&page, 0.65f, y, 0.8f, y + h, 0, &msg::ControlsCalibrationUnlock, {}, {}, CTL_BUTTON,
               locked ? &colours.textUnselected : &colours.textSelected, SetCalibrationLock);
    y += 1.5f * h;
    AddControl(nullptr, 0.5f, y, 1.0f, y + h, {}, &msg::ControlsAvailableAxes, -1, {}, CTL_STRIP_TEXT,
               &colours.titleGrey, nullptr);
    y += h;
    const float rows = static_cast<float>(count + 2);
    // From 27 records on the column cannot start high enough, and the rows shrink to fit: 32
    // records would leave 1.425 for 34 rows, about 0.042 each.
    const float rowHeight = y + rows * h > 0.85f ? (0.85f - y) / rows : h;
    // Without a function waiting, clicks on the axes do nothing.
    const ControlCallback assign = page.pendingAxisFunction != kNoControl ? AssignPendingAxis : nullptr;
    AddMouseAxisRow(page, y, rowHeight, kMouseAxisX, &msg::ControlsMouseX, &g_controllerOptions.mouseScaleX,
                    0, assign);
    AddMouseAxisRow(page, y += rowHeight, rowHeight, kMouseAxisY, &msg::ControlsMouseY,
                    &g_controllerOptions.mouseScaleY, 2, assign);
    for (int32_t index = 0; index < count; ++index) {
        y += rowHeight;
        const AxisCalibration& axis = tables.axes[static_cast<size_t>(index)];
        AddPlainControl(nullptr, 0.5f, y, 0.55f, y + rowHeight, index, "%d", {}, {}, CTL_INT_TEXT,
                        &colours.textUnselected, nullptr);
        // Keeps an id outside the table of names from reading past it; such an axis is shown with
        // the nearest name.
        const int32_t id = std::clamp<int32_t>(axis.id, 0, kAxisIds - 1);
        // The value is the record's position and not its id, as two controllers can both have an
        // axis with the same id.
        AddControl(&page, 0.55f, y, 0.75f, y + rowHeight, index, kAxisNames[id], {}, {}, CTL_BUTTON,
                   &colours.textUnselected, assign);
        AddPlainControl(&page, 0.75f, y, 0.8f, y + rowHeight, index, "C", {}, {}, CTL_BUTTON,
                        &colours.textUnselected, CentreAxisCalibration);
        // Maps the raw position from -1000 to 1000 onto 0.8 to 1.0, so 0 is at 0.9 and 500 at
        // 0.95. It is limited first so that the bar stays in its column. The calibrated range
        // plays no part here.
        const float split =
            0.8f + static_cast<float>(std::clamp<int32_t>(axis.raw, -1000, 1000) + 1000) * 0.0001f;
        const float barY = y + rowHeight / 2 - 0.01f;
        AddControl(nullptr, 0.8f, barY, split, barY + 0.02f, kAxisBarLowColour, {}, {}, {}, CTL_FILLED_RECT,
                   nullptr, nullptr);
        AddControl(nullptr, split, barY, 1.0f, barY + 0.02f, kAxisBarHighColour, {}, {}, {}, CTL_FILLED_RECT,
                   nullptr, nullptr);
    }
}

void AddAxesPanel(ControlsOptionsPage& page) {
    float y = 0;
    AddAxisFunctions(page, y);
    // AddAxisFunctions has moved y by the number of functions it listed, so these rows follow
    // directly with half a row between.
    AddForceFeedbackRows(page, y + kRowHeight / 2);
    AddAxisColumn(page);
}

void AddReservedKeyList() {
    auto& colours = g_interfaceColours;
    // The two headings and 27 texts take 29 rows and end at 0.7, above the capture prompt that
    // begins at 0.85.
    float y = -0.75f;
    auto add = [&y](const void* text, RgbColour* style) {
        AddControl(nullptr, kReservedX0, y, kReservedX1, y + kRowHeight, {},
                   static_cast<const char* const*>(text), {}, {}, CTL_TEXT_RIGHT, style, nullptr);
        y += kRowHeight;
    };
    add(&msg::ControlsReservedKeys, &colours.textSelected);
    for (const char* const* text : kReservedKeyTexts) add(text, &colours.textUnselected);
    add(&msg::ControlsShiftPlus, &colours.textSelected);
    for (const char* const* text : kShiftKeyTexts) add(text, &colours.textUnselected);
}

void AddCapturePrompt(ControlsOptionsPage& page) {
    // Called only with a capture pending; without one, ControlScreenName would be given kNoControl
    // as an index. If it is not the key, it must be the button.
    const bool key = page.pendingKeyControl != kNoControl;
    std::snprintf(page.promptText.data(), page.promptText.size(), msg::ControlsCapturePrompt,
                  key ? msg::ControlsCaptureKey : msg::ControlsCaptureButton,
                  ControlScreenName(page, key ? page.pendingKeyControl : page.pendingButtonControl));
    AddControl(nullptr, -0.65f, 0.85f, 0.65f, 0.95f, {}, page.promptText.data(), {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, nullptr);
}

// The steering input as the car would take it: the mouse's distance from the
// middle (with its centre reduction), or the steering axis.
float SteeringGaugeInput() {
    const DrivingControls& controls = g_drivingControls;
    // The axis value is turned round to agree with the mouse branch below, where a pointer left of
    // the middle gives a positive input.
    if (WheelControls()) return -controls.values.steer;
    // Avoids dividing by 0 while the width of the pointer's area is not known.
    if (controls.pointerWidth <= 0) return 0;
    const float half = static_cast<float>(controls.pointerWidth) / 2;
    const float v = (half - static_cast<float>(controls.pointerX)) / half;
    const float k = g_settings.mouseNonLinear;
    // Mixes the straight input with its cube. With k at 0.5 an input of 0.5 becomes 0.25 + 0.0625
    // = 0.3125, so the middle is softer, while 0, 1 and -1 stay as they are.
    return k != 0 ? (1 - k) * v + k * v * v * v : v;
}

// Each pedal from its button (held or not) or its axis, as it is set up.
void DrawControlsPedalBars(const ControlsOptionsPage& page) {
    const DrivingControls& controls = g_drivingControls;
    auto pedal = [](bool onButton, int32_t control, float axisValue) {
        // A pedal on a button is shown either full or empty; the button rate setting is not
        // applied here.
        if (!onButton) return axisValue;
        return IsControlDown(control, false) ? 1.0f : 0.0f;
    };
    const bool pedalsOnButtons = controls.pedalMode == PEDALS_KEYS;
    DrawPedalBars(pedal(controls.handbrakeOnKey != 0, CONTROL_HANDBRAKE, controls.values.handbrake),
                  pedal(controls.clutchOnKey != 0, CONTROL_CLUTCH, controls.values.clutch),
                  pedal(pedalsOnButtons, CONTROL_BRAKE, controls.values.brake),
                  pedal(pedalsOnButtons, CONTROL_THROTTLE, controls.values.throttle),
                  page.firstRun ? 0.75f : 1.0f, kMeterBottom);
}

// The first run leaves the files to its end; the function-key texts are
// written in any case.
void CloseControlsPage(ControlsOptionsPage* page) {
    if (!page->firstRun) {
        SaveSettingsClosingPage();
        SaveControlsClosingPage();
    }
    // The message is given no parent screen, since this page is deleted on the next line.
    if (!SaveFunctionKeyMessages())
        ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, kQuickMessagesPath);
    // The pointer is dead from here on, so the frame returns null at once after this call.
    delete page;
}

Screen* ControlsOptionsFrame(Screen* screen) {
    auto* page = static_cast<ControlsOptionsPage*>(screen);
    if (!page->alive) {
        // The other machines learn of changed controls; while the store is
        // full or a guest is being admitted the page waits a frame.
        if (page->changed && SendLocalPlayerChange() == LocalPlayerChange::HELD_BACK) return page;
        // Takes over a text typed since the last frame; it has to come before the texts are saved.
        SyncFunctionKeyTexts(*page);
        CloseControlsPage(page);
        return nullptr;
    }
    RunSubScreen(page);
    // While blocked, the page adds no rows and scans no input, so a capture that is waiting simply
    // goes on waiting.
    if (ScreenIsBlocked(page)) return page;
    // Runs before the rows are added, so that the fields show the stored texts from the first
    // frame on.
    SyncFunctionKeyTexts(*page);
    if (page->pendingKeyControl != kNoControl) ScanKeyCapture(*page);
    // ScanKeyCapture may just have put up a message, and the page then adds nothing more in this
    // frame.
    if (page->subScreen != nullptr) return page; // the reserved key's text
    if (page->pendingButtonControl != kNoControl) ScanButtonCapture(*page);
    page->gauge.valueA = SteeringGaugeInput() * kGaugeFullScale;
    const bool plainBackground = TopFrameBackgroundMode() == 0;
    // The prompt is shown whatever the background, the gauge only on a plain one and never
    // together with the prompt.
    if (CapturePending(*page))
        AddCapturePrompt(*page);
    else if (plainBackground)
        DrawSteeringMeter(page->gauge, kMeterBottom);
    BeginOptionPage(msg::OptionsTitleControls, kControlsLayout);
    AddControlTypeButtons(*page);
    AddControllerInformation(*page);
    if (WheelControls())
        AddWheelRows(*page);
    else
        AddMouseKeyboardRows(*page);
    // Must come before subTab is read below, as it puts a tab that is no longer offered back to 0.
    AddSubTabs(*page);
    if (page->subTab == kTabAxes) {
        AddAxesPanel(*page);
    } else {
        // The wait can only be seen and finished on the axes tab. Left standing, it would keep
        // swallowing every key in ControlsOptionsKeys.
        page->pendingAxisFunction = kNoControl;
        AddAssignmentPanel(*page);
        AddReservedKeyList();
    }
    if (WheelControls() && plainBackground) DrawControlsPedalBars(*page);
    return page;
}

void ControlsOptionsKeys(Screen* screen, int32_t key) {
    ControlsOptionsPage& page = PageOf(screen);
    // The order of the tests decides who gets the key: a waiting axis function first, then a
    // capture, and only then the page's own keys. The first two swallow every key, so an Escape
    // that ends a wait does not close the page as well.
    if (page.pendingAxisFunction != kNoControl) {
        if (key == KEY_DELETE)
            g_drivingControls.axes[static_cast<size_t>(page.pendingAxisFunction)].axis = kNoInput;
        // Delete has already taken the axis off above; Enter and Escape leave the assignment as it
        // was.
        if (key == KEY_DELETE || key == kVkEnter || key == kVkEscape) page.pendingAxisFunction = kNoControl;
        return;
    }
    if (CapturePending(page)) {
        if (key == KEY_DELETE) {
            // The capture is for a key or for a button, so if no key is pending the button is the
            // one to take off.
            if (page.pendingKeyControl != kNoControl)
                g_drivingControls.controls[static_cast<size_t>(page.pendingKeyControl)].key = kNoInput;
            else
                g_drivingControls.controls[static_cast<size_t>(page.pendingButtonControl)].button = kNoInput;
        }
        if (key == KEY_DELETE || key == kVkEnter || key == kVkEscape)
            page.pendingKeyControl = page.pendingButtonControl = kNoControl;
        return;
    }
    // Stands below the captures, so that assigning and cancelling still work during the first run.
    if (page.firstRun) return;
    switch (key) {
    case kVkEnter:
    case kVkEscape:
        // Saving and deleting are left to ControlsOptionsFrame, which does both once the page is
        // no longer alive.
        CloseScreen(screen);
        break;
    case 'H':
        g_messageArea.showHistory ^= 1;
        break;
    case 'T':
        OpenChatEntry(screen, nullptr);
        break;
    case kVkDivide:
    case kVkSlash:
        OpenChatEntry(screen, "/");
        break;
    default:
        break;
    }
}

// A key or button capture holds the mouse back, so no other slot is clicked meanwhile.
void ControlsOptionsMouse(Screen* screen, const MouseState& mouse) {
    if (!CapturePending(PageOf(screen))) HandleControlMouse(screen, mouse);
}

} // namespace

// The caller must not delete the page: it deletes itself in its frame function, which then returns
// null.
Screen* CreateControlsOptionsPage(Screen* parent, int32_t firstRun) {
    auto* page = new ControlsOptionsPage;
    // Set before the page becomes the current screen, so its first frame already goes by it.
    page->firstRun = firstRun;
    InitScreen(page, parent, ControlsOptionsFrame, ControlsOptionsKeys, ControlsOptionsMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv
