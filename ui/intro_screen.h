// The intro screen: the program's first screen. It loads the next race's
// track, converts skins and starts the sound, then opens the entry screen.
// The track loads a slice per frame under the logo with its progress shown;
// a start that needs none at once (a join, a replay, "Editor Options " 4 once
// the first run is over) loads none, and a host always loads it.
#pragma once

#include "core/screen.h"

namespace qv {

Screen* CreateIntroScreen();

} // namespace qv
