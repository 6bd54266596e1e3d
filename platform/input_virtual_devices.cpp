/*
 * Creates artificial controllers of two kinds: SDL virtual joysticks whose axes, buttons and hats
 * the caller sets, and one Linux uinput joystick that accepts constant-force effects. Virtual ones
 * live in a small slot table, and the slot number from AttachVirtualController is what the setters
 * and the detach take. The kernel joystick has a thread of its own that answers effect requests
 * and collects the constant forces, which KernelForceUploads copies out under a lock.
 */
#include "platform/input_virtual_devices.h"

#include <SDL.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace qv::platform {

namespace {

// A non-null handle is what marks a slot as taken.
struct VirtualDevice {
    SDL_JoystickID instance = -1;
    SDL_Joystick* handle = nullptr; // our own reference: setting values needs one
};
std::array<VirtualDevice, 16> g_virtual;

// Null for an empty slot as well as a number out of range, so the setters return false for both.
SDL_Joystick* Handle(int32_t device) {
    return device >= 0 && device < static_cast<int32_t>(g_virtual.size()) ? g_virtual[device].handle
                                                                          : nullptr;
}

// The reverse of HatAngle in input.cpp. Only the eight exact angles count; kHatCentred or a value
// in between, such as 1000, gives a centred hat.
Uint8 HatBits(int32_t angle) {
    switch (angle) {
    case 0:
        return SDL_HAT_UP;
    case 4500:
        return SDL_HAT_RIGHTUP;
    case 9000:
        return SDL_HAT_RIGHT;
    case 13500:
        return SDL_HAT_RIGHTDOWN;
    case 18000:
        return SDL_HAT_DOWN;
    case 22500:
        return SDL_HAT_LEFTDOWN;
    case 27000:
        return SDL_HAT_LEFT;
    case 31500:
        return SDL_HAT_LEFTUP;
    default:
        return SDL_HAT_CENTERED;
    }
}

// SDL's device indices shift as joysticks come and go while instance ids stay, so the index is
// looked up when needed and not stored.
int DeviceIndexOf(SDL_JoystickID instance) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
    return -1;
}

} // namespace

// Takes the lowest free slot, so a number can be reused after a detach. Gives -1 when all 16 are
// taken or SDL refuses.
int32_t AttachVirtualController(VirtualDeviceType type, int32_t axes, int32_t buttons, int32_t hats,
                                const char* name) {
    int32_t slot = 0;
    while (slot < static_cast<int32_t>(g_virtual.size()) && g_virtual[slot].handle != nullptr) ++slot;
    if (slot == static_cast<int32_t>(g_virtual.size())) return -1;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1; // one reference per device
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type == VIRTUAL_WHEEL     ? SDL_JOYSTICK_TYPE_WHEEL
                                    : type == VIRTUAL_GAMEPAD ? SDL_JOYSTICK_TYPE_GAMECONTROLLER
                                                              : SDL_JOYSTICK_TYPE_UNKNOWN);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* handle = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    // Undoes the steps so far: a device that was attached but not opened is removed, and the
    // subsystem reference is given back.
    if (handle == nullptr) {
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return -1;
    }
    g_virtual[slot] = {SDL_JoystickInstanceID(handle), handle};
    return slot;
}

// SDL holds the value until its next joystick update, so a reader sees it only after that.
bool SetVirtualAxis(int32_t device, int32_t axis, int16_t value) {
    SDL_Joystick* h = Handle(device);
    return h != nullptr && SDL_JoystickSetVirtualAxis(h, axis, value) == 0;
}

bool SetVirtualButton(int32_t device, int32_t button, bool held) {
    SDL_Joystick* h = Handle(device);
    return h != nullptr && SDL_JoystickSetVirtualButton(h, button, held ? 1 : 0) == 0;
}

bool SetVirtualHat(int32_t device, int32_t hat, int32_t angle) {
    SDL_Joystick* h = Handle(device);
    return h != nullptr && SDL_JoystickSetVirtualHat(h, hat, HatBits(angle)) == 0;
}

// Closes our handle, removes the device, then drops the subsystem reference from the attach. That
// reference goes last because the calls before it need the subsystem running. An empty slot
// returns early and so gives back no reference it never took.
void DetachVirtualController(int32_t device) {
    SDL_Joystick* h = Handle(device);
    if (h == nullptr) return;
    const int index = DeviceIndexOf(g_virtual[device].instance);
    SDL_JoystickClose(h);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    g_virtual[device] = VirtualDevice{};
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void DetachAllVirtualControllers() {
    for (int32_t i = 0; i < static_cast<int32_t>(g_virtual.size()); ++i) DetachVirtualController(i);
}

// --- A kernel force-feedback joystick --------------------------------------------

namespace {

// The lock guards uploads only. fd needs none, because it is set before the thread starts and
// reset after the thread has ended.
struct KernelJoystick {
    int fd = -1;
    std::thread server;
    std::atomic<bool> running{false};
    std::mutex lock;
    std::vector<KernelForce> uploads;
};
KernelJoystick g_kernel;

// The kernel holds every effect upload and erase until the device answers it.
void AnswerRequests() {
    while (g_kernel.running) {
        // The short wait lets the loop look at running about every 10 ms even when no request
        // comes, which bounds how long DestroyKernelForceJoystick waits in join.
        pollfd p{g_kernel.fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        input_event event{};
        if (read(g_kernel.fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) continue;
        // Other events, such as the one that starts an effect playing, need no answer.
        if (event.type != EV_UINPUT) continue;
        if (event.code == UI_FF_UPLOAD) {
            uinput_ff_upload upload{};
            // The request id ties the begin and end calls to the request that is waiting.
            upload.request_id = static_cast<__u32>(event.value);
            if (ioctl(g_kernel.fd, UI_BEGIN_FF_UPLOAD, &upload) != 0) continue;
            // Other effect types are not recorded but are still answered below. Updating an effect
            // arrives as another upload, so each new level adds an entry.
            if (upload.effect.type == FF_CONSTANT) {
                const std::lock_guard<std::mutex> held(g_kernel.lock);
                g_kernel.uploads.push_back({upload.effect.u.constant.level, upload.effect.direction});
            }
            // Zero tells the kernel the upload succeeded; the end call then releases the program
            // that is waiting on it.
            upload.retval = 0;
            ioctl(g_kernel.fd, UI_END_FF_UPLOAD, &upload);
        } else if (event.code == UI_FF_ERASE) {
            uinput_ff_erase erase{};
            erase.request_id = static_cast<__u32>(event.value);
            if (ioctl(g_kernel.fd, UI_BEGIN_FF_ERASE, &erase) != 0) continue;
            erase.retval = 0;
            ioctl(g_kernel.fd, UI_END_FF_ERASE, &erase);
        }
    }
}

} // namespace

// Holds one joystick at a time: an existing one is destroyed first, along with its recorded
// uploads.
bool CreateKernelForceJoystick(const char* name) {
    DestroyKernelForceJoystick();
    const int fd = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Event types, keys, axes and effects must all be declared before UI_DEV_CREATE, which fixes
    // what the device can do.
    bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_ABS) == 0 &&
              ioctl(fd, UI_SET_EVBIT, EV_FF) == 0 && ioctl(fd, UI_SET_FFBIT, FF_CONSTANT) == 0;
    // Eight consecutive joystick buttons; the loop stops at the first refusal.
    for (int key = BTN_TRIGGER; key <= BTN_BASE2 && ok; ++key) ok = ioctl(fd, UI_SET_KEYBIT, key) == 0;
    for (int axis : {ABS_X, ABS_Y, ABS_Z}) {
        uinput_abs_setup abs{};
        abs.code = static_cast<__u16>(axis);
        abs.absinfo.minimum = -32768;
        abs.absinfo.maximum = 32767;
        ok = ok && ioctl(fd, UI_SET_ABSBIT, axis) == 0 && ioctl(fd, UI_ABS_SETUP, &abs) == 0;
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1234;
    setup.id.product = 0x5678;
    std::snprintf(setup.name, sizeof setup.name, "%s", name);
    // The number of effects the device can hold at once; a force-feedback device needs it above
    // zero.
    setup.ff_effects_max = 4;
    ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
    if (!ok) {
        close(fd);
        return false;
    }
    // Both fields are set before the thread starts, since AnswerRequests reads them straight away.
    g_kernel.fd = fd;
    g_kernel.running = true;
    g_kernel.server = std::thread(AnswerRequests);
    return true;
}

// The thread is joined before the descriptor is closed, as it may still be polling it. With no
// joystick this returns at once, so CreateKernelForceJoystick can call it freely.
void DestroyKernelForceJoystick() {
    if (g_kernel.fd < 0) return;
    g_kernel.running = false;
    g_kernel.server.join();
    ioctl(g_kernel.fd, UI_DEV_DESTROY);
    close(g_kernel.fd);
    g_kernel.fd = -1;
    const std::lock_guard<std::mutex> held(g_kernel.lock);
    // The record goes with the joystick, so KernelForceUploads must be called before this.
    g_kernel.uploads.clear();
}

// Returns a copy, so the caller can go through it while the thread keeps adding entries.
std::vector<KernelForce> KernelForceUploads() {
    const std::lock_guard<std::mutex> held(g_kernel.lock);
    return g_kernel.uploads;
}

} // namespace qv::platform
