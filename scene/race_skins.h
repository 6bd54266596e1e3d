// The skins the race uses: its players' car and helmet skins (or, for a
// player without a car yet, the car and colours chosen), the textures their
// car models loaded, and the built-in helmet. The skin-use list (gfx/skin_use.h)
// asks through the listener this fills in.
//
// Main thread only.
#pragma once

#include "gfx/skin_use.h"

#include <string_view>

namespace qv {

// A skin texture ("<car code>_<skin>" or "HEL_<helmet>") some race player
// uses now: its car's skin or helmet, or, for a player without a car yet,
// the car and colours chosen. The built-in helmet "HEL_DEFAULT" always is.
bool IsSkinInUse(std::string_view textureName);

// The listener the program wires into the skin-use list.
SkinUseListener& RaceSkinUse();

} // namespace qv
