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
// A guest's join of `address`:`port` with the "Server Pass " setting.
bool StartGuestJoin(const char* address, const char* port);
// A join of a host by its name needs the master server: it ends as an
// unreachable master does.
void StartJoinByHostName();
// Once per main-loop pass.
void RunMultiplayerFrame();
// Leaves the session: a guest says bye first; the sockets close.
void LeaveMultiplayer();
// A guest with a race leaves its host, unless a guest is connecting (then
// "Can't leave - a guest is connecting" and false).
bool LeaveHost();

} // namespace qv
