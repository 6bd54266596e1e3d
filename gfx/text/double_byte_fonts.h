// The run-time fonts of the four double-byte code pages (Japanese, Traditional
// Chinese, Simplified Chinese, Korean): a face of the system for each, chosen
// among the faces of the page's language, that measures its characters and
// draws them for the character caches (platform/glyph.h).
//
// A page's faces are ranked: the preferred face first (3), then the other
// proportional faces (2), then those fontconfig calls monospace (1), each rank
// in family-name order; at most 76 are kept. The current face is the one
// cfg.txt names for the page ("FN_J " .. "FN_K ", case ignored, the last
// match), else the first; its style is the one whose weight is nearest the
// page's "FW_J " .. "FW_K ". A character the current face lacks comes from the
// next listed face that has it.
//
// Each page's code page record gets the measures of its face: the ink height
// in pixels of a drawn "E" (first to last row with ink), and with
// s = 0.78 / ink height the top offset (first row - 3) x s and the bottom
// extent (62 - (first row - 3)) x s, in glyph heights. Main thread only.
#pragma once

#include "gfx/text/font.h"
#include "platform/glyph.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Every page's preferred face: it holds the characters of all four.
constexpr char kPreferredFontFace[] = "WenQuanYi Micro Hei";
constexpr int32_t kMaxFontFaces = 76;

struct FontFaceRecord {
    int32_t preference = 0; // 3 the preferred face, 2 proportional, 1 monospace
    std::string name;
};

struct FontFaceList {
    std::vector<FontFaceRecord> faces;
    int32_t current = 0;
};

// The faces of one page at a time, as the last enumeration found them.
extern FontFaceList g_fontFaceList;

// Ranks a language's faces (in family-name order) and picks the current one
// for the page's chosen face `chosen` (empty: none chosen yet).
FontFaceList RankFontFaces(const std::vector<platform::GlyphFace>& faces, const char* chosen);

// Lists the faces of double-byte page 0..3 into g_fontFaceList; false when
// there are none.
bool EnumerateFontFaces(int32_t page);
// Makes the page's font from g_fontFaceList's current face and measures it
// into the font's code page record. On success the page's font-missing flag
// is cleared and the face becomes the page's chosen face; failures are logged
// and leave the page without a font.
bool CreateCodePageFont(Font& font, int32_t page);
void FreeFontFaceList();
// The fonts of all four pages, as the font is loaded: without faces for a
// page, "no fonts available :" and its character set are logged.
void CreateDoubleByteFonts(Font& font);
// Frees the four fonts and fontconfig's configuration.
void FreeDoubleByteFonts();

// The advance in pixels of a character of page 0..3; 0 when the page has no
// font or none of its faces has the character.
int32_t MeasureDoubleByteCharacter(int32_t page, uint16_t unicode);
// Draws a character of page 0..3 as coverage into a 64 x 64 cell; false when
// it cannot be drawn.
bool DrawDoubleByteCharacter(int32_t page, uint16_t unicode, platform::GlyphCell& cell);

} // namespace qv
