// Characters of the double-byte code pages (Japanese, Chinese, Korean), drawn
// with the system's outline fonts: fontconfig finds the faces of a language,
// FreeType draws their characters.
//
// A glyph font is one language's face (a family, in its style nearest the
// asked weight) sized so that its ascender plus descender make 64 pixels: the
// whole character cell, so nothing is cut. A character that face lacks comes
// from the next of the font's families that has it. Characters are measured
// by their advance in whole pixels and drawn as 8-bit coverage into a 64 x 64
// cell, the pen at x 0 and the baseline at the face's ascender.
//
// Fontconfig's configuration is read at the first use (FONTCONFIG_FILE names
// another one, as everywhere) and kept until `ResetGlyphService`. Main thread
// only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::platform {

struct GlyphFace {
    std::string family;
    bool monospace = false; // fontconfig calls the family monospace
};

// The scalable faces fontconfig lists for a language ("ja", "zh-tw", "zh-cn",
// "ko"), one per family (its first name), in family-name order.
std::vector<GlyphFace> ListGlyphFaces(const char* language);

// Forgets fontconfig's configuration: the next use reads it again. Fonts
// already open stay usable.
void ResetGlyphService();

inline constexpr int32_t kGlyphCellSize = 64;
using GlyphCell = std::array<uint8_t, kGlyphCellSize * kGlyphCellSize>; // coverage, rows top first

class GlyphFont {
public:
    ~GlyphFont();
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;

    // The advance of a character in pixels from the first family that has it;
    // 0 when none has it.
    int32_t Measure(uint32_t unicode);
    // Draws a character into `cell` (cleared first) from the first family
    // that has it; false when none has it or it cannot be drawn.
    bool Draw(uint32_t unicode, GlyphCell& cell);
    // The family characters are looked for in first.
    const std::string& Family() const;

private:
    struct Faces;
    explicit GlyphFont(std::unique_ptr<Faces> faces);
    friend std::unique_ptr<GlyphFont> OpenGlyphFont(const std::vector<std::string>&, int32_t);
    std::unique_ptr<Faces> faces_;
};

// A font of `families`, the first being the one characters are looked for in
// first, each in its scalable style whose weight is nearest `weight` (100 thin
// .. 400 regular .. 700 bold .. 900 black; upright styles first). Null when
// the first family cannot be opened.
std::unique_ptr<GlyphFont> OpenGlyphFont(const std::vector<std::string>& families, int32_t weight);

} // namespace qv::platform
