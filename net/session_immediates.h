// The immediate packets that keep a session's connections in step: a
// guest's bye, the host's clock for a new guest, the race-state records of a
// resync, a guest's world ready after a track change and its wish for
// positions over TCP.
//
// Main thread only.
#pragma once

namespace qv {

// Installs the handlers of types 23, 25, 34, 44 and 59 (net/immediate_packets.h).
void InstallSessionImmediateHandlers();

} // namespace qv
