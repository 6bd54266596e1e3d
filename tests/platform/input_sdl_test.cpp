// The SDL backend of the input service with SDL's virtual controllers: the
// devices are found, ordered and read as attached ones are, with no display
// and no device on the machine.
#include "core/main_window.h"
#include "platform/input.h"
#include "platform/input_virtual_devices.h"
#include "tests/support/game_folder.h"
#include "vehicle/controls/controllers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

using platform::AttachVirtualController;
using platform::VIRTUAL_GAMEPAD;
using platform::VIRTUAL_JOYSTICK;
using platform::VIRTUAL_WHEEL;

// Each test attaches its virtual devices first and then starts the controller input, which takes
// them over in its own order. The handle from attaching moves the device, while the index from
// Find reads the controller, and the two need not be equal.
class VirtualControllers : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads these variables when it starts its video and audio parts, so they are set
        // before anything here starts the input.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::SetInputBackend(platform::INPUT_BACKEND_SDL);
        // Calibration and the restart request are globals that outlive a test. A range learned
        // from one test's axis would otherwise change the values another one reads.
        ResetAxisCalibration(0);
        g_controllerTables.axesCalibrated = 0;
        g_mainWindow.inputRestartRequest = 0;
    }
    void TearDown() override {
        // The input lets go of its devices while they still exist and the SDL backend is still
        // chosen. Only then do the devices and the backend go.
        ShutdownControllerInput();
        platform::DetachAllVirtualControllers();
        platform::SetInputBackend(platform::INPUT_BACKEND_NULL);
        g_mainWindow.inputRestartRequest = 0;
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }
    // Gives the index for ControllerAt, or -1 when no controller has exactly this name.
    static int32_t Find(const char* name) {
        for (int32_t i = 0; i < ControllerCount(); ++i)
            if (std::strcmp(ControllerAt(i).name, name) == 0) return i;
        return -1;
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < ControllerCount(); ++i) names.emplace_back(ControllerAt(i).name);
        return names;
    }
    test::GameFolder folder;
};

constexpr const char* kWheelName = "Wheel (USB) [2]";
constexpr const char* kPadName = "Pad ../x";

TEST_F(VirtualControllers, EnumerateInAStableOrderWithKindsAxesAndButtonOffsets) {
    int32_t wheel = AttachVirtualController(VIRTUAL_WHEEL, 4, 16, 1, kWheelName);
    int32_t pad = AttachVirtualController(VIRTUAL_GAMEPAD, 6, 15, 0, kPadName);
    ASSERT_GE(wheel, 0);
    ASSERT_GE(pad, 0);
    ASSERT_EQ(InitControllerInput(), 0);
    ASSERT_EQ(ControllerCount(), 2);
    // The names are copied, because the records are filled anew by the second start below.
    const std::vector<std::string> order = Names();

    const ControllerRecord& w = ControllerAt(Find(kWheelName));
    EXPECT_EQ(w.kind, CONTROLLER_WHEEL);
    EXPECT_EQ(w.hatCount, 1);
    // Four axes set the first four of the eight flags.
    EXPECT_EQ(std::vector<uint8_t>(w.axisPresent.begin(), w.axisPresent.end()),
              (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));
    const ControllerRecord& p = ControllerAt(Find(kPadName));
    EXPECT_EQ(p.kind, CONTROLLER_GAMEPAD);
    EXPECT_EQ(p.hatCount, 0);
    EXPECT_EQ(std::strlen(w.guid), 32u);
    // 32 button bytes a device, 4 a hat, in the order taken.
    EXPECT_EQ(ControllerAt(0).buttonOffset, 0);
    // With the wheel first, its hat puts the second device at 32 + 4 = 36; with the gamepad first,
    // the second starts at 32.
    EXPECT_EQ(ControllerAt(1).buttonOffset, 32 + 4 * ControllerAt(0).hatCount);
    EXPECT_EQ(ControllerAt(1).firstAxis,
              ControllerAt(0).firstAxis + (ControllerAt(0).kind == CONTROLLER_WHEEL ? 4 : 6));

    // Attached the other way round, they come in the same order.
    ShutdownControllerInput();
    platform::DetachAllVirtualControllers();
    pad = AttachVirtualController(VIRTUAL_GAMEPAD, 6, 15, 0, kPadName);
    wheel = AttachVirtualController(VIRTUAL_WHEEL, 4, 16, 1, kWheelName);
    ASSERT_EQ(InitControllerInput(), 0);
    EXPECT_EQ(Names(), order);
}

TEST_F(VirtualControllers, ANinthDeviceIsLeftOut) {
    for (int32_t i = 0; i < 9; ++i) {
        const std::string name = "Stick " + std::to_string(i);
        ASSERT_GE(AttachVirtualController(VIRTUAL_JOYSTICK, 2, 4, 0, name.c_str()), 0);
    }
    // The ninth device does not make the start fail: the platform still counts nine, and the
    // controller list stops at eight.
    ASSERT_EQ(InitControllerInput(), 0);
    EXPECT_EQ(ControllerCount(), 8);
    EXPECT_EQ(platform::InputDeviceCount(), 9);
}

TEST_F(VirtualControllers, AxesButtonsAndHatsAsMoved) {
    const int32_t wheel = AttachVirtualController(VIRTUAL_WHEEL, 4, 16, 1, kWheelName);
    ASSERT_EQ(InitControllerInput(), 0);
    // Pedals at 0 on every axis until touched: nothing yet.
    PollAllControllers();
    EXPECT_EQ(g_controllerTables.state, CONTROLLER_INPUT_STARTED);

    // The axis goes to its low end and is polled there before it moves up. A poll sees only the
    // current position, so without this one the low end would never be recorded as the minimum of
    // -1000.
    platform::SetVirtualAxis(wheel, 1, -32768);
    PollAllControllers();
    platform::SetVirtualAxis(wheel, 1, 32767);
    platform::SetVirtualButton(wheel, 5, true);
    // Hat directions are in hundredths of a degree, clockwise from up: 4500 is up-right and 9000
    // is right.
    platform::SetVirtualHat(wheel, 0, 4500);
    PollAllControllers();
    EXPECT_EQ(g_controllerTables.state, CONTROLLER_INPUT_LIVE);
    EXPECT_EQ(AxisIdOf(1), 1);
    EXPECT_EQ(g_controllerTables.axes[1].raw, 1000);
    EXPECT_EQ(g_controllerTables.axes[1].minimum, -1000);
    EXPECT_FLOAT_EQ(AxisValueUnit(1), 1.0f);
    EXPECT_EQ(ControllerButton(5), 0x80);
    for (int32_t d = 0; d < 4; ++d) EXPECT_EQ(ControllerButton(32 + d), 0) << d; // up-right sets nothing

    platform::SetVirtualHat(wheel, 0, 9000);
    PollAllControllers();
    // The hat's four bytes follow the 32 button bytes in the order up, right, down, left, so right
    // is 33. A hat direction reads 0xFF where a pressed button reads 0x80.
    EXPECT_EQ(ControllerButton(33), 0xFF);
}

TEST_F(VirtualControllers, UnpluggingGivesNoInputNextFrameAndReplugRestores) {
    int32_t wheel = AttachVirtualController(VIRTUAL_WHEEL, 4, 16, 1, kWheelName);
    ASSERT_EQ(InitControllerInput(), 0);
    // The low end is polled first, so that the full position below is measured against the whole
    // travel.
    platform::SetVirtualAxis(wheel, 2, -32768);
    PollAllControllers();
    platform::SetVirtualAxis(wheel, 2, 32767); // full throttle
    PollAllControllers();
    ASSERT_FLOAT_EQ(AxisValueUnit(2), 1.0f);

    // Nothing is shut down here: the next poll has to notice the loss by itself. It must drop the
    // value from 1.0 to 0, mark the axis as not live and ask for a restart of the input.
    platform::DetachVirtualController(wheel);
    PollAllControllers();
    EXPECT_EQ(AxisValueUnit(2), 0.0f);
    EXPECT_FALSE(AxisIsLive(2));
    EXPECT_EQ(g_mainWindow.inputRestartRequest, 1);

    // Attaching gives a new handle, and the input is started again to take the device up. One poll
    // at the full position is then enough, without going through the low end first.
    wheel = AttachVirtualController(VIRTUAL_WHEEL, 4, 16, 1, kWheelName);
    ASSERT_EQ(InitControllerInput(), 0);
    platform::SetVirtualAxis(wheel, 2, 32767);
    PollAllControllers();
    EXPECT_FLOAT_EQ(AxisValueUnit(2), 1.0f);
}

// The kernel's sign of a constant force along x: its direction is where it
// pushes, 0x4000 left and 0xC000 right.
double KernelPushX(const platform::KernelForce& f) {
    // A full turn is 65536, so 0x4000 is 90 degrees with a sine of 1 and 0xC000 is 270 degrees
    // with a sine of -1. A level of 16384 therefore gives -16384 at 0x4000 and +16384 at 0xC000. A
    // negative level turns the sign round, so either way of expressing a push compares equal.
    return -f.level * std::sin(2.0 * M_PI * f.direction / 65536.0);
}

TEST_F(VirtualControllers, SteeringForcesReachTheKernelWithTheirSigns) {
    if (!platform::CreateKernelForceJoystick("Quivra FF Test Wheel"))
        GTEST_SKIP() << "uinput cannot be opened here";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the event node appears
    ASSERT_EQ(InitControllerInput(), 0);
    const int32_t wheel = Find("Quivra FF Test Wheel");
    // The index is tested first, since -1 must not reach ControllerAt.
    if (wheel < 0 || platform::InputDeviceAt(ControllerAt(wheel).device).forceAxes == 0) {
        ShutdownControllerInput();
        platform::DestroyKernelForceJoystick();
        GTEST_SKIP() << "SDL does not list the uinput device as a force-feedback joystick here";
    }
    g_controllerOptions = ControllerOptions{};
    g_controllerOptions.forceFeedbackOn = 1;
    // The option counts only controllers that have force axes, not all of them. If two such
    // devices and one without forces come before the wheel, the value is 2. The check of
    // steerController below confirms that this selects the wheel.
    for (int32_t i = 0, n = 0; i < wheel; ++i)
        if (platform::InputDeviceAt(ControllerAt(i).device).forceAxes != 0)
            g_controllerOptions.steerForceDevice = ++n;
    ASSERT_EQ(InitForceFeedback(false), 0);
    ASSERT_EQ(g_forceFeedback.steerController, wheel);
    EXPECT_EQ(SetSteeringForce(0.5f), 0);
    EXPECT_EQ(SetSteeringForce(-0.5f), 0);
    // The uploads are copied before the kernel device is destroyed, and everything is put back
    // before the first assertion on them, so a failure there leaves no device behind.
    ShutdownControllerInput();
    const std::vector<platform::KernelForce> uploads = platform::KernelForceUploads();
    platform::DestroyKernelForceJoystick();
    g_controllerOptions = ControllerOptions{};
    ASSERT_GE(uploads.size(), 2u);
    // The two calls are read from the end of the list, so anything uploaded earlier does not
    // matter. Half of 32767 is 16383.5, which the tolerance of 1.0 accepts.
    const double right = KernelPushX(uploads[uploads.size() - 2]);
    const double left = KernelPushX(uploads.back());
    EXPECT_NEAR(right, 16384.0, 1.0); // a positive force pushes the wheel right
    EXPECT_NEAR(left, -16384.0, 1.0);
}

} // namespace
} // namespace qv
