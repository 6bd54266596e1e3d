#include "gfx/screenshots.h"

#include "core/settings.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

TEST(Screenshots, NumberedNamesSkipExistingFilesAndRequestedNamesPassTheNameCheck) {
    test::GameFolder folder;
    const int32_t saved = g_settings.nextShot;
    g_settings.nextShot = 42;
    EXPECT_EQ(TakeScreenshot().name, "qvr_00000042");
    EXPECT_EQ(g_settings.nextShot, 43);
    folder.Write("data/shots/qvr_00000043.bmp", "taken before");
    EXPECT_EQ(TakeScreenshot().name, "qvr_00000044"); // 43 exists: never overwritten
    EXPECT_EQ(folder.Read("data/shots/qvr_00000043.bmp"), "taken before");
    g_settings.nextShot = 99999999;
    EXPECT_EQ(TakeScreenshot().name, "qvr_99999999");
    EXPECT_EQ(g_settings.nextShot, 1);
    for (const char* refused : {"../x", "a/b", ".hidden"}) {
        const ScreenshotResult r = TakeScreenshot(refused);
        EXPECT_FALSE(r.saved) << refused;
        EXPECT_TRUE(r.name.empty()) << refused;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "x.bmp"));
    g_settings.nextShot = saved;
}

TEST(Screenshots, BitmapsAre24BitWithRowsBottomFirst) {
    // 3 x 2 pixels, top row red, bottom row blue (bytes B, G, R, A).
    const uint8_t pixels[] = {0,   0, 255, 255, 0,   0, 255, 255, 0,   0, 255, 255,
                              255, 0, 0,   255, 255, 0, 0,   255, 255, 0, 0,   255};
    const std::vector<uint8_t> bmp = EncodeBitmap24(pixels, 12, 3, 2);
    ASSERT_EQ(bmp.size(), 54u + 2 * 12); // rows padded to 4 bytes
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(bmp[18], 3);
    EXPECT_EQ(bmp[22], 2);
    EXPECT_EQ(bmp[54], 255); // first stored row: the bottom one, blue
    EXPECT_EQ(bmp[56], 0);
    EXPECT_EQ(bmp[54 + 12 + 2], 255); // then the top one, red
}

} // namespace
} // namespace qv
