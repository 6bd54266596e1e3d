// The dedicated host's console: the text window of a host without graphics,
// with its status, the message lines and a command line typed into it.
//
// Until the console arrives the terminal stands in for the text window: the
// message lines are printed there as they come, and typed keys do nothing.
// A host without any window (host level 3) prints nothing.
#pragma once

#include <cstdint>

namespace qv {

// Start-up: the text window of a host without graphics.
void PrepareHostTextWindow();
// When start-up ends as a host: one line with the host's name and port.
void AnnounceHostStart();
// Once per main-loop pass: shows what changed.
void RefreshHostTextWindow();
// A key or character typed into the console.
void HandleConsoleKey(int32_t key);

} // namespace qv
