// The driving controls: assignments, held controls, axis functions, the
// function-key buttons, the controls file and the steering presets. The
// files are checked with a small reader written from their byte layout.
#include "vehicle/controls/driving_controls.h"

#include "core/keys.h"
#include "core/settings.h"
#include "platform/input.h"
#include "tests/support/game_folder.h"
#include "vehicle/controls/controls_file.h"
#include "vehicle/controls/steering_presets.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

// The test's devices: 64 axes (nullopt = no live input) and 384 button bytes.
std::array<std::optional<AxisReading>, 64> g_testAxes;
// A test presses button n by storing 0x80 in byte n and releases it by storing 0. Byte 383 is the
// last one, which the round trip test uses as the highest button number.
std::array<uint8_t, 384> g_testButtons;

// The range test comes before the cast, so a negative axis number gives nullopt instead of turning
// into a huge index. Nullopt also lets a test tell an absent axis from one that rests at zero.
std::optional<AxisReading> ReadTestAxis(int32_t axis) {
    return axis >= 0 && axis < 64 ? g_testAxes[static_cast<size_t>(axis)] : std::nullopt;
}

// The offset indexes the array unchecked, so it must lie within 0 to 383. An unassigned button has
// to be sorted out before this is called.
uint8_t ReadTestButton(int32_t offset) {
    return g_testButtons[static_cast<size_t>(offset)];
}

struct Press {
    int32_t ctrl;
    int32_t alt;
    int32_t key;
};
std::vector<Press> g_presses;

// A plain function has no object of its own to write to, so the presses go to a global list, which
// SetUp empties before each test.
void RecordPress(int32_t ctrl, int32_t alt, int32_t key) {
    g_presses.push_back({ctrl, alt, key});
}

// Little-endian reads of a file's bytes, independent of the data-file stream.
struct ByteReader {
    std::string bytes;
    size_t at = 0;
    // The value is widened with its sign, so the bytes FF FF read as -1. Nothing checks `at`
    // against the size, so a test must assert the file's length before it reads.
    int32_t I16() {
        int16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        at += 2;
        return v;
    }
    int32_t I32() {
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    }
    float F32() { return std::bit_cast<float>(I32()); }
};

// A controls file written by hand: header, the settings, then the entries.
struct ControlsFileBytes {
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    // Writes the low byte first and keeps the low 16 bits: -2 becomes FE FF, and 9999 (0x270F)
    // becomes 0F 27.
    void I16(int32_t v) {
        U8(static_cast<uint32_t>(v) & 0xFF);
        U8((static_cast<uint32_t>(v) >> 8) & 0xFF);
    }
    // The shift is done on the unsigned value, so a negative number splits into its two halves
    // without dragging its sign along. 70000 (0x11170) is written as 70 11 01 00.
    void I32(int32_t v) {
        I16(v & 0xFFFF);
        I16(static_cast<int32_t>(static_cast<uint32_t>(v) >> 16));
    }
    void F32(float v) { I32(std::bit_cast<int32_t>(v)); }

    // Writes all that precedes the control count: 8 header bytes, then 36 bytes of settings, or 32
    // for version 0, which has no wheel turn. Controls() and then Axes() must follow in that order
    // to complete the file.
    ControlsFileBytes(int32_t version, const char* magic = "QVRCON") {
        for (int i = 0; i < 6; ++i) U8(static_cast<uint8_t>(magic[i]));
        U8(0);
        U8(static_cast<uint32_t>(version));
        if (version >= 1) F32(540);
        I32(1); // pedal mode
        I32(0); // clutch on key
        I32(0); // handbrake on key
        U8(5);  // mouse x scale 1.5
        U8(0);  // mouse y scale 1.0
        I16(0);
        I32(0); // no dead zone
        I32(0); // ff devices
        I32(0);
        I32(1); // ff on
    }
    // `count` control entries, entry i = {button i, key 'A' + i % 26}.
    void Controls(int32_t count, int32_t written = -1) {
        // The count field holds `count` even when `written` asks for fewer entries, which is how a
        // test makes a count that disagrees with the bytes. With the default of -1 both are the
        // same.
        I32(count);
        for (int32_t i = 0; i < (written < 0 ? count : written); ++i) {
            I16(i);
            I16('A' + i % 26);
        }
    }
    // `count` axis entries, entry i = {axis i, invert i % 2}.
    void Axes(int32_t count, int32_t written = -1) {
        I32(count);
        for (int32_t i = 0; i < (written < 0 ? count : written); ++i) {
            I16(i);
            I16(i % 2);
        }
    }
};

class DrivingControlsTest : public ::testing::Test {
protected:
    // The controls and settings are globals, so they are saved before anything is touched. The
    // readers go in last, because assigning a fresh DrivingControls replaces the whole struct,
    // including its two reader pointers.
    void SetUp() override {
        saved = g_drivingControls;
        savedSettings = g_settings;
        g_testAxes.fill(std::nullopt);
        g_testButtons.fill(0);
        g_presses.clear();
        g_keys = {};
        g_drivingControls = DrivingControls{};
        ResetControlAssignments();
        g_drivingControls.readAxis = ReadTestAxis;
        g_drivingControls.readButton = ReadTestButton;
        SetFunctionKeyPresser(RecordPress);
    }
    // Restoring the saved struct also puts the earlier readers back. The key state and the presser
    // were not saved, so they are cleared instead.
    void TearDown() override {
        g_drivingControls = saved;
        g_settings = savedSettings;
        g_keys = {};
        SetFunctionKeyPresser(nullptr);
    }

    // Compares what a controls file assigns. The axis values and the reader pointers are left out,
    // since they are not part of the assignments, and the ControllerOptions have to be checked
    // separately.
    static bool SameAssignments(const DrivingControls& a, const DrivingControls& b) {
        for (size_t i = 0; i < a.controls.size(); ++i)
            if (a.controls[i].button != b.controls[i].button || a.controls[i].key != b.controls[i].key)
                return false;
        for (size_t i = 0; i < a.axes.size(); ++i)
            if (a.axes[i].axis != b.axes[i].axis || a.axes[i].invert != b.axes[i].invert) return false;
        return a.wheelTurn == b.wheelTurn && a.pedalMode == b.pedalMode;
    }

    DrivingControls saved;
    ConfigSettings savedSettings;
};

// Assigning an input takes it away from the control that had it. Q starts on the handbrake, so
// giving it to the throttle leaves the handbrake with no key, and button 7 moves from the horn to
// the flash in the same way. One axis may serve two functions by default, and assigning it
// elsewhere clears both.
TEST_F(DrivingControlsTest, OneInputDrivesOneControlAndKeysCountOnlyWhenAllowed) {
    const DrivingControls& c = g_drivingControls;
    EXPECT_EQ(c.controls[CONTROL_HANDBRAKE].key, 'Q');
    EXPECT_EQ(c.controls[CONTROL_THROTTLE].key, KEYSTATE_MOUSE_LEFT);
    EXPECT_EQ(c.axes[AXIS_THROTTLE].invert, 1);
    EXPECT_EQ(c.axes[AXIS_STEER].invert, 0);

    AssignKey(CONTROL_THROTTLE, 'Q');
    EXPECT_EQ(c.controls[CONTROL_THROTTLE].key, 'Q');
    EXPECT_EQ(c.controls[CONTROL_HANDBRAKE].key, kNoInput);
    AssignButton(CONTROL_HORN, 7);
    AssignButton(CONTROL_FLASH, 7);
    EXPECT_EQ(c.controls[CONTROL_HORN].button, kNoInput);
    AssignAxis(AXIS_LOOK_H, 1); // the combined and throttle functions' default axis
    EXPECT_EQ(c.axes[AXIS_COMBINED].axis, kNoInput);
    EXPECT_EQ(c.axes[AXIS_THROTTLE].axis, kNoInput);

    // The second argument of IsControlDown says whether keys count. The throttle has just its key
    // down, so it follows that argument, while the flash is held by a button and is down even when
    // keys are not allowed.
    g_keys.keyDown['Q'] = 1;
    g_testButtons[7] = 0x80;
    EXPECT_TRUE(IsControlDown(CONTROL_THROTTLE, true));
    EXPECT_FALSE(IsControlDown(CONTROL_THROTTLE, false));
    EXPECT_TRUE(IsControlDown(CONTROL_FLASH, false));
    // A key code beyond the key state (from a file or a command) is no key.
    g_drivingControls.controls[CONTROL_RESET].key = 300;
    EXPECT_FALSE(IsControlDown(CONTROL_RESET, true));

    // The 53 controls are numbered from 0, so ALT_F12, the last one, is 52. The optional count
    // limits the search: the function-key names lie outside the keyable controls and give -1.
    EXPECT_EQ(FindDrivingControl("ALT_F12"), 52);
    EXPECT_EQ(FindDrivingControl("ctrl_f1", kKeyableControlCount), -1);
    EXPECT_EQ(FindAxisFunction("ShiftY"), AXIS_SHIFT_Y);
}

// In combined mode one centred axis carries both pedals: a negative reading is throttle and a
// positive one brake, so -0.4 gives throttle 0.4 and brake 0. With combinedNonLinear at 1 the
// reading 0.5 becomes 0.125, its cube. Separate pedals use the unit value inverted, so 0.25 gives
// 1 - 0.25 = 0.75.
TEST_F(DrivingControlsTest, AxisFunctionsByPedalMode) {
    struct Case {
        int32_t pedalMode;
        float combinedNonLinear;
        float centred;
        float unit;
        float throttle;
        float brake;
    } cases[] = {
        {PEDALS_COMBINED, 0, -0.4f, 0, 0.4f, 0},
        {PEDALS_COMBINED, 0, 0.7f, 0, 0, 0.7f},
        {PEDALS_COMBINED, 1, -0.5f, 0, 0.125f, 0},
        {PEDALS_SEPARATE, 0, 0, 0.25f, 0.75f, 0.75f}, // inverted unit values
        {PEDALS_KEYS, 0, 0.9f, 0.9f, 0.3f, 0.2f},     // left as they were
    };
    for (const Case& c : cases) {
        g_drivingControls.pedalMode = c.pedalMode;
        g_settings.combinedNonLinear = c.combinedNonLinear;
        // Axis 1 serves the combined and throttle functions and axis 2 the brake, so both get the
        // same reading and each row works in either mode.
        g_testAxes[1] = g_testAxes[2] = AxisReading{c.centred, c.unit};
        // These starting values differ from what the controller rows expect, so a value that was
        // not written shows up. The PEDALS_KEYS row expects to find them untouched.
        g_drivingControls.values.throttle = 0.3f;
        g_drivingControls.values.brake = 0.2f;
        ReadControllerControls();
        EXPECT_FLOAT_EQ(g_drivingControls.values.throttle, c.throttle) << c.pedalMode << " " << c.centred;
        EXPECT_FLOAT_EQ(g_drivingControls.values.brake, c.brake) << c.pedalMode << " " << c.centred;
    }
}

// The pedals are inverted by default, so treating a missing axis as 0 would give 1 - 0 = 1, a
// pedal pressed to the floor. The absence has to be noticed before the inversion is applied.
TEST_F(DrivingControlsTest, AnAxisWithoutLiveInputGivesNothingWhateverItsInvertFlag) {
    g_drivingControls.pedalMode = PEDALS_SEPARATE;
    AssignAxis(AXIS_HANDBRAKE, 5);
    AssignAxis(AXIS_SHIFT_X, 6);
    g_drivingControls.axes[AXIS_SHIFT_X].invert = 1;
    g_testAxes[6] = AxisReading{0.25f, 0.625f};
    ReadControllerControls(); // pedal axes 1, 2, 4 and the handbrake's 5 read nothing
    // This is a reference into the global, so the clutch check after the second read sees the new
    // value: 0.25 on axis 4, inverted to 0.75.
    const AxisFunctionValues& v = g_drivingControls.values;
    EXPECT_EQ(v.throttle, 0);
    EXPECT_EQ(v.brake, 0);
    EXPECT_EQ(v.clutch, 0);
    EXPECT_EQ(v.handbrake, 0);
    EXPECT_FLOAT_EQ(v.shiftX, -0.25f); // inverted centred functions turn round
    g_testAxes[4] = AxisReading{0, 0.25f};
    ReadControllerControls();
    EXPECT_FLOAT_EQ(v.clutch, 0.75f);
}

// A press is sent when a button goes from up to down. Button 10 is down for three reads, up for
// one and down again, which makes two presses, and button 11 then adds the third. Button 10 is
// still held during that last read and sends nothing more.
TEST_F(DrivingControlsTest, AFunctionKeyButtonSendsOnePressPerPress) {
    AssignButton(CONTROL_CTRL_F1 + 2, 10);
    AssignButton(CONTROL_ALT_F1 + 11, 11);
    for (uint8_t state : {0x80, 0x80, 0x80, 0, 0x80}) {
        g_testButtons[10] = state;
        ReadControllerControls();
    }
    g_testButtons[11] = 0x80;
    ReadControllerControls();
    // Asserted rather than expected, because the checks below index the list.
    ASSERT_EQ(g_presses.size(), 3u);
    EXPECT_EQ(g_presses[0].ctrl, 1);
    EXPECT_EQ(g_presses[0].alt, 0);
    EXPECT_EQ(g_presses[0].key, kVkF1 + 2);
    EXPECT_EQ(g_presses[2].alt, 1);
    EXPECT_EQ(g_presses[2].key, kVkF12);
}

TEST_F(DrivingControlsTest, KeyNamesOfTheControlsScreen) {
    EXPECT_EQ(KeyNameForCode(kNoInput), "[none]");
    EXPECT_EQ(KeyNameForCode(KEYSTATE_MOUSE_RIGHT), "Mouse Right");
    EXPECT_EQ(KeyNameForCode(kVkSpace), "Space");
    EXPECT_EQ(KeyNameForCode(KEY_PAGE_DOWN), "Page Down");
    EXPECT_EQ(KeyNameForCode('Q'), "Q");
}

// A load names the controls file for the process: each test starts and ends before any load.
class ControlsFiles : public DrivingControlsTest {
protected:
    // The base class sets up the controls first and is torn down last, so the file name is
    // forgotten on both sides while the test's readers are installed.
    void SetUp() override {
        DrivingControlsTest::SetUp();
        ForgetControlsFileName();
    }
    void TearDown() override {
        ForgetControlsFileName();
        DrivingControlsTest::TearDown();
    }
    test::GameFolder folder;
};

// The sizes add up as 8 header bytes, 36 of settings, a count and 53 entries of 4 bytes (44 to
// 260), then a count and 11 entries of 4 bytes (260 to 308). A new setting or control moves every
// offset after it and needs a new file version.
TEST_F(ControlsFiles, ARoundTripKeepsEveryAssignmentIn308Bytes) {
    DrivingControls& c = g_drivingControls;
    c.wheelTurn = 540;
    c.pedalMode = PEDALS_SEPARATE;
    ControllerOptions options;
    options.mouseScaleX = 1.5f;
    options.forceFeedbackOn = 1;
    AssignKey(CONTROL_THROTTLE, 'Q');
    AssignButton(CONTROL_ALT_F1 + 11, 383);
    AssignAxis(AXIS_STEER, kMouseAxisX);
    c.axes[AXIS_LOOK_R].invert = 1;
    // Writing any file here makes sure that data/misc exists before the controls file is created
    // in it.
    folder.Write("data/misc/keep", "");
    ASSERT_TRUE(WriteControlsFile("data\\misc\\DEFAULT.con", c, options));

    ByteReader file{folder.Read("data/misc/DEFAULT.con")};
    ASSERT_EQ(file.bytes.size(), 308u);
    // The length is given because the string holds a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(file.bytes.substr(0, 8), std::string("QVRCON\0\2", 8));
    file.at = 8;
    EXPECT_EQ(file.F32(), 540);
    EXPECT_EQ(file.I32(), PEDALS_SEPARATE);
    file.at = 24;
    EXPECT_EQ(static_cast<uint8_t>(file.bytes[24]), 5); // tenths above 1
    file.at = 40;
    EXPECT_EQ(file.I32(), 1);
    EXPECT_EQ(file.I32(), 53);
    // An entry is a 16-bit button followed by a 16-bit key, so entry n starts at 48 + 4 * n and
    // its key 2 bytes later.
    file.at = 48 + 4 * CONTROL_THROTTLE;
    EXPECT_EQ(file.I16(), kNoInput);
    EXPECT_EQ(file.I16(), 'Q');
    // The handbrake lost Q when the throttle took it, and the file must hold that loss too.
    file.at = 48 + 4 * CONTROL_HANDBRAKE + 2;
    EXPECT_EQ(file.I16(), kNoInput);
    file.at = 48 + 4 * 52;
    EXPECT_EQ(file.I16(), 383);
    file.at = 260;
    EXPECT_EQ(file.I32(), 11);
    EXPECT_EQ(file.I16(), kMouseAxisX);
    file.at = 264 + 4 * AXIS_LOOK_R + 2;
    EXPECT_EQ(file.I16(), 1);

    // Reading into a fresh object shows that each assignment came from the bytes and was not
    // already there.
    DrivingControls read;
    ControllerOptions optionsRead;
    const std::string& bytes = file.bytes;
    ASSERT_TRUE(
        ReadControlsImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read, optionsRead));
    EXPECT_TRUE(SameAssignments(read, c));
    EXPECT_FLOAT_EQ(optionsRead.mouseScaleX, 1.5f);
    EXPECT_EQ(optionsRead.forceFeedbackOn, 1);
}

// Version 1 holds 52 controls, without the ignition, so later entries move up by one. Entry 17
// still goes to CONTROL_TC_DISABLE, entry 18 goes to CONTROL_ZOOM_IN and entry 51 to control 52.
// The ignition keeps the key it had.
TEST_F(ControlsFiles, AVersionOneFileHasNoIgnitionControl) {
    ControlsFileBytes file(1);
    file.Controls(52);
    file.Axes(11);
    DrivingControls c = g_drivingControls;
    ControllerOptions options;
    ASSERT_TRUE(ReadControlsImage(file.bytes.data(), file.bytes.size(), c, options));
    EXPECT_EQ(c.controls[CONTROL_IGNITION].key, 'I'); // kept
    EXPECT_EQ(c.controls[CONTROL_ZOOM_IN].button, 18);
    EXPECT_EQ(c.controls[CONTROL_TC_DISABLE].button, 17);
    EXPECT_EQ(c.controls[52].button, 51);
    EXPECT_EQ(c.wheelTurn, 540);
    EXPECT_FLOAT_EQ(options.mouseScaleX, 1.5f);
    EXPECT_EQ(c.axes[AXIS_SHIFT_Y].invert, 0);
    EXPECT_EQ(c.axes[AXIS_SHIFT_X].invert, 1);

    // Version 0 has no wheel turn; missing entries become none.
    ControlsFileBytes old(0);
    // Controls after the tenth and axes after the third have no entry and are cleared. The
    // ignition is the exception: a file of this age cannot hold it, so its key stays.
    old.Controls(10);
    old.Axes(3);
    DrivingControls d = g_drivingControls;
    ASSERT_TRUE(ReadControlsImage(old.bytes.data(), old.bytes.size(), d, options));
    EXPECT_EQ(d.wheelTurn, g_drivingControls.wheelTurn);
    EXPECT_EQ(d.controls[9].button, 9);
    EXPECT_EQ(d.controls[CONTROL_RESET].key, kNoInput);
    EXPECT_EQ(d.controls[CONTROL_IGNITION].key, 'I');
    EXPECT_EQ(d.axes[AXIS_BRAKE].axis, kNoInput);
    EXPECT_EQ(d.axes[AXIS_BRAKE].invert, 0);
}

// Each file departs from a readable one in a single respect. The reader has to check the whole
// image before it stores anything, so that a refusal leaves both the controls and the options as
// they were.
TEST_F(ControlsFiles, HostileFilesChangeNothing) {
    std::vector<std::pair<const char*, ControlsFileBytes>> files;
    {
        ControlsFileBytes f(2);
        // The count asks for 4000 bytes of entries where 260 bytes are left in the file.
        f.Controls(1000, 53);
        f.Axes(11);
        files.emplace_back("control count beyond the bytes", f);
    }
    {
        ControlsFileBytes f(2);
        f.Controls(53);
        f.Axes(70000, 11);
        files.emplace_back("axis count beyond the bytes", f);
    }
    {
        ControlsFileBytes f(2);
        f.Controls(-1, 0);
        f.Axes(11);
        files.emplace_back("negative count", f);
    }
    {
        ControlsFileBytes f(2);
        f.Controls(53);
        f.Axes(11);
        // Three bytes less leaves the last axis entry incomplete, although everything before it
        // can be read.
        f.bytes.resize(f.bytes.size() - 3);
        files.emplace_back("truncated", f);
    }
    {
        ControlsFileBytes f(2, "QVRKBS");
        f.Controls(53);
        f.Axes(11);
        files.emplace_back("wrong magic", f);
    }
    {
        ControlsFileBytes f(3);
        f.Controls(53);
        f.Axes(11);
        files.emplace_back("later version", f);
    }
    for (auto& [what, file] : files) {
        DrivingControls c = g_drivingControls;
        ControllerOptions options;
        // The files hold 0 for this setting, so a 7 that survives shows that the options were not
        // written before the refusal.
        options.noDeadZone = 7;
        EXPECT_FALSE(ReadControlsImage(file.bytes.data(), file.bytes.size(), c, options)) << what;
        EXPECT_TRUE(SameAssignments(c, g_drivingControls)) << what;
        EXPECT_EQ(options.noDeadZone, 7) << what;
    }
}

TEST_F(ControlsFiles, OutOfRangeEntriesAreMended) {
    ControlsFileBytes file(2);
    // Keeps the 8 header bytes and drops the constructor's settings, which are then written again
    // with values out of range.
    file.bytes.resize(8);
    file.F32(2000); // wheel turn
    file.I32(7);    // pedal mode
    file.I32(0);
    file.I32(0);
    file.U8(0);
    file.U8(0);
    file.I16(0);
    file.I32(0);
    file.I32(-4); // ff steering device
    file.I32(2);
    file.I32(1);
    file.I32(70); // more controls than there are: the rest is dropped
    // All 70 entries have to be stepped over even though 53 are kept, because the axis count
    // follows the last of them. Entries 0 and 1 hold numbers outside the button and key ranges and
    // become none. The others share button 3, and the last control still gets it.
    for (int32_t i = 0; i < 70; ++i) {
        file.I16(i == 0 ? 9999 : i == 1 ? -2 : 3);
        file.I16(i == 0 ? 9999 : i == 1 ? 262 : 'Z');
    }
    file.I32(12);
    // Twelve axes are written and eleven kept. An invert flag of 5 becomes 1, and the axis numbers
    // 500 and -4 become none, while kMouseAxisY is a valid axis.
    for (int32_t i = 0; i < 12; ++i) {
        file.I16(i == 0 ? 500 : i == 1 ? -4 : kMouseAxisY);
        file.I16(i == 0 ? 5 : 0);
    }
    DrivingControls c = g_drivingControls;
    ControllerOptions options;
    ASSERT_TRUE(ReadControlsImage(file.bytes.data(), file.bytes.size(), c, options));
    EXPECT_EQ(c.wheelTurn, 900);
    EXPECT_EQ(c.pedalMode, PEDALS_COMBINED);
    EXPECT_EQ(options.steerForceDevice, 0);
    EXPECT_EQ(options.shiftForceDevice, 2);
    EXPECT_EQ(c.controls[0].button, kNoInput);
    EXPECT_EQ(c.controls[0].key, kNoInput);
    EXPECT_EQ(c.controls[1].button, kNoInput);
    EXPECT_EQ(c.controls[1].key, kNoInput);
    EXPECT_EQ(c.controls[52].button, 3);
    EXPECT_EQ(c.axes[0].axis, kNoInput);
    EXPECT_EQ(c.axes[0].invert, 1);
    EXPECT_EQ(c.axes[1].axis, kNoInput);
    EXPECT_EQ(c.axes[10].axis, kMouseAxisY);
}

// Spaces and characters such as : " * ? become underscores and brackets are dropped, so "Wheel
// (USB) [2]" gives Wheel_USB_2. A name that is empty, too long, starts with a dot or holds a
// control character gives DEFAULT, as does any controller count other than one.
TEST_F(ControlsFiles, NamesFromTheControllerStayInTheMiscFolder) {
    struct Case {
        int32_t count;
        std::string product;
        const char* name;
    } cases[] = {
        {1, "Wheel (USB) [2]", "Wheel_USB_2"},
        {1, "Pad: \"A\"*B?", "Pad___A__B_"},
        {1, "../../x", "DEFAULT"},
        {1, "..", "DEFAULT"},
        {1, "", "DEFAULT"},
        {1, std::string(80, 'w'), "DEFAULT"},
        {1,
         "A\x01"
         "B",
         "DEFAULT"},
        {1, ".hidden", "DEFAULT"},
        {2, "Wheel", "DEFAULT"},
        {0, "", "DEFAULT"},
    };
    for (const Case& c : cases) EXPECT_EQ(ControlsFileName(c.count, c.product), c.name) << c.product;
    EXPECT_EQ(ControlsFilePath("DEFAULT"), "data\\misc\\DEFAULT.con");
}

// Saving depends on the name that a load sets, even when that load finds no file. The order here
// matters: save with no name, load a missing file, then save for real.
TEST_F(ControlsFiles, WithoutControllersTheDefaultFileIsReadAndWritten) {
    folder.Write("data/misc/keep", "");
    SaveControlsFile(); // before a load there is nothing to save
    EXPECT_EQ(folder.Read("data/misc/DEFAULT.con"), "<missing>");
    const DrivingControls before = g_drivingControls;
    LoadControlsFile(); // missing: nothing changes, but the name is set
    EXPECT_TRUE(SameAssignments(g_drivingControls, before));
    EXPECT_EQ(CurrentControlsFileName(), "DEFAULT");
    AssignKey(CONTROL_HORN, 'Y');
    SaveControlsFile();
    EXPECT_EQ(folder.Read("data/misc/DEFAULT.con").size(), 308u);
    ResetControlAssignments();
    LoadControlsFile();
    EXPECT_EQ(g_drivingControls.controls[CONTROL_HORN].key, 'Y');

    // A damaged file is refused whole.
    folder.Write("data/misc/DEFAULT.con", folder.Read("data/misc/DEFAULT.con").substr(0, 200));
    // The reset puts the horn back on B, so a Y afterwards could come only from the damaged file.
    ResetControlAssignments();
    LoadControlsFile();
    EXPECT_EQ(g_drivingControls.controls[CONTROL_HORN].key, 'B');
}

// The name doubles as the guid, so devices with different names count as different devices. A name
// too long for its field is cut and still ends in a zero.
platform::InputDeviceInfo TestDevice(const char* name, int32_t type) {
    platform::InputDeviceInfo info;
    std::snprintf(info.name, sizeof info.name, "%s", name);
    std::snprintf(info.guid, sizeof info.guid, "%s", name);
    info.type = type;
    info.axes = 4;
    info.buttons = 16;
    return info;
}

// The attached controllers name the file; without one a single wheel gets the wheel profile.
TEST_F(ControlsFiles, TheControllersChooseTheFileAndTheWheelProfile) {
    platform::SetInputBackend(platform::INPUT_BACKEND_TEST);
    platform::TestInputReset();
    folder.Write("data/misc/keep", "");
    platform::TestInputAttach(TestDevice("Race Wheel (USB)", platform::INPUT_TYPE_WHEEL));
    ASSERT_EQ(InitControllerInput(), 0);
    LoadControlsFile();
    EXPECT_EQ(CurrentControlsFileName(), "Race_Wheel_USB");
    // A reference, so the checks after the reload see the new state of the controls.
    const DrivingControls& c = g_drivingControls;
    EXPECT_EQ(c.pedalMode, PEDALS_SEPARATE);
    EXPECT_EQ(c.wheelTurn, 270);
    EXPECT_EQ(c.controls[CONTROL_HANDBRAKE].button, 0);
    EXPECT_EQ(c.controls[CONTROL_LEFT_VIEW].button, 7);
    EXPECT_EQ(c.controls[CONTROL_GEAR_1 + 5].button, 13);
    EXPECT_EQ(c.controls[CONTROL_REVERSE].button, 14);
    EXPECT_EQ(c.controls[CONTROL_HANDBRAKE].key, 'Q'); // keys stay

    // A second controller: DEFAULT, the wheel's file saved first.
    platform::TestInputAttach(TestDevice("Pad", platform::INPUT_TYPE_GAMEPAD));
    // The controllers are shut down and started again so that the second device is found. The
    // reload then sees that the name has changed, saves under the old name and switches to
    // DEFAULT, which does not exist, so the wheel's buttons stay.
    ShutdownControllerInput();
    ASSERT_EQ(InitControllerInput(), 0);
    ReloadControlsFileIfRenamed();
    EXPECT_EQ(CurrentControlsFileName(), "DEFAULT");
    EXPECT_EQ(folder.Read("data/misc/Race_Wheel_USB.con").size(), 308u);
    EXPECT_EQ(c.controls[CONTROL_REVERSE].button, 14); // nothing changes with two

    ShutdownControllerInput();
    platform::TestInputReset();
    platform::SetInputBackend(platform::INPUT_BACKEND_NULL);
}

// A preset is 40 bytes: an 8-byte header and eight floats. The rate is float 0 at offset 8,
// kbLimitMul float 5 at 28 and halfReduceSpeedKb float 7 at 36.
TEST_F(ControlsFiles, SteeringPresetsRoundTripClampAndRefuse) {
    folder.Write("data/misc/keep", "");
    g_settings.thrBrkRate = 7;
    g_settings.kbLimitMul = 0.5f;
    g_settings.halfReduceSpeedKb = 120;
    ASSERT_TRUE(SaveSteeringPreset("fast"));
    ByteReader file{folder.Read("data/misc/fast.kbs")};
    ASSERT_EQ(file.bytes.size(), 40u);
    EXPECT_EQ(file.bytes.substr(0, 8), std::string("QVRKBS\0\0", 8));
    file.at = 8;
    EXPECT_EQ(file.F32(), 7);
    file.at = 28;
    EXPECT_EQ(file.F32(), 0.5f);
    file.at = 36;
    EXPECT_EQ(file.F32(), 120);

    // Out of range values are clamped.
    std::string bytes = file.bytes;
    const float fifty = 50;
    std::memcpy(bytes.data() + 8, &fifty, 4);
    folder.Write("data/misc/wild.kbs", bytes);
    // Moves the rate away from both 7 and 10, so the 10 that follows must be the file's 50 after
    // clamping.
    g_settings.thrBrkRate = 3;
    ASSERT_TRUE(LoadSteeringPreset("wild"));
    EXPECT_EQ(g_settings.thrBrkRate, 10);
    EXPECT_EQ(g_settings.halfReduceSpeedKb, 120);

    // A short preset, a missing one and names outside the folder change nothing.
    folder.Write("data/misc/short.kbs", bytes.substr(0, 38));
    // The short file still holds the rate of 50 and lacks just the end of its last float. Had the
    // values been applied one by one, the rate would now be 10 and not 3.
    g_settings.thrBrkRate = 3;
    EXPECT_FALSE(LoadSteeringPreset("short"));
    EXPECT_FALSE(LoadSteeringPreset("none"));
    EXPECT_EQ(g_settings.thrBrkRate, 3);
    for (const char* name : {"../fast", "..", "", ".fast", "a/b"}) {
        EXPECT_TRUE(SteeringPresetPath(name).empty()) << name;
        EXPECT_FALSE(SaveSteeringPreset(name)) << name;
    }
}

} // namespace
} // namespace qv
