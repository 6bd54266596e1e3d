// The car the local driver has chosen ("Selected Car ").
#pragma once

namespace qv {

// The car chosen when none is: the first car of the catalogue.
inline constexpr int kDefaultCarIndex = 0;

// Makes the default car the selected car.
void SelectDefaultCar();

} // namespace qv
