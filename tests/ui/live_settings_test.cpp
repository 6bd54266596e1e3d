// Live Settings: which items a car offers, the keys' steps and limits, the
// panel's lines and colours, the dashboards' line, and a change reaching
// the setup by store packet in a running race (only the items the car's
// flags allow, whatever the packet says).
#include "core/keys.h"
#include "core/program_state.h"
#include "net/store_packets.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_race.h"
#include "ui/info_pages.h"
#include "ui/live_settings.h"
#include "vehicle/car_dashboard_block.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

class LiveSettings : public testing::Test {
protected:
    void SetUp() override {
        test::UseTestCarBodies();
        g_infoPages = {};
        car = test::LoadTestCar("AF6"); // live brake balance and both bars
        ASSERT_NE(car, nullptr);
        ASSERT_NE(car->setup, nullptr);
        car->TakeLiveSettingsFromSetup();
    }
    void TearDown() override { g_infoPages = {}; }
    // "text/red,green,blue" per line.
    std::vector<std::string> Lines() const {
        const LiveSettingsPanel panel = ChooseLiveSettingsPanel(*car);
        std::vector<std::string> lines;
        for (int32_t i = 0; i < panel.lineCount; ++i) {
            const auto& line = panel.lines[static_cast<size_t>(i)];
            lines.push_back(std::string(line.text.data()) + "/" + std::to_string((line.colour >> 16) & 0xFF) + "," +
                            std::to_string((line.colour >> 8) & 0xFF) + "," + std::to_string(line.colour & 0xFF));
        }
        return lines;
    }
    std::string DashLine() const {
        char line[32] = {};
        FormatLiveSettingText(*car, line, sizeof line);
        return line;
    }
    std::unique_ptr<CarObject> car;
};

TEST_F(LiveSettings, TheCarsFlagsDecideWhichItemsExist) {
    const struct {
        uint32_t flags;
        bool brake, front, rear;
    } cases[] = {
        {0, false, false, false},
        {kCarFlagLiveBrakeBalance, true, false, false},
        {kCarFlagLiveAntiRoll, false, true, true},
        {kCarFlagLiveAntiRoll | CARFLAG_NO_FRONT_ANTIROLL, false, false, true},
        {kCarFlagLiveBrakeBalance | kCarFlagLiveAntiRoll | CARFLAG_NO_REAR_ANTIROLL, true, true, false},
    };
    for (const auto& c : cases) {
        car->flags = c.flags;
        EXPECT_EQ(LiveItemAvailable(*car, LIVE_BRAKE_BALANCE), c.brake) << std::hex << c.flags;
        EXPECT_EQ(LiveItemAvailable(*car, LIVE_FRONT_ANTI_ROLL), c.front) << std::hex << c.flags;
        EXPECT_EQ(LiveItemAvailable(*car, LIVE_REAR_ANTI_ROLL), c.rear) << std::hex << c.flags;
        EXPECT_FALSE(LiveItemAvailable(*car, 3));
    }
    // Without an item the keys do nothing at all.
    car->flags = 0;
    const auto before = car->liveSettings.brakeBalance;
    LiveSettingKey(*car, KEY_RIGHT);
    EXPECT_EQ(car->liveSettings.brakeBalance, before);
    EXPECT_EQ(car->race.liveSettingsCountdown, 0);
    // A road car's panel holds the handicaps only.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Handicaps : NONE/160,160,240"}));
}

TEST_F(LiveSettings, TheKeysStepWithinTheLimitsAndSkipMissingItems) {
    ASSERT_TRUE(LiveItemAvailable(*car, LIVE_FRONT_ANTI_ROLL));
    float springLow = 0, springHigh = 0, damperLow = 0, damperHigh = 0, antiRollHigh = 0;
    car->GetSuspensionLimits(springLow, springHigh, damperLow, damperHigh, antiRollHigh);
    ASSERT_GT(antiRollHigh, 2000.0f);

    car->liveSettings.brakeBalance = 94;
    LiveSettingKey(*car, KEY_RIGHT);
    LiveSettingKey(*car, KEY_RIGHT); // 95 at most
    EXPECT_EQ(car->liveSettings.brakeBalance, 95u);
    EXPECT_EQ(car->race.liveSettingsCountdown, kLiveSettingsSendSteps);
    car->liveSettings.brakeBalance = 6;
    LiveSettingKey(*car, KEY_LEFT);
    LiveSettingKey(*car, KEY_LEFT); // 5 at least
    EXPECT_EQ(car->liveSettings.brakeBalance, 5u);

    LiveSettingKey(*car, KEY_DOWN); // the front bar
    EXPECT_EQ(g_infoPages.selectedEntry, LIVE_FRONT_ANTI_ROLL);
    car->liveSettings.frontAntiRoll = antiRollHigh - 500;
    LiveSettingKey(*car, KEY_RIGHT);
    EXPECT_EQ(car->liveSettings.frontAntiRoll, antiRollHigh);
    car->liveSettings.frontAntiRoll = 600;
    LiveSettingKey(*car, KEY_LEFT);
    EXPECT_EQ(car->liveSettings.frontAntiRoll, 0.0f);
    LiveSettingKey(*car, KEY_UP);
    LiveSettingKey(*car, KEY_UP); // wraps to the rear bar
    EXPECT_EQ(g_infoPages.selectedEntry, LIVE_REAR_ANTI_ROLL);

    // Without the front bar, down from the brake balance goes to the rear.
    car->flags |= CARFLAG_NO_FRONT_ANTIROLL;
    g_infoPages.selectedEntry = LIVE_BRAKE_BALANCE;
    LiveSettingKey(*car, KEY_DOWN);
    EXPECT_EQ(g_infoPages.selectedEntry, LIVE_REAR_ANTI_ROLL);
    // A selection left on a missing item steps the first available one.
    car->flags = kCarFlagLiveAntiRoll | CARFLAG_NO_FRONT_ANTIROLL;
    g_infoPages.selectedEntry = LIVE_FRONT_ANTI_ROLL;
    car->liveSettings.rearAntiRoll = 10000;
    LiveSettingKey(*car, KEY_RIGHT);
    EXPECT_EQ(g_infoPages.selectedEntry, LIVE_REAR_ANTI_ROLL);
    EXPECT_EQ(car->liveSettings.rearAntiRoll, 11000.0f);
}

TEST_F(LiveSettings, ThePanelShowsAChangeInTheDiffersColourUntilTheSetupHasIt) {
    car->setup->brakeBalance = 60;
    car->setup->axle[1].antiRoll = 25000;
    car->setup->axle[0].antiRoll = 12500;
    car->TakeLiveSettingsFromSetup();
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Live Settings/160,160,240", "Brake Balance (front) 60%/255,255,160",
                           "Front/160,160,240", "Anti Roll 25.0 N/mm/200,200,200", "Rear/160,160,240",
                           "Anti Roll 12.5 N/mm/200,200,200", "Handicaps : NONE/160,160,240"}));
    EXPECT_EQ(DashLine(), "Brake Bal Fr 60%");
    for (int32_t i = 0; i < 2; ++i) LiveSettingKey(*car, KEY_LEFT);
    EXPECT_EQ(Lines()[1], "Brake Balance (front) 58%/250,140,120");
    EXPECT_EQ(DashLine(), "Brake Bal Fr 58%");
    car->setup->brakeBalance = 58; // the packet came back
    EXPECT_EQ(Lines()[1], "Brake Balance (front) 58%/255,255,160");

    // The lines sit one under the other in a box ending at the corner.
    const LiveSettingsPanel panel = ChooseLiveSettingsPanel(*car);
    EXPECT_NEAR(panel.top, 1 - 0.05f * 8.5f - 0.04f, 1e-5f);
    EXPECT_NEAR(panel.lines[6].y, panel.top + 0.02f + 3 * 0.125f, 1e-5f);
    EXPECT_LT(panel.lines[6].y + 0.04f, 1.0f);

    // The dashboard line follows the selected item; the pit rows have none.
    g_infoPages.selectedEntry = LIVE_FRONT_ANTI_ROLL;
    EXPECT_EQ(DashLine(), "Front ARB   25.0");
    g_infoPages.selectedEntry = LIVE_REAR_ANTI_ROLL;
    EXPECT_EQ(DashLine(), "Rear ARB    12.5");
    g_infoPages.selectedEntry = 7;
    EXPECT_EQ(DashLine(), "");

    // Another machine's car shows only its handicaps.
    car->isRemote = 1;
    EXPECT_EQ(Lines().size(), 1u);
}

// The store packet of the live settings, a second after the last key, on
// every machine: the setup takes what the car's flags allow.
TEST(LiveSettingsInARace, AChangeReachesTheSetupByPacketAndOnlyWhatTheCarAllows) {
    // A race of the simulation alone, whatever an earlier test left of the graphics.
    const int32_t savedGraphics = g_graphicsOn;
    g_graphicsOn = 0;
    struct Restore {
        int32_t graphics;
        ~Restore() { g_graphicsOn = graphics; }
    } restore{savedGraphics};
    test::GameFolder folder;
    test::TestRaceOptions options;
    options.cars = {"Falco GT", "Arrow F1600"}; // brake balance only; everything
    test::TestRace race(options);
    ASSERT_TRUE(race.error.empty()) << race.error;
    CarObject* falco = g_raceState->players[0].car;
    CarObject* arrow = g_raceState->players[1].car;
    ASSERT_TRUE(falco != nullptr && arrow != nullptr);
    ASSERT_TRUE(LiveItemAvailable(*falco, LIVE_BRAKE_BALANCE));
    ASSERT_FALSE(LiveItemAvailable(*falco, LIVE_FRONT_ANTI_ROLL));
    const float falcoFront = falco->setup->axle[1].antiRoll, falcoRear = falco->setup->axle[0].antiRoll;

    g_infoPages = {};
    const uint32_t balance = falco->liveSettings.brakeBalance;
    LiveSettingKey(*falco, KEY_RIGHT);
    LiveSettingKey(*falco, KEY_RIGHT);
    race.RunSteps(50);
    EXPECT_EQ(falco->setup->brakeBalance, balance) << "not before its second";
    race.RunSteps(80);
    EXPECT_EQ(falco->setup->brakeBalance, balance + 2);

    // A packet with bars for the car without live bars leaves them as they were.
    uint8_t packet[16] = {MPS_BRAKE_ADJUST, g_raceState->players[0].join.playerId, 0, 0, 70};
    const float bars[2] = {1000, 2000};
    std::memcpy(packet + 8, bars, sizeof bars);
    race.Queue(std::vector<uint8_t>(packet, packet + sizeof packet));
    packet[1] = g_raceState->players[1].join.playerId;
    race.Queue(std::vector<uint8_t>(packet, packet + sizeof packet));
    race.RunSteps(20);
    EXPECT_EQ(falco->setup->brakeBalance, 70);
    EXPECT_EQ(falco->setup->axle[0].antiRoll, falcoRear);
    EXPECT_EQ(falco->setup->axle[1].antiRoll, falcoFront);
    EXPECT_EQ(arrow->setup->brakeBalance, 70);
    EXPECT_EQ(arrow->setup->axle[0].antiRoll, 1000.0f);
    EXPECT_EQ(arrow->setup->axle[1].antiRoll, 2000.0f);
}

} // namespace
} // namespace qv
