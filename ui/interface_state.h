// The interface's state that the core runtime reads and the redraw request.
//
// The in-race display's level (Shift+F): everything; or only the centre
// texts, message lines and the replay bar (no name tags, timing panel,
// order list, map or gauges; lessons use it); or nothing at all. Over it an
// overlay page may be open: 1 the results table, 2 the connection list.
#pragma once

#include <cstdint>

namespace qv {

enum InRaceDisplayMode : int32_t {
    DISPLAY_REDUCED = 0,
    DISPLAY_FULL = 1,
    DISPLAY_OFF = 2, // all interface hidden, message lines cleared
};

enum OverlayPageKind : int32_t {
    OVERLAY_NONE = 0,
    OVERLAY_RESULTS = 1,
    OVERLAY_CONNECTIONS = 2,
};

// "Show Names ": nothing, the connection list (without its buttons), tags over the cars.
enum ShowNamesKind : int32_t {
    SHOW_NAMES_OFF = 0,
    SHOW_NAMES_LIST = 1,
    SHOW_NAMES_TAGS = 2,
};

int32_t CurrentInRaceDisplayMode();
// Level 2 clears the message lines.
void SetInRaceDisplayMode(int32_t mode);
int32_t CurrentOverlayPage();
void SetOverlayPage(int32_t page);

// Shift+N: sound on or off, said on the display.
void ToggleSound();
// Restarts the sound device with the samples read again.
void ReinitialiseSound();

// Asks for the interface to be drawn again at the next frame.
void RequestInterfaceRedraw();
// True once after a request (the interface's drawing takes it).
bool TakeInterfaceRedrawRequest();

} // namespace qv
