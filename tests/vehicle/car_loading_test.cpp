// Loading a car: the engine sound the driver chose for it or its default, the
// helmet it is given, and a car that holds only a definition's head.
#include "vehicle/car_loading.h"

#include "core/car_catalogue.h"
#include "race/driver_profile.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qv {
namespace {

constexpr float kDefaultTone = 0.25f;
constexpr float kChosenTone = 0.75f;

// Writes data\engine\<name>.eng: the car's built-in engine with its first sound value `tone`.
void WriteEngineSound(const std::string& name, float tone) {
    std::filesystem::create_directories("data/engine");
    CarDefinition definition;
    ASSERT_TRUE(ReadBuiltInDefinition(CarIndexForCode("TA2"), definition));
    EngineModel engine = definition.engine;
    engine.sound.soundValues[0] = tone;
    ASSERT_TRUE(engine.WriteEngineFile(("data\\engine\\" + name + ".eng").c_str(), nullptr));
}

TEST(CarLoading, TheDriversEngineSoundOrElseTheCarsDefault) {
    test::GameFolder folder;
    WriteEngineSound("TA2_default", kDefaultTone);
    WriteEngineSound("TA2_loud", kChosenTone);
    std::filesystem::create_directories("data/engine/sub");
    WriteEngineSound("sub/TA2_loud", kChosenTone);
    folder.Write("data/engine/TA2_short.eng", "QVRENG");
    CarProfileEntry* entry = FindCarProfileEntry("TA2");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(FindCarProfileEntry("XYZ"), nullptr);

    struct Case {
        const char* chosen;
        const char* loaded;
        float tone;
        bool kept; // the choice stays in the profile
    };
    const Case cases[] = {
        {"", "TA2_default", kDefaultTone, true},
        {"TA2_loud", "TA2_loud", kChosenTone, true},
        {"TA2_missing", "TA2_default", kDefaultTone, false},
        {"TA2_short", "TA2_default", kDefaultTone, false},     // the file does not read
        {"sub\\TA2_loud", "TA2_default", kDefaultTone, false}, // not a plain name
        {"..\\engine\\TA2_loud", "TA2_default", kDefaultTone, false},
    };
    for (const Case& c : cases) {
        entry->engineSound = {};
        std::string(c.chosen).copy(entry->engineSound.data(), entry->engineSound.size() - 1);
        auto car = std::make_unique<CarObject>();
        ASSERT_TRUE(LoadCarDefinition(*car, "Tamber 2.0", 0, 0, 0, nullptr, 0, nullptr, 0, "", false));
        EXPECT_STREQ(car->engineFileName.data(), c.loaded) << c.chosen;
        EXPECT_EQ(car->engine.sound.soundValues[0], c.tone) << c.chosen;
        EXPECT_STREQ(entry->engineSound.data(), c.kept ? c.chosen : "") << c.chosen;
    }
    entry->ClearEngineSound();
}

TEST(CarLoading, HelmetsAndCarsHoldingADefinitionsHead) {
    auto car = std::make_unique<CarObject>();
    ASSERT_TRUE(LoadCarDefinition(*car, "Tamber 2.0", 0, 0, 0, nullptr, 0, nullptr, 0, "", true,
                                  "HEL_a_long_helmet_name", 7));
    EXPECT_STREQ(car->helmetSkin.data(), "HEL_a_long_helm");
    EXPECT_EQ(car->helmetNumber, 7);

    const auto head = NewCarFromFile("tamber 2.0");
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->fileCode.data(), "TA2");
    EXPECT_FALSE(head->definitionSetups.empty());
    EXPECT_TRUE(head->wheels.empty()); // the head only
    EXPECT_EQ(head->helmetSkin, DriverHelmetSkin());
    EXPECT_EQ(head->helmetNumber, 0);
    EXPECT_EQ(NewCarFromFile("No Such Car"), nullptr);
}

} // namespace
} // namespace qv
