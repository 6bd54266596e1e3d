// The lobby's connections panel, below the start grid of the race setup
// screen: one row per connection in display order with its name (a click
// writes to it), kick and ban where this machine may use them, the host's
// options on its own row, and the connection's status ("ready", "local",
// "direct", "admin" or "remote").
//
// The buttons are the connections list's (ui/connections_list.h): they take
// the typed command's road and the host checks them again.
//
// Main thread only.
#pragma once

namespace qv {

struct Screen;

// The panel from x -0.4, its heading on y0 .. y1 and the rows below it;
// more than 24 connections shrink every size to share 24 rows' room.
void AddConnectionsPanel(Screen* screen, float y0, float y1);

} // namespace qv
