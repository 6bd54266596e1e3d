// Pit Instructions: which rows exist, the keys' steps and limits, the
// panel's lines and colours, and an edit reaching every machine by store
// packet in a running race (the strategy bytes and the requested setup the
// pit stop fits), while the running setup stays as it is.
#include "core/keys.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "race/driver_profile.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_race.h"
#include "ui/info_pages.h"
#include "ui/pit_instructions.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

class PitInstructions : public testing::Test {
protected:
    void SetUp() override {
        test::UseTestCarBodies();
        g_infoPages = {};
        g_infoPages.page = kInfoPagePitInstructions;
        car = test::LoadTestCar("AF6");
        ASSERT_NE(car, nullptr);
        ASSERT_NE(car->setup, nullptr);
        car->pitSetup = *car->setup;
        car->pitSetup.flags |= SETUP_SYMMETRIC;
        car->aero[0].flags |= 1; // both wings
        car->aero[1].flags |= 1;
    }
    void TearDown() override {
        g_infoPages = {};
        g_settings = savedSettings;
        g_driverProfile.pressureDisplay = savedUnit;
    }
    std::vector<int32_t> AvailableRows() const {
        std::vector<int32_t> rows;
        for (int32_t row = -1; row <= kPitRowCount; ++row)
            if (PitRowAvailable(*car, row)) rows.push_back(row);
        return rows;
    }
    std::unique_ptr<CarObject> car;
    ConfigSettings savedSettings = g_settings;
    uint8_t savedUnit = g_driverProfile.pressureDisplay;
};

TEST_F(PitInstructions, RowsFollowSymmetryAndWingsAndTheArrowsSkipTheAbsentOnes) {
    EXPECT_EQ(AvailableRows(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 15}));
    // Down from 6 skips the right-hand rows; up from 0 wraps to 15; down from 15 to 0.
    g_infoPages.selectedEntry = 6;
    PitInstructionKey(*car, KEY_DOWN);
    EXPECT_EQ(g_infoPages.selectedEntry, 9);
    g_infoPages.selectedEntry = 0;
    PitInstructionKey(*car, KEY_UP);
    EXPECT_EQ(g_infoPages.selectedEntry, 15);
    PitInstructionKey(*car, KEY_DOWN);
    EXPECT_EQ(g_infoPages.selectedEntry, 0);

    car->aero[1].flags &= ~1u; // no front wing
    car->pitSetup.flags &= static_cast<uint8_t>(~SETUP_SYMMETRIC);
    EXPECT_EQ(AvailableRows(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}));
}

TEST_F(PitInstructions, KeysStepEachValueWithinItsLimitsAndStartTheSendCount) {
    // Pressure: 5 kPa in bar, 7 kPa in psi, the car's range.
    int32_t low = 0, high = 0;
    car->GetTyrePressureRange(1, low, high);
    const uint16_t running = car->setup->axle[1].pressureLeft;
    uint16_t& front = car->pitSetup.axle[1].pressureLeft;
    front = static_cast<uint16_t>(low + 20);
    g_infoPages.selectedEntry = 6;
    g_driverProfile.pressureDisplay = 1;
    PitInstructionKey(*car, KEY_RIGHT);
    EXPECT_EQ(front, low + 25);
    g_driverProfile.pressureDisplay = 0;
    PitInstructionKey(*car, KEY_RIGHT);
    EXPECT_EQ(front, low + 32);
    for (int32_t i = 0; i < 10; ++i) PitInstructionKey(*car, KEY_LEFT);
    EXPECT_EQ(front, low);
    EXPECT_EQ(car->race.strategyCountdown, 100);
    EXPECT_EQ(car->setup->axle[1].pressureLeft, running) << "the running setup is untouched";

    // Fuel 0..100, tyre limit in fives 0..90, repair toggled.
    g_settings.fuelPit = 99;
    g_infoPages.selectedEntry = 0;
    PitInstructionKey(*car, KEY_RIGHT);
    PitInstructionKey(*car, KEY_RIGHT);
    EXPECT_EQ(g_settings.fuelPit, 100);
    g_settings.tyreLimit = 85;
    g_infoPages.selectedEntry = 1;
    PitInstructionKey(*car, KEY_RIGHT);
    PitInstructionKey(*car, KEY_RIGHT);
    EXPECT_EQ(g_settings.tyreLimit, 90);
    g_settings.tyreLimit = 3;
    PitInstructionKey(*car, KEY_LEFT);
    EXPECT_EQ(g_settings.tyreLimit, 0);
    car->pitSetup = *car->setup; // no setup change requested: row 2 is the repair toggle
    car->pitSetup.flags |= SETUP_SYMMETRIC;
    car->setup->flags |= SETUP_SYMMETRIC;
    g_settings.strategy = 0;
    g_infoPages.selectedEntry = 2;
    PitInstructionKey(*car, kVkEnter);
    EXPECT_EQ(g_settings.strategy, 1);

    // Camber 0..90; asymmetric then symmetric again copies left to right.
    g_infoPages.selectedEntry = 3;
    PitInstructionKey(*car, kVkEnter);
    EXPECT_FALSE(car->pitSetup.flags & SETUP_SYMMETRIC);
    car->pitSetup.axle[0].camberLeft = 89;
    car->pitSetup.axle[0].camberRight = 10;
    g_infoPages.selectedEntry = 11;
    PitInstructionKey(*car, KEY_RIGHT);
    PitInstructionKey(*car, KEY_RIGHT);
    EXPECT_EQ(car->pitSetup.axle[0].camberLeft, 90);
    g_infoPages.selectedEntry = 3;
    PitInstructionKey(*car, kVkEnter);
    EXPECT_EQ(car->pitSetup.axle[0].camberRight, 90);

    // With a setup change requested, row 2 is no longer the repair toggle.
    g_infoPages.selectedEntry = 2;
    PitInstructionKey(*car, kVkEnter);
    EXPECT_EQ(g_settings.strategy, 1);
}

TEST_F(PitInstructions, NoRaceSlotDrawsNothing) {
    EXPECT_EQ(ChoosePitInstructionsPanel(*car).lineCount, 0);
}

TEST_F(PitInstructions, DashboardLineNamesThePanelWhileItIsOpen) {
    char line[32] = {};
    FormatDashboardSettingLine(*car, line, sizeof line);
    EXPECT_STREQ(line, "Pit Instructions");
    g_infoPages.page = kInfoPageLiveSettings;
    g_infoPages.selectedEntry = 0;
    FormatDashboardSettingLine(*car, line, sizeof line);
    EXPECT_EQ(std::string(line).rfind("Brake Bal Fr", 0), 0u) << line;
}

std::string PitLineColour(const PitInstructionsPanel& panel, const char* start) {
    for (int32_t i = 0; i < panel.lineCount; ++i) {
        const auto& line = panel.lines[static_cast<size_t>(i)];
        if (std::strncmp(line.text.data(), start, std::strlen(start)) == 0)
            return std::to_string((line.colour >> 16) & 0xFF) + "," + std::to_string((line.colour >> 8) & 0xFF) +
                   "," + std::to_string(line.colour & 0xFF);
    }
    return "absent";
}

// In a race: the fuel row differs until the strategy packet is back; a
// requested setup becomes the slot's choice on every machine a second
// after the last key, and the pit stop fits it, not the keys.
TEST(PitInstructionsInARace, AnEditReachesEveryMachineByStorePacket) {
    const int32_t savedGraphics = g_graphicsOn;
    g_graphicsOn = 0;
    const ConfigSettings savedSettings = g_settings;
    struct Restore {
        int32_t graphics;
        ConfigSettings settings;
        ~Restore() {
            g_graphicsOn = graphics;
            g_settings = settings;
            g_infoPages = {};
        }
    } restore{savedGraphics, savedSettings};
    test::GameFolder folder;
    test::TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    RacePlayer& player = g_raceState->players[0];
    CarObject* car = player.car;
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->setup, &player.carChoice.setup) << "the car runs its own copy";
    player.join.kind = PLAYER_LOCAL_HUMAN; // the strategy is this machine's cfg.txt
    g_infoPages = {};
    g_infoPages.page = kInfoPagePitInstructions;

    g_settings.fuelPit = player.join.strategy[1];
    PitInstructionKey(*car, KEY_LEFT);
    const int32_t fuel = g_settings.fuelPit;
    EXPECT_EQ(PitLineColour(ChoosePitInstructionsPanel(*car), "Fuel to add"), "250,140,120");

    g_infoPages.selectedEntry = 12; // rear pressure
    const CarSetup running = *car->setup;
    PitInstructionKey(*car, KEY_RIGHT);
    const CarSetup requested = car->pitSetup;
    ASSERT_NE(std::memcmp(&requested, &running, sizeof requested), 0);
    EXPECT_EQ(PitLineColour(ChoosePitInstructionsPanel(*car), "Setup changes requested"), "200,200,200");
    race.RunSteps(50);
    EXPECT_NE(std::memcmp(&player.carChoice.setup, &requested, sizeof requested), 0) << "not before its second";
    race.RunSteps(80);
    EXPECT_EQ(player.join.strategy[1], fuel);
    EXPECT_EQ(PitLineColour(ChoosePitInstructionsPanel(*car), "Fuel to add"), "200,200,200");
    EXPECT_EQ(std::memcmp(&player.carChoice.setup, &requested, sizeof requested), 0);
    EXPECT_EQ(std::memcmp(car->setup, &running, sizeof running), 0) << "fitted at the stop, not before";
    EXPECT_EQ(g_raceState->players[0].car, car) << "the same car races on";

    // The fuel used per lap shows only once laps have used fuel.
    const auto perLap = [car] {
        const PitInstructionsPanel panel = ChoosePitInstructionsPanel(*car);
        for (int32_t i = 0; i < panel.lineCount; ++i)
            if (std::strstr(panel.lines[static_cast<size_t>(i)].text.data(), " per lap") != nullptr)
                return std::string(panel.lines[static_cast<size_t>(i)].text.data());
        return std::string("absent");
    };
    car->race.fuelLaps = 2;
    car->race.fuelUsedSum = 0;
    EXPECT_EQ(perLap(), "absent");
    car->race.fuelUsedSum = 0.1f * car->fuelCapacity;
    EXPECT_EQ(perLap(), "5.0% per lap");
}

} // namespace
} // namespace qv
