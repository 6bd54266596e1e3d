// The first run in a fresh game folder, driven by clicks on its buttons: the
// steps in their order with the buttons each shows, "back" and "agree"
// between the agreement and the garage (which no key closes), GO opening the entry screen with the
// settings, controls and calibration written and "Welcome Z " off; "exit" on
// either of the first two steps showing the credits with nothing written.
#include "core/car_catalogue.h"
#include "gfx/graphics_engine.h"
#include "core/keys.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "race/driver_profile.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/first_run_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string FirstRunFileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FirstRunTest : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics_ = g_graphicsOn;
        savedSettings_ = g_settings;
        savedProfile_ = g_driverProfile;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        g_driverProfile = {};
        g_settings.welcomeZ = 1;
        CopyStringPadded(g_settings.plyName, "Newcomer", sizeof g_settings.plyName);
        CopyStringPadded(g_settings.selectedCar, CarCatalogue()[0].fullName, sizeof g_settings.selectedCar);
        fs::create_directories("data/misc");
        screen_ = CreateFirstRunScreen(nullptr);
        Frame();
    }
    void TearDown() override {
        // Whatever followed the sequence closes; the credits end in null.
        for (int frame = 0; screen_ != nullptr && frame < 8; ++frame) {
            if (screen_->alive) CloseScreen(screen_);
            Frame();
        }
        EXPECT_EQ(screen_, nullptr);
        SetCurrentScreen(nullptr);
        ResetControlList();
        g_graphicsOn = savedGraphics_;
        g_settings = savedSettings_;
        g_driverProfile = savedProfile_;
    }
    // A pass of the main loop: a new frame, whatever the last one met.
    void Frame() {
        ClearFrameStarted();
        ResetControlList();
        screen_ = screen_->frame(screen_);
    }
    // The sequence's own button showing `text`.
    const InterfaceControl* Button(const std::string& text) const {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.owner == screen_ && test::ShownText(c) == text) return &c;
        }
        return nullptr;
    }
    // Clicks the button and runs the frames that close the step and open the next.
    void Click(const std::string& text) {
        const InterfaceControl* button = Button(text);
        ASSERT_NE(button, nullptr) << "no button " << text;
        test::ClickOn(*button);
        for (int frame = 0; frame < 3; ++frame) Frame();
    }
    void ExpectStep(int32_t step, const char* back, const char* forward) {
        ASSERT_NE(screen_, nullptr);
        ASSERT_EQ(screen_->name, nullptr) << "the sequence ended in " << screen_->name;
        EXPECT_EQ(FirstRunScreenStep(*screen_), step);
        EXPECT_NE(Button(back), nullptr) << back;
        EXPECT_NE(Button(forward), nullptr) << forward;
    }

    test::GameFolder folder_;
    Screen* screen_ = nullptr;

private:
    int32_t savedGraphics_ = 0;
    ConfigSettings savedSettings_{};
    DriverProfile savedProfile_{};
};

TEST_F(FirstRunTest, GoesThroughEveryStepToTheEntryScreenAndWritesTheSettings) {
    ExpectStep(FIRST_RUN_DRIVER, "exit", "next");
    EXPECT_TRUE(test::ListShows("Welcome to Quivra"));
    Click("next");
    ExpectStep(FIRST_RUN_AGREEMENT, "exit", "agree");
    EXPECT_TRUE(test::ListShows("Agreement"));
    Click("agree");
    ExpectStep(FIRST_RUN_GARAGE, "back", "next");
    // The sequence's buttons stand for the garage's OK, and its keys close nothing.
    EXPECT_FALSE(test::ListShows("OK"));
    g_currentScreen->key(g_currentScreen, kVkEscape);
    Frame();
    Frame();
    ExpectStep(FIRST_RUN_GARAGE, "back", "next");
    Click("back");
    ExpectStep(FIRST_RUN_AGREEMENT, "exit", "agree");
    Click("agree");
    Click("next");
    ExpectStep(FIRST_RUN_CONTROLS, "back", "next");
    EXPECT_TRUE(test::ListShows("Options - Controls"));
    Click("next");
    ExpectStep(FIRST_RUN_TIPS, "back", "GO");
    EXPECT_TRUE(test::ListShows("5 Tips"));
    // The garage writes the settings as it closes, still with the first run to come.
    EXPECT_NE(FirstRunFileText("cfg.txt").find("Welcome Z 1\n"), std::string::npos);

    Click("GO");
    ASSERT_NE(screen_, nullptr);
    EXPECT_STREQ(screen_->name, "entry");
    EXPECT_EQ(g_settings.welcomeZ, 0);
    EXPECT_NE(FirstRunFileText("cfg.txt").find("Welcome Z 0\n"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file("data/misc/cfg.clb"));
    EXPECT_TRUE(fs::is_regular_file("data/misc/Newcomer.ply"));
}

TEST_F(FirstRunTest, ExitOnTheDriverPageOrTheAgreementShowsTheCreditsAndWritesNothing) {
    for (bool fromAgreement : {false, true}) {
        SCOPED_TRACE(fromAgreement ? "from the agreement" : "from the driver page");
        if (fromAgreement) {
            g_settings.welcomeZ = 1;
            screen_ = CreateFirstRunScreen(nullptr);
            Frame();
            Click("next");
            ExpectStep(FIRST_RUN_AGREEMENT, "exit", "agree");
        }
        Click("exit");
        ASSERT_NE(screen_, nullptr);
        EXPECT_STREQ(screen_->name, "credits");
        EXPECT_EQ(g_settings.welcomeZ, 1);
        EXPECT_FALSE(fs::exists("cfg.txt"));
        CloseScreen(screen_);
        Frame();
        EXPECT_EQ(screen_, nullptr);
    }
}

} // namespace
} // namespace qv
