// Game controllers: the attached wheels, pedals, joysticks and pads, their
// axis records with the learnt or stored ranges (data\misc\cfg.clb), and the
// button-state array the driving controls read.
//
// The devices come from the platform input service (platform/input.h). They
// are taken in a fixed order (device GUID, then name, then the service's
// order), so axis records, button offsets and force-feedback numbers stay put
// between runs. At most 8 controllers, 64 axis records and 384 button bytes
// are kept; whatever does not fit is left out and logged. Per controller the
// button array holds its 32 button bytes (0x80 pressed) and, per hat, four
// bytes up, right, down, left (0xFF only while the hat points exactly that
// way). Axis values arrive as -1000..1000.
//
// The controllers start only with graphics (app/, at start-up and after the
// window is activated again); `PollControllers` reads them once per frame:
// the main loop while no game runs, the game frame while one does. A device
// added or removed asks for the restart at the end of that pass; a removed
// device reads as no input at once. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr int32_t kMaxControllers = 8;
inline constexpr int32_t kMaxAxisRecords = 64;
inline constexpr int32_t kControllerButtonBytes = 384;
inline constexpr int32_t kButtonsPerController = 32;
inline constexpr int32_t kBytesPerHat = 4;
inline constexpr int32_t kMaxHatsPerController = 4;
inline constexpr int32_t kAxisIds = 8; // X, Y, Z, X rotation, Y rotation, Z rotation, slider 0, slider 1
// Axis indices below 0 name the mouse (controls files and the axis command use them).
inline constexpr int32_t kMouseAxisX = -3;
inline constexpr int32_t kMouseAxisY = -2;

// The kind of a controller, as the options pages number it.
enum ControllerKind : uint8_t {
    CONTROLLER_OTHER = 0,
    CONTROLLER_FIRST_PERSON = 1,
    CONTROLLER_WHEEL = 2, // a driving device: the wheel profile applies to it
    CONTROLLER_FLIGHT = 3,
    CONTROLLER_GAMEPAD = 4,
    CONTROLLER_JOYSTICK = 5,
};

struct ControllerRecord {
    int32_t device = -1; // the input service's device number
    char name[64] = {};  // product name (the controls file is named after it)
    char guid[33] = {};  // 32 hex digits
    uint8_t kind = CONTROLLER_OTHER;
    uint8_t pedals = 1;
    uint8_t active = 0;   // set up and polled
    uint8_t attached = 0; // cleared the moment the device goes away
    int32_t firstAxis = 0;
    std::array<uint8_t, kAxisIds> axisPresent{};
    int32_t hatCount = 0;
    int32_t buttonOffset = 0;
};

struct AxisCalibration {
    int16_t id = 0;  // 0..7, see kAxisIds
    int16_t raw = 0; // -1000..1000, within the range once calibrated
    int16_t minimum = 0;
    int16_t maximum = 0;
    uint8_t fed = 0; // a value has arrived since the controllers started
};

// 0 not started, 1 started, 2 a controller has delivered a state with a non-zero axis.
enum ControllerInputState : int32_t {
    CONTROLLER_INPUT_NONE = 0,
    CONTROLLER_INPUT_STARTED = 1,
    CONTROLLER_INPUT_LIVE = 2,
};

struct ControllerTables {
    std::array<ControllerRecord, kMaxControllers> controllers{};
    int32_t controllerCount = 0;
    std::array<AxisCalibration, kMaxAxisRecords> axes{};
    int32_t axisCount = 0;
    std::array<uint8_t, kControllerButtonBytes> buttons{};
    int32_t buttonBytesInUse = 0;
    int32_t state = CONTROLLER_INPUT_NONE;
    int32_t axesCalibrated = 0; // 1: the stored ranges apply; 0: the ranges are being learnt
    // The calibration file is read at the first start that finds a controller;
    // later restarts (activation, a device plugged in) keep the ranges as they are.
    int32_t calibrationRead = 0;
};
extern ControllerTables g_controllerTables;

// Settings kept in the controls file (vehicle/controls/ driving controls).
struct ControllerOptions {
    int32_t noDeadZone = 0; // kept; the input service applies no dead zone anyway
    int32_t forceFeedbackOn = 0;
    int32_t steerForceDevice = 0; // counting the force-feedback devices from 0
    int32_t shiftForceDevice = 0;
    float mouseScaleX = 1.0f; // mouse pseudo-axis factors
    float mouseScaleY = 1.0f;
};
extern ControllerOptions g_controllerOptions;

// --- Start and stop -----------------------------------------------------------------
// Starts the input service and sets up every controller that fits the tables:
// 0 on success (also with no controllers), -1 when the service could not start
// (reported).
int32_t InitControllerInput();
// Releases the force-feedback effects and every controller, stops the service,
// then ClearControllerTables. The axis ranges stay.
void ShutdownControllerInput();
void ClearControllerTables();
// Raw value, minimum and maximum of all 64 records 0; with keepIds 0 also the ids.
void ResetAxisCalibration(int32_t keepIds);

// --- Per frame ----------------------------------------------------------------------
// Reads every active controller into the axis records and the button array.
// 1 when the input is live or there are no controllers, else 0.
int32_t PollAllControllers();
// The per-frame poll: the devices, the head tracker's datagrams, then the
// driving controls' reading of them.
void PollControllers();

// --- What the controls read -----------------------------------------------------------
// For an axis record index, or kMouseAxisX / kMouseAxisY: -1..1 and 0..1.
// 0 for an index that names nothing.
float AxisValueCentred(int32_t index);
float AxisValueUnit(int32_t index);
// True when the axis gives real input: its device attached, a value arrived
// and its range not empty (the mouse axes always). An axis that is not live
// must give no input at all, inverted or not.
bool AxisIsLive(int32_t index);
// The axis id (0..7) of record `index`; -1 for an index that names no record.
int32_t AxisIdOf(int32_t index);
// Byte `offset` of the button array (0x80 / 0xFF held); 0 outside 0..383.
uint8_t ControllerButton(int32_t offset);
int32_t ControllerCount();
const ControllerRecord& ControllerAt(int32_t index);
// Devices with a constant-force effect, counted in controller order.
int32_t ForceFeedbackDeviceCount();

// The mouse position the pseudo-axes follow (client pixels), given by the window.
void SetMouseAxisPosition(int32_t pixelX, int32_t pixelY);

// The size of the picture the mouse moves over (the back buffer), which the
// graphics keep: the program fills it in (app/subsystem_wiring.cpp).
// Unwired, there is none and the mouse axes rest at 0.
class MouseAreaListener {
public:
    virtual ~MouseAreaListener() = default;
    virtual void GetMouseArea(int32_t& width, int32_t& height) { width = height = 0; }
};
// Null: nobody listens.
void SetMouseAreaListener(MouseAreaListener* listener);

// --- Calibration file (data\misc\cfg.clb) --------------------------------------------
inline constexpr const char* kCalibrationPath = "data\\misc\\cfg.clb";
inline constexpr int32_t kCalibrationVersion = 246;
void LoadCalibrationFile();
// False when the file could not be written (it is left as it was).
bool SaveCalibrationFile();
// A whole calibration file from memory, taken only when complete; false when refused.
bool ReadCalibrationImage(const void* bytes, size_t size);

// --- Errors ---------------------------------------------------------------------------
// "DI : %s - %s" in the error colour: the operation and the service's error text.
void ReportControllerInputError(const char* what, const char* error);

// --- Force feedback -------------------------------------------------------------------
struct ForceFeedbackState {
    int32_t steerController = -1; // controller index, -1 none
    int32_t steerAxes = 0;        // 1 or 2 force axes used
    int32_t shiftController = -1;
    int32_t shiftAxes = 0;
    uint32_t idleMs = 0; // since the last force was sent; every steering force presets it to 1000
    int32_t clipped = 0; // the last steering force was clamped
};
extern ForceFeedbackState g_forceFeedback;

// Sets up the steering (force feedback on) and shifter (withShifter) effects:
// 0 on success or without controllers.
int32_t InitForceFeedback(bool withShifter);
void FreeForceFeedback();
// force -1..1 of the device's range; a positive force turns the wheel right.
// Returns 0, or -1 when the device refused it.
int32_t SetSteeringForce(float force);
int32_t SetShifterForce(float x, float y);
// While the game is not driving the wheel: zeroes the forces at once after the
// last sent one, then every 1000 ms of real time.
void ForceFeedbackIdleTick();

// --- The driving controls' side ---------------------------------------------------------
// Defined with the driving controls: what they make of a fresh poll
// (function-key buttons, axis functions) and the controls file named after
// the controller. After a restart the controls file follows the controllers:
// when its name changed, the old file is saved and the new one loaded.
void ReadControllerControls();
void LoadControlsFile();
// False when the controls file could not be written (it is left as it was);
// true with nothing to write (no controls file named).
bool SaveControlsFile();
void ReloadControlsFileIfRenamed();

} // namespace qv
