// The replay list screen, where replays are chosen to be watched.
//
// The screen is not built yet, so it is never up.
#pragma once

namespace qv {

// The replay list is up with no sub-screen over it.
bool ReplayListIsIdle();

} // namespace qv
