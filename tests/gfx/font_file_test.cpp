// The font file: what is written reads back the same, and a damaged file is
// refused whole with the system's message, leaving the loaded font alone.
#include "core/data_file.h"
#include "core/message_lines.h"
#include "gfx/messages.h"
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>

namespace qv {
namespace {

void SetPoints(FontGlyph& glyph, std::initializer_list<FloatPair> points) {
    glyph.count = static_cast<int32_t>(points.size());
    glyph.pairs = std::make_unique<FloatPair[]>(points.size());
    std::copy(points.begin(), points.end(), glyph.pairs.get());
}

// A small font: a triangle for 'A', a dot for '.', a fallback box, a ribbon
// glyph at 300 and three code pages, the last a double-byte page's stand-in
// with one lead byte.
std::unique_ptr<Font> SmallFont() {
    auto font = std::make_unique<Font>();
    FontGlyph& a = font->glyphs['A' - 32];
    SetPoints(a, {{0, 1}, {6, 1}, {3, 8}});
    a.triangles.push_back({{0, 1, 2}, 0});
    FontGlyph& dot = font->glyphs['.' - 32];
    SetPoints(dot, {{1, 2}});
    dot.dots.push_back({0, 0, 8, 8});
    FontGlyph& box = font->glyphs[kGlyphFallback];
    SetPoints(box, {{0, 1}, {5, 1}, {5, 8}, {0, 8}});
    box.triangles.push_back({{0, 1, 2}, 0});
    box.triangles.push_back({{0, 2, 3}, 0});
    box.bitmap[3] = 200;
    // Two parallel edges, 4 apart: the ribbon between them is a rectangle.
    FontGlyph& ribbon = font->glyphs[300];
    SetPoints(ribbon, {{1, 1}, {1, 3}, {5, 1}, {5, 3}});
    ribbon.edges.push_back({0, 1, {7, 9}, 0});
    ribbon.edges.push_back({2, 3, {0, 0}, 0});
    FontCurve curve;
    curve.edgeA = 0;
    curve.edgeB = 1;
    curve.flagA = 0; // taken downwards: the ribbon leaves it to the left, to +x
    curve.flagB = 1; // taken upwards, as the outline comes back
    ribbon.curves.push_back(curve);
    for (int32_t p = 0; p < 3; ++p) {
        CodePageRecord page;
        page.windowsCodePage = static_cast<uint16_t>(1252 + p);
        for (int32_t i = 0; i < kCodePageEntries; ++i) page.entries[i].glyph = static_cast<uint16_t>(i < 95 ? i : 95);
        page.entries[0xC9 - 32] = {'E' - 32, 33, CODEPAGE_RAISED_ACCENT};
        font->codePages.push_back(page);
    }
    font->codePages[2].entries[0x81 - 32] = {0, 0, CODEPAGE_LEAD_EXTRA_PAGE};
    ExtraCharPage extra;
    extra.entries[0].unicode = 0x4E00;
    font->extraPages.push_back(extra);
    return font;
}

class FontFile : public testing::Test {
protected:
    void TearDown() override { UnloadFontFile(); }

    std::vector<uint8_t> Bytes(const Font& font) {
        EXPECT_TRUE(WriteFontFile(path.c_str(), font));
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Put(const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    test::TempFolder folder;
    const std::string path = folder / "qvr.abc";
};

TEST_F(FontFile, WrittenFontReadsBackWithItsMetrics) {
    std::unique_ptr<Font> written = SmallFont();
    Put(Bytes(*written));
    ASSERT_TRUE(LoadFontFile(path.c_str()));
    Font& font = *GameFont();
    EXPECT_EQ(font.glyphs['A' - 32].advance, 6);
    EXPECT_EQ(font.glyphs['A' - 32].pixelWidth, 8); // round(9 x 6 / 7)
    EXPECT_FLOAT_EQ(font.glyphs['.' - 32].advance, 1.8f);
    EXPECT_EQ(font.glyphs[kGlyphFallback].bitmap[3], 200);
    EXPECT_EQ(font.glyphs[' ' - 32].advance, 1); // an empty glyph below 96
    // An empty glyph above 95 measures and lies as the fallback, using no page space.
    EXPECT_EQ(font.glyphs[100].advance, 5);
    BuildFontPages(font, false);
    EXPECT_EQ(font.glyphs[100].leftU, font.glyphs[kGlyphFallback].leftU);
    EXPECT_EQ(font.glyphs[100].page, font.glyphs[kGlyphFallback].page);
    EXPECT_LT(font.glyphs[300].leftU, font.glyphs[kGlyphFallback].rightU + 0.01f);
    ASSERT_EQ(font.codePages.size(), 3u);
    EXPECT_EQ(font.selectableCodePages, 3);
    EXPECT_EQ(font.codePages[2].Entry(0xC9).accent, 33);
    EXPECT_EQ(font.codePages[2].Entry(0xC9).flags, CODEPAGE_RAISED_ACCENT);
    ASSERT_EQ(font.extraPages.size(), 1u);
    EXPECT_EQ(font.extraPages[0].codePage, 2);
    EXPECT_EQ(font.extraPages[0].entries[0].unicode, 0x4E00);
    EXPECT_EQ(font.extraPages[0].entries[0].slot, kNoCacheSlot);
    EXPECT_EQ(font.glyphs[300].edges[0].extra[1], 9);
    // Writing what was read gives the same bytes.
    const std::vector<uint8_t> first = Bytes(*written);
    EXPECT_EQ(Bytes(font), first);
}

TEST_F(FontFile, RibbonRunsFromEdgeAToEdgeB) {
    Put(Bytes(*SmallFont()));
    ASSERT_TRUE(LoadFontFile(path.c_str()));
    const FontGlyph& ribbon = GameFont()->glyphs[300];
    const FontCurve& curve = ribbon.curves[0];
    // Side 0 from the start of edge A as taken (reversed: (1, 3)) to the end of edge B ((5, 3)).
    const FloatVec2 start = FontCurvePoint(ribbon, curve, 0, 0);
    const FloatVec2 end = FontCurvePoint(ribbon, curve, 0, 1);
    EXPECT_EQ(start.x, 1);
    EXPECT_EQ(start.y, 3);
    EXPECT_EQ(end.x, 5);
    EXPECT_EQ(end.y, 3);
    for (float t : {0.25f, 0.5f, 0.75f}) {
        for (int32_t side = 0; side < 2; ++side) {
            const FloatVec2 p = FontCurvePoint(ribbon, curve, side, t);
            EXPECT_NEAR(p.x, 1 + 4 * t, 1e-5) << t;
            EXPECT_NEAR(p.y, side == 0 ? 3 : 1, 1e-5) << t;
        }
    }
    // Drawn, it fills the rectangle between the edges.
    RasterImage image = MakeRasterImage(64, 64);
    RasteriseFontGlyph(image, ribbon, -1, -1, 2.0f, 2.0f, 1);
    int32_t filled = 0;
    for (uint16_t pixel : image.pixels) filled += pixel;
    // 4 x 2 font units at 64/7 by 64/9 pixels each (2 x 64 x 2 quarter pixels for a cell).
    EXPECT_NEAR(filled, 4 * 64 / 7.0 * 2 * 64 / 9.0, 40);
}

struct Damage {
    const char* name;
    std::function<void(Font&)> toFont;
    std::function<void(std::vector<uint8_t>&)> toBytes;
};

void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

TEST_F(FontFile, DamagedFilesAreRefusedAndTheLoadedFontStays) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Damage damages[] = {
        {"wrong magic", nullptr, [](auto& b) { b[0] = 'X'; }},
        {"later version", nullptr, [](auto& b) { b[7] = 252; }},
        {"old version", nullptr, [](auto& b) { b[7] = 250; }},
        {"glyph count above 544", nullptr, [](auto& b) { PutI32(b, 8, 545); }},
        {"negative glyph count", nullptr, [](auto& b) { PutI32(b, 8, -1); }},
        {"point count beyond the file", nullptr, [](auto& b) { PutI32(b, 12, 0x10000000); }},
        {"triangle corner beyond the points", [](Font& f) { f.glyphs['A' - 32].triangles[0].points[2] = 3; }, nullptr},
        {"edge end beyond the points", [](Font& f) { f.glyphs[300].edges[0].pointB = 4; }, nullptr},
        {"dot beyond the points", [](Font& f) { f.glyphs['.' - 32].dots[0].point = 1; }, nullptr},
        {"curve edge beyond the edges", [](Font& f) { f.glyphs[300].curves[0].edgeB = 2; }, nullptr},
        {"point not a number", [nan](Font& f) { f.glyphs['A' - 32].pairs[1].second = nan; }, nullptr},
        {"infinite point", [](Font& f) { f.glyphs['A' - 32].pairs[1].first = INFINITY; }, nullptr},
        {"curve angle not a number", [nan](Font& f) { f.glyphs[300].curves[0].sides[1].angle[0] = nan; }, nullptr},
        {"curve side at a right angle", [](Font& f) { f.glyphs[300].curves[0].sides[0].angle[1] = 1.5707964f; },
         nullptr},
        {"curve edge of length 0", [](Font& f) { f.glyphs[300].pairs[3] = f.glyphs[300].pairs[2]; }, nullptr},
        {"entry glyph beyond 543", [](Font& f) { f.codePages[1].entries[5].glyph = 544; }, nullptr},
        {"lead byte naming a missing extra page", [](Font& f) { f.codePages[2].entries[0x82 - 32] = {1, 0, 0x10}; },
         nullptr},
        {"code page count beyond the file", nullptr, nullptr},
    };
    Put(Bytes(*SmallFont()));
    ASSERT_TRUE(LoadFontFile(path.c_str()));
    const Font* loaded = GameFont();
    for (const Damage& damage : damages) {
        std::unique_ptr<Font> font = SmallFont();
        if (damage.toFont) damage.toFont(*font);
        std::vector<uint8_t> bytes = Bytes(*font);
        if (damage.toBytes) damage.toBytes(bytes);
        if (!damage.toFont && !damage.toBytes) {
            // The code page count follows the glyphs: find it from the end.
            const size_t pagesAt = bytes.size() - 4 - 384 - 3 * 900 - 4;
            PutI32(bytes, pagesAt, 4);
        }
        Put(bytes);
        const int32_t lines = g_messageArea.sequenceCounter;
        EXPECT_FALSE(LoadFontFile(path.c_str())) << damage.name;
        EXPECT_EQ(GameFont(), loaded) << damage.name;
        const bool header = std::strcmp(damage.name, "wrong magic") == 0 || std::strstr(damage.name, "version");
        EXPECT_EQ(g_messageArea.sequenceCounter != lines, !header) << damage.name;
    }
    // Cut anywhere, the file is refused.
    const std::vector<uint8_t> whole = Bytes(*SmallFont());
    for (size_t size = 0; size < whole.size(); size += 211) {
        Put(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_FALSE(LoadFontFile(path.c_str())) << size;
    }
    EXPECT_EQ(GameFont(), loaded);
}

} // namespace
} // namespace qv
