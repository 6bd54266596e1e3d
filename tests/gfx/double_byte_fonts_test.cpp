// The double-byte pages' fonts: the faces ranked, the face cfg.txt names
// taken, a character the chosen face lacks taken from the next face, and no
// faces at all leaving the pages to the fallback glyph.
#include "gfx/text/double_byte_fonts.h"

#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/text/character_caches.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "tests/support/font_config.h"
#include "tests/support/game_folder.h"
#include "tests/support/game_font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// Joins each name and its preference as "name:preference", so one vector comparison checks order
// and rank together.
std::vector<std::string> Names(const FontFaceList& list) {
    std::vector<std::string> names;
    for (const FontFaceRecord& face : list.faces) names.push_back(face.name + ":" + std::to_string(face.preference));
    return names;
}

TEST(FontFaceRanking, PreferredThenProportionalThenMonospaceEachInNameOrder) {
    // The flag marks a monospace face and decides the rank, not the name: "WenQuanYi Micro Hei
    // Mono" is passed as false here and so ranks 2 among the proportional faces.
    const std::vector<platform::GlyphFace> faces = {
        {"Alpha Mono", true}, {"Beta", false}, {"WenQuanYi Micro Hei", false}, {"WenQuanYi Micro Hei Mono", false},
        {"Zeta", true},
    };
    const FontFaceList none = RankFontFaces(faces, "");
    EXPECT_EQ(Names(none), (std::vector<std::string>{"WenQuanYi Micro Hei:3", "Beta:2", "WenQuanYi Micro Hei Mono:2",
                                                     "Alpha Mono:1", "Zeta:1"}));
    EXPECT_EQ(none.current, 0);
    struct Case {
        const char* chosen;
        int32_t current;
    };
    // The chosen name is matched without regard to case and gives an index into the ranked list,
    // so Zeta, last of five, is 4. A name that isn't in the list falls back to index 0, the best
    // ranked face.
    for (const Case& c : {Case{"wenquanyi micro hei MONO", 2}, Case{"Zeta", 4}, Case{"Not Installed", 0}})
        EXPECT_EQ(RankFontFaces(faces, c.chosen).current, c.current) << c.chosen;

    std::vector<platform::GlyphFace> many;
    // Even numbers are monospace, so there are 40 faces of each kind. The 40 proportional ones
    // fill the front of the 76 places and leave 36 for monospace: 100, 102 and so on up to 170.
    for (int32_t i = 0; i < 80; ++i) many.push_back({"Face " + std::to_string(100 + i), i % 2 == 0});
    const FontFaceList kept = RankFontFaces(many, "Face 101");
    ASSERT_EQ(kept.faces.size(), 76u);
    EXPECT_EQ(kept.faces.front().name, "Face 101"); // the proportional ones first
    EXPECT_EQ(kept.faces.back().name, "Face 170");  // the last four monospace ones are not kept
}

// Loading a font writes the face it took for each page back into the global settings, so the
// fixture saves names and weights before a test and restores them afterwards.
class DoubleByteFonts : public testing::Test {
protected:
    void SetUp() override {
        fontPath = GeneratedFontPath();
        if (fontPath.empty()) GTEST_SKIP() << "this build made no content";
        savedNames = g_settings.fontNames;
        savedWeights = g_settings.fontWeights;
        // With no names set, each page takes its best ranked face unless the test calls Choose.
        g_settings.fontNames = {};
        g_settings.fontWeights = {600, 600, 600, 600};
    }
    void TearDown() override {
        UnloadFontFile();
        g_settings.fontNames = savedNames;
        g_settings.fontWeights = savedWeights;
    }
    // Call this before LoadFontFile, which is where the named face is looked up.
    void Choose(int32_t page, const char* face) {
        CopyStringPadded(g_settings.fontNames[page].data(), face, g_settings.fontNames[page].size());
    }
    std::string Chosen(int32_t page) { return g_settings.fontNames[page].data(); }
    // Turns a double-byte page index into the font's own code page record; the font must be loaded
    // first.
    CodePageRecord& Page(int32_t page) { return GameFont()->codePages[kDoubleBytePages[page].codePage]; }

    GameFolder folder; // deb.log
    std::string fontPath;
    decltype(g_settings.fontNames) savedNames{};
    decltype(g_settings.fontWeights) savedWeights{};
};

TEST_F(DoubleByteFonts, ThePreferredFaceLeadsEveryPageAndTheFaceCfgNamesIsTaken) {
    for (int32_t page = 0; page < kDoubleBytePageCount; ++page) {
        ASSERT_TRUE(EnumerateFontFaces(page)) << kDoubleBytePages[page].language;
        EXPECT_EQ(g_fontFaceList.faces.front().name, kPreferredFontFace);
        EXPECT_EQ(g_fontFaceList.faces.front().preference, 3);
    }
    FreeFontFaceList();
    EXPECT_TRUE(g_fontFaceList.faces.empty());

    // Written in lower case on purpose: the load must still find the face, and the setting then
    // holds the face's own spelling. Pages 1 and up, left unnamed, get the preferred face.
    Choose(0, "wenquanyi micro hei mono");
    ASSERT_TRUE(LoadFontFile(fontPath.c_str()));
    for (int32_t page = 0; page < kDoubleBytePageCount; ++page) {
        EXPECT_FALSE(Page(page).fontMissing) << page;
        EXPECT_GT(Page(page).inkHeight, 20) << page;
        EXPECT_EQ(Chosen(page), page == 0 ? "WenQuanYi Micro Hei Mono" : "WenQuanYi Micro Hei") << page;
    }
}

TEST_F(DoubleByteFonts, ACharacterTheChosenFaceLacksComesFromTheNextFace) {
    // Must exist before the faces are listed, because it changes which ones page 0 is offered.
    FontConfig config(FontConfig::kDejaVuAlsoJapanese);
    ASSERT_TRUE(EnumerateFontFaces(0));
    EXPECT_EQ(Names(g_fontFaceList), (std::vector<std::string>{"WenQuanYi Micro Hei:3", "DejaVu Sans:2",
                                                               "WenQuanYi Micro Hei Mono:2", "DejaVu Sans Mono:1"}));
    // Ranked second, so it is used only because the setting names it.
    Choose(0, "DejaVu Sans");
    ASSERT_TRUE(LoadFontFile(fontPath.c_str()));
    EXPECT_EQ(Chosen(0), "DejaVu Sans");
    ASSERT_FALSE(Page(0).fontMissing);
    // DejaVu has no ideographs: 日 comes from WenQuanYi Micro Hei, as wide as there.
    const std::unique_ptr<platform::GlyphFont> wqy = platform::OpenGlyphFont({kPreferredFontFace}, 600);
    ASSERT_TRUE(wqy);
    // The reference font is opened at weight 600, the same as the settings from SetUp, so both the
    // width and the drawn cell can be compared for exact equality.
    EXPECT_EQ(MeasureDoubleByteCharacter(0, 0x65E5), wqy->Measure(0x65E5));
    platform::GlyphCell drawn, expected;
    ASSERT_TRUE(DrawDoubleByteCharacter(0, 0x65E5, drawn));
    ASSERT_TRUE(wqy->Draw(0x65E5, expected));
    EXPECT_EQ(drawn, expected);
    // The other pages have only the WenQuanYi faces.
    EXPECT_EQ(Chosen(1), "WenQuanYi Micro Hei");
}

TEST_F(DoubleByteFonts, WithoutFacesThePagesSaySoAndDrawTheFallback) {
    // Finding no faces is not a load failure: LoadFontFile still succeeds, marks each double-byte
    // page as missing its font and logs one line per character set.
    FontConfig empty("");
    ASSERT_TRUE(LoadFontFile(fontPath.c_str()));
    const std::string log = folder.Read("deb.log");
    for (const char* set : {"SHIFTJIS", "CHINESEBIG5", "GB2312", "HANGUL"})
        EXPECT_NE(log.find(std::string("no fonts available : ") + set + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("-----\n"), std::string::npos);
    for (int32_t page = 0; page < kDoubleBytePageCount; ++page) EXPECT_TRUE(Page(page).fontMissing);
    ASSERT_TRUE(SelectTextLayer(0));
    // Clears anything already queued, so the count below covers this text alone.
    EmptyTextLayers();
    // Two bytes make one character, so the pair after ^J and the pair after ^K queue two glyphs.
    // Both are the fallback glyph, which does not wait to be drawn into a character cache, so
    // pending stays 0.
    DrawTextRun("^J\x93\xFA^K\xC7\xD1", 0, 0, 0.1f, 0.2f, 0, ~0u, ~0u, -1, 0);
    const std::vector<QueuedGlyph>& glyphs = CurrentTextLayer().glyphs;
    ASSERT_EQ(glyphs.size(), 2u);
    for (const QueuedGlyph& g : glyphs) EXPECT_EQ(g.glyph, kGlyphFallback);
    EXPECT_EQ(CurrentTextLayer().pending, 0);
    EmptyTextLayers();
}

} // namespace
} // namespace qv::test
