// The terminal of a host without graphics.
//
// The terminal serves a host without graphics: the message lines are printed
// there as they come, and each line typed on the standard input runs as a
// command typed into the console. A dedicated host has its console window
// besides (ui/host_console_window.h). A host without any window (host level
// 3) prints nothing and reads nothing.
#pragma once

#include <cstdint>

namespace qv {

// Start-up: the text window of a host without graphics.
void PrepareHostTextWindow();
// When start-up ends as a host: one line with the host's name and port.
void AnnounceHostStart();
// Once per main-loop pass: shows what changed.
void RefreshHostTextWindow();
// Once per main-loop pass at host levels 1 and 2: the next line typed on the
// terminal, if one is there, runs as a console command.
void RunTerminalLine();

} // namespace qv
