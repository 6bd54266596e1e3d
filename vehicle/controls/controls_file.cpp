/*
 * Turns the driving controls' assignments and the controller options into a small binary file and
 * back. A load picks the name from the attached controllers, reads the file into copies and puts
 * these in place only on success; a lone controller gets fallback settings when nothing was read.
 * The name stays in one shared string, and saving and the rename check do nothing while it is
 * empty. Reader and writer must agree field by field and in order, because the format has no field
 * tags.
 */
#include "vehicle/controls/controls_file.h"

#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/text_codes.h"
#include "vehicle/controls/controllers.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr const char* kControlsMagic = "QVRCON";
constexpr const char* kDefaultControlsName = "DEFAULT";
// Files before version 1 have no wheel turn; before version 2 no ignition
// control: their entries from the ignition's index on belong one control later.
constexpr int32_t kFirstVersionWithWheelTurn = 1;
constexpr int32_t kFirstVersionWithIgnition = 2;
// Two 16-bit values: button and key for a control, axis and invert flag for an axis function, so
// one size check serves both tables.
constexpr size_t kAssignmentBytes = 4;

// LoadControlsFile sets this even when no such file exists, so that a later save creates it.
std::string g_controlsFileName;

// Mouse scales are kept as tenths above 1 in a byte.
uint8_t MouseScaleByte(float scale) {
    // A scale of 2.5 gives 15, which reads back as 15 * 0.1 + 1 = 2.5. Rounding matters because
    // 1.3 - 1 is slightly below 0.3 in floating point and a plain cast would store 2 instead of 3.
    // Scales below 1 are stored as 0 and come back as 1; the largest that fits is 26.5.
    const float tenths = std::round((scale - 1) * 10);
    return static_cast<uint8_t>(std::clamp(tenths, 0.0f, 255.0f));
}

float MouseScaleFromByte(int32_t byte) {
    return static_cast<float>(byte) * 0.1f + 1;
}

// A value outside the limits becomes no input instead of the nearest limit, so a bad entry never
// ends up on some other button, key or axis.
int16_t InputInRange(int32_t value, int32_t lowest, int32_t highest) {
    return static_cast<int16_t>(value >= lowest && value <= highest ? value : kNoInput);
}

// A count of 4-byte entries that the bytes left can hold with `after` bytes
// still to follow them, or -1.
int32_t CheckedCount(DataFile& stream, size_t after) {
    const int32_t count = ReadDataI32(stream);
    if (DataFileFailed(stream) || count < 0) return -1;
    // Testing left < after first keeps the unsigned subtraction from wrapping, and dividing the
    // bytes left avoids multiplying an unchecked count. With 260 bytes left and 4 to follow, at
    // most 256 / 4 = 64 entries pass.
    const size_t left = DataFileBytesLeft(stream);
    if (left < after || static_cast<size_t>(count) > (left - after) / kAssignmentBytes) return -1;
    return count;
}

// Fills the two structures in the order WriteControlsFile writes them. It may return false with
// some fields already changed, so callers pass copies, as ReadOpenControls does.
bool ReadControls(DataFile& stream, int32_t version, DrivingControls& controls, ControllerOptions& options) {
    // An older file has no bytes for this field; reading it anyway would shift everything after
    // it. The value passed in stays.
    if (version >= kFirstVersionWithWheelTurn)
        controls.wheelTurn = ReadDataFloatClamped(stream, kMinWheelTurn, kMaxWheelTurn);
    controls.pedalMode = ReadDataI32(stream);
    if (controls.pedalMode < PEDALS_COMBINED || controls.pedalMode > PEDALS_KEYS)
        controls.pedalMode = PEDALS_COMBINED;
    controls.clutchOnKey = ReadDataI32(stream);
    controls.handbrakeOnKey = ReadDataI32(stream);
    options.mouseScaleX = MouseScaleFromByte(ReadDataU8(stream));
    options.mouseScaleY = MouseScaleFromByte(ReadDataU8(stream));
    // Skips the two filler bytes that the writer puts after the mouse scales.
    ReadDataI16(stream);
    options.noDeadZone = ReadDataI32(stream);
    options.steerForceDevice = std::max(ReadDataI32(stream), 0);
    options.shiftForceDevice = std::max(ReadDataI32(stream), 0);
    options.forceFeedbackOn = ReadDataI32(stream);

    // The axis count follows the control entries.
    const int32_t controlCount = CheckedCount(stream, 4);
    if (controlCount < 0) return false;
    const bool beforeIgnition = version < kFirstVersionWithIgnition;
    for (int32_t entry = 0; entry < controlCount; ++entry) {
        const int32_t button = ReadDataI16(stream);
        const int32_t key = ReadDataI16(stream);
        // In a version 1 file entry 17 is still control 17, but entry 18 belongs to control 19
        // (zoom in), as the ignition at 18 did not exist yet.
        const int32_t control = beforeIgnition && entry >= CONTROL_IGNITION ? entry + 1 : entry;
        // Surplus entries are dropped only after their four bytes were read, so the stream still
        // arrives at the axis count.
        if (control >= kDrivingControlCount) continue;
        controls.controls[static_cast<size_t>(control)] = {
            InputInRange(button, kNoInput, kMaxControllerButton), InputInRange(key, kNoInput, kMaxKeyCode)};
    }
    // One past the last control the file covered. A version 1 file with 20 entries fills controls
    // up to 20, skipping 18, so clearing starts at 21; with 18 entries or fewer there is no shift.
    const int32_t storedControls =
        beforeIgnition && controlCount > CONTROL_IGNITION ? controlCount + 1 : controlCount;
    // Controls the file does not reach lose their button and key. The ignition is spared for old
    // files, which could not store it, and keeps the assignment passed in.
    for (int32_t control = storedControls; control < kDrivingControlCount; ++control)
        if (!(beforeIgnition && control == CONTROL_IGNITION))
            controls.controls[static_cast<size_t>(control)] = {};

    const int32_t axisCount = CheckedCount(stream, 0);
    if (axisCount < 0) return false;
    for (int32_t entry = 0; entry < axisCount; ++entry) {
        const int32_t axis = ReadDataI16(stream);
        const int32_t invert = ReadDataI16(stream);
        if (entry >= kAxisFunctionCount) continue;
        // The lower limit is kMouseAxisX, not 0, so that mouse axes survive; a nonzero invert
        // value is stored as 1.
        controls.axes[static_cast<size_t>(entry)] = {InputInRange(axis, kMouseAxisX, kMaxInputAxis),
                                                     static_cast<int16_t>(invert != 0 ? 1 : 0)};
    }
    for (int32_t function = axisCount; function < kAxisFunctionCount; ++function)
        controls.axes[static_cast<size_t>(function)] = {kNoInput, 0};
    // The single reads above are not checked one by one, so a short read in the axis table shows
    // up only here.
    return !DataFileFailed(stream);
}

// Reads the open file whole into copies, which replace the assignments and
// options only when it read cleanly.
bool ReadOpenControls(DataFile& stream, int32_t version, DrivingControls& controls,
                      ControllerOptions& options) {
    // The copies start from the current values because the file does not hold everything: the
    // device readers, the pointer and fields unknown to older versions must survive the copy back.
    DrivingControls controlsRead = controls;
    ControllerOptions optionsRead = options;
    const bool read = ReadControls(stream, version, controlsRead, optionsRead);
    // Closes the stream whether or not the read succeeded, so callers must not close it again.
    CloseDataFile(stream);
    if (read) {
        controls = controlsRead;
        options = optionsRead;
    }
    return read;
}

std::string NameFromControllers() {
    const int32_t count = ControllerCount();
    // The first controller is looked up only when it is the only one; otherwise the empty name
    // goes unused, as ControlsFileName ignores it.
    return ControlsFileName(count, count == 1 ? ControllerAt(0).name : std::string());
}

} // namespace

std::string ControlsFileName(int32_t controllerCount, const std::string& productName) {
    if (controllerCount != 1) return kDefaultControlsName;
    std::string name;
    for (char c : productName) {
        // "My Wheel (USB)" becomes "My_Wheel_USB": brackets vanish, while blanks and characters
        // that have an escape letter turn into '_'.
        if (c == '(' || c == ')' || c == '[' || c == ']') continue;
        name += c == ' ' || EscapeLetterFor(c) != 0 ? '_' : c;
    }
    return IsPlainFileName(name, kControlsFileNameSize) ? name : kDefaultControlsName;
}

std::string ControlsFilePath(const std::string& name) {
    return MakeDataPath("data\\misc", name, ".con");
}

const std::string& CurrentControlsFileName() {
    return g_controlsFileName;
}

void ForgetControlsFileName() {
    g_controlsFileName.clear();
}

void ApplyWheelDefaults(DrivingControls& controls) {
    controls.pedalMode = PEDALS_SEPARATE;
    controls.wheelTurn = 270;
    // The position in this list is the button number: button 0 is the handbrake, 8 the first gear,
    // 14 reverse. Reordering it changes the wheel's layout.
    constexpr int32_t kWheelButtons[] = {
        CONTROL_HANDBRAKE,  CONTROL_HORN,       CONTROL_TC_DISABLE, CONTROL_PIT_SPEED,  CONTROL_SHIFT_UP,
        CONTROL_SHIFT_DOWN, CONTROL_RIGHT_VIEW, CONTROL_LEFT_VIEW,  CONTROL_GEAR_1,     CONTROL_GEAR_1 + 1,
        CONTROL_GEAR_1 + 2, CONTROL_GEAR_1 + 3, CONTROL_GEAR_1 + 4, CONTROL_GEAR_1 + 5, CONTROL_REVERSE,
    };
    // AssignButton also takes the button from its former control, so no button is left on two
    // controls. Keys are untouched.
    for (int32_t button = 0; button < static_cast<int32_t>(std::size(kWheelButtons)); ++button)
        AssignButton(kWheelButtons[button], button, controls);
}

bool ReadControlsImage(const uint8_t* bytes, size_t size, DrivingControls& controls,
                       ControllerOptions& options) {
    DataFile stream;
    int32_t version = 0;
    // Success is a null result here, unlike OpenDataFile, which returns true.
    if (OpenDataFileFromMemory(stream, bytes, size, kControlsMagic, version, kControlsFileVersion) !=
        nullptr) {
        CloseDataFile(stream);
        return false;
    }
    return ReadOpenControls(stream, version, controls, options);
}

void LoadControlsFile() {
    const int32_t count = ControllerCount();
    // The name is set before the file is looked for, so it is valid whatever the read gives.
    g_controlsFileName = NameFromControllers();
    const std::string path = ControlsFilePath(g_controlsFileName);
    DataFile stream;
    int32_t version = 0;
    bool read = false;
    if (FileExists(path.c_str()) &&
        OpenDataFile(stream, nullptr, path.c_str(), kControlsMagic, version, kControlsFileVersion)) {
        read = ReadOpenControls(stream, version, g_drivingControls, g_controllerOptions);
        if (!read) LogLine(("Controls file refused : " + PathForMessage(path)).c_str());
    }
    // Reached with read false for a missing file as well as a refused one. With no controller or
    // several, the settings in memory simply stay.
    if (read || count != 1) return;
    if (ControllerAt(0).kind == CONTROLLER_WHEEL) {
        ApplyWheelDefaults(g_drivingControls);
    } else {
        // Only these two settings change for other devices; their buttons, keys and axes stay as
        // they were.
        g_drivingControls.pedalMode = PEDALS_COMBINED;
        g_drivingControls.wheelTurn = kMinWheelTurn;
    }
}

bool WriteControlsFile(const char* path, const DrivingControls& controls, const ControllerOptions& options) {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, path, kControlsMagic, kControlsFileVersion)) return false;
    WriteDataFloat(stream, controls.wheelTurn);
    WriteDataU32(stream, static_cast<uint32_t>(controls.pedalMode));
    WriteDataU32(stream, static_cast<uint32_t>(controls.clutchOnKey));
    WriteDataU32(stream, static_cast<uint32_t>(controls.handbrakeOnKey));
    WriteDataU8(stream, MouseScaleByte(options.mouseScaleX));
    WriteDataU8(stream, MouseScaleByte(options.mouseScaleY));
    // Filler that ReadControls skips; it keeps the following fields at the place the reader
    // expects.
    WriteDataU16(stream, 0);
    WriteDataU32(stream, static_cast<uint32_t>(options.noDeadZone));
    WriteDataU32(stream, static_cast<uint32_t>(options.steerForceDevice));
    WriteDataU32(stream, static_cast<uint32_t>(options.shiftForceDevice));
    WriteDataU32(stream, static_cast<uint32_t>(options.forceFeedbackOn));
    WriteDataU32(stream, kDrivingControlCount);
    for (const ControlAssignment& assignment : controls.controls) {
        // No input, -1, is written as 0xFFFF and becomes -1 again when read as a signed 16-bit
        // value.
        WriteDataU16(stream, static_cast<uint16_t>(assignment.button));
        WriteDataU16(stream, static_cast<uint16_t>(assignment.key));
    }
    WriteDataU32(stream, kAxisFunctionCount);
    for (const AxisAssignment& assignment : controls.axes) {
        WriteDataU16(stream, static_cast<uint16_t>(assignment.axis));
        WriteDataU16(stream, static_cast<uint16_t>(assignment.invert));
    }
    // The single writes are not checked; closing gives the result for the whole file.
    return CloseDataFile(stream);
}

bool SaveControlsFile() {
    // Nothing to save counts as success.
    if (g_controlsFileName.empty()) return true;
    return WriteControlsFile(ControlsFilePath(g_controlsFileName).c_str(), g_drivingControls, g_controllerOptions);
}

void ReloadControlsFileIfRenamed() {
    if (g_controlsFileName.empty() || NameFromControllers() == g_controlsFileName) return;
    // Saving must come first: the load replaces both the name and the settings, and the old
    // controller's changes would be lost.
    SaveControlsFile();
    LoadControlsFile();
}

} // namespace qv
