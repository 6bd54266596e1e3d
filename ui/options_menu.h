// The options menu: a column of page tabs on the left, two arrows that step
// through the pages and OK; the page shown runs as the menu's sub-screen and
// saves what it changed when it closes.
//
// The last page shown is "Options " in cfg.txt (g_settings.options), and the
// menu opens on it. Pages still to be built keep their tabs' places in Text
// Unavailable, take no click and are stepped over; a stored number of such a
// page opens the Audio page. While a replay plays, the Driver and Controls
// pages are left out altogether.
//
// Main thread only.
#pragma once

#include "core/screen.h"
#include "ui/interface_colours.h"

#include <cstdint>

namespace qv {

enum OptionsPage : int32_t {
    OPTIONS_NONE = 0,
    OPTIONS_AUDIO = 1,
    OPTIONS_SCREEN = 2,
    OPTIONS_GRAPHICS = 3,
    OPTIONS_VIEW = 4,
    OPTIONS_DISPLAY = 5,
    OPTIONS_DRIVER = 6,
    OPTIONS_CONTROLS = 7,
    OPTIONS_GAME = 8,
    OPTIONS_MISC = 9,
};
inline constexpr int32_t kOptionsPageCount = 9;

// The page shown now; OPTIONS_NONE while no options menu exists.
extern int32_t g_currentOptionsPage;

// Opens the menu on the last page shown; the caller makes it its sub-screen.
// `firstRun` goes to the Controls page.
Screen* OpenOptionsMenu(Screen* parent, int32_t firstRun);

// A replay plays (single-player or multiplayer): no Driver or Controls page.
bool OptionsReplayPlayback();
// The page can be shown: a page number, and not left out during replay playback.
bool OptionsPageAvailable(int32_t page, bool replayPlayback);
// The page the arrows lead to from `page`, forward or back, over the pages
// that are not available; `page` itself when no other is.
int32_t StepOptionsPageNumber(int32_t page, bool forward, bool replayPlayback);

// The colour of information labels on option pages: Text Selected over the
// race view, else Text Unselected.
RgbColour* InfoTextStyle();

} // namespace qv
