/*
 * Turns the platform service's device readings into axis records and button bytes, and sends
 * forces back to wheel and shifter. InitControllerInput fills the shared tables in a sorted device
 * order, PollAllControllers refreshes them each frame, and the value functions scale a raw reading
 * by its record's range. Ranges are either learnt while polling or taken from the calibration
 * file, and they belong to a record's position in the table rather than to a device. Force
 * feedback refers to controllers by table index, so its effects have to be released before the
 * tables are cleared.
 */
#include "vehicle/controls/controllers.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/listener_slot.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "platform/input.h"
#include "vehicle/controls/head_tracker.h"
#include "vehicle/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

ControllerTables g_controllerTables;
ControllerOptions g_controllerOptions;
ForceFeedbackState g_forceFeedback;

namespace {

struct MousePixels {
    int32_t x = 0;
    int32_t y = 0;
};
// Kept apart from the axis records because the mouse axes have negative indices and no record;
// their range comes from the picture size at the time of reading.
MousePixels g_mousePixels;
constinit ListenerSlot<MouseAreaListener> g_mouseArea;
// What ControllerAt hands out for a bad index, so callers get an inactive record with device -1
// instead of a null to check.
const ControllerRecord kNoController;
constexpr uint8_t kHatDirectionHeld = 0xFF;

// The order devices are taken in: GUID, then name, then the service's own order.
int32_t SortedDevices(std::array<int32_t, 64>& order) {
    const int32_t count = std::min<int32_t>(platform::InputDeviceCount(), static_cast<int32_t>(order.size()));
    for (int32_t i = 0; i < count; ++i) order[i] = i;
    // A stable sort, so two identical devices with equal GUID and name stay in the service's
    // order.
    std::stable_sort(order.begin(), order.begin() + count, [](int32_t a, int32_t b) {
        const platform::InputDeviceInfo& x = platform::InputDeviceAt(a);
        const platform::InputDeviceInfo& y = platform::InputDeviceAt(b);
        if (const int c = std::strcmp(x.guid, y.guid); c != 0) return c < 0;
        return std::strcmp(x.name, y.name) < 0;
    });
    return count;
}

// Adds the device as the next controller when the tables hold it; false when it is left out.
bool AddController(int32_t device) {
    ControllerTables& t = g_controllerTables;
    const platform::InputDeviceInfo& info = platform::InputDeviceAt(device);
    // A controller with 2 hats takes 32 + 2 * 4 = 40 bytes. The check comes before anything is
    // written, so a controller that does not fit leaves the tables untouched and a later, smaller
    // one may still be added.
    const int32_t buttonBytes = kButtonsPerController + kBytesPerHat * info.hats;
    if (t.controllerCount == kMaxControllers || t.buttonBytesInUse + buttonBytes > kControllerButtonBytes) {
        LogF("controller left out : %s", info.name);
        return false;
    }
    ControllerRecord& c = t.controllers[t.controllerCount++];
    c = ControllerRecord{};
    c.device = device;
    std::snprintf(c.name, sizeof c.name, "%s", info.name);
    std::snprintf(c.guid, sizeof c.guid, "%s", info.guid);
    c.kind = static_cast<uint8_t>(std::clamp(info.type, 0, static_cast<int32_t>(CONTROLLER_JOYSTICK)));
    c.pedals = 1;
    // A controller's axis records lie side by side from here in rising id order. TakeState and
    // MarkGone walk them in that same order, stepping the record index only for ids marked
    // present.
    c.firstAxis = t.axisCount;
    for (int32_t id = 0; id < std::min(info.axes, kAxisIds); ++id) {
        if (t.axisCount == kMaxAxisRecords) {
            LogF("axis left out : %s", info.name);
            break;
        }
        // The minimum and maximum are deliberately not reset: they hold what the calibration file
        // or earlier learning gave this position.
        AxisCalibration& a = t.axes[t.axisCount++];
        a.id = static_cast<int16_t>(id);
        a.raw = 0;
        a.fed = 0;
        c.axisPresent[id] = 1;
    }
    c.hatCount = info.hats;
    c.buttonOffset = t.buttonBytesInUse;
    t.buttonBytesInUse += buttonBytes;
    c.active = 1;
    c.attached = 1;
    return true;
}

void SetAxisRaw(AxisCalibration& a, int16_t value) {
    // With stored ranges the value is held inside them. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    if (g_controllerTables.axesCalibrated == 1) {
        a.raw = std::clamp(value, a.minimum, std::max(a.minimum, a.maximum));
    } else {
        // While learning, the range only widens. From 0..0, readings of -200 and then 600 give
        // -200..600.
        a.raw = value;
        a.minimum = std::min(a.minimum, value);
        a.maximum = std::max(a.maximum, value);
    }
    a.fed = 1;
}

// A device gone: its axes and buttons give no input until the restart.
void MarkGone(ControllerRecord& c) {
    // Clearing attached makes PollAllControllers skip the device, clearing fed makes AxisIsLive
    // false for its axes, and zeroed bytes release any button held at that moment. The learnt
    // ranges stay.
    ControllerTables& t = g_controllerTables;
    c.attached = 0;
    for (int32_t id = 0, r = c.firstAxis; id < kAxisIds; ++id)
        if (c.axisPresent[id] != 0) t.axes[r++].fed = 0;
    const int32_t bytes = kButtonsPerController + kBytesPerHat * c.hatCount;
    std::fill_n(t.buttons.begin() + c.buttonOffset, bytes, uint8_t{0});
}

void TakeState(ControllerRecord& c, const platform::InputDeviceState& s) {
    ControllerTables& t = g_controllerTables;
    for (int32_t id = 0, r = c.firstAxis; id < kAxisIds; ++id)
        if (c.axisPresent[id] != 0) SetAxisRaw(t.axes[r++], s.axes[id]);
    uint8_t* out = t.buttons.data() + c.buttonOffset;
    std::copy(s.buttons.begin(), s.buttons.end(), out);
    out += kButtonsPerController;
    // Hat angles are compared with 0, 9000, 18000 and 27000. A hat at 9000 sets only its second
    // byte; a diagonal such as 4500 sets none of the four.
    for (int32_t h = 0; h < c.hatCount; ++h, out += kBytesPerHat)
        for (int32_t direction = 0; direction < kBytesPerHat; ++direction)
            out[direction] = s.hats[h] == direction * 9000 ? kHatDirectionHeld : 0;
}

bool AllAxesZero(const platform::InputDeviceState& s) {
    return std::all_of(s.axes.begin(), s.axes.end(), [](int16_t v) { return v == 0; });
}

// Bounded by the records in use, not by the table size, so a leftover record past axisCount is
// never read.
const AxisCalibration* AxisRecord(int32_t index) {
    return index >= 0 && index < g_controllerTables.axisCount ? &g_controllerTables.axes[index] : nullptr;
}

// Mouse pseudo-axes across the back buffer (halves rounded down).
float MouseCentred(int32_t pixel, int32_t size, float scale) {
    // The scale is applied before the clamp, so a factor above 1 reaches full deflection short of
    // the edge. Pixel 600 of 800 gives 200 * 2/800 = 0.5 at scale 1, and 1.0 at scale 2 or more.
    if (size <= 0) return 0.0f;
    const float v = static_cast<float>(pixel - size / 2) * (2.0f / static_cast<float>(size)) * scale;
    return std::clamp(v, -1.0f, 1.0f);
}

float MouseUnit(int32_t pixel, int32_t size) {
    return size > 0 ? std::clamp(static_cast<float>(pixel) / static_cast<float>(size), 0.0f, 1.0f) : 0.0f;
}

} // namespace

// --- Start and stop -----------------------------------------------------------------

int32_t InitControllerInput() {
    ControllerTables& t = g_controllerTables;
    // A second call is a restart: effects and devices are released before the tables are filled
    // again.
    if (t.state != CONTROLLER_INPUT_NONE) ShutdownControllerInput();
    ClearControllerTables();
    // On failure the state stays CONTROLLER_INPUT_NONE, which makes PollAllControllers return at
    // once.
    if (!platform::OpenInput()) {
        ReportControllerInputError("OpenInput", platform::InputError());
        return -1;
    }
    t.state = CONTROLLER_INPUT_STARTED;
    std::array<int32_t, 64> order{};
    const int32_t devices = SortedDevices(order);
    for (int32_t i = 0; i < devices; ++i) AddController(order[i]);
    if (t.controllerCount == 0 || t.calibrationRead != 0) return 0;
    // Set before the load, so a missing or refused file is not tried again at the next restart.
    t.calibrationRead = 1;
    LoadCalibrationFile();
    return 0;
}

void ShutdownControllerInput() {
    // Must come first: it finds the devices to close through the controller table, which is
    // emptied below.
    FreeForceFeedback();
    platform::CloseInput();
    ClearControllerTables();
    g_controllerTables.state = CONTROLLER_INPUT_NONE;
}

void ClearControllerTables() {
    ControllerTables& t = g_controllerTables;
    t.controllers.fill(ControllerRecord{});
    t.controllerCount = 0;
    t.axisCount = 0;
    t.buttons.fill(0);
    t.buttonBytesInUse = 0;
    // Ranges are left out on purpose so that they survive a restart. Clearing fed keeps an axis
    // from being live until a new reading arrives.
    for (AxisCalibration& a : t.axes) {
        a.id = 0;
        a.raw = 0;
        a.fed = 0;
    }
    // These index the controllers just cleared. Nothing is closed here, so open effects must
    // already have been released by FreeForceFeedback.
    g_forceFeedback.steerController = -1;
    g_forceFeedback.shiftController = -1;
    g_forceFeedback.steerAxes = 0;
    g_forceFeedback.shiftAxes = 0;
}

void ResetAxisCalibration(int32_t keepIds) {
    // An empty range makes an axis not live. axesCalibrated is not changed, and ranges grow again
    // only while it is 0; at 1 each reading would be clamped to 0.
    for (AxisCalibration& a : g_controllerTables.axes) {
        a.raw = 0;
        a.minimum = 0;
        a.maximum = 0;
        if (keepIds == 0) a.id = 0;
    }
}

// --- Per frame ----------------------------------------------------------------------

int32_t PollAllControllers() {
    ControllerTables& t = g_controllerTables;
    if (t.state == CONTROLLER_INPUT_NONE) return 0;
    platform::UpdateInput();
    // Only asks for the restart; the tables stay as they are for the rest of this pass.
    if (platform::InputDevicesChanged()) g_mainWindow.inputRestartRequest = 1;
    for (int32_t i = 0; i < t.controllerCount; ++i) {
        ControllerRecord& c = t.controllers[i];
        if (c.active == 0 || c.attached == 0) continue;
        platform::InputDeviceState state;
        if (!platform::ReadInputDevice(c.device, state)) {
            // One failed read is enough: the controller is skipped from now on, until
            // InitControllerInput builds its record anew.
            MarkGone(c);
            continue;
        }
        // Pedals that report 0 on every axis until touched say nothing yet.
        if (t.state < CONTROLLER_INPUT_LIVE) {
            // The gate is shared by all controllers. Skipping TakeState leaves the axes unfed, so
            // they give no input; once one controller passes, the others are taken even with all
            // axes at 0.
            if (AllAxesZero(state)) continue;
            t.state = CONTROLLER_INPUT_LIVE;
        }
        TakeState(c, state);
    }
    // Having no controllers counts as ready, so PollControllers still goes on to read the
    // controls, and the mouse axes can be used.
    return t.state == CONTROLLER_INPUT_LIVE || t.controllerCount == 0 ? 1 : 0;
}

void PollControllers() {
    // Comes before the early return, so the head tracker is served even when controller input is
    // not started or not yet live.
    PumpHeadTracker();
    if (PollAllControllers() == 0 || g_controllerTables.state == CONTROLLER_INPUT_NONE) return;
    ReadControllerControls();
}

// --- What the controls read -----------------------------------------------------------

float AxisValueCentred(int32_t index) {
    int32_t width = 0, height = 0;
    g_mouseArea.Get().GetMouseArea(width, height);
    if (index == kMouseAxisX) return MouseCentred(g_mousePixels.x, width, g_controllerOptions.mouseScaleX);
    if (index == kMouseAxisY) return MouseCentred(g_mousePixels.y, height, g_controllerOptions.mouseScaleY);
    // Also guards the division below: a live axis has a valid index and a maximum above its
    // minimum.
    if (!AxisIsLive(index)) return 0.0f;
    const AxisCalibration& a = g_controllerTables.axes[index];
    // With a range of -200..600, a raw value of 400 gives 600 / 800 = 0.75, which becomes 0.5 once
    // centred. The centre is the middle of the range, here 200, not raw 0.
    const float unit = static_cast<float>(a.raw - a.minimum) / static_cast<float>(a.maximum - a.minimum);
    return (unit - 0.5f) * 2.0f;
}

// Same readings as AxisValueCentred, but from 0 at the minimum to 1 at the maximum. The mouse
// scale factors are not applied here.
float AxisValueUnit(int32_t index) {
    int32_t width = 0, height = 0;
    g_mouseArea.Get().GetMouseArea(width, height);
    if (index == kMouseAxisX) return MouseUnit(g_mousePixels.x, width);
    if (index == kMouseAxisY) return MouseUnit(g_mousePixels.y, height);
    if (!AxisIsLive(index)) return 0.0f;
    const AxisCalibration& a = g_controllerTables.axes[index];
    return static_cast<float>(a.raw - a.minimum) / static_cast<float>(a.maximum - a.minimum);
}

bool AxisIsLive(int32_t index) {
    if (index == kMouseAxisX || index == kMouseAxisY) return true;
    const AxisCalibration* a = AxisRecord(index);
    return a != nullptr && a->fed != 0 && a->maximum > a->minimum;
}

int32_t AxisIdOf(int32_t index) {
    const AxisCalibration* a = AxisRecord(index);
    return a != nullptr ? a->id : -1;
}

uint8_t ControllerButton(int32_t offset) {
    return offset >= 0 && offset < kControllerButtonBytes ? g_controllerTables.buttons[offset] : 0;
}

int32_t ControllerCount() {
    return g_controllerTables.controllerCount;
}

const ControllerRecord& ControllerAt(int32_t index) {
    return index >= 0 && index < g_controllerTables.controllerCount ? g_controllerTables.controllers[index]
                                                                    : kNoController;
}

int32_t ForceFeedbackDeviceCount() {
    int32_t n = 0;
    // Counts only controllers that made it into the table, which is the numbering TakeForceDevices
    // uses for the device options.
    for (int32_t i = 0; i < g_controllerTables.controllerCount; ++i)
        if (platform::InputDeviceAt(g_controllerTables.controllers[i].device).forceAxes > 0) ++n;
    return n;
}

void SetMouseAxisPosition(int32_t pixelX, int32_t pixelY) {
    g_mousePixels = {pixelX, pixelY};
}

void SetMouseAreaListener(MouseAreaListener* listener) {
    g_mouseArea.Set(listener);
}

// --- Calibration file -------------------------------------------------------------------

namespace {

// The body of an open calibration file, taken only when complete.
bool ReadCalibration(DataFile& stream) {
    const uint32_t calibrated = static_cast<uint32_t>(ReadDataI32(stream));
    // Everything is read into a local array first, so a short or damaged file leaves both the flag
    // and the ranges in use unchanged.
    std::array<int16_t, 2 * kMaxAxisRecords> ranges{};
    for (int16_t& v : ranges) v = static_cast<int16_t>(ReadDataI16(stream));
    if (DataFileFailed(stream)) return false;
    ControllerTables& t = g_controllerTables;
    t.axesCalibrated = calibrated != 0 ? 1 : 0;
    for (int32_t i = 0; i < kMaxAxisRecords; ++i) {
        const int16_t a = ranges[2 * i];
        const int16_t b = ranges[2 * i + 1];
        // A pair stored the wrong way round is put in order: 1000, -1000 becomes -1000..1000.
        t.axes[i].minimum = std::min(a, b);
        t.axes[i].maximum = std::max(a, b);
    }
    return true;
}

} // namespace

void LoadCalibrationFile() {
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, nullptr, kCalibrationPath, "KXCALI", version, kCalibrationVersion)) return;
    if (!ReadCalibration(stream)) LogF("calibration file refused : %s", kCalibrationPath);
    CloseDataFile(stream);
}

bool ReadCalibrationImage(const void* bytes, size_t size) {
    DataFile stream;
    int32_t version = 0;
    // This opener signals success with null, the reverse of OpenDataFile's true.
    if (OpenDataFileFromMemory(stream, bytes, size, "KXCALI", version, kCalibrationVersion) != nullptr)
        return false;
    const bool taken = ReadCalibration(stream);
    CloseDataFile(stream);
    return taken;
}

bool SaveCalibrationFile() {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, kCalibrationPath, "KXCALI", kCalibrationVersion)) return false;
    // The layout must match ReadCalibration: the flag, then minimum and maximum for all 64
    // records, in use or not.
    WriteDataU32(stream, static_cast<uint32_t>(g_controllerTables.axesCalibrated));
    for (const AxisCalibration& a : g_controllerTables.axes) {
        // The cast keeps the bits, so -1000 is written as 64536 and turns back into -1000 when
        // read into an int16_t.
        WriteDataU16(stream, static_cast<uint16_t>(a.minimum));
        WriteDataU16(stream, static_cast<uint16_t>(a.maximum));
    }
    return CloseDataFile(stream);
}

// --- Errors ---------------------------------------------------------------------------

void ReportControllerInputError(const char* what, const char* error) {
    char text[128];
    std::snprintf(text, sizeof text, msg::ControllerInputError, what, error);
    AddSystemLine(text, kColourError);
}

// --- Force feedback -------------------------------------------------------------------

namespace {

// Opens the controller's effect; on failure shows `refusal` and gives 0 axes.
int32_t OpenForce(int32_t controller, const char* refusal) {
    // The axis count returned also serves as the success flag: callers store controller -1 when it
    // is 0.
    const int32_t device = g_controllerTables.controllers[controller].device;
    const int32_t axes = platform::InputDeviceAt(device).forceAxes;
    if (platform::OpenForceDevice(device, axes)) return axes;
    ReportControllerInputError("FFDevice", platform::InputError());
    AddSystemLine(refusal, kColourInfo);
    return 0;
}

// One pass over the force-feedback devices in controller order; the number found.
int32_t TakeForceDevices(bool withShifter) {
    ForceFeedbackState& ff = g_forceFeedback;
    const ControllerOptions& o = g_controllerOptions;
    int32_t n = 0;
    for (int32_t i = 0; i < g_controllerTables.controllerCount; ++i) {
        if (platform::InputDeviceAt(g_controllerTables.controllers[i].device).forceAxes == 0) continue;
        // n numbers the force-feedback devices, not the controllers: if controller 0 has no force
        // axes, controller 1 is device 0. When both options name the same device, the steering
        // takes it and the shifter gets none, unless force feedback is off.
        if (n == o.steerForceDevice && o.forceFeedbackOn != 0) {
            ff.steerAxes = OpenForce(i, msg::CouldNotSetUpFfSteer);
            ff.steerController = ff.steerAxes != 0 ? i : -1;
        } else if (n == o.shiftForceDevice && withShifter) {
            ff.shiftAxes = OpenForce(i, msg::CouldNotSetUpFfShift);
            ff.shiftController = ff.shiftAxes != 0 ? i : -1;
        }
        // Counted even when opening failed, so the numbers of later devices do not shift.
        ++n;
    }
    return n;
}

int32_t SendForce(int32_t controller, int32_t magnitude, int32_t dirX, int32_t dirY) {
    if (platform::SetDeviceForce(g_controllerTables.controllers[controller].device, magnitude, dirX, dirY))
        return 0;
    return -1;
}

// force x 10000, rounded and clamped; a force that is not a number is none.
int32_t ScaleForce(float force, bool& clipped) {
    // 0.25 becomes 2500; 1.2 becomes 12000 and is cut to 10000. Exactly full force also counts as
    // clipped. Clamping is done in double, before the cast, because a huge value would not fit an
    // int32_t.
    const double v = std::isfinite(force) ? std::round(static_cast<double>(force) * 10000.0) : 0.0;
    clipped = v >= 10000.0 || v <= -10000.0;
    return static_cast<int32_t>(std::clamp(v, -10000.0, 10000.0));
}

} // namespace

int32_t InitForceFeedback(bool withShifter) {
    if (g_controllerTables.controllerCount == 0) return 0;
    ControllerOptions& o = g_controllerOptions;
    if (o.forceFeedbackOn == 0 && !withShifter) return 0;
    // TakeForceDevices overwrites the controller indices, so effects still open from an earlier
    // call have to be closed first.
    FreeForceFeedback();
    const int32_t found = TakeForceDevices(withShifter);
    // One number out of range resets both options: with 2 devices found, a steering number of 2
    // sends both back to 0. With no device found the options are kept.
    if (found == 0 || (o.steerForceDevice < found && o.shiftForceDevice < found)) return 0;
    // A device number past the devices found: count from the first one again.
    o.steerForceDevice = 0;
    o.shiftForceDevice = 0;
    // The first pass may have opened one of the two effects; it is closed before the second pass
    // opens them by the new numbers.
    FreeForceFeedback();
    TakeForceDevices(withShifter);
    return 0;
}

void FreeForceFeedback() {
    ForceFeedbackState& ff = g_forceFeedback;
    // An index of -1 is skipped, so a repeated call closes nothing twice.
    for (int32_t controller : {ff.steerController, ff.shiftController})
        if (controller >= 0) platform::CloseForceDevice(g_controllerTables.controllers[controller].device);
    ff.steerController = -1;
    ff.shiftController = -1;
    ff.steerAxes = 0;
    ff.shiftAxes = 0;
}

int32_t SetSteeringForce(float force) {
    ForceFeedbackState& ff = g_forceFeedback;
    // Set even without a steering device, so the next ForceFeedbackIdleTick finds its 1000 ms
    // already reached.
    ff.idleMs = 1000;
    if (ff.steerController < 0) return 0;
    bool clipped = false;
    const int32_t v = ScaleForce(force, clipped);
    ff.clipped = clipped ? 1 : 0;
    // With one axis the sign travels in the magnitude; with two, the magnitude is positive and the
    // x direction carries the sign. A force of -0.5 is sent as -5000 with no direction, or as 5000
    // with direction -5000.
    if (ff.steerAxes == 1) return SendForce(ff.steerController, v, 0, 0);
    return SendForce(ff.steerController, std::abs(v), v, 0);
}

int32_t SetShifterForce(float x, float y) {
    const ForceFeedbackState& ff = g_forceFeedback;
    if (ff.shiftController < 0) return 0;
    // Needed only for the call; the steering's clipped flag is not touched by the shifter.
    bool clipped = false;
    const int32_t fx = ScaleForce(x, clipped);
    const int32_t fy = ScaleForce(y, clipped);
    // A one-axis shifter feels x alone. With two axes the magnitude is the vector's length: 0.3
    // and 0.4 give 3000 and 4000, hence 5000.
    if (ff.shiftAxes == 1) return SendForce(ff.shiftController, fx, 0, 0);
    const auto length = static_cast<int32_t>(
        std::lround(std::sqrt(static_cast<double>(fx) * fx + static_cast<double>(fy) * fy)));
    return SendForce(ff.shiftController, length, fx, fy);
}

void ForceFeedbackIdleTick() {
    ForceFeedbackState& ff = g_forceFeedback;
    // A negative frame time counts as 0, since the unsigned sum would otherwise wrap.
    ff.idleMs += static_cast<uint32_t>(std::max(g_gameClock.frameRealMs, 0));
    if (ff.idleMs < 1000) return;
    SetSteeringForce(0.0f);
    SetShifterForce(0.0f, 0.0f);
    // Must follow SetSteeringForce, which sets idleMs to 1000; without this the zero forces would
    // be sent again on every tick.
    ff.idleMs = 0;
}

} // namespace qv
