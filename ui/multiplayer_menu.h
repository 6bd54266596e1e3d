// The multiplayer menu: hosting, joining and the host list.
//
// Opened from the entry menu it offers "Start new host", which opens the
// host setup screen; joining and the host list come later. While a session
// runs (a host started, a guest joined) the lobby, the race setup screen,
// runs over the menu in a copy with a window; when the session ends the
// menu shows again. A start in join mode opens no menu and goes on as an
// ordinary start. A host start opens the host without the setup screen and
// a menu that waits over the entry screen while that host runs (under its
// lobby when there is a window) and is the ordinary menu once it ended: the
// entry screen is busy meanwhile, so replays handed over or asked for are
// refused rather than taken and dropped.
#pragma once

namespace qv {

struct Screen;

// Opens the menu as the screen's sub-screen; returns it, or null.
Screen* OpenMultiplayerMenu(Screen* parent);

} // namespace qv
