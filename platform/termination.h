// The requests to end the program that come from outside: SIGTERM, SIGINT and
// SIGHUP (a service manager, Ctrl+C, the terminal closed).
//
// They are only noted here; the main loop takes them once per pass and leaves
// as the window's close button would, so shutdown runs and saves the settings.
#pragma once

namespace qv::platform {

// Installs the handlers (once, at start-up).
void WatchTerminationRequests();
// True once for each request that arrived since the last call.
bool TakeTerminationRequest();

} // namespace qv::platform
