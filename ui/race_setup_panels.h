// The race setup screen's drawing (ui/race_setup_screen.h): the track and
// driver block, the skill and the clock, the race block with the start grid,
// the options panel, the back button and the big button with the reasons no
// race can start. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct RaceSetupScreen;

// The grid rows' height for `drivers` drivers: 0.05, shrunk to share 24 rows' room above 24.
float GridRowHeight(int32_t drivers);
// The controls of one drawn frame.
void AddRaceSetupControls(RaceSetupScreen& screen);

} // namespace qv
