/*
 * Runs the options menu as a screen whose current page is its sub-screen. A click on a tab or
 * arrow only closes the page and records the wanted one in requestedPage; OptionsMenuFrame opens
 * it once the old page is gone. OK uses the same path with OPTIONS_NONE, which leaves nothing to
 * open and so closes the menu. The page number lives in g_settings.options, which marks the
 * selected tab and is where the menu starts next time.
 */
#include "ui/options_menu.h"

#include "core/program_state.h"
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "net/multiplayer_state.h"
#include "race/game_session.h"
#include "ui/audio_options_page.h"
#include "ui/controls_options_page.h"
#include "ui/control_list.h"
#include "ui/display_options_page.h"
#include "ui/game_options_page.h"
#include "ui/driver_options_page.h"
#include "ui/graphics_options_page.h"
#include "ui/screen_options_page.h"
#include "ui/view_options_page.h"
#include "ui/interface_drawing.h"
#include "ui/misc_options_page.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"

#include <array>

namespace qv {

int32_t g_currentOptionsPage = OPTIONS_NONE;

namespace {

using PageConstructor = Screen* (*)(Screen* parent, int32_t firstRun);

// These small functions give the page constructors one common signature, so that the table below
// can hold them; the first-run argument is dropped where a page has no use for it.
Screen* OpenAudioPage(Screen* parent, int32_t) {
    return CreateAudioOptionsPage(parent);
}

Screen* OpenDisplayPage(Screen* parent, int32_t) {
    return CreateDisplayOptionsPage(parent);
}

Screen* OpenViewPage(Screen* parent, int32_t) {
    return CreateViewOptionsPage(parent);
}

Screen* OpenScreenPage(Screen* parent, int32_t) {
    return CreateScreenOptionsPage(parent);
}

Screen* OpenGraphicsPage(Screen* parent, int32_t) {
    return CreateGraphicsOptionsPage(parent);
}

// The menu's Driver page is never the first-run form.
Screen* OpenDriverPage(Screen* parent, int32_t) {
    return CreateDriverOptionsPage(parent, 0);
}

// The only page that receives the menu's firstRun value.
Screen* OpenControlsPage(Screen* parent, int32_t firstRun) {
    return CreateControlsOptionsPage(parent, firstRun);
}

Screen* OpenGamePage(Screen* parent, int32_t) {
    return CreateGameOptionsPage(parent);
}

Screen* OpenMiscPage(Screen* parent, int32_t) {
    return CreateMiscOptionsPage(parent);
}

struct OptionsPageEntry {
    // The address of the message variable, not its text, so a tab shows whatever the variable
    // holds when it is drawn.
    const char* const* tab;
    PageConstructor open;
};

// In the order of the page numbers, from 1.
const std::array<OptionsPageEntry, kOptionsPageCount> kOptionsPages{{
    {&msg::OptionsTabAudio, OpenAudioPage},
    {&msg::OptionsTabScreen, OpenScreenPage},
    {&msg::OptionsTabGraphics, OpenGraphicsPage},
    {&msg::OptionsTabView, OpenViewPage},
    {&msg::OptionsTabDisplay, OpenDisplayPage},
    {&msg::OptionsTabDriver, OpenDriverPage},
    {&msg::OptionsTabControls, OpenControlsPage},
    {&msg::OptionsTabGame, OpenGamePage},
    {&msg::OptionsTabMisc, OpenMiscPage},
}};

// The page must be 1 to 9, giving index 0 to 8. Nothing is checked here: 0 would become a huge
// index, so callers test the range first.
const OptionsPageEntry& PageEntry(int32_t page) {
    return kOptionsPages[static_cast<size_t>(page - 1)];
}

// The one place that lists the pages left out in playback; both the tab bar and
// OptionsPageAvailable rely on it.
bool HiddenInPlayback(int32_t page) {
    return page == OPTIONS_DRIVER || page == OPTIONS_CONTROLS;
}

struct OptionsMenuScreen : Screen {
    int32_t firstRun = 0;
    int32_t requestedPage = OPTIONS_NONE; // opened next frame; none with no page open closes the menu
    // The global modal order from before the menu opened, put back when the menu is deleted.
    int32_t savedModalOrder = MODAL_ORDER_NORMAL;
};

constexpr float kTabX0 = -0.95f;
constexpr float kTabX1 = -0.7f;
constexpr float kTabHeight = 0.1f;
constexpr float kFirstTabY = -0.75f;
// Nine tabs start at -0.75 and the last ends at 0.35. The arrows begin at 0.525, so a tenth tab,
// ending at 0.475, would still fit but an eleventh would not.
constexpr float kTabSpacing = 0.125f;
constexpr float kArrowX1 = -0.85f;
const char kPreviousGlyph[] = "\xB9";
const char kNextGlyph[] = "\xBA";

// Buttons call back with (param, value): the page is the value.
void SelectOptionsPage(Screen* screen, const ControlWord&, const ControlWord& page) {
    auto* menu = static_cast<OptionsMenuScreen*>(screen);
    const int32_t chosen = page.As<int32_t>();
    // Clicking the tab of the page already shown does nothing, so it is not closed and opened
    // again.
    if (chosen == g_settings.options) return;
    if (menu->subScreen != nullptr) CloseScreen(menu->subScreen);
    menu->requestedPage = chosen;
}

void StepOptionsPage(Screen* screen, const ControlWord&, const ControlWord& forward) {
    const int32_t page = g_settings.options;
    if (page < 1 || page > kOptionsPageCount) return;
    const int32_t next = StepOptionsPageNumber(page, forward.As<int32_t>() != 0, OptionsReplayPlayback());
    // Goes through the tab handler, so arrows and tabs change pages the same way; if no other page
    // is available the number is unchanged and the call has no effect.
    SelectOptionsPage(screen, {}, next);
}

void OpenOptionsPage(OptionsMenuScreen* menu) {
    const int32_t page = menu->requestedPage;
    // Cleared before the checks, so a request that cannot be met is not tried again; the next
    // frame then finds no page and no request and closes the menu.
    menu->requestedPage = OPTIONS_NONE;
    if (page < 1 || page > kOptionsPageCount || !OptionsPageAvailable(page, OptionsReplayPlayback())) return;
    g_settings.options = page;
    g_currentOptionsPage = page;
    OpenSubScreen(menu, PageEntry(page).open(menu, menu->firstRun));
}

void AddTabBar(OptionsMenuScreen* menu) {
    const bool playback = OptionsReplayPlayback();
    float y = kFirstTabY;
    for (int32_t page = 1; page <= kOptionsPageCount; ++page) {
        // Skipping comes before y is advanced, so later tabs move up: in playback the Game tab
        // takes the Driver tab's place at -0.125.
        if (playback && HiddenInPlayback(page)) continue;
        RgbColour* style = page == g_settings.options ? &g_interfaceColours.textSelected : &g_interfaceColours.bigText;
        AddControl(menu, kTabX0, y, kTabX1, y + kTabHeight, page, *PageEntry(page).tab, {}, {}, CTL_PARAM_BUTTON,
                   style, SelectOptionsPage);
        y += kTabSpacing;
    }
    AddSymbolControl(menu, kTabX0, 0.525f, kArrowX1, 0.625f, 0, kPreviousGlyph, {}, {}, CTL_PARAM_BUTTON,
                     &g_interfaceColours.bigText, StepOptionsPage);
    AddSymbolControl(menu, kTabX0, 0.65f, kArrowX1, 0.75f, 1, kNextGlyph, {}, {}, CTL_PARAM_BUTTON,
                     &g_interfaceColours.bigText, StepOptionsPage);
    // OK is a tab for no page: SelectOptionsPage closes the current page and leaves OPTIONS_NONE
    // as the request.
    AddOkButton(menu, OPTIONS_NONE, SelectOptionsPage);
}

// Returns the menu while it exists and null once it has been deleted, after which the caller must
// not use the pointer.
Screen* OptionsMenuFrame(Screen* screen) {
    auto* menu = static_cast<OptionsMenuScreen*>(screen);
    if (!menu->alive) {
        g_currentOptionsPage = OPTIONS_NONE;
        g_modalOrder = menu->savedModalOrder;
        delete menu;
        return nullptr;
    }
    AddPageBackdrop();
    RunSubScreen(menu);
    if (menu->subScreen == nullptr) {
        // Also reached when a page closes by itself: with nothing requested, the whole menu closes
        // with it. The deletion follows in a later call, when `alive` is false.
        if (menu->requestedPage == OPTIONS_NONE) {
            CloseScreen(menu);
            return menu;
        }
        OpenOptionsPage(menu);
        // Runs the new page in the same frame it was opened, so no frame passes with the menu
        // empty.
        RunSubScreen(menu);
        if (menu->subScreen == nullptr) return menu;
    }
    // A page's own dialog, file list or help screen: no way to another page until it closes.
    if (FrameDeviceLost() || menu->subScreen->subScreen != nullptr || g_noDrawThisFrame != 0) return menu;
    AddTabBar(menu);
    return menu;
}

} // namespace

bool OptionsReplayPlayback() {
    return g_multiplayer.replayPlaying || g_sessionState == SESSION_STATE_REPLAY;
}

bool OptionsPageAvailable(int32_t page, bool replayPlayback) {
    if (page < 1 || page > kOptionsPageCount) return false;
    return !(replayPlayback && HiddenInPlayback(page));
}

// Steps with wrap-around, at most once per page, so it ends even if nothing is available. In
// playback, forward from 5 passes 6 and 7 and returns 8; forward from 9 gives 1, and back from 1
// gives 9.
int32_t StepOptionsPageNumber(int32_t page, bool forward, bool replayPlayback) {
    int32_t next = page;
    for (int32_t i = 0; i < kOptionsPageCount; ++i) {
        if (forward)
            next = next >= kOptionsPageCount ? 1 : next + 1;
        else
            next = next <= 1 ? kOptionsPageCount : next - 1;
        if (OptionsPageAvailable(next, replayPlayback)) return next;
    }
    return page;
}

Screen* OpenOptionsMenu(Screen* parent, int32_t firstRun) {
    auto* menu = new OptionsMenuScreen;
    // Saved before it is overwritten on the next line; the other way round, the menu would restore
    // its own order.
    menu->savedModalOrder = g_modalOrder;
    g_modalOrder = MODAL_ORDER_ESC_MENU;
    InitScreen(menu, parent, OptionsMenuFrame, DefaultScreenKeys, DefaultScreenMouse, "options", true);
    menu->firstRun = firstRun;
    // A stored page that cannot be shown (left out in playback) opens the first page.
    if (!OptionsPageAvailable(g_settings.options, OptionsReplayPlayback())) g_settings.options = OPTIONS_AUDIO;
    g_currentOptionsPage = g_settings.options;
    // The page is not created here. The request makes the first OptionsMenuFrame open it, and
    // without it that frame would close the menu.
    menu->requestedPage = g_settings.options;
    SetCurrentScreen(menu);
    return menu;
}

RgbColour* InfoTextStyle() {
    return TopFrameBackgroundMode() == 2 ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

} // namespace qv
