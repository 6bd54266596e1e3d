#include "ui/controls_options_page.h"

#include "core/keys.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/screen.h"
#include "core/settings.h"
#include "net/replay/spr_recorder.h"
#include "race/driver_profile.h"
#include "race/quick_messages.h"
#include "sound/interface_sounds.h"
#include "ui/chat_entry.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/settings_saving.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/driving_controls.h"
#include "vehicle/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace qv {

namespace {

constexpr int32_t kControlsLayout = 6;
constexpr int32_t kNoControl = -1;
constexpr int32_t kCaptureSound = 2;
constexpr int32_t kTabAxes = 4;
constexpr float kRowHeight = 0.05f;
constexpr float kKeyX0 = -0.65f;
constexpr float kKeyX1 = -0.4f;
constexpr float kNameX1 = -0.1f;
constexpr float kButtonX1 = 0.15f;
constexpr int32_t kPressedButtonRows = 8;
constexpr float kReservedX0 = 0.35f;
constexpr float kReservedX1 = 0.95f;

// The names of the controls that take keys, in their table order.
constexpr const char* const* kControlNames[kKeyableControlCount] = {
    &msg::ControlName0,  &msg::ControlName1,  &msg::ControlName2,  &msg::ControlName3,  &msg::ControlName4,
    &msg::ControlName5,  &msg::ControlName6,  &msg::ControlName7,  &msg::ControlName8,  &msg::ControlName9,
    &msg::ControlName10, &msg::ControlName11, &msg::ControlName12, &msg::ControlName13, &msg::ControlName14,
    &msg::ControlName15, &msg::ControlName16, &msg::ControlName17, &msg::ControlName18, &msg::ControlName19,
    &msg::ControlName20, &msg::ControlName21, &msg::ControlName22, &msg::ControlName23, &msg::ControlName24,
    &msg::ControlName25, &msg::ControlName26, &msg::ControlName27, &msg::ControlName28,
};

constexpr const char* const* kSubTabNames[] = {&msg::ControlsTabButtons1, &msg::ControlsTabButtons2,
                                               &msg::ControlsTabCtrl,     &msg::ControlsTabAlt,
                                               &msg::ControlsTabAxes,     &msg::ControlsTabShifter};

// The keys the game keeps for itself, listed beside the assignments (the
// first thirteen are also refused by the key capture).
constexpr const char* const* kReservedKeyTexts[] = {
    &msg::ReservedKey1, &msg::ReservedKey2, &msg::ReservedKey4, &msg::ReservedKeyComma, &msg::ReservedKeyPeriod,
    &msg::ReservedKeyTab, &msg::ReservedKeyHome, &msg::ReservedKeyT, &msg::ReservedKeyP, &msg::ReservedKeyH,
    &msg::ReservedKeyV, &msg::ReservedKeyF, &msg::ReservedKeyN};
constexpr const char* const* kShiftKeyTexts[] = {
    &msg::ShiftKeyHorn,       &msg::ShiftKeyGearMode,  &msg::ShiftKeyControllers, &msg::ShiftKeySound,
    &msg::ShiftKeySoundOnOff, &msg::ShiftKeyMirror,    &msg::ShiftKeyHideText,    &msg::ShiftKeyUserView,
    &msg::ShiftKeySkipTune,   &msg::ShiftKeyShowMouse, &msg::ShiftKeyDriverView,  &msg::ShiftKeySlowReplay,
    &msg::ShiftKeyFastReplay, &msg::ShiftKeyWindow};

struct ControlRange {
    int32_t first, last;
};
// The controls each sub-tab lists; the axes tab lists none.
constexpr ControlRange kSubTabControls[] = {
    {0, 11}, {12, 20}, {CONTROL_CTRL_F1, CONTROL_CTRL_F1 + 11}, {CONTROL_ALT_F1, CONTROL_ALT_F1 + 11}, {0, -1}, {21, 28}};

struct ControlsOptionsPage : Screen {
    int32_t firstRun = 0;
    int32_t subTab = 0;
    int32_t pendingKeyControl = kNoControl;
    int32_t pendingButtonControl = kNoControl;
    std::array<uint8_t, kKeyStateSize> keySnapshot{};
    std::array<uint8_t, kControllerButtonBytes> buttonSnapshot{};
    std::array<char, 128> promptText{};
    std::array<char, 48> controllerText{};
    int32_t autoGear = 0; // the profile's auto gear shift, as the cycle row edits it
    std::array<std::array<char, 32>, kDrivingControlCount> keyTexts{};
    std::array<std::array<char, 32>, kDrivingControlCount> buttonTexts{};
    std::array<std::array<char, 32>, kDrivingControlCount> functionKeyNames{};
};

ControlsOptionsPage& PageOf(Screen* screen) {
    return *static_cast<ControlsOptionsPage*>(screen);
}

bool WheelControls() {
    return g_settings.controlType == 1;
}

// With the mouse / keyboard 2 sub-tabs; with a wheel the function keys and
// the axes too, and the gears with the shifter.
int32_t SubTabCount() {
    if (!WheelControls()) return 2;
    return g_driverProfile.gearShiftMode == 2 ? 6 : 5;
}

// The steering keys are of no use with a wheel or with mouse steering.
bool SteeringKeysShown() {
    return !WheelControls() && g_settings.steerKb != 0;
}

// What the capture makes of a key-table entry that changed.
enum KeyJudgement { KEY_PASSED_OVER, KEY_RESERVED, KEY_ASSIGNABLE };

KeyJudgement JudgeKey(int32_t code, const char** reservedText) {
    // The key table holds virtual keys: comma and period are named by their
    // characters, and the entries at those characters' codes are other keys.
    int32_t character = code;
    if (code == ',' || code == '.') character = 0;
    if (code == kVkComma) character = ',';
    if (code == kVkPeriod) character = '.';
    // Escape cancels a capture through the keys, so it is never refused with a text.
    if (code != kVkEscape && character != 0) {
        *reservedText = ReservedKeyMessage(character);
        if (*reservedText != nullptr) return KEY_RESERVED;
    }
    const bool assignable = code < 6 || code == kVkSpace || (code >= '0' && code <= '9') ||
                            (code >= 'A' && code <= 'Z') || (code >= KEY_UP && code <= KEY_PAGE_DOWN);
    return assignable ? KEY_ASSIGNABLE : KEY_PASSED_OVER;
}

// The first key that changed since the capture began: a reserved one is
// refused with its text, an assignable one assigned; either ends the capture.
void ScanKeyCapture(ControlsOptionsPage& page) {
    for (int32_t code = 0; code < kKeyStateSize; ++code) {
        if (g_keys.keyDown[static_cast<size_t>(code)] == page.keySnapshot[static_cast<size_t>(code)]) continue;
        const char* reservedText = nullptr;
        switch (JudgeKey(code, &reservedText)) {
        case KEY_RESERVED:
            page.pendingKeyControl = kNoControl;
            ShowScreenMessage(&page, reservedText);
            return;
        case KEY_ASSIGNABLE:
            AssignKey(page.pendingKeyControl, code);
            page.pendingKeyControl = kNoControl;
            return;
        case KEY_PASSED_OVER:
            break;
        }
    }
}

// The first controller button that changed since the capture began becomes
// the control's; the function-key buttons' memory is made "held", so the
// button just pressed sends no function key.
void ScanButtonCapture(ControlsOptionsPage& page) {
    const int32_t inUse = std::min(g_controllerTables.buttonBytesInUse, kControllerButtonBytes);
    for (int32_t button = 0; button < inUse; ++button) {
        const auto i = static_cast<size_t>(button);
        if (g_controllerTables.buttons[i] == page.buttonSnapshot[i]) continue;
        AssignButton(page.pendingButtonControl, button);
        g_drivingControls.functionButtonsHeld.fill(0x80);
        page.pendingButtonControl = kNoControl;
        return;
    }
}

bool CapturePending(const ControlsOptionsPage& page) {
    return page.pendingKeyControl != kNoControl || page.pendingButtonControl != kNoControl;
}

const char* ControlScreenName(ControlsOptionsPage& page, int32_t control) {
    if (control < kKeyableControlCount) return *kControlNames[control];
    auto& name = page.functionKeyNames[static_cast<size_t>(control)];
    if (control < CONTROL_ALT_F1)
        std::snprintf(name.data(), name.size(), msg::ControlCtrlF, control - CONTROL_CTRL_F1 + 1);
    else
        std::snprintf(name.data(), name.size(), msg::ControlAltF, control - CONTROL_ALT_F1 + 1);
    return name.data();
}

void StartKeyCapture(Screen* screen, const ControlWord&, const ControlWord& control) {
    ControlsOptionsPage& page = PageOf(screen);
    page.pendingKeyControl = control.As<int32_t>();
    page.keySnapshot = g_keys.keyDown;
    PlayInterfaceSound(kCaptureSound);
}

void StartButtonCapture(Screen* screen, const ControlWord&, const ControlWord& control) {
    ControlsOptionsPage& page = PageOf(screen);
    page.pendingButtonControl = control.As<int32_t>();
    page.buttonSnapshot = g_controllerTables.buttons;
    PlayInterfaceSound(kCaptureSound);
}

// The type takes effect as the controllers restart at the end of the frame;
// a replay being recorded ends, as the driver's controls change under it.
void SetControlType(Screen* screen, const ControlWord&, const ControlWord& type) {
    g_settings.controlType = type.As<int32_t>();
    g_mainWindow.inputRestartRequest = 1;
    StopReplayRecording();
    PageOf(screen).subTab = 0;
}

// A replay being recorded ends, as the way the car is driven changes under it.
void MarkControlsChanged(Screen*, const ControlWord&, const ControlWord&) {
    StopReplayRecording();
}

void StoreAutoGear(Screen* screen, const ControlWord&, const ControlWord&) {
    g_driverProfile.autoGearShift = static_cast<uint8_t>(PageOf(screen).autoGear);
    StopReplayRecording();
}

const char* const* const kKeyboardSteerTexts[] = {&msg::ControlsMouseSteer, &msg::ControlsKeyboardNoHelp,
                                                  &msg::ControlsKeyboardStabilised};
const char* const* const kControlsNoYes[] = {&msg::SmallNo, &msg::SmallYes};

// The steering and pedal filters of the mouse and keyboard: mouse steering
// has its centre reduction, the keyboard its rates, the stabilised keyboard
// its limit too.
void AddMouseKeyboardRows(ControlsOptionsPage& page) {
    auto& settings = g_settings;
    float y = -0.75f;
    AddOptionCycleRow(&page, msg::ControlsKeyboardSteer, y, &settings.steerKb, 3, kKeyboardSteerTexts,
                      MarkControlsChanged, nullptr);
    y += kRowHeight;
    page.autoGear = g_driverProfile.autoGearShift;
    AddOptionCycleRow(&page, msg::DriverAutoGearShift, y, &page.autoGear, 2, kControlsNoYes, StoreAutoGear, nullptr);
    y += kRowHeight;
    if (settings.steerKb == 0) {
        AddOptionSliderRow(&page, msg::ControlsSteerCentreReduction, y, &settings.mouseNonLinear, 0, 1, nullptr);
        y += kRowHeight;
    } else {
        AddOptionSliderRow(&page, msg::ControlsSteerRate, y, &settings.kbSteerRate, 0, 1, nullptr);
        AddOptionSliderRow(&page, msg::ControlsReturnRate, y += kRowHeight, &settings.kbReturnRate, 0, 1, nullptr);
        AddOptionSliderRow(&page, msg::ControlsFastSteer, y += kRowHeight, &settings.kbFastMul, 1, 3, nullptr);
        AddOptionSliderRow(&page, msg::ControlsSlowSteer, y += kRowHeight, &settings.kbSlowMul, 0, 1, nullptr);
        y += kRowHeight;
        if (settings.steerKb == 2) {
            AddOptionSliderRow(&page, msg::ControlsLimitMultiplier, y, &settings.kbLimitMul, 0.4f, 1.2f, nullptr);
            y += kRowHeight;
        }
    }
    AddOptionSliderRow(&page, msg::ControlsButtonRate, y, &settings.thrBrkRate, 2, 10, nullptr);
}

void AddControlTypeButtons(ControlsOptionsPage& page) {
    const OptionRowLayout& l = CurrentRowLayout();
    auto& colours = g_interfaceColours;
    const int32_t type = g_settings.controlType;
    AddControl(&page, l.valueX0, -0.9f, l.valueX1, -0.85f, 0, &msg::ControlTypeMouse, {}, {}, CTL_BUTTON,
               type == 0 ? &colours.textSelected : &colours.textUnselected, SetControlType);
    AddControl(&page, l.valueX0, -0.85f, l.valueX1, -0.8f, 1, &msg::ControlTypeWheel, {}, {}, CTL_BUTTON,
               type == 1 ? &colours.textSelected : &colours.textUnselected, SetControlType);
}

constexpr const char* const* kControllerKinds[] = {&msg::ControllerKindUnknown, &msg::ControllerKindFirstPerson,
                                                   &msg::ControllerKindWheel,   &msg::ControllerKindFlight,
                                                   &msg::ControllerKindGamepad, &msg::ControllerKindJoystick};

// None found; the one found, by name and kind; or how many.
void AddControllerInformation(ControlsOptionsPage& page) {
    RgbColour* style = &g_interfaceColours.titleGrey;
    const int32_t count = g_controllerTables.controllerCount;
    auto line = [style](float y, ControlWord text, bool plain) {
        if (plain)
            AddPlainControl(nullptr, 0.2f, y, 0.95f, y + kRowHeight, {}, text, {}, {}, CTL_TEXT_NO_BOX, style, nullptr);
        else
            AddControl(nullptr, 0.2f, y, 0.95f, y + kRowHeight, {}, text, {}, {}, CTL_TEXT_NO_BOX, style, nullptr);
    };
    if (count == 0) {
        line(-0.9f, &msg::NoControllersDetected, false);
    } else if (count == 1) {
        const ControllerRecord& controller = g_controllerTables.controllers[0];
        line(-0.9f, controller.name, true);
        const size_t kind = controller.kind < std::size(kControllerKinds) ? controller.kind : 0;
        line(-0.85f, kControllerKinds[kind], false);
    } else {
        std::snprintf(page.controllerText.data(), page.controllerText.size(), msg::ControllersDetected, count);
        line(-0.9f, page.controllerText.data(), false);
    }
}

void SelectControlsSubTab(Screen* screen, const ControlWord&, const ControlWord& tab) {
    PageOf(screen).subTab = tab.As<int32_t>();
}

void AddSubTabs(ControlsOptionsPage& page) {
    const int32_t count = SubTabCount();
    if (page.subTab >= count) page.subTab = 0;
    const float width = 0.82f / static_cast<float>(count);
    for (int32_t tab = 0; tab < count; ++tab) {
        RgbColour* style = tab == page.subTab ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
        const float x0 = -0.67f + static_cast<float>(tab) * width + 0.02f;
        AddControl(&page, x0, -0.15f, -0.67f + static_cast<float>(tab + 1) * width, -0.1f, tab, kSubTabNames[tab], {},
                   {}, CTL_BUTTON, style, SelectControlsSubTab);
    }
}

// A control's row: its key (a button that starts the capture) and its name,
// lit while held; the function-key controls take no keys and show their names.
// With a wheel: the control's button, a click starts the capture. The pedals
// read from axes have no buttons.
void AddButtonColumn(ControlsOptionsPage& page, int32_t control, float y) {
    auto& colours = g_interfaceColours;
    const bool pedalOnAxis = (control == CONTROL_THROTTLE || control == CONTROL_BRAKE) &&
                             g_drivingControls.pedalMode != PEDALS_KEYS;
    if (pedalOnAxis) {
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

void AddAssignmentRow(ControlsOptionsPage& page, int32_t control, float y) {
    auto& colours = g_interfaceColours;
    RgbColour* held = IsControlDown(control, true) ? &colours.textSelected : &colours.textUnselected;
    if (WheelControls()) AddButtonColumn(page, control, y);
    if (control >= kKeyableControlCount) {
        AddControl(nullptr, kKeyX0, y, kKeyX1, y + kRowHeight, {}, ControlScreenName(page, control), -1, {},
                   CTL_STRIP_TEXT, held, nullptr);
        return;
    }
    auto& keyText = page.keyTexts[static_cast<size_t>(control)];
    std::snprintf(keyText.data(), keyText.size(), "%s",
                  KeyNameForCode(g_drivingControls.controls[static_cast<size_t>(control)].key).c_str());
    RgbColour* keyStyle = control == page.pendingKeyControl ? &colours.textSelected : &colours.textUnselected;
    AddControl(&page, kKeyX0, y, kKeyX1, y + kRowHeight, control, keyText.data(), {}, {}, CTL_BUTTON, keyStyle,
               StartKeyCapture);
    AddControl(nullptr, kKeyX1, y, kNameX1, y + kRowHeight, {}, kControlNames[control], -1, {}, CTL_STRIP_TEXT, held,
               nullptr);
}

// The control a controller button is assigned to, else -1.
int32_t ControlOfButton(int32_t button) {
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
    for (int32_t button = 0; button < inUse && listed < kPressedButtonRows; ++button) {
        if (g_controllerTables.buttons[static_cast<size_t>(button)] == 0) continue;
        AddPlainControl(nullptr, 0.2f, y, 0.3f, y + kRowHeight, button, "%d", {}, {}, CTL_INT_BUTTON,
                        &colours.textSelected, nullptr);
        const int32_t control = ControlOfButton(button);
        if (control != kNoControl)
            AddControl(nullptr, 0.3f, y, 0.55f, y + kRowHeight, {}, ControlScreenName(page, control), {}, {},
                       CTL_TEXT_NO_BOX, &colours.textUnselected, nullptr);
        y += kRowHeight;
        ++listed;
    }
}

void AddAssignmentPanel(ControlsOptionsPage& page) {
    AddControl(nullptr, kKeyX0, -0.05f, kKeyX1, 0.0f, {}, &msg::ControlsKeyboardHeader, -1, {}, CTL_STRIP_TEXT,
               &g_interfaceColours.titleGrey, nullptr);
    if (WheelControls())
        AddControl(nullptr, kNameX1, -0.05f, kButtonX1, 0.0f, {}, &msg::ControlsWheelButtonsHeader, -1, {},
                   CTL_STRIP_TEXT, &g_interfaceColours.titleGrey, nullptr);
    const ControlRange range = kSubTabControls[page.subTab];
    float y = 0;
    for (int32_t control = range.first; control <= range.last; ++control) {
        if (control <= CONTROL_STEER_SLOW && !SteeringKeysShown()) continue;
        AddAssignmentRow(page, control, y);
        y += kRowHeight;
    }
    if (WheelControls() && page.subTab <= 3) AddPressedButtons(page);
}

void AddReservedKeyList() {
    auto& colours = g_interfaceColours;
    float y = -0.75f;
    auto add = [&y](const void* text, RgbColour* style) {
        AddControl(nullptr, kReservedX0, y, kReservedX1, y + kRowHeight, {}, static_cast<const char* const*>(text), {},
                   {}, CTL_TEXT_RIGHT, style, nullptr);
        y += kRowHeight;
    };
    add(&msg::ControlsReservedKeys, &colours.textSelected);
    for (const char* const* text : kReservedKeyTexts) add(text, &colours.textUnselected);
    add(&msg::ControlsShiftPlus, &colours.textSelected);
    for (const char* const* text : kShiftKeyTexts) add(text, &colours.textUnselected);
}

void AddCapturePrompt(ControlsOptionsPage& page) {
    const bool key = page.pendingKeyControl != kNoControl;
    std::snprintf(page.promptText.data(), page.promptText.size(), msg::ControlsCapturePrompt,
                  key ? msg::ControlsCaptureKey : msg::ControlsCaptureButton,
                  ControlScreenName(page, key ? page.pendingKeyControl : page.pendingButtonControl));
    AddControl(nullptr, -0.65f, 0.85f, 0.65f, 0.95f, {}, page.promptText.data(), {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, nullptr);
}

// The first run leaves the files to its end; the function-key texts are
// written in any case.
void CloseControlsPage(ControlsOptionsPage* page) {
    if (!page->firstRun) {
        SaveSettingsClosingPage();
        SaveControlsClosingPage();
    }
    if (!SaveFunctionKeyMessages()) ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, kQuickMessagesPath);
    delete page;
}

Screen* ControlsOptionsFrame(Screen* screen) {
    auto* page = static_cast<ControlsOptionsPage*>(screen);
    if (!page->alive) {
        CloseControlsPage(page);
        return nullptr;
    }
    RunSubScreen(page);
    if (ScreenIsBlocked(page)) return page;
    if (page->pendingKeyControl != kNoControl) ScanKeyCapture(*page);
    if (page->subScreen != nullptr) return page; // the reserved key's text
    if (page->pendingButtonControl != kNoControl) ScanButtonCapture(*page);
    if (CapturePending(*page)) AddCapturePrompt(*page);
    BeginOptionPage(msg::OptionsTitleControls, kControlsLayout);
    AddControlTypeButtons(*page);
    AddControllerInformation(*page);
    if (!WheelControls()) AddMouseKeyboardRows(*page);
    AddSubTabs(*page);
    if (page->subTab != kTabAxes) {
        AddAssignmentPanel(*page);
        AddReservedKeyList();
    }
    return page;
}

void ControlsOptionsKeys(Screen* screen, int32_t key) {
    ControlsOptionsPage& page = PageOf(screen);
    if (CapturePending(page)) {
        if (key == KEY_DELETE) {
            if (page.pendingKeyControl != kNoControl)
                g_drivingControls.controls[static_cast<size_t>(page.pendingKeyControl)].key = kNoInput;
            else
                g_drivingControls.controls[static_cast<size_t>(page.pendingButtonControl)].button = kNoInput;
        }
        if (key == KEY_DELETE || key == kVkEnter || key == kVkEscape)
            page.pendingKeyControl = page.pendingButtonControl = kNoControl;
        return;
    }
    if (page.firstRun) return;
    switch (key) {
    case kVkEnter:
    case kVkEscape:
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

Screen* CreateControlsOptionsPage(Screen* parent, int32_t firstRun) {
    auto* page = new ControlsOptionsPage;
    page->firstRun = firstRun;
    InitScreen(page, parent, ControlsOptionsFrame, ControlsOptionsKeys, ControlsOptionsMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv
