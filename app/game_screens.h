// What a running game asks of the screens around it (race/game_screen_listener.h):
// the program fills it in with the interface, the graphics and the sound.
#pragma once

#include "race/game_screen_listener.h"

namespace qv {

GameScreenListener& ProgramGameScreens();

} // namespace qv
