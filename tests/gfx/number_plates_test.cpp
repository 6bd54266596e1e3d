// The number-plate slots: shared by equal texts, the first free one for a new
// text, slot 0 with a message when all are taken, none without a device.
#include "gfx/number_plates.h"

#include "core/message_lines.h"
#include "gfx/material.h"
#include "gfx/messages.h"
#include "gfx/text/font.h"
#include "gfx/textures.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

std::string LastMessageLine() {
    const MessageArea& area = g_messageArea;
    return area.lineCount > 0 ? area.live[area.lineCount - 1].text : "";
}

TEST(NumberPlates, SharedByTextFirstFreeElseSlotZero) {
    EXPECT_EQ(AcquireNumberPlate("QV 123"), -1); // no device, no plates
    ReleaseNumberPlate(-1);

    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    std::vector<int32_t> held;
    held.push_back(AcquireNumberPlate("QV 123"));
    held.push_back(AcquireNumberPlate("QV 123"));
    EXPECT_EQ(held[0], held[1]);
    EXPECT_EQ(NumberPlate(held[0]).useCount, 2u);
    // Only the first 8 bytes count: the field is not always terminated.
    held.push_back(AcquireNumberPlate("ABCDEFGH-one"));
    EXPECT_EQ(AcquireNumberPlate("ABCDEFGH-two"), held.back());
    held.push_back(held.back());
    EXPECT_EQ(std::string(NumberPlate(held.back()).text.data(), 8), "ABCDEFGH");

    // Every other slot taken by a text of its own, then one more.
    for (int32_t i = 0; held.size() < kNumberPlateSlots + 2u; ++i) {
        const int32_t slot = AcquireNumberPlate(("P" + std::to_string(i)).c_str());
        EXPECT_NE(slot, held[0]);
        EXPECT_EQ(NumberPlate(slot).useCount, 1u);
        held.push_back(slot);
    }
    const uint32_t slot0Uses = NumberPlate(0).useCount;
    EXPECT_EQ(AcquireNumberPlate("ONE MORE"), 0);
    EXPECT_EQ(LastMessageLine(), msg::CouldNotGetNumberPlate);
    EXPECT_STREQ(NumberPlate(0).text.data(), "QV 123"); // the car shows slot 0's plate
    EXPECT_EQ(NumberPlate(0).useCount, slot0Uses + 1);
    held.push_back(0);

    // Released, every slot is free again: a new text takes the first, a known one its own.
    for (int32_t slot : held) ReleaseNumberPlate(slot);
    ReleaseNumberPlate(held[0]); // never below 0
    for (int32_t slot = 0; slot < kNumberPlateSlots; ++slot) EXPECT_EQ(NumberPlate(slot).useCount, 0u);
    EXPECT_EQ(AcquireNumberPlate("QV 123"), held[0]);
    const int32_t fresh = AcquireNumberPlate("FRESH");
    EXPECT_EQ(fresh, held[0] == 0 ? 1 : 0);
    EXPECT_STREQ(NumberPlate(fresh).text.data(), "FRESH");
    ReleaseNumberPlate(held[0]);
    ReleaseNumberPlate(fresh);
}

// The columns of a plate's band that hold ink: first and last, -1 for none.
std::pair<int32_t, int32_t> InkColumns(const RasterImage& image, int32_t band) {
    int32_t first = -1, last = -1;
    for (int32_t y = band * 128; y < band * 128 + 128; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if (image.At(x, y) == 0xFFFF) continue;
            if (first < 0 || x < first) first = x;
            last = std::max(last, x);
        }
    }
    return {first, last};
}

TEST(NumberPlates, TextsAreCentredSqueezedToThePlateAndRenderedIntoTheirTexture) {
    const std::string fontPath = test::GeneratedFontPath();
    if (fontPath.empty()) GTEST_SKIP() << "this build made no content";
    ASSERT_TRUE(LoadFontFile(fontPath.c_str()));
    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    // Slots 0-3 share plate texture 0: a short text, a wide one, colour codes, none.
    ASSERT_EQ(AcquireNumberPlate("1"), 0);
    ASSERT_EQ(AcquireNumberPlate("WWWWWWWW"), 1);
    ASSERT_EQ(AcquireNumberPlate("^1AB"), 2);
    ASSERT_EQ(AcquireNumberPlate("X"), 3);
    // Until rendered a plate texture is blank, and its alpha-test form see-through.
    ASSERT_NE(PlateMaterial(0, false), nullptr);
    ASSERT_NE(PlateMaterial(0, true), nullptr);
    EXPECT_EQ(PlateMaterial(1, false), nullptr);

    const RasterImage image = DrawPlateImage(*GameFont(), 0);
    // Slot k in band 3 - k, each centred on the middle column 256.
    const auto [shortFirst, shortLast] = InkColumns(image, 3);
    ASSERT_GE(shortFirst, 0);
    EXPECT_NEAR((shortFirst + shortLast) / 2.0, 256, 8);
    EXPECT_LT(shortLast - shortFirst, 100);
    // Eight wide letters would need far more than the plate: squeezed to 1.9 of 2.
    const auto [wideFirst, wideLast] = InkColumns(image, 2);
    EXPECT_GE(wideFirst, static_cast<int32_t>(0.05f * 256) - 1);
    EXPECT_LE(wideLast, 512 - static_cast<int32_t>(0.05f * 256));
    EXPECT_GT(wideLast - wideFirst, 400);
    EXPECT_NEAR((wideFirst + wideLast) / 2.0, 256, 8);
    // "^1" turns the text red.
    bool red = false;
    for (int32_t y = 128; y < 256; ++y) {
        for (int32_t x = 0; x < 512; ++x) red |= image.At(x, y) == 0xF800;
    }
    EXPECT_TRUE(red);
    EXPECT_EQ(InkColumns(image, 1).first >= 0, true);

    RenderNumberPlates();
    const Material* plate = PlateMaterial(0, false);
    ASSERT_NE(plate, nullptr);
    ASSERT_NE(plate->texture, nullptr);
    EXPECT_EQ(plate->texture, FindTexture("PLATE~0"));
    EXPECT_EQ(PlateMaterial(0, true)->texture, FindTexture("PLATE~0ATEST"));
    for (int32_t slot : {0, 1, 2, 3}) ReleaseNumberPlate(slot);
    UnloadFontFile();
}

} // namespace
} // namespace qv
