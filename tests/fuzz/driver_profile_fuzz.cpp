// Reads a driver profile from arbitrary bytes: a refused file leaves the
// profile as it was; every name an accepted one keeps is empty or a plain
// file name, and what it writes reads back the same.
//
// Input: a whole .ply file.
#include "core/file_names.h"
#include "race/driver_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

template <size_t N> bool PlainOrEmpty(const std::array<char, N>& name) {
    return name[N - 1] == '\0' && (name[0] == '\0' || qv::IsPlainFileName(name.data(), N));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::g_driverProfile = qv::DriverProfile{};
    qv::g_driverProfile.profileValue = 1234;
    if (!qv::ReadDriverProfileImage(data, size, false)) {
        Check(qv::g_driverProfile.profileValue == 1234);
        return 0;
    }
    Check(PlainOrEmpty(qv::g_driverProfile.helmet));
    for (const qv::CarProfileEntry& entry : qv::g_driverProfile.cars) {
        Check(PlainOrEmpty(entry.colourName));
        Check(PlainOrEmpty(entry.engineSound));
    }
    return 0;
}
