// Keyboard steering presets, data\misc\<name>.kbs: the eight keyboard
// steering settings of cfg.txt saved under a name of the user's choosing and
// loaded back in place of them (bytes in docs/driving-controls.md).
//
// Names pass the central file-name check and stay in data\misc. A preset is
// read whole before it changes a setting; values out of range are clamped.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr size_t kSteeringPresetNameSize = 32; // names of at most 31 characters

// data\misc\<name>.kbs; empty for a name that is not plain.
std::string SteeringPresetPath(const char* name);
// True when the preset was read into the settings; false (nothing changed)
// for a refused name, a missing, foreign, later or short file.
bool LoadSteeringPreset(const char* name);
// True when the preset was written.
bool SaveSteeringPreset(const char* name);

} // namespace qv
