// The game's keys of the in-race display, taken before the session's own
// (race/game_session.h's HandleGameKey): name tags (N), the display level
// (Shift+F), the mirror (Shift+M), the overlay pages (Shift+A, Shift+L and
// Esc closing them), the mouse pointer (Shift+Z), the racing line (4), the
// results scroll (Page Up, Page Down), the own car (Home) and the wheel's
// force (comma, full stop).
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

// The key function of the screens a game runs on.
void HandleGameScreenKey(int32_t key);

// Whether the racing line is laid on the road (the 4 key).
bool RacingLineShown();
void SetRacingLineShown(bool shown);

} // namespace qv
