// The files a car's model looks for: a downloaded copy of its skin, and the
// setup and colours cfg.txt chose by name.
#include "core/settings.h"
#include "gfx/colour_config.h"
#include "gfx/model_materials.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_choice.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv::test {
namespace {

struct SavedSettings {
    ConfigSettings settings = g_settings;
    int32_t skinState = g_modelMaterials.skinState;
    ~SavedSettings() {
        g_settings = settings;
        g_modelMaterials.skinState = skinState;
    }
};

TEST(CarModelFiles, ASkinIsDownloadedUnlessItIsTheDefaultOrACopyIsThere) {
    SavedSettings saved;
    GameFolder folder;
    const auto car = LoadTestCar("TA2");
    ASSERT_NE(car, nullptr);
    ASSERT_FALSE(car->colours.empty());
    ColourConfig own = car->colours[0];
    car->colour = &own;
    const std::string code(car->fileCode.data());

    std::strcpy(own.name.data(), "default"); // the default configuration's, in any case
    g_settings.autoGetSkins = 1;
    EXPECT_EQ(car->SkinNeedsDownload(), 0);
    own.name = {};
    EXPECT_EQ(car->SkinNeedsDownload(), 1);
    std::strcpy(own.name.data(), "../x"); // refused: the default skin, nothing asked for
    EXPECT_EQ(car->SkinNeedsDownload(), 0);

    std::strcpy(own.name.data(), "MINE");
    EXPECT_EQ(car->SkinNeedsDownload(), 1);
    EXPECT_EQ(g_modelMaterials.skinState, 1);
    folder.Write("data/skins_x/" + code + "_MINE.dds", "dds");
    EXPECT_EQ(car->SkinNeedsDownload(), 0);
    EXPECT_EQ(g_modelMaterials.skinState, 2);
    // "Auto Get Skins " 2 looks in the second download folder.
    g_settings.autoGetSkins = 2;
    EXPECT_EQ(car->SkinNeedsDownload(), 1);
    folder.Write("data/skins_y/" + code + "_MINE.dds", "dds");
    EXPECT_EQ(car->SkinNeedsDownload(), 0);
    EXPECT_EQ(g_modelMaterials.skinState, 3);
    g_settings.autoGetSkins = 0;
    std::strcpy(own.name.data(), "OTHER");
    EXPECT_EQ(car->SkinNeedsDownload(), 0); // downloads are off
    car->colour = &car->colours[0];
}

TEST(CarModelFiles, AChosenFileIsReadOrForgotten) {
    SavedSettings saved;
    GameFolder folder;
    ColourConfig written;
    std::strcpy(written.name.data(), "Blue");
    written.first[0] = {20, 30, 140, 0};
    written.first[1] = {50, 50, 50, 0};
    std::filesystem::create_directories(folder.Path() / "data" / "colours");
    ASSERT_TRUE(SaveColourConfig(
        written, (folder.Path() / "data" / "colours" / "TA2_blue.col").string().c_str(), nullptr));

    struct Case {
        int32_t index;
        const char* name;
        const char* car;
        bool read;
        int32_t indexAfter;
        const char* nameAfter;
    };
    const Case cases[] = {
        {2, "blue", "TA2", true, 2, ""},       // a numbered choice: nothing to read
        {-1, "blue", "TA2", true, -1, "blue"}, // read, the choice stays
        {-1, "blue", "", true, 0, ""},         // no car
        {-1, "green", "TA2", false, 0, ""},    // no such file: forgotten
        {-1, "../blue", "TA2", false, 0, ""},  // not a plain name: forgotten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_settings.coloursIndex = c.index;
        std::memset(g_settings.coloursName, 0, sizeof g_settings.coloursName);
        std::strcpy(g_settings.coloursName, c.name);
        ColourConfig colours;
        colours.first[1] = {99, 99, 99, 0};
        EXPECT_EQ(LoadChosenColourFile(colours, c.car), c.read);
        EXPECT_EQ(g_settings.coloursIndex, c.indexAfter);
        EXPECT_STREQ(g_settings.coloursName, c.nameAfter);
        const bool isRead = c.index == -1 && c.read && c.car[0];
        EXPECT_EQ(colours.first[0].blue, isRead ? 140 : 0);
        EXPECT_EQ(colours.first[1].red, isRead ? 50 : 0); // zeroed otherwise
    }

    // Setups alike, through the same chooser.
    g_settings.setupIndex = -1;
    std::strcpy(g_settings.setupName, "missing");
    CarSetup setup;
    EXPECT_FALSE(LoadChosenSetupFile(setup, "TA2"));
    EXPECT_EQ(g_settings.setupIndex, 0);
    EXPECT_STREQ(g_settings.setupName, "");
}

} // namespace
} // namespace qv::test
