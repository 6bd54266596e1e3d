// The list of hosts under Multiplayer: the hosts the master server lists,
// each checked directly (net/host_list.h), with their pings, tracks and
// rules; sort columns, filters and the car buttons choose the rows shown, and
// a click on a host's name joins it. The meeting room opens over a shorter
// list: its chat, its users and a line typed with T or Enter; a row's "?"
// shows that host's race and players above the chat (the room opening for it
// beside a longer list when it was closed).
//
// Main thread only.
#pragma once

#include "core/screen.h"
#include "net/host_list.h"
#include "net/meeting_room.h"

namespace qv {

inline constexpr int32_t kHostListRows = 28;
inline constexpr int32_t kHostInfoLines = 7; // the title and at most 6 lines of players
inline constexpr size_t kHostInfoLineSize = 336;

struct HostListScreen : Screen {
    char rowTexts[kHostListRows][6][64] = {};
    char status[160] = {};
    char roomButton[40] = {};
    char roomLines[16][160] = {};
    char hostInfo[kHostInfoLines][kHostInfoLineSize] = {};
    char chatLine[96] = {}; // the room line typed, sent in the next frame
};

// Opens the screen as the parent's sub-screen and starts fetching the list.
Screen* CreateHostListScreen(Screen* parent);
// One frame's controls of the list (and of the room when it is open).
void AddHostListControls(HostListScreen* screen);
// The panel's lines: "^L<host>^8 : <race or qualifying> (connections : n)",
// then the players spread evenly over at most 6 lines. Returns how many
// lines hold text (0 until the panel is complete).
int32_t FormatHostInfoLines(const HostInfoPanel& panel, char (&lines)[kHostInfoLines][kHostInfoLineSize]);

} // namespace qv
