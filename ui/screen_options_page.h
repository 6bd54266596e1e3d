// The options menu's Screen page: the wide-screen effect, clipping the mouse,
// the full-screen mode chosen from the adapter's list (every mode, whatever
// its shape, filtered by colour depth, a row per size and depth with a
// button per refresh rate) and the modes SHIFT + F9..F12 switch to. Closing
// the page saves the settings.
//
// Main thread only.
#pragma once

#include "core/screen.h"

#include <cstddef>
#include <cstdint>

namespace qv {

struct DisplayMode;

// Creates the page as the current screen; the options menu makes it its sub-screen.
Screen* CreateScreenOptionsPage(Screen* parent);

// Whether the "SMOW_MODES " filter (1 16 bit, 2 32 bit, 3 all) lists the mode.
bool ModeListed(const DisplayMode& mode, int32_t filter);
// "<width> x <height> (<depth> bit)", with the refresh rate when asked and
// the format's name while CTRL is held.
void DescribeDisplayMode(char* text, size_t size, const DisplayMode& mode, bool withRefresh);
// The mode list's rows under the filter (one per size and depth) and whether
// some row has several refresh rates.
struct ModeRowCount {
    int32_t rows = 0;
    bool refreshVariants = false;
};
ModeRowCount CountModeRows(int32_t filter);

// The page's buttons: a mode index + 1 (0 a window); a SHIFT + F key 0..3 (-1 F4).
void SelectDisplayMode(Screen* page, int32_t value);
void AskAssignModeKey(Screen* page, int32_t key);

} // namespace qv
