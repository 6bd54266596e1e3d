// The main window's requests that the main loop carries out, and the window
// services the keys reach.
//
// Without graphics there is no window: the display requests are never taken,
// and the cursor has nothing to be clipped to.
#pragma once

#include <cstdint>

namespace qv {

struct MainWindowState {
    int32_t fullScreenRequest = -1;  // display-mode index to switch to; -1 none
    int32_t windowRequest = 0;       // switch to a window
    int32_t screenshotRequest = 0;   // Ctrl+S
    int32_t inputRestartRequest = 0; // restart the controllers and head tracker at the end of the pass
    int32_t appInactive = 0;
};

extern MainWindowState g_mainWindow;

// True while the program shows in a window rather than full screen.
bool MainWindowIsWindowed();
// Asks for full-screen mode `index` when it differs from the current one.
void RequestFullScreenMode(int32_t index);
// Flips the cursor clip of the current window mode in "Screen Flags " and
// applies it; true when the cursor is now clipped.
bool ToggleCursorClip();
// Clips the cursor to the window when "Screen Flags " asks for it, else releases it.
void ApplyCursorClip();
void ReleaseCursorClip();

} // namespace qv
