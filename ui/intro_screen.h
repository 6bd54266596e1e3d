// The intro screen: the program's first screen. It loads the next race's
// track, converts skins and starts the sound, then opens the entry screen.
// The track loads a slice per frame under the logo with its progress shown;
// a start that needs none at once (a join, a replay, "Editor Options " 4 once
// the first run is over) loads none, and a host always loads it.
#pragma once

#include "core/screen.h"

#include <string>

namespace qv {

Screen* CreateIntroScreen();
// The status line under the logo: the skin being converted (numbered from
// 1), else the track's load progress; empty when there is none.
std::string IntroStatusText(const Screen& intro);

} // namespace qv
