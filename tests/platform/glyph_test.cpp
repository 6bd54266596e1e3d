// The glyph service on the system's fontconfig and FreeType, with the faces
// scripts/install-deps installs (WenQuanYi Micro Hei, DejaVu).
#include "platform/glyph.h"

#include "tests/support/font_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qv::platform {
namespace {

constexpr uint32_t kNichi = 0x65E5; // 日
constexpr char kWqy[] = "WenQuanYi Micro Hei";

struct Ink {
    int32_t pixels = 0, top = -1, bottom = -1, left = -1, right = -1;
};

Ink InkOf(const GlyphCell& cell) {
    Ink ink;
    for (int32_t y = 0; y < kGlyphCellSize; ++y)
        for (int32_t x = 0; x < kGlyphCellSize; ++x) {
            if (cell[y * kGlyphCellSize + x] < 128) continue;
            ++ink.pixels;
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    return ink;
}

TEST(GlyphFaces, EveryDoubleByteLanguageListsTheInstalledFacesInNameOrder) {
    for (const char* language : {"ja", "zh-tw", "zh-cn", "ko"}) {
        const std::vector<GlyphFace> faces = ListGlyphFaces(language);
        std::vector<std::string> names;
        for (const GlyphFace& face : faces) names.push_back(face.family);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << language;
        EXPECT_EQ(std::count(names.begin(), names.end(), kWqy), 1) << language;
        EXPECT_EQ(std::count(names.begin(), names.end(), "WenQuanYi Micro Hei Mono"), 1) << language;
        // DejaVu has no Japanese, Chinese or Korean.
        EXPECT_EQ(std::count(names.begin(), names.end(), "DejaVu Sans"), 0) << language;
    }
    EXPECT_TRUE(ListGlyphFaces("xx-nowhere").empty());
}

TEST(GlyphFonts, MeasureAndDrawIntoTheCellFromTheFirstFaceThatHasTheCharacter) {
    std::unique_ptr<GlyphFont> wqy = OpenGlyphFont({kWqy}, 600);
    ASSERT_TRUE(wqy) << "no WenQuanYi Micro Hei (scripts/install-deps installs fonts-wqy-microhei)";
    EXPECT_EQ(wqy->Family(), kWqy);
    // Ascender and descender make the cell: a full-width character is a little narrower than it is high.
    const int32_t width = wqy->Measure(kNichi);
    EXPECT_GE(width, 48);
    EXPECT_LE(width, 64);
    GlyphCell nichi;
    ASSERT_TRUE(wqy->Draw(kNichi, nichi));
    const Ink ink = InkOf(nichi);
    EXPECT_GT(ink.pixels, 300);
    EXPECT_GE(ink.left, 0);
    EXPECT_LT(ink.right, width);
    // An E stands on the baseline, a descender's depth above the cell's bottom.
    GlyphCell e;
    ASSERT_TRUE(wqy->Draw('E', e));
    const Ink letter = InkOf(e);
    EXPECT_GT(letter.bottom, 40);
    EXPECT_LT(letter.bottom, 56);
    EXPECT_GT(letter.bottom - letter.top, 25);

    // DejaVu lacks the ideograph: it comes from the next family, as that family draws it.
    std::unique_ptr<GlyphFont> dejaVuFirst = OpenGlyphFont({"DejaVu Sans", kWqy}, 600);
    ASSERT_TRUE(dejaVuFirst);
    EXPECT_EQ(dejaVuFirst->Measure(kNichi), width);
    GlyphCell fromNext;
    ASSERT_TRUE(dejaVuFirst->Draw(kNichi, fromNext));
    EXPECT_EQ(fromNext, nichi);
    GlyphCell dejaVuE;
    ASSERT_TRUE(dejaVuFirst->Draw('E', dejaVuE));
    EXPECT_NE(dejaVuE, e);

    // Nobody has it: nothing to measure or draw.
    std::unique_ptr<GlyphFont> dejaVuOnly = OpenGlyphFont({"DejaVu Sans"}, 400);
    ASSERT_TRUE(dejaVuOnly);
    EXPECT_EQ(dejaVuOnly->Measure(kNichi), 0);
    EXPECT_FALSE(dejaVuOnly->Draw(kNichi, fromNext));
    EXPECT_EQ(InkOf(fromNext).pixels, 0);
    EXPECT_EQ(wqy->Measure(0xFFFF), 0);
    EXPECT_EQ(OpenGlyphFont({"No Such Face"}, 400), nullptr);
    EXPECT_EQ(OpenGlyphFont({}, 400), nullptr);
}

TEST(GlyphFonts, TheStyleNearestTheWeightIsTaken) {
    std::unique_ptr<GlyphFont> book = OpenGlyphFont({"DejaVu Sans"}, 400);
    std::unique_ptr<GlyphFont> bold = OpenGlyphFont({"dejavu sans"}, 700); // the family's name, case ignored
    ASSERT_TRUE(book && bold);
    GlyphCell a, b;
    ASSERT_TRUE(book->Draw('E', a));
    ASSERT_TRUE(bold->Draw('E', b));
    EXPECT_GT(InkOf(b).pixels, InkOf(a).pixels * 5 / 4);
    // Of normal width: the family's condensed styles (family "DejaVu Sans" too) are narrower.
    std::unique_ptr<GlyphFont> condensed = OpenGlyphFont({"DejaVu Sans Condensed"}, 400);
    ASSERT_TRUE(condensed);
    EXPECT_GT(book->Measure('E'), condensed->Measure('E'));
}

TEST(GlyphFonts, AnEmptyConfigurationHasNoFaces) {
    test::FontConfig empty("");
    EXPECT_TRUE(ListGlyphFaces("ja").empty());
    EXPECT_EQ(OpenGlyphFont({kWqy}, 400), nullptr);
}

} // namespace
} // namespace qv::platform
