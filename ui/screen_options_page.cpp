/*
 * Builds the screen options page and carries out what its buttons ask. ScreenOptionsFrame adds the
 * controls afresh each frame from the adapter's mode list, the depth filter and the mode in use,
 * and presses go through small handlers to SelectDisplayMode or AskAssignModeKey. Mode buttons
 * carry the adapter's mode index plus 1, which leaves 0 to mean the window; ModeButtonInUse counts
 * the same way. The row count is not worked out per frame but kept from the page's creation or the
 * last filter change. Choosing a mode only leaves a request in g_mainWindow.
 */
#include "ui/screen_options_page.h"

#include "core/keys.h"
#include "core/main_window.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "gfx/display_modes.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/screen_defaults.h"
#include "ui/settings_saving.h"
#include "world/messages.h"
#include "world/world.h"

#include <array>
#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kScreenPageLayout = 6;
constexpr int32_t kShownModeRows = 25;
constexpr int32_t kMaxRefreshButtons = 8; // further refresh rates of one row that get a button
constexpr float kModeRowHeight = 0.05f;
// 0.75 - 25 * 0.05 = -0.5, so a full list ends at 0.75. The filter buttons, from -0.575 to -0.525,
// fit just above it.
constexpr float kListTop = 0.75f - kShownModeRows * kModeRowHeight;
constexpr float kListX0 = -0.65f;
constexpr float kFilterY0 = -0.575f;
constexpr float kScrollBarWidth = 0.025f;
constexpr float kKeyColumnX = 0.2f;
constexpr float kKeyTextX = 0.32f;
constexpr int32_t kFlagWideScreen = 0x4;
// The window and full screen have a clip bit each, so either choice survives a switch to the
// other.
constexpr int32_t kFlagClipWindow = 0x100;
constexpr int32_t kFlagClipFullScreen = 0x200;
constexpr int32_t kFilter16 = 1;
constexpr int32_t kFilter32 = 2;

const char* const* const kScreenNoYes[] = {&msg::SmallNo, &msg::SmallYes};
const char* const* const kModeKeys[] = {&msg::ScreenKeyF9, &msg::ScreenKeyF10, &msg::ScreenKeyF11,
                                        &msg::ScreenKeyF12};

struct ScreenOptionsPage : Screen {
    // The first list row shown, counted in rows and not in modes; the scroll bar is given its
    // address.
    int32_t firstRow = 0;
    ModeRowCount count;
    // One text for each place on the screen, not for each list row, so 25 are enough however long
    // the list is.
    std::array<std::array<char, 64>, kShownModeRows> rowTexts{};
    std::array<std::array<std::array<char, 8>, kMaxRefreshButtons>, kShownModeRows> refreshTexts{};
    std::array<std::array<char, 64>, 4> keyTexts{};
    std::array<std::array<char, 16>, 3> filterTexts{};
};

int32_t Depth(const DisplayMode& mode) {
    return mode.is16Bit ? 16 : 32;
}

const char* FormatName(Format format) {
    switch (format) {
    case FMT_A8R8G8B8:
        return "A888";
    case FMT_X8R8G8B8:
        return "X888";
    case FMT_R5G6B5:
        return "565";
    case FMT_X1R5G5B5:
        return "X555";
    default:
        return msg::UnknownConfigName;
    }
}

// Refresh rate and format are left out: modes that differ only in these share a row.
bool SameRow(const DisplayMode& a, const DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.is16Bit == b.is16Bit;
}

// The mode in use as the list's buttons count it: 0 in a window.
int32_t ModeButtonInUse() {
    // Mode index 0 in full screen gives 1, which keeps it apart from the window's 0.
    return MainWindowIsWindowed() ? 0 : g_fullScreenModeIndex + 1;
}

RgbColour* ModeStyle(bool chosen) {
    return chosen ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

void ModeButton(Screen* screen, const ControlWord&, const ControlWord& value) {
    SelectDisplayMode(screen, value.As<int32_t>());
}

void KeyButton(Screen* screen, const ControlWord&, const ControlWord& key) {
    AskAssignModeKey(screen, key.As<int32_t>());
}

void FilterButton(Screen* screen, const ControlWord&, const ControlWord& filter) {
    auto& page = *static_cast<ScreenOptionsPage*>(screen);
    g_settings.smowModes = filter.As<int32_t>();
    page.count = CountModeRows(g_settings.smowModes);
    // The new list may be shorter than the old scroll position, which would leave the page without
    // rows.
    page.firstRow = 0;
}

void ClipChanged(Screen*, const ControlWord&, const ControlWord&) {
    ApplyCursorClip();
}

// Called back by the box AskAssignModeKey opens, which passes a key from 0 to 3. The mode index is
// read and checked again because the mode can have changed while the box was up.
void AssignModeKey(Screen*, int32_t key, int32_t) {
    const AdapterInfo* adapter = GetCurrentAdapter();
    const int32_t index = g_fullScreenModeIndex;
    if (adapter == nullptr || index < 0 || index >= static_cast<int32_t>(adapter->modes.size())) return;
    const DisplayMode& mode = adapter->modes[static_cast<size_t>(index)];
    // The index is a position in the adapter's list. The settings get size, depth and rate
    // instead, which still describe the mode if the list's order changes.
    g_displayModeSlotIndex[static_cast<size_t>(key)] = index;
    g_settings.displayModeSlots[static_cast<size_t>(key)] =
        DisplayModeInfo{mode.is16Bit, mode.refreshRate, static_cast<int32_t>(mode.width),
                        static_cast<int32_t>(mode.height)};
}

void AddFilterButtons(ScreenOptionsPage& page) {
    const float y1 = kFilterY0 + 0.05f;
    // Filter values run from 1 to 3 and their texts from 0 to 2. Filter 2 starts at -0.65 + 0.1 =
    // -0.55.
    for (int32_t filter = 1; filter <= 3; ++filter) {
        const float x0 = kListX0 + 0.1f * static_cast<float>(filter - 1);
        AddControl(&page, x0, kFilterY0, x0 + 0.1f, y1, filter, page.filterTexts[static_cast<size_t>(filter - 1)].data(),
                   {}, {}, CTL_PARAM_BUTTON, ModeStyle(filter == g_settings.smowModes), FilterButton);
    }
    // The heading belongs to the refresh rate buttons, so it is left out when no row has a second
    // rate.
    if (page.count.refreshVariants)
        AddControl(nullptr, kListX0 + 0.35f, kFilterY0, kListX0 + 0.5f, y1, 0.0f, msg::ScreenHz, {}, {},
                   CTL_FLOAT_TEXT_LEFT, &g_interfaceColours.titleGrey, nullptr);
}

void AddModeList(ScreenOptionsPage& page) {
    const AdapterInfo* adapter = GetCurrentAdapter();
    if (adapter == nullptr) return;
    const bool scrolling = page.count.rows > kShownModeRows;
    const float buttonX1 = scrolling ? -0.375f : -0.35f;
    const float rowWidth = scrolling ? 0.475f : 0.5f;
    const int32_t inUse = ModeButtonInUse();
    const auto& modes = adapter->modes;
    // row counts every listed row, shown only those drawn; the first is compared with the scroll
    // position, the second picks the place and the text buffer.
    int32_t row = -1;
    int32_t shown = -1;
    for (size_t i = 0; i < modes.size(); ++i) {
        const DisplayMode& mode = modes[i];
        if (!ModeListed(mode, g_settings.smowModes)) continue;
        size_t last = i; // the row's further refresh rates follow it
        // Only neighbours are compared. With one size and depth at indices 4, 5 and 6, i is 4 and
        // last becomes 6; setting i to last makes the loop go on at 7.
        while (last + 1 < modes.size() && ModeListed(modes[last + 1], g_settings.smowModes) &&
               SameRow(mode, modes[last + 1]))
            ++last;
        ++row;
        // Rows scrolled out of view are still counted, and their further rates are skipped too, or
        // each would come up as a row of its own.
        if (row < page.firstRow || row >= page.firstRow + kShownModeRows) {
            i = last;
            continue;
        }
        ++shown;
        const float y = kListTop + kModeRowHeight * static_cast<float>(shown);
        auto& text = page.rowTexts[static_cast<size_t>(shown)];
        DescribeDisplayMode(text.data(), text.size(), mode, false);
        const auto value = static_cast<int32_t>(i) + 1;
        AddPlainControl(&page, kListX0, y, buttonX1, y + kModeRowHeight, value, text.data(), {}, {}, CTL_PARAM_BUTTON,
                        ModeStyle(value == inUse), ModeButton);
        // The row's own button stands for its first rate, so only the last - i others count here.
        // Rates beyond the eighth of these get no button.
        const auto variants = static_cast<int32_t>(std::min<size_t>(last - i, kMaxRefreshButtons));
        // Two further rates in a list that does not scroll get 0.5 / 2 = 0.25 each. The test
        // avoids a division by zero for a row with a single rate.
        const float width = variants > 0 ? rowWidth / static_cast<float>(variants) : 0;
        for (int32_t v = 0; v < variants; ++v) {
            const size_t index = i + 1 + static_cast<size_t>(v);
            auto& rate = page.refreshTexts[static_cast<size_t>(shown)][static_cast<size_t>(v)];
            std::snprintf(rate.data(), rate.size(), "%d", modes[index].refreshRate);
            const float x0 = -0.35f + width * static_cast<float>(v);
            const auto variantValue = static_cast<int32_t>(index) + 1;
            AddPlainControl(&page, x0, y, x0 + width, y + kModeRowHeight, variantValue, rate.data(), {}, {},
                            CTL_PARAM_BUTTON, ModeStyle(variantValue == inUse), ModeButton);
        }
        i = last;
    }
    if (scrolling)
        AddScrollBar(&page, kListX0, buttonX1 + rowWidth, kListTop, buttonX1 + rowWidth + kScrollBarWidth,
                     kListTop + kModeRowHeight * kShownModeRows, &page.firstRow, kShownModeRows, page.count.rows);
}

void AddKeyColumn(ScreenOptionsPage& page, float h) {
    AddControl(nullptr, kKeyColumnX, kFilterY0, 0.95f, kFilterY0 + h, 0.0f, msg::ScreenKeyAssign, {}, {},
               CTL_FLOAT_TEXT_LEFT, &g_interfaceColours.titleGrey, nullptr);
    float y = kFilterY0 + 1.5f * h;
    // The value -1 is no key slot; AskAssignModeKey answers it with an explanation and assigns
    // nothing.
    AddControl(&page, kKeyColumnX, y, kKeyColumnX + 0.1f, y + h, -1, msg::ScreenKeyF4, {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, KeyButton);
    AddControl(nullptr, kKeyTextX, y, 0.95f, y + h, 0.0f, msg::ScreenWindowFull, {}, {}, CTL_FLOAT_TEXT_LEFT,
               InfoTextStyle(), nullptr);
    // With the h added at the start of the loop, the first assignable key stands 1.5 rows below
    // F4, which sets the group apart.
    y += 0.5f * h;
    const AdapterInfo* adapter = GetCurrentAdapter();
    for (int32_t key = 0; key < 4; ++key) {
        y += h;
        const int32_t index = g_displayModeSlotIndex[static_cast<size_t>(key)];
        auto& text = page.keyTexts[static_cast<size_t>(key)];
        // Stays empty, and is drawn so, when the slot's index does not fit the adapter's list.
        text[0] = '\0';
        if (adapter != nullptr && index >= 0 && index < static_cast<int32_t>(adapter->modes.size()))
            DescribeDisplayMode(text.data(), text.size(), adapter->modes[static_cast<size_t>(index)], true);
        AddControl(&page, kKeyColumnX, y, kKeyColumnX + 0.1f, y + h, key, *kModeKeys[key], {}, {}, CTL_PARAM_BUTTON,
                   index + 1 == ModeButtonInUse() ? &g_interfaceColours.textSelected : &g_interfaceColours.bigText,
                   KeyButton);
        AddPlainControl(nullptr, kKeyTextX, y, 0.95f, y + h, 0.0f, text.data(), {}, {}, CTL_FLOAT_TEXT_LEFT,
                        InfoTextStyle(), nullptr);
    }
}

Screen* ScreenOptionsFrame(Screen* screen) {
    auto& page = *static_cast<ScreenOptionsPage*>(screen);
    if (!page.alive) {
        // FilterButton and AssignModeKey change the settings in memory only; they are saved here,
        // when the page goes away.
        SaveSettingsClosingPage();
        delete &page;
        return nullptr;
    }
    RunSubScreen(&page);
    if (ScreenIsBlocked(&page)) return &page;
    BeginOptionPage(msg::OptionsTitleScreen, kScreenPageLayout);
    const float h = CurrentRowLayout().height;
    float y = -0.75f;
    AddOptionFlagRow(&page, msg::ScreenWide, y, &g_settings.screenFlags, kFlagWideScreen, kScreenNoYes, nullptr);
    // Both rows take the same place, and the one shown belongs to the mode in use. Each adds h to
    // y within its call.
    if (MainWindowIsWindowed())
        AddOptionFlagRow(&page, msg::ScreenClipWindow, y += h, &g_settings.screenFlags, kFlagClipWindow, kScreenNoYes,
                         ClipChanged);
    else
        AddOptionFlagRow(&page, msg::ScreenClipFull, y += h, &g_settings.screenFlags, kFlagClipFullScreen, kScreenNoYes,
                         ClipChanged);
    AddFilterButtons(page);
    AddModeList(page);
    AddKeyColumn(page, h);
    return &page;
}

} // namespace

// Filter 1 keeps 16-bit modes and 2 the others. Any other value lists everything, which is how the
// third button's 3 works.
bool ModeListed(const DisplayMode& mode, int32_t filter) {
    if (filter == kFilter16) return mode.is16Bit != 0;
    if (filter == kFilter32) return mode.is16Bit == 0;
    return true;
}

// Holding Ctrl wins over withRefresh and shows the pixel format in place of the rate, in the list,
// the key column and the assignment question alike. Text longer than size is cut off.
void DescribeDisplayMode(char* text, size_t size, const DisplayMode& mode, bool withRefresh) {
    const auto width = static_cast<int32_t>(mode.width);
    const auto height = static_cast<int32_t>(mode.height);
    if (g_keys.ctrlDown)
        std::snprintf(text, size, "%d x %d (%d %s - %s)", width, height, Depth(mode), msg::ScreenBit,
                      FormatName(mode.format));
    else if (withRefresh)
        std::snprintf(text, size, "%d x %d (%d %s %d %s)", width, height, Depth(mode), msg::ScreenBit,
                      mode.refreshRate, msg::ScreenHz);
    else
        std::snprintf(text, size, "%d x %d (%d %s)", width, height, Depth(mode), msg::ScreenBit);
}

// 800 x 600 at 60 and 75 Hz followed by 1024 x 768, all of one depth, adds 2 rows and sets
// refreshVariants. Without an adapter the count is returned as it was created.
ModeRowCount CountModeRows(int32_t filter) {
    ModeRowCount count;
    const AdapterInfo* adapter = GetCurrentAdapter();
    if (adapter == nullptr) return count;
    const DisplayMode* previous = nullptr;
    for (const DisplayMode& mode : adapter->modes) {
        if (!ModeListed(mode, filter)) continue;
        if (previous != nullptr && SameRow(*previous, mode))
            count.refreshVariants = true;
        else
            ++count.rows;
        // Set for listed modes only, so a mode the filter drops does not separate its neighbours
        // here.
        previous = &mode;
    }
    return count;
}

void SelectDisplayMode(Screen*, int32_t value) {
    // Pressing the button of the mode in use asks for nothing, and no switch is requested while a
    // world is loading.
    if (value == ModeButtonInUse()) return;
    if (g_world != nullptr && g_world->IsLoading()) return;
    // The button value is turned back into an index: 4 requests mode 3.
    if (value == 0)
        g_mainWindow.windowRequest = 1;
    else
        g_mainWindow.fullScreenRequest = value - 1;
}

void AskAssignModeKey(Screen* page, int32_t key) {
    if (key < 0) {
        ShowScreenMessage(page, msg::ScreenF4Toggles);
        return;
    }
    // There are four slots, 0 to 3, and this bound protects the array access below and the one in
    // AssignModeKey.
    if (key >= 4) return;
    char text[128];
    // It is the full-screen mode index that gets assigned, even while the program runs in a
    // window.
    if (g_displayModeSlotIndex[static_cast<size_t>(key)] == g_fullScreenModeIndex) {
        // Slot 0 is F9 and slot 3 is F12, hence the 9.
        std::snprintf(text, sizeof text, msg::ScreenAlreadyAssigned, key + 9);
        ShowScreenMessage(page, text);
        return;
    }
    const AdapterInfo* adapter = GetCurrentAdapter();
    const int32_t index = g_fullScreenModeIndex;
    if (adapter == nullptr || index < 0 || index >= static_cast<int32_t>(adapter->modes.size())) return;
    char mode[64];
    DescribeDisplayMode(mode, sizeof mode, adapter->modes[static_cast<size_t>(index)], true);
    std::snprintf(text, sizeof text, msg::ScreenAssignQuestion, key + 9, mode);
    // The key handed over here comes back as AssignModeKey's key argument.
    OpenMessageBox(page, AssignModeKey, text, nullptr, key, 0, MESSAGEBOX_PLAIN);
}

Screen* CreateScreenOptionsPage(Screen* parent) {
    auto* page = new ScreenOptionsPage;
    // The filter texts do not change while the page is open, so they are written once here and not
    // in each frame.
    std::snprintf(page->filterTexts[0].data(), page->filterTexts[0].size(), "%d %s", 16, msg::ScreenBit);
    std::snprintf(page->filterTexts[1].data(), page->filterTexts[1].size(), "%d %s", 32, msg::ScreenBit);
    std::snprintf(page->filterTexts[2].data(), page->filterTexts[2].size(), "%s", msg::ScreenAll);
    // Needed before the first frame, since both the filter row and the mode list read it.
    page->count = CountModeRows(g_settings.smowModes);
    InitScreen(page, parent, ScreenOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv
