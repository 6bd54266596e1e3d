// The driver profile, data\misc\<driver>.ply: skins, helmet, number plate,
// units and the driver's options.
//
// The profile file is not built yet: a profile is never read or written, and
// the driver keeps the defaults.
#pragma once

namespace qv {

void SetDriverProfileDefaults();
// True when the profile of the current driver name was read.
bool LoadDriverProfile(bool createDefaults);
void SaveDriverProfile();

} // namespace qv
