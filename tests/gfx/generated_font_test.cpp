// The game font as the content kit makes it: it loads, its glyphs look like
// the outline font's letters, its symbol page draws dashboard digits, and
// text drawn with it reads as it should (pictures in build/test-images/).
#include "core/message_lines.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"
#include "gfx/text/text_walk.h"
#include "tests/support/game_font.h"
#include "tests/support/png.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace qv {
namespace {

// Loads the font once for the whole suite, since the static members outlive the single tests, and
// lets the tests check it as tables, as rasterised glyphs and as PNG pictures. SetUpTestSuite
// loads the file and builds the pages; SetUp then skips a test when there is no font path and
// fails it when the load failed, so no test body runs with a null font or null pages. The tests
// share this one font and only read it, so they can run in any order.
class GeneratedFont : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = test::GeneratedFontPath();
        if (path.empty()) return;
        // The load's result is kept as a difference of line counts, because messages shown earlier
        // in the same process would otherwise count against the font.
        const int32_t linesBefore = g_messageArea.lineCount;
        loaded = LoadFontFile(path.c_str());
        loadMessages = g_messageArea.lineCount - linesBefore;
        // pages stays null here; the assertion in SetUp keeps the test bodies from reaching it.
        if (!loaded) return;
        // Needs the loaded font: building the pages also sets each glyph's page and texture
        // rectangle, which text drawing and the solid block check look up in these images.
        pages = std::make_unique<FontPages>(BuildFontPages(*GameFont()));
    }
    // Runs after a failed or skipped load too, when pages is already null and the reset does
    // nothing.
    static void TearDownTestSuite() {
        pages.reset();
        UnloadFontFile();
    }
    void SetUp() override {
        if (test::GeneratedFontPath().empty()) GTEST_SKIP() << "this build made no content";
        ASSERT_TRUE(loaded);
    }

    static Font& TheFont() { return *GameFont(); }

    static inline bool loaded = false;
    static inline int32_t loadMessages = 0;
    static inline std::unique_ptr<FontPages> pages;
};

TEST_F(GeneratedFont, LoadsWithoutAMessageAndFitsTheFourPages) {
    EXPECT_EQ(loadMessages, 0);
    EXPECT_TRUE(pages->allPlaced);
    ASSERT_EQ(TheFont().codePages.size(), 11u);
    EXPECT_EQ(TheFont().selectableCodePages, 10);
    // The order matters as much as the set, because a page is addressed by its index. The
    // double-byte pages 932, 950, 936 and 949 stand at 4, 7, 8 and 9, which later tests here count
    // on.
    const uint16_t expected[] = {1252, 1250, 1254, 1257, 932, 1251, 1253, 950, 936, 949};
    for (int32_t page = 0; page < 10; ++page) {
        EXPECT_EQ(TheFont().codePages[page].windowsCodePage, expected[page]);
        EXPECT_EQ(FindSelectableCodePage(TheFont(), expected[page]), page);
    }
    // The symbol page is reached by its number only.
    EXPECT_EQ(FindSelectableCodePage(TheFont(), TheFont().codePages[kSymbolCodePage].windowsCodePage), -1);
    for (size_t page = 0; page < pages->images.size(); ++page) {
        const RasterImage& image = pages->images[page];
        std::vector<uint8_t> grey(image.pixels.size());
        // Any coverage at all becomes full white, so faint edge pixels show in the picture as
        // well.
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = image.pixels[i] ? 255 : 0;
        test::WritePng(test::TestImagePath("font-page-" + std::to_string(page)), image.width, image.height, 1, grey);
    }
}

// Draws the pictures first and checks pixels last, so the PNG files are there to look at when a
// colour check fails.
TEST_F(GeneratedFont, TextWithColourAndCodePageCodesIsLegible) {
    test::TextPicture picture(1500, 330);
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: \xDF and then e, written together, would be read as \xDFe, too large for a char.
    const char* lines[] = {
        "^7Quivra ^1red ^2green ^3yellow ^4blue ^5magenta ^6cyan ^9default ^^ ^q^a^d^s^c^l^r^t^v",
        ("^LGr\xF6\xDF" "e \xC9t\xE9 \xC5ngstr\xF6m na\xEFve \xA9 \x80 12,50 ^Eb\x9D\xE8 \xBE\xF9\xF2 \x8E" "luto ^TAr\xE7" "el\xEEk "
         "\xDDstanbul \xF0\xFE"),
        ("^C\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xA8\xB8 ^G\xC3\xE5\xE9\xDC \xF3\xEF\xF5 \xCA\xDC\xF3\xEC\xE5 ^B\xC0\xFE" "uolas ^8back"),
        "The quick brown fox jumps over the lazy dog 0123456789 (){}[]<>@#$%&*+=/\\|_~`'\"",
    };
    float y = 10;
    for (const char* line : lines) {
        test::DrawTextPicture(picture, TheFont(), pages->images, line, 10, y, 22, 48, 0, 0xFFC8C8C8);
        // The four lines start at 10, 66, 122 and 178, which leaves y at 234 for the digits; 60
        // high, they end at 294 within the 330 rows.
        y += 56;
    }
    // Dashboard digits: large seven-segment (+112) and digital (+96) from the symbol page.
    std::string large;
    std::string digital;
    // The shifts move ASCII into the upper half of the symbol page: '0' is 48, so the large digit
    // is byte 160 and the digital one 144.
    for (const char c : std::string("12:34.5-0.67")) {
        large += static_cast<char>(c + 112);
        digital += static_cast<char>(c + 96);
    }
    // The returned position is where the second run of symbols starts, 20 further right on the
    // same row.
    const float after = test::DrawTextPicture(picture, TheFont(), pages->images, large.c_str(), 10, y, 30, 60,
                                              kSymbolCodePage, 0xFFFF3030);
    std::string symbols = digital + " ";
    for (int byte : {0x8B, 0x8C, 0x9B, 0xB9, 0xBA}) symbols += static_cast<char>(byte);
    for (int byte = 0xBD; byte <= 0xCF; ++byte) symbols += static_cast<char>(byte);
    test::DrawTextPicture(picture, TheFont(), pages->images, symbols.c_str(), after + 20, y, 30, 60,
                          kSymbolCodePage, 0xFF30FF30);
    ASSERT_TRUE(test::WritePng(test::TestImagePath("font-text"), picture.width, picture.height, 4, picture.rgba));

    // Every character of the 8-bit pages and the symbol page, large.
    test::TextPicture pagesPicture(900, 7 * 4 * 46);
    float row = 0;
    // Pages 4, 7, 8 and 9 are left out: they are double-byte, and many of their upper bytes are
    // lead bytes rather than characters of their own.
    for (int32_t page : {0, 1, 2, 3, 5, 6, kSymbolCodePage}) {
        for (int32_t quarter = 0; quarter < 4; ++quarter, row += 46) {
            std::string bytes;
            // Each row holds 32 characters: quarter 0 is bytes 128 to 159, quarter 3 is 224 to
            // 255. None is zero, so c_str() passes the row on whole.
            for (int32_t byte = 128 + 32 * quarter; byte < 160 + 32 * quarter; ++byte) bytes += static_cast<char>(byte);
            test::DrawTextPicture(pagesPicture, TheFont(), pages->images, bytes.c_str(), 5, row, 22, 44, page,
                                  0xFFFFFFFF);
        }
    }
    ASSERT_TRUE(test::WritePng(test::TestImagePath("font-code-pages"), pagesPicture.width, pagesPicture.height, 4,
                               pagesPicture.rgba));

    // The colour codes coloured what followed them.
    auto hasPixel = [&picture](int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t r, uint8_t g, uint8_t b) {
        for (int32_t yy = y0; yy < y1; ++yy) {
            for (int32_t xx = x0; xx < x1; ++xx) {
                const uint8_t* p = &picture.rgba[(static_cast<size_t>(yy) * picture.width + xx) * 4];
                if (p[0] == r && p[1] == g && p[2] == b) return true;
            }
        }
        return false;
    };
    // Rows 10 to 65 hold the first line only, as the second starts at 66. The match is exact, so a
    // blended edge pixel of another shade does not count.
    EXPECT_TRUE(hasPixel(0, 1200, 10, 66, 255, 0, 0));
    EXPECT_TRUE(hasPixel(0, 1200, 10, 66, 0, 255, 255));
    // 200 is 0xC8, the default colour handed to the drawing above.
    EXPECT_TRUE(hasPixel(0, 1200, 10, 66, 200, 200, 200));
}

// Seven-segment digits: every digit lights a part of the segments of 8.
TEST_F(GeneratedFont, SymbolPageDigitsAreSegmentsOfAnEight) {
    const CodePageRecord& symbols = TheFont().codePages[kSymbolCodePage];
    for (const int32_t shift : {96, 112}) {
        // The byte is looked up in the symbol page to get the glyph number; '8' is 56, so the two
        // eights are bytes 152 and 168.
        const FontGlyph& eight = TheFont().glyphs[symbols.Entry(static_cast<uint8_t>('8' + shift)).glyph];
        RasterImage eightImage = MakeRasterImage(128, 128);
        // Every digit below is drawn with this same origin, scale and image size, so pixel i means
        // the same place in both images.
        RasteriseFontGlyph(eightImage, eight, -1, -1, 1.0f, 1.0f, 1);
        int32_t eightInk = 0;
        for (uint16_t p : eightImage.pixels) eightInk += p;
        for (char digit = '0'; digit <= '9'; ++digit) {
            const FontGlyph& glyph = TheFont().glyphs[symbols.Entry(static_cast<uint8_t>(digit + shift)).glyph];
            // Equal advances keep a changing readout from shifting sideways.
            EXPECT_EQ(glyph.advance, eight.advance) << digit;
            RasterImage image = MakeRasterImage(128, 128);
            RasteriseFontGlyph(image, glyph, -1, -1, 1.0f, 1.0f, 1);
            int32_t ink = 0;
            int32_t outside = 0;
            for (size_t i = 0; i < image.pixels.size(); ++i) {
                ink += image.pixels[i];
                // Adds 1 for each pixel lit where the eight has none, whereas ink sums the pixel
                // values.
                outside += image.pixels[i] && !eightImage.pixels[i];
            }
            // The lower bound fits the sparsest digit: a 1 lights two of seven segments, about
            // 0.29 of the eight if they are equal in size, and the limit is 0.2.
            EXPECT_GT(ink, eightInk / 5) << digit << " + " << shift;
            EXPECT_LT(outside, ink / 50 + 2) << digit << " + " << shift;
            // Holds both ways: the 8 must match its own ink exactly, and no other digit may have
            // the same total.
            EXPECT_EQ(ink == eightInk, digit == '8') << digit << " + " << shift;
        }
    }
}

// A glyph drawn with its 7 x 9 unit cell 128 pixels square, in an image two
// cells wide for glyphs wider than a capital. The rasteriser's scales count
// in half-images (the image spans -1..1).
constexpr int32_t kCellPixels = 128;

RasterImage CellImage(const FontGlyph& glyph) {
    RasterImage image = MakeRasterImage(2 * kCellPixels, kCellPixels);
    // The image is two cells wide and one high, so one cell is half its width, scale 1, and its
    // full height, scale 2.
    RasteriseFontGlyph(image, glyph, -1, -1, 1.0f, 2.0f, 1);
    return image;
}

// The ink box of a glyph drawn in its cell, in font units (y up).
struct InkBox {
    // The starting values lie outside any cell, so the first ink pixel replaces all four. A glyph
    // without ink keeps them and gets a width of -198, which would pass a check for narrowness;
    // test pixels or the height as well.
    float left = 99, right = -99, bottom = 99, top = -99;
    int32_t pixels = 0;
};

// Measures to pixel centres, so the box is one pixel smaller than the ink, about 0.05 units across
// and 0.07 up.
InkBox InkOf(const FontGlyph& glyph) {
    const RasterImage image = CellImage(glyph);
    InkBox box;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if (!image.At(x, y)) continue;
            ++box.pixels;
            const float fx = (x + 0.5f) * kFontCapitalWidth / kCellPixels;
            // Image rows run down while font y runs up: row 0 gives about 8.96 and row 127 about
            // 0.04.
            const float fy = kFontCellHeight - (y + 0.5f) * kFontCellHeight / kCellPixels;
            box.left = std::min(box.left, fx);
            box.right = std::max(box.right, fx);
            box.bottom = std::min(box.bottom, fy);
            box.top = std::max(box.top, fy);
        }
    }
    return box;
}

// The glyphs whose numbers the rest of the program relies on.
TEST_F(GeneratedFont, ReservedGlyphsHaveTheirShapes) {
    const auto& glyphs = TheFont().glyphs;
    EXPECT_EQ(InkOf(glyphs[kGlyphBlank]).pixels, 0);
    // A blank has no ink but must still move the text along.
    EXPECT_GT(glyphs[kGlyphBlank].advance, 1.5f);

    const InkBox bar = InkOf(glyphs[kGlyphCursor]);
    EXPECT_GT(bar.top - bar.bottom, 7);
    EXPECT_LT(bar.right - bar.left, 1.2f);

    const InkBox box = InkOf(glyphs[kGlyphFallback]);
    const InkBox wideBox = InkOf(glyphs[kGlyphDoubleByteFallback]);
    EXPECT_GT(box.top - box.bottom, 5);
    // Measuring the wide box needs the second cell of the image; in one cell it would be cut off
    // at 7 units.
    EXPECT_GT(wideBox.right - wideBox.left, 1.4f * (box.right - box.left));

    // Solid shapes sample the middle of the block's texture rectangle: all ink.
    const FontGlyph& block = glyphs[kGlyphSolidBlock];
    const RasterImage& page = pages->images[block.page];
    // Six pixels are taken off each side so that the rectangle's edges are not judged. The size
    // assertions below keep the loop from passing over an empty area.
    const int32_t x0 = static_cast<int32_t>(block.leftU * kFontPageSize) + 6;
    const int32_t x1 = static_cast<int32_t>(block.rightU * kFontPageSize) - 6;
    const int32_t y0 = static_cast<int32_t>(block.topV * kFontPageSize) + 6;
    const int32_t y1 = static_cast<int32_t>(block.bottomV * kFontPageSize) - 6;
    ASSERT_GT(x1 - x0, 60);
    ASSERT_GT(y1 - y0, 60);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) ASSERT_NE(page.At(x, y), 0) << x << ", " << y;
    }

    // The map marker points to the top of its cell: narrow at the top, wide at the bottom.
    const FontGlyph& marker = glyphs[kGlyphMapMarker];
    const RasterImage image = CellImage(marker);
    const auto rowWidth = [&image](int32_t y) {
        int32_t width = 0;
        for (int32_t x = 0; x < image.width; ++x) width += image.At(x, y) != 0;
        return width;
    };
    const InkBox arrow = InkOf(marker);
    // The reverse of the row formula in InkOf: height 9 gives row 0 and 4.5 gives row 64. Height 0
    // would give 128, one past the last row, so callers stay inside the ink.
    const auto rowAt = [](float fontY) {
        return static_cast<int32_t>((kFontCellHeight - fontY) * kCellPixels / kFontCellHeight);
    };
    const float height = arrow.top - arrow.bottom;
    EXPECT_GT(height, 6);
    // A plain triangle would be 0.15 of its base wide at the upper row and 0.7 at the lower, well
    // under the half allowed.
    EXPECT_LT(rowWidth(rowAt(arrow.top - height * 0.15f)), rowWidth(rowAt(arrow.bottom + height * 0.3f)) / 2);
}

// The double-byte pages mark the lead bytes of their Windows code pages; the
// single-byte pages have none.
TEST_F(GeneratedFont, DoubleBytePagesMarkTheirLeadBytes) {
    const Font& font = TheFont();
    for (int32_t p = 0; p < static_cast<int32_t>(font.codePages.size()); ++p) {
        const CodePageRecord& page = font.codePages[p];
        const bool doubleByte = page.doubleBytePage >= 0;
        EXPECT_EQ(doubleByte, p == 4 || p == 7 || p == 8 || p == 9) << p;
        int32_t pagesNamed = 0;
        // Entries start at byte 32, so lower bytes have none to ask for.
        for (int32_t byte = 32; byte < 256; ++byte) {
            const CodePageEntry& entry = page.Entry(static_cast<uint8_t>(byte));
            // Page 932 has two lead ranges with a gap from 0xA0 to 0xDF; the other double-byte
            // pages have one unbroken range, and for single-byte pages this is false throughout.
            const bool lead = page.windowsCodePage == 932
                                  ? (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)
                                  : doubleByte && byte >= 0x81 && byte <= 0xFE;
            EXPECT_EQ(entry.IsLead(), lead) << "page " << p << " byte " << byte;
            // Only with this flag is the entry's glyph field an index into extraPages, so it is
            // checked against that list before use.
            if (!(entry.flags & CODEPAGE_LEAD_EXTRA_PAGE)) continue;
            ++pagesNamed;
            ASSERT_LT(entry.glyph, font.extraPages.size());
            // An extra page belongs to the one code page whose lead byte names it.
            EXPECT_EQ(font.extraPages[entry.glyph].codePage, p);
        }
        EXPECT_EQ(pagesNamed > 20, doubleByte) << p;
    }
    // Shift-JIS' half-width katakana are single bytes the font does not draw.
    EXPECT_EQ(font.codePages[4].Entry(0xB1).glyph, kGlyphFallback);
    // 0xB1 lies in the gap between the two lead ranges, so the byte after it is a character of its
    // own.
    EXPECT_FALSE(font.codePages[4].Entry(0xB1).IsLead());
}

} // namespace
} // namespace qv
