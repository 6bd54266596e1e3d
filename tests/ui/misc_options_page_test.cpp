// The Misc page: the maximum frame rate's steps (through the table, then a
// millisecond at a time, never the wrong way from a time between entries),
// its stepper inert while the in-game limit is off, and the high-resolution
// skin choice that waits for the help's OK and is taken back without it, and
// the path-update choice reaching the cars of a running race.
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "race/race_state.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/help_screen.h"
#include "ui/misc_options_page.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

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
        for (int frame = 0; frame < 4 && parent.subScreen != nullptr; ++frame) {
            Screen* last = &parent;
            while (last->subScreen != nullptr) last = last->subScreen;
            CloseScreen(last);
            Frame();
        }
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

} // namespace
} // namespace qv
