// The options menu's Misc page: vertical sync and the frame-rate limit, sound
// lag, the AI drivers' use of the player's setup and colours, path updating,
// gearshift debounce and steering smoothing, skin downloads (a high
// resolution choice must be confirmed in the "skin_info" help first; a
// change reaches the download queue), the multiplayer speed-up,
// level-of-detail reduction, four display flags and the shadow generation
// method. The right side lists the skin downloads waiting or, when none
// wait, the skins held in memory.
// Closing the page saves the settings.
//
// Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

// The frame times (ms) the maximum frame rate steps through before it goes
// one millisecond at a time.
inline constexpr int32_t kFrameTimeSteps[] = {100, 83, 67, 55, 50, 40, 33, 30, 28, 25, 22, 20};

// "Min Frame Time " one step towards a higher (`up`) or lower frame rate:
// through the table down to 20 ms, then 1 ms at a time within 10..100. A
// time between two entries goes to the nearer entry in that direction.
int32_t StepMinFrameTime(int32_t ms, bool up);

// Creates the page as the current screen; the options menu makes it its sub-screen.
Screen* CreateMiscOptionsPage(Screen* parent);

} // namespace qv
