// Text walking and measuring, code-page choice and the measuring of
// double-byte characters, on a small font made here.
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/text_codes.h"
#include "gfx/text/character_caches.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/double_byte_fonts.h"
#include "gfx/text/font.h"
#include "gfx/text/text_walk.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

// Glyph advances: 'a' 3, 'b' 4, ... ; pages 0..9 numbered 1252 + index, page
// 10 a symbol page; page 4 has the lead byte 0x81 with one extra page.
std::unique_ptr<Font> WalkFont() {
    auto font = std::make_unique<Font>();
    for (int32_t i = 0; i < kFontGlyphCount; ++i) {
        FontGlyph& glyph = font->glyphs[i];
        glyph.count = 1;
        glyph.pairs = std::make_unique<FloatPair[]>(1);
        glyph.pairs[0] = {static_cast<float>(1 + i % 7), 4};
    }
    for (int32_t p = 0; p < 11; ++p) {
        CodePageRecord page;
        page.windowsCodePage = static_cast<uint16_t>(p < 10 ? 1252 + p : 42);
        for (int32_t i = 0; i < kCodePageEntries; ++i) page.entries[i].glyph = static_cast<uint16_t>(i < 95 ? i : 95);
        font->codePages.push_back(page);
    }
    font->codePages[3].windowsCodePage = 1251; // a second page of one number: the last one counts
    font->codePages[5].windowsCodePage = 1251;
    font->codePages[0].entries[0xE9 - 32] = {'e' - 32, 200, 0};
    font->codePages[1].entries['x' - 32] = {300, 0, 0};
    font->codePages[4].entries[0x81 - 32] = {0, 0, CODEPAGE_LEAD_EXTRA_PAGE};
    font->codePages[4].doubleBytePage = 0;
    ExtraCharPage extra;
    extra.entries[0x41 - 64].unicode = 0x3042;
    extra.entries[0x42 - 64].unicode = 0x3044;
    font->extraPages.push_back(extra);
    font->selectableCodePages = 10;
    for (int32_t i = 0; i < kFontGlyphCount; ++i) PrepareFontGlyph(*font, i);
    return font;
}

struct Walked {
    std::vector<int32_t> glyphs;
    std::vector<uint32_t> colours;
    std::vector<int32_t> pages;
};

Walked Walk(Font& font, const char* text, int32_t page = 0, TextColourMode mode = TEXTCOLOUR_CODES) {
    Walked walked;
    TextWalker walker(font, text, page, 0xFF102030, 0xFF405060, mode);
    for (TextGlyph glyph; walker.Next(glyph);) {
        walked.glyphs.push_back(glyph.glyph);
        walked.colours.push_back(glyph.topColour);
        walked.pages.push_back(glyph.codePage);
    }
    return walked;
}

TEST(TextWalk, CaretCodesColourSelectPagesAndStandForCharacters) {
    std::unique_ptr<Font> font = WalkFont();
    const Walked colours = Walk(*font, "^7abc^9d");
    EXPECT_EQ(colours.glyphs, (std::vector<int32_t>{'a' - 32, 'b' - 32, 'c' - 32, 'd' - 32}));
    EXPECT_EQ(colours.colours, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF102030}));
    EXPECT_EQ(Walk(*font, "^1x", 0, TEXTCOLOUR_FIXED).colours, std::vector<uint32_t>{0xFF102030});

    const Walked pages = Walk(*font, "^Ex^8x^Ex^:x", 3);
    EXPECT_EQ(pages.glyphs, (std::vector<int32_t>{300, 'x' - 32, 300, 'x' - 32}));
    EXPECT_EQ(pages.pages, (std::vector<int32_t>{1, 3, 1, 0}));

    EXPECT_EQ(Walk(*font, "^q^z^^").glyphs, (std::vector<int32_t>{'?' - 32, 'z' - 32, '^' - 32}));
    EXPECT_EQ(Walk(*font, "a^").glyphs, (std::vector<int32_t>{'a' - 32, '^' - 32})); // a caret at the end
    EXPECT_EQ(Walk(*font, "a\tb\x01").glyphs, (std::vector<int32_t>{'a' - 32, 'b' - 32}));
    // Page 10 is the font's symbol page; a page the font lacks draws as page 0.
    EXPECT_EQ(Walk(*font, "x", 10).pages, std::vector<int32_t>{10});
    EXPECT_EQ(Walk(*font, "\xE9", 11).glyphs, std::vector<int32_t>{'e' - 32});
}

TEST(TextWalk, MeasuresAsDrawn) {
    std::unique_ptr<Font> font = WalkFont();
    // (advance / 7 + 0.1) character widths per glyph.
    const float a = font->glyphs['a' - 32].advance;
    const float d = font->glyphs['d' - 32].advance;
    EXPECT_FLOAT_EQ(MeasureText(*font, "^7a^9d", 0.7f, 0), ((a / 7 + 0.1f) + (d / 7 + 0.1f)) * 0.7f);
    EXPECT_FLOAT_EQ(MeasureText(*font, "a^", 1, 0), MeasureText(*font, "a^^", 1, 0));
    g_textAspectFactor = 0.75f;
    EXPECT_FLOAT_EQ(MeasureText(*font, "a", 1, 0), (a / 7 + 0.1f) * 0.75f);
    g_textAspectFactor = 1;
    // Fixed spacing: advances with gaps of 0.65 / 7 between, not after the last.
    EXPECT_FLOAT_EQ(MeasureTextFixedSpacing(*font, "ad", 7, 0), a + 0.65f + d);
    // A double-byte lead counts as the fallback glyph and takes its trail byte with it.
    EXPECT_FLOAT_EQ(MeasureTextFixedSpacing(*font, "\x81\x41", 7, 4), font->glyphs[kGlyphFallback].advance);
}

TEST(DoubleByteGlyphs, AreMeasuredOnceWithTheirPagesFont) {
    std::unique_ptr<Font> font = WalkFont();
    font->extraPages[0].entries[0x42 - 64].unicode = 0xFFFF; // no face has it
    CodePageRecord& page = font->codePages[4];
    const CodePageEntry lead = page.Entry(0x81);
    DoubleByteGlyph out;
    // Without a run-time font the page's characters draw as the fallback.
    EXPECT_EQ(GetDoubleByteGlyph(*font, page, lead, 0x41, out), kGlyphFallback);
    EXPECT_EQ(Walk(*font, "\x81", 4).glyphs, std::vector<int32_t>{kGlyphFallback}); // lead at the end

    CreateDoubleByteFonts(*font);
    ASSERT_FALSE(page.fontMissing) << "no face for Japanese (scripts/install-deps installs fonts-wqy-microhei)";
    EXPECT_EQ(GetDoubleByteGlyph(*font, page, lead, 0x30, out), kGlyphFallback);           // trail below 64
    EXPECT_EQ(GetDoubleByteGlyph(*font, page, lead, 0x43, out), kGlyphDoubleByteFallback); // no character
    ASSERT_EQ(GetDoubleByteGlyph(*font, page, lead, 0x41, out), -1);
    // A full-width character is about as wide as the cell is high, cut to the cell's 62 pixels.
    EXPECT_GE(out.pixelWidth, 48);
    EXPECT_LE(out.pixelWidth, 62);
    EXPECT_EQ(font->extraPages[0].entries[1].pixelWidth, out.pixelWidth);
    EXPECT_FLOAT_EQ(out.advance, static_cast<float>(out.pixelWidth) * 7 / static_cast<float>(page.inkHeight));
    EXPECT_EQ(out.slot, kNoCacheSlot);
    EXPECT_FLOAT_EQ(MeasureText(*font, "\x81\x41", 1, 4), out.advance / 7);
    // A character no face has is the wide fallback, and is never measured again.
    EXPECT_EQ(GetDoubleByteGlyph(*font, page, lead, 0x42, out), kGlyphDoubleByteFallback);
    EXPECT_EQ(font->extraPages[0].entries[2].pixelWidth, kCannotDrawWidth);
    FreeDoubleByteFonts();
}

TEST(CodePages, TranslationAndKeyboardChooseAmongTheFirstTenPages) {
    test::TempFolder folder;
    std::unique_ptr<Font> font = WalkFont();
    const std::string path = folder / "qvr.abc";
    ASSERT_TRUE(WriteFontFile(path.c_str(), *font));
    ASSERT_TRUE(LoadFontFile(path.c_str()));
    EXPECT_EQ(FindSelectableCodePage(*GameFont(), 1251), 5);
    EXPECT_EQ(FindSelectableCodePage(*GameFont(), 42), -1);

    const char* savedPage = msg::LanguageCodePage;
    const char* savedOrder = msg::NounAdjectiveOrder;
    msg::LanguageCodePage = "1251";
    msg::NounAdjectiveOrder = "NA";
    int32_t lines = g_messageArea.sequenceCounter;
    SelectTranslationCodePage();
    EXPECT_EQ(TranslationCodePage(), 5);
    EXPECT_EQ(CurrentCodePage(), 5);
    EXPECT_TRUE(NounBeforeAdjective());
    EXPECT_EQ(g_messageArea.sequenceCounter, lines);

    msg::LanguageCodePage = "42";
    msg::NounAdjectiveOrder = "an";
    SelectTranslationCodePage();
    EXPECT_EQ(TranslationCodePage(), 0);
    EXPECT_FALSE(NounBeforeAdjective());
    EXPECT_NE(g_messageArea.sequenceCounter, lines);
    msg::LanguageCodePage = savedPage;
    msg::NounAdjectiveOrder = savedOrder;

    SelectCodePage(10);
    EXPECT_EQ(CurrentCodePage(), 10);
    SelectCodePage(11);
    EXPECT_EQ(CurrentCodePage(), 0);
    EXPECT_STREQ(CodePageName(7), "Traditional Chinese");
    EXPECT_STREQ(CodePageName(10), "?");
    UnloadFontFile();
}

} // namespace
} // namespace qv
