/*
 * Draws short text runs into the current text layer and checks the glyphs queued there: their
 * boxes, colours, cursor and end position, and what a full layer does with more. Each test starts
 * with the font loaded, layer 0 selected, the layers emptied and the game clock at zero. The x
 * that a run returns is compared with MeasureText over the same string, so drawing and measuring
 * must agree. Queued glyphs are read from whichever layer was selected last.
 */
#include "gfx/text/text_layers.h"

#include "core/game_clock.h"
#include "gfx/text/font.h"
#include "gfx/text/text_walk.h"
#include "tests/support/game_font.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

class TextLayers : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = test::GeneratedFontPath();
        // TearDown still runs after this skip, at a point where no font was loaded.
        if (path.empty()) GTEST_SKIP() << "this build made no content";
        ASSERT_TRUE(LoadFontFile(path.c_str()));
        ASSERT_TRUE(SelectTextLayer(0));
        EmptyTextLayers();
        g_gameClock.gameMs = 0;
    }
    void TearDown() override {
        SelectTextLayer(0);
        EmptyTextLayers();
        g_gameClock.gameMs = 0;
        UnloadFontFile();
    }
    const std::vector<QueuedGlyph>& Queued() { return CurrentTextLayer().glyphs; }
};

TEST_F(TextLayers, GlyphsCarryClipColoursAndTheInsetBox) {
    const float end = DrawTextRun("A^7b", -0.5f, 0.0f, 0.1f, 0.23f, 50, 0xFF102030u, 0xFF405060u, -1, 0);
    ASSERT_EQ(Queued().size(), 2u);
    const QueuedGlyph& a = Queued()[0];
    EXPECT_EQ(a.clip, 50);
    EXPECT_EQ(a.topColour, 0xFF102030u);
    EXPECT_EQ(a.bottomColour, 0xFF405060u);
    EXPECT_FLOAT_EQ(a.y0, 0.03f); // 3/23 of the height below y
    EXPECT_FLOAT_EQ(a.y1, 0.23f);
    EXPECT_EQ(Queued()[1].topColour, 0xFFFFFFFFu); // ^7 white, both edges
    EXPECT_EQ(Queued()[1].bottomColour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(end, -0.5f + MeasureText("A^7b", 0.1f, 0));
}

TEST_F(TextLayers, TheCursorBlinksWithGameTime) {
    DrawTextRun("ab", 0, 0, 0.1f, 0.2f, 0, ~0u, ~0u, 2, 0);
    // The cursor index 2 lies just past the last letter, so the cursor becomes a third glyph that
    // starts where the b ends.
    ASSERT_EQ(Queued().size(), 3u);
    EXPECT_EQ(Queued()[2].glyph, kGlyphCursor);
    EXPECT_EQ(Queued()[2].x0, Queued()[1].x1);
    EmptyTextLayers();
    // The cursor shows at 0 ms and is hidden at 1501 ms. The layer was emptied in between, so the
    // count of 2 comes from this run alone.
    g_gameClock.gameMs = 1501;
    DrawTextRun("ab", 0, 0, 0.1f, 0.2f, 0, ~0u, ~0u, 2, 0);
    EXPECT_EQ(Queued().size(), 2u);
}

TEST_F(TextLayers, DoubleByteCharactersWaitOnTheirOwnPageAndFullLayersDropThem) {
    // "^J", two Shift-JIS characters and a lead byte at the end (no trail: the fallback).
    const float end = DrawTextRun("^J\x82\xA0\x93\xFA\x93", 0, 0, 0.1f, 0.23f, 0, ~0u, ~0u, -1, 0);
    ASSERT_EQ(Queued().size(), 3u);
    const CodePageRecord& page = GameFont()->codePages[4];
    ASSERT_FALSE(page.fontMissing) << "no face for Japanese";
    // The lead byte without a trail is queued at once as the fallback, so only two of the three
    // glyphs are pending.
    EXPECT_EQ(CurrentTextLayer().pending, 2);
    for (int32_t i = 0; i < 2; ++i) {
        const QueuedGlyph& g = Queued()[i];
        EXPECT_EQ(g.page, kOnDemandPage);
        EXPECT_EQ(g.glyph, kNoCacheSlot);
        // The cell's 62 rows around the glyph box, the E's ink 0.78 of its height.
        EXPECT_FLOAT_EQ(g.y0, 0.03f - 0.2f * page.topOffset);
        EXPECT_FLOAT_EQ(g.y1, 0.03f + 0.2f * page.bottomExtent);
        EXPECT_FLOAT_EQ(g.x1 - g.x0, g.pixelWidth * 0.1f / static_cast<float>(page.inkHeight));
    }
    EXPECT_EQ(Queued()[2].glyph, kGlyphFallback);
    EXPECT_FLOAT_EQ(end, MeasureText("^J\x82\xA0\x93\xFA\x93", 0.1f, 0));

    // A layer without room drops the character and does not advance.
    ASSERT_TRUE(SelectTextLayer(1));
    // The 96 letters fill layer 1 exactly. The next character finds no room, so its run returns
    // the x it started from, 0.5, and leaves nothing pending.
    DrawTextRun(std::string(96, 'x').c_str(), -1, 0, 0.01f, 0.02f, 0, ~0u, ~0u, -1, 0);
    EXPECT_FLOAT_EQ(DrawTextRun("^J\x93\xFA", 0.5f, 0, 0.1f, 0.2f, 0, ~0u, ~0u, -1, 0), 0.5f);
    EXPECT_EQ(CurrentTextLayer().pending, 0);
}

TEST_F(TextLayers, AFullLayerDropsFurtherGlyphsAndLayersOutsideTheTenAreRefused) {
    ASSERT_TRUE(SelectTextLayer(1));
    const std::string text(100, 'x');
    DrawTextRun(text.c_str(), -1, 0, 0.01f, 0.02f, 0, ~0u, ~0u, -1, 0);
    EXPECT_EQ(Queued().size(), 96u);
    // Layer 5 can be selected, but it keeps no glyphs.
    ASSERT_TRUE(SelectTextLayer(5));
    DrawTextRun("x", 0, 0, 0.1f, 0.2f, 0, ~0u, ~0u, -1, 0);
    EXPECT_TRUE(Queued().empty()); // no glyph storage
    EXPECT_FALSE(SelectTextLayer(10));
    EXPECT_FALSE(SelectTextLayer(-1));
}

} // namespace
} // namespace qv
