// The running copy's side of a file handed over by a second copy of the
// program (the sending side is app/shell_file.h).
//
// A replay is taken only while a screen that can start one is up and idle;
// its name must be a plain file name that fits the pending replay. Setups and
// layouts need no answer: they were copied into the data folder already.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// Becomes the running copy, listening for hand-overs. True when another copy
// runs already (this one then does not listen).
bool StartInstanceServer();
bool InstanceServerListening();
void StopInstanceServer();
// Once per main-loop pass: answers every hand-over that arrived.
void PollInstanceServer();

// The answer (a HandOverReply) to a hand-over message; a replay taken
// becomes the pending replay.
int32_t HandleFileFromOtherInstance(std::string_view message);

} // namespace qv
