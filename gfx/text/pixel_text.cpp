/*
 * Draws a string on the CPU by walking its characters and copying each glyph's bitmap into a pixel
 * array, clipped to the picture. Ink is not blended with what is already there: a pixel is either
 * replaced or left alone.
 */
#include "gfx/text/pixel_text.h"

#include "gfx/text/text_walk.h"

#include <cstddef>

namespace qv {

namespace {

// Fainter ink is skipped, so the pixels under a glyph's soft edge keep their old colour.
constexpr uint8_t kPixelTextInkThreshold = 128;

// A channel of 200 with ink 128 gives 100; full ink 255 turns 255 into 254.
uint32_t InkScaledColour(uint32_t colour, uint32_t ink) {
    const uint32_t r = ((colour >> 16) & 0xFF) * ink / 256;
    const uint32_t g = ((colour >> 8) & 0xFF) * ink / 256;
    const uint32_t b = (colour & 0xFF) * ink / 256;
    return (r << 16) | (g << 8) | b;
}

void DrawGlyphPixels(const FontGlyph& glyph, PixelPicture& picture, int32_t x, int32_t y, uint32_t colour) {
    for (int32_t row = 0; row < kFontBitmapRows; ++row) {
        const int32_t py = y + row;
        if (py < 0 || py >= picture.height) continue;
        for (int32_t column = 0; column < glyph.pixelWidth; ++column) {
            const int32_t px = x + column;
            const uint8_t ink = glyph.bitmap[static_cast<size_t>(row * glyph.pixelWidth + column)];
            if (ink < kPixelTextInkThreshold || px < 0 || px >= picture.width) continue;
            picture.pixels[static_cast<size_t>(py * picture.width + px)] = InkScaledColour(colour, ink);
        }
    }
}

} // namespace

void PixelPicture::Reset(int32_t w, int32_t h, uint32_t colour) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
}

int32_t DrawTextToPixels(Font& font, PixelPicture& picture, const char* text, int32_t x, int32_t y,
                         uint32_t colour, int32_t codePage) {
    // The walker gets opaque ARGB colours; the alpha is masked off again before the pixels are
    // written.
    TextWalker walker(font, text, codePage, 0xFF000000u | colour, 0xFF000000u | colour);
    TextGlyph character;
    while (walker.Next(character)) {
        const int32_t index = character.lead ? kGlyphFallback : character.glyph;
        if (index < 0 || index >= kFontGlyphCount) continue;
        const FontGlyph& glyph = font.glyphs[static_cast<size_t>(index)];
        DrawGlyphPixels(glyph, picture, x, y, character.topColour & 0xFFFFFFu);
        // One empty column separates the glyphs. An index out of range was skipped above and takes
        // no room.
        x += glyph.pixelWidth + 1;
    }
    return x;
}

} // namespace qv
