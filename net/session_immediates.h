// The immediate packets of a session's course: a guest's request for a
// place in the race or for a track change, the host's automatic actions, a
// guest's bye, the host's clock for a new guest, the race-state records of a
// resync, a guest's world ready after a track change and its wish for
// positions over TCP.
//
// Main thread only.
#pragma once

namespace qv {

// Installs the handlers of types 3, 10, 23, 25, 34, 44, 59 and 68 (net/immediate_packets.h).
void InstallSessionImmediateHandlers();

} // namespace qv
