// A block of wrapped prose read from a text file (help topics, lesson texts,
// a host's welcome text, replay information), shown as one interface text
// control per line.
//
// Main thread only.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qv {

inline constexpr int32_t kTextPanelLines = 20;
inline constexpr size_t kTextPanelLineSize = 128; // 127 characters and the terminator

enum TextPanelKind : int32_t {
    TEXTPANEL_TRANSLATED = 0, // the text is in the translation's code page
    TEXTPANEL_PLAIN = 1,      // the text is in code page 0
};

struct TextPanel {
    int32_t kind = TEXTPANEL_TRANSLATED;
    std::array<std::array<char, kTextPanelLineSize>, kTextPanelLines> lines{}; // empty: first character 0

    // Empties every line and sets the kind. Call it before ReadText.
    void Init(int32_t panelKind);
    // Reads from the file's current position to its end, a line that starts
    // with a backslash (the next topic) or the 20th line, wrapping lines
    // whose text (drawn with characters 0.85 x `characterWidth` wide) reaches
    // `maximumWidth`, in screen units. A first line starting with '@' is a
    // title and is skipped. `firstLine`, when not null, becomes line 0.
    void ReadText(std::FILE* file, const char* firstLine, float characterWidth, float maximumWidth);
    // Empties the lines from n on; returns how many of lines 0..n-1 hold text.
    int32_t LimitLines(int32_t n);
    // The index after the last line that holds text; 0 when none does.
    int32_t LineCount() const;
    // Adds a text control (no box) for each line that holds text, one line
    // height below the other from `topY`, empty lines keeping their place.
    // Returns LineCount.
    int32_t Draw(float leftX, float rightX, float topY, float lineHeight, RgbColour* style);
};

} // namespace qv
