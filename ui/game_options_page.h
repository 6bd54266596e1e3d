// The options menu's Game page: replay saving, the restart order of races
// without qualifying, and the lists of the 20 AI drivers (name, number
// plate, man or woman) and of the texts the function keys send. Closing the
// page writes drv.nam, the function-key texts and the settings; a file that
// cannot be written is named in an error line and left as it was.
//
// Down the right edge the interface languages with their flags (rows squeezed
// to fit when there are more than 38). While a double-byte code page is in
// use a panel beside them shows the page's font face, which opens the list of
// the faces to choose from in place of the languages, and its weight, stepped
// by 100 within 100..900; each change makes the page's font again.
//
// Main thread only.
#pragma once

#include "core/screen.h"

namespace qv {

// Creates the page as the current screen; the options menu makes it its sub-screen.
Screen* CreateGameOptionsPage(Screen* parent);

} // namespace qv
