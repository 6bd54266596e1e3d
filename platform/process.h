// Starting other programs, and what the process may run on.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::platform {

// Starts `program` without a shell, with `argument` as its one argument (none
// when empty): blanks or quotes in either mean nothing special. A program
// name without a '/' is looked up in the folders of PATH. With `wait` the
// call returns once the program has ended; otherwise at once, and the ended
// program is reaped in the background. False when it could not be started.
bool StartProgram(std::string_view program, std::string_view argument, bool wait);

// The processor cores this process may run on: its CPU affinity (a CI
// machine's cores, or a taskset's share), at least 1.
int32_t UsableCoreCount();

} // namespace qv::platform
