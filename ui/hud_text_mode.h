// How much of its text the in-race display shows: all of it, none (the
// hidetext command), or nothing of the display at all.
// The in-race display (ui/in_race_display.h) reads it every frame.
#pragma once

#include <cstdint>

namespace qv {

enum HudTextModeKind : int32_t {
    HUD_TEXT_HIDDEN = 0,
    HUD_TEXT_SHOWN = 1,
    HUD_DISPLAY_OFF = 2, // no display, no message lines, no interface sounds
};

int32_t HudTextMode();
void SetHudTextMode(int32_t mode);

} // namespace qv
