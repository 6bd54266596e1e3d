// card_cfg.txt: the graphics card's settings, one key per line, each key
// ending in a blank and followed by its value: "Adapter Select " (0-7, the
// preferred adapter), "Adapter Name " (written with the adapter in use,
// ignored when read), "ZBD Select " (-1-3, the preferred depth class, -1
// automatic) and "Simple Track " (0-2). Values outside the ranges are
// clamped; a missing file leaves the defaults. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct CardSettings {
    int32_t adapterSelect = 0;
    int32_t zbdSelect = -1;
    int32_t simpleTrack = 0;
    std::string adapterName; // the adapter in use, once the engine chose it
};
extern CardSettings g_cardSettings;

inline constexpr const char* kCardSettingsFile = "card_cfg.txt";

void ReadCardSettings();
// Reads the settings of one line of the file (tests).
void ReadCardSettingsLine(std::string_view line);
// False when the file could not be saved (reported like every failed save,
// unless the caller tells of it itself).
bool WriteCardSettings(bool reportFailure = true);

} // namespace qv
