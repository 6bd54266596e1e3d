// The multiplayer menu: hosting, joining and the host list.
//
// Multiplayer is not built yet: the menu does not open, and the log says so.
// A start in join mode then goes on as an ordinary start; a host start keeps
// its mode and hosts nothing.
#pragma once

namespace qv {

struct Screen;

// Opens the menu as the screen's sub-screen; returns it, or null.
Screen* OpenMultiplayerMenu(Screen* parent);

} // namespace qv
