// The game's keys and mouse on the screens a game runs on. The keys of the
// in-race display and the driver are taken before the session's own
// (race/game_session.h's HandleGameKey): name tags (N), the display level
// (Shift+F), the mirror (Shift+M), the overlay pages (Shift+A, Shift+L and
// Esc closing them), the mouse pointer (Shift+Z), the racing line (4), the
// results scroll (Page Up, Page Down), the own car (Home), the wheel's
// force (comma, full stop), the live settings (Enter, arrows), the sound
// (Shift+W); the own car's number keys (0, 3, 7, 8, 9), the gear shift mode
// (Shift+G), the horn (Shift+H) and the message block (minus).
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct MouseState;
struct Screen;

// The key function of the screens a game runs on.
void HandleGameScreenKey(int32_t key);
// A menu over a running game passes on the view and display keys (Tab, F,
// N, V, Home, F1..F3, Shift+M, P without Shift), unless an action waits for
// the host or the free view runs.
void ForwardKeyToGame(int32_t key);
// The mouse function of the screens a game runs on: in the free view the
// mouse flies the free camera; a replay bar drag goes on; else the display's controls (order rows, map, panels) take a click
// while the pointer shows, a left press in a replay's bar starts a drag,
// and a right press centres the pointer while the mouse looks around.
void HandleGameScreenMouse(Screen* screen, const MouseState& mouse);

// Whether the racing line is laid on the road (the 4 key).
bool RacingLineShown();
void SetRacingLineShown(bool shown);

} // namespace qv
