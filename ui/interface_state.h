// The interface's state that the core runtime reads and the redraw request.
//
// No race display exists yet: its mode is always the normal one.
#pragma once

#include <cstdint>

namespace qv {

enum InRaceDisplayMode : int32_t {
    DISPLAY_NORMAL = 0,
    DISPLAY_INFO_PAGE = 1,
    DISPLAY_NO_TEXT = 2, // all interface hidden
};

int32_t CurrentInRaceDisplayMode();

// Shift+N: sound on or off, said on the display.
void ToggleSound();
// Restarts the sound device with the samples read again.
void ReinitialiseSound();

// Asks for the interface to be drawn again at the next frame.
void RequestInterfaceRedraw();
// True once after a request (the interface's drawing takes it).
bool TakeInterfaceRedrawRequest();

} // namespace qv
