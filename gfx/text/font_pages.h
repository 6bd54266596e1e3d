// The font pages: the glyphs of the game font rasterised side by side into
// four 1024 x 1024 alpha textures when the graphics start. Every later text
// draw only samples these pages, through each glyph's page number and texture
// rectangle.
//
// Glyphs are placed in rows of 128 pixels, left to right, in glyph order; a
// glyph's cell is its advance wide and 120 pixels (the 9 units of the cell)
// high. Glyphs above 95 without points use no page space: they share glyph
// 95's place.
#pragma once

#include "gfx/software_raster.h"
#include "gfx/text/font.h"

#include <cstdint>
#include <vector>

namespace qv {

constexpr int32_t kFontPageCount = 4;
constexpr int32_t kFontPageSize = 1024;
// Size of a glyph unit cell on a page, in -1..1 page units: 7 font units across, 9 up.
constexpr float kFontPageGlyphScaleX = 0.15625f;
constexpr float kFontPageGlyphScaleY = 0.234375f;

// Draws a glyph's triangles, dots and curves into the image with `fill`. (x, y)
// is the top left of the glyph's cell in -1..1 units of the image; the cell is
// scaleX across for 7 font units and scaleY down for its 9 units.
void RasteriseFontGlyph(RasterImage& image, const FontGlyph& glyph, float x, float y, float scaleX, float scaleY,
                        uint16_t fill);

struct FontPages {
    std::vector<RasterImage> images; // one per page in use; non-zero pixels are ink
    bool allPlaced = false;          // false when the glyphs overflowed the four pages
    int32_t firstUnplaced = kFontGlyphCount;
};

// Places every glyph on the pages, sets its page and texture rectangle and
// rasterises it. `rasterise` false only lays the pages out (the content kit's
// check that a font fits).
FontPages BuildFontPages(Font& font, bool rasterise = true);

} // namespace qv
