// The background picture as the program's screens ask for it: only in the
// menus. While a game or replay runs, screens come and go over the race view
// and the picture the menus had stays until the game ends.
#pragma once

#include <cstdint>

namespace qv {

// SetBackgroundPicture (gfx/background_picture.h) while no game runs; 0 otherwise.
int32_t SetMenuBackgroundPicture(const char* name);

} // namespace qv
