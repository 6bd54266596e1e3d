// Walking a text as it is drawn: caret codes, code pages and double-byte
// characters turned into the glyphs to draw, with their colours. Drawing,
// measuring and the plain-window text all walk texts this way.
//
// After a caret: 0..7 a colour (bit 0 red, bit 1 green, bit 2 blue), 8 back to
// the call's code page and colour, 9 back to the call's colour, ':' to code
// page 0 and the call's colour, a letter of "LETBJCGHSK" a code page, a c d l
// q r s t v the characters * : \ < ? > / " |, anything else itself. A caret
// at the end of the text is drawn as a caret. Bytes below 32 are skipped.
#pragma once

#include "gfx/text/character_caches.h"
#include "gfx/text/font.h"

#include <cstdint>

namespace qv {

// Every character width given to drawing and measuring is multiplied by it
// (screen aspect correction); 1 unless a caller sets it.
extern float g_textAspectFactor;

// Opaque ARGB of the caret colour digit 0..7.
constexpr uint32_t CaretColour(int32_t digit) {
    return 0xFF000000u | (digit & 1 ? 0xFF0000u : 0) | (digit & 2 ? 0xFF00u : 0) | (digit & 4 ? 0xFFu : 0);
}

enum TextColourMode : int32_t {
    TEXTCOLOUR_CODES,         // colour codes change both edge colours
    TEXTCOLOUR_FIXED,         // colour codes are ignored (shadows)
    TEXTCOLOUR_CODES_KEEP_ALPHA, // colour codes keep the alpha of the call's colour (3D text)
};

// One character of a text.
struct TextGlyph {
    int32_t position = 0; // byte index in the text where the character starts
    int32_t glyph = 0;    // vector glyph (0 a blank), or -1 for a double-byte character
    int32_t accent = 0;   // accent glyph over it; 0 none
    bool accentRaised = false;
    bool lead = false;          // a double-byte lead byte (with its trail)
    DoubleByteGlyph doubleByte; // glyph -1 only
    uint32_t topColour = 0;
    uint32_t bottomColour = 0;
    int32_t codePage = 0;
};

class TextWalker {
public:
    TextWalker(Font& font, const char* text, int32_t codePage, uint32_t topColour, uint32_t bottomColour,
               TextColourMode colourMode = TEXTCOLOUR_CODES);
    // The next character; false at the end of the text.
    bool Next(TextGlyph& out);
    // Byte index reached: the text's length after the last character.
    int32_t Position() const { return position_; }

private:
    Font& font_;
    const char* text_;
    int32_t position_ = 0;
    int32_t callPage_;
    int32_t page_;
    uint32_t callColour_;
    uint32_t topColour_;
    uint32_t bottomColour_;
    TextColourMode colourMode_;
};

// The width a text advances when drawn with characters `characterWidth`
// wide (times the aspect factor): per glyph (advance / 7 + 0.1) widths, per
// double-byte character its pixel width over the page's ink height.
float MeasureText(Font& font, const char* text, float characterWidth, int32_t codePage);
// The same with the loaded font (0 without one).
float MeasureText(const char* text, float characterWidth, int32_t codePage);
// Widths for the number plates: glyph advances / 7 with gaps of 0.65 / 7
// between them, double-byte characters counted as the fallback glyph.
float MeasureTextFixedSpacing(Font& font, const char* text, float characterWidth, int32_t codePage);

} // namespace qv
