// The track screen over a parent screen in a game folder of its own, with
// the test world written for the first track of the table: frames built,
// controls clicked as the window delivers clicks, the choice applied from the
// entry screen (the track loads in stages) and from the race setup (a track
// request through this machine's own host and store).
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/session_links.h"
#include "net/store_ring.h"
#include "net/track_change.h"
#include "race/race_setup_settings.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "tests/support/store_loop.h"
#include "tests/support/test_world.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/race_setup_screen.h"
#include "ui/selected_track.h"
#include "ui/track_screen.h"
#include "core/data_paths.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

namespace qv {
namespace {

// The track change as the program wires it: the table's names, the selection
// applied to the one selected world.
class SelectionListener final : public TrackChangeListener {
public:
    int32_t TrackTableIndex(const char* name) override { return FindTrackIndex(name); }
    void ApplyTrackSelection() override { ApplyTrackSelectionToWorld(); }
};

class TrackScreenTest : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 0;
        g_noDrawThisFrame = 0;
        g_messageArea = {};
        g_raceSetup = {};
        ConfigSettings& s = g_settings;
        CopyStringPadded(s.mapName, test::kTestTrackName, sizeof s.mapName);
        s.config = 1;
        s.flip = 0;
        s.lighting = 0;
        test::LoopTestWorld(true).WriteFiles(folder); // two configurations
        test::OpenParentScreen(parent, "entry");
        SetTrackChangeListener(&listener);
    }
    void TearDown() override {
        if (parent.subScreen) {
            CloseScreen(parent.subScreen);
            for (int i = 0; i < 200 && parent.subScreen; ++i) Frame();
        }
        FreeSelectedTrack();
        SetTrackChangeListener(nullptr);
        ResetControlList();
        SetCurrentScreen(nullptr);
        g_graphicsOn = savedGraphics;
    }

    TrackScreen* Open(bool fromSetup) {
        OpenSubScreen(&parent, CreateTrackScreen(&parent, fromSetup));
        return g_trackScreen;
    }
    void Frame() {
        ResetControlList();
        parent.frame(&parent);
    }
    // The controls of a fresh frame that show `text`.
    std::vector<InterfaceControl> Showing(const std::string& text) {
        Frame();
        std::vector<InterfaceControl> found;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (test::ShownText(c) == text) found.push_back(c);
        }
        return found;
    }
    bool Shows(const std::string& text) { return !Showing(text).empty(); }
    void Click(const std::string& text) {
        for (const InterfaceControl& c : Showing(text))
            if (c.owner) return test::ClickOn(c);
        ADD_FAILURE() << "nothing to click shows " << text;
    }
    // The track list's box of a row.
    void ClickTrackRow(int32_t row) {
        Frame();
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.kind == CTL_HOT_AREA && c.value.As<int32_t>() == row) return test::ClickOn(c);
        }
        ADD_FAILURE() << "no box for row " << row;
    }

    test::GameFolder folder;
    Screen parent;
    SelectionListener listener;
    int32_t savedGraphics = 0;
};

TEST_F(TrackScreenTest, ConfigurationButtonsCarryTheirValueAndTheChoiceIsHighlighted) {
    g_settings.config = 2;
    g_settings.flip = 1;
    TrackScreen* screen = Open(true);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->chosenRow, 0);
    // The name button carries 2c, REV 2c + 1; the last configuration is not reversible.
    struct Row {
        const char* text;
        std::vector<int32_t> values;
    };
    const Row rows[] = {{"Full Circuit", {2}}, {"Short Circuit", {4}}, {"Car Park", {6}}, {"REV", {3, 5}}};
    for (const Row& row : rows) {
        std::vector<int32_t> values;
        for (const InterfaceControl& c : Showing(row.text)) values.push_back(c.value.As<int32_t>());
        EXPECT_EQ(values, row.values) << row.text;
    }
    const auto styleOf = [&](const char* text, int32_t value) {
        for (const InterfaceControl& c : Showing(text))
            if (c.value.As<int32_t>() == value) return c.style;
        return static_cast<RgbColour*>(nullptr);
    };
    EXPECT_EQ(styleOf("REV", 5), &g_interfaceColours.textSelected);
    EXPECT_EQ(styleOf("Short Circuit", 4), &g_interfaceColours.textUnselected);
    Click("Car Park");
    EXPECT_EQ(screen->request.configuration, 3);
    EXPECT_EQ(screen->request.reversed, 0);
    EXPECT_EQ(styleOf("Car Park", 6), &g_interfaceColours.textSelected);
    // Three light schemes: a weather list of three, the second one chosen by its click.
    EXPECT_TRUE(Shows("Weather"));
    Click("Cloudy Afternoon");
    EXPECT_EQ(screen->request.lightScheme, 1);
}

TEST_F(TrackScreenTest, AnotherTrackStartsOnItsFirstConfigurationAndHotLappingRefusesTheOpenArea) {
    TrackScreen* screen = Open(true);
    ClickTrackRow(2);
    EXPECT_EQ(screen->chosenRow, 2);
    EXPECT_STREQ(screen->request.name, "Cobalt Park");
    EXPECT_EQ(screen->request.configuration, 1);
    EXPECT_TRUE(Shows("Infield Short"));
    ClickTrackRow(6);
    EXPECT_EQ(screen->request.configuration, 3);

    g_raceSetup.hotLapping = 1;
    ClickTrackRow(3);
    EXPECT_EQ(screen->chosenRow, 6);
    g_raceSetup.hotLapping = 0;
    ClickTrackRow(3);
    EXPECT_EQ(screen->chosenRow, 3);
}

TEST_F(TrackScreenTest, FromTheEntryScreenTheTrackLoadsShowingItsProgress) {
    // No world yet: OK applies the choice.
    TrackScreen* screen = Open(false);
    Click("OK");
    EXPECT_EQ(screen->applyState, TRACK_APPLY_SHOW_LOADING);
    EXPECT_TRUE(Shows("Loading track")); // drawn before the work
    EXPECT_TRUE(Shows("Loading track")); // the choice applied, the screen closed
    ASSERT_NE(g_world, nullptr);
    EXPECT_TRUE(IsSelectedTrackLoading());
    // The closed screen stays while the track loads, showing the world's progress.
    int32_t frames = 0;
    bool progressShown = false;
    while (g_trackScreen != nullptr && frames < 500) {
        Frame();
        if (g_trackScreen != nullptr && g_world != nullptr && g_world->ProgressText()[0] != '\0' &&
            test::ListShows(g_world->ProgressText()))
            progressShown = true;
        ++frames;
    }
    EXPECT_TRUE(progressShown);
    ASSERT_NE(g_world, nullptr);
    EXPECT_TRUE(g_world->IsLoaded());
    EXPECT_EQ(g_trackScreen, nullptr);
    // The race setup takes the track screen's place.
    ASSERT_NE(parent.subScreen, nullptr);
    EXPECT_EQ(parent.subScreen, g_raceSetupScreen);
    CloseScreen(parent.subScreen);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
}

TEST_F(TrackScreenTest, OkWithNothingChangedOnlyCloses) {
    ASSERT_NE(LoadSelectedTrackToEnd(), nullptr);
    World* loaded = g_world;
    Open(false);
    const auto ok = Showing("OK");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].style, &g_interfaceColours.buttonAlt);
    Click("OK");
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_world, loaded);
}

TEST_F(TrackScreenTest, EnterAndEscapeFollowTheButtons) {
    ASSERT_NE(LoadSelectedTrackToEnd(), nullptr);
    TrackScreen* screen = Open(false);
    Frame();
    screen->key(screen, kVkEnter); // nothing changed: Enter closes
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    screen = Open(false);
    Click("Short Circuit");
    Frame();
    screen->key(screen, kVkEnter); // a change: Enter applies it
    EXPECT_EQ(screen->applyState, TRACK_APPLY_SHOW_LOADING);
    screen->applyState = TRACK_APPLY_NONE;
    screen->key(screen, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_settings.config, 1);
}

// From the race setup the request goes to the host, here this machine: its
// store changes the track, and the screen waits 1500 ms of game time.
class TrackRequestTest : public TrackScreenTest {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        ASSERT_NE(LoadSelectedTrackToEnd(), nullptr);
        g_gameClock.gameMs = 10000;
    }
    test::StoreLoop store;
};

TEST_F(TrackRequestTest, OkSendsTheRequestAndShowsLoadingTrackForItsWait) {
    TrackScreen* screen = Open(true);
    Click("Short Circuit");
    Click("OK");
    Frame(); // "Loading track" drawn first
    Frame(); // the request sent
    EXPECT_TRUE(screen->awaitingAnswer);
    EXPECT_TRUE(g_netFrames.hostTrackChange);
    store.Receive(0, {});
    EXPECT_EQ(g_settings.config, 2);
    ASSERT_NE(g_world, nullptr);
    EXPECT_EQ(g_world->configuration, 2);
    g_gameClock.gameMs += 1499;
    EXPECT_TRUE(Shows("Loading track"));
    EXPECT_FALSE(Shows("cancel"));
    g_gameClock.gameMs += 1;
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
}

TEST_F(TrackRequestTest, ARequestForATrackOutsideTheTableChangesNothing) {
    TrackRequest request;
    std::strcpy(request.name, "../x");
    uint8_t packet[kTrackChangePacketSize];
    EncodeTrackRequest(request, packet);
    World* loaded = g_world;
    SendImmediateToHost(packet, sizeof packet);
    store.Receive(0, {});
    EXPECT_FALSE(g_netFrames.hostTrackChange);
    EXPECT_STREQ(g_settings.mapName, test::kTestTrackName);
    EXPECT_EQ(g_world, loaded);
}

TEST_F(TrackScreenTest, ATrackThatFailsToLoadLeavesNoWorldAndNoScreen) {
    // The file opens, then runs out while its objects are read.
    const std::string image = test::LoopTestWorld().WorldImage();
    folder.Write("data/wld/Harbour Ring.wld", image.substr(0, image.size() / 2));
    Open(false);
    Click("OK");
    for (int i = 0; i < 200 && parent.subScreen; ++i) Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_world, nullptr);
    EXPECT_FALSE(IsSelectedTrackLoading());
    EXPECT_GT(g_messageArea.lineCount, 0);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The layouts of the loaded configuration ("HA1"), written with their ages.
class TrackScreenLayouts : public TrackScreenTest {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        ASSERT_NE(LoadSelectedTrackToEnd(), nullptr);
        std::filesystem::create_directories(LayoutFolder());
        const auto now = std::filesystem::file_time_type::clock::now();
        for (const auto& [name, hoursOld] : {std::pair{"HA1_older", 2}, {"HA1_newer", 1}, {"HA2_other", 0}}) {
            ASSERT_TRUE(WriteEmptyLayout(LayoutPath(name).c_str()));
            std::filesystem::last_write_time(LayoutFolder() / (std::string(name) + ".lyt"),
                                             now - std::chrono::hours(hoursOld));
        }
    }
    std::filesystem::path LayoutFolder() const { return folder.Path() / "data" / "layout"; }
    std::vector<std::string> Listed(const TrackScreen& screen) const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < screen.layouts.count; ++i) names.emplace_back(screen.layouts.entries[static_cast<size_t>(i)].name);
        return names;
    }
};

TEST_F(TrackScreenLayouts, ListedNewestChosenClearedAndDeleted) {
    TrackScreen* screen = Open(true);
    // The default is written empty and never listed; the newest is chosen.
    ASSERT_TRUE(std::filesystem::exists(LayoutFolder() / "HA1_.lyt"));
    EXPECT_EQ(Listed(*screen), (std::vector<std::string>{"HA1_newer", "HA1_older"}));
    EXPECT_EQ(screen->layouts.selected, 0);
    EXPECT_TRUE(Shows("Delete"));

    // A row: copied over the default, the newest, and loaded into the world.
    Click("HA1_older");
    EXPECT_EQ(Listed(*screen).front(), "HA1_older");
    EXPECT_EQ(screen->layouts.selected, 0);
    EXPECT_STREQ(g_layout.name.data(), "HA1_older");

    // "Clear" writes the default empty and chooses none.
    Click("Clear");
    EXPECT_EQ(screen->layouts.selected, -1);
    EXPECT_EQ(std::filesystem::file_size(LayoutFolder() / "HA1_.lyt"), 12u);
    EXPECT_TRUE(Shows("Layout : none selected"));
    EXPECT_FALSE(Shows("Delete"));

    // "Delete" asks first; confirmed, the file goes.
    Click("HA1_newer");
    DeleteLayoutAction(screen, true);
    EXPECT_FALSE(std::filesystem::exists(LayoutFolder() / "HA1_newer.lyt"));
    EXPECT_EQ(Listed(*screen), (std::vector<std::string>{"HA1_older"}));
    EXPECT_TRUE(std::filesystem::exists(LayoutFolder() / "HA2_other.lyt"));
}

} // namespace
} // namespace qv
