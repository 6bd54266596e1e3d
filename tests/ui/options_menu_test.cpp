// The options menu as a screen over a parent: the page it opens on, the tab
// bar (pages still to come are seen and not clicked), a click on the shown
// tab that rebuilds nothing, no tabs while the page has a dialog open, and
// OK or Esc on a page leaving the whole menu; the arrows' stepping over
// pages that cannot be shown; the Audio page's rows changing their settings
// at once; every row of the Audio, Display and Graphics pages clicked, and
// what it changed read back by a fresh start.
#include "core/keys.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "net/multiplayer_state.h"
#include "platform/audio.h"
#include "sound/sound_device.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/audio_options_page.h"
#include "ui/control_list.h"
#include "ui/options_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

class OptionsMenu : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        savedSettings = g_settings;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        ClearFrameStarted(); // as a main-loop pass starts: an earlier test may have left its frame lost
        test::OpenParentScreen(parent, nullptr);
    }
    void TearDown() override {
        // A menu still open is left with Esc on its page, as a person leaves it.
        for (int frame = 0; frame < 6 && parent.subScreen != nullptr; ++frame) {
            if (frame == 0 && g_currentScreen != nullptr) g_currentScreen->key(g_currentScreen, kVkEscape);
            Frame();
        }
        EXPECT_EQ(parent.subScreen, nullptr);
        SetCurrentScreen(nullptr); // the parent goes with the fixture
        g_graphicsOn = savedGraphics;
        g_settings = savedSettings;
        g_multiplayer = {};
    }
    void Frame() {
        ResetControlList();
        parent.frame(&parent);
    }
    const InterfaceControl* Find(const std::string& text) const { return test::FindShown(text); }
    bool Clickable(const std::string& text) const {
        const InterfaceControl* c = Find(text);
        return c != nullptr && c->owner != nullptr && c->callback != nullptr;
    }
    void Open() {
        OpenSubScreen(&parent, OpenOptionsMenu(&parent, 0));
        Frame();
    }
    test::GameFolder folder; // closing a page saves the settings
    Screen parent;
    int32_t savedGraphics = 0;
    ConfigSettings savedSettings{};
};

TEST_F(OptionsMenu, ArrowsStepOnlyToPagesThatCanBeShown) {
    for (const bool playback : {false, true}) {
        for (int32_t page = 1; page <= kOptionsPageCount; ++page) {
            for (const bool forward : {false, true}) {
                const int32_t next = StepOptionsPageNumber(page, forward, playback);
                ASSERT_TRUE(OptionsPageAvailable(next, playback)) << page << " " << forward;
                // Every page stepped over is one that cannot be shown.
                for (int32_t p = page;;) {
                    p = forward ? (p % kOptionsPageCount) + 1 : (p + kOptionsPageCount - 2) % kOptionsPageCount + 1;
                    if (p == next) break;
                    EXPECT_FALSE(OptionsPageAvailable(p, playback)) << page << " -> " << next << " over " << p;
                }
            }
        }
    }
    // No page outside 1..9, and Driver and Controls not during replay playback.
    for (const int32_t page : {0, 10}) EXPECT_FALSE(OptionsPageAvailable(page, false));
    EXPECT_TRUE(OptionsPageAvailable(OPTIONS_MISC, false));
    EXPECT_FALSE(OptionsPageAvailable(OPTIONS_DRIVER, true));
    EXPECT_FALSE(OptionsPageAvailable(OPTIONS_CONTROLS, true));
    EXPECT_TRUE(OptionsPageAvailable(OPTIONS_AUDIO, true));
}

TEST_F(OptionsMenu, OpensOnAShowablePageWithItsTabsAndLeavesWholeOnEsc) {
    // A stored page that cannot be shown (Controls during a replay) opens Audio and is stored so.
    for (const bool replay : {false, true}) {
        g_multiplayer.replayPlaying = replay;
        g_settings.options = replay ? OPTIONS_CONTROLS : OPTIONS_AUDIO;
        Open();
        EXPECT_EQ(g_settings.options, OPTIONS_AUDIO);
        EXPECT_EQ(g_currentOptionsPage, OPTIONS_AUDIO);
        EXPECT_TRUE(test::ListShows("Options - Audio"));
        // Driver and Controls are not drawn during replay playback; Misc moves up to close the gap.
        EXPECT_EQ(Find("Driver") != nullptr, !g_multiplayer.replayPlaying);
        EXPECT_TRUE(Clickable("Audio"));
        EXPECT_TRUE(Clickable("Misc"));
        ASSERT_NE(Find("Misc"), nullptr);
        EXPECT_FLOAT_EQ(Find("Misc")->y0, g_multiplayer.replayPlaying ? 0.0f : 0.25f);

        // Esc on the page: the page closes and saves, then the menu; two frames later nothing is left.
        g_currentScreen->key(g_currentScreen, kVkEscape);
        Frame();
        Frame();
        EXPECT_EQ(parent.subScreen, nullptr);
        EXPECT_EQ(g_currentScreen, &parent);
        EXPECT_EQ(g_currentOptionsPage, OPTIONS_NONE);
    }
}

TEST_F(OptionsMenu, TheShownTabRebuildsNothingAndADialogHidesTheTabs) {
    Open();
    Screen* menu = parent.subScreen;
    Screen* page = menu->subScreen;
    ASSERT_NE(page, nullptr);
    test::ClickOn(*Find("Audio"));
    Frame();
    Frame();
    EXPECT_EQ(menu->subScreen, page) << "the shown page was not rebuilt";
    ASSERT_NE(Find("OK"), nullptr);

    // The page's own dialog (choosing a music file): no tabs until it closes.
    test::ClickOn(*Find("Select"));
    Frame();
    ASSERT_NE(page->subScreen, nullptr);
    EXPECT_EQ(Find("Audio"), nullptr);
    EXPECT_EQ(Find("Screen"), nullptr);
    g_currentScreen->key(g_currentScreen, kVkEscape);
    Frame();
    Frame();
    EXPECT_EQ(page->subScreen, nullptr);
    ASSERT_NE(Find("OK"), nullptr);

    // OK closes the whole menu.
    test::ClickOn(*Find("OK"));
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_currentOptionsPage, OPTIONS_NONE);
}

TEST_F(OptionsMenu, AudioRowsChangeTheirSettingsAtOnce) {
    g_settings.options = OPTIONS_AUDIO;
    g_settings.musicSetup = 1;
    g_settings.musicGame = 0;
    g_settings.carVolume = 15;
    Open();
    // The three music rows read "[on]", "[off]", "[off]": the first click turns setup music off.
    test::ClickOn(*Find("[on]"));
    Frame();
    EXPECT_EQ(g_settings.musicSetup, 0);
    EXPECT_FALSE(test::ListShows("[on]"));
    // The car volume's minus button, right button: ten steps of 0.1 down, shown in the label at once.
    const InterfaceControl* minus = nullptr;
    for (int32_t i = 0; i < g_controlList.count && minus == nullptr; ++i)
        if (g_controlList.controls[static_cast<size_t>(i)].kind == CTL_FLOAT_MINUS)
            minus = &g_controlList.controls[static_cast<size_t>(i)];
    ASSERT_NE(minus, nullptr);
    test::ClickOn(*minus, 2);
    Frame();
    EXPECT_NEAR(g_settings.carVolume, 14.0f, 1e-4f);
    EXPECT_TRUE(test::ListShows("Car sound volume (14.0) :"));
}

TEST_F(OptionsMenu, DisplayRowsChangeTheDisplayAtOnceWithinTheirLimits) {
    g_settings.options = OPTIONS_DISPLAY;
    g_settings.showFps = 1;
    g_settings.screenFlags = 0;
    Open();
    ASSERT_TRUE(test::ListShows("Options - Display"));
    test::ClickOn(*Find("right")); // the frame rate's row comes first
    Frame();
    EXPECT_EQ(g_settings.showFps, 2);
    test::ClickOn(*Find("[no]")); // rotate small map
    Frame();
    EXPECT_EQ(g_settings.screenFlags, 0x40000);

    // The dashboards' colour sliders: MHA's and OCO's components reach 128, TA2's and ORO's 255.
    std::vector<int32_t> maxima;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        if (c.kind == CTL_BYTE_SLIDER) maxima.push_back(c.param.As<int32_t>());
    }
    ASSERT_EQ(maxima.size(), 7u * 3u);
    EXPECT_EQ(std::vector<int32_t>(maxima.begin() + 9, maxima.end()),
              (std::vector<int32_t>{128, 128, 128, 255, 255, 255, 255, 255, 255, 128, 128, 128}));
    EXPECT_TRUE(test::ListShows("MHA dashboard :"));
    EXPECT_TRUE(test::ListShows("OCO dashboard :"));
}

// The interface sounds are made again at their new volume once, 8 frames
// after the slider last moved: each making is seen here as the test output's
// refusal to create the buffer, which the sound reports in a line.
TEST_F(OptionsMenu, TheInterfaceSoundsAreRebuiltOnce8FramesAfterTheVolumeLastChanged) {
    platform::SetAudioBackendChoice({platform::AUDIO_BACKEND_TEST, false, ""});
    platform::AudioTestReset();
    g_soundDevice.samples[0].data.assign(300, 1000);
    ASSERT_NE(StartSound(), SOUND_OFF);
    platform::AudioTestInjectFailure(platform::AUDIOOP_CREATE, platform::AUDIOBUF_INTERFACE,
                                     platform::AUDIO_ERROR_INJECTED);
    g_messageArea = {};
    g_settings.options = OPTIONS_AUDIO;
    g_settings.beepsVolume = 10;
    Open();
    const auto interfaceMinus = [&] {
        int32_t minusButtons = 0;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.kind == CTL_FLOAT_MINUS && ++minusButtons == 6) return c; // the sixth slider
        }
        return InterfaceControl{};
    };
    // Three changes two frames apart, as a drag makes them.
    for (int32_t change = 0; change < 3; ++change) {
        test::ClickOn(interfaceMinus());
        Frame();
        Frame();
    }
    EXPECT_NEAR(g_settings.beepsVolume, 9.7f, 1e-4f);
    EXPECT_FLOAT_EQ(g_soundDevice.interfaceVolume, VolumeGain(9.7f)) << "the volume applies at once";
    for (int32_t frame = 2; frame < kInterfaceSoundRebuildFrames - 1; ++frame) Frame();
    EXPECT_EQ(g_messageArea.lineCount, 0) << "rebuilt 7 frames after the last change";
    Frame();
    EXPECT_EQ(g_messageArea.lineCount, 1) << "not rebuilt at the 8th frame after it";
    for (int32_t frame = 0; frame < 20; ++frame) Frame();
    EXPECT_EQ(g_messageArea.lineCount, 1) << "rebuilt more than once";
    StopSound();
    g_soundDevice.samples[0].data.clear();
    platform::AudioTestReset();
    g_messageArea = {};
}

// cfg.txt as the settings held now would write it.
std::string ConfigText() {
    EXPECT_TRUE(WriteConfigFile(false));
    std::ifstream file("cfg.txt");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every row of the pages kept in cfg.txt, driven as a person clicks: each of
// the page's clickable controls between the title and OK in turn (a dialog it opens is
// left with Esc). A row whose controls change no setting is named, unless
// its table entry says why it may not; what the clicks left is what a fresh
// start reads back from the file the closing wrote.
TEST_F(OptionsMenu, EveryRowOfTheSettingsPagesChangesItsSettingAndIsReadBackTheSame) {
    struct PageRows {
        int32_t page;
        const char* title;
        std::set<std::string> inert; // rows whose clicks rightly write nothing to cfg.txt
    };
    const PageRows pages[] = {
        {OPTIONS_AUDIO, "Options - Audio", {"[None playing]"}}, // Skip and Select act on the music, not a setting
        {OPTIONS_DISPLAY, "Options - Display", {}},
        {OPTIONS_GRAPHICS, "Options - Graphics", {}},
    };
    for (const PageRows& rows : pages) {
        SCOPED_TRACE(rows.title);
        ReadConfigFile(); // as a start finds them: every value in the form it is read back in
        WriteConfigFile(false);
        ReadConfigFile();
        g_settings.options = rows.page;
        Open();
        ASSERT_TRUE(test::ListShows(rows.title));
        Screen* page = g_currentScreen;
        const InterfaceControl* title = Find(rows.title);
        const InterfaceControl* ok = Find("OK");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(ok, nullptr);
        const float top = title->y1, bottom = ok->y0;
        struct Target {
            uint8_t kind;
            float x0, y0;
            std::string row; // the label beside it, or its own text
        };
        std::vector<Target> targets;
        std::vector<const InterfaceControl*> labels;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.y0 >= top && c.y0 < bottom && c.callback == nullptr && !test::ShownText(c).empty())
                labels.push_back(&c);
        }
        const auto rowOf = [&](const InterfaceControl& c) {
            for (const InterfaceControl* label : labels)
                if (label->x1 <= c.x0 + 0.01f && std::abs(label->y0 - c.y0) < 0.02f) return test::ShownText(*label);
            return test::ShownText(c);
        };
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.y0 < top || c.y0 >= bottom) continue;
            // The tabs and arrows are the menu's; unavailable choices have no owner; help
            // buttons show a text. Slider rows are clicked on their plus and minus buttons;
            // the colour rows' sliders, which only a drag moves, are left out.
            if (c.owner == page && c.kind != CTL_HELP_BUTTON &&
                (c.callback != nullptr || c.kind == CTL_FLOAT_PLUS || c.kind == CTL_FLOAT_MINUS))
                targets.push_back({c.kind, c.x0, c.y0, rowOf(c)});
        }
        // Bottom up: the texture rows' rebuild comes last.
        std::map<std::string, bool> changedRows;
        for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
            const InterfaceControl* control = nullptr;
            for (int32_t i = 0; i < g_controlList.count && control == nullptr; ++i) {
                const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
                if (c.kind == target->kind && c.x0 == target->x0 && c.y0 == target->y0) control = &c;
            }
            if (control == nullptr) {
                ADD_FAILURE() << "the row '" << target->row << "' lost a control";
                continue;
            }
            const std::string before = ConfigText();
            const std::string clicked = test::ShownText(*control);
            test::ClickOn(*control);
            Frame();
            for (int32_t tries = 0; tries < 4 && g_currentScreen != page; ++tries) {
                g_currentScreen->key(g_currentScreen, kVkEscape);
                Frame();
                Frame();
            }
            ASSERT_EQ(g_currentScreen, page) << "'" << clicked << "' on the row '" << target->row << "' left "
                                             << (g_currentScreen != nullptr && g_currentScreen->name != nullptr
                                                     ? g_currentScreen->name
                                                     : "a screen without a name")
                                             << " open";
            // A rebuild of the graphics marks the frame lost; a device would come back for the next.
            g_noDrawThisFrame = 0;
            ClearFrameStarted();
            Frame();
            changedRows[target->row] = changedRows[target->row] || ConfigText() != before;
        }
        for (const auto& [row, changed] : changedRows)
            EXPECT_TRUE(changed || rows.inert.count(row) != 0) << "the row '" << row << "' changed nothing";
        page->key(page, kVkEscape);
        for (int32_t frame = 0; frame < 4 && parent.subScreen != nullptr; ++frame) Frame();
        ASSERT_EQ(parent.subScreen, nullptr);
        std::ifstream file("cfg.txt");
        std::ostringstream written;
        written << file.rdbuf();
        ReadConfigFile();
        EXPECT_EQ(ConfigText(), written.str()) << "a fresh start reads back another setting";
    }
}

TEST(MusicFileFormat, OnlyTheNamesPlaceTakesAName) {
    EXPECT_EQ(MusicFileFormat("data\\ogg"), "data\\ogg\\%s.ogg");
    EXPECT_EQ(MusicFileFormat("my%sdir"), "my%%sdir\\%s.ogg");
}

} // namespace
} // namespace qv
