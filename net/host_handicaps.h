// The host's handicaps: for each catalogue car the least added mass (kg) and
// the least intake restriction (percent) it races with, whatever its setup
// says. Hosting sets them; until then every car races without.
#pragma once

#include "core/car_catalogue.h"

#include <array>
#include <cstdint>

namespace qv {

struct CarHandicap {
    uint8_t addedMass = 0;
    uint8_t restriction = 0;
};

// Indexed by the catalogue index.
extern std::array<CarHandicap, kCarCount> g_hostHandicaps;

} // namespace qv
