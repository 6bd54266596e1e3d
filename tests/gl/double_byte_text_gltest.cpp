// Japanese, Chinese and Korean text drawn by the engine on the OpenGL device
// through the character caches, read back in pixels. Each test saves what it
// drew in build/test-images (double_byte_*.png) for a person to look at.
#include "core/game_clock.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/character_caches.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "tests/gl/gl_fixture.h"
#include "tests/support/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// Shift-JIS 日本語 and 語本日, Big5 繁體字, GB2312 简体字, code page 949 한국어.
const std::string kJapanese = "^J\x93\xFA\x96\x7B\x8C\xEA";
const std::string kJapaneseReversed = "^J\x8C\xEA\x96\x7B\x93\xFA";
const std::string kTraditional = "^H\xC1\x63\xC5\xE9\xA6\x72";
const std::string kSimplified = "^S\xBC\xF2\xCC\xE5\xD7\xD6";
const std::string kKorean = "^K\xC7\xD1\xB1\xB9\xBE\xEE";

class GlDoubleByteText : public testing::Test {
protected:
    static constexpr int32_t kSize = 256;
    void SetUp() override {
        if (!StartTextEngine(kSize)) GTEST_SKIP() << "this build made no content";
        ASSERT_FALSE(GameFont()->codePages[4].fontMissing) << "no face for Japanese (fonts-wqy-microhei)";
        SelectTextLayer(0);
        g_gameClock.gameMs = 0;
    }
    void TearDown() override { StopTextEngine(); }

    // Draws the texts at their y (screen units, 0.25 high) through the
    // interface's frame end and reads the back buffer, top row first.
    struct Line {
        std::string text;
        float x, y;
    };
    std::vector<Rgba> Frame(const std::vector<Line>& lines) {
        BeginSceneFrame();
        ClearRenderTarget(0xFF000000u, CLEAR_TARGET | CLEAR_ZBUFFER);
        for (const Line& line : lines)
            DrawTextRun(line.text.c_str(), line.x, line.y, 0.12f, 0.25f, 0, ~0u, ~0u, -1, 0);
        SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        MarkQueuedText();
        DrawQueuedTextBeforeMark();
        DrawQueuedTextAfterMark();
        return ReadEngineBackBuffer(kSize);
    }
    // The pixels of rows y0..y1, the green channel (text is white on black).
    static std::vector<int> Band(const std::vector<Rgba>& pixels, int y0, int y1) {
        std::vector<int> band;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kSize; ++x) band.push_back(pixels[y * kSize + x].g);
        return band;
    }
    static int Ink(const std::vector<int>& band) {
        return static_cast<int>(std::count_if(band.begin(), band.end(), [](int g) { return g > 128; }));
    }
    static int Differing(const std::vector<int>& a, const std::vector<int>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += std::abs(a[i] - b[i]) > 64;
        return n;
    }
    static void Save(const char* name, const std::vector<Rgba>& pixels) {
        std::vector<uint8_t> rgba;
        for (const Rgba& p : pixels) rgba.insert(rgba.end(), {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g),
                                                             static_cast<uint8_t>(p.b), 255});
        EXPECT_TRUE(WritePng(TestImagePath(name), kSize, kSize, 4, rgba));
    }
};

// Line i's band: y = -0.95 + 0.38 i, pixels 6 + 48.6 i, a glyph box 0.25 (32 pixels) high.
int BandTop(int i) {
    return 2 + i * 243 / 5;
}

TEST_F(GlDoubleByteText, JapaneseBothChineseAndKoreanDrawFromTheCachesAndTwoOrdersDiffer) {
    const std::vector<std::string> texts = {kJapanese, kJapaneseReversed, kTraditional, kSimplified, kKorean};
    std::vector<Line> lines;
    for (size_t i = 0; i < texts.size(); ++i) lines.push_back({texts[i], -0.95f, -0.95f + 0.38f * i});
    const std::vector<Rgba> pixels = Frame(lines);
    Save("double_byte_pages", pixels);
    EXPECT_EQ(CountCharacterCaches(), 1);
    std::vector<std::vector<int>> bands;
    for (int i = 0; i < 5; ++i) {
        bands.push_back(Band(pixels, BandTop(i), BandTop(i) + 44));
        EXPECT_GT(Ink(bands.back()), 300) << texts[i];
    }
    // The same three characters in two orders: the same ink, not the same picture.
    EXPECT_NEAR(Ink(bands[0]), Ink(bands[1]), Ink(bands[0]) / 20);
    EXPECT_GT(Differing(bands[0], bands[1]), 300);

    // Drawn again from the cells: the same picture.
    EXPECT_EQ(Differing(Band(Frame(lines), 0, kSize), Band(pixels, 0, kSize)), 0);
}

TEST_F(GlDoubleByteText, AReusedSlotDrawsItsNewCharacter) {
    // 64 kanji fill a cache; only the first is on the screen.
    std::string kanji = "^J";
    for (int i = 0; i < 64; ++i) kanji += {static_cast<char>(0x88), static_cast<char>(0x9F + i)};
    const std::string first = kanji.substr(0, 4);
    const std::vector<Rgba> old = Frame({{first, -0.5f, -0.5f}, {kanji.substr(4), 2.0f, 0}});
    ASSERT_EQ(CountCharacterCaches(), 1);
    // A new character takes the oldest cell, the first's.
    const std::string next = "^J\x93\xFA";
    const std::vector<Rgba> reused = Frame({{next, -0.5f, -0.5f}});
    ASSERT_EQ(CountCharacterCaches(), 1);
    Save("double_byte_reused_slot", reused);
    // As a fresh cache draws it, and not as the character that had the cell.
    DiscardCharacterCaches();
    const std::vector<Rgba> fresh = Frame({{next, -0.5f, -0.5f}});
    EXPECT_EQ(Differing(Band(reused, 0, kSize), Band(fresh, 0, kSize)), 0);
    EXPECT_GT(Ink(Band(reused, 0, kSize)), 100);
    EXPECT_GT(Differing(Band(reused, 0, kSize), Band(old, 0, kSize)), 100);
}

TEST_F(GlDoubleByteText, ADisplayChangeDrawsTheCharactersAgain) {
    const std::vector<Rgba> before = Frame({{kKorean, -0.9f, 0}});
    ASSERT_EQ(CountCharacterCaches(), 1);
    // The device reset of a resize, and the textures made again before the next frame.
    ChangeDisplayMode(kSize, kSize, -1, 1, 0);
    RequestTextureRebuild();
    ASSERT_EQ(RebuildPendingTextures(), 1);
    EXPECT_EQ(CountCharacterCaches(), 0);
    const std::vector<Rgba> after = Frame({{kKorean, -0.9f, 0}});
    Save("double_byte_display_change", after);
    EXPECT_EQ(CountCharacterCaches(), 1);
    EXPECT_GT(Ink(Band(after, 0, kSize)), 300);
    EXPECT_EQ(Differing(Band(after, 0, kSize), Band(before, 0, kSize)), 0);
}

} // namespace
} // namespace qv::test
