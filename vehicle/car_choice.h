// The car the local driver has chosen ("Selected Car "), and the setup and
// colours chosen for it by name.
#pragma once

namespace qv {

struct CarSetup;
struct ColourConfig;

// The car chosen when none is: the first car of the catalogue.
inline constexpr int kDefaultCarIndex = 0;

// Makes the default car the selected car.
void SelectDefaultCar();

// The setup (colours) cfg.txt chose by name ("Setup Index " -1 and "Setup
// Name "; "Colours Index " and "Colours Name "), read from
// data\setups\<car>_<name>.set (data\colours\<car>_<name>.col). Any other
// choice zeroes the record. False when the named file cannot be read (or there
// is no car code): the record is zeroed and the choice forgotten (index 0, no name).
bool LoadChosenSetupFile(CarSetup& setup, const char* carCode);
bool LoadChosenColourFile(ColourConfig& colours, const char* carCode);

} // namespace qv
