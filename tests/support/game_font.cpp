/*
 * Finds the built game font and paints text with it into an RGBA buffer, in software.
 * DrawTextPicture lets a TextWalker split the text into glyphs, works out a box for each and moves
 * x along. DrawGlyphQuad then samples the glyph's font page for each pixel of the box and blends
 * the colour in. The pages must belong to the same font, since glyphs refer to them by index.
 */
#include "tests/support/game_font.h"

#include "gfx/text/text_walk.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv::test {

namespace {

void DrawGlyphQuad(TextPicture& picture, const FontGlyph& glyph, const std::vector<RasterImage>& pages, float x0,
                   float y0, float x1, float y1, uint32_t colour) {
    if (glyph.page >= pages.size()) return;
    const RasterImage& page = pages[glyph.page];
    // The box is clipped to the picture, so text may run over an edge without writing outside
    // rgba.
    for (int32_t py = std::max(0, static_cast<int32_t>(y0)); py < std::min(picture.height, static_cast<int32_t>(std::ceil(y1))); ++py) {
        for (int32_t px = std::max(0, static_cast<int32_t>(x0)); px < std::min(picture.width, static_cast<int32_t>(std::ceil(x1))); ++px) {
            // The pixel's centre, hence the 0.5, is mapped from the box to the glyph's texture
            // rectangle.
            const float u = glyph.leftU + (glyph.rightU - glyph.leftU) * ((px + 0.5f - x0) / (x1 - x0));
            const float v = glyph.topV + (glyph.bottomV - glyph.topV) * ((py + 0.5f - y0) / (y1 - y0));
            // Bilinear, as the device samples.
            const float tx = u * page.width - 0.5f;
            const float ty = v * page.height - 0.5f;
            const int32_t ix = static_cast<int32_t>(std::floor(tx));
            const int32_t iy = static_cast<int32_t>(std::floor(ty));
            float alpha = 0;
            for (int32_t dy = 0; dy < 2; ++dy) {
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const int32_t sx = std::clamp(ix + dx, 0, page.width - 1);
                    const int32_t sy = std::clamp(iy + dy, 0, page.height - 1);
                    const float weight = (dx ? tx - ix : 1 - (tx - ix)) * (dy ? ty - iy : 1 - (ty - iy));
                    // A texel counts as fully set or clear, so soft edges come from the weights
                    // alone: midway between two set and two clear texels alpha is 0.5.
                    alpha += weight * (page.At(sx, sy) != 0 ? 1.0f : 0.0f);
                }
            }
            uint8_t* pixel = &picture.rgba[(static_cast<size_t>(py) * picture.width + px) * 4];
            // Red, green and blue come from bits 16, 8 and 0 of the colour; the picture's own
            // alpha byte is left alone.
            for (int32_t c = 0; c < 3; ++c) {
                const float source = static_cast<float>((colour >> (16 - 8 * c)) & 0xFF);
                pixel[c] = static_cast<uint8_t>(std::lround(pixel[c] * (1 - alpha) + source * alpha));
            }
        }
    }
}

} // namespace

std::string GeneratedFontPath() {
    for (const char* build : {QV_BUILD_DIR, QV_SOURCE_DIR "/build"}) {
        const std::filesystem::path path = std::filesystem::path(build) / "game/data/abc/qvr.abc";
        if (std::filesystem::is_regular_file(path)) return path.string();
    }
    return {};
}

float DrawTextPicture(TextPicture& picture, Font& font, const std::vector<RasterImage>& pages, const char* text,
                      float x, float y, float characterWidth, float height, int32_t codePage, uint32_t colour) {
    // Of 23 parts of the line height the top 3 are kept free for raised accents: a height of 23 at
    // y 0 puts glyphs from 3 to 23.
    const float top = y + height * 3 / 23;
    const float glyphHeight = height * 20 / 23;
    TextWalker walker(font, text, codePage, colour, colour);
    for (TextGlyph glyph; walker.Next(glyph);) {
        // A negative glyph takes no room, while a blank one below still moves x.
        if (glyph.glyph < 0) continue;
        const FontGlyph& drawn = font.glyphs[glyph.glyph];
        // An advance of 7 units with a character width of 10 gives 11 pixels.
        const float advance = (drawn.advance / 7 + 0.1f) * characterWidth;
        if (glyph.glyph != kGlyphBlank) {
            DrawGlyphQuad(picture, drawn, pages, x, top, x + advance, top + glyphHeight, glyph.topColour);
            if (glyph.accent != 0) {
                const FontGlyph& accent = font.glyphs[glyph.accent];
                const float accentTop = glyph.accentRaised ? y : top;
                DrawGlyphQuad(picture, accent, pages, x, accentTop, x + (accent.advance / 7 + 0.1f) * characterWidth,
                              accentTop + glyphHeight, glyph.topColour);
            }
        }
        x += advance;
    }
    return x;
}

} // namespace qv::test
