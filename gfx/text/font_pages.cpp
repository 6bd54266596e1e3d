/*
 * Lays the glyphs of a font out on square page textures and, when asked, draws their shapes into
 * the images. BuildFontPages walks the glyphs in index order, row by row and page by page, and
 * writes a page number and texture rectangle into those it reaches; RasteriseFontGlyph draws one
 * at the position chosen. Positions run from -1 to 1 across an image, while drawing is in quarter
 * pixels. PrepareFontGlyph must have run first, as its advances set the cell widths.
 */
#include "gfx/text/font_pages.h"

#include <array>

namespace qv {

namespace {

constexpr float kRowStartX = -0.984375f;
constexpr float kFirstRowTopY = -0.9921875f;
constexpr float kRowStep = 0.25f;
constexpr float kGlyphGap = 1.0f / 64;
// Must match kRowStep: 0.25 of the range -1..1 is an eighth of the page, which is 128 rows for a
// page 1024 high.
constexpr int32_t kRowPixels = 128;
constexpr int32_t kRowClipPixels = 120;
constexpr int32_t kEllipseSegments = 24;

// Maps font units to quarter pixels of the image for one glyph placement.
struct GlyphPlacement {
    int32_t originX;
    int32_t originY;
    int32_t unitCellX; // quarter pixels for 7 font units
    int32_t unitCellY; // quarter pixels for the 9 units of the cell

    // Font y runs up and image rows run down, hence 1 - y / 9: y 9 lands on originY, y 0 a full
    // cell below.
    RasterVertex Map(const FloatVec2& p) const {
        return {originX + RoundRasterCoordinate(static_cast<float>(unitCellX) * p.x / kFontCapitalWidth),
                originY + RoundRasterCoordinate(static_cast<float>(unitCellY) * (1 - p.y / kFontCellHeight))};
    }
};

// Glyphs below 96 get a cell even when empty, so kGlyphFallback has been placed before a later
// empty glyph copies its rectangle.
bool UsesPageSpace(const Font& font, int32_t index) {
    return index < 96 || font.glyphs[index].HasPoints();
}

} // namespace

void RasteriseFontGlyph(RasterImage& image, const FontGlyph& glyph, float x, float y, float scaleX, float scaleY,
                        uint16_t fill) {
    const float width2 = 2.0f * static_cast<float>(image.width);
    const float height2 = 2.0f * static_cast<float>(image.height);
    // Four quarter pixels per pixel over a range of 2 gives 2 x width per unit: x = -1 maps to 0
    // and x = 1 to 4 x width.
    const GlyphPlacement place{
        2 * image.width + RoundRasterCoordinate(width2 * x),
        2 * image.height + RoundRasterCoordinate(height2 * y),
        RoundRasterCoordinate(width2 * scaleX),
        RoundRasterCoordinate(height2 * scaleY),
    };
    for (const FontTriangle& triangle : glyph.triangles) {
        FillRasterTriangle(image,
                           {place.Map(glyph.Point(triangle.points[0])), place.Map(glyph.Point(triangle.points[1])),
                            place.Map(glyph.Point(triangle.points[2]))},
                           fill);
    }
    for (const FontDot& dot : glyph.dots) {
        const RasterVertex centre = place.Map(glyph.Point(dot.point));
        const int32_t radiusX =
            RoundRasterCoordinate(static_cast<float>(place.unitCellX) * dot.radiusX * 0.1f / kFontCapitalWidth);
        const int32_t radiusY =
            RoundRasterCoordinate(static_cast<float>(place.unitCellY) * dot.radiusY * 0.1f / kFontCellHeight);
        FillRasterEllipse(image, centre.x, centre.y, radiusX, radiusY, fill, kEllipseSegments);
    }
    for (const FontCurve& curve : glyph.curves) {
        std::array<RasterVertex, 2> previous{place.Map(FontCurvePoint(glyph, curve, 0, 0)),
                                             place.Map(FontCurvePoint(glyph, curve, 1, 0))};
        for (int32_t step = 1; step <= kFontCurveSteps; ++step) {
            const float t = static_cast<float>(step) / kFontCurveSteps;
            const std::array<RasterVertex, 2> current{place.Map(FontCurvePoint(glyph, curve, 0, t)),
                                                      place.Map(FontCurvePoint(glyph, curve, 1, t))};
            // Each step is a four-cornered piece split in two. Both halves run counter-clockwise
            // in font units when the ribbon lies to the left of edge A, as filled glyph triangles
            // do.
            FillRasterTriangle(image, {previous[0], previous[1], current[1]}, fill);
            FillRasterTriangle(image, {previous[0], current[1], current[0]}, fill);
            previous = current;
        }
    }
}

FontPages BuildFontPages(Font& font, bool rasterise) {
    FontPages pages;
    int32_t next = 0;
    for (int32_t page = 0; page < kFontPageCount && next < kFontGlyphCount; ++page) {
        RasterImage image = MakeRasterImage(rasterise ? kFontPageSize : 0, rasterise ? kFontPageSize : 0);
        float x = kRowStartX;
        float y = kFirstRowTopY;
        float rowV = -1;
        int32_t clipFirst = 0;
        for (; next < kFontGlyphCount; ++next) {
            FontGlyph& glyph = font.glyphs[next];
            if (!UsesPageSpace(font, next)) {
                const FontGlyph& fallback = font.glyphs[kGlyphFallback];
                glyph.page = fallback.page;
                glyph.leftU = fallback.leftU;
                glyph.rightU = fallback.rightU;
                glyph.topV = fallback.topV;
                glyph.bottomV = fallback.bottomV;
                continue;
            }
            const float w = glyph.advance * kFontPageGlyphScaleX / kFontCapitalWidth;
            if (x + w + kGlyphGap > 1) {
                x = kRowStartX;
                // Rows start at -0.9921875 and the eighth step reaches 1.0078125, past the limit
                // below, so a page has eight rows.
                y += kRowStep;
                rowV += kRowStep;
                clipFirst += kRowPixels;
                if (y > 0.99f) break; // the page is full: this glyph starts the next
            }
            if (rasterise) {
                SetRasterClipRows(image, clipFirst, clipFirst + kRowClipPixels);
                RasteriseFontGlyph(image, glyph, x, y, kFontPageGlyphScaleX, kFontPageGlyphScaleY, 255);
            }
            glyph.page = static_cast<uint8_t>(page);
            // Half the gap goes to each neighbour: this glyph's right edge and the next one's left
            // edge in the row fall on the same u.
            glyph.leftU = (x - 1.0f / 128 + 1) / 2;
            glyph.rightU = (x + w + 1) / 2 + 1.0f / 256;
            // In the first row rowV is -1, giving v from 0 to 0.115; the second row begins at
            // 0.125.
            glyph.topV = (rowV + 1) / 2;
            glyph.bottomV = rowV / 2 + 0.615f;
            x += w + kGlyphGap;
        }
        pages.images.push_back(std::move(image));
    }
    pages.allPlaced = next >= kFontGlyphCount;
    pages.firstUnplaced = next;
    return pages;
}

} // namespace qv
