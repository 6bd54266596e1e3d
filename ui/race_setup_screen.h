// The race setup screen ("setup"): between the entry screen and a single-player
// race or hot-lapping run, the track, the start grid and the race options;
// every change goes out as a store packet, and GO starts the race with this
// screen as the session's screen.
//
// Being built: until it is, creating it opens nothing.
#pragma once

namespace qv {

struct Screen;

// The race setup screen over `parent`, made current; null when it cannot open.
Screen* CreateRaceSetupScreen(Screen* parent);
// The screen exists, has no sub-screen and no game runs.
bool IsSetupScreenIdle();

} // namespace qv
