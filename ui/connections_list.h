// The connections list drawn over the race: one row per connection in
// display order (slot 0 first, the others by name), standing at the right
// edge and ending at the bottom of the screen, with the kick and ban buttons
// where this machine may use them, the host's options button, the setups'
// and take-over columns and each connection's game vote or control label.
//
// A button takes the road the typed command takes: on the host the admin
// command itself, on an admin guest the admin kick or ban packet the host
// checks again, on any other guest a kick or ban vote.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

struct Conn;
struct ControlWord;
struct Screen;

enum ConnectionListMode : int32_t {
    CONN_LIST_NAMES = 0,           // names only
    CONN_LIST_BUTTONS = 1,         // the buttons, the host's own row with its options button
    CONN_LIST_BUTTONS_NO_OPTS = 2, // the buttons, the host's own row without it
};

// Draws the list for this frame, its controls owned by `screen`; `showTakeOver`
// adds the take-over column ("T"), `showSetups` the setups' ("S", "SS":
// ui/connection_setups.h).
void DrawConnectionList(Screen* screen, int32_t mode, bool showTakeOver, bool showSetups = false);
// Whether the list was drawn in the frame; each frame of the display starts without it.
bool ConnectionListDrawn();
void ClearConnectionListDrawn();

// The kick and ban buttons are offered: a mode with buttons, a running
// session, no replay, and this machine an admin or the host letting guests vote.
bool ConnectionButtonsOffered(int32_t mode);

// A connection's name as shown, peer text made printable: its driver name,
// or its user name while Ctrl and Shift are held in a session.
const char* ShownConnName(const Conn& conn, char* out, size_t size);

// The actions of a connection's buttons (the value is its connection index),
// shared with the lobby's connections panel.
void KickConnectionButton(Screen* screen, const ControlWord& click, const ControlWord& value);
void BanConnectionButton(Screen* screen, const ControlWord& click, const ControlWord& value);
void MessageConnectionButton(Screen* screen, const ControlWord& click, const ControlWord& value);
// The host's own row: its options over `screen`.
void OpenHostOptionsButton(Screen* screen, const ControlWord& click, const ControlWord& value);
// Kicks or bans (for `days`, 0: 12 hours) the connection with that id, as an
// admin may: see above.
void KickOrBanConnection(uint8_t connectionId, bool ban, int32_t days);

} // namespace qv
