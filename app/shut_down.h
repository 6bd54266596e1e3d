// Shutdown: after the main loop's last pass, everything is released and the
// settings are saved, in a fixed and logged order.
#pragma once

namespace qv {

// Returns the program's exit code.
int ShutDown();

} // namespace qv
