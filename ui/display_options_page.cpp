/*
 * Builds a page of option rows anew on each unblocked frame. The rows point straight into
 * g_settings, so an edit needs no separate store step. The sub-screen is run first, and while the
 * page is blocked no rows are added. When alive is cleared, DisplayOptionsFrame saves the
 * settings, deletes the page and returns null. The page itself keeps just the dashboard labels,
 * formatted once at creation because the rows take them by pointer.
 */
#include "ui/display_options_page.h"

#include "core/settings.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/interface_options_page.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/settings_saving.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kDisplayPageLayout = 6;

// "Screen Flags " bits of the display's parts.
constexpr int32_t kFlagPedals = 0x80;
// The masks are single bits of the one integer s.screenFlags. Rows that share it differ in the
// mask they pass, so no two masks may overlap.
constexpr int32_t kFlagPositionList = 0x1000;
constexpr int32_t kFlagAbsoluteTimes = 0x2000;
constexpr int32_t kFlagDropShadows = 0x4000;
constexpr int32_t kFlagSplitTexts = 0x8000;
constexpr int32_t kFlagShiftIndicator = 0x10000;
constexpr int32_t kFlagSteeringGauge = 0x20000;
constexpr int32_t kFlagRotateMap = 0x40000;

// The cars with a dashboard colour, in the order of the settings' dashboard
// colours ("MHA Dash " first); the first and the last take components up to 128.
struct DashboardColourCar {
    const char* code;
    int32_t maximum;
};
// The index is shared: entry i names the car whose colour is s.dashColours[i] and whose label is
// dashboardLabels[i], so the order here cannot change on its own.
constexpr std::array<DashboardColourCar, 4> kDashboardCars{{{"MHA", 128}, {"TA2", 255}, {"ORO", 255}, {"OCO", 128}}};

// The arrays hold the addresses of the message pointers, not the texts, so they stay right when a
// message is pointed at another text.
const char* const* const kOffLeftRight[] = {&msg::DisplayOff, &msg::DisplayLeft, &msg::DisplayRight};
const char* const* const kNoYes[] = {&msg::DisplayNo, &msg::DisplayYes};
const char* const* const kRelativeAbsolute[] = {&msg::DisplayRelative, &msg::DisplayAbsolute};
const char* const* const kNoneSplitTimes[] = {&msg::DisplayNone, &msg::DisplaySplitTimes};

struct DisplayOptionsPage : Screen {
    std::array<std::array<char, 64>, kDashboardCars.size()> dashboardLabels{};
};

void OpenInterfacePage(Screen* page, const ControlWord&, const ControlWord& which) {
    // 1 is the value the interface button is added with in DisplayOptionsFrame; another value
    // opens nothing.
    if (which.As<int32_t>() == 1) OpenSubScreen(page, CreateInterfaceOptionsPage(page));
}

Screen* DisplayOptionsFrame(Screen* screen) {
    auto* page = static_cast<DisplayOptionsPage*>(screen);
    if (!page->alive) {
        SaveSettingsClosingPage();
        delete page;
        return nullptr;
    }
    RunSubScreen(page);
    if (ScreenIsBlocked(page)) return page;
    BeginOptionPage(msg::OptionsTitleDisplay, kDisplayPageLayout);
    const float h = CurrentRowLayout().height;
    ConfigSettings& s = g_settings;
    float y = -0.75f;
    AddOptionChoiceRow(page, msg::DisplayFps, y, &s.showFps, 3, kOffLeftRight, nullptr, nullptr, 0);
    // y is moved on inside the argument list, so a row put in or taken out shifts those below it
    // without further changes.
    AddOptionChoiceRow(page, msg::DisplayStartLights, y += h, &s.startLights, 3, kOffLeftRight, nullptr, nullptr, 0);
    AddOptionChoiceRow(page, msg::DisplaySmallMap, y += h, &s.showMap, 3, kOffLeftRight, nullptr, nullptr, 0);
    AddOptionFlagRow(page, msg::DisplayRotateMap, y += h, &s.screenFlags, kFlagRotateMap, kNoYes, nullptr);
    AddOptionFlagRow(page, msg::DisplayPedals, y += h, &s.screenFlags, kFlagPedals, kNoYes, nullptr);
    AddOptionFlagRow(page, msg::DisplaySteeringGauge, y += h, &s.screenFlags, kFlagSteeringGauge, kNoYes, nullptr);
    AddOptionFlagRow(page, msg::DisplayPositionList, y += h, &s.screenFlags, kFlagPositionList, kNoYes, nullptr);
    AddOptionFlagRow(page, msg::DisplayDropShadows, y += h, &s.screenFlags, kFlagDropShadows, kNoYes, nullptr);
    AddOptionSliderRow(page, msg::DisplayMessageSize, y += h, &s.messageSize, 0.03f, 0.05f, nullptr);
    AddOptionFlagRow(page, msg::DisplayOverallTimes, y += h, &s.screenFlags, kFlagAbsoluteTimes, kRelativeAbsolute,
                     nullptr);
    AddOptionFlagRow(page, msg::DisplayCheckpointText, y += h, &s.screenFlags, kFlagSplitTexts, kNoneSplitTimes,
                     nullptr);
    AddOptionFlagRow(page, msg::DisplayShiftIndicator, y += h, &s.screenFlags, kFlagShiftIndicator, kNoYes,
                     nullptr);
    // Colour rows have no owner: their sliders follow the drag and take no typed value.
    AddOptionColourRow(nullptr, msg::DisplayClockNeedle, y += h, &s.clockNeedle, 0, 255, nullptr);
    // A colour row takes two row heights, hence the step of 2 * h after one. The clock needle row
    // above follows a plain row and so needs just h.
    AddOptionColourRow(nullptr, msg::DisplayClockText, y += 2 * h, &s.clockText, 0, 255, nullptr);
    AddOptionColourRow(nullptr, msg::DisplayCentralText, y += 2 * h, &s.splitText, 0, 255, nullptr);
    for (size_t i = 0; i < kDashboardCars.size(); ++i)
        AddOptionColourRow(nullptr, page->dashboardLabels[i].data(), y += 2 * h, &s.dashColours[i], 0,
                           kDashboardCars[i].maximum, nullptr);
    // The box comes from the screen settings rather than from y, so the button does not move with
    // the rows.
    const ButtonBox box = InterfaceButtonBox(s.screenCx, s.screenCy, s.screenXmul, s.screenYmul);
    AddControl(page, box.x0, box.y0, box.x1, box.y1, 1, msg::DisplayInterfaceButton, {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, OpenInterfacePage);
    return page;
}

} // namespace

Screen* CreateDisplayOptionsPage(Screen* parent) {
    auto* page = new DisplayOptionsPage;
    // The message is the format string, so it has to take exactly one string argument, the car's
    // code. A label longer than 63 characters is cut.
    for (size_t i = 0; i < kDashboardCars.size(); ++i)
        std::snprintf(page->dashboardLabels[i].data(), page->dashboardLabels[i].size(), msg::DisplayDashboard,
                      kDashboardCars[i].code);
    InitScreen(page, parent, DisplayOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv
