// A multiplayer session from start to end, as the program and its screens
// drive it: a host's start from its settings, a guest's join, the session's
// frame (the join while it runs, then the lobby's frame clock), and leaving.
//
// A windowless guest (host level 2 or 3) is a spectator whose program ends
// with its session: exit 0 once it reached "Ready...", 28 when its join
// ended before (docs/exit-codes.md).
//
// Main thread only.
#pragma once

#include "net/join_guest.h"

#include <cstdint>

namespace qv {

enum SessionRole : uint8_t {
    SESSION_ROLE_NONE = 0,
    SESSION_ROLE_HOST = 1,
    SESSION_ROLE_JOINING = 2,
    SESSION_ROLE_GUEST = 3,
};
SessionRole CurrentSessionRole();

// Opens a host's sockets at the "ip" and "port" settings and enters the
// session (no own driver, the own connection named after the host); false,
// with the reason logged, when the sockets could not be opened.
bool StartHosting();
// cfg.txt's address and port, kept at start before the command line changes them.
void KeepConfiguredHostAddress();
// A host opens its sockets once its intro is over, so that no guest waits on
// a host still busy (after a restart they are open already). One that cannot
// says why, naming the address and port, and takes back cfg.txt's address
// and port, so a bad one from the command line is neither saved nor tried
// again at later starts; a windowless host then ends as a failed start does,
// a window stays up.
void StartHostAfterIntro();
// Bytes 0..43 of the host's track packet: its flags (1 a race exists, 2 the
// joiner may download the skins it lacks: a listed host whose master allows
// downloads), the track, the master's word and the race flags.
void FillTrackPacket(uint8_t* packet);
// A guest's join of `address`:`port` with the "Server Pass " setting.
bool StartGuestJoin(const char* address, const char* port);
// A guest's join through the master server: of the host named `name`, or
// of the host the user `name` races on (net/join_guest.h).
bool StartMasterGuestJoin(JoinMode mode, const char* name);
// The command line's join: the host named by "Server Name ".
void StartJoinByHostName();
// Once per main-loop pass. While the lobby (the race setup screen) exists,
// it runs the race setup's part: the frame clock, the race, the track change.
void RunMultiplayerFrame();
// A race the host started that this machine is not in yet (it joined during
// the race, or its lobby waited for the track): the track selection is
// applied first, and it enters the race at the race's step once its world is
// the selection's and loaded.
void EnterRunningRace();
// Leaves the session: a guest says bye first; the sockets close.
void LeaveMultiplayer();
// A guest with a race leaves its host, unless a guest is connecting (then
// "Can't leave - a guest is connecting" and false).
bool LeaveHost();

} // namespace qv
