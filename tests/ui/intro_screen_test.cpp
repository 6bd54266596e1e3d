// The intro screen without graphics in a game folder holding the test world:
// which starts load the selected track, and the load running a slice per
// frame to its end before the entry screen follows with the track loaded;
// the skins it converts named in its status line, counted from 1.
#include "ui/intro_screen.h"

#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "platform/image.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_world.h"
#include "ui/selected_track.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

// Each case runs the intro without graphics from a normal start in a game
// folder of its own; the settings, the graphics switch and any pending
// replay are as they were afterwards, whatever the case asserted.
class IntroScreenTest : public testing::Test {
protected:
    IntroScreenTest() : savedGraphics_(g_graphicsOn), savedSettings_(g_settings) {
        g_graphicsOn = 0;
        g_startMode = START_NORMAL;
    }
    ~IntroScreenTest() override {
        g_pendingReplay.kind = PENDING_NONE;
        g_settings = savedSettings_;
        g_graphicsOn = savedGraphics_;
    }

    // Closes the screen the intro handed over and runs its last frame.
    static void CloseNextScreen(Screen* screen) {
        CloseScreen(screen);
        screen->frame(screen);
        SetCurrentScreen(nullptr);
    }

    test::GameFolder folder_;

private:
    const int32_t savedGraphics_;
    const ConfigSettings savedSettings_;
};

TEST_F(IntroScreenTest, LoadsTheSelectedTrackUnlessTheStartNeedsNoneAndItIsNoFirstRun) {
    struct Case {
        int32_t welcomeZ, editorOptions, pendingReplay;
        bool loads;
    };
    const Case cases[] = {
        {0, 0, PENDING_NONE, true},
        {0, kEditorNoIntroTrack, PENDING_NONE, false},
        {1, kEditorNoIntroTrack, PENDING_NONE, true}, // a first run always loads
        {0, 0, PENDING_SINGLE_REPLAY, false},
        {1, 0, PENDING_SINGLE_REPLAY, true}, // and drops the replay
    };
    test::LoopTestWorld(true).WriteFiles(folder_);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Welcome Z " << c.welcomeZ << ", Editor Options " << c.editorOptions
                                        << ", replay " << c.pendingReplay);
        CopyStringPadded(g_settings.mapName, test::kTestTrackName, sizeof g_settings.mapName);
        g_settings.config = 2;
        g_settings.welcomeZ = c.welcomeZ;
        g_settings.editorOptions = c.editorOptions;
        g_settings.localSkinsDds = 0;
        g_pendingReplay.kind = c.pendingReplay;

        Screen* screen = CreateIntroScreen();
        Screen* const intro = screen;
        EXPECT_EQ(IsSelectedTrackLoading(), c.loads);
        int frames = 0;
        while (screen == intro && frames < 1000) {
            screen = screen->frame(screen);
            ++frames;
        }
        ASSERT_NE(screen, intro) << "the intro never ended";
        ASSERT_NE(screen, nullptr);
        EXPECT_STREQ(screen->name, "entry");
        if (c.loads) {
            ASSERT_NE(g_world, nullptr);
            EXPECT_TRUE(g_world->IsLoaded());
            EXPECT_STREQ(g_world->trackName.data(), test::kTestTrackName);
            EXPECT_EQ(g_world->configuration, 2);
            EXPECT_EQ(g_pendingReplay.kind, PENDING_NONE);
        } else {
            EXPECT_EQ(g_world, nullptr);
            EXPECT_EQ(g_pendingReplay.kind, c.pendingReplay);
        }
        CloseScreen(screen);
        EXPECT_EQ(screen->frame(screen), nullptr); // no credits without graphics
        EXPECT_EQ(g_world, nullptr);
        SetCurrentScreen(nullptr);
    }
}

TEST_F(IntroScreenTest, ATrackThatDoesNotOpenLeavesNoWorldAndTheEntryScreenFollows) {
    // The game folder holds no track files.
    CopyStringPadded(g_settings.mapName, test::kTestTrackName, sizeof g_settings.mapName);
    g_settings.welcomeZ = 1;
    Screen* screen = CreateIntroScreen();
    Screen* const intro = screen;
    for (int frames = 0; screen == intro && frames < 100; ++frames) screen = screen->frame(screen);
    ASSERT_NE(screen, intro);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(g_world, nullptr);
    CloseNextScreen(screen);
}

TEST_F(IntroScreenTest, NumbersTheSkinsItConvertsFromOne) {
    std::filesystem::create_directories(folder_ / "data/skins");
    for (const char* name : {"FIRST", "SECOND"}) {
        platform::Image picture{8, 8, std::vector<uint8_t>(8 * 8 * 3, 200)};
        ASSERT_TRUE(platform::SaveJpegFile(folder_ / (std::string("data/skins/") + name + ".jpg"), picture, 90));
    }
    g_settings.welcomeZ = 0;
    g_settings.editorOptions = kEditorNoIntroTrack;
    g_settings.localSkinsDds = 1;
    Screen* screen = CreateIntroScreen();
    Screen* const intro = screen;
    std::vector<std::string> statuses;
    for (int frames = 0; screen == intro && frames < 100; ++frames) {
        screen = screen->frame(screen);
        if (screen == intro && !IntroStatusText(*intro).empty()) statuses.push_back(IntroStatusText(*intro));
    }
    // The skins come in the folder's order: each is named once, counted from 1.
    ASSERT_EQ(statuses.size(), 2u);
    const std::string first = "Converting skin 1 of 2 : ", second = "Converting skin 2 of 2 : ";
    EXPECT_TRUE(statuses[0].starts_with(first)) << statuses[0];
    EXPECT_TRUE(statuses[1].starts_with(second)) << statuses[1];
    EXPECT_NE(statuses[0].substr(first.size()), statuses[1].substr(second.size()));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "data/skins_dds/FIRST.dds"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "data/skins_dds/SECOND.dds"));
    ASSERT_NE(screen, nullptr);
    CloseNextScreen(screen);
}

} // namespace
} // namespace qv
