/*
 * Reads game controllers as plain states and drives a constant force on those that support one,
 * through the backend picked before opening. OpenInput fills a fixed list of devices, and the
 * numbers callers pass index that list through DeviceAt until CloseInput empties it. In each frame
 * UpdateInput refreshes SDL, then ReadInputDevice converts one device into common units. A force
 * needs OpenForceDevice first; SetDeviceForce then builds a DeviceForce that either updates the
 * running SDL effect or joins the test record. All of this state sits in globals without a lock.
 */
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv::platform {

namespace {

inline constexpr int32_t kMaxOpenDevices = 32; // more than the controls keep; the rest is never opened

// One entry serves both backends: the SDL handles stay null for a test device, and slot stays -1
// for an SDL one.
struct OpenDevice {
    InputDeviceInfo info;
    // sdl
    SDL_Joystick* joystick = nullptr;
    // When set, the pad owns the joystick handle above, so only the pad may be closed.
    SDL_GameController* pad = nullptr;
    SDL_JoystickID instance = -1;
    SDL_Haptic* haptic = nullptr;
    int effect = -1;
    // test
    int32_t slot = -1;
    // both
    int32_t forceAxes = 0; // axes of the open effect, 0 none
};

// A detached device keeps its slot, so slot numbers handed out earlier stay valid until
// TestInputReset.
struct TestSlot {
    InputDeviceInfo info;
    InputDeviceState state;
    bool attached = false;
};

InputBackend g_backend = INPUT_BACKEND_NULL;
bool g_open = false;
// Only the first g_deviceCount entries are in use; later ones may hold leftovers of an earlier
// open.
std::array<OpenDevice, kMaxOpenDevices> g_devices;
int32_t g_deviceCount = 0;
inline constexpr int32_t kMaxListed = 64;
// sdl: every joystick SDL listed at the open, opened or not, by device index.
int32_t g_joysticksAtOpen = 0;
// Kept because a count alone misses one device being swapped for another.
std::array<SDL_JoystickID, kMaxListed> g_instancesAtOpen{};
bool g_testChanged = false;
std::vector<TestSlot> g_testSlots;
std::vector<RecordedForce> g_testForces;
char g_error[64] = "";
// InputDeviceAt returns a reference, so a bad device number needs an object that outlives the
// call.
const InputDeviceInfo kNoDevice;

// An empty detail drops the colon as well. Text beyond 63 characters is cut, and detail must not
// be null because its first character is read.
void SetError(const char* what, const char* detail) {
    std::snprintf(g_error, sizeof g_error, "%s%s%s", what, detail[0] != '\0' ? ": " : "", detail);
}

void SetSdlError(const char* what) {
    SetError(what, SDL_GetError());
}

void CopyText(char* to, size_t size, const char* from) {
    std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

// Maps SDL's range to -1000..1000 by rounding: 16384 gives 500.02 and so 500, while -32768 gives
// -1000.03 and so -1000, the same end as -32767.
int16_t ScaleAxis(Sint16 v) {
    const long scaled = std::lround(static_cast<double>(v) * 1000.0 / 32767.0);
    return static_cast<int16_t>(std::clamp(scaled, -1000L, 1000L));
}

// The bits are matched as a whole, so a centred hat and an impossible mix such as up with down
// both give kHatCentred.
int32_t HatAngle(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return kHatCentred;
    }
}

int32_t TypeOf(SDL_JoystickType type) {
    switch (type) {
    case SDL_JOYSTICK_TYPE_WHEEL:
        return INPUT_TYPE_WHEEL;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
    case SDL_JOYSTICK_TYPE_THROTTLE:
        return INPUT_TYPE_FLIGHT;
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
    case SDL_JOYSTICK_TYPE_ARCADE_PAD:
        return INPUT_TYPE_GAMEPAD;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
        return INPUT_TYPE_JOYSTICK;
    default:
        return INPUT_TYPE_OTHER;
    }
}

// --- sdl -------------------------------------------------------------------------

constexpr SDL_GameControllerAxis kPadAxes[6] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,  SDL_CONTROLLER_AXIS_TRIGGERLEFT,
    SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};
// The smaller of the two counts, since it bounds both SDL's button ids and the index into the
// state's button array.
constexpr int32_t kPadButtons = std::min<int32_t>(SDL_CONTROLLER_BUTTON_MAX, kInputButtons);

// The haptic side of a joystick: how many axes a constant force can drive.
void ProbeForce(OpenDevice& d) {
    // The haptic subsystem is optional and may have failed to start. SDL_JoystickIsHaptic answers
    // -1 on error, hence the test against 1 and not against zero.
    if (SDL_WasInit(SDL_INIT_HAPTIC) == 0 || SDL_JoystickIsHaptic(d.joystick) != 1) return;
    d.haptic = SDL_HapticOpenFromJoystick(d.joystick);
    if (d.haptic == nullptr) return;
    // A device with only other effects is closed again; its info.forceAxes stays 0, which is what
    // makes OpenForceDevice refuse it.
    if ((SDL_HapticQuery(d.haptic) & SDL_HAPTIC_CONSTANT) == 0) {
        SDL_HapticClose(d.haptic);
        d.haptic = nullptr;
        return;
    }
    // A constant effect was found, so a reported count of 0 or an error still counts as one axis,
    // and 3 axes count as 2.
    d.info.forceAxes = std::clamp(SDL_HapticNumAxes(d.haptic), 1, 2);
}

// Fills d from SDL's device index. On false the entry is not counted, and the next device tried is
// written over it.
bool OpenSdlDevice(int index, OpenDevice& d) {
    d = OpenDevice{};
    if (SDL_IsGameController(index)) {
        d.pad = SDL_GameControllerOpen(index);
        if (d.pad == nullptr) return false;
        d.joystick = SDL_GameControllerGetJoystick(d.pad);
        CopyText(d.info.name, sizeof d.info.name, SDL_GameControllerName(d.pad));
        // Pads report the fixed layout, whatever the hardware has. Hats stay 0 because SDL gives a
        // pad's directional pad as buttons.
        d.info.type = INPUT_TYPE_GAMEPAD;
        d.info.axes = 6;
        d.info.buttons = kPadButtons;
    } else {
        d.joystick = SDL_JoystickOpen(index);
        if (d.joystick == nullptr) return false;
        CopyText(d.info.name, sizeof d.info.name, SDL_JoystickName(d.joystick));
        d.info.type = TypeOf(SDL_JoystickGetType(d.joystick));
        // The counts are clamped here so that ReadSdlDevice can loop over them without running
        // past the state arrays; an error count of -1 becomes 0.
        d.info.axes = std::clamp(SDL_JoystickNumAxes(d.joystick), 0, kInputAxes);
        d.info.buttons = std::clamp(SDL_JoystickNumButtons(d.joystick), 0, kInputButtons);
        d.info.hats = std::clamp(SDL_JoystickNumHats(d.joystick), 0, kInputHats);
    }
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(d.joystick), d.info.guid, sizeof d.info.guid);
    d.instance = SDL_JoystickInstanceID(d.joystick);
    ProbeForce(d);
    return true;
}

// The haptic handle was opened from the joystick, so it goes first. The final reset also clears
// the effect id and forceAxes, so nothing carries over to the next device in this entry.
void CloseSdlDevice(OpenDevice& d) {
    if (d.haptic != nullptr) SDL_HapticClose(d.haptic); // destroys its effects
    if (d.pad != nullptr)
        SDL_GameControllerClose(d.pad);
    else if (d.joystick != nullptr)
        SDL_JoystickClose(d.joystick);
    d = OpenDevice{};
}

bool OpenSdl() {
    // Polled once a frame whether or not our window has the focus; the
    // states are read directly, so no joystick events queue up for the window.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        SetSdlError("SDL_InitSubSystem");
        return false;
    }
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_InitSubSystem(SDL_INIT_HAPTIC); // without it the devices still read, with no forces
    // The full count is kept, even above kMaxListed, because SdlDevicesChanged compares it with a
    // fresh one.
    g_joysticksAtOpen = SDL_NumJoysticks();
    for (int32_t i = 0; i < std::min<int32_t>(g_joysticksAtOpen, kMaxListed); ++i)
        g_instancesAtOpen[i] = SDL_JoystickGetDeviceInstanceID(i);
    // The count moves on only after a successful open, so the list has no gaps. Device numbers can
    // therefore differ from SDL's indices: if index 1 fails to open, index 2 becomes device 1.
    for (int i = 0; i < g_joysticksAtOpen && g_deviceCount < kMaxOpenDevices; ++i)
        if (OpenSdlDevice(i, g_devices[g_deviceCount])) ++g_deviceCount;
    return true;
}

// Devices are closed while their subsystems still run. Haptic is checked first because its start
// in OpenSdl is allowed to fail.
void CloseSdl() {
    for (int32_t i = 0; i < g_deviceCount; ++i) CloseSdlDevice(g_devices[i]);
    if (SDL_WasInit(SDL_INIT_HAPTIC) != 0) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

// Writes only the axes, buttons and hats the device has, so the caller must pass an idle state;
// the remaining hats then stay centred.
bool ReadSdlDevice(const OpenDevice& d, InputDeviceState& out) {
    if (d.joystick == nullptr || !SDL_JoystickGetAttached(d.joystick)) return false;
    if (d.pad != nullptr) {
        for (int32_t a = 0; a < 6; ++a)
            out.axes[a] = ScaleAxis(SDL_GameControllerGetAxis(d.pad, kPadAxes[a]));
        for (int32_t b = 0; b < kPadButtons; ++b)
            out.buttons[b] = SDL_GameControllerGetButton(d.pad, static_cast<SDL_GameControllerButton>(b))
                                 ? kButtonHeld
                                 : 0;
        return true;
    }
    for (int32_t a = 0; a < d.info.axes; ++a) out.axes[a] = ScaleAxis(SDL_JoystickGetAxis(d.joystick, a));
    for (int32_t b = 0; b < d.info.buttons; ++b)
        out.buttons[b] = SDL_JoystickGetButton(d.joystick, b) != 0 ? kButtonHeld : 0;
    for (int32_t h = 0; h < d.info.hats; ++h) out.hats[h] = HatAngle(SDL_JoystickGetHat(d.joystick, h));
    return true;
}

// Three checks, cheapest first: the number of joysticks, whether our open ones are still attached,
// then the ids in SDL's list. Unplugging one device and plugging in another leaves the count
// equal, but SDL gives the newcomer a new instance id.
bool SdlDevicesChanged() {
    const int count = SDL_NumJoysticks();
    if (count != g_joysticksAtOpen) return true;
    for (int32_t i = 0; i < g_deviceCount; ++i)
        if (!SDL_JoystickGetAttached(g_devices[i].joystick)) return true;
    const int32_t listed = std::min<int32_t>(count, kMaxListed);
    for (int32_t i = 0; i < listed; ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) != g_instancesAtOpen[i]) return true;
    return false;
}

// Zero-initialised, so there is no delay, attack or fade and the level applies at once. The
// infinite length keeps the force up between updates.
SDL_HapticEffect ConstantEffect(const DeviceForce& force) {
    SDL_HapticEffect effect{};
    effect.type = SDL_HAPTIC_CONSTANT;
    effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    effect.constant.direction.dir[0] = force.fromX;
    effect.constant.direction.dir[1] = force.fromY;
    effect.constant.length = SDL_HAPTIC_INFINITY;
    effect.constant.level = force.level;
    return effect;
}

// Expects d.forceAxes to be set already. On false no effect is left behind, and OpenForceDevice
// puts forceAxes back to 0.
bool OpenSdlForce(OpenDevice& d) {
    if (d.haptic == nullptr) {
        SetError("HapticOpen", "no constant force");
        return false;
    }
    const unsigned int features = SDL_HapticQuery(d.haptic);
    // A device without this feature skips the step; one that has it but refuses the setting fails
    // the open, since its own centring spring would add to the forces sent.
    if ((features & SDL_HAPTIC_AUTOCENTER) != 0 && SDL_HapticSetAutocenter(d.haptic, 0) != 0) {
        SetSdlError("SetAutocenter");
        return false;
    }
    if ((features & SDL_HAPTIC_GAIN) != 0 && SDL_HapticSetGain(d.haptic, 100) != 0) {
        SetSdlError("SetGain");
        return false;
    }
    // Created at level 0 so that starting it does not jerk the wheel.
    SDL_HapticEffect effect = ConstantEffect(DeviceForceFor(d.forceAxes, 0, 0, 0));
    d.effect = SDL_HapticNewEffect(d.haptic, &effect);
    if (d.effect < 0) {
        SetSdlError("NewEffect");
        return false;
    }
    // Started here once; later changes go through SDL_HapticUpdateEffect and need no restart.
    if (SDL_HapticRunEffect(d.haptic, d.effect, 1) != 0) {
        SetSdlError("RunEffect");
        SDL_HapticDestroyEffect(d.haptic, d.effect);
        d.effect = -1;
        return false;
    }
    return true;
}

// Gives null for a closed service or a number out of range, so callers need only a null check.
OpenDevice* DeviceAt(int32_t device) {
    return g_open && device >= 0 && device < g_deviceCount ? &g_devices[device] : nullptr;
}

// --- test ------------------------------------------------------------------------

void OpenTest() {
    // Detached slots are passed over, so slot and device number can differ: with slots 0, 1 and 2
    // and slot 1 detached, device 1 is slot 2.
    for (int32_t slot = 0; slot < static_cast<int32_t>(g_testSlots.size()) && g_deviceCount < kMaxOpenDevices;
         ++slot) {
        if (!g_testSlots[slot].attached) continue;
        OpenDevice& d = g_devices[g_deviceCount++];
        d = OpenDevice{};
        d.info = g_testSlots[slot].info;
        d.slot = slot;
    }
    g_testChanged = false;
}

} // namespace

// Ignored while open, because CloseInput and the reads use g_backend to decide how to treat the
// devices already listed.
void SetInputBackend(InputBackend backend) {
    if (!g_open) g_backend = backend;
}

InputBackend CurrentInputBackend() {
    return g_backend;
}

// Opening again rebuilds the list from scratch. Device numbers may change and effects are gone, so
// the caller must call OpenForceDevice again.
bool OpenInput() {
    if (g_open) CloseInput();
    g_error[0] = '\0';
    g_deviceCount = 0;
    switch (g_backend) {
    case INPUT_BACKEND_SDL:
        if (!OpenSdl()) return false;
        break;
    case INPUT_BACKEND_TEST:
        OpenTest();
        break;
    case INPUT_BACKEND_NULL:
        break;
    }
    g_open = true;
    return true;
}

// Effects need not be closed beforehand: closing the haptic handles destroys them.
void CloseInput() {
    if (!g_open) return;
    if (g_backend == INPUT_BACKEND_SDL) CloseSdl();
    g_deviceCount = 0;
    g_open = false;
}

bool InputIsOpen() {
    return g_open;
}

const char* InputError() {
    return g_error;
}

int32_t InputDeviceCount() {
    return g_open ? g_deviceCount : 0;
}

const InputDeviceInfo& InputDeviceAt(int32_t device) {
    const OpenDevice* d = DeviceAt(device);
    return d != nullptr ? d->info : kNoDevice;
}

void UpdateInput() {
    if (g_open && g_backend == INPUT_BACKEND_SDL) SDL_JoystickUpdate();
}

bool ReadInputDevice(int32_t device, InputDeviceState& out) {
    // Cleared first, so the early returns below leave an idle state and not the previous frame's
    // input.
    out = InputDeviceState{};
    const OpenDevice* d = DeviceAt(device);
    if (d == nullptr) return false;
    if (g_backend == INPUT_BACKEND_SDL) {
        if (ReadSdlDevice(*d, out)) return true;
        out = InputDeviceState{};
        return false;
    }
    if (g_backend != INPUT_BACKEND_TEST || !g_testSlots[d->slot].attached) return false;
    out = g_testSlots[d->slot].state;
    return true;
}

// With the null backend this stays false, as it does while the service is closed.
bool InputDevicesChanged() {
    if (!g_open) return false;
    if (g_backend == INPUT_BACKEND_SDL) return SdlDevicesChanged();
    return g_backend == INPUT_BACKEND_TEST && g_testChanged;
}

DeviceForce DeviceForceFor(int32_t axes, int32_t magnitude, int32_t dirX, int32_t dirY) {
    // Clamped before scaling so the result fits 16 bits: 10000 gives 32767, 5000 gives 16383.5 and
    // rounds to 16384, and 25000 counts as 10000.
    const int32_t m = std::clamp(magnitude, -kMaxForceMagnitude, kMaxForceMagnitude);
    DeviceForce force;
    force.level = static_cast<int16_t>(std::lround(static_cast<double>(m) * 32767.0 / kMaxForceMagnitude));
    // The signs flip because devices want the side the force comes from: a push along (0, 1) is
    // sent as from (0, -1). Otherwise the default (-1, 0) stands, a push to the right.
    if (axes == 2 && (dirX != 0 || dirY != 0)) {
        force.fromX = -dirX;
        force.fromY = -dirY;
    }
    return force;
}

bool OpenForceDevice(int32_t device, int32_t axes) {
    OpenDevice* d = DeviceAt(device);
    if (d == nullptr || d->info.forceAxes == 0) {
        SetError("HapticOpen", "no constant force");
        return false;
    }
    // A second open replaces the first effect, which would otherwise keep running with its id
    // lost.
    if (d->forceAxes != 0) CloseForceDevice(device);
    // Set before OpenSdlForce, which reads it. Asking for 2 axes on a one-axis device gives 1, and
    // so does asking for 0.
    d->forceAxes = std::clamp(axes, 1, d->info.forceAxes);
    if (g_backend == INPUT_BACKEND_SDL && !OpenSdlForce(*d)) {
        d->forceAxes = 0;
        return false;
    }
    if (g_backend == INPUT_BACKEND_TEST)
        g_testForces.push_back({device, d->forceAxes, 0, 0, 0, DeviceForceFor(d->forceAxes, 0, 0, 0)});
    return true;
}

// Fails unless OpenForceDevice succeeded before, as a nonzero forceAxes marks an open effect.
bool SetDeviceForce(int32_t device, int32_t magnitude, int32_t dirX, int32_t dirY) {
    OpenDevice* d = DeviceAt(device);
    if (d == nullptr || d->forceAxes == 0) return false;
    const DeviceForce force = DeviceForceFor(d->forceAxes, magnitude, dirX, dirY);
    if (g_backend == INPUT_BACKEND_TEST) {
        // Records the arguments as given, magnitude unclamped, beside the force worked out from
        // them.
        g_testForces.push_back({device, d->forceAxes, magnitude, dirX, dirY, force});
        return true;
    }
    if (g_backend != INPUT_BACKEND_SDL) return false;
    SDL_HapticEffect effect = ConstantEffect(force);
    if (SDL_HapticUpdateEffect(d->haptic, d->effect, &effect) < 0) {
        SetSdlError("UpdateEffect");
        return false;
    }
    return true;
}

// Does nothing when no effect is open, so calling it twice is harmless. The test record gets no
// entry for a close.
void CloseForceDevice(int32_t device) {
    OpenDevice* d = DeviceAt(device);
    if (d == nullptr || d->forceAxes == 0) return;
    if (g_backend == INPUT_BACKEND_SDL && d->effect >= 0) {
        SDL_HapticStopEffect(d->haptic, d->effect);
        SDL_HapticDestroyEffect(d->haptic, d->effect);
        d->effect = -1;
    }
    d->forceAxes = 0;
}

// The change flag is raised only while open; a device attached earlier is simply picked up by the
// next OpenInput.
int32_t TestInputAttach(const InputDeviceInfo& info) {
    g_testSlots.push_back({info, InputDeviceState{}, true});
    if (g_open) g_testChanged = true;
    return static_cast<int32_t>(g_testSlots.size()) - 1;
}

// An unknown slot is ignored. The next ReadInputDevice sees the new state without an UpdateInput
// in between.
void TestInputSetState(int32_t slot, const InputDeviceState& state) {
    if (slot >= 0 && slot < static_cast<int32_t>(g_testSlots.size())) g_testSlots[slot].state = state;
}

void TestInputDetach(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(g_testSlots.size())) return;
    g_testSlots[slot].attached = false;
    if (g_open) g_testChanged = true;
}

const std::vector<RecordedForce>& TestInputForces() {
    return g_testForces;
}

void TestInputReset() {
    g_testSlots.clear();
    g_testForces.clear();
    g_testChanged = g_open;
}

} // namespace qv::platform
