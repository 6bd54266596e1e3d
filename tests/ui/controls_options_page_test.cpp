// The Controls page's key capture as the key dispatch feeds it (the key
// table entry held, the key function called, a frame, the key released): a
// letter is assigned and taken from the control that had it; a reserved key
// is refused with its text; a key that is neither (F5) leaves the capture
// waiting; Delete clears the key, Esc keeps it. With a wheel, the first
// controller button that changes is assigned, pedals on axes take none.
// The control type asks for a controller restart; the controllers found are
// named. A virtual wheel's button is assigned by pressing it. The rows each
// sub-tab lists.
#include "core/keys.h"
#include "core/main_window.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "platform/input.h"
#include "platform/input_virtual_devices.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/controls_options_page.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/driving_controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr int32_t kControlsPageF5 = 116;

class ControlsPage : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics_ = g_graphicsOn;
        savedSettings_ = g_settings;
        savedControls_ = g_drivingControls;
        savedTables_ = g_controllerTables;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        g_settings.controlType = 0;
        g_settings.steerKb = 0;
        ResetControlAssignments();
        test::OpenParentScreen(parent_, nullptr);
        page_ = CreateControlsOptionsPage(&parent_, 0);
        OpenSubScreen(&parent_, page_);
        Frame();
    }
    void TearDown() override {
        if (page_->subScreen != nullptr) page_->subScreen->key(page_->subScreen, kVkEnter);
        Frame();
        CloseScreen(page_);
        Frame();
        EXPECT_EQ(parent_.subScreen, nullptr);
        SetCurrentScreen(nullptr);
        g_keys.keyDown = {};
        g_graphicsOn = savedGraphics_;
        g_settings = savedSettings_;
        g_drivingControls = savedControls_;
        g_controllerTables = savedTables_;
    }
    void Frame() {
        ResetControlList();
        parent_.frame(&parent_);
    }
    const InterfaceControl* Shown(const std::string& text) const {
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (test::ShownText(g_controlList.controls[static_cast<size_t>(i)]) == text)
                return &g_controlList.controls[static_cast<size_t>(i)];
        return nullptr;
    }
    // The key button on the row of the control named `name`.
    void StartCapture(const std::string& name) {
        const InterfaceControl* label = Shown(name);
        ASSERT_NE(label, nullptr) << name;
        test::ClickAt(-0.5f, (label->y0 + label->y1) / 2);
        Frame();
        ASSERT_NE(Shown("Press key for : " + name + " (ESC - cancel / DEL - none)"), nullptr);
    }
    // A key held for a frame, as the window hands it over, then released.
    void HoldKey(int32_t code) {
        if (code < kKeyStateSize) g_keys.keyDown[static_cast<size_t>(code)] = 1;
        g_currentScreen->key(g_currentScreen, code);
        Frame();
        if (code < kKeyStateSize) g_keys.keyDown[static_cast<size_t>(code)] = 0;
        Frame();
    }
    static int32_t KeyOf(int32_t control) { return g_drivingControls.controls[static_cast<size_t>(control)].key; }

    test::GameFolder folder_;
    Screen parent_;
    Screen* page_ = nullptr;

private:
    int32_t savedGraphics_ = 0;
    ConfigSettings savedSettings_{};
    DrivingControls savedControls_{};
    ControllerTables savedTables_{};
};

TEST_F(ControlsPage, ALetterIsAssignedAndTakenFromTheControlThatHadIt) {
    AssignKey(CONTROL_HORN, 'K');
    StartCapture("Accelerate");
    HoldKey('K');
    EXPECT_EQ(KeyOf(CONTROL_THROTTLE), 'K');
    EXPECT_EQ(KeyOf(CONTROL_HORN), kNoInput);
    EXPECT_EQ(Shown("Press key for : Accelerate (ESC - cancel / DEL - none)"), nullptr);
    EXPECT_NE(Shown("K"), nullptr);
}

TEST_F(ControlsPage, ReservedKeysAreRefusedWithTheirTextAndOtherKeysPassedOver) {
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {{'T', "T - talk"}, {kVkComma, ", - less force"}, {kVkTab, "TAB - next car"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int32_t before = KeyOf(CONTROL_BRAKE);
        StartCapture("Brake");
        HoldKey(kControlsPageF5); // neither reserved nor assignable: still waiting
        ASSERT_NE(Shown("Press key for : Brake (ESC - cancel / DEL - none)"), nullptr);
        g_keys.keyDown[static_cast<size_t>(c.code)] = 1;
        g_currentScreen->key(g_currentScreen, c.code);
        Frame();
        g_keys.keyDown[static_cast<size_t>(c.code)] = 0;
        ASSERT_NE(page_->subScreen, nullptr) << "no message";
        Frame();
        EXPECT_TRUE(test::ListShows(c.text));
        page_->subScreen->key(page_->subScreen, kVkEnter);
        Frame();
        Frame();
        EXPECT_EQ(KeyOf(CONTROL_BRAKE), before);
        EXPECT_EQ(Shown("Press key for : Brake (ESC - cancel / DEL - none)"), nullptr);
    }
}

TEST_F(ControlsPage, DeleteClearsTheKeyAndEscKeepsIt) {
    const int32_t before = KeyOf(CONTROL_SHIFT_UP);
    ASSERT_NE(before, kNoInput);
    StartCapture("Shift Up");
    HoldKey(kVkEscape);
    EXPECT_EQ(KeyOf(CONTROL_SHIFT_UP), before);
    EXPECT_EQ(parent_.subScreen, page_) << "Esc that cancels a capture does not close the page";
    StartCapture("Shift Up");
    HoldKey(KEY_DELETE);
    EXPECT_EQ(KeyOf(CONTROL_SHIFT_UP), kNoInput);
    EXPECT_NE(Shown("[none]"), nullptr);
}

TEST_F(ControlsPage, WithAWheelTheFirstButtonThatChangesIsAssignedAndDeleteClearsIt) {
    g_settings.controlType = 1;
    g_drivingControls.pedalMode = PEDALS_COMBINED;
    g_controllerTables.buttonBytesInUse = 32;
    g_controllerTables.buttons = {};
    g_controllerTables.buttons[3] = 0x80; // held before the capture: no change
    AssignButton(CONTROL_HORN, 5);
    Frame();
    ASSERT_NE(Shown("Wheel buttons"), nullptr);
    const InterfaceControl* label = Shown("Shift Up");
    ASSERT_NE(label, nullptr);
    const float y = (label->y0 + label->y1) / 2;
    // The throttle read from the combined axis has no button to assign.
    const InterfaceControl* accelerate = Shown("Accelerate");
    ASSERT_NE(accelerate, nullptr);
    ASSERT_NE(Shown("-"), nullptr);
    EXPECT_EQ(accelerate->y0, Shown("-")->y0);

    test::ClickAt(0.0f, y);
    Frame();
    ASSERT_NE(Shown("Press button for : Shift Up (ESC - cancel / DEL - none)"), nullptr);
    g_controllerTables.buttons[5] = 0x80;
    Frame();
    EXPECT_EQ(g_drivingControls.controls[CONTROL_SHIFT_UP].button, 5);
    EXPECT_EQ(g_drivingControls.controls[CONTROL_HORN].button, kNoInput);
    EXPECT_EQ(g_drivingControls.functionButtonsHeld[0], 0x80) << "the new button sends no function key";
    EXPECT_NE(Shown("button 5"), nullptr);
    // The buttons held are listed, 5 with its control beside it.
    ASSERT_NE(Shown("3"), nullptr);
    ASSERT_NE(Shown("5"), nullptr);
    int32_t shiftUpTexts = 0;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        if (test::ShownText(c) == "Shift Up") {
            ++shiftUpTexts;
            if (c.x0 > 0.25f) {
                EXPECT_EQ(c.y0, Shown("5")->y0);
            }
        }
    }
    EXPECT_EQ(shiftUpTexts, 2);

    test::ClickAt(0.0f, y);
    Frame();
    HoldKey(KEY_DELETE);
    EXPECT_EQ(g_drivingControls.controls[CONTROL_SHIFT_UP].button, kNoInput);
}

// The same through the input service with a virtual SDL wheel: its name
// beside the control type, and its eighth button, pressed after a click on
// Shift Up's button, assigned there.
TEST_F(ControlsPage, AVirtualWheelsButtonIsAssignedByPressingIt) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::SetInputBackend(platform::INPUT_BACKEND_SDL);
    struct Restore {
        ~Restore() {
            ShutdownControllerInput();
            platform::DetachAllVirtualControllers();
            platform::SetInputBackend(platform::INPUT_BACKEND_NULL);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("SDL_AUDIODRIVER");
        }
    } restore;
    const int32_t wheel = platform::AttachVirtualController(platform::VIRTUAL_WHEEL, 3, 12, 0, "Test Wheel");
    ASSERT_GE(wheel, 0);
    ASSERT_EQ(InitControllerInput(), 0);
    platform::SetVirtualAxis(wheel, 0, 1000); // a wheel says nothing until an axis moves
    PollAllControllers();
    ASSERT_EQ(g_controllerTables.controllerCount, 1);
    g_settings.controlType = 1;
    Frame();
    EXPECT_NE(Shown("Test Wheel"), nullptr);
    const InterfaceControl* label = Shown("Shift Up");
    ASSERT_NE(label, nullptr);
    test::ClickAt(0.0f, (label->y0 + label->y1) / 2);
    Frame();
    ASSERT_NE(Shown("Press button for : Shift Up (ESC - cancel / DEL - none)"), nullptr);
    platform::SetVirtualButton(wheel, 7, true);
    PollAllControllers();
    Frame();
    const int32_t button = g_controllerTables.controllers[0].buttonOffset + 7;
    EXPECT_EQ(g_drivingControls.controls[CONTROL_SHIFT_UP].button, button);
    EXPECT_NE(Shown("button " + std::to_string(button)), nullptr);
}

TEST_F(ControlsPage, TheControlTypeRestartsTheControllersAndTheControllersAreNamed) {
    g_mainWindow.inputRestartRequest = 0;
    ASSERT_NE(Shown("wheel / joystick"), nullptr);
    test::ClickOn(*Shown("wheel / joystick"));
    Frame();
    EXPECT_EQ(g_settings.controlType, 1);
    EXPECT_EQ(g_mainWindow.inputRestartRequest, 1);
    EXPECT_NE(Shown("Axes / FF"), nullptr);
    g_mainWindow.inputRestartRequest = 0;

    struct Case {
        int32_t count;
        std::vector<std::string> lines;
    };
    const Case cases[] = {{0, {"No controllers detected"}},
                          {1, {"Test Wheel", "Steering wheel"}},
                          {3, {"3 controllers detected"}}};
    std::snprintf(g_controllerTables.controllers[0].name, sizeof g_controllerTables.controllers[0].name, "Test Wheel");
    g_controllerTables.controllers[0].kind = CONTROLLER_WHEEL;
    for (const Case& c : cases) {
        g_controllerTables.controllerCount = c.count;
        Frame();
        for (const std::string& line : c.lines) EXPECT_NE(Shown(line), nullptr) << c.count << ": " << line;
    }
}

TEST_F(ControlsPage, TheMouseAndKeyboardRowsFollowTheSteerMode) {
    struct Case {
        int32_t steerKb;
        std::vector<std::string> shown, hidden;
    };
    const Case cases[] = {
        {0, {"Steer centre reduction", "Button control rate"}, {"Steer rate", "Limit multiplier"}},
        {1, {"Steer rate", "Return rate", "Fast steer multiplier", "Slow steer multiplier", "Button control rate"},
         {"Steer centre reduction", "Limit multiplier"}},
        {2, {"Steer rate", "Limit multiplier"}, {"Steer centre reduction"}},
    };
    auto shows = [](const std::string& start) {
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (test::ShownText(g_controlList.controls[static_cast<size_t>(i)]).rfind(start, 0) == 0) return true;
        return false;
    };
    for (const Case& c : cases) {
        g_settings.steerKb = c.steerKb;
        Frame();
        for (const std::string& row : c.shown) EXPECT_TRUE(shows(row)) << c.steerKb << ": " << row;
        for (const std::string& row : c.hidden) EXPECT_FALSE(shows(row)) << c.steerKb << ": " << row;
    }
    // The cycle steps the mode on.
    ASSERT_NE(Shown("[keyboard - stabilised]"), nullptr);
    test::ClickOn(*Shown("[keyboard - stabilised]"));
    Frame();
    EXPECT_EQ(g_settings.steerKb, 0);
}

TEST_F(ControlsPage, EachSubTabListsItsControls) {
    // Mouse steering: no steering keys on the first tab; keyboard steering shows them.
    EXPECT_EQ(Shown("Steer Left"), nullptr);
    EXPECT_NE(Shown("Right View"), nullptr);
    EXPECT_EQ(Shown("Rear View"), nullptr);
    g_settings.steerKb = 1;
    Frame();
    EXPECT_NE(Shown("Steer Left"), nullptr);
    test::ClickOn(*Shown("Buttons 2"));
    Frame();
    EXPECT_NE(Shown("Rear View"), nullptr);
    EXPECT_NE(Shown("Zoom Out"), nullptr);
    EXPECT_EQ(Shown("Steer Left"), nullptr);
    // A wheel adds the function-key tabs and the axes.
    g_settings.controlType = 1;
    Frame();
    for (const char* tab : {"CTRL +", "ALT +", "Axes / FF"}) ASSERT_NE(Shown(tab), nullptr) << tab;
    test::ClickOn(*Shown("ALT +"));
    Frame();
    EXPECT_NE(Shown("ALT + F12"), nullptr);
}

} // namespace
} // namespace qv
