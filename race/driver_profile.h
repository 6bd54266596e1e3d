// The driver profile, data\misc\<driver>.ply: skins, helmet, number plate,
// units and the driver's options.
//
// The profile file is not built yet: a profile is never read or written, and
// the driver keeps the defaults.
#pragma once

#include <array>

namespace qv {

void SetDriverProfileDefaults();
// True when the profile of the current driver name was read.
bool LoadDriverProfile(bool createDefaults);
void SaveDriverProfile();

// A car's entry in the profile.
struct CarProfileEntry {
    std::array<char, 32> engineSound{}; // data\engine\<name>.eng; empty: the car's default engine file
    void ClearEngineSound() { engineSound = {}; }
};

// The entry of the car with the three-letter code, or null for a code the
// catalogue lacks. (The entries stay empty while no profile is read.)
CarProfileEntry* FindCarProfileEntry(const char* code);
// The driver's helmet skin, 16 characters (empty while no profile is read).
const std::array<char, 16>& DriverHelmetSkin();

} // namespace qv
