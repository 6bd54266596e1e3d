// The local driver's car choice: the built-in setup and colours by number,
// or the personal files chosen by name, as the race setup sends and shows
// them; an AI driver's choice keeps the car's own.
#include "core/car_catalogue.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/colour_config.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace qv {
namespace {

bool SameSetup(const CarSetup& a, const CarSetup& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PlayerCarChoice, FillTakesTheNumberedOrTheNamedSetupAndColoursAndTheAiTheCarsOwn) {
    const ConfigSettings saved = g_settings;
    test::GameFolder folder;
    const CarCatalogueEntry& entry = CarCatalogue()[0];
    CarDefinition definition;
    ASSERT_TRUE(ReadBuiltInDefinition(0, definition));
    ASSERT_FALSE(definition.setups.empty());
    ASSERT_FALSE(definition.colours.empty());
    const auto colourCount = static_cast<int32_t>(definition.colours.size());

    CarSetup personal = definition.setups[0].setup;
    personal.massPosition = 61;
    ColourConfig red = definition.colours[0];
    CopyStringPadded(red.name.data(), "Red", red.name.size());
    red.first[0] = {200, 10, 10, 0};
    std::filesystem::create_directories(folder.Path() / "data" / "setups");
    std::filesystem::create_directories(folder.Path() / "data" / "colours");
    const std::string stem = std::string(entry.code) + "_mine";
    ASSERT_TRUE(personal.SaveFile((folder / ("data/setups/" + stem + ".set")).c_str(), nullptr));
    ASSERT_TRUE(SaveColourConfig(red, (folder / ("data/colours/" + stem + ".col")).c_str(), nullptr));
    // As the files read back (the colour file keeps its own precision).
    ASSERT_TRUE(personal.LoadFile((folder / ("data/setups/" + stem + ".set")).c_str(), nullptr));
    ASSERT_TRUE(LoadColourConfig(red, (folder / ("data/colours/" + stem + ".col")).c_str(), nullptr));
    ASSERT_NE(red.first[0].red, definition.colours[0].first[0].red);
    ASSERT_FALSE(SameSetup(personal, definition.setups[0].setup));

    struct Case {
        int32_t setupIndex;
        const char* setupName;
        int32_t coloursIndex;
        const char* coloursName;
        const CarSetup* setup;
        const ColourConfig* colours;
        int32_t setupIndexAfter, coloursIndexAfter;
    };
    const Case cases[] = {
        // Numbers past the car's: the first setup, the colour number wraps.
        {99, "", colourCount, "", &definition.setups[0].setup, &definition.colours[0], 99, colourCount},
        {-1, "mine", -1, "mine", &personal, &red, -1, -1},
        // A named file that is not there is forgotten: the first built-in stays.
        {-1, "gone", -1, "../mine", &definition.setups[0].setup, &definition.colours[0], 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setupIndex << " " << c.setupName << ", " << c.coloursIndex << " "
                                        << c.coloursName);
        g_settings.setupIndex = c.setupIndex;
        CopyStringPadded(g_settings.setupName, c.setupName, sizeof g_settings.setupName);
        g_settings.coloursIndex = c.coloursIndex;
        CopyStringPadded(g_settings.coloursName, c.coloursName, sizeof g_settings.coloursName);
        PlayerCarChoice choice;
        choice.Fill(entry.fullName);
        EXPECT_STREQ(choice.carName.data(), entry.fullName);
        EXPECT_TRUE(SameSetup(choice.setup, *c.setup));
        EXPECT_STREQ(choice.colour.name.data(), c.colours->name.data());
        EXPECT_EQ(choice.colour.first[0].red, c.colours->first[0].red);
        EXPECT_EQ(g_settings.setupIndex, c.setupIndexAfter);
        EXPECT_EQ(g_settings.coloursIndex, c.coloursIndexAfter);
    }

    // The AI driver's car is the car's own whatever the local driver chose.
    g_settings.setupIndex = -1;
    CopyStringPadded(g_settings.setupName, "mine", sizeof g_settings.setupName);
    g_settings.coloursIndex = 1;
    PlayerCarChoice ai;
    ai.FillForAi(entry.fullName);
    EXPECT_TRUE(SameSetup(ai.setup, definition.setups[0].setup));
    EXPECT_STREQ(ai.colour.name.data(), definition.colours[0].name.data());
    g_settings = saved;
}

} // namespace
} // namespace qv
