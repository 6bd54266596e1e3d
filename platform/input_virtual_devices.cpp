#include "platform/input_virtual_devices.h"

#include "platform/input.h"

#include <SDL.h>

#include <array>

namespace qv::platform {

namespace {

struct VirtualDevice {
    SDL_JoystickID instance = -1;
    SDL_Joystick* handle = nullptr; // our own reference: setting values needs one
};
std::array<VirtualDevice, 16> g_virtual;

SDL_Joystick* Handle(int32_t device) {
    return device >= 0 && device < static_cast<int32_t>(g_virtual.size()) ? g_virtual[device].handle : nullptr;
}

Uint8 HatBits(int32_t angle) {
    switch (angle) {
    case 0: return SDL_HAT_UP;
    case 4500: return SDL_HAT_RIGHTUP;
    case 9000: return SDL_HAT_RIGHT;
    case 13500: return SDL_HAT_RIGHTDOWN;
    case 18000: return SDL_HAT_DOWN;
    case 22500: return SDL_HAT_LEFTDOWN;
    case 27000: return SDL_HAT_LEFT;
    case 31500: return SDL_HAT_LEFTUP;
    default: return SDL_HAT_CENTERED;
    }
}

int DeviceIndexOf(SDL_JoystickID instance) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
    return -1;
}

} // namespace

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
    if (handle == nullptr) {
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return -1;
    }
    g_virtual[slot] = {SDL_JoystickInstanceID(handle), handle};
    return slot;
}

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

} // namespace qv::platform
