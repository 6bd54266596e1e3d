// The multiplayer menu: hosting, joining and the host list.
//
// Opened from the entry menu it offers "Display list of hosts" (the hosts
// the master server lists) and "Start new host", which opens the host setup
// screen, and while a host runs "options", its host options. A start in join
// mode opens no menu and goes on as an ordinary start. A host start opens
// the host without the setup screen and a menu that stays open over the
// entry screen, as the host's menu does, until the program leaves: the entry
// screen is busy meanwhile, so replays handed over or asked for are refused
// rather than taken and dropped.
#pragma once

namespace qv {

struct Screen;

// Opens the menu as the screen's sub-screen; returns it, or null.
Screen* OpenMultiplayerMenu(Screen* parent);

} // namespace qv
