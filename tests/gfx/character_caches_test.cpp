// The character caches on the recording device with the generated font and
// the system's faces: double-byte characters wait on page 255 until the
// interface's frame end draws them into cache cells, are drawn from their
// cells after that, and give their cells up by age; a display change draws
// them again.
#include "gfx/text/character_caches.h"

#include "core/game_clock.h"
#include "core/message_lines.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"
#include "gfx/text/text_layers.h"
#include "gfx/textures.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class CharacterCacheFrames : public testing::Test {
protected:
    void SetUp() override {
        const std::string font = GeneratedFontPath();
        if (font.empty()) GTEST_SKIP() << "this build made no content";
        ASSERT_TRUE(engine.Create());
        ASSERT_TRUE(LoadFontFile(font.c_str()));
        ASSERT_TRUE(BuildFontTextures());
        ASSERT_FALSE(GameFont()->codePages[4].fontMissing) << "no face for Japanese";
        SelectTextLayer(0);
        g_gameClock.gameMs = 0;
        BeginSceneFrame();
    }
    void TearDown() override { UnloadFontFile(); }

    // One interface frame end over what is queued.
    void FrameEnd() {
        MarkQueuedText();
        DrawQueuedTextBeforeMark();
        DrawQueuedTextAfterMark();
    }
    // Queues a text of Japanese characters (Shift-JIS pairs after "^J").
    void Queue(const std::string& shiftJis) {
        DrawTextRun(("^J" + shiftJis).c_str(), -1, 0, 0.05f, 0.1f, 0, ~0u, ~0u, -1, 0);
    }
    // `count` different Japanese characters: the 94 kanji after lead 0x88 and then lead 0x89.
    static std::string Kanji(int32_t first, int32_t count) {
        std::string text;
        for (int32_t i = first; i < first + count; ++i) {
            text += static_cast<char>(0x88 + i / 94);
            text += static_cast<char>(0x9F + i % 94);
        }
        return text;
    }
    size_t Uploads() { return engine.Device().Count(DeviceCallKind::UPDATE_TEXTURE_RECT); }
    // The cell's alpha bytes as the cache texture holds them.
    std::vector<uint8_t> CellAlpha(int32_t cache, int32_t cell) {
        const std::vector<uint8_t>* level =
            engine.Device().TextureLevel(g_characterCaches.caches[cache].texture->texture, 0);
        std::vector<uint8_t> alpha;
        if (!level) return alpha;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                alpha.push_back((*level)[((cell / 8 * 64 + y) * 512 + cell % 8 * 64 + x) * 4 + 3]);
        return alpha;
    }
    const ExtraCharEntry& Entry(const std::string& pair) {
        const Font& font = *GameFont();
        const CodePageEntry& lead = font.codePages[4].Entry(static_cast<uint8_t>(pair[0]));
        return font.extraPages[lead.glyph].entries[static_cast<uint8_t>(pair[1]) - 64];
    }

    RecordingEngine engine;
};

TEST_F(CharacterCacheFrames, NewCharactersArePendingUntilTheFrameEndDrawsThemIntoOneCell) {
    const std::string nichi = "\x93\xFA", hon = "\x96\x7B";
    Queue(nichi + hon + nichi);
    const std::vector<QueuedGlyph>& glyphs = CurrentTextLayer().glyphs;
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(CurrentTextLayer().pending, 3);
    for (const QueuedGlyph& g : glyphs) {
        EXPECT_EQ(g.page, kOnDemandPage);
        EXPECT_EQ(g.glyph, kNoCacheSlot);
        EXPECT_GT(g.x1, g.x0);
    }
    EXPECT_FLOAT_EQ(glyphs[1].x0, glyphs[0].x1);

    MarkQueuedText();
    DrawQueuedTextBeforeMark();
    // One cache, one cell per character: the repeated one shares its cell.
    EXPECT_EQ(CountCharacterCaches(), 1);
    EXPECT_NE(FindTexture("CACHE0AONLY"), nullptr);
    EXPECT_EQ(Uploads(), 2u);
    EXPECT_EQ(CurrentTextLayer().pending, 0);
    EXPECT_EQ(glyphs[0].page, kFontPageCount);
    EXPECT_EQ(glyphs[0].glyph, 0);
    EXPECT_EQ(glyphs[1].glyph, 1);
    EXPECT_EQ(glyphs[2].glyph, 0);
    EXPECT_EQ(Entry(nichi).slot, 0);
    // The cell holds the character's ink, within its width and the cell's 62 rows.
    const std::vector<uint8_t> cell = CellAlpha(0, 0);
    const int32_t width = Entry(nichi).pixelWidth;
    int32_t ink = 0, outside = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) (x < width && y < 62 ? ink : outside) += cell[y * 64 + x] > 128;
    EXPECT_GT(ink, 200);
    EXPECT_EQ(outside, 0);
    DrawQueuedTextAfterMark();
    EXPECT_TRUE(glyphs.empty());

    // Next frame the characters come from their cells at once.
    Queue(hon + nichi);
    EXPECT_EQ(CurrentTextLayer().pending, 0);
    EXPECT_EQ(glyphs[0].page, kFontPageCount);
    EXPECT_EQ(glyphs[0].glyph, 1);
    FrameEnd();
    EXPECT_EQ(Uploads(), 2u);
}

TEST_F(CharacterCacheFrames, AReusedSlotDrawsItsNewCharacterAndItsOldOneIsDrawnAgainWhenMet) {
    // A full cache: 64 characters in one frame.
    Queue(Kanji(0, 64));
    FrameEnd();
    ASSERT_EQ(CountCharacterCaches(), 1);
    ASSERT_EQ(Uploads(), 64u);
    const std::vector<uint8_t> before = CellAlpha(0, 0);
    const std::string first = Kanji(0, 1);
    EXPECT_EQ(Entry(first).slot, 0);

    // A new character in the next frame takes the oldest cell, the first.
    const std::string next = Kanji(64, 1);
    Queue(next);
    FrameEnd();
    EXPECT_EQ(CountCharacterCaches(), 1);
    EXPECT_EQ(Entry(next).slot, 0);
    EXPECT_EQ(Entry(first).slot, kNoCacheSlot);
    EXPECT_NE(CellAlpha(0, 0), before);

    // The first character is drawn again, into the next oldest cell.
    Queue(first);
    EXPECT_EQ(CurrentTextLayer().pending, 1);
    FrameEnd();
    EXPECT_EQ(Entry(first).slot, 1);
    EXPECT_EQ(Uploads(), 66u);

    // More new characters in one frame than a cache holds spill into a second cache.
    Queue(Kanji(100, 70));
    FrameEnd();
    EXPECT_EQ(CountCharacterCaches(), 2);
}

TEST_F(CharacterCacheFrames, ADisplayChangeDrawsTheCharactersAgain) {
    const std::string nichi = "\x93\xFA";
    Queue(nichi);
    FrameEnd();
    ASSERT_EQ(Uploads(), 1u);
    const std::vector<uint8_t> cell = CellAlpha(0, 0);

    RequestTextureRebuild();
    ASSERT_EQ(RebuildPendingTextures(), 1);
    EXPECT_EQ(CountCharacterCaches(), 0);
    EXPECT_EQ(FindTexture("CACHE0AONLY"), nullptr);
    EXPECT_EQ(Entry(nichi).slot, kNoCacheSlot);
    EXPECT_EQ(Entry(nichi).pixelWidth, 0); // measured again too

    BeginSceneFrame();
    Queue(nichi);
    EXPECT_EQ(CurrentTextLayer().pending, 1);
    FrameEnd();
    EXPECT_EQ(Uploads(), 2u);
    EXPECT_EQ(CellAlpha(0, 0), cell);
}

TEST_F(CharacterCacheFrames, SlotsAgeAndTheSixtyFifthCacheIsRefused) {
    Font& font = *GameFont();
    CharacterCaches& caches = g_characterCaches;
    ASSERT_EQ(GetCharacterCache(caches), 0);
    EXPECT_EQ(TakeCacheSlot(caches, font, 0, 0, 1), 0);
    // Slots in use this frame are not taken; the next frame's oldest is.
    for (int32_t i = 1; i < kCacheSlots; ++i) EXPECT_EQ(TakeCacheSlot(caches, font, 0, 0, 2), i);
    EXPECT_EQ(TakeCacheSlot(caches, font, 0, 0, 3), -1);
    EndCharacterCacheFrame(caches);
    MarkCacheSlotUsed(caches, 5);
    for (int32_t i = 0; i < 3; ++i) AgeCharacterCache(caches.caches[0]);
    EXPECT_EQ(caches.caches[0].slots[5].age, kSlotAgeThisFrame);
    EXPECT_EQ(caches.caches[0].slots[0].age, kSlotAgeLastFrame - 3);

    // While every cache is full a new one is made, up to 64.
    for (auto& cache : caches.caches) cache.usedCount = kCacheSlots;
    while (CountCharacterCaches() < kMaxCharacterCaches) {
        ASSERT_GE(GetCharacterCache(caches), 0);
        caches.caches.back().usedCount = kCacheSlots;
    }
    EXPECT_NE(FindTexture("CACHE63AONLY"), nullptr);
    const int32_t lines = g_messageArea.sequenceCounter;
    EXPECT_EQ(GetCharacterCache(caches), -1);
    EXPECT_NE(g_messageArea.sequenceCounter, lines);
    EXPECT_EQ(CountCharacterCaches(), kMaxCharacterCaches);
}

} // namespace
} // namespace qv::test
