// The software rasteriser: which triangles fill which pixels, checked against
// an emulation of the rasteriser's rules written here step by step from their
// description, over hand-made cases and a whole font page.
#include "gfx/software_raster.h"

#include "core/det_math.h"
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"
#include "tests/support/game_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qv {
namespace {

// --- the emulation -------------------------------------------------------------
// One side of the triangle as the rules describe it, walked literally: an
// x-major side adds dy and one step at a time, a y-major side at most one.
struct EmulatedSide {
    // x is a whole pixel column, while dx and dy are absolute distances in quarter pixels; the
    // sign of the horizontal move is kept in step.
    int64_t x, error, dx, dy, step;
    // A side with dy equal to dx counts as y-major.
    bool xMajor;
    // The row that holds the side's lower corner; the walk switches to the next side on reaching
    // it, before filling that row.
    int32_t endRow;
};

// Expects from to lie above to, so that dy is positive when the side is walked. The shift and mask
// split a quarter-pixel coordinate into pixel and fraction, also below zero: -3 gives pixel -1 and
// fraction 1.
EmulatedSide Side(RasterVertex from, RasterVertex to) {
    EmulatedSide s{};
    const int64_t fx = from.x & 3;
    const int64_t fy = from.y & 3;
    s.x = from.x >> 2;
    s.dy = to.y - from.y;
    s.step = to.x < from.x ? -1 : 1;
    s.dx = s.step < 0 ? from.x - to.x : to.x - from.x;
    s.xMajor = s.dy < s.dx;
    if (s.xMajor) {
        // Each product is formed before its shift by 2, which scales it by the fraction in
        // quarters. From (30, 2) to (-4000, 1000), dx is 4030 and dy 998, so error starts at 2015
        // + 499 = 2514.
        s.error = s.step > 0 ? (fy * s.dx >> 2) - (fx * s.dy >> 2) + s.dy : (fy * s.dx >> 2) + (fx * s.dy >> 2);
    } else {
        // From (40, 8) to (10, 70) both fractions are 0, so error starts at 62 + 30 = 92. After
        // the first row it becomes 122, which reaches dy: x goes from 10 to 9 and 60 is carried
        // on.
        s.error = s.step > 0 ? (fx * s.dy >> 2) - (fy * s.dx >> 2) + s.dx : s.dy - (fx * s.dy >> 2) - (fy * s.dx >> 2) + s.dx;
    }
    s.endRow = to.y >> 2;
    return s;
}

void EmulateTriangle(RasterImage& image, std::array<RasterVertex, 3> v, uint16_t value) {
    int top = 0;
    for (int i = 1; i < 3; ++i) {
        if (v[i].y < v[top].y) top = i;
    }
    const int32_t maxY = std::max({v[0].y, v[1].y, v[2].y});
    // A triangle whose top lies above row 0 is dropped whole, not clipped. The walk must also
    // start at the top row, because a side is only exchanged when its end row is met exactly.
    if ((v[top].y >> 2) < 0) return;
    // The corner after the top leads down the left side and the one before it down the right. This
    // order alone decides the winding: for kClockwise, row 3 has left at 11 and right at 9, so its
    // span is empty.
    const int next = (top + 1) % 3;
    const int previous = (top + 2) % 3;
    EmulatedSide left = Side(v[top], v[next]);
    EmulatedSide right = Side(v[top], v[previous]);
    // The row of the lowest corner is left out, so a triangle lying within one pixel row fills
    // nothing.
    for (int32_t row = v[top].y >> 2; row < std::min(maxY >> 2, image.clipStopRow); ++row) {
        // The side that ends first continues from its lower corner to the remaining one. This
        // happens before any stepping, so a flat side with dy 0, which could never finish the
        // x-major loop below, is replaced without being walked. If both sides end in the same row,
        // the loop has already stopped there.
        if (row == left.endRow && left.endRow <= right.endRow) {
            left = Side(v[next], v[previous]);
        } else if (row == right.endRow && right.endRow < left.endRow) {
            right = Side(v[previous], v[next]);
        }
        for (EmulatedSide* s : {&left, &right}) {
            if (!s->xMajor) continue;
            // An x-major side moves before its row is filled and may cross several columns. With
            // error 2514, dx 4030 and dy 998, two steps bring error to 4510 and x from 7 to 5; the
            // remaining 480 goes to the next row.
            while (s->error < s->dx) {
                s->error += s->dy;
                s->x += s->step;
            }
            s->error -= s->dx;
        }
        // Rows above the clip are still walked, since x and error must arrive at the first visible
        // row with the right values.
        if (row >= image.clipFirstRow) {
            for (int64_t x = std::max<int64_t>(left.x, 0); x < std::min<int64_t>(right.x, image.width); ++x) {
                image.pixels[static_cast<size_t>(row) * image.width + x] = value;
            }
        }
        // A y-major side moves only after the fill, so its first row uses the column of its
        // starting corner.
        for (EmulatedSide* s : {&left, &right}) {
            if (s->xMajor) continue;
            s->error += s->dx;
            if (s->error >= s->dy) {
                s->x += s->step;
                s->error -= s->dy;
            }
        }
    }
}

// Counts nonzero pixels, so shapes must be drawn with a nonzero value to be seen.
int32_t Filled(const RasterImage& image) {
    return static_cast<int32_t>(std::count_if(image.pixels.begin(), image.pixels.end(), [](uint16_t p) { return p; }));
}

// Corners in quarter pixels; counter-clockwise as seen (y down) is the order
// top, lower left, lower right.
const std::array<RasterVertex, 3> kCounterClockwise{{{40, 8}, {10, 70}, {90, 60}}};
const std::array<RasterVertex, 3> kClockwise{{{40, 8}, {90, 60}, {10, 70}}};

TEST(SoftwareRaster, FillsCounterClockwiseTrianglesOnly) {
    RasterImage image = MakeRasterImage(32, 32);
    FillRasterTriangle(image, kClockwise, 7);
    EXPECT_EQ(Filled(image), 0);
    FillRasterTriangle(image, kCounterClockwise, 7);
    // About the triangle's area of (30 x 62 ... ) / 16 pixels.
    EXPECT_GT(Filled(image), 120);
    // The exact area is 4660 / 2 = 2330 square quarter pixels, or about 146 pixels, and the bounds
    // leave roughly 25 on either side.
    EXPECT_LT(Filled(image), 170);
    EXPECT_EQ(image.At(10, 10), 7);
    EXPECT_EQ(image.At(0, 0), 0);
}

TEST(SoftwareRaster, EdgeCasesFillNothing) {
    RasterImage image = MakeRasterImage(32, 32);
    FillRasterTriangle(image, {RasterVertex{0, 4}, {100, 5}, {50, 7}}, 1);  // one pixel row
    // The -3 shifts down to row -1, where a division by 4 would give row 0. The corners are
    // counter-clockwise, so only the rule about the top keeps the visible rows empty.
    FillRasterTriangle(image, {RasterVertex{40, -3}, {10, 70}, {90, 60}}, 1); // top above the image
    FillRasterSpan(image, 3, 5, 5, 1);
    FillRasterEllipse(image, 64, 64, 0, 0, 1, 24);
    FillRasterRect(image, 0, 5, 10, 5, 1);
    EXPECT_EQ(Filled(image), 0);
}

TEST(SoftwareRaster, ClipRowsCutTriangles) {
    RasterImage image = MakeRasterImage(32, 32);
    SetRasterClipRows(image, 6, 12);
    // The triangle reaches from row 0 to beyond row 12, so the empty rows near the clip come from
    // the clip itself: row 6 is included, row 12 is not.
    FillRasterTriangle(image, {RasterVertex{60, 0}, {0, 127}, {127, 120}}, 1);
    for (int32_t y = 0; y < 32; ++y) {
        int32_t row = 0;
        for (int32_t x = 0; x < 32; ++x) row += image.At(x, y);
        EXPECT_EQ(row > 0, y >= 6 && y < 12) << y;
    }
}

TEST(SoftwareRaster, ShapesReachingPastTheImageStayInside) {
    RasterImage image = MakeRasterImage(16, 16);
    FillRasterTriangle(image, {RasterVertex{30, 2}, {-4000, 1000}, {4000, 900}}, 1);
    FillRasterEllipse(image, 32, 32, 1 << 24, 1 << 24, 2, 24);
    FillRasterRect(image, -50, -50, 50, 50, 3);
    EXPECT_EQ(Filled(image), 16 * 16);
    EXPECT_EQ(image.pixels.size(), 16u * 16u);
}

TEST(SoftwareRaster, EllipseIsAFanOfCounterClockwiseTriangles) {
    RasterImage image = MakeRasterImage(64, 64);
    FillRasterEllipse(image, 128, 128, 80, 48, 5, 24);
    // Radii 20 and 12 pixels: about pi x 20 x 12.
    EXPECT_NEAR(Filled(image), 3.14159 * 20 * 12, 60);
    // The centre 128 is pixel 32, and row 46 lies 14 pixels below it, past the vertical radius of
    // 12.
    EXPECT_EQ(image.At(32, 32), 5);
    EXPECT_EQ(image.At(32, 46), 0);
}

TEST(SoftwareRaster, MatchesTheEmulationOnRandomTriangles) {
    std::mt19937 random(12345);
    // In pixels this is -10 to 75, so corners fall beyond every edge of the 64 pixel image, and
    // both windings occur.
    std::uniform_int_distribution<int32_t> coordinate(-40, 300);
    RasterImage real = MakeRasterImage(64, 64);
    RasterImage emulated = MakeRasterImage(64, 64);
    SetRasterClipRows(real, 3, 60);
    SetRasterClipRows(emulated, 3, 60);
    for (int i = 0; i < 3000; ++i) {
        const std::array<RasterVertex, 3> v{{{coordinate(random), coordinate(random)},
                                             {coordinate(random), coordinate(random)},
                                             {coordinate(random), coordinate(random)}}};
        // The value changes with each triangle and is never 0. The images are not cleared in
        // between, so a wrong pixel shows even where earlier triangles have already filled.
        const auto value = static_cast<uint16_t>(1 + i % 65000);
        FillRasterTriangle(real, v, value);
        EmulateTriangle(emulated, v, value);
        ASSERT_EQ(real.pixels, emulated.pixels) << "triangle " << i;
    }
}

// A whole page of the generated font, rasterised by the engine and by the emulation.
TEST(SoftwareRaster, FontPageMatchesTheEmulationPixelForPixel) {
    const std::string path = test::GeneratedFontPath();
    if (path.empty()) GTEST_SKIP() << "this build made no content";
    ASSERT_TRUE(LoadFontFile(path.c_str()));
    Font& font = *GameFont();
    const FontPages pages = BuildFontPages(font);
    RasterImage emulated = MakeRasterImage(kFontPageSize, kFontPageSize);
    // Half the page's width in quarter pixels. Positions from -1 to 1 become w2 + w2 * x, which
    // runs from 0 to the full width.
    const int32_t w2 = 2 * kFontPageSize;
    const int32_t cellX = static_cast<int32_t>(std::lround(w2 * kFontPageGlyphScaleX));
    const int32_t cellY = static_cast<int32_t>(std::lround(w2 * kFontPageGlyphScaleY));
    for (int32_t g = 0; g < kFontGlyphCount; ++g) {
        const FontGlyph& glyph = font.glyphs[g];
        if (glyph.page != 0 || !(g < 96 || glyph.HasPoints())) continue;
        // The glyph's place back from its texture rectangle.
        const float x = glyph.leftU * 2 - 1 + 1.0f / 128;
        const float rowV = glyph.topV * 2 - 1;
        const float y = rowV + (-0.9921875f + 1);
        const int32_t row = static_cast<int32_t>(std::lround((rowV + 1) / 0.25f));
        // Each row of glyphs takes 128 pixel rows, of which the last 8 stay closed to drawing. A
        // topV of 0.125 gives rowV -0.75 and row 1, open from 128 up to but not including 248.
        SetRasterClipRows(emulated, row * 128, row * 128 + 120);
        const int32_t originX = w2 + static_cast<int32_t>(std::lround(w2 * x));
        const int32_t originY = w2 + static_cast<int32_t>(std::lround(w2 * y));
        // Glyph points are measured on a cell 7 wide and 9 high with y upward, so y is flipped
        // here: py 9 lands on the origin's row and py 0 one cell height below. The offset is
        // rounded on its own and then added to the whole-number origin.
        const auto map = [&](float px, float py) {
            return RasterVertex{originX + static_cast<int32_t>(std::lround(static_cast<float>(cellX) * px / 7)),
                                originY + static_cast<int32_t>(std::lround(static_cast<float>(cellY) * (1 - py / 9)))};
        };
        for (const FontTriangle& t : glyph.triangles) {
            std::array<RasterVertex, 3> v;
            for (int k = 0; k < 3; ++k) v[k] = map(glyph.pairs[t.points[k]].first, glyph.pairs[t.points[k]].second);
            EmulateTriangle(emulated, v, 255);
        }
        for (const FontDot& dot : glyph.dots) {
            const RasterVertex centre = map(glyph.pairs[dot.point].first, glyph.pairs[dot.point].second);
            const auto rx = static_cast<int32_t>(std::lround(static_cast<float>(cellX) * dot.radiusX * 0.1f / 7));
            const auto ry = static_cast<int32_t>(std::lround(static_cast<float>(cellY) * dot.radiusY * 0.1f / 9));
            RasterVertex previous{centre.x + rx, centre.y};
            // Walks the dot's rim in 24 steps from its rightmost point. The last corner is set to
            // the first one exactly, so rounding in the sine and cosine cannot leave a gap in the
            // fan.
            for (int k = 1; k <= 24; ++k) {
                const float angle = 6.28318531f * static_cast<float>(k) / 24;
                const RasterVertex current =
                    k == 24 ? RasterVertex{centre.x + rx, centre.y}
                            : RasterVertex{centre.x + static_cast<int32_t>(std::lround(dmath::Cos(angle) * static_cast<float>(rx))),
                                           centre.y - static_cast<int32_t>(std::lround(dmath::Sin(angle) * static_cast<float>(ry)))};
                // Subtracting the sine moves the rim upward first, which makes centre, previous,
                // current counter-clockwise as seen; the opposite order would fill nothing.
                EmulateTriangle(emulated, {centre, previous, current}, 255);
                previous = current;
            }
        }
    }
    ASSERT_FALSE(pages.images.empty());
    EXPECT_EQ(pages.images[0].pixels, emulated.pixels);
    // Two blank pages would also compare equal, so this makes sure that glyphs were really drawn.
    EXPECT_GT(Filled(emulated), 100000);
    UnloadFontFile();
}

} // namespace
} // namespace qv
