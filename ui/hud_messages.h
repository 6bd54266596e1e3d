// Centred messages on the in-race display, shown for 4 seconds.
//
// The in-race display does not run yet, so each message becomes a message
// line, as it does whenever the display is not running.
#pragma once

#include "core/colours.h"

namespace qv {

void ShowHudMessage(const char* text, const RgbColour& colour);

} // namespace qv
