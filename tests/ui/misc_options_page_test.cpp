// The Misc page: the maximum frame rate's steps (through the table, then a
// millisecond at a time, never the wrong way from a time between entries),
// its stepper inert while the in-game limit is off, and the high-resolution
// skin choice that waits for the help's OK and is taken back without it, and
// the path-update choice reaching the cars of a running race; the skin
// download options pruning the waiting requests of their kind, queuing what
// a multiplayer race's players lack, and the waiting downloads listed.
#include "core/car_catalogue.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "links/downloads/skin_downloads.h"
#include "net/multiplayer_state.h"
#include "net/tcp_link.h"
#include "platform/time_of_day.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/message_area.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/help_screen.h"
#include "ui/misc_options_page.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(MiscPageFrameTimes, StepThroughTheTableThenByMilliseconds) {
    struct Step {
        int32_t from;
        bool up;
        int32_t to;
    };
    for (const Step& s : {Step{20, true, 19}, Step{22, true, 20}, Step{20, false, 22}, Step{100, true, 83},
                          Step{100, false, 100}, Step{19, false, 20}, Step{11, true, 10}, Step{10, true, 10},
                          Step{12, false, 13},
                          // Times between entries go to the next entry in the chosen direction.
                          Step{35, true, 33}, Step{35, false, 40}, Step{21, false, 22}, Step{21, true, 20}}) {
        EXPECT_EQ(StepMinFrameTime(s.from, s.up), s.to) << s.from << (s.up ? " up" : " down");
    }
}

class MiscPage : public testing::Test {
protected:
    void SetUp() override {
        savedSettings = g_settings;
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1;
        test::OpenParentScreen(parent, nullptr);
        OpenSubScreen(&parent, CreateMiscOptionsPage(&parent));
        Frame();
    }
    void TearDown() override {
        test::CloseSubScreens(parent, [this] { Frame(); });
        SetCurrentScreen(nullptr);
        g_settings = savedSettings;
        g_graphicsOn = savedGraphics;
    }
    void Frame() {
        ResetControlList();
        g_noDrawThisFrame = 0;
        parent.frame(&parent);
    }
    // The control showing `text` on the row of `label`.
    void ClickOnRow(const std::string& label, const std::string& text) {
        const InterfaceControl* row = test::FindShown(label);
        ASSERT_NE(row, nullptr) << label;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.y0 == row->y0 && test::ShownText(c) == text) {
                test::ClickOn(c);
                Frame();
                return;
            }
        }
        FAIL() << "no '" << text << "' on " << label;
    }
    void ClickStepper(const std::string& label, bool increase) {
        ClickOnRow(label, increase ? "\x9B" : "\x8B");
    }

    Screen parent;
    ConfigSettings savedSettings{};
    int32_t savedGraphics = 0;
};

TEST_F(MiscPage, TheFrameRateStepsOnlyWithTheLimitOn) {
    g_settings.minFrameTime = 20;
    g_settings.gameLimitFps = 0;
    Frame();
    ASSERT_NE(test::FindShown("50 fps"), nullptr);
    ClickStepper("Maximum frame rate :", true);
    EXPECT_EQ(g_settings.minFrameTime, 20);

    g_settings.gameLimitFps = 1;
    Frame();
    ClickStepper("Maximum frame rate :", true);
    EXPECT_EQ(g_settings.minFrameTime, 19);
    EXPECT_NE(test::FindShown("52 fps"), nullptr);
    ClickStepper("Maximum frame rate :", false);
    ClickStepper("Maximum frame rate :", false);
    EXPECT_EQ(g_settings.minFrameTime, 22);
    // The other steppers keep to their limits.
    g_settings.minSleep = 20;
    g_settings.debounce = 20;
    Frame();
    ClickStepper("Minimum sleep :", true);
    ClickStepper("Gearshift debounce :", false);
    EXPECT_EQ(g_settings.minSleep, 20);
    EXPECT_EQ(g_settings.debounce, 20);
    ClickStepper("Gearshift debounce :", true);
    EXPECT_EQ(g_settings.debounce, 30);
}

TEST_F(MiscPage, AHighResolutionSkinChoiceWaitsForTheHelpsOk) {
    g_settings.autoGetSkins = 1;
    g_settings.helmetSkins = 0;
    CloseScreen(parent.subScreen);
    Frame();
    OpenSubScreen(&parent, CreateMiscOptionsPage(&parent));
    Frame();
    Screen* page = parent.subScreen;

    // Declined: the help closes without OK and the choice goes back.
    ClickOnRow("Car skins download :", "1024");
    ASSERT_NE(page->subScreen, nullptr);
    EXPECT_NE(test::FindShown("High resolution skin downloads :"), nullptr);
    CloseScreen(page->subScreen);
    Frame();
    EXPECT_EQ(g_settings.autoGetSkins, 1);
    EXPECT_EQ(page->subScreen, nullptr);

    // Confirmed: the choice stays, and declining a later one comes back to it.
    ClickOnRow("Car skins download :", "1024");
    ASSERT_NE(page->subScreen, nullptr);
    HelpDone(page->subScreen);
    Frame();
    EXPECT_EQ(g_settings.autoGetSkins, 2);
    ClickOnRow("Car skins download :", "off");
    EXPECT_EQ(g_settings.autoGetSkins, 0);
    EXPECT_EQ(page->subScreen, nullptr);

    // The helmet row is its own: a declined 512 leaves helmets off and car skins as they are.
    ClickOnRow("Helmet skins download :", "512");
    ASSERT_NE(page->subScreen, nullptr);
    EXPECT_EQ(g_settings.helmetSkins, 2);
    CloseScreen(page->subScreen);
    Frame();
    EXPECT_EQ(g_settings.helmetSkins, 0);
    EXPECT_EQ(g_settings.autoGetSkins, 0);
}

TEST_F(MiscPage, TheUpdatePathChoiceReachesEveryCarOfTheRace) {
    auto race = std::make_unique<RaceState>();
    std::array<CarObject, 3> cars;
    const uint8_t kinds[] = {PLAYER_LOCAL_HUMAN, PLAYER_REMOTE_HUMAN, PLAYER_LOCAL_AI};
    race->playerCount = 3;
    for (size_t i = 0; i < cars.size(); ++i) {
        race->players[i].join.kind = kinds[i];
        race->players[i].car = &cars[i];
    }
    g_raceState = race.get();
    g_settings.updatePath = 0;
    Frame();
    struct Choice {
        const char* text;
        std::array<uint8_t, 3> learning; // the local driver's, a remote driver's, an AI's
    };
    for (const Choice& c :
         {Choice{"user car", {1, 0, 0}}, Choice{"all cars", {2, 2, 2}}, Choice{"off", {0, 0, 0}}}) {
        ClickOnRow("Update path :", c.text);
        for (size_t i = 0; i < cars.size(); ++i)
            EXPECT_EQ(cars[i].race.lineLearning, c.learning[i]) << c.text << i;
    }
    g_raceState = nullptr;
}

// Skin downloads allowed (a server named; nothing here starts a download)
// and the queue empty before and after.
class MiscPageSkinQueue : public MiscPage {
protected:
    void SetUp() override {
        MiscPage::SetUp();
        savedHostLevel = g_hostLevel;
        g_hostLevel = HOST_LEVEL_ORDINARY;
        std::snprintf(g_settings.skinServer, sizeof g_settings.skinServer, "127.0.0.1:1");
        g_settings.localSkinsDds = 0;
        InitDownloadLocks();
    }
    void TearDown() override {
        InitDownloadLocks();
        g_hostLevel = savedHostLevel;
        MiscPage::TearDown();
    }
    int32_t savedHostLevel = 0;
};

TEST_F(MiscPageSkinQueue, ASkinOptionChangeDropsTheWaitingRequestsOfItsKind) {
    using Names = std::vector<std::string>;
    struct Case {
        Names queued; // the first is the one under way
        const char* row;
        const char* choice;
        Names left;
    };
    const Names mixed = {"OGT_a", "HEL_x", "OGT_b", "HEL_y"};
    for (const Case& c : {
             Case{mixed, "Car skins download :", "off", {"OGT_a", "HEL_x", "HEL_y"}},
             Case{mixed, "Helmet skins download :", "off", {"OGT_a", "OGT_b"}},
             Case{{"HEL_x", "OGT_a", "HEL_y"}, "Helmet skins download :", "off", {"HEL_x", "OGT_a"}},
             // Another size drops them too: what a race needs is queued again at that size.
             Case{mixed, "Helmet skins download :", "256", {"OGT_a", "OGT_b"}},
         }) {
        InitDownloadLocks();
        g_settings.autoGetSkins = 1;
        g_settings.helmetSkins = 2;
        for (const std::string& name : c.queued)
            ASSERT_TRUE(QueueSkinDownload(name.substr(0, 3), name.substr(4), false, false, false)) << name;
        Frame();
        EXPECT_NE(test::FindShown("Skin downloads"), nullptr);
        EXPECT_EQ(test::FindShown("Skins in memory"), nullptr);
        ClickOnRow(c.row, c.choice);
        EXPECT_EQ(QueuedSkinNames(), c.left) << c.row << c.choice;
        for (const std::string& name : c.left) EXPECT_NE(test::FindShown(name), nullptr) << name;
    }
    InitDownloadLocks();
    Frame();
    EXPECT_EQ(test::FindShown("Skin downloads"), nullptr);
    EXPECT_NE(test::FindShown("Skins in memory"), nullptr);
}

// In a multiplayer race, turning an option on queues the skins of its kind
// that players use and this machine lacks, or has only older than the
// player's skin time; the high-resolution choice asks for that size.
TEST_F(MiscPageSkinQueue, AnOptionTurnedOnQueuesWhatTheRacePlayersLack) {
    test::GameFolder folder;
    const MultiplayerState savedMultiplayer = g_multiplayer;
    const bool savedHost = g_netTransport.isHost;
    g_multiplayer.gameActive = true;
    g_netTransport.isHost = true;
    const CarCatalogueEntry& car = CarCatalogue()[0];
    const std::string code = car.code;
    std::filesystem::create_directories("data/skins");
    std::filesystem::create_directories("data/skins_x");
    std::ofstream("data/skins/" + code + "_HERE.jpg") << "x";
    std::ofstream("data/skins_x/" + code + "_FRESH.dds") << "x";
    std::ofstream("data/skins_x/" + code + "_STALE.dds") << "x";
    std::ofstream("data/skins_x/" + code + "_AHEAD.dds") << "x";
    const auto fileNow = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time("data/skins_x/" + code + "_STALE.dds", fileNow - std::chrono::hours(48));
    // Written by a clock ahead of ours: newer than now, though not than the player's skin time.
    std::filesystem::last_write_time("data/skins_x/" + code + "_AHEAD.dds",
                                     fileNow + std::chrono::minutes(5));
    const uint32_t now = platform::FileTimeMinutes(platform::CurrentFileTime());

    struct Player {
        const char* skin;
        uint32_t skinTime;
        const char* helmet;
    };
    const Player players[] = {{"DEFAULT", now, "DEFAULT"}, {"HERE", now, "HMISS"}, {"FRESH", now - 60, ""},
                              {"STALE", now - 60, ""},     {"MISSING", 1, ""},     {"AHEAD", now + 600, ""}};
    auto race = std::make_unique<RaceState>();
    race->playerCount = static_cast<int32_t>(std::size(players));
    for (size_t i = 0; i < std::size(players); ++i) {
        RacePlayer& player = race->players[i];
        player.hasChoice = 1;
        CopyStringPadded(player.carChoice.carName.data(), car.fullName, player.carChoice.carName.size());
        CopyStringPadded(player.carChoice.colour.name.data(), players[i].skin,
                         player.carChoice.colour.name.size());
        player.carChoice.skinPresent = players[i].skinTime;
        CopyStringPadded(player.join.helmet.data(), players[i].helmet, player.join.helmet.size());
        player.join.helmetPresent = now;
    }
    g_raceState = race.get();
    g_settings.autoGetSkins = 0;
    g_settings.helmetSkins = 0;
    Frame();

    ClickOnRow("Car skins download :", "512");
    const std::vector<std::string> carSkins = {code + "_STALE", code + "_MISSING"};
    EXPECT_EQ(QueuedSkinNames(), carSkins);
    ClickOnRow("Helmet skins download :", "256");
    std::vector<std::string> all = carSkins;
    all.push_back("HEL_HMISS");
    EXPECT_EQ(QueuedSkinNames(), all);

    // High resolution: nothing is downloaded at that size yet, so every
    // car skin not here is asked for as a high-resolution one.
    InitDownloadLocks();
    ClickOnRow("Car skins download :", "1024");
    ASSERT_NE(parent.subScreen->subScreen, nullptr);
    HelpDone(parent.subScreen->subScreen);
    Frame();
    EXPECT_EQ(QueuedSkinNames(), (std::vector<std::string>{code + "_FRESH", code + "_STALE",
                                                           code + "_MISSING", code + "_AHEAD"}));
    ClearMessageLines();
    StartNextSkinDownload(); // a plain http server has no high-resolution skins: refused before connecting
    ShowDownloadMessage();
    EXPECT_TRUE(
        test::HasLiveLine("SKIN : High resolution skins database is not available - " + code + "_FRESH"));

    // Outside a multiplayer game the options queue nothing.
    InitDownloadLocks();
    g_multiplayer.gameActive = false;
    ClickOnRow("Helmet skins download :", "off");
    ClickOnRow("Helmet skins download :", "256");
    EXPECT_TRUE(QueuedSkinNames().empty());

    g_raceState = nullptr;
    g_multiplayer = savedMultiplayer;
    g_netTransport.isHost = savedHost;
}

} // namespace
} // namespace qv
