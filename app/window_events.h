// The main window's events into the program's input model: keys and
// characters to the key dispatch, the mouse to the current screen, close to
// the leave request, focus to the key state and the input restart, size
// changes to the graphics engine. The main loop pumps them once per pass.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

struct MouseTracking {
    int32_t pixelX = 0; // last client position
    int32_t pixelY = 0;
    float x = 0.0f; // the same in interface units (-1..1)
    float y = 0.0f;
    int32_t inClient = 0;
    MouseState state;
};
extern MouseTracking g_mouse;

// Handles every waiting event of the window.
void PumpWindowEvents();
// The same for a dedicated host's console window: close, keys and characters.
void PumpConsoleEvents();
// Text input is on exactly while the current screen takes characters, so
// game keys never reach an input method (before each pump).
void FollowTextInput();

} // namespace qv
