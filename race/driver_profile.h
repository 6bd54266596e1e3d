// The driver profile, data\misc\<driver>.ply: driving aids and display
// units, the helmet skin and number plate, per-car colour and engine-sound
// choices and the training lesson results of the local driver (the driver
// name is the "Ply Name " setting). Read at start-up and when the driver
// changes, written at shutdown and when the driver changes. The file's bytes
// are in docs/driver-profile.md.
//
// Main thread only.
#pragma once

#include "core/car_catalogue.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr int32_t kProfileVersion = 7;
inline constexpr int32_t kProfileFileSize = 1360;
inline constexpr int32_t kLessonResultCount = 256;

struct CarProfileEntry {
    int32_t colourIndex = 0;
    std::array<char, 16> colourName{};
    std::array<char, 32> engineSound{};

    void ClearColourChoice();
    void ClearEngineSound() { engineSound = {}; }
};

struct DriverProfile {
    uint32_t reservedValue = 0;
    uint32_t profileValue = 32;
    uint8_t controlOption = 0;
    uint8_t driverPosition = 0; // 1: the other side; bit 0 of the player flags
    uint8_t gearShiftMode = 1;  // wheel: 0 automatic, 1 sequential, 2+ shifter
    uint8_t autoGearShift = 1;  // other controls
    uint8_t clutchSequential = 1;
    uint8_t clutchHSequential = 1;
    uint8_t clutchHShifter = 0;
    uint8_t brakeHelpOther = 1;
    uint8_t brakeHelpWheel = 0;
    uint8_t speedDisplay = 0;    // 1 metric
    uint8_t pressureDisplay = 0; // 1 metric
    std::array<uint8_t, kLessonResultCount> lessonResults{};
    std::array<char, 16> helmet{};
    std::array<char, 8> plate{};
    std::array<CarProfileEntry, kCarCount> cars{};
};

extern DriverProfile g_driverProfile;

// The table's defaults; the aids and the units keep their values.
void SetDriverProfileDefaults();
// Driver position, speed and pressure displays 1 when the user's language is
// not English (LC_ALL, LC_MESSAGES, LANG).
void SetLocaleUnitDefaults();
// True when the profile of the current driver name was read; with
// `createDefaults` a missing or too old file gives the defaults. A driver
// name that fails the central name check reads nothing (a message).
bool LoadDriverProfile(bool createDefaults);
// False without writing when the name is empty or refused; otherwise the
// result of the save (written to a temporary file and renamed).
bool SaveDriverProfile();
// data\misc\<name>.ply, empty for a refused name.
std::string DriverProfilePath(const char* driverName);

CarProfileEntry* GetSelectedCarProfileEntry();
// The entry of the car with the three-letter code, or null for a code the
// catalogue lacks.
CarProfileEntry* FindCarProfileEntry(const char* carCode);
// The driver's helmet skin, 16 characters.
const std::array<char, 16>& DriverHelmetSkin();

// The automatic-clutch aid that a car of the gearbox kind uses with the
// current controls; null for a gearbox whose clutch is always automatic.
uint8_t* ClutchAidSetting(int32_t gearboxKind);
// The 16-bit player flag word for a car of the gearbox kind.
uint16_t ComputePlayerFlags(int32_t gearboxKind);

// Byte images (tests and the fuzz target): false when refused.
bool ReadDriverProfileImage(const uint8_t* bytes, size_t size, bool createDefaults);

} // namespace qv
