// The race setup's grid skins: which folder a skin's texture comes from, and
// the grid's car and helmet skins loaded once each on the recording device,
// again after the graphics were freed.
#include "ui/grid_skins.h"

#include "core/car_catalogue.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/textures.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv {
namespace {

class SavedSkinSettings {
public:
    SavedSkinSettings() : saved(g_settings) {}
    ~SavedSkinSettings() { g_settings = saved; }

private:
    ConfigSettings saved;
};

TEST(GridSkins, ASkinComesFromItsFolderADownloadFolderOrTheDefault) {
    SavedSkinSettings settings;
    test::GameFolder folder;
    folder.Write("data/skins/VV8_RED.jpg", "x");
    folder.Write("data/skins_x/VV8_BLUE.dds", "x");
    folder.Write("data/skins_y/VV8_GREEN.dds", "x");
    folder.Write("data/skins_y/HEL_STAR.dds", "x");
    g_settings.localSkinsDds = 0;
    struct Case {
        const char* code;
        const char* skin;
        int32_t autoGetSkins, helmetSkins;
        const char* name;
        int32_t state;
    };
    const Case cases[] = {
        {"VV8", "RED", 1, 1, "VV8_RED", 1},
        {"VV8", "BLUE", 1, 1, "VV8_BLUE", 2},
        {"VV8", "BLUE", 2, 1, "VV8_DEFAULT", 1}, // high resolution looks in the second folder only
        {"VV8", "GREEN", 2, 1, "VV8_GREEN", 3},
        {"VV8", "GREEN", 1, 2, "VV8_DEFAULT", 1}, // the helmets' setting is not the cars'
        {"HEL", "STAR", 1, 2, "HEL_STAR", 3},
        {"VV8", "GONE", 1, 1, "VV8_DEFAULT", 1},
        {"VV8", "../RED", 1, 1, "VV8_DEFAULT", 1}, // a name from outside names no other file
    };
    for (const Case& c : cases) {
        g_settings.autoGetSkins = c.autoGetSkins;
        g_settings.helmetSkins = c.helmetSkins;
        const SkinTextureChoice choice = ChooseSkinTexture(c.code, c.skin);
        EXPECT_EQ(choice.name, c.name) << c.code << " " << c.skin;
        EXPECT_EQ(choice.skinState, c.state) << c.code << " " << c.skin;
    }
}

// Where the build put the kit's compressed skins; empty when it made no content.
std::filesystem::path GeneratedSkins() {
    for (const char* build : {QV_BUILD_DIR, QV_SOURCE_DIR "/build"}) {
        const std::filesystem::path path = std::filesystem::path(build) / "game/data/skins_dds";
        if (std::filesystem::is_directory(path)) return path;
    }
    return {};
}

TEST(GridSkins, EachSlotsCarAndHelmetSkinLoadOnceAndAgainAfterTheGraphicsWereFreed) {
    const std::filesystem::path skins = GeneratedSkins();
    if (skins.empty()) GTEST_SKIP() << "this build made no content";
    SavedSkinSettings settings;
    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    const CarCatalogueEntry& car = CarCatalogue()[0];
    const std::filesystem::path folder = engine.Folder().Path() / "data";
    std::filesystem::create_directories(folder / "skins_dds");
    std::filesystem::create_directories(folder / "skins_x");
    const std::string kitSkin = std::string(car.code) + "_DEFAULT.dds";
    std::filesystem::copy_file(skins / kitSkin, folder / "skins_dds" / kitSkin);
    std::filesystem::copy_file(skins / kitSkin, folder / "skins_x" / (std::string(car.code) + "_FETCHED.dds"));
    std::filesystem::copy_file(skins / "HEL_DEFAULT.dds", folder / "skins_dds" / "HEL_DEFAULT.dds");
    g_settings.localSkinsDds = 1;
    g_settings.autoGetSkins = 1;

    RaceState& race = CreateRaceState();
    race.playerCount = 3;
    const char* skinNames[] = {"FETCHED", "DEFAULT", "MISSING"};
    for (int i = 0; i < 3; ++i) {
        PlayerCarChoice& choice = race.players[static_cast<size_t>(i)].carChoice;
        CopyStringPadded(choice.carName.data(), car.fullName, choice.carName.size());
        CopyStringPadded(choice.colour.name.data(), skinNames[i], choice.colour.name.size());
    }
    PlayerJoinInfo& helmeted = race.players[1].join;
    helmeted.helmetPresent = 1;
    CopyStringPadded(helmeted.helmet.data(), "DEFAULT", helmeted.helmet.size());

    LoadGridSkins();
    const std::string code = car.code;
    EXPECT_NE(FindTexture((code + "_FETCHED").c_str()), nullptr); // from the download folder
    EXPECT_NE(FindTexture((code + "_DEFAULT").c_str()), nullptr); // chosen, and in place of the missing one
    EXPECT_NE(FindTexture("HEL_DEFAULT"), nullptr);
    EXPECT_EQ(FindTexture((code + "_MISSING").c_str()), nullptr);
    EXPECT_EQ(race.players[0].skinsLoaded, kGridSkinCar);
    EXPECT_EQ(race.players[1].skinsLoaded, kGridSkinCar | kGridSkinHelmet);

    // Loaded once: a texture freed behind the grid's back is not loaded again...
    FreeAllTextures(false);
    LoadGridSkins();
    EXPECT_EQ(FindTexture("HEL_DEFAULT"), nullptr);
    // ...until the graphics were forgotten.
    ForgetGridSkins();
    EXPECT_EQ(race.players[1].skinsLoaded, 0);
    LoadGridSkins();
    EXPECT_NE(FindTexture("HEL_DEFAULT"), nullptr);
    EXPECT_NE(FindTexture((code + "_FETCHED").c_str()), nullptr);
    DeleteRaceState();
}

} // namespace
} // namespace qv
