// Text drawn by the engine on the OpenGL device, read back in pixels.
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/screenshots.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "tests/gl/gl_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qv::test {
namespace {

class GlText : public testing::Test {
protected:
    static constexpr int32_t kSize = 128;
    void SetUp() override {
        if (!StartTextEngine(kSize)) GTEST_SKIP() << "this build made no content";
        BeginSceneFrame();
        ClearRenderTarget(0xFF000000u, CLEAR_TARGET | CLEAR_ZBUFFER);
    }
    void TearDown() override {
        g_textXOffset = 0;
        StopTextEngine();
    }
    // Draws what is queued and reads the back buffer: its pixels as the bytes B, G, R, A, rows top first.
    std::vector<uint8_t> DrawAndReadPixels() {
        SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        DrawQueuedText(4, 0);
        EndSceneFrame();
        Device* d = ActiveDevice();
        const SurfaceHandle back = d->GetBackBuffer();
        LockedRect locked;
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        EXPECT_EQ(d->LockSurface(back, locked, LOCK_READONLY), DeviceResult::OK);
        for (int y = 0; y < kSize; ++y)
            std::copy_n(locked.bits + y * locked.pitch, kSize * 4, pixels.begin() + y * kSize * 4);
        d->UnlockSurface(back);
        d->Release(back);
        return pixels;
    }
    // The same as ink (green above 128) per pixel.
    std::vector<bool> DrawAndRead() {
        const std::vector<uint8_t> pixels = DrawAndReadPixels();
        std::vector<bool> ink(kSize * kSize);
        for (int i = 0; i < kSize * kSize; ++i) ink[i] = pixels[i * 4 + 1] > 128;
        return ink;
    }
    // Mean x of the ink in rows y0..y1; -1 without ink.
    static float InkCentre(const std::vector<bool>& ink, int y0, int y1) {
        double sum = 0;
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kSize; ++x)
                if (ink[y * kSize + x]) {
                    sum += x;
                    ++count;
                }
        return count ? static_cast<float>(sum / count) : -1.0f;
    }
};

TEST_F(GlText, ClipFiftyDrawsTheLowerHalf) {
    // An "I" from y -0.5 to 0.5 (pixels 32 to 96); its glyph box is inset 3/23 at the top.
    DrawTextRun("I", -0.5f, -0.5f, 0.5f, 1.0f, 50, ~0u, ~0u, -3, 0);
    const std::vector<bool> ink = DrawAndRead();
    EXPECT_LT(InkCentre(ink, 34, 62), 0.0f); // upper half: nothing
    EXPECT_GT(InkCentre(ink, 66, 94), 0.0f); // lower half: the stem
}

TEST_F(GlText, StyleOneTwentySevenSlantsOnlyTheTopEdge) {
    g_textXOffset = 0.25f; // 16 pixels
    DrawTextRun("I", -0.5f, -0.5f, 0.5f, 1.0f, 127, ~0u, ~0u, -3, 0);
    const std::vector<bool> ink = DrawAndRead();
    // The shift falls from 16 pixels at the box's top (row 32) to none at its bottom (row 96).
    const float top = InkCentre(ink, 44, 48);
    const float bottom = InkCentre(ink, 72, 76);
    ASSERT_GT(top, 0.0f);
    ASSERT_GT(bottom, 0.0f);
    EXPECT_NEAR(top - bottom, 16.0f * 28.0f / 64.0f, 2.0f);
}

// Colour codes, accented letters, Cyrillic and Greek, each line in the band
// of rows it is drawn in. tests/e2e/text_line.sh compares the picture with
// its golden: QV_TEXT_LINE_PICTURE names the BMP file it is saved as.
TEST_F(GlText, ColourCodesAccentsCyrillicAndGreekDrawTheGoldenLine) {
    const char* lines[] = {
        "^1Red ^2Green ^4Blue",
        "^7Caf\xE9 na\xEFve",
        "^C\xCF\xF0\xE8\xE2\xE5\xF2",      // Cyrillic "Privet"
        "^G\xC3\xE5\xE9\xDC \xF3\xEF\xF5", // Greek "Geia sou"
    };
    for (int i = 0; i < 4; ++i)
        DrawTextRun(lines[i], -0.95f, -0.9f + 0.45f * i, 0.11f, 0.28f, 0, 0xFFC8C8C8u, 0xFFC8C8C8u, -1, 0);
    const std::vector<uint8_t> pixels = DrawAndReadPixels();
    // Pixels of one colour (B, G, R each above 100 or below 60) in rows [y0, y1).
    auto count = [&](int y0, int y1, bool red, bool green, bool blue) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const uint8_t* p = &pixels[(y * kSize + x) * 4];
                const auto on = [](uint8_t c, bool want) { return want ? c > 100 : c < 60; };
                n += on(p[2], red) && on(p[1], green) && on(p[0], blue);
            }
        }
        return n;
    };
    // Line i's band: from y = -0.9 + 0.45 i (pixel 6 + 29 i), 18 pixels high.
    EXPECT_GT(count(6, 24, true, false, false), 20);
    EXPECT_GT(count(6, 24, false, true, false), 20);
    EXPECT_GT(count(6, 24, false, false, true), 20);
    for (int i = 1; i < 4; ++i) EXPECT_GT(count(6 + 29 * i, 24 + 29 * i, true, true, true), 40) << lines[i];
    EXPECT_EQ(count(0, kSize, true, false, true), 0); // nothing but the colours asked for
    if (const char* path = std::getenv("QV_TEXT_LINE_PICTURE")) {
        const std::vector<uint8_t> bmp = EncodeBitmap24(pixels.data(), kSize * 4, kSize, kSize);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        EXPECT_TRUE(file.good()) << path;
    }
}

} // namespace
} // namespace qv::test
