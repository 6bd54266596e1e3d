// The join screen under Multiplayer: where a person says which host to join
// (on the local network by address and port, on the internet by its name,
// or the host chosen in the list), sees each step of the join, and reads why
// a join ended. A user search runs here too: it asks whether to join the host
// the user was found on.
//
// The join itself is net/join_guest's; once it reached "Ready..." this
// screen closes and the menu opens the lobby.
//
// Main thread only.
#pragma once

#include "net/join_guest.h"

namespace qv {

struct Screen;
struct TextPanel;

// Opens the join screen as the parent's sub-screen. With a host's name (the
// list's choice, which becomes "Server Name ") or in user-search mode (for
// "Find User ") the join starts at once; otherwise the entry rows wait for "GO".
Screen* CreateJoinScreen(Screen* parent, const char* hostName, JoinMode mode);
// The host list asks the menu under it to join a host once the list has closed.
void RequestJoinOfListedHost(const char* hostName);
// Opens the join screen for a pending request of the list; null when there is none.
Screen* OpenRequestedJoinScreen(Screen* parent);
// The host's welcome text as the screen shows it while joining: wrapped to
// the page, at most 9 lines, a peer's text made printable.
void ReadWelcomePanel(TextPanel& panel, const char* welcome);

} // namespace qv
