// Centred messages on the in-race display, shown for 4 seconds, and the
// display's information text.
//
// The in-race display does not run yet, so each centred message becomes a
// message line, as it does whenever the display is not running. The
// information text is the display's least part: one line in a colour,
// drawn over the race view until its time runs out.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstdint>

namespace qv {

class HudMessageListener;

void ShowHudMessage(const char* text, const RgbColour& colour);
// The listener the program wires into the screenshots (gfx/screenshots.h).
HudMessageListener& InRaceDisplayMessages();

struct HudInfoText {
    std::array<char, 128> text{};
    RgbColour colour{};
    int32_t remainingMs = 0;
};
extern HudInfoText g_hudInfoText;

// Shows `text` for `ms` milliseconds in place of the text shown.
void ShowInfoText(const char* text, const RgbColour& colour, int32_t ms);
// The field of view in use while the zoom keys change it: "FOV %.0f°".
void ShowFovText(float degrees);
// A drawn race frame: the information text at the top left while its time
// runs, then its time drops by the frame's milliseconds.
void DrawHudInfoText(int32_t frameMs);

} // namespace qv
