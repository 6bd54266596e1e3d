// The car and track screens' pictures as the kit writes them: each x_<code>
// loads through the texture loader in colour (.jpg) and as luminance (.jbw,
// the same file), and in grey a car stands out from its floor. The tests
// save each picture, its band stretched as the screens show it at 4:3, and
// its grey level in build/test-images (x_<code>.png, x_<code>_band.png,
// x_<code>_grey.png) for a person to look at.
#include "core/car_catalogue.h"
#include "gfx/textures.h"
#include "platform/image.h"
#include "tests/support/png.h"
#include "tests/support/recording_engine.h"
#include "world/track_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

const std::filesystem::path kGeneratedPictures = std::filesystem::path(QV_BUILD_DIR) / "game/data/pic";
constexpr uint32_t kPictureSide = 512;

class SelectionPictures : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_regular_file(kGeneratedPictures / "x_HA.jpg"))
            GTEST_SKIP() << "only the main build makes the content";
        ASSERT_TRUE(engine.Create());
        g_textureLoads.compressTextures = false;
        std::filesystem::create_directories(engine.Folder().Path() / "data/pic");
        for (const auto& entry : std::filesystem::directory_iterator(kGeneratedPictures))
            if (entry.path().filename().string().rfind("x_", 0) == 0)
                std::filesystem::copy(entry.path(), engine.Folder().Path() / "data/pic" / entry.path().filename());
    }

    // The picture's grey level as the luminance load gives it.
    std::vector<uint8_t> Grey(const std::string& code) {
        TextureObject* t = nullptr;
        EXPECT_EQ(LoadTextureByName(("x_" + code + ".jbw").c_str(), &t, 0), 0) << code;
        if (!t) return {};
        EXPECT_EQ(t->format, FMT_L8) << code;
        const std::vector<uint8_t>* level = engine.Device().TextureLevel(t->texture, 0);
        return level && level->size() == size_t{kPictureSide} * kPictureSide ? *level
                                                                             : std::vector<uint8_t>{};
    }

    test::RecordingEngine engine;
};

// Writes the picture, its band stretched as the screens show it (the band's
// rows `from` to `to` at `aspect` : 1) and its grey.
void SaveForPeople(const std::string& code, const platform::Image& colour, const std::vector<uint8_t>& grey,
                   double from, double to, double aspect) {
    std::vector<uint8_t> rgba(size_t{kPictureSide} * kPictureSide * 4, 255);
    for (size_t i = 0; i < size_t{kPictureSide} * kPictureSide; ++i)
        std::copy_n(&colour.pixels[i * 3], 3, &rgba[i * 4]);
    EXPECT_TRUE(test::WritePng(test::TestImagePath("x_" + code), kPictureSide, kPictureSide, 4, rgba));
    const auto top = static_cast<uint32_t>(from * kPictureSide),
               rows = static_cast<uint32_t>((to - from) * kPictureSide);
    const auto width = static_cast<uint32_t>(rows * aspect);
    std::vector<uint8_t> band(size_t{width} * rows * 4);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::copy_n(&rgba[(size_t{top + y} * kPictureSide + x * kPictureSide / width) * 4], 4,
                        &band[(size_t{y} * width + x) * 4]);
    EXPECT_TRUE(test::WritePng(test::TestImagePath("x_" + code + "_band"), width, rows, 4, band));
    EXPECT_TRUE(
        test::WritePng(test::TestImagePath("x_" + code + "_grey"), kPictureSide, kPictureSide, 1, grey));
}

TEST_F(SelectionPictures, EveryPictureLoadsInColourAndAsLuminance) {
    std::vector<std::string> codes;
    for (const CarCatalogueEntry& car : CarCatalogue()) codes.emplace_back(car.code);
    const size_t cars = codes.size();
    for (const TrackTableEntry& track : TrackTable()) codes.emplace_back(track.code);
    ASSERT_EQ(codes.size(), 27u);
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string& code = codes[i];
        SCOPED_TRACE(code);
        TextureObject* t = nullptr;
        ASSERT_EQ(LoadTextureByName(("x_" + code + ".jpg").c_str(), &t, 0), 0);
        EXPECT_EQ(t->width, kPictureSide);
        EXPECT_EQ(t->height, kPictureSide);
        EXPECT_NE(t->format, FMT_L8);
        const std::vector<uint8_t> grey = Grey(code);
        ASSERT_FALSE(grey.empty());
        platform::Image colour;
        ASSERT_TRUE(platform::LoadJpegFile((kGeneratedPictures / ("x_" + code + ".jpg")).string(), colour));
        const bool car = i < cars;
        SaveForPeople(code, colour, grey, car ? 0.3 : 0.26, car ? 0.7 : 0.74, car ? 10.0 / 3 : 3.2);
    }
}

// In grey a car differs from the floor round it by 40 levels or more: the
// floor's level is the most common one outside the grid's band (v 0.3 to
// 0.7), nothing there differs from it much (the car lies inside the band),
// and the car is what differs inside the band (its shadow, small from a
// high sun, is counted with it).
TEST_F(SelectionPictures, EachCarStandsOutFromItsFloorInGreyInsideTheGridsBand) {
    for (const CarCatalogueEntry& car : CarCatalogue()) {
        SCOPED_TRACE(car.code);
        const std::vector<uint8_t> grey = Grey(car.code);
        ASSERT_FALSE(grey.empty());
        const uint32_t top = kPictureSide * 3 / 10, bottom = kPictureSide * 7 / 10;
        std::vector<int32_t> histogram(256);
        for (uint32_t y = 0; y < kPictureSide; ++y)
            if (y < top || y > bottom)
                for (uint32_t x = 0; x < kPictureSide; ++x) ++histogram[grey[size_t{y} * kPictureSide + x]];
        const int32_t floor = static_cast<int32_t>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
        int32_t strayOutside = 0;
        std::vector<int32_t> carLevels;
        for (uint32_t y = 0; y < kPictureSide; ++y) {
            for (uint32_t x = 0; x < kPictureSide; ++x) {
                const int32_t level = grey[size_t{y} * kPictureSide + x];
                if (std::abs(level - floor) <= 24) continue;
                if (y < top || y > bottom)
                    ++strayOutside;
                else
                    carLevels.push_back(level);
            }
        }
        EXPECT_LT(strayOutside, static_cast<int32_t>(kPictureSide)) << "drawn outside the band";
        EXPECT_GT(carLevels.size(), size_t{kPictureSide} * (bottom - top) / 10) << "a car too small to see";
        if (carLevels.empty()) continue;
        std::nth_element(carLevels.begin(), carLevels.begin() + carLevels.size() / 2, carLevels.end());
        EXPECT_GE(std::abs(carLevels[carLevels.size() / 2] - floor), 40) << "floor " << floor;
    }
}

} // namespace
} // namespace qv
