// Loading a car: the engine sound the driver chose for it or its default, the
// helmet it is given, and a car that holds only a definition's head.
#include "vehicle/car_loading.h"

#include "core/car_catalogue.h"
#include "race/driver_profile.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_cars.h"
#include "tools/datagen/car_bodies.h"
#include "vehicle/car_body_models.h"

#include <gtest/gtest.h>

#include <array>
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

TEST(CarLoading, CarsOnALoadedBodyShareItsNodeTrees) {
    // The Tamber body, loaded as the program loads its bodies (here built in memory).
    const uint8_t body = CarCatalogue()[static_cast<size_t>(CarIndexForCode("TA2"))].bodyModel;
    const datagen::CarBodyDesign& design = *datagen::FindCarBodyDesign(CarBodyModelCodes()[body]);
    FreeCarBodyModels();
    ObjectModel& tamber = g_carObjectModels[body];
    tamber.Init();
    ASSERT_EQ(datagen::BuildCarBody(design, tamber), "");
    const auto load = [](const char* name) {
        auto car = std::make_unique<CarObject>();
        EXPECT_TRUE(LoadCarDefinition(*car, name, 0, 0, 0, nullptr, 0, nullptr, 0, "", false));
        return car;
    };
    const auto first = load("Tamber 2.0");
    const auto second = load("Tamber V6");
    ASSERT_NE(first->LodNode(0), nullptr);
    EXPECT_EQ(first->bodyNodes, second->bodyNodes);
    EXPECT_EQ(first->modelRadius, second->modelRadius);
    EXPECT_GT(first->modelRadius, 0);
    // A car on a model of its own builds its own trees, which give it the same car.
    const auto own = test::LoadTestCar("TA2");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->bodyNodes, first->bodyNodes);
    EXPECT_EQ(own->modelRadius, first->modelRadius);
    for (int32_t i = 0; i < kAeroSurfaceCount; ++i) {
        EXPECT_EQ(own->aero[i].flags, first->aero[i].flags) << i;
        EXPECT_EQ(own->aero[i].position.y, first->aero[i].position.y) << i;
        EXPECT_EQ(own->aero[i].position.z, first->aero[i].position.z) << i;
    }
    EXPECT_EQ(own->points.size(), first->points.size());
    // The trees live as long as a car holds them; bodies loaded anew give new ones.
    const std::weak_ptr<const CarBodyNodes> old = first->bodyNodes;
    FreeCarBodyModels();
    EXPECT_FALSE(old.expired());
    tamber.Init();
    ASSERT_EQ(datagen::BuildCarBody(design, tamber), "");
    EXPECT_NE(load("Tamber Turbo")->bodyNodes, first->bodyNodes);
    FreeCarBodyModels();
}

TEST(CarLoading, ACarLoadedBeforeTheBodiesLeavesNoEmptyTreesForTheCarsAfter) {
    // Trees kept for a body not yet loaded would give every later car on it
    // no radius, and a race other near lists than the same race run first.
    FreeCarBodyModels();
    auto before = std::make_unique<CarObject>();
    ASSERT_TRUE(LoadCarDefinition(*before, "Tamber 2.0", 0, 0, 0, nullptr, 0, nullptr, 0, "", false));
    EXPECT_EQ(before->bodyNodes, nullptr);
    test::UseTestCarBodies();
    auto after = std::make_unique<CarObject>();
    ASSERT_TRUE(LoadCarDefinition(*after, "Tamber 2.0", 0, 0, 0, nullptr, 0, nullptr, 0, "", false));
    ASSERT_NE(after->bodyNodes, nullptr);
    EXPECT_GT(after->modelRadius, 0);
    FreeCarBodyModels();
}

} // namespace
} // namespace qv
