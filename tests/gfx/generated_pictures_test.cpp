// The interface pictures as the content kit makes them: each reads as a .raw
// of its alpha kind within the side its load allows, and the ones other
// drawing relies on have the layout it samples.
#include "gfx/raw_texture.h"
#include "platform/image.h"
#include "tests/support/game_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

struct Picture {
    uint32_t side = 0;
    int32_t alphaKind = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgba[(static_cast<size_t>(y) * side + x) * 4]; }
    uint8_t Alpha(uint32_t x, uint32_t y) const { return At(x, y)[3]; }
};

// The generated data\pic folder; empty when this build made no content.
std::string PictureFolder() {
    const std::string font = test::GeneratedFontPath();
    if (font.empty()) return {};
    return (std::filesystem::path(font).parent_path().parent_path() / "pic").string();
}

Picture ReadPicture(const std::string& file) {
    Picture picture;
    bool alphaTest = false;
    std::array<uint8_t, 3> average{};
    const std::string path = PictureFolder() + "/" + file;
    EXPECT_EQ(ReadRawFile(picture.rgba, path, picture.side, picture.alphaKind, alphaTest, 0, false, average), 0)
        << file;
    return picture;
}

class GeneratedPictures : public testing::Test {
protected:
    void SetUp() override {
        if (PictureFolder().empty()) GTEST_SKIP() << "this build made no content";
    }
};

TEST_F(GeneratedPictures, EachReadsAsItsKindWithinItsLoadsLimit) {
    struct Case {
        const char* file;
        int32_t alphaKind;
        uint32_t maxSide; // the loader's limit for it; 0 none
    };
    const Case cases[] = {
        {"LEAF0ATEST.raw", 1, 0},     {"LEAF3ATEST.raw", 1, 0},     {"RACELINEALPHA.raw", 4, 0},
        {"DISCSOLIDALP24.raw", 8, 256}, {"DISCDRILLALP24.raw", 8, 256}, {"TYRE.raw", 0, 512},
        {"LOGOALPHA.raw", 4, 512},    {"DUSTALPHA.raw", 4, 0},      {"NDLCTRALPHA.raw", 4, 0},
        {"LIGHTALPHA.raw", 4, 0},     {"STARTALPHA.raw", 4, 0},     {"QVRFLAGSALPHA.raw", 4, 0},
        {"BUTTALPHA.raw", 4, 0},      {"SMLBALPHA.raw", 4, 0},      {"TovrakALP24.raw", 8, 0},
    };
    for (const Case& c : cases) {
        const Picture picture = ReadPicture(c.file);
        EXPECT_EQ(picture.alphaKind, c.alphaKind) << c.file;
        if (c.maxSide != 0) {
            EXPECT_LE(picture.side, c.maxSide) << c.file;
        }
        // Something is drawn: not one value throughout.
        bool varies = false;
        for (size_t i = 4; i < picture.rgba.size() && !varies; ++i) varies = picture.rgba[i] != picture.rgba[i % 4];
        EXPECT_TRUE(varies) << c.file;
    }
}

// The title logo is drawn from the top 0.32 of its picture only: light
// lettering there, nothing below.
TEST_F(GeneratedPictures, TitleLetteringLiesInTheTopBandAndIsLight) {
    const Picture title = ReadPicture("TovrakALP24.raw");
    ASSERT_EQ(title.side, 512u);
    const uint32_t bandRows = static_cast<uint32_t>(0.32 * title.side);
    int32_t ink = 0;
    for (uint32_t y = 0; y < title.side; ++y) {
        for (uint32_t x = 0; x < title.side; ++x) {
            const uint8_t* p = title.At(x, y);
            if (y >= bandRows) {
                ASSERT_EQ(p[3], 0) << x << "," << y;
            } else if (p[3] >= 128) {
                ++ink;
                EXPECT_GE(std::min({p[0], p[1], p[2]}), 200) << x << "," << y;
            }
        }
    }
    EXPECT_GT(ink, 512 * 164 / 8); // lettering, not a speck
}

// Nine-slice masks: the buttons stretch the middle band (0.49 to 0.51) of the
// picture, so it must be one solid value; the rounded corners lie outside it.
TEST_F(GeneratedPictures, ButtonMasksHaveASolidMiddleAndClearCorners) {
    for (const char* file : {"BUTTALPHA.raw", "SMLBALPHA.raw"}) {
        const Picture button = ReadPicture(file);
        const uint32_t first = static_cast<uint32_t>(0.49 * button.side);
        const uint32_t last = static_cast<uint32_t>(0.51 * button.side);
        const uint8_t middle = button.Alpha(button.side / 2, button.side / 2);
        EXPECT_GE(middle, 128) << file;
        for (uint32_t a = first; a <= last; ++a) {
            for (uint32_t b = first; b <= last; ++b) EXPECT_EQ(button.Alpha(a, b), middle) << file;
            // Across the middle band each row and column is the same as its neighbours.
            for (uint32_t t = 0; t < button.side; ++t) {
                EXPECT_EQ(button.Alpha(a, t), button.Alpha(first, t)) << file << " column " << a;
                EXPECT_EQ(button.Alpha(t, a), button.Alpha(t, first)) << file << " row " << a;
            }
        }
        const uint32_t end = button.side - 1;
        for (auto [x, y] : {std::pair{0u, 0u}, {end, 0u}, {0u, end}, {end, end}})
            EXPECT_EQ(button.Alpha(x, y), 0) << file << " corner " << x << "," << y;
    }
}

// The flag sheet: 48 x 32 icons, five to a row, eight rows; each has ink and a
// clear one-pixel margin, and nothing lies right of the fifth column.
TEST_F(GeneratedPictures, FlagSheetHoldsFiveIconsARow) {
    const Picture flags = ReadPicture("QVRFLAGSALPHA.raw");
    ASSERT_EQ(flags.side, 256u);
    for (uint32_t row = 0; row < 8; ++row) {
        for (uint32_t column = 0; column < 5; ++column) {
            const uint32_t x0 = column * 48, y0 = row * 32;
            int32_t ink = 0;
            for (uint32_t y = 0; y < 32; ++y) {
                for (uint32_t x = 0; x < 48; ++x) {
                    const uint8_t a = flags.Alpha(x0 + x, y0 + y);
                    if (x == 0 || y == 0) {
                        EXPECT_EQ(a, 0) << "icon " << row * 5 + column;
                    }
                    ink += a >= 128 ? 1 : 0;
                }
            }
            EXPECT_GT(ink, 48 * 32 / 4) << "icon " << row * 5 + column;
        }
    }
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 240; x < 256; ++x) ASSERT_EQ(flags.Alpha(x, y), 0) << x << "," << y;
}

// The screens' background pictures: 1024 x 1024, dark enough for light text
// everywhere (a mean grey of 35 to 90, no 64 x 64 block above 160), and no
// two screens alike.
TEST_F(GeneratedPictures, BackgroundsAreDarkSquaresEachScreenItsOwn) {
    const char* screens[] = {"entry", "setup",  "track",    "garage", "options",
                             "multi", "replay", "credits", "training", "lesson"};
    constexpr int32_t kBackgroundBlock = 64;
    std::vector<platform::Image> seen;
    for (const char* screen : screens) {
        SCOPED_TRACE(screen);
        platform::Image image;
        ASSERT_TRUE(platform::LoadJpegFile(PictureFolder() + "/bkg_" + screen + ".jpg", image));
        ASSERT_EQ(image.width, 1024);
        ASSERT_EQ(image.height, 1024);
        auto grey = [&](int32_t x, int32_t y) {
            const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
            return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        };
        double total = 0, brightest = 0;
        for (int32_t by = 0; by < image.height; by += kBackgroundBlock) {
            for (int32_t bx = 0; bx < image.width; bx += kBackgroundBlock) {
                double sum = 0;
                for (int32_t y = by; y < by + kBackgroundBlock; ++y)
                    for (int32_t x = bx; x < bx + kBackgroundBlock; ++x) sum += grey(x, y);
                total += sum;
                brightest = std::max(brightest, sum / (kBackgroundBlock * kBackgroundBlock));
            }
        }
        const double mean = total / (1024.0 * 1024.0);
        EXPECT_GE(mean, 35);
        EXPECT_LE(mean, 90);
        EXPECT_LE(brightest, 160);
        for (size_t j = 0; j < seen.size(); ++j) {
            int64_t difference = 0;
            for (size_t i = 0; i < image.pixels.size(); ++i) difference += std::abs(image.pixels[i] - seen[j].pixels[i]);
            EXPECT_GT(difference / static_cast<int64_t>(image.pixels.size()), 3) << "alike the " << screens[j] << " screen's";
        }
        seen.push_back(std::move(image));
    }
}

} // namespace
} // namespace qv
