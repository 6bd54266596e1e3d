// The controller tables, calibration and force feedback on the input
// service's test backend: devices the test attaches, moves and detaches, and
// every force the wheel would feel recorded.
#include "vehicle/controls/controllers.h"

#include "core/game_clock.h"
#include "core/main_window.h"
#include "platform/input.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv {
namespace {

using platform::InputDeviceInfo;
using platform::InputDeviceState;

// Text too long for the name or GUID field is cut and still terminated. Without forceAxes the
// device has no force feedback.
InputDeviceInfo Device(const char* name, const char* guid, int32_t type, int32_t axes, int32_t buttons,
                       int32_t hats, int32_t forceAxes = 0) {
    InputDeviceInfo info;
    std::snprintf(info.name, sizeof info.name, "%s", name);
    std::snprintf(info.guid, sizeof info.guid, "%s", guid);
    info.type = type;
    info.axes = axes;
    info.buttons = buttons;
    info.hats = hats;
    info.forceAxes = forceAxes;
    return info;
}

// Axes not listed keep their default. The copy is unchecked, so pass no more values than the state
// has axes.
InputDeviceState Axes(std::initializer_list<int16_t> values) {
    InputDeviceState s;
    std::copy(values.begin(), values.end(), s.axes.begin());
    return s;
}

class Controllers : public ::testing::Test {
protected:
    void SetUp() override {
        // The test backend must be chosen before Reset, which clears that backend's devices;
        // TearDown likewise resets before it switches away.
        platform::SetInputBackend(platform::INPUT_BACKEND_TEST);
        Reset();
    }
    void TearDown() override {
        Reset();
        platform::SetInputBackend(platform::INPUT_BACKEND_NULL);
    }
    // Tests with several cases also call this between them. It puts the options back to their
    // defaults, so a test must set its options after the call, not before.
    static void Reset() {
        ShutdownControllerInput();
        platform::TestInputReset();
        ResetAxisCalibration(0);
        g_controllerTables.axesCalibrated = 0;
        // Cleared so that the next start with a controller reads the calibration file again.
        g_controllerTables.calibrationRead = 0;
        g_controllerOptions = ControllerOptions{};
        g_forceFeedback = ForceFeedbackState{};
        g_mainWindow.inputRestartRequest = 0;
    }
    test::GameFolder folder; // no calibration file unless a test writes one
};

// Sorting must finish before the cut to eight, or the device attached first, "i" with the highest
// GUID, would take a place.
TEST_F(Controllers, TakeDevicesByGuidThenNameAndLeaveOutWhatDoesNotFit) {
    // Attached out of order; two share a GUID and differ by name.
    const char* guids[9] = {"09", "03", "05", "01", "07", "02", "02", "08", "04"};
    const char* names[9] = {"i", "c", "e", "a", "g", "b2", "b1", "h", "d"};
    for (int32_t i = 0; i < 9; ++i)
        platform::TestInputAttach(Device(names[i], guids[i], platform::INPUT_TYPE_JOYSTICK, 8, 32, 4));
    ASSERT_EQ(InitControllerInput(), 0);
    ASSERT_EQ(ControllerCount(), 8); // the ninth ("i") is left out
    const char* expected[8] = {"a", "b1", "b2", "c", "d", "e", "g", "h"};
    for (int32_t i = 0; i < 8; ++i) {
        const ControllerRecord& c = ControllerAt(i);
        EXPECT_STREQ(c.name, expected[i]);
        EXPECT_EQ(c.firstAxis, 8 * i);
        EXPECT_EQ(c.buttonOffset, 48 * i); // 32 buttons and 4 bytes for each of 4 hats
        EXPECT_EQ(c.kind, CONTROLLER_JOYSTICK);
        EXPECT_EQ(c.hatCount, 4);
    }
    EXPECT_EQ(g_controllerTables.axisCount, 64);
    // Each device has eight axes here, so 13 is axis 5 of the second device, 8 + 5.
    EXPECT_EQ(AxisIdOf(13), 5);
    // Indices past the end are answered with -1, not read: 64 is one past the last axis, and index
    // 8 below is one past the last controller.
    EXPECT_EQ(AxisIdOf(64), -1);
    EXPECT_EQ(ControllerAt(8).device, -1);
}

// Hat bytes follow 32 button bytes even though this wheel has only 16 buttons: direction d of hat
// h is at 32 + 4h + d. An angle between two directions, such as 4500, sets neither of them.
TEST_F(Controllers, HatsSetOnlyTheirExactDirections) {
    const int32_t slot =
        platform::TestInputAttach(Device("Wheel", "01", platform::INPUT_TYPE_WHEEL, 4, 16, 2));
    ASSERT_EQ(InitControllerInput(), 0);
    struct Case {
        int32_t angle;
        std::array<uint8_t, 4> bytes; // up, right, down, left
    };
    const Case cases[] = {
        {0, {0xFF, 0, 0, 0}},     {9000, {0, 0xFF, 0, 0}}, {18000, {0, 0, 0xFF, 0}},
        {27000, {0, 0, 0, 0xFF}}, {4500, {0, 0, 0, 0}},    {platform::kHatCentred, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // One axis must be off zero: a device whose axes all still read zero counts as untouched,
        // and its buttons and hats would not come through.
        InputDeviceState s = Axes({1});
        s.hats[1] = c.angle;
        s.buttons[3] = platform::kButtonHeld;
        platform::TestInputSetState(slot, s);
        PollAllControllers();
        for (int32_t d = 0; d < 4; ++d) {
            EXPECT_EQ(ControllerButton(32 + d), 0) << c.angle; // the first hat stays centred
            EXPECT_EQ(ControllerButton(36 + d), c.bytes[d]) << c.angle << " direction " << d;
        }
        // A held button reads 0x80, while a hat direction reads 0xFF.
        EXPECT_EQ(ControllerButton(3), 0x80);
    }
    // Eight controllers of 48 bytes make 384, so both indices lie just outside the table and read
    // as not pressed.
    EXPECT_EQ(ControllerButton(-1), 0);
    EXPECT_EQ(ControllerButton(384), 0);
}

// Until some axis leaves zero, a poll returns 0, the state stays at started and even a held button
// is ignored. The first movement on one axis brings the whole device in.
TEST_F(Controllers, PedalsAtZeroUntilTouchedChangeNothing) {
    const int32_t slot =
        platform::TestInputAttach(Device("Pedals", "01", platform::INPUT_TYPE_WHEEL, 3, 4, 0));
    ASSERT_EQ(InitControllerInput(), 0);
    InputDeviceState idle = Axes({0, 0, 0});
    idle.buttons[0] = platform::kButtonHeld;
    platform::TestInputSetState(slot, idle);
    EXPECT_EQ(PollAllControllers(), 0);
    EXPECT_EQ(g_controllerTables.state, CONTROLLER_INPUT_STARTED);
    EXPECT_EQ(ControllerButton(0), 0);
    EXPECT_FALSE(AxisIsLive(0));

    platform::TestInputSetState(slot, Axes({0, 1000, 0}));
    EXPECT_EQ(PollAllControllers(), 1);
    EXPECT_EQ(g_controllerTables.state, CONTROLLER_INPUT_LIVE);
    EXPECT_TRUE(AxisIsLive(1));
    // The learnt range is now 0 to 1000 and the value is at its top, so both scales give 1.
    EXPECT_FLOAT_EQ(AxisValueUnit(1), 1.0f);
    EXPECT_FLOAT_EQ(AxisValueCentred(1), 1.0f);
    // Fed, but a range with nothing in it yet reads as no input.
    EXPECT_FALSE(AxisIsLive(0));
    EXPECT_EQ(AxisValueCentred(0), 0.0f);
    EXPECT_EQ(AxisValueUnit(0), 0.0f);
}

TEST_F(Controllers, LearningWidensTheRangeAndCalibratedRangesClamp) {
    const int32_t slot =
        platform::TestInputAttach(Device("Wheel", "01", platform::INPUT_TYPE_WHEEL, 1, 0, 0));
    ASSERT_EQ(InitControllerInput(), 0);
    // The extremes come first, so the last value lies within the learnt range and leaves it as it
    // is.
    for (int16_t v : {-400, 600, 200}) {
        platform::TestInputSetState(slot, Axes({v}));
        PollAllControllers();
    }
    EXPECT_EQ(g_controllerTables.axes[0].minimum, -400);
    EXPECT_EQ(g_controllerTables.axes[0].maximum, 600);
    // (200 + 400) / 1000 = 0.6 from the minimum up; the centred scale is 2 × 0.6 - 1 = 0.2.
    EXPECT_FLOAT_EQ(AxisValueUnit(0), 0.6f);
    EXPECT_FLOAT_EQ(AxisValueCentred(0), 0.2f);

    // Once calibrated, the range is fixed: 1000 is cut to the maximum of 600 when it is stored,
    // instead of widening the range.
    g_controllerTables.axesCalibrated = 1;
    platform::TestInputSetState(slot, Axes({1000}));
    PollAllControllers();
    EXPECT_EQ(g_controllerTables.axes[0].raw, 600);
    EXPECT_EQ(g_controllerTables.axes[0].maximum, 600);
    EXPECT_FLOAT_EQ(AxisValueUnit(0), 1.0f);
}

TEST_F(Controllers, AnUnpluggedDeviceGivesNoInputAtOnceAndAsksForARestart) {
    const InputDeviceInfo wheel = Device("Wheel", "01", platform::INPUT_TYPE_WHEEL, 2, 16, 1);
    int32_t slot = platform::TestInputAttach(wheel);
    ASSERT_EQ(InitControllerInput(), 0);
    // Axis 1 at its top, a held button and hat 0 pointing up: each would read as nonzero, so the
    // zeros after the detach prove that it was cleared.
    InputDeviceState full = Axes({-1000, 1000});
    full.buttons[2] = platform::kButtonHeld;
    full.hats[0] = 0;
    // Polling both ends in turn teaches axis 1 the range -1000 to 1000.
    platform::TestInputSetState(slot, Axes({-1000, -1000}));
    PollAllControllers();
    platform::TestInputSetState(slot, full);
    PollAllControllers();
    ASSERT_FLOAT_EQ(AxisValueUnit(1), 1.0f);

    platform::TestInputDetach(slot);
    // A single poll must do both: clear the device's input and raise the restart request. The
    // restart itself is left to the caller, here InitControllerInput further down.
    PollAllControllers();
    EXPECT_EQ(g_mainWindow.inputRestartRequest, 1);
    EXPECT_FALSE(AxisIsLive(1));
    EXPECT_EQ(AxisValueUnit(1), 0.0f);
    EXPECT_EQ(ControllerButton(2), 0);
    EXPECT_EQ(ControllerButton(32), 0);

    // Plugged in again: the restart finds it, and the learnt range still applies.
    slot = platform::TestInputAttach(wheel);
    ASSERT_EQ(InitControllerInput(), 0);
    platform::TestInputSetState(slot, full);
    PollAllControllers();
    EXPECT_FLOAT_EQ(AxisValueUnit(1), 1.0f);
    EXPECT_EQ(ControllerButton(2), 0x80);
}

TEST_F(Controllers, AFramesPollAllocatesNothing) {
    for (int32_t i = 0; i < kMaxControllers; ++i) {
        const std::string guid = "0" + std::to_string(i);
        const int32_t slot =
            platform::TestInputAttach(Device("Stick", guid.c_str(), platform::INPUT_TYPE_JOYSTICK, 8, 32, 4));
        // Every axis is off zero, so all the devices count as touched and the poll takes its full
        // path.
        platform::TestInputSetState(slot, Axes({1, 2, 3, 4, 5, 6, 7, 8}));
    }
    ASSERT_EQ(InitControllerInput(), 0);
    // One poll runs before counting starts, so that work done only the first time is not held
    // against the frames.
    PollControllers();
    const test::AllocationCounter counter;
    for (int32_t frame = 0; frame < 10; ++frame) PollControllers();
    EXPECT_EQ(counter.Count(), 0);
}

// --- Calibration file ---------------------------------------------------------------

std::vector<uint8_t> ReadBytes(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector,
    // which the caller's size check catches.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first; the cast to 16 bits brings back the sign. The caller makes sure that at + 1 lies
// within the bytes.
int32_t I16At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

TEST_F(Controllers, CalibrationFileRoundTrip) {
    g_controllerTables.axesCalibrated = 1;
    // The first and the last axis are set, so a wrong stride or a short table shows up.
    g_controllerTables.axes[0].minimum = -1000;
    g_controllerTables.axes[0].maximum = 1000;
    g_controllerTables.axes[63].minimum = -3;
    g_controllerTables.axes[63].maximum = 700;
    std::filesystem::create_directories(folder.Path() / "data/misc");
    SaveCalibrationFile();

    // Read back as the format describes it, not through the game's reader.
    const std::vector<uint8_t> b = ReadBytes(folder / "data/misc/cfg.clb");
    // A header of 12 bytes, then 64 axes of 4 bytes: 12 + 256 = 268.
    ASSERT_EQ(b.size(), 268u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "KXCALI");
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(b[7], 246);
    // The calibrated flag set above, stored as four bytes, lowest first.
    EXPECT_EQ(b[8] | b[9] << 8 | b[10] << 16 | b[11] << 24, 1);
    // Axis n has its minimum at 12 + 4n and its maximum at 14 + 4n; for axis 63 that is 264 and
    // 266, the last four bytes of the file.
    EXPECT_EQ(I16At(b, 12), -1000);
    EXPECT_EQ(I16At(b, 14), 1000);
    EXPECT_EQ(I16At(b, 12 + 4 * 63), -3);
    EXPECT_EQ(I16At(b, 14 + 4 * 63), 700);

    // Memory is cleared first, so the values checked afterwards can only have come from the file.
    ResetAxisCalibration(0);
    g_controllerTables.axesCalibrated = 0;
    LoadCalibrationFile();
    EXPECT_EQ(g_controllerTables.axesCalibrated, 1);
    EXPECT_EQ(g_controllerTables.axes[63].minimum, -3);
    EXPECT_EQ(g_controllerTables.axes[63].maximum, 700);
}

TEST_F(Controllers, TheFirstStartWithAControllerReadsTheFileAndRestartsKeepTheRanges) {
    // A start without controllers must not use up the one reading of the file, or a wheel plugged
    // in later would miss its ranges.
    ASSERT_EQ(InitControllerInput(), 0); // nothing attached: not read yet
    EXPECT_EQ(g_controllerTables.calibrationRead, 0);
    std::filesystem::create_directories(folder.Path() / "data/misc");
    g_controllerTables.axes[0].minimum = -100;
    g_controllerTables.axes[0].maximum = 100;
    SaveCalibrationFile();
    // Without this the 100 checked below could be left over from memory instead of read from the
    // file.
    ResetAxisCalibration(0);

    const int32_t slot =
        platform::TestInputAttach(Device("Wheel", "01", platform::INPUT_TYPE_WHEEL, 1, 0, 0));
    ASSERT_EQ(InitControllerInput(), 0);
    EXPECT_EQ(g_controllerTables.axes[0].maximum, 100);
    // The file was saved with the calibrated flag at 0, so the loaded range goes on learning and
    // widens from 100 to 900.
    platform::TestInputSetState(slot, Axes({900}));
    PollAllControllers();
    ASSERT_EQ(g_controllerTables.axes[0].maximum, 900);
    ASSERT_EQ(InitControllerInput(), 0); // a restart
    // Reading the file again would have put back 100 and lost what was learnt since.
    EXPECT_EQ(g_controllerTables.axes[0].maximum, 900);
}

TEST_F(Controllers, HostileCalibrationFilesChangeNothingOrAreMadeSane) {
    // The header is put together piece by piece because a plain literal ends at its first zero
    // byte; the explicit length of 4 below keeps the zeros of the flag.
    std::string file = "KXCALI";
    file += '\0';
    file += static_cast<char>(246);
    file += std::string("\x01\0\0\0", 4);
    std::string ranges(256, '\0');
    // Low byte first, 0x01F4 is 500 and 0xFE0C is -500.
    ranges[0] = static_cast<char>(0xF4); // minimum 500 above maximum -500
    ranges[1] = 0x01;
    ranges[2] = 0x0C;
    ranges[3] = static_cast<char>(0xFE);
    // Only 112 of the 268 bytes are there. The file must be refused as a whole: neither the flag
    // nor the first axis may change, although both are present in it.
    folder.Write("data/misc/cfg.clb", file + ranges.substr(0, 100)); // truncated
    LoadCalibrationFile();
    EXPECT_EQ(g_controllerTables.axesCalibrated, 0);
    EXPECT_EQ(g_controllerTables.axes[0].minimum, 0);

    folder.Write("data/misc/cfg.clb", "KXCALI\x01\x00" + std::string(260, '\0')); // a later version
    LoadCalibrationFile();
    EXPECT_EQ(g_controllerTables.axesCalibrated, 0);

    folder.Write("data/misc/cfg.clb", file + ranges);
    LoadCalibrationFile();
    EXPECT_EQ(g_controllerTables.axesCalibrated, 1);
    // The two ends are exchanged, so the minimum is again below the maximum.
    EXPECT_EQ(g_controllerTables.axes[0].minimum, -500);
    EXPECT_EQ(g_controllerTables.axes[0].maximum, 500);
}

// --- Force feedback -------------------------------------------------------------------

class ForceFeedback : public Controllers {
protected:
    // `count` force-feedback wheels of `axes` force axes.
    void AttachWheels(int32_t count, int32_t axes) {
        for (int32_t i = 0; i < count; ++i) {
            // Distinct GUIDs in rising order keep the controller numbers equal to the order of
            // attaching.
            const std::string guid = "0" + std::to_string(i);
            platform::TestInputAttach(
                Device("FF Wheel", guid.c_str(), platform::INPUT_TYPE_WHEEL, 3, 16, 0, axes));
        }
        // A failed ASSERT_EQ leaves only this helper, not the test that called it, and compiles
        // only in a function returning void.
        ASSERT_EQ(InitControllerInput(), 0);
    }
    // Valid only once a force has been sent, since back() needs a list that is not empty.
    static const platform::RecordedForce& Last() { return platform::TestInputForces().back(); }
};

TEST_F(ForceFeedback, SteeringAndShifterForcesAsSent) {
    struct Case {
        int32_t axes;
        float force;
        int32_t magnitude, dirX, dirY, clipped;
    };
    // With one axis the sign is in the magnitude and the direction stays 0. With two axes the
    // magnitude is positive and dirX carries the sign: -0.5 gives 5000 and -5000. A force of
    // exactly 1 already counts as clipped, 0.9999 does not, and -1.5 is cut to -10000.
    const Case cases[] = {
        {1, 1.0f, 10000, 0, 0, 1},     {1, 0.9999f, 9999, 0, 0, 0},  {1, -1.5f, -10000, 0, 0, 1},
        {2, -0.5f, 5000, -5000, 0, 0}, {2, 0.25f, 2500, 2500, 0, 0},
    };
    for (const Case& c : cases) {
        // The order matters: Reset wipes the options, the switch is set after it, and the wheels
        // must be attached and started before force feedback looks for them.
        Reset();
        g_controllerOptions.forceFeedbackOn = 1;
        AttachWheels(1, c.axes);
        ASSERT_EQ(InitForceFeedback(false), 0);
        ASSERT_EQ(g_forceFeedback.steerAxes, c.axes);
        EXPECT_EQ(SetSteeringForce(c.force), 0);
        EXPECT_EQ(Last().magnitude, c.magnitude) << c.force;
        EXPECT_EQ(Last().dirX, c.dirX) << c.force;
        EXPECT_EQ(Last().dirY, c.dirY) << c.force;
        EXPECT_EQ(g_forceFeedback.clipped, c.clipped) << c.force;
    }

    Reset();
    AttachWheels(1, 2);
    ASSERT_EQ(InitForceFeedback(true), 0);
    ASSERT_EQ(g_forceFeedback.shiftController, 0);
    // The magnitude is the length of the vector, √(0.36 + 0.64) = 1, sent as 10000; each component
    // is scaled by 10000 too.
    EXPECT_EQ(SetShifterForce(0.6f, 0.8f), 0);
    EXPECT_EQ(Last().magnitude, 10000);
    EXPECT_EQ(Last().dirX, 6000);
    EXPECT_EQ(Last().dirY, 8000);
}

TEST_F(ForceFeedback, DeviceLevelsFollowTheForce) {
    using platform::DeviceForce;
    using platform::DeviceForceFor;
    // Devices take where the force comes from: a push to the right comes from the left.
    // One axis: signed along x; a positive force pushes right.
    EXPECT_EQ(DeviceForceFor(1, 10000, 0, 0), (DeviceForce{32767, -1, 0}));
    EXPECT_EQ(DeviceForceFor(1, -10000, 0, 0), (DeviceForce{-32767, -1, 0}));
    // 10000 maps to 32767, so 5000 gives 16383.5, rounded up to 16384. Magnitudes past 10000, as
    // in the next line, are cut to the full level.
    EXPECT_EQ(DeviceForceFor(1, 5000, 0, 0), (DeviceForce{16384, -1, 0}));
    EXPECT_EQ(DeviceForceFor(1, 20000, 0, 0), (DeviceForce{32767, -1, 0}));
    // Two axes: the magnitude pushing in the direction given.
    EXPECT_EQ(DeviceForceFor(2, 5000, -5000, 0), (DeviceForce{16384, 5000, 0}));
    // Without a direction the result falls back to (-1, 0), the same one a single axis uses, so
    // the device never gets a direction of zero length.
    EXPECT_EQ(DeviceForceFor(2, 0, 0, 0), (DeviceForce{0, -1, 0}));
    EXPECT_EQ(DeviceForceFor(2, 10000, 6000, 8000), (DeviceForce{32767, -6000, -8000}));
}

TEST_F(ForceFeedback, IdleTicksZeroAtOnceThenEverySecond) {
    g_controllerOptions.forceFeedbackOn = 1;
    AttachWheels(1, 1);
    ASSERT_EQ(InitForceFeedback(false), 0);
    // A force is in effect before the idle ticks begin, so the first tick has something to take
    // off the wheel.
    SetSteeringForce(0.3f);
    const size_t sent = platform::TestInputForces().size();
    g_gameClock.frameRealMs = 16;
    ForceFeedbackIdleTick();
    ASSERT_EQ(platform::TestInputForces().size(), sent + 1);
    EXPECT_EQ(Last().magnitude, 0);
    int32_t ticks = 0;
    // The loop ends at the next force sent; the bound of 1000 stops it if none ever comes.
    while (platform::TestInputForces().size() == sent + 1 && ticks < 1000) {
        ForceFeedbackIdleTick();
        ++ticks;
    }
    // The 62 ticks before reach only 992 ms, which is short of the second.
    EXPECT_EQ(ticks, 63); // 63 x 16 ms = 1008 ms
    EXPECT_EQ(Last().magnitude, 0);
}

TEST_F(ForceFeedback, DeviceNumbersPastTheDevicesFoundCountFromTheFirst) {
    g_controllerOptions.forceFeedbackOn = 1;
    g_controllerOptions.steerForceDevice = 3;
    AttachWheels(1, 1);
    ASSERT_EQ(InitForceFeedback(false), 0);
    EXPECT_EQ(g_forceFeedback.steerController, 0);
    // The option itself is corrected too, not just the controller picked from it.
    EXPECT_EQ(g_controllerOptions.steerForceDevice, 0);
}

TEST_F(ForceFeedback, OneDeviceIsNeverBothSteeringAndShifter) {
    struct Case {
        int32_t devices, steer, shift;
        int32_t steerController, shiftController;
    };
    // Steering chooses first. If the shifter's number names the same device it gets none, even
    // where another is free: with two devices and both options at 1, device 0 stays unused.
    const Case cases[] = {
        {1, 0, 0, 0, -1}, // the shifter finds no device of its own
        {2, 0, 1, 0, 1},  {2, 1, 1, 1, -1},
        {2, 1, 0, 1, 0},  {2, 5, 5, 0, -1}, // both past the devices: both count from 0 again
    };
    for (const Case& c : cases) {
        Reset();
        g_controllerOptions.forceFeedbackOn = 1;
        g_controllerOptions.steerForceDevice = c.steer;
        g_controllerOptions.shiftForceDevice = c.shift;
        AttachWheels(c.devices, 2);
        ASSERT_EQ(InitForceFeedback(true), 0);
        EXPECT_EQ(g_forceFeedback.steerController, c.steerController) << c.steer << "/" << c.shift;
        EXPECT_EQ(g_forceFeedback.shiftController, c.shiftController) << c.steer << "/" << c.shift;
    }
}

// A pad without force axes is a normal controller, so starting force feedback and sending forces
// still return 0; they simply record nothing.
TEST_F(ForceFeedback, NoDeviceNoForce) {
    g_controllerOptions.forceFeedbackOn = 1;
    platform::TestInputAttach(Device("Pad", "01", platform::INPUT_TYPE_GAMEPAD, 6, 15, 0));
    ASSERT_EQ(InitControllerInput(), 0);
    EXPECT_EQ(InitForceFeedback(true), 0);
    EXPECT_EQ(SetSteeringForce(0.5f), 0);
    EXPECT_EQ(SetShifterForce(0.5f, 0.5f), 0);
    EXPECT_TRUE(platform::TestInputForces().empty());
    EXPECT_EQ(g_forceFeedback.idleMs, 1000u);
}

} // namespace
} // namespace qv
