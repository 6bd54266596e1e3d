// Messages on the in-race display: the timed message of its bottom line and
// the information text.
//
// A message shown while the display runs (a race frame has been drawn since
// the game started) stays on its line for 4 seconds, replacing the one
// shown; before that, and without a race, it becomes a message line. The
// information text is the display's least part: one line in a colour, drawn
// over the race view until its time runs out.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

class HudMessageListener;

inline constexpr int32_t kHudMessageMs = 4000;
inline constexpr int32_t kHudMessageShortMs = 1000;
inline constexpr int32_t kHudMessageLongMs = 8000;

struct HudMessage {
    int32_t remainingMs = 0;
    bool displayRunning = false; // set by every drawn frame of the display, cleared at a game start
    int32_t codePage = 0;
    RgbColour colour{};
    std::array<char, 128> text{};
    // The message shown next, for 4000 ms, once this one's time has run out.
    struct Queued {
        bool pending = false;
        int32_t codePage = 0;
        RgbColour colour{};
        std::array<char, 128> text{};
    } queued;
};
extern HudMessage g_hudMessage;

// The text for 4000 ms (the short form 1000 ms, or `ms`) while the display
// runs, else a message line.
void ShowHudMessage(const char* text, const RgbColour& colour);
void ShowHudMessageShort(const char* text, const RgbColour& colour);
void ShowHudMessageFor(const char* text, const RgbColour& colour, int32_t ms);
// Shown after the message on the line (at once when none runs; a message
// line before the display runs). A later one replaces one still waiting.
void QueueHudMessage(const char* text, const RgbColour& colour);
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
// The steering wheel's force while the keys change it: "force %.0f%%".
void ShowForceText();

// A skin being saved or downloaded, named on the bottom line while it runs.
struct HudSkinTransfer {
    bool running = false;
    bool saving = false;         // saving a skin, else downloading one
    std::array<char, 4> code{};  // the car's code (downloads)
    std::array<char, 32> name{}; // the skin's name
};
extern HudSkinTransfer g_hudSkinTransfer;
void ShowSkinTransfer(bool saving, const char* code, const char* name);
void EndSkinTransfer();

// The text of the display's bottom line: the timed message while its time
// runs, else the information text, else the skin being saved or downloaded,
// else with "Show FPS " the frame rate in large digits (or the local time of
// day with "Editor Options " 256). The line keeps to the side the frame rate
// shows on: "Show FPS " 2 right-aligned at the right edge, else from the left.
struct HudBottomLine {
    std::array<char, 128> text{}; // empty: nothing shown
    uint32_t colour = 0xFFFFFFFFu; // packed
    int32_t codePage = 0;
    float x = 0; // the left edge, or the right one when right-aligned
    bool rightAligned = false;
};
HudBottomLine ChooseHudBottomLine(float framesPerSecond);
// The bottom line for one drawn frame; then the message's and the
// information text's times drop by the frame's milliseconds, and a queued
// message follows one whose time ran out.
void DrawHudBottomLine(int32_t frameMs, float framesPerSecond = 0);
// The frame rate as the bottom line shows it ("%.1f" in large-digit glyphs of the symbol page).
void FormatFrameRateGlyphs(float framesPerSecond, char* out, size_t size);

} // namespace qv
