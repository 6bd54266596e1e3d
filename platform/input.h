// Game controllers and their force feedback: the attached joysticks, wheels,
// pedals and pads, read as plain states, and one constant-force effect per
// device that can play one.
//
// Devices are numbered 0.. in the order the backend found them when the
// service opened; that list stays until the service is closed, even when a
// device goes away (it then reads as gone) or a new one arrives (the list
// shows it after the next open). `InputDevicesChanged` tells the caller to
// open again.
//
// A pad the backend knows the layout of reads in that standard layout: axes
// left x, left y, left trigger, right x, right y, right trigger (ids 0..5),
// its buttons in its own order, no hats; so one set of assignments fits any
// pad. Any other device gives its first 8 axes, 32 buttons and 4 hats. Axes
// read -1000..1000 (triggers 0..1000), a held button 0x80, a hat its angle in
// hundredths of a degree clockwise from up, or kHatCentred. No dead zone is
// applied.
//
// Forces follow the effect model of the controls: a magnitude of
// -10000..10000 and a direction (x, y) over 1 or 2 axes; x positive pushes
// the wheel right (towards higher axis values). `DeviceForceFor` is the one
// mapping to what a device is sent.
//
// Backends, chosen before the service opens (`SetInputBackend`):
//   sdl   SDL2's joystick, game-controller and haptic subsystems (no display needed);
//   null  nothing attached: the dedicated host;
//   test  devices the tests attach, move and detach; every force is recorded.
// Errors name what failed in InputError() (at most 63 characters). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qv::platform {

enum InputBackend : int32_t {
    INPUT_BACKEND_NULL = 0,
    INPUT_BACKEND_SDL = 1,
    INPUT_BACKEND_TEST = 2,
};

void SetInputBackend(InputBackend backend);
InputBackend CurrentInputBackend();

inline constexpr int32_t kInputAxes = 8;
inline constexpr int32_t kInputButtons = 32;
inline constexpr int32_t kInputHats = 4;
inline constexpr int32_t kHatCentred = -1;
inline constexpr uint8_t kButtonHeld = 0x80;
inline constexpr int32_t kMaxForceMagnitude = 10000;

// Device types, numbered as the options pages number controller kinds.
enum InputDeviceType : int32_t {
    INPUT_TYPE_OTHER = 0,
    INPUT_TYPE_FIRST_PERSON = 1,
    INPUT_TYPE_WHEEL = 2,
    INPUT_TYPE_FLIGHT = 3,
    INPUT_TYPE_GAMEPAD = 4,
    INPUT_TYPE_JOYSTICK = 5,
};

struct InputDeviceInfo {
    char name[64] = {}; // product name, terminated
    char guid[33] = {}; // 32 hex digits: the same device gives the same text on every run
    int32_t type = INPUT_TYPE_OTHER;
    int32_t axes = 0;      // axes read, ids 0..axes-1 (at most 8)
    int32_t buttons = 0;   // at most 32
    int32_t hats = 0;      // at most 4
    int32_t forceAxes = 0; // 0: no constant-force effect; else 1 or 2 axes it can drive
};

struct InputDeviceState {
    std::array<int16_t, kInputAxes> axes{};
    std::array<uint8_t, kInputButtons> buttons{};
    std::array<int32_t, kInputHats> hats{kHatCentred, kHatCentred, kHatCentred, kHatCentred};
};

// Starts the service and opens every attached device (one that does not open
// is left out). False when the service cannot start (InputError()).
bool OpenInput();
// Stops every force, closes every device and the service.
void CloseInput();
bool InputIsOpen();
const char* InputError();

int32_t InputDeviceCount();
const InputDeviceInfo& InputDeviceAt(int32_t device);

// Takes the devices' new states; once per frame before the reads.
void UpdateInput();
// The device's state; false (and an idle state) when it is gone.
bool ReadInputDevice(int32_t device, InputDeviceState& out);
// A device was added or removed since the service opened.
bool InputDevicesChanged();

// What a device is sent for a force of the effect model. Devices take the
// direction the force comes from, so a push to the right comes from (-1, 0).
struct DeviceForce {
    int16_t level = 0;  // -32767..32767, the magnitude scaled
    int32_t fromX = -1; // Cartesian
    int32_t fromY = 0;
    friend bool operator==(const DeviceForce&, const DeviceForce&) = default;
};
// One axis: the signed magnitude pushing along x, the direction ignored. Two
// axes: the magnitude pushing in direction (dirX, dirY); a zero direction
// pushes along x.
DeviceForce DeviceForceFor(int32_t axes, int32_t magnitude, int32_t dirX, int32_t dirY);

// Prepares the device's constant-force effect over `axes` (1 or 2, at most the
// device's forceAxes): autocentre off and full gain where the device has them,
// one infinite effect at 0, started once. False with InputError() naming the step.
bool OpenForceDevice(int32_t device, int32_t axes);
// Changes the running effect in place.
bool SetDeviceForce(int32_t device, int32_t magnitude, int32_t dirX, int32_t dirY);
void CloseForceDevice(int32_t device);

// --- test backend ---------------------------------------------------------------
// Test devices live in slots: attached ones are listed by the next OpenInput,
// in slot order. Attaching or detaching one while the service is open is a
// device change; a detached device reads as gone at once.
int32_t TestInputAttach(const InputDeviceInfo& info); // the new slot
void TestInputSetState(int32_t slot, const InputDeviceState& state);
void TestInputDetach(int32_t slot);

struct RecordedForce {
    int32_t device = 0;
    int32_t axes = 0;
    int32_t magnitude = 0;
    int32_t dirX = 0;
    int32_t dirY = 0;
    DeviceForce sent;
};
// Every force set since the last reset, the opening zero included.
const std::vector<RecordedForce>& TestInputForces();
// Detaches every device and clears the recorded forces.
void TestInputReset();

} // namespace qv::platform
