// The intro screen: the program's first screen. It loads the next race's
// track, converts skins and starts the sound, then opens the entry screen.
//
// Only its no-graphics path exists yet: no track is loaded, no skin needs
// converting and no sound device starts, so it closes into the entry screen
// after its first frames.
#pragma once

#include "core/screen.h"

namespace qv {

Screen* CreateIntroScreen();

} // namespace qv
