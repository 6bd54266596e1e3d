// "Window while connecting :": a full-screen program shows in a window while
// it connects (a join, the host list, a host's start, a skin download), so
// other windows can be reached meanwhile, and goes back to its full-screen
// mode once that is over.
#pragma once

#include <cstdint>

namespace qv {

struct ConnectWindow {
    bool switched = false;      // this switched the program to a window
    int32_t fullScreenMode = 0; // the mode to go back to
};

// Asks for a window when the setting wants one and the program is full screen.
void SwitchToWindowForConnect(ConnectWindow& window);
// Back to the full-screen mode, when this switched to the window.
void ReturnFromConnectWindow(ConnectWindow& window);

} // namespace qv
