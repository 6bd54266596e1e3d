/*
 * Keeps one replaceable factory pointer; MakeDevice calls it, or returns null while none is set.
 */
#include "gfx/device.h"

namespace qv {
namespace {
DeviceFactory g_deviceFactory = nullptr;
}

void SetDeviceFactory(DeviceFactory factory) {
    g_deviceFactory = factory;
}

std::unique_ptr<Device> MakeDevice() {
    return g_deviceFactory ? g_deviceFactory() : nullptr;
}

} // namespace qv
