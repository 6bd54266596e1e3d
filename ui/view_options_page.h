// The options menu's View page: the default driver view, then the settings
// of the view in use (follow, heli, TV cameras, free view, cockpit, custom),
// each with the multiple-screen rows and a live summary of the layout they
// give. Outside a race the page shows the default driver view and the
// selected car's custom views. Closing the page saves the settings, the
// screen settings and the custom views.
//
// Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

// Creates the page as the current screen; the options menu makes it its sub-screen.
Screen* CreateViewOptionsPage(Screen* parent);

// Typed screen counts (clamped to 0..5) and widths (1024..4096); text that is
// not a number changes nothing. The layout is computed again.
void SetScreenCount(bool left, const char* text);
void SetScreenWidth(bool main, const char* text);

} // namespace qv
