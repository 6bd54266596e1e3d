// The dedicated host's console: the text window of a host without graphics,
// with its status, the message lines and a command line typed into it.
//
// Until the console arrives the terminal stands in for the text window: the
// message lines are printed there as they come, and each line typed on the
// standard input runs as a command typed into the console. Keys do nothing
// (without a window there are none). A host without any window (host level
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
// A key or character typed into the console.
void HandleConsoleKey(int32_t key);

} // namespace qv
