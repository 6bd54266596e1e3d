#include "race/driver_profile.h"

#include "core/car_catalogue.h"

#include <cstddef>

namespace qv {

DriverProfile g_driverProfile;

void SetDriverProfileDefaults() {}

bool LoadDriverProfile(bool) {
    return false;
}

bool SaveDriverProfile() {
    return false;
}

uint16_t ComputePlayerFlags(int32_t) {
    return 0;
}

CarProfileEntry* FindCarProfileEntry(const char* code) {
    // One entry per catalogue car, empty until profiles are read.
    static std::array<CarProfileEntry, kCarCount> entries{};
    const int index = CarIndexForCode(code);
    return index >= 0 ? &entries[static_cast<size_t>(index)] : nullptr;
}

const std::array<char, 16>& DriverHelmetSkin() {
    static const std::array<char, 16> none{};
    return none;
}

} // namespace qv
