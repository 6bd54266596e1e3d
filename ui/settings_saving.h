// Saving the settings that screens change: cfg.txt, the graphics card's
// settings, interface_cfg.txt and the driver profile. Each writer leaves a
// file it cannot write as it was and reports the failure itself.
//
// Main thread only.
#pragma once

namespace qv {

// Writes every file, even after one failed; true when all were written.
bool SaveAllSettings();

} // namespace qv
