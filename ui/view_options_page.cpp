/*
 * Builds the options page for the camera views, the multi-screen layout and the in-car display,
 * anew in each unblocked frame and for the view now shown. ViewOptionsFrame loads byte-sized
 * settings into int32_t copies in the page, then passes y by reference through the row builders,
 * which move it down. Rows edit global settings in place or edit those copies, and callbacks write
 * the copies back, mark the custom views as changed or recompute the layout. The copies are
 * reloaded before each drawing, so an edit that no callback writes back is lost. Saving waits
 * until the page closes.
 */
#include "ui/view_options_page.h"

#include "core/car_catalogue.h"
#include "core/messages.h"
#include "core/settings.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "scene/custom_views.h"
#include "scene/view_layout.h"
#include "scene/view_modes.h"
#include "scene/view_settings.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/screen_defaults.h"
#include "ui/settings_saving.h"
#include "ui/text_entry_dialog.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace qv {

namespace {

constexpr int32_t kViewPageLayout = 6;
constexpr int32_t kUserView = 5; // the free view, after the game's five view modes
constexpr int32_t kMaxSideScreens = 5;
constexpr int32_t kMinScreenWidth = 1024;
constexpr int32_t kMaxScreenWidth = 4096;
// Multiplying by this turns degrees into the radians of the angle sliders' limits; dividing by it
// turns the layout's angles into degrees for the summary.
constexpr float kDegree = std::numbers::pi_v<float> / 180;

// ViewButton's buttons.
enum ViewButtonKind : int32_t {
    VIEW_BUTTON_CENTRE = 1,
    VIEW_BUTTON_EYE = 2,
    VIEW_BUTTON_SHIFTS_ON = 3,
    VIEW_BUTTON_DEFAULT_POSITION = 4,
};

// In these tables the index is the stored value, so their order may not change freely:
// ShowDefaultDriverView, for one, reads 1 as VIEW_CUSTOM.
const char* const* const kInCarCustom[] = {&msg::ViewInCar, &msg::ViewCustom};
const char* const* const kViewNoYes[] = {&msg::ViewNo, &msg::ViewYes};
const char* const* const kViewYesNo[] = {&msg::ViewYes, &msg::ViewNo}; // "Disable Anim View ": 0 moves the view
const char* const* const kOffVirtual[] = {&msg::ViewOff, &msg::ViewVirtual};
const char* const* const kMirrorClockModes[] = {&msg::ViewOff, &msg::ViewReal, &msg::ViewVirtual, &msg::ViewAll};
const char* const* const kDriverWheel[] = {&msg::ViewDriverOnWheelOn, &msg::ViewDriverOffWheelOn,
                                           &msg::ViewDriverOffWheelOff};
// AddCustomRows tests for index 2 before it adds the mirror position and driver rows, so a new
// order here needs a new test there.
const char* const* const kViewDrawChoices[] = {&msg::ViewNone, &msg::ViewWheels, &msg::ViewBody};
// AddLookRows compares this index by size: above 0 it adds the sensitivity row, above 1 the centre
// reduction as well.
const char* const* const kLookFunctions[] = {&msg::ViewLookAxis, &msg::ViewLookSteer, &msg::ViewLookMouseX,
                                             &msg::ViewLookMouseXY};
const char* const* const kSmoothInstant[] = {&msg::ViewSmooth, &msg::ViewInstant};
// Indexed by ShownView, so the order must be that of the view modes, with kUserView, 5, at the
// end.
const char* const* const kViewNames[] = {&msg::ViewFollow, &msg::ViewHeli,   &msg::ViewExternal,
                                         &msg::ViewInCar,  &msg::ViewCustom, &msg::ViewUser};

// The controls are given pointers to these texts and numbers, so they live in the page and not on
// the stack of the function that adds a row.
struct ViewOptionsPage : Screen {
    char title[128] = {};
    char note[64] = {};
    // The custom views' and screen settings' byte values as the rows edit them.
    int32_t customDraw = 0, driverDraw = 0, mirrorMode = 0, clocksMode = 0, headMovement = 0, lookFunction = 0;
    int32_t externalFullWidth = 0;
    char leftScreens[16] = {}, rightScreens[16] = {};
    char mainWidth[16] = {}, leftWidth[16] = {}, rightWidth[16] = {};
    // One buffer for each line, because several summary lines are on the page together and each
    // control points at its own text.
    std::array<std::array<char, 64>, 6> summary{};
};

ViewOptionsPage& ViewPageOf(Screen* screen) {
    return *static_cast<ViewOptionsPage*>(screen);
}

bool FreeViewOn() {
    return g_gameSession != nullptr && g_gameSession->freeView;
}

// The free view goes before the current mode. Without a session FreeViewOn is false and
// CurrentViewMode alone decides.
int32_t ShownView() {
    return FreeViewOn() ? kUserView : CurrentViewMode();
}

// The custom view's own values apply (not the cockpit's settings).
bool CustomShown() {
    return ShownView() == VIEW_CUSTOM;
}

void LoadRowValues(ViewOptionsPage& page) {
    const CustomViews& v = g_customViews;
    page.customDraw = v.customPass;
    page.driverDraw = v.driverDraw;
    page.mirrorMode = v.mirrorMode;
    page.clocksMode = v.clocksMode;
    page.headMovement = v.headMovement;
    page.lookFunction = v.lookFunction;
    page.externalFullWidth = g_viewLayout.Settings().externalFullWidth;
}

// Writes all six copies back whichever row changed; the unedited ones go back as they were loaded.
// Sliders that point straight into g_customViews use this for the changed mark. externalFullWidth
// belongs to the layout settings and is left to RecomputeViewLayout.
void MarkCustomViewsChanged(Screen* screen, const ControlWord&, const ControlWord&) {
    ViewOptionsPage& page = ViewPageOf(screen);
    CustomViews& v = g_customViews;
    v.customPass = static_cast<uint8_t>(page.customDraw);
    v.driverDraw = static_cast<uint8_t>(page.driverDraw);
    v.mirrorMode = static_cast<uint8_t>(page.mirrorMode);
    v.clocksMode = static_cast<uint8_t>(page.clocksMode);
    v.headMovement = static_cast<uint8_t>(page.headMovement);
    v.lookFunction = static_cast<uint8_t>(page.lookFunction);
    v.changed = true;
}

// The copy goes back first, so that ComputeViewLayout runs with the new value. The screen angle,
// offset and bezel sliders edit the layout settings in place and need only the recomputation.
void RecomputeViewLayout(Screen* screen, const ControlWord&, const ControlWord&) {
    g_viewLayout.Settings().externalFullWidth = static_cast<uint8_t>(ViewPageOf(screen).externalFullWidth);
    ComputeViewLayout();
}

// The slider holds a reference to the field of view itself, so that value needs no copying back.
void FieldOfViewChanged(Screen* screen, const ControlWord& a, const ControlWord& b) {
    ComputeViewLayout();
    MarkCustomViewsChanged(screen, a, b);
}

// Shared by rows that edit g_settings and rows that edit the page's copies; only the latter need
// the copying that MarkCustomViewsChanged does.
void MirrorClocksModeChanged(Screen* screen, const ControlWord& a, const ControlWord& b) {
    ComputeViewLayout();
    MarkCustomViewsChanged(screen, a, b);
}

void ShowDefaultDriverView() {
    // Only 1 selects the custom view; other values fall to the driver's view.
    g_viewModeWithoutSession = g_settings.driverPosView == 1 ? VIEW_CUSTOM : VIEW_DRIVER;
    ComputeViewLayout();
}

// A session has its own view to switch. Without one, the mode kept for that case is set instead,
// and the page shows the rows of that view.
void DefaultDriverViewChanged(Screen*, const ControlWord&, const ControlWord&) {
    if (g_gameSession != nullptr)
        SelectDefaultDriverView();
    else
        ShowDefaultDriverView();
}

void ViewButton(Screen* screen, const ControlWord&, const ControlWord& which) {
    CustomViews& v = g_customViews;
    switch (which.As<int32_t>()) {
    case VIEW_BUTTON_CENTRE:
        // The angles are cleared along with the position, while the lit state of this button in
        // AddCustomRows looks at the position only.
        v.custom.pitch = v.custom.rotation = v.custom.x = v.custom.y = v.custom.z = 0;
        break;
    case VIEW_BUTTON_EYE: {
        const CarObject* car = g_gameSession != nullptr ? g_gameSession->viewedCar : nullptr;
        // Without a viewed car there is no eye point to take, and returning here leaves the custom
        // views unmarked.
        if (car == nullptr) return;
        // A seatSide other than 0 flips the sign: an eye x of 0.35 becomes -0.35. AddCustomRows
        // repeats this expression and compares the result exactly, so the two must change together
        // or the button may stay unlit.
        v.custom.x = CarEyePoint(*car).x * (car->seatSide != 0 ? -1.0f : 1.0f);
        v.custom.pitch = v.custom.rotation = v.custom.y = v.custom.z = 0;
        break;
    }
    case VIEW_BUTTON_SHIFTS_ON:
        v.headMovement = 1;
        break;
    case VIEW_BUTTON_DEFAULT_POSITION:
        // Position only; the driver view's pitch and rotation keep their values.
        v.driver.x = v.driver.y = v.driver.z = 0;
        break;
    default:
        return;
    }
    // The cases above write to g_customViews directly, and headMovement also has a copy in the
    // page. Without this reload a row callback later in the same frame could write the old 0 back
    // over the new 1.
    LoadRowValues(ViewPageOf(screen));
    v.changed = true;
}

// Reads the leading number and ignores what follows it, so "12 x" counts as 12 before clamping. A
// number too large for long comes back as the limit of long and is clamped like the rest. Text
// without a number still returns a value in the range, 1024 for a width, so callers must test
// isNumber first.
int32_t ClampedNumber(const char* text, int32_t minimum, int32_t maximum, bool& isNumber) {
    char* end = nullptr;
    const long value = std::strtol(text != nullptr ? text : "", &end, 10);
    // For null text strtol ran on a separate empty string, so end differs from text; the null test
    // is what makes that case false.
    isNumber = end != text && text != nullptr && *text != '\0';
    return static_cast<int32_t>(std::clamp<long>(value, minimum, maximum));
}

// The text entry's callback is told no side, so each side has a function of its own that supplies
// it.
void EnterLeftScreens(Screen*, const char* text, int32_t) {
    SetScreenCount(true, text);
}

void EnterRightScreens(Screen*, const char* text, int32_t) {
    SetScreenCount(false, text);
}

void EnterMainWidth(Screen*, const char* text, int32_t) {
    SetScreenWidth(true, text);
}

void EnterSideWidth(Screen*, const char* text, int32_t) {
    SetScreenWidth(false, text);
}

// The value is that of the pressed button: -1 for left, 0 for the centre, 1 for right. There is
// one centre screen and no setting for it, so 0 gets a message instead of an entry box.
void AskScreenCount(Screen* screen, const ControlWord&, const ControlWord& side) {
    const int32_t which = side.As<int32_t>();
    if (which == 0) {
        ShowScreenMessage(screen, msg::ViewOneCentreScreen);
        return;
    }
    const bool left = which < 0;
    OpenTextEntry(screen, left ? EnterLeftScreens : EnterRightScreens,
                  left ? msg::ViewEnterLeftScreens : msg::ViewEnterRightScreens, 2, 0, "", 0, ENTRY_SINGLE_BYTE,
                  nullptr);
}

// The left and the right button both pass 0, because one sideWidth serves both sides; the main
// screen's button passes 1.
void AskScreenWidth(Screen* screen, const ControlWord&, const ControlWord& main) {
    const bool isMain = main.As<int32_t>() != 0;
    OpenTextEntry(screen, isMain ? EnterMainWidth : EnterSideWidth,
                  isMain ? msg::ViewEnterMainWidth : msg::ViewEnterSideWidth, 8, 0, "", 0, ENTRY_SINGLE_BYTE,
                  nullptr);
}

void ToggleEqualScreenWidths(Screen*, const ControlWord&, const ControlWord&) {
    ViewSettings& s = g_viewLayout.Settings();
    // Only the flag is flipped here. mainWidth and sideWidth are not touched, so unequal widths
    // can be switched back on without entering them again.
    s.equalWidths = s.equalWidths != 0 ? 0 : 1;
    ComputeViewLayout();
}

RgbColour* Lit(bool lit) {
    return lit ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

void AddViewLabel(const char* text, float y) {
    const OptionRowLayout& l = CurrentRowLayout();
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + l.height, 0.0f, text, {}, {}, CTL_FLOAT_TEXT_LEFT,
               &g_interfaceColours.textUnselected, nullptr);
}

// The caller formats page.summary[line] before the call. The control points at that buffer, so a
// line number can carry only one text in a frame.
void AddSummary(ViewOptionsPage& page, size_t line, float y, RgbColour* style) {
    const OptionRowLayout& l = CurrentRowLayout();
    AddControl(nullptr, l.helpX0, y, 1.0f, y + l.height, 0.0f, page.summary[line].data(), {}, {}, CTL_TEXT_NO_BOX,
               style, nullptr);
}

// The value column split evenly among `count` buttons.
void AddSplitButton(Screen* page, float y, int32_t index, int32_t count, ControlWord value, const char* text,
                    bool plain, RgbColour* style, ControlCallback callback) {
    const OptionRowLayout& l = CurrentRowLayout();
    // A column from 0.0 to 0.6 with three buttons gives each 0.2, so index 1 covers 0.2 to 0.4.
    // The last button ends at valueX1 itself, so rounding leaves no gap at the edge.
    const float width = (l.valueX1 - l.valueX0) / static_cast<float>(count);
    const float x0 = l.valueX0 + width * static_cast<float>(index);
    const float x1 = index == count - 1 ? l.valueX1 : x0 + width;
    // A button without a callback gets no owner either. AddScreenWidthRows uses this for the
    // choice that is already active.
    if (plain)
        AddPlainControl(callback ? page : nullptr, x0, y, x1, y + l.height, value, text, {}, {}, CTL_PARAM_BUTTON,
                        style, callback);
    else
        AddControl(callback ? page : nullptr, x0, y, x1, y + l.height, value, text, {}, {}, CTL_PARAM_BUTTON, style,
                   callback);
}

void AddScreenWidthRows(ViewOptionsPage& page, float& y, const ViewSettings& s) {
    AddViewLabel(msg::ViewScreenWidths, y);
    if (s.equalWidths != 0) {
        AddSplitButton(&page, y, 0, 2, 0, msg::ViewEqual, false, &g_interfaceColours.textSelected, nullptr);
        AddSplitButton(&page, y, 1, 2, 0, msg::ViewUnequal, false, Lit(false), ToggleEqualScreenWidths);
        y += CurrentRowLayout().height;
        return;
    }
    // In the assumed three-screen case both side widths are shown, even when one side's count is
    // 0.
    const bool assumedThree = g_viewLayout.fallback == EXTERNAL_FALLBACK_THREE;
    const bool left = s.screensLeft > 0 || assumedThree;
    const bool right = s.screensRight > 0 || assumedThree;
    std::snprintf(page.leftWidth, sizeof page.leftWidth, "\x8B %d", s.sideWidth);
    std::snprintf(page.mainWidth, sizeof page.mainWidth, "%d", s.mainWidth);
    std::snprintf(page.rightWidth, sizeof page.rightWidth, "%d \x9B", s.sideWidth);
    // Equal and the main width make two; each side adds one. With screens on the left only, count
    // is 3 and the buttons take positions 0, 1 and 2, so the row has no hole where the right one
    // would be.
    const int32_t count = 2 + (left ? 1 : 0) + (right ? 1 : 0);
    int32_t at = 0;
    AddSplitButton(&page, y, at++, count, 0, msg::ViewEqual, false, Lit(false), ToggleEqualScreenWidths);
    if (left) AddSplitButton(&page, y, at++, count, 0, page.leftWidth, true, Lit(false), AskScreenWidth);
    AddSplitButton(&page, y, at++, count, 1, page.mainWidth, true, Lit(false), AskScreenWidth);
    if (right) AddSplitButton(&page, y, at, count, 0, page.rightWidth, true, Lit(false), AskScreenWidth);
    y += CurrentRowLayout().height;
}

// drivingView is true for the follow, cockpit and custom views, which get the field of view and
// look rows. The other views pass false and may get the full-width choice instead. On return y is
// the next free row.
void AddMultiScreenRows(ViewOptionsPage& page, float& y, bool drivingView) {
    const float h = CurrentRowLayout().height;
    const ViewLayout& layout = g_viewLayout;
    ViewSettings& s = layout.Settings();
    // Outside the multi-screen mode one render is assumed, whatever viewCount holds.
    const int32_t renders = layout.mode == VIEW_LAYOUT_MULTI_SCREEN ? layout.viewCount : 1;
    // The summary is added after the rows have moved y, so the heights it lines up with are kept
    // here and in layoutRowY.
    const float summaryY = y;
    if (drivingView) {
        float minimum = 0, maximum = 0;
        // A reference, so the slider edits the setting in place. It is also the upper limit of the
        // screen angle below, which therefore follows the field of view.
        float& fieldOfView = ClampFieldOfView(&minimum, &maximum);
        AddOptionSliderRow(&page, renders < 2 ? msg::ViewNormalFov : msg::ViewMainScreenFov, y, &fieldOfView,
                           minimum, maximum, FieldOfViewChanged);
        if (renders >= 2)
            AddOptionSliderRow(&page, msg::ViewScreenAngle, y += h, &s.screenAngle, 0, fieldOfView,
                               RecomputeViewLayout);
        AddOptionSliderRow(&page, msg::ViewOffset, y += h, &s.centreOffset, -0.75f, 0.75f, RecomputeViewLayout);
        y += h;
    }
    const float layoutRowY = y;
    AddViewLabel(msg::ViewMultipleScreens, y);
    std::snprintf(page.leftScreens, sizeof page.leftScreens, "\x8B %d", s.screensLeft);
    std::snprintf(page.rightScreens, sizeof page.rightScreens, "%d \x9B", s.screensRight);
    AddSplitButton(&page, y, 0, 3, -1, page.leftScreens, true, Lit(s.screensLeft > 0), AskScreenCount);
    AddSplitButton(&page, y, 1, 3, 0, "1", true, Lit(false), AskScreenCount);
    AddSplitButton(&page, y, 2, 3, 1, page.rightScreens, true, Lit(s.screensRight > 0), AskScreenCount);
    y += h;
    if (s.screensLeft + s.screensRight > 0) AddScreenWidthRows(page, y, s);
    if (!drivingView && layout.fallback != EXTERNAL_FALLBACK_NONE) {
        AddOptionChoiceRow(&page, msg::ViewFullWidthExternal, y, &page.externalFullWidth, 2, kViewNoYes,
                           RecomputeViewLayout, nullptr, 0);
        y += h;
    }
    if (drivingView) {
        if (layout.mode == VIEW_LAYOUT_MULTI_SCREEN) {
            AddOptionSliderRow(&page, msg::ViewBezel, y, &s.bezel, 0, 20, RecomputeViewLayout);
            y += h;
        }
        y += 0.5f * h;
        AddOptionSliderRow(&page, msg::ViewOneButtonLook, y, &g_settings.buttonLook, 30, 90, nullptr);
        y += h;
    }

    // The summary beside the rows.
    RgbColour* style = InfoTextStyle();
    // The rows are complete and y is final by now, so an invalid layout costs only the figures
    // beside them, and its views are not read.
    if (!layout.Valid()) {
        std::snprintf(page.summary[0].data(), page.summary[0].size(), "%s", msg::ViewInvalidSettings);
        AddSummary(page, 0, summaryY, style);
        return;
    }
    if (drivingView) {
        std::snprintf(page.summary[0].data(), page.summary[0].size(), msg::ViewResultingFov,
                      layout.totalFieldOfView / kDegree);
        AddSummary(page, 0, summaryY, style);
        const ScreenView& first = layout.views[0];
        // With a viewCount of 0 the max keeps the index at 0; -1 cast to size_t would point far
        // outside the views.
        const ScreenView& last = layout.views[static_cast<size_t>(std::max(0, layout.viewCount - 1))];
        // A single render has no side views, so both edges come from the main view. Otherwise they
        // are the outer edges of the first and last view. fabs drops the sign, so an edge at
        // -0.785 radians reads 45.0.
        const bool single = renders < 2;
        const ScreenView& leftView = single ? layout.views[static_cast<size_t>(layout.mainIndex)] : first;
        const ScreenView& rightView = single ? layout.views[static_cast<size_t>(layout.mainIndex)] : last;
        std::snprintf(page.summary[1].data(), page.summary[1].size(), "\x8B %.1f\xB0 - %.1f\xB0 \x9B",
                      std::fabs(leftView.edgeAngle1) / kDegree, std::fabs(rightView.edgeAngle2) / kDegree);
        AddSummary(page, 1, summaryY + h, style);
    }
    if (renders < 2)
        std::snprintf(page.summary[2].data(), page.summary[2].size(), "%s", msg::ViewSingleRender);
    else
        std::snprintf(page.summary[2].data(), page.summary[2].size(), msg::ViewRenders, renders);
    // The driving views have at least two rows above this one, field of view and offset, so the
    // two summary lines there end before it. The other views have neither those rows nor those
    // lines.
    AddSummary(page, 2, layoutRowY, style);
    float lineY = layoutRowY + h;
    if (layout.fallback == EXTERNAL_FALLBACK_NARROW) {
        std::snprintf(page.summary[3].data(), page.summary[3].size(), msg::ViewNotWideEnough, layout.viewCount);
        AddSummary(page, 3, lineY, style);
        // The narrow-screen line takes a row of its own; without it the external line moves up
        // into its place.
        lineY += h;
    }
    // The full-width setting overrides the fallback for this line: when it is on, the default case
    // below gives the full-width text.
    const int32_t external = s.externalFullWidth != 0 ? EXTERNAL_FALLBACK_NONE : layout.fallback;
    switch (external) {
    case EXTERNAL_FALLBACK_NARROW:
        std::snprintf(page.summary[4].data(), page.summary[4].size(), "%s", msg::ViewExternalMain);
        break;
    case EXTERNAL_FALLBACK_16_9:
        std::snprintf(page.summary[4].data(), page.summary[4].size(), msg::ViewExternalAspect, 16, 9);
        break;
    case EXTERNAL_FALLBACK_THREE:
        std::snprintf(page.summary[4].data(), page.summary[4].size(), "%s", msg::ViewExternalAssumed);
        break;
    default:
        std::snprintf(page.summary[4].data(), page.summary[4].size(), "%s", msg::ViewExternalFull);
        break;
    }
    AddSummary(page, 4, lineY, style);
}

void AddAccelerationShiftRows(ViewOptionsPage& page, float& y) {
    const float h = CurrentRowLayout().height;
    const std::array<const char*, 4> labels{msg::ViewHeadTilt, msg::ViewShiftLateral, msg::ViewShiftForward,
                                           msg::ViewShiftVertical};
    // Both paths take four rows, so the look rows below stay in place when the shifts are switched
    // on. The four buttons send the same value, and pressing one brings back all the sliders.
    if (CustomShown() && page.headMovement == 0) {
        for (const char* label : labels) {
            AddOptionValueButtonRow(&page, label, y, msg::ViewSmallOff, VIEW_BUTTON_SHIFTS_ON, ViewButton, nullptr);
            y += h;
        }
        return;
    }
    // The amounts are shared: the cockpit and the custom view edit the same g_settings values
    // here.
    ConfigSettings& s = g_settings;
    AddOptionSliderRow(&page, labels[0], y, &s.tiltDpg, 0, 3, nullptr);
    AddOptionSliderRow(&page, labels[1], y += h, &s.lspg, 0, 0.1f, nullptr);
    AddOptionSliderRow(&page, labels[2], y += h, &s.fspg, 0, 0.1f, nullptr);
    AddOptionSliderRow(&page, labels[3], y += h, &s.vspg, 0, 0.1f, nullptr);
    y += h;
}

void AddLookRows(ViewOptionsPage& page, float& y) {
    const float h = CurrentRowLayout().height;
    // The custom view edits the page's copy, which the callback writes back; the cockpit edits
    // g_settings.steerLook in place.
    int32_t* function = CustomShown() ? &page.lookFunction : &g_settings.steerLook;
    AddOptionChoiceRow(&page, msg::ViewLookFunction, y, function, 4, kLookFunctions, MarkCustomViewsChanged, nullptr,
                       0);
    // Function 0 gives two rows in all, 1 gives three, and 2 or 3 give four. y grows inside the
    // calls, so a row left out takes no space.
    if (*function > 0) AddOptionSliderRow(&page, msg::ViewLookSensitivity, y += h, &g_settings.steerLookAmount, 0, 2, nullptr);
    if (*function > 1)
        AddOptionSliderRow(&page, msg::ViewLookCentreReduction, y += h, &g_settings.steerLookReduce, 0, 1, nullptr);
    AddOptionChoiceRow(&page, msg::ViewButtonLook, y += h, &g_settings.instantLook, 2, kSmoothInstant, nullptr,
                       nullptr, 0);
    y += h;
}

// A button right of the value column, lit while `lit`.
void AddSideButton(ViewOptionsPage& page, float y, const char* text, int32_t which, bool lit) {
    const OptionRowLayout& l = CurrentRowLayout();
    AddControl(&page, l.valueX1 + 0.05f, y, l.valueX1 + 0.35f, y + l.height, which, text, {}, {}, CTL_PARAM_BUTTON,
               lit ? &g_interfaceColours.textSelected : &g_interfaceColours.bigText, ViewButton);
}

// On return y is still on the last row, not below it, which is enough because ViewOptionsFrame
// adds nothing after a view's rows. A further row here must move y first.
void AddFollowRows(ViewOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    AddMultiScreenRows(page, y, true);
    y += 0.5f * h;
    AddOptionSliderRow(&page, msg::ViewHeight, y, &s.fvHeight, 0, 1, nullptr);
    AddOptionSliderRow(&page, msg::ViewAngle, y += h, &s.fvPitch, 0, 45, nullptr);
    AddOptionSliderRow(&page, msg::ViewDistance, y += h, &s.fvDist, 3, 10, nullptr);
    AddOptionSliderRow(&page, msg::ViewSmoothing, y += h, &s.fvLag, 0.1f, 0.5f, nullptr);
    AddOptionChoiceRow(&page, msg::ViewFixedForward, y += h, &s.fvDir, 2, kViewNoYes, nullptr, nullptr, 0);
}

// Serves the free view and the modes for which ViewOptionsFrame has no case of its own. The free
// view alone gets the separate field of view from 10 to 120.
void AddExternalRows(ViewOptionsPage& page, float& y, float h, bool freeView) {
    if (freeView) {
        AddOptionSliderRow(&page, msg::ViewFieldOfView, y, &g_settings.editorFov, 10, 120, nullptr);
        y += h;
    }
    AddMultiScreenRows(page, y, false);
    y += 0.5f * h;
    AddOptionChoiceRow(&page, msg::ViewClocksMode, y, &g_settings.clocksExternal, 2, kOffVirtual,
                       MirrorClocksModeChanged, nullptr, 0);
}

void AddCockpitRows(ViewOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    CustomViewSet& d = g_customViews.driver;
    // Rows that edit g_customViews.driver need a custom view file; those that edit g_settings are
    // added either way. The conditional blocks move y themselves, so no blank space stays where
    // they are left out.
    const bool file = HasCustomViewFile();
    AddMultiScreenRows(page, y, true);
    y += 0.5f * h;
    if (file) {
        // The limits are in radians: 45 * kDegree is about 0.785.
        AddOptionAngleSliderRow(&page, msg::ViewPitch, y, &d.pitch, -45 * kDegree, 45 * kDegree, MarkCustomViewsChanged);
        AddOptionAngleSliderRow(&page, msg::ViewRotate, y += h, &d.rotation, -45 * kDegree, 45 * kDegree,
                                MarkCustomViewsChanged);
        AddOptionSliderRow(&page, msg::ViewXOffset, y += h, &d.x, -0.05f, 0.05f, MarkCustomViewsChanged);
        // Added before y moves on, so it stands beside the X offset. It is lit when the three
        // offsets already have the zeros it would set.
        AddSideButton(page, y, msg::ViewDefaultPosition, VIEW_BUTTON_DEFAULT_POSITION,
                      d.x == 0 && d.y == 0 && d.z == 0);
        AddOptionSliderRow(&page, msg::ViewYOffset, y += h, &d.y, 0, 0.2f, MarkCustomViewsChanged);
        AddOptionSliderRow(&page, msg::ViewZOffset, y += h, &d.z, -0.05f, 0.05f, MarkCustomViewsChanged);
        y += 1.5f * h;
    }
    AddOptionChoiceRow(&page, msg::ViewMoveWithAnimation, y, &s.disableAnimView, 2, kViewYesNo, nullptr, nullptr, 1);
    y += 1.5f * h;
    if (file) {
        // Within the ranges the custom view file keeps.
        AddOptionSliderRow(&page, msg::ViewMirrorLateral, y, &d.mirrorLateral, 0, 0.1f, MarkCustomViewsChanged);
        AddOptionSliderRow(&page, msg::ViewMirrorVertical, y += h, &d.mirrorVertical, 0, 0.4f, MarkCustomViewsChanged);
        y += h;
    }
    AddOptionCycleRow(&page, msg::ViewDrawDriverWheel, y, &s.internalShow, 3, kDriverWheel, nullptr, nullptr);
    AddOptionChoiceRow(&page, msg::ViewMirrorMode, y += h, &s.mirrorInternal, 4, kMirrorClockModes,
                       MirrorClocksModeChanged, nullptr, 0);
    AddOptionChoiceRow(&page, msg::ViewClocksMode, y += h, &s.clocksInternal, 4, kMirrorClockModes,
                       MirrorClocksModeChanged, nullptr, 0);
    y += 1.5f * h;
    AddViewLabel(msg::ViewAccelerationShifts, y);
    y += h;
    AddAccelerationShiftRows(page, y);
    y += 0.5f * h;
    AddLookRows(page, y);
}

void AddCustomRows(ViewOptionsPage& page, float& y, float h) {
    // Without a file there is nothing of the custom view to edit, so the note written when the
    // page was created stands in place of its rows.
    if (!HasCustomViewFile()) {
        const OptionRowLayout& l = CurrentRowLayout();
        AddControl(nullptr, l.labelX0, y, l.valueX1, y + h, 0.0f, page.note, {}, {}, CTL_FLOAT_TEXT_LEFT,
                   &g_interfaceColours.titleGrey, nullptr);
        return;
    }
    CustomViewSet& c = g_customViews.custom;
    AddMultiScreenRows(page, y, true);
    y += 0.5f * h;
    AddOptionAngleSliderRow(&page, msg::ViewPitch, y, &c.pitch, -45 * kDegree, 45 * kDegree, MarkCustomViewsChanged);
    AddOptionAngleSliderRow(&page, msg::ViewRotate, y += h, &c.rotation, -180 * kDegree, 180 * kDegree,
                            MarkCustomViewsChanged);
    AddOptionSliderRow(&page, msg::ViewXOffset, y += h, &c.x, -2, 2, MarkCustomViewsChanged);
    AddSideButton(page, y, msg::ViewCentre, VIEW_BUTTON_CENTRE, c.x == 0 && c.y == 0 && c.z == 0);
    AddOptionSliderRow(&page, msg::ViewYOffset, y += h, &c.y, -3, 3, MarkCustomViewsChanged);
    // The eye point comes from the viewed car, so without one the button is absent. y is on the Y
    // offset row here, one below the Centre button.
    if (const CarObject* car = g_gameSession != nullptr ? g_gameSession->viewedCar : nullptr) {
        const float eyeX = CarEyePoint(*car).x * (car->seatSide != 0 ? -1.0f : 1.0f);
        AddSideButton(page, y, msg::ViewEyePosition, VIEW_BUTTON_EYE, c.x == eyeX && c.y == 0 && c.z == 0);
    }
    AddOptionSliderRow(&page, msg::ViewZOffset, y += h, &c.z, -0.6f, 0.6f, MarkCustomViewsChanged);
    y += 1.5f * h;
    AddOptionChoiceRow(&page, msg::ViewDraw, y, &page.customDraw, 3, kViewDrawChoices, MarkCustomViewsChanged, nullptr, 0);
    y += 1.5f * h;
    // Both branches leave y two heights further down: three rows starting at y, or a plain step of
    // 2 * h. The mirror mode row comes one height later in either case, so it does not jump when
    // the draw choice changes.
    if (page.customDraw == 2) {
        // Within the ranges the custom view file keeps.
        AddOptionSliderRow(&page, msg::ViewMirrorLateral, y, &c.mirrorLateral, -0.02f, 0.1f, MarkCustomViewsChanged);
        AddOptionSliderRow(&page, msg::ViewMirrorVertical, y += h, &c.mirrorVertical, 0, 0.4f, MarkCustomViewsChanged);
        AddOptionCycleRow(&page, msg::ViewDrawDriverWheel, y += h, &page.driverDraw, 3, kDriverWheel,
                          MarkCustomViewsChanged, nullptr);
    } else {
        y += 2 * h;
    }
    AddOptionChoiceRow(&page, msg::ViewMirrorMode, y += h, &page.mirrorMode, 4, kMirrorClockModes,
                       MirrorClocksModeChanged, nullptr, 0);
    AddOptionChoiceRow(&page, msg::ViewClocksMode, y += h, &page.clocksMode, 4, kMirrorClockModes,
                       MirrorClocksModeChanged, nullptr, 0);
    y += 1.5f * h;
    AddOptionChoiceRow(&page, msg::ViewAccelerationShifts, y, &page.headMovement, 2, kViewNoYes, MarkCustomViewsChanged,
                       nullptr, 0);
    y += h;
    AddAccelerationShiftRows(page, y);
    y += 0.5f * h;
    AddLookRows(page, y);
}

Screen* ViewOptionsFrame(Screen* screen) {
    ViewOptionsPage& page = ViewPageOf(screen);
    // The closing work is done in the frame that finds alive cleared, and before the delete. Car
    // flags are sent only with a race state that is not a replay, and only if a local human player
    // is found.
    if (!page.alive) {
        if (g_raceState != nullptr && g_sessionState != SESSION_STATE_REPLAY)
            if (const RacePlayer* own = g_raceState->FindLocalHuman()) SendCarFlags(*own);
        SaveSettingsClosingPage();
        SaveViewsClosingPage();
        delete &page;
        return nullptr;
    }
    RunSubScreen(&page);
    // Under a dialog even the reload is skipped, so the copies and the texts stay as they were
    // last drawn.
    if (ScreenIsBlocked(&page)) return &page;
    BeginOptionPage(msg::OptionsTitleView, kViewPageLayout);
    const float h = CurrentRowLayout().height;
    // Done before the first row is added, so the rows show what buttons or newly loaded custom
    // views have changed since the last frame.
    LoadRowValues(page);
    float y = -0.75f;
    AddOptionChoiceRow(&page, msg::ViewDefaultDriverView, y, &g_settings.driverPosView, 2, kInCarCustom,
                       DefaultDriverViewChanged, nullptr, 3);
    y += 1.5f * h;
    const int32_t view = ShownView();
    // The car's code joins the title only for the two views whose rows edit that car's custom
    // views.
    const bool withFile = (view == VIEW_DRIVER || view == VIEW_CUSTOM) && HasCustomViewFile();
    std::snprintf(page.title, sizeof page.title, msg::ViewSettingsFor, *kViewNames[view]);
    if (withFile) {
        // Appends behind the text already written. That text ends within the 128 bytes, so used is
        // at most 127 and at least one byte remains; a title that is too long is cut short.
        const size_t used = std::strlen(page.title);
        std::snprintf(page.title + used, sizeof page.title - used, " (%s)", g_customViews.carCode);
    }
    const OptionRowLayout& l = CurrentRowLayout();
    AddControl(nullptr, l.labelX0, y, l.valueX1, y + h, 0.0f, page.title, {}, {}, CTL_FLOAT_TEXT_LEFT,
               &g_interfaceColours.titleGrey, nullptr);
    y += 1.5f * h;
    switch (view) {
    case VIEW_FOLLOW:
        AddFollowRows(page, y, h);
        break;
    case VIEW_DRIVER:
        AddCockpitRows(page, y, h);
        break;
    case VIEW_CUSTOM:
        AddCustomRows(page, y, h);
        break;
    default:
        AddExternalRows(page, y, h, view == kUserView);
        break;
    }
    return &page;
}

} // namespace

// Text without a number changes nothing. "9" is stored as 5 and "-2" as 0, on the named side only,
// and the layout is then recomputed.
void SetScreenCount(bool left, const char* text) {
    bool number = false;
    const int32_t count = ClampedNumber(text, 0, kMaxSideScreens, number);
    if (!number) return;
    ViewSettings& s = g_viewLayout.Settings();
    (left ? s.screensLeft : s.screensRight) = count;
    ComputeViewLayout();
}

// "800" is raised to 1024 and "5000" lowered to 4096; text without a number leaves the width as it
// was.
void SetScreenWidth(bool main, const char* text) {
    bool number = false;
    const int32_t width = ClampedNumber(text, kMinScreenWidth, kMaxScreenWidth, number);
    if (!number) return;
    ViewSettings& s = g_viewLayout.Settings();
    (main ? s.mainWidth : s.sideWidth) = width;
    ComputeViewLayout();
}

Screen* CreateViewOptionsPage(Screen* parent) {
    auto* page = new ViewOptionsPage;
    std::snprintf(page->note, sizeof page->note, "[%s]", msg::NoCarSelected);
    // Without a session the page itself sets the default driver view and loads the custom views of
    // the selected car. A car name that yields no code skips the load.
    if (g_gameSession == nullptr) {
        ShowDefaultDriverView();
        if (const char* code = CarCodeForName(g_settings.selectedCar)) LoadCustomViews(code);
    }
    // The caller gets the pointer but not the ownership: ViewOptionsFrame, handed over here,
    // deletes the page when it closes.
    InitScreen(page, parent, ViewOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv
