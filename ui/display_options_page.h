// The options menu's Display page: what the in-race display shows (frame
// rate, start lights, the small map, pedals, the steering gauge, the
// position list, drop shadows, message size, time and checkpoint texts, the
// shift indicator) and the colours of the clocks, the central texts and the
// four coloured dashboards. The display reads these settings every frame,
// so a change shows at once over a race. Closing the page saves the settings.
//
// Main thread only.
#pragma once

#include "core/screen.h"

namespace qv {

// Creates the page as the current screen; the options menu makes it its sub-screen.
Screen* CreateDisplayOptionsPage(Screen* parent);

} // namespace qv
