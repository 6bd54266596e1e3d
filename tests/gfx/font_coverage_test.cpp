// Every letter of the generated font, and every accented letter drawn as its
// base letter with an accent glyph over it, covers what the outline font's own
// rendering of the same character covers at the same scale.
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"
#include "tests/support/game_font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

// A binary picture with its ink box.
struct Ink {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> on;
    int32_t minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;

    bool At(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height && on[static_cast<size_t>(y) * width + x];
    }
    void Box() {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                if (!At(x, y)) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
};

// Intersection over union with the two ink boxes' top left corners together,
// the best within a pixel or two either way: the two rasterisers place pixel
// edges by different rules, and thin strokes are only a few pixels wide.
double Overlap(const Ink& a, const Ink& b) {
    double best = 0;
    const int32_t w = std::max(a.maxX - a.minX, b.maxX - b.minX) + 3;
    const int32_t h = std::max(a.maxY - a.minY, b.maxY - b.minY) + 3;
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            int32_t both = 0;
            int32_t either = 0;
            for (int32_t y = -2; y < h; ++y) {
                for (int32_t x = -2; x < w; ++x) {
                    const bool inA = a.At(a.minX + x, a.minY + y);
                    const bool inB = b.At(b.minX + x + dx, b.minY + y + dy);
                    both += inA && inB;
                    either += inA || inB;
                }
            }
            best = std::max(best, either ? static_cast<double>(both) / either : 1);
        }
    }
    return best;
}

char32_t Decode(const char* codePage, uint8_t byte) {
    iconv_t converter = iconv_open("UTF-32LE", codePage);
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPointer = in;
    char* outPointer = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const bool ok = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!ok || outLeft != 4) return 0;
    return static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 | static_cast<uint8_t>(out[2]) << 16;
}

// Our drawing of a code-page entry at four times the font pages' scale: its
// glyph, and its accent over it (raised by 3/23 of the text height, 1.35 font
// units, when the entry's flags say so), as text drawing places them.
Ink Ours(const Font& font, const CodePageEntry& entry) {
    RasterImage image = MakeRasterImage(512, 512);
    const float scaleY = kFontPageGlyphScaleY * 4;
    RasteriseFontGlyph(image, font.glyphs[entry.glyph], -0.5f, -0.5f, kFontPageGlyphScaleX * 4, scaleY, 1);
    if (entry.accent != 0) {
        const float raise = entry.flags != 0 ? scaleY * 1.35f / kFontCellHeight : 0;
        RasteriseFontGlyph(image, font.glyphs[entry.accent], -0.5f, -0.5f - raise, kFontPageGlyphScaleX * 4,
                           scaleY, 1);
    }
    Ink ink{512, 512, {image.pixels.begin(), image.pixels.end()}};
    ink.Box();
    return ink;
}

Ink Theirs(FT_Face face, char32_t character) {
    EXPECT_EQ(FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_NO_HINTING), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    Ink ink{static_cast<int32_t>(bitmap.width), static_cast<int32_t>(bitmap.rows), {}};
    for (uint32_t y = 0; y < bitmap.rows; ++y) {
        for (uint32_t x = 0; x < bitmap.width; ++x) ink.on.push_back(bitmap.buffer[y * bitmap.pitch + x] >= 128);
    }
    ink.Box();
    return ink;
}

TEST(GeneratedFontCoverage, EveryLetterMatchesTheOutlineFontsRendering) {
    const std::string path = test::GeneratedFontPath();
    if (path.empty()) GTEST_SKIP() << "this build made no content";
    ASSERT_TRUE(LoadFontFile(path.c_str()));
    const Font& font = *GameFont();

    // The character each letter glyph was made from (the first page byte that
    // shows it plain), and each accented letter once.
    std::map<int32_t, char32_t> made;
    std::map<char32_t, CodePageEntry> accented;
    const char* pages[] = {"CP1252", "CP1250", "CP1254", "CP1257", nullptr, "CP1251", "CP1253"};
    for (int32_t page = 0; page < 7; ++page) {
        if (!pages[page]) continue;
        for (int32_t byte = 33; byte < 256; ++byte) {
            const CodePageEntry& entry = font.codePages[page].Entry(static_cast<uint8_t>(byte));
            const char32_t c = Decode(pages[page], static_cast<uint8_t>(byte));
            if (c <= 32 || c == 0xA0 || entry.glyph == kGlyphFallback) continue;
            if (entry.accent != 0) {
                accented.emplace(c, entry);
            } else if (entry.flags == 0 && !made.count(entry.glyph)) {
                made[entry.glyph] = c;
            }
        }
    }
    ASSERT_GT(made.size(), 250u);
    // Most of the pages' 164 letters that are a base letter and one accent are
    // drawn so; the others (the outline font moves their base letter, joins
    // the accent to it or sets the accent outside the cell) have glyphs of
    // their own and are among the letters above.
    ASSERT_GT(accented.size(), 120u);
    std::vector<std::pair<char32_t, CodePageEntry>> drawn;
    for (const auto& [glyph, character] : made) drawn.push_back({character, {static_cast<uint16_t>(glyph), 0, 0}});
    drawn.insert(drawn.end(), accented.begin(), accented.end());

    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
    // At twice the font pages' scale (7 units across in 160 pixels, 9 up in
    // 240; a letter is 8.4 units to the em), where a stroke is some 20 pixels
    // wide: the two rasterisers put pixel edges by different rules, a pixel's
    // difference at most, which is not what this compares.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 192, 224), 0);
    double worst = 1;
    char32_t worstCharacter = 0;
    for (const auto& [character, entry] : drawn) {
        const Ink ours = Ours(font, entry);
        const Ink theirs = Theirs(face, character);
        if (ours.maxX < 0 && theirs.maxX < 0) continue;
        const double overlap = Overlap(ours, theirs);
        EXPECT_GE(overlap, 0.9) << "glyph " << entry.glyph << " accent " << int{entry.accent} << " U+" << std::hex
                                << static_cast<uint32_t>(character) << std::dec << " ours "
                                << ours.maxX - ours.minX << "x" << ours.maxY - ours.minY << " theirs "
                                << theirs.maxX - theirs.minX << "x" << theirs.maxY - theirs.minY;
        if (overlap < worst) {
            worst = overlap;
            worstCharacter = character;
        }
    }
    RecordProperty("worst", std::to_string(worst) + " U+" + std::to_string(static_cast<uint32_t>(worstCharacter)));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    UnloadFontFile();
}

} // namespace
} // namespace qv
