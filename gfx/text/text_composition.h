// The text an input method is composing while the text entry is open: drawn
// at the caret in place of the cursor bar, framed, with its own cursor, the
// range the input method selected in white and the rest in yellow. The
// interface's input-method side (ui/ime_input.h) keeps it up to date.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct TextComposition {
    bool active = false;
    std::string text;       // bytes of code page `codePage`
    std::string attributes; // per byte: 1 the selected range, 0 the rest
    int32_t cursor = 0;     // byte index in `text`
    int32_t codePage = 0;   // the keyboard's font code page
};
extern TextComposition g_textComposition;

// True while a composition is shown: cursors then stop blinking, except the
// composition's own.
bool CompositionKeepsCursor();
// Draws the composition at x (the caret), y..y + height; returns the x after it.
float DrawComposition(float x, float y, float characterWidth, float height);
// Its width at that character width.
float MeasureComposition(float characterWidth);

} // namespace qv
