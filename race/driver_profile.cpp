#include "race/driver_profile.h"

namespace qv {

void SetDriverProfileDefaults() {}

bool LoadDriverProfile(bool) {
    return false;
}

void SaveDriverProfile() {}

} // namespace qv
