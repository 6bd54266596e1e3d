// The game font as the content kit generated it, and a picture of text drawn
// with it the way the device draws it: each glyph's texture rectangle of its
// font page stretched over the glyph's box on the screen.
#pragma once

#include "gfx/software_raster.h"
#include "gfx/text/font.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// Where the build put data\abc\qvr.abc; empty when this build made no content
// (the sanitizer and unoptimised builds only make the tests).
std::string GeneratedFontPath();

// An RGBA picture on a black background.
struct TextPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    TextPicture(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    }
};

// Draws a text at pixel (x, y), its glyph cells `characterWidth` pixels per 7
// font units and the text line `height` pixels high, sampling the font pages
// (as BuildFontPages made them for `font`). Returns the x after the text.
float DrawTextPicture(TextPicture& picture, Font& font, const std::vector<RasterImage>& pages, const char* text,
                      float x, float y, float characterWidth, float height, int32_t codePage, uint32_t colour);

} // namespace qv::test
