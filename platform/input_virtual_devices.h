// Virtual game controllers for the input service's tests: devices the SDL
// backend finds as it finds real ones, attached, moved and detached by the
// test. A device is named by the number Attach gave it. Axis values are the
// device's own (-32768..32767); a hat takes its angle in hundredths of a
// degree or kHatCentred (platform/input.h). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::platform {

enum VirtualDeviceType : int32_t { VIRTUAL_WHEEL, VIRTUAL_GAMEPAD, VIRTUAL_JOYSTICK };

// -1 when SDL refuses the device.
int32_t AttachVirtualController(VirtualDeviceType type, int32_t axes, int32_t buttons, int32_t hats,
                                const char* name);
bool SetVirtualAxis(int32_t device, int32_t axis, int16_t value);
bool SetVirtualButton(int32_t device, int32_t button, bool held);
bool SetVirtualHat(int32_t device, int32_t hat, int32_t angle);
void DetachVirtualController(int32_t device);
// Detaches every virtual device left.
void DetachAllVirtualControllers();

// A joystick with a constant-force effect made in the kernel through uinput,
// answering the kernel's effect uploads from a thread of its own. False when
// uinput cannot be opened or refuses the device.
bool CreateKernelForceJoystick(const char* name);
void DestroyKernelForceJoystick();
// A constant-force effect as the kernel got it: its level and its direction
// (0x4000 left, 0xC000 right).
struct KernelForce {
    int16_t level = 0;
    uint16_t direction = 0;
};
// Every constant force uploaded so far, oldest first.
std::vector<KernelForce> KernelForceUploads();

} // namespace qv::platform
