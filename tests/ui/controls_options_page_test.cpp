// The Controls page's key capture as the key dispatch feeds it (the key
// table entry held, the key function called, a frame, the key released): a
// letter is assigned and taken from the control that had it; a reserved key
// is refused with its text; a key that is neither (F5) leaves the capture
// waiting; Delete clears the key, Esc keeps it. With a wheel, the first
// controller button that changes is assigned, pedals on axes take none.
// The control type asks for a controller restart; the controllers found are
// named. A virtual wheel's button is assigned by pressing it. The rows each
// sub-tab lists. The axes panel: an axis assigned by a click on its function
// and then on the axis (a virtual wheel's too), inverted, cleared; the pedal
// setting clears the pedal buttons and hides functions; recalibration and
// the lock written to the calibration file; "C" centring a range; the mouse
// factors' bounds.
#include "core/function_key_texts.h"
#include "core/keys.h"
#include "core/main_window.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "net/store_ring.h"
#include "platform/input.h"
#include "platform/input_virtual_devices.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "tests/support/game_folder.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"
#include "tests/support/screen_clicks.h"
#include "tests/support/store_loop.h"
#include "ui/control_list.h"
#include "ui/controls_options_page.h"
#include "ui/steering_meters.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/driving_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        savedOptions_ = g_controllerOptions;
        savedProfile_ = g_driverProfile;
        savedTexts_ = g_functionKeyTexts;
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
        g_controllerOptions = savedOptions_;
        g_driverProfile = savedProfile_;
        g_functionKeyTexts = savedTexts_;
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
    static int32_t KeyOf(int32_t control) {
        return g_drivingControls.controls[static_cast<size_t>(control)].key;
    }

    test::GameFolder folder_;
    Screen parent_;
    Screen* page_ = nullptr;

private:
    int32_t savedGraphics_ = 0;
    ConfigSettings savedSettings_{};
    DrivingControls savedControls_{};
    ControllerTables savedTables_{};
    ControllerOptions savedOptions_{};
    DriverProfile savedProfile_{};
    std::array<FunctionKeyText, kFunctionKeyTextCount> savedTexts_{};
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

// The input service on SDL with one virtual wheel (3 axes, 12 buttons)
// attached, all of it put back when the test ends.
struct VirtualWheelInput {
    VirtualWheelInput() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::SetInputBackend(platform::INPUT_BACKEND_SDL);
        wheel = platform::AttachVirtualController(platform::VIRTUAL_WHEEL, 3, 12, 0, "Test Wheel");
    }
    ~VirtualWheelInput() {
        ShutdownControllerInput();
        platform::DetachAllVirtualControllers();
        platform::SetInputBackend(platform::INPUT_BACKEND_NULL);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }
    VirtualWheelInput(const VirtualWheelInput&) = delete;
    VirtualWheelInput& operator=(const VirtualWheelInput&) = delete;
    int32_t wheel = -1;
};

// The same through the input service with a virtual SDL wheel: its name
// beside the control type, and its eighth button, pressed after a click on
// Shift Up's button, assigned there.
TEST_F(ControlsPage, AVirtualWheelsButtonIsAssignedByPressingIt) {
    const VirtualWheelInput input;
    const int32_t wheel = input.wheel;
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
    std::snprintf(g_controllerTables.controllers[0].name, sizeof g_controllerTables.controllers[0].name,
                  "Test Wheel");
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
        {1,
         {"Steer rate", "Return rate", "Fast steer multiplier", "Slow steer multiplier",
          "Button control rate"},
         {"Steer centre reduction", "Limit multiplier"}},
        {2, {"Steer rate", "Limit multiplier"}, {"Steer centre reduction"}},
    };
    auto shows = [](const std::string& start) {
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (test::ShownText(g_controlList.controls[static_cast<size_t>(i)]).rfind(start, 0) == 0)
                return true;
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

// With a wheel, the axes tab over two axis records (X and Z).
class ControlsAxesPanel : public ControlsPage {
protected:
    void SetUp() override {
        ControlsPage::SetUp();
        g_settings.controlType = 1;
        g_drivingControls.pedalMode = PEDALS_COMBINED;
        g_controllerTables.axisCount = 2;
        g_controllerTables.axes[0] = {0, 0, -1000, 1000, 1};
        g_controllerTables.axes[1] = {2, 0, -1000, 1000, 1};
        Frame();
        ASSERT_NE(Shown("Axes / FF"), nullptr);
        test::ClickOn(*Shown("Axes / FF"));
        Frame();
        ASSERT_NE(Shown("Select function to assign axis"), nullptr);
    }
    void Click(const std::string& text, int32_t button = 1) {
        const InterfaceControl* control = Shown(text);
        ASSERT_NE(control, nullptr) << text;
        test::ClickOn(*control, button);
        Frame();
    }
    static const AxisAssignment& AxisOf(int32_t function) {
        return g_drivingControls.axes[static_cast<size_t>(function)];
    }
};

TEST_F(ControlsAxesPanel, AnAxisIsAssignedByClickingTheFunctionThenTheAxisAndDeleteClearsIt) {
    AssignAxis(AXIS_LOOK_H, 1);
    const DrivingControls before = g_drivingControls;
    // Axes take no click while no function waits.
    Click("Z axis");
    for (int32_t f = 0; f < kAxisFunctionCount; ++f)
        EXPECT_EQ(AxisOf(f).axis, before.axes[static_cast<size_t>(f)].axis);

    Click("Steer");
    ASSERT_NE(Shown("Select axis for : Steer (ESC - cancel / DEL - none)"), nullptr);
    EXPECT_EQ(Shown("Select function to assign axis"), nullptr);
    Click("Z axis");
    EXPECT_EQ(AxisOf(AXIS_STEER).axis, 1);
    EXPECT_EQ(AxisOf(AXIS_LOOK_H).axis, kNoInput) << "the axis is taken from the function that had it";
    EXPECT_NE(Shown("axis 1"), nullptr);
    EXPECT_EQ(Shown("Select axis for : Steer (ESC - cancel / DEL - none)"), nullptr);

    Click("Look Pitch");
    Click("Mouse Y");
    EXPECT_EQ(AxisOf(AXIS_LOOK_P).axis, kMouseAxisY);
    EXPECT_NE(Shown("Mouse Y"), nullptr);

    // Esc cancels and keeps the page; Delete clears.
    Click("Steer");
    HoldKey(kVkEscape);
    EXPECT_EQ(AxisOf(AXIS_STEER).axis, 1);
    EXPECT_EQ(parent_.subScreen, page_);
    Click("Steer");
    HoldKey(KEY_DELETE);
    EXPECT_EQ(AxisOf(AXIS_STEER).axis, kNoInput);
    // Another tab cancels a waiting function.
    Click("Look Roll");
    Click("Buttons 1");
    Click("Axes / FF");
    EXPECT_NE(Shown("Select function to assign axis"), nullptr);
}

TEST_F(ControlsAxesPanel, InvertToggles) {
    g_drivingControls.axes[AXIS_LOOK_H].invert = 0;
    Frame();
    // The functions are listed in order: Look Heading's invert is on its row.
    const InterfaceControl* name = Shown("Look Heading");
    ASSERT_NE(name, nullptr);
    for (int32_t expected : {1, 0}) {
        const InterfaceControl* invert = nullptr;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.y0 == name->y0 && test::ShownText(c).rfind("invert ", 0) == 0) invert = &c;
        }
        ASSERT_NE(invert, nullptr);
        test::ClickOn(*invert);
        Frame();
        EXPECT_EQ(AxisOf(AXIS_LOOK_H).invert, expected);
    }
}

TEST_F(ControlsAxesPanel, ThePedalSettingClearsThePedalButtonsAndHidesTheirFunctions) {
    struct Case {
        const char* choice;
        int32_t mode;
        std::vector<std::string> shown, hidden;
        bool buttonsCleared;
    };
    const Case cases[] = {
        {"separate", PEDALS_SEPARATE, {"Throttle", "Brake"}, {"Thr / Brk Combined"}, true},
        {"buttons", PEDALS_KEYS, {}, {"Throttle", "Brake", "Thr / Brk Combined"}, false},
        {"combined", PEDALS_COMBINED, {"Thr / Brk Combined"}, {"Throttle", "Brake"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        AssignButton(CONTROL_THROTTLE, 4);
        AssignButton(CONTROL_BRAKE, 6);
        Click(c.choice);
        EXPECT_EQ(g_drivingControls.pedalMode, c.mode);
        for (const std::string& text : c.shown) EXPECT_NE(Shown(text), nullptr) << text;
        for (const std::string& text : c.hidden) EXPECT_EQ(Shown(text), nullptr) << text;
        EXPECT_EQ(g_drivingControls.controls[CONTROL_THROTTLE].button == kNoInput, c.buttonsCleared);
        EXPECT_EQ(g_drivingControls.controls[CONTROL_BRAKE].button == kNoInput, c.buttonsCleared);
    }
    // The shifter's axes only with the two-axis shifter.
    EXPECT_EQ(Shown("Shifter Left-Right"), nullptr);
    g_driverProfile.gearShiftMode = 3;
    Frame();
    EXPECT_NE(Shown("Shifter Front-Back"), nullptr);
}

TEST_F(ControlsAxesPanel, RecalibrateUnlocksAndTheLockIsWrittenToTheCalibrationFile) {
    g_controllerTables.axes[1] = {2, 300, -900, 950, 1};
    Click("recalibrate axes");
    EXPECT_EQ(g_controllerTables.axesCalibrated, 0);
    EXPECT_EQ(g_controllerTables.axes[1].minimum, 0);
    EXPECT_EQ(g_controllerTables.axes[1].maximum, 0);
    EXPECT_EQ(g_controllerTables.axes[1].id, 2) << "the axes keep their ids";

    g_controllerTables.axes[1].minimum = -800;
    g_controllerTables.axes[1].maximum = 700;
    std::filesystem::create_directories(folder_.Path() / "data/misc");
    Click("lock");
    EXPECT_EQ(g_controllerTables.axesCalibrated, 1);
    g_controllerTables.axesCalibrated = 0;
    g_controllerTables.axes[1].minimum = 0;
    LoadCalibrationFile();
    EXPECT_EQ(g_controllerTables.axesCalibrated, 1);
    EXPECT_EQ(g_controllerTables.axes[1].minimum, -800);
    EXPECT_EQ(g_controllerTables.axes[1].maximum, 700);
    Click("unlock");
    g_controllerTables.axesCalibrated = 1;
    LoadCalibrationFile();
    EXPECT_EQ(g_controllerTables.axesCalibrated, 0);

    // A file that cannot be written: the lock is set for this run, the page
    // names the file over itself, and what is in the way stays.
    const std::filesystem::path file = folder_.Path() / "data/misc/cfg.clb";
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "in the way");
    Click("lock");
    EXPECT_EQ(g_controllerTables.axesCalibrated, 1);
    ASSERT_NE(page_->subScreen, nullptr);
    Frame();
    EXPECT_TRUE(test::ListShows("Could not create file : data/misc/cfg.clb"));
    page_->subScreen->key(page_->subScreen, kVkEscape);
    Frame();
    EXPECT_TRUE(std::filesystem::is_directory(file / "in the way"));
}

TEST_F(ControlsAxesPanel, CentringMakesTheRangeSymmetricRoundTheRestingValue) {
    struct Case {
        int16_t raw, minimum, maximum, centredMinimum, centredMaximum;
    };
    const Case cases[] = {
        {200, -1000, 900, -500, 900}, {-300, -1000, 1000, -1000, 400}, {0, -1000, 1000, -1000, 1000}};
    g_controllerTables.axisCount = 1;
    for (const Case& c : cases) {
        g_controllerTables.axes[0] = {0, c.raw, c.minimum, c.maximum, 1};
        Frame();
        Click("C");
        EXPECT_EQ(g_controllerTables.axes[0].minimum, c.centredMinimum) << c.raw;
        EXPECT_EQ(g_controllerTables.axes[0].maximum, c.centredMaximum) << c.raw;
    }
}

TEST_F(ControlsAxesPanel, TheMouseFactorsStepByATenthOrAWholeAndStayWithinOneToTwenty) {
    struct Case {
        float start;
        bool plus;
        int32_t button;
        float expected;
    };
    const Case cases[] = {{20.0f, true, 1, 20.0f}, {20.0f, true, 2, 20.0f}, {1.0f, false, 2, 1.0f},
                          {1.05f, false, 1, 1.0f}, {5.0f, true, 2, 6.0f},   {5.0f, false, 1, 4.9f}};
    for (const Case& c : cases) {
        g_controllerOptions.mouseScaleX = c.start;
        g_controllerOptions.mouseScaleY = 7.0f;
        Frame();
        // The arrows on Mouse X's row (the sliders' steppers show the same characters).
        const InterfaceControl* mouseX = Shown("Mouse X");
        ASSERT_NE(mouseX, nullptr);
        test::ClickAt(c.plus ? 0.975f : 0.825f, (mouseX->y0 + mouseX->y1) / 2, c.button);
        Frame();
        EXPECT_NEAR(g_controllerOptions.mouseScaleX, c.expected, 1e-5f) << c.start << " " << c.button;
        EXPECT_EQ(g_controllerOptions.mouseScaleY, 7.0f);
    }
    char shown[16];
    std::snprintf(shown, sizeof shown, "\xD7 %.1f", 7.0f);
    EXPECT_NE(Shown(shown), nullptr);
}

// A virtual SDL wheel through the input service: its steering axis is
// assigned by clicking it, and its bar splits where the axis stands.
TEST_F(ControlsAxesPanel, AVirtualWheelsAxisIsAssignedByClickAndItsBarFollowsIt) {
    const VirtualWheelInput input;
    const int32_t wheel = input.wheel;
    ASSERT_GE(wheel, 0);
    ASSERT_EQ(InitControllerInput(), 0);
    ASSERT_TRUE(platform::SetVirtualAxis(wheel, 1, 500));
    PollAllControllers();
    ASSERT_GE(g_controllerTables.axisCount, 2);
    const int32_t record = g_controllerTables.controllers[0].firstAxis + 1;
    const std::string name = "Y axis";
    ASSERT_EQ(AxisIdOf(record), 1);
    Frame();
    Click("Thr / Brk Combined");
    Click(name);
    EXPECT_EQ(AxisOf(AXIS_COMBINED).axis, record);

    // The left part of the bar on the axis's row ends at the split.
    auto barSplit = [this, &name] {
        const InterfaceControl* row = Shown(name);
        for (int32_t i = 0; row != nullptr && i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.kind == CTL_FILLED_RECT && c.x0 == 0.8f && c.y0 > row->y0 && c.y1 < row->y1) return c.x1;
        }
        return -1.0f;
    };
    const int16_t raw = g_controllerTables.axes[static_cast<size_t>(record)].raw;
    Frame();
    const float before = barSplit();
    EXPECT_GT(raw, 0);
    ASSERT_TRUE(platform::SetVirtualAxis(wheel, 1, -500));
    PollAllControllers();
    Frame();
    EXPECT_LT(barSplit(), before) << "the bar follows the axis";
}

// The gauge and the pedal bars as drawn on the recording device: the gauge's
// needle where the steering input points, the bars as high as the pedals.
class ControlsPageMeters : public ControlsPage {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.Create());
        SetScreenCoordinateScale(0, 0, 1, 1);
        BeginSceneFrame();
        ControlsPage::SetUp();
    }
    void TearDown() override {
        ControlsPage::TearDown();
        EndSceneFrame();
        FreeFontTextures();
        UnloadFontFile();
    }
    // The vertices of the frame's draws, in screen units; the gauge is drawn
    // first, the pedal bars last.
    std::vector<ScreenVertex> DrawnVertices(size_t count) { return engine_.Drawn2DVertices(count); }
    static float QuadMeanX(const std::vector<ScreenVertex>& v, size_t first) {
        return (v[first].x + v[first + 1].x + v[first + 2].x + v[first + 3].x) / 4;
    }
    static float QuadTop(const std::vector<ScreenVertex>& v, size_t first) {
        return std::min({v[first].y, v[first + 1].y, v[first + 2].y, v[first + 3].y});
    }
    // The x of the gauge's needle after a frame (its quad is the draw's last).
    float NeedleX() {
        engine_.Device().ClearLog();
        Frame();
        return QuadMeanX(DrawnVertices(50), 46);
    }

    test::RecordingEngine engine_;
};

TEST_F(ControlsPageMeters, TheGaugeFollowsTheMouseOrTheSteeringAxis) {
    const std::string font = test::GeneratedFontPath();
    if (font.empty() || !LoadFontFile(font.c_str()) || !BuildFontTextures())
        GTEST_SKIP() << "this build made no content";
    const float quarterTurnX = std::sin(kMeterArcHalfAngle * 0.5f) * kMeterArcRadius;
    // The mouse: half-way to the right edge is half the gauge's scale to the right.
    g_settings.mouseNonLinear = 0;
    g_drivingControls.pointerWidth = 800;
    g_drivingControls.pointerX = 600;
    EXPECT_NEAR(NeedleX(), quarterTurnX, 4e-3f);
    // Its centre reduction: 0.5 v + 0.5 v³ of v = -0.5 is -0.3125.
    g_settings.mouseNonLinear = 0.5f;
    g_drivingControls.pointerX = 200;
    EXPECT_NEAR(NeedleX(), -std::sin(kMeterArcHalfAngle * 0.3125f) * kMeterArcRadius, 4e-3f);
    // A wheel's steering axis, whatever the mouse does.
    g_settings.controlType = 1;
    g_drivingControls.values.steer = 0.5f;
    engine_.Device().ClearLog();
    Frame();
    // The gauge's draw, then the pedal bars': the gauge's needle is still in the buffer.
    ASSERT_EQ(engine_.Device().Count(DeviceCallKind::DRAW), 2u);
    EXPECT_NEAR(QuadMeanX(DrawnVertices(50), 46), quarterTurnX, 4e-3f);
}

TEST_F(ControlsPageMeters, ThePedalBarsFollowTheAxesOrTheButtons) {
    g_settings.controlType = 1;
    auto& controls = g_drivingControls;
    controls.pedalMode = PEDALS_SEPARATE;
    controls.clutchOnKey = 0;
    controls.handbrakeOnKey = 1;
    controls.values = {};
    controls.values.throttle = 0.5f;
    controls.values.brake = 0.2f;
    controls.values.clutch = 0.8f;
    controls.values.handbrake = 0.9f; // not read: the handbrake is on a button, not held
    controls.readButton = ControllerButton;
    g_controllerTables.buttonBytesInUse = 32;
    g_controllerTables.buttons = {};
    Frame();
    // Bars from the right: throttle, brake, clutch, handbrake, standing on the bottom.
    std::vector<ScreenVertex> v = DrawnVertices(16);
    const float expected[] = {0.5f, 0.2f, 0.8f, 0.0f};
    for (size_t bar = 0; bar < 4; ++bar)
        EXPECT_NEAR(QuadTop(v, bar * 4), 1.0f - expected[bar] * kPedalBarHeight, 5e-3f) << bar;
    EXPECT_NEAR(QuadMeanX(v, 0), 1.0f - kPedalBarWidth / 2, 3e-3f);

    // Throttle and brake on buttons: held is full, else nothing.
    controls.pedalMode = PEDALS_KEYS;
    AssignButton(CONTROL_THROTTLE, 2);
    g_controllerTables.buttons[2] = 0x80;
    Frame();
    v = DrawnVertices(12);
    EXPECT_NEAR(QuadTop(v, 0), 1.0f - kPedalBarHeight, 5e-3f);
    // The full throttle's white cap comes next, then the brake's bar.
    EXPECT_EQ(v[4].colour, 0xFFFFFFFFu);
    EXPECT_NEAR(QuadTop(v, 8), 1.0f, 5e-3f);
}

// The CTRL + and ALT + tabs edit the function-key texts: a typed text is the
// driver's own; one stored elsewhere meanwhile shows with its origin.
TEST_F(ControlsPage, TheFunctionKeyFieldsEditTheTexts) {
    g_settings.controlType = 1;
    SetFunctionKeyText(kFirstAltFunctionKeyText + 2, "hello", ORIGIN_FUNCTION_KEY);
    Frame();
    test::ClickOn(*Shown("ALT +"));
    Frame();
    const InterfaceControl* label = Shown("ALT + F3");
    ASSERT_NE(label, nullptr);
    const InterfaceControl* field = nullptr;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        if (c.kind == CTL_TEXT_FIELD && c.y0 == label->y0) field = &c;
    }
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->value.As<char*>(), "hello");
    EXPECT_GT(field->x0, label->x0);

    // Typed (as the text entry stores it): the driver's own text.
    SetFunctionKeyText(kFirstAltFunctionKeyText + 2, "hello", ORIGIN_NETWORK_PEER);
    std::snprintf(field->value.As<char*>(), kFunctionKeyTextSize, "/pit");
    Frame();
    EXPECT_STREQ(FunctionKeyTextAt(kFirstAltFunctionKeyText + 2), "/pit");
    EXPECT_EQ(g_functionKeyTexts[kFirstAltFunctionKeyText + 2].origin, ORIGIN_FUNCTION_KEY);
    // Stored by a peer while the page is open: shown, its origin kept.
    SetFunctionKeyText(kFirstAltFunctionKeyText + 4, "/spec", ORIGIN_NETWORK_PEER);
    Frame();
    EXPECT_NE(Shown("/spec"), nullptr);
    Frame();
    EXPECT_EQ(g_functionKeyTexts[kFirstAltFunctionKeyText + 4].origin, ORIGIN_NETWORK_PEER);
}

// Closing in a race with the local driver in it: one player record when the
// controls changed (the page waits while a guest is admitted), none without.
TEST_F(ControlsPage, ClosingAfterAChangeSendsThePlayersRecordOnce) {
    test::StoreLoop loop;
    std::snprintf(g_settings.plyName, sizeof g_settings.plyName, "Tester");
    g_driverProfile.autoGearShift = 0;
    g_driverProfile.gearShiftMode = 0;
    const uint8_t id = loop.AddPlayer(0, "Tester", PLAYER_LOCAL_HUMAN);
    ASSERT_NE(g_raceState->FindLocalHuman(), nullptr);
    const Conn& own = g_connections.connections[0];
    const int32_t savedSession = g_sessionState;
    auto reopen = [this] {
        page_ = CreateControlsOptionsPage(&parent_, 0);
        OpenSubScreen(&parent_, page_);
        Frame();
    };
    auto close = [this] {
        CloseScreen(page_);
        Frame();
    };

    // In the menus and in a running race alike: nothing without a change, one record after one.
    for (const int32_t session : {SESSION_STATE_IDLE, SESSION_STATE_LIVE}) {
        SCOPED_TRACE(session);
        g_sessionState = session;
        uint32_t free = ConnStoreFreeBytes(own);
        close();
        ASSERT_EQ(parent_.subScreen, nullptr);
        EXPECT_EQ(ConnStoreFreeBytes(own), free) << "nothing changed, nothing sent";
        reopen();
        test::ClickOn(*Shown(g_settings.controlType == 0 ? "wheel / joystick" : "mouse / keyboard"));
        Frame();
        close();
        EXPECT_EQ(parent_.subScreen, nullptr);
        EXPECT_EQ(free - ConnStoreFreeBytes(own), 2u + 68u) << "one frame of one 68-byte packet";
        loop.RunFrames(3);
        reopen();
    }

    // Held back while a guest is being admitted: the page waits and sends it after.
    g_sessionState = SESSION_STATE_IDLE;
    test::ClickOn(*Shown("wheel / joystick"));
    Frame();
    const uint32_t free = ConnStoreFreeBytes(own);
    g_netFrames.guestConnecting = true;
    close();
    EXPECT_EQ(parent_.subScreen, page_) << "held back: the page waits";
    EXPECT_EQ(ConnStoreFreeBytes(own), free);
    g_netFrames.guestConnecting = false;
    Frame();
    EXPECT_EQ(parent_.subScreen, nullptr);
    EXPECT_EQ(free - ConnStoreFreeBytes(own), 2u + 68u);
    loop.RunFrames(3);
    PlayerJoinInfo now;
    now.FillLocal();
    EXPECT_EQ(g_raceState->FindPlayerById(id)->join.flags, now.flags);
    EXPECT_NE(now.flags, 0) << "the wheel's automatic gears";
    g_sessionState = savedSession;
    reopen();
}

} // namespace
} // namespace qv
