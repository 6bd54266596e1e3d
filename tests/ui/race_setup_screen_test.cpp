// The single-player race setup screen on one machine's store: the screen
// itself runs headless (its frames add controls, nothing is drawn), its
// buttons are clicked through their controls' callbacks, and every change
// comes back through the store before it shows.
#include "gfx/graphics_engine.h"
#include "ui/race_setup_screen.h"

#include "core/car_catalogue.h"
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_command.h"
#include "gfx/colour_config.h"
#include "links/racelink/race_link_buttons.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "core/fixed_point.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "platform/input.h"
#include "platform/input_virtual_devices.h"
#include "race/ai_names.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_setup_actions.h"
#include "race/race_setup_listener.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "scene/skid_marks.h"
#include "tests/support/game_folder.h"
#include "tests/support/harbour_ring.h"
#include "tests/support/message_area.h"
#include "tests/support/store_loop.h"
#include "tests/support/test_race.h"
#include "tests/support/test_world.h"
#include "ui/control_list.h"
#include "ui/entry_screen.h"
#include "ui/garage_lists.h"
#include "ui/garage_screen.h"
#include "ui/garage_setup_pages.h"
#include "ui/message_box.h"
#include "ui/options_menu.h"
#include "ui/race_setup_panels.h"
#include "ui/race_setup_preview.h"
#include "ui/text_entry_dialog.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/driving_controls.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr char kCar[] = "Tamber 2.0";
constexpr float kLapsRow = 0.85f;  // the race length's arrows beside the big button
constexpr float kGridTop = -0.45f; // the first grid row

// The race setup over a bare parent with Harbour Ring loaded, the local
// driver "Ann" in the selected car.
class RaceSetup : public ::testing::Test {
protected:
    void SetUp() override {
        g_settings = {};
        g_driverProfile = DriverProfile{};
        g_gameClock.gameMs = 0;
        savedNoDraw = g_noDrawThisFrame;
        g_noDrawThisFrame = 0; // the frames add their controls, as with a window
        CopyStringPadded(g_settings.selectedCar, kCar, sizeof g_settings.selectedCar);
        CopyStringPadded(g_settings.plyName, "Ann", sizeof g_settings.plyName);
        CopyStringPadded(g_settings.mapName, test::kTestTrackName, sizeof g_settings.mapName);
        g_settings.config = 1;
        SetDefaultAiNames(g_aiNames);
        std::string error;
        ASSERT_TRUE(test::LoadHarbourRing(world, error)) << error;
        TakeRacePathInfo(world);
        ClearMessageLines();
    }
    void TearDown() override {
        // A box a test left open over the screen would outlive it and refuse the next test's boxes.
        if (screen != nullptr && screen->subScreen != nullptr && MessageBoxOpen())
            screen->subScreen->key(screen->subScreen, kVkEscape);
        Close();
        g_world = nullptr;
        g_racePath = {};
        g_settings = {};
        g_gameClock = {};
        g_noDrawThisFrame = savedNoDraw;
        ClearFrameStarted(); // a race started here drew on no device: the frame is marked lost
        ClearMessageLines();
        SetCurrentScreen(nullptr); // the parent goes with the fixture
    }

    void Open(bool hotLapping = false) {
        g_raceSetup.hotLapping = hotLapping ? 1 : 0;
        screen = static_cast<RaceSetupScreen*>(CreateRaceSetupScreen(&parent));
        ASSERT_NE(screen, nullptr);
        Frames(10);
    }
    void Close() {
        if (screen == nullptr) return;
        CloseScreen(screen);
        Frames(1);
    }
    // Frames of 10 game milliseconds: the idle clock, the controls.
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n && screen != nullptr; ++i) {
            g_gameClock.gameMs += 10;
            g_gameClock.frameGameMs = 10;
            ResetControlList();
            if (screen->frame(screen) == nullptr) screen = nullptr;
        }
    }
    // The control of this frame showing `text` (on the row at `top` when given; null: none).
    static const InterfaceControl* Find(const char* text, float top = -2) {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            const char* shown = c.text.Text();
            if (shown != nullptr && std::strcmp(shown, text) == 0 && (top < -1 || c.y0 == top)) return &c;
        }
        return nullptr;
    }
    // A click on it as the mouse delivers one (1 left, 2 right).
    void Click(const char* text, float top = -2, int32_t button = 1) {
        const InterfaceControl* c = Find(text, top);
        ASSERT_NE(c, nullptr) << text;
        ASSERT_NE(c->callback, nullptr) << text << " takes no click";
        if (c->kind == CTL_BUTTON)
            c->callback(c->owner, button, c->value);
        else
            c->callback(c->owner, c->param, c->value);
        Frames(3);
    }
    static std::vector<std::string> Drivers() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < g_raceState->playerCount; ++i)
            names.emplace_back(g_raceState->players[static_cast<size_t>(i)].join.name.data());
        return names;
    }

    test::GameFolder folder;
    test::StoreLoop loop;
    World world;
    Screen parent;
    RaceSetupScreen* screen = nullptr;
    int32_t savedNoDraw = 0;
};

TEST_F(RaceSetup, OpensWithTheLocalDriverAtThreeLapsAndKeepsTheGridForNextTime) {
    Open();
    EXPECT_EQ(Drivers(), std::vector<std::string>{"Ann"});
    EXPECT_EQ(g_raceSetup.raceLength, 3);
    EXPECT_NE(Find("GO"), nullptr);
    Click("add AI driver");
    Click("\x9B", kLapsRow); // laps up
    ASSERT_EQ(g_raceState->playerCount, 2);
    const std::string ai = Drivers()[1];
    Close();
    ASSERT_TRUE(std::filesystem::exists(folder.Path() / "data" / "grids" / "cfg.rac"));

    g_raceSetup = {};
    Open();
    EXPECT_EQ(Drivers(), (std::vector<std::string>{"Ann", ai}));
    EXPECT_EQ(g_raceSetup.raceLength, 4);
    EXPECT_TRUE(test::LiveLineTexts().empty());
}

TEST_F(RaceSetup, AProgramsButtonInTheLeftMiddleMovesTheRaceBlockAndHidesTheGrid) {
    Open();
    const float gridRow = -0.75f + 0.3f, movedGridRow = -0.8f + 0.3f;
    ASSERT_NE(Find("Ann", gridRow), nullptr);
    EXPECT_FLOAT_EQ(Find("add AI driver")->x0, -0.95f);
    // Left 10, top 20, height 11: its bottom lies below 30.
    const uint8_t button[16] = {16, 45, 1, 0, 7, 0, 0x08, 0, 10, 20, 40, 11, 'b', 'y', 0, 0};
    ASSERT_TRUE(AddButton(button, sizeof button));
    Frames(1);
    EXPECT_EQ(Find("Ann", movedGridRow), nullptr);
    EXPECT_FLOAT_EQ(Find("add AI driver")->x0, -0.4f);
    EXPECT_FLOAT_EQ(Find("add AI driver")->y0, -0.8f + 0.175f);
    ASSERT_NE(Find("by"), nullptr);
    EXPECT_EQ(Find("by")->owner, screen);

    screen->key(screen, 'I'); // Shift+I alone clears them
    Frames(1);
    EXPECT_NE(Find("by"), nullptr);
    g_keys.shiftDown = 1;
    screen->key(screen, 'I');
    g_keys.shiftDown = 0;
    Frames(1);
    EXPECT_EQ(Find("by"), nullptr);
    EXPECT_NE(Find("Ann", gridRow), nullptr);
    Close();
}

TEST_F(RaceSetup, OneSaysYesToAKickVoteOnlyInMultiplayer) {
    Open();
    screen->key(screen, '1');
    EXPECT_TRUE(test::LiveLineTexts().empty()) << "alone: a key without use";
    g_multiplayer.gameActive = true;
    screen->key(screen, kVkNumpad0 + 1);
    g_multiplayer.gameActive = false;
    EXPECT_EQ(test::LiveLineTexts(), (std::vector<std::string>{"No vote in progress"}));
    Close();
}

TEST_F(RaceSetup, ADamagedKeptGridIsPassedOverQuietly) {
    folder.Write("data/grids/cfg.rac", "QVRRAC\x05not a grid at all");
    Open();
    EXPECT_EQ(Drivers(), std::vector<std::string>{"Ann"});
    EXPECT_EQ(g_raceSetup.raceLength, 3);
    EXPECT_TRUE(test::LiveLineTexts().empty());
}

TEST_F(RaceSetup, RaceOptionArrowsStepByOneOrTenWithinTheirLimitsAndSendNothingAtALimit) {
    Open();
    struct Case {
        int32_t RaceSetupSettings::*option;
        int32_t start;
        void (*change)(bool up, bool bigStep);
        bool up, bigStep;
        int32_t expected;
    };
    const auto wind = [](bool up, bool) { ChangeWind(up); };
    const Case cases[] = {
        {&RaceSetupSettings::raceLength, 3, ChangeLaps, true, false, 4},
        {&RaceSetupSettings::raceLength, 3, ChangeLaps, true, true, 13},
        {&RaceSetupSettings::raceLength, 5, ChangeLaps, false, true, 0},
        {&RaceSetupSettings::raceLength, 233, ChangeLaps, true, true, kMaxRaceLengthCode},
        {&RaceSetupSettings::raceLength, kMaxRaceLengthCode, ChangeLaps, true, false, kMaxRaceLengthCode},
        {&RaceSetupSettings::raceLength, 0, ChangeLaps, false, false, 0},
        {&RaceSetupSettings::qualifyingMinutes, 0, ChangeQualifying, true, true, 10},
        {&RaceSetupSettings::qualifyingMinutes, 55, ChangeQualifying, true, true, 60},
        {&RaceSetupSettings::qualifyingMinutes, 60, ChangeQualifying, true, false, 60},
        {&RaceSetupSettings::wind, 0, wind, true, true, 1}, // the right button steps the wind by 1 too
        {&RaceSetupSettings::wind, 2, wind, true, false, 2},
        {&RaceSetupSettings::wind, 0, wind, false, false, 0},
    };
    for (const Case& c : cases) {
        g_raceSetup.*c.option = c.start;
        const uint32_t framesSent = OwnConn()->storeFrameCount;
        c.change(c.up, c.bigStep);
        const bool sent =
            OwnConn()->storeFrameCount != framesSent || g_storeBlock.offset != kStoreBlockHeader;
        EXPECT_EQ(sent, c.expected != c.start) << c.start << " up " << c.up << " big " << c.bigStep;
        EXPECT_EQ(g_raceSetup.*c.option, c.start) << "changed before its packet ran";
        Frames(3);
        EXPECT_EQ(g_raceSetup.*c.option, c.expected) << c.start << " up " << c.up << " big " << c.bigStep;
    }
}

TEST_F(RaceSetup, TheOptionsSetThePitStopAndCarResetFlagsOfTheRace) {
    // The flag buttons of the options, top to bottom, clicked as the mouse does.
    const auto clickFlag = [this](int32_t row) {
        std::vector<const InterfaceControl*> flags;
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (g_controlList.controls[static_cast<size_t>(i)].kind == CTL_FLAG_BUTTON)
                flags.push_back(&g_controlList.controls[static_cast<size_t>(i)]);
        ASSERT_EQ(flags.size(), 2u);
        const InterfaceControl& c = *flags[static_cast<size_t>(row)];
        c.callback(c.owner, c.param, c.value);
        c.extra.As<ControlCallback>()(c.owner, 0, 0);
        Frames(1);
    };
    Open();
    EXPECT_EQ(g_multiplayer.raceFlags, 0x23u);
    clickFlag(0); // pit stop required
    EXPECT_EQ(g_settings.mpFlags & 0xC0, 0x40);
    EXPECT_EQ(g_multiplayer.raceFlags, 0x63u);
    clickFlag(1); // car reset allowed
    EXPECT_EQ(g_multiplayer.raceFlags, 0xE3u);
}

TEST_F(RaceSetup, JoiningOrAddingAnAiWithoutACarSendsTheDriverToTheGarage) {
    struct GarageCount final : RaceSetupListener {
        int32_t opened = 0;
        void OpenGarage() override { ++opened; }
    } garage;
    Open();
    Click("spectate");
    ASSERT_EQ(g_raceState->playerCount, 0);
    SetRaceSetupListener(&garage);
    g_settings.selectedCar[0] = '\0';
    JoinOrSwap(false);
    AddAiDriver(screen);
    Frames(3);
    SetRaceSetupListener(&RaceSetupScreenListener());
    EXPECT_EQ(garage.opened, 2);
    EXPECT_EQ(g_raceState->playerCount, 0);
}

TEST_F(RaceSetup, TheDriverButtonOpensTheOptionsOnTheDriverPage) {
    Open();
    g_settings.options = 1;
    Click("Driver");
    EXPECT_EQ(g_currentOptionsPage, 6);
    EXPECT_EQ(g_settings.options, 6);
    ASSERT_NE(screen->subScreen, nullptr);
    CloseScreen(screen->subScreen->subScreen); // the page, then the menu finds none
    Frames(3);
    EXPECT_EQ(screen->subScreen, nullptr);
    EXPECT_EQ(g_currentOptionsPage, 0);
}

TEST_F(RaceSetup, AiDriversTakeTheNextFreeNamesUntilAllTwentyAreUsed) {
    Open();
    Click("spectate");
    g_singlePlayerLimit = kMaxRacePlayers; // room for more drivers than names
    std::set<std::string> names;
    for (int32_t i = 0; i < kAiNameCount + 1; ++i) Click("add AI driver");
    for (const std::string& name : Drivers()) names.insert(name);
    EXPECT_EQ(g_raceState->playerCount, kAiNameCount);
    EXPECT_EQ(names.size(), static_cast<size_t>(kAiNameCount));
    // The second took the name after the first's.
    EXPECT_EQ(FindAiNameIndex(Drivers()[1].c_str()),
              (FindAiNameIndex(Drivers()[0].c_str()) + 1) % kAiNameCount);

    // 24 rows' room shared by more drivers: the rows shrink.
    EXPECT_FLOAT_EQ(GridRowHeight(24), 0.05f);
    EXPECT_FLOAT_EQ(GridRowHeight(30), 0.04f);
}

TEST_F(RaceSetup, AnAiDriverMayNotTakeTheLocalDriversName) {
    Open();
    Click("add AI driver");
    const int32_t next = (FindAiNameIndex(Drivers()[1].c_str()) + 1) % kAiNameCount;
    CopyStringPadded(g_settings.plyName, g_aiNames[static_cast<size_t>(next)].name,
                     sizeof g_settings.plyName);
    Click("add AI driver");
    EXPECT_EQ(g_raceState->playerCount, 2);
    EXPECT_TRUE(MessageBoxOpen()); // "Local drivers can't have the same name" over the screen
}

TEST_F(RaceSetup, AGridSlotClickShowsThatCarFor4000MsThenTheLocalDriversAgain) {
    Open();
    Click("add AI driver");
    EXPECT_EQ(g_raceState->selectedSlot, 1); // a new driver of this machine shows first
    Frames(400);
    EXPECT_EQ(g_raceState->selectedSlot, 0);
    Click(Drivers()[1].c_str());
    EXPECT_EQ(g_raceState->selectedSlot, 1);
    EXPECT_NE(Find("swap position"), nullptr);
    Frames(390);
    EXPECT_EQ(g_raceState->selectedSlot, 1);
    Frames(10);
    EXPECT_EQ(g_raceState->selectedSlot, 0);
    EXPECT_NE(Find("spectate"), nullptr);
}

TEST_F(RaceSetup, GridsSavedAndLoadedThroughTheDialogReplaceTheRaceOptionsAndABadOneChangesNothing) {
    Open();
    Click("add AI driver");
    g_raceSetup.wind = 0;
    Click("save");
    ASSERT_TRUE(TextEntryDialogOpen());
    g_textEntryDialog.callback(screen, "pair", 0);
    CloseScreen(screen->subScreen);
    Frames(2);

    Click(Drivers()[1].c_str());
    Click("-");              // the first row's: Ann leaves
    Click("\x8B", kLapsRow); // laps down
    ASSERT_EQ(g_raceState->playerCount, 1);
    ASSERT_EQ(g_raceSetup.raceLength, 2);

    folder.Write("data/grids/bad.rac", "QVRRAC");
    Click("load");
    ASSERT_TRUE(TextEntryDialogOpen());
    ClearMessageLines();
    g_textEntryDialog.callback(screen, "bad", 0);
    EXPECT_FALSE(test::LiveLineTexts().empty());
    EXPECT_EQ(g_raceState->playerCount, 1);
    EXPECT_EQ(g_raceSetup.raceLength, 2);

    g_textEntryDialog.callback(screen, "pair", 0);
    CloseScreen(screen->subScreen);
    Frames(3);
    EXPECT_EQ(g_raceState->playerCount, 2);
    EXPECT_EQ(g_raceSetup.raceLength, 3);
}

TEST_F(RaceSetup, HotLappingStartsFromAnEmptyGridWithOneJoinAndNoAiButton) {
    folder.Write("data/grids/cfg.rac", "kept grid: not read for hot lapping");
    Open(true);
    EXPECT_EQ(Drivers(), std::vector<std::string>{"Ann"});
    EXPECT_EQ(g_raceSetup.raceLength, 0);
    EXPECT_EQ(Find("add AI driver"), nullptr);
    EXPECT_EQ(Find("\x9B"), nullptr); // the options are labels
    EXPECT_NE(Find("ready"), nullptr);
    Close();
    EXPECT_FALSE(g_raceSetup.hotLapping);
}

TEST_F(RaceSetup, ReadyCancelAndClearAreForTheSetupScreen) {
    // The typed line, then its reply if any.
    const auto typed = [](const char* line) {
        ClearMessageLines();
        RunTextCommand(line, ORIGIN_TYPED, false);
        return test::LiveLineTexts().back();
    };
    DeleteRaceState();
    for (const char* line : {"/ready", "/cancel", "/clear"})
        EXPECT_EQ(typed(line), "Command is for game setup screen") << line;

    Open();
    // Without a track nothing could start: the ready is refused, not dropped silently.
    g_racePath.worldLoaded = false;
    EXPECT_EQ(typed("/ready"), "Can't set ready - no track");
    TakeRacePathInfo(world);
    Click("add AI driver");
    EXPECT_EQ(typed("/clear"), "/clear");
    Frames(3);
    EXPECT_EQ(g_raceState->playerCount, 0);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A typed line's last message line.
std::string TypedReply(const char* line) {
    ClearMessageLines();
    RunTextCommand(line, ORIGIN_TYPED, false);
    const std::vector<std::string> lines = test::LiveLineTexts();
    return lines.empty() ? std::string() : lines.back();
}

TEST_F(RaceSetup, TheAiAndCarCommandsOnTheSetup) {
    Open();
    const std::string named = g_aiNames[7].name;
    struct Case {
        std::string line;
        std::string reply; // the typed line itself when there is no reply
    };
    const Case cases[] = {
        {"/ai " + named, "/ai " + named},
        {"/ai", "/ai"}, // the next free name
        {"/ai Nobody At All", "Unknown AI driver"},
        {"/car XYZ", "Unknown car parameter"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypedReply(c.line.c_str()), c.reply) << c.line;
        Frames(3);
    }
    EXPECT_EQ(g_raceState->playerCount, 3);
    EXPECT_EQ(Drivers()[1], named);
    EXPECT_EQ(TypedReply(("/ai " + named).c_str()), "Driver already in race");

    // A car the host does not allow is refused; an allowed one is the local driver's next.
    const int32_t other = CarIndexForName(kCar) == 0 ? 1 : 0;
    const std::string code = CarCatalogue()[static_cast<size_t>(other)].code;
    g_multiplayer.carsAllowed &= ~(1u << other);
    EXPECT_EQ(TypedReply(("/car " + code).c_str()),
              std::string("This host does not allow you to drive the ") + code);
    g_multiplayer.carsAllowed |= 1u << other;
    TypedReply(("/car " + code).c_str());
    Frames(5);
    EXPECT_STREQ(g_settings.selectedCar, CarCatalogue()[static_cast<size_t>(other)].fullName);
    EXPECT_STREQ(g_raceState->FindLocalHuman()->carChoice.carName.data(), g_settings.selectedCar);

    g_settings.selectedCar[0] = '\0';
    EXPECT_EQ(TypedReply("/ai"), "No car selected");
    CopyStringPadded(g_settings.selectedCar, kCar, sizeof g_settings.selectedCar);
    g_singlePlayerLimit = 3;
    EXPECT_EQ(TypedReply("/ai"), "Race is full");
}

// The turning preview shows the selected slot's car, is loaded once, follows a change of car and
// goes with the screen.
TEST_F(RaceSetup, ThePreviewCarFollowsTheSelectedCarAndGoesWithTheScreen) {
    const auto shown = [] { return PreviewCar() != nullptr ? std::string(PreviewCar()->fileCode.data()) : ""; };
    Open();
    EXPECT_EQ(shown(), CarCodeForName(kCar));
    const CarObject* loaded = PreviewCar();
    Frames(5);
    EXPECT_EQ(PreviewCar(), loaded) << "loaded again with nothing changed";
    const int32_t other = CarIndexForName(kCar) == 0 ? 1 : 0;
    const std::string code = CarCatalogue()[static_cast<size_t>(other)].code;
    TypedReply(("/car " + code).c_str());
    Frames(5);
    EXPECT_EQ(shown(), code);
    Close();
    EXPECT_EQ(PreviewCar(), nullptr);
}

// A setup or colours found for the selected car is sent again with the local
// driver's car choice, and the preview wears them; one not found, or any while
// a race runs, sends nothing.
TEST_F(RaceSetup, SetupAndColourCommandsSendTheLocalCarChoiceAgain) {
    Open();
    const std::string code = CarCodeForName(kCar);
    RacePlayer* own = g_raceState->FindLocalHuman();
    ASSERT_NE(own, nullptr);
    std::filesystem::create_directories("data/setups");
    std::filesystem::create_directories("data/colours");
    CarSetup personal = own->carChoice.setup;
    personal.massPosition = static_cast<uint8_t>(personal.massPosition == 61 ? 62 : 61);
    ASSERT_TRUE(personal.SaveFile(("data/setups/" + code + "_race.set").c_str(), nullptr));
    ColourConfig blue = own->carChoice.colour;
    CopyStringPadded(blue.name.data(), "Blue", blue.name.size());
    ASSERT_TRUE(SaveColourConfig(blue, ("data/colours/" + code + "_blue.col").c_str(), nullptr));
    struct Case {
        const char* line;
        std::string reply;
        bool sent;
    };
    const Case cases[] = {
        {"/setup race", "/setup race", true},
        {"/setup wet", "Setup was not found", false},
        {"/colour blue", "/colour blue", true},
        {"/colour ../x", "Parameter is not valid", false},
    };
    for (const Case& c : cases) {
        Frames(3); // the last choice has come back through the store
        ASSERT_EQ(own->carChangeSent, 0) << c.line;
        EXPECT_EQ(TypedReply(c.line), c.reply) << c.line;
        EXPECT_EQ(own->carChangeSent, c.sent ? 1 : 0) << c.line;
    }
    EXPECT_STREQ(g_settings.setupName, "race");
    EXPECT_STREQ(g_settings.coloursName, "blue");
    Frames(3);
    EXPECT_EQ(own->carChoice.setup.massPosition, personal.massPosition);
    EXPECT_STREQ(own->carChoice.colour.name.data(), "Blue");
    ASSERT_NE(PreviewCar(), nullptr);
    ASSERT_NE(PreviewCar()->setup, nullptr);
    EXPECT_EQ(PreviewCar()->setup->massPosition, personal.massPosition);
    EXPECT_STREQ(PreviewCar()->colour->name.data(), "Blue");
}

// A personal setup made and edited in the garage and a livery chosen there:
// the race setup's preview wears them, and so does the own car after GO.
TEST_F(RaceSetup, TheGaragesPersonalSetupAndLiveryAreTheOwnCarsAfterGo) {
    Open();
    Click("Garage");
    ASSERT_NE(g_garageScreen, nullptr);
    GarageScreen& garage = *g_garageScreen;
    Frames(2);
    CreatePersonalSetup(garage, "race");
    garage.setup.addedMass = 50;
    garage.setup.gearRatio[0] = static_cast<uint16_t>(garage.setup.gearRatio[0] + 300);
    SetupValueChanged(garage);
    SelectBuiltInColours(garage, 2);
    const std::string livery = garage.colours.name.data();
    EXPECT_EQ(livery, "WHITE");
    GarageButton(garage, GARAGE_BUTTON_OK);
    Frames(5);
    ASSERT_EQ(g_garageScreen, nullptr);
    CarSetup saved{};
    ASSERT_TRUE(saved.LoadFile(("data/setups/" + std::string(CarCodeForName(kCar)) + "_race.set").c_str(), nullptr));
    EXPECT_EQ(saved.addedMass, 50);

    ASSERT_NE(PreviewCar(), nullptr);
    EXPECT_FALSE(SetupsDiffer(*PreviewCar()->setup, saved));
    EXPECT_EQ(PreviewCar()->colour->name.data(), livery);
    Click("join race"); // the garage took the driver off the grid
    Click("GO");
    ASSERT_NE(g_gameSession, nullptr);
    const CarObject* own = g_gameSession->ownCar;
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(SetupsDiffer(*own->setup, saved));
    EXPECT_EQ(own->appliedMass, 50);
    EXPECT_EQ(own->gearRatio[0], GearRatioFromWord(saved.gearRatio[0]));
    EXPECT_EQ(own->colour->name.data(), livery); // the race's cars wear their drivers' records
    RequestGameExit();
    Frames(2);
}

// The setup's clock: 24-hour local time unless "Editor Options " asks for 12-hour; UTC always 24-hour.
TEST_F(RaceSetup, TheClockShowsTwelveHourLocalTimeWhenAsked) {
    g_gameClock.localHour = 15, g_gameClock.localMinute = 7;
    g_gameClock.utcHour = 0, g_gameClock.utcMinute = 30;
    const auto shown = [](float top) {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.y0 != top || c.kind != CTL_TEXT_NO_BOX || c.text.Text() == nullptr) continue;
            std::string text = c.text.Text();
            if (text.empty() || static_cast<unsigned char>(text[0]) < 112) continue; // the label
            for (char& ch : text) ch = static_cast<char>(static_cast<unsigned char>(ch) - 112); // digit glyphs
            return text;
        }
        return std::string();
    };
    Open();
    EXPECT_EQ(shown(0.85f), "15:07");
    EXPECT_EQ(shown(0.9f), "00:30");
    g_settings.editorOptions = kEditorTwelveHourClock;
    Frames(1);
    EXPECT_EQ(shown(0.85f), "3:07");
    EXPECT_EQ(shown(0.9f), "00:30");
}

TEST_F(RaceSetup, GoNeedsEachAiDriversKnowledgeThenStartsTheRaceUnderTheSetup) {
    Open();
    Click("add AI driver");
    Frames(5);
    const auto goLines = [this] {
        ClearMessageLines();
        Click("GO");
        return test::LiveLineTexts();
    };
    std::vector<std::string> lines = goLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Could not open file : ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(".knw"), std::string::npos) << lines.back();
    EXPECT_EQ(OwnConn()->ready, 0);

    // Knowledge made for another rear wing than the AI driver's setup.
    const RacePlayer& ai = g_raceState->players[1];
    ASSERT_TRUE(test::WriteCentreLineKnowledge(kCar, ai.carChoice.setup.rearWing + 1));
    lines = goLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ERROR : AI driver settings do not match - " + Drivers()[1]);
    EXPECT_EQ(g_gameSession, nullptr);

    g_settings.aiUsePlySetup = 1; // the AI drives the setup it was given
    AddSkidSegment({}, {kFixedOne, 0, 0}, 1, -1, 0); // an earlier race's mark
    goLines();
    ASSERT_NE(g_gameSession, nullptr);
    EXPECT_EQ(SkidMarks().count, 0); // not laid on this race's track
    EXPECT_EQ(g_gameSession->screen, screen);
    // Esc in the race: the ESC menu runs over it, a live race's rows with the local driver in it.
    screen->key(screen, kVkEscape);
    Frames(1);
    ASSERT_NE(screen->subScreen, nullptr);
    for (const char* row : {"Pits", "Spectate", "Restart", "Resume", "end race"}) EXPECT_NE(Find(row), nullptr) << row;
    Click("Resume");
    Frames(2);
    EXPECT_EQ(screen->subScreen, nullptr);
    ASSERT_NE(g_gameSession, nullptr);
    EXPECT_NE(g_gameSession->ownCar, nullptr);
    // "Spectate" takes the local driver's car out of the race.
    screen->key(screen, kVkEscape);
    Frames(1);
    Click("Spectate");
    Frames(20);
    EXPECT_EQ(screen->subScreen, nullptr);
    ASSERT_NE(g_gameSession, nullptr);
    EXPECT_EQ(g_gameSession->ownCar, nullptr);
    // A program's clickable button shows over the race and keeps the pointer of use.
    EXPECT_FALSE(g_gameSession->pointerWanted);
    const uint8_t button[16] = {16, 45, 1, 0, 7, 0, 0x08, 0, 150, 150, 40, 11, 'b', 'y', 0, 0};
    ASSERT_TRUE(AddButton(button, sizeof button));
    Frames(1);
    EXPECT_TRUE(g_gameSession->pointerWanted);
    EXPECT_NE(Find("by"), nullptr);
    FreeRemoteButtons();
    RequestGameExit();
    Frames(2);
    EXPECT_EQ(g_gameSession, nullptr);
    EXPECT_NE(Find("GO"), nullptr); // the setup again, with the same grid but the driver who spectated
    EXPECT_EQ(Drivers().size(), 1u);
}

// "Control Type " 1 with a virtual SDL joystick: a race started with GO on the
// setup is driven from the stick, its button shifting into first, its forward
// push the throttle and its sideways push the steering.
TEST_F(RaceSetup, AVirtualJoystickDrivesARaceStartedFromTheSetup) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::SetInputBackend(platform::INPUT_BACKEND_SDL);
    const DrivingControls savedControls = g_drivingControls;
    struct Restore {
        DrivingControls controls;
        ~Restore() {
            ShutdownControllerInput();
            platform::DetachAllVirtualControllers();
            platform::SetInputBackend(platform::INPUT_BACKEND_NULL);
            g_drivingControls = controls;
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("SDL_AUDIODRIVER");
        }
    } restore{savedControls};
    const int32_t stick = platform::AttachVirtualController(platform::VIRTUAL_JOYSTICK, 2, 4, 0, "Test Stick");
    ASSERT_GE(stick, 0);
    ResetAxisCalibration(0);
    ASSERT_EQ(InitControllerInput(), 0);
    // The stick's travel is learnt from its ends; then it rests in the middle.
    for (int16_t end : {int16_t{-32768}, int16_t{32767}, int16_t{0}}) {
        platform::SetVirtualAxis(stick, 0, end);
        platform::SetVirtualAxis(stick, 1, end);
        PollAllControllers();
    }
    g_settings.controlType = 1;
    ResetControlAssignments();
    AssignButton(CONTROL_SHIFT_UP, 0); // the stick's first button
    g_settings.fuelStart = 50; // percent of the tank

    Open();
    Click("GO");
    ASSERT_NE(g_gameSession, nullptr);
    CarObject* car = g_gameSession->ownCar;
    ASSERT_NE(car, nullptr);
    bool lightsOn = false; // then green
    for (int32_t i = 0; i < 3000 && !(lightsOn && g_world->startLightPhase == kStartLightGreen); ++i) {
        Frames(1);
        lightsOn = lightsOn || g_world->startLightPhase < kStartLightGreen;
    }
    ASSERT_TRUE(lightsOn);
    ASSERT_EQ(g_world->startLightPhase, kStartLightGreen);

    platform::SetVirtualButton(stick, 0, true);
    Frames(5);
    platform::SetVirtualButton(stick, 0, false);
    platform::SetVirtualAxis(stick, 1, -32768); // pushed forward: full throttle
    Frames(300);
    EXPECT_GT(car->controls[CTRL_THROTTLE], 60000);
    EXPECT_GT(car->speed, 5.0f) << "the throttle moved nothing";
    const int32_t ahead = car->controls[CTRL_STEER];
    platform::SetVirtualAxis(stick, 0, 32767); // and right
    Frames(50);
    EXPECT_GT(std::abs(car->controls[CTRL_STEER] - ahead), 16000) << "the stick steered nothing";
    RequestGameExit();
    Frames(2);
    EXPECT_EQ(g_gameSession, nullptr);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The entry screen's menu over the same track: its single-player entries.
class EntryMenu : public RaceSetup {
protected:
    void TearDown() override {
        if (entry != nullptr) {
            // The race setup goes first: it must not outlive the screen it points back to.
            if (entry->subScreen != nullptr) {
                CloseScreen(entry->subScreen);
                EntryFrames(1);
            }
            g_hostRestartState = HOST_RESTART_QUIT; // no credits after it
            CloseScreen(entry);
            EntryFrames(1);
            g_hostRestartState = HOST_RESTART_NONE;
        }
        RaceSetup::TearDown();
    }
    void OpenEntry() {
        entry = CreateEntryScreen(nullptr);
        EntryFrames(2);
    }
    void EntryFrames(int32_t n) {
        for (int32_t i = 0; i < n && entry != nullptr; ++i) {
            g_gameClock.gameMs += 10;
            g_gameClock.frameGameMs = 10;
            ResetControlList();
            entry = entry->frame(entry);
        }
    }
    void ClickEntry(const char* text) {
        const InterfaceControl* c = Find(text);
        ASSERT_NE(c, nullptr) << text;
        ASSERT_NE(c->callback, nullptr) << text << " takes no click";
        c->callback(c->owner, c->param, c->value);
        EntryFrames(5);
    }
    const char* SubScreenName() const { return entry->subScreen != nullptr ? entry->subScreen->name : ""; }

    Screen* entry = nullptr;
};

TEST_F(EntryMenu, SinglePlayerAndHotLappingOpenTheRaceSetupOverALoadedTrack) {
    OpenEntry();
    ClickEntry("Single player");
    EXPECT_STREQ(SubScreenName(), "setup");
    EXPECT_NE(Find("Single Player"), nullptr);
    EXPECT_EQ(TypedReply("/sp"), "Command is for entry screen only");
    g_raceSetupScreen->key(g_raceSetupScreen, kVkEscape);
    EntryFrames(3);
    EXPECT_STREQ(SubScreenName(), "");

    ClickEntry("Hot lapping");
    EXPECT_STREQ(SubScreenName(), "setup");
    EXPECT_NE(Find("Hot Lapping"), nullptr);
    EXPECT_EQ(g_raceSetup.hotLapping, 1);
    g_raceSetupScreen->key(g_raceSetupScreen, kVkEscape);
    EntryFrames(3);
    EXPECT_EQ(g_raceSetup.hotLapping, 0);

    TypedReply("/sp");
    EntryFrames(3);
    EXPECT_STREQ(SubScreenName(), "setup");
    EXPECT_EQ(g_raceSetup.hotLapping, 0);
}

} // namespace
} // namespace qv
