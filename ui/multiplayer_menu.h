// The multiplayer menu: hosting, joining and the host list.
//
// Multiplayer is not built yet, and the log says so. A start in join mode
// opens no menu and goes on as an ordinary start. A host start opens a menu
// that hosts nothing but stays open over the entry screen, as the host's menu
// does, until the program leaves: the entry screen is busy meanwhile, so
// replays handed over or asked for are refused rather than taken and dropped.
#pragma once

namespace qv {

struct Screen;

// Opens the menu as the screen's sub-screen; returns it, or null.
Screen* OpenMultiplayerMenu(Screen* parent);

} // namespace qv
