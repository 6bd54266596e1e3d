// Text drawn into a picture of plain pixels with the glyphs' bitmaps, for the
// console window of a host that runs without the 3D device.
#pragma once

#include "gfx/text/font.h"

#include <cstdint>
#include <vector>

namespace qv {

// Pixels 0x00RRGGBB, rows top first.
struct PixelPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    void Reset(int32_t w, int32_t h, uint32_t colour);
};

// A line of bitmap text is this many pixels high.
constexpr int32_t kPixelTextLineHeight = kFontBitmapRows;

// Draws `text` with its top left at (x, y) in `colour` (0xRRGGBB), starting in
// code page `codePage`. Caret codes apply as everywhere; a double-byte
// character draws as the fallback glyph. Each ink byte b sets its pixel to the
// colour scaled by b / 256; pixels outside the picture are left out. Returns
// the x after the text.
int32_t DrawTextToPixels(Font& font, PixelPicture& picture, const char* text, int32_t x, int32_t y,
                         uint32_t colour, int32_t codePage);

} // namespace qv
