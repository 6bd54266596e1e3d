// The cfg.txt keys of the foundation, the graphics data and the simulation
// (their settings_keys.def), for tests of the simulation, which run without
// the presentation's keys. The settings the simulation reads are all among them.
#pragma once

#include "core/settings.h"

#include <span>

namespace qv::test {

std::span<const ConfigKey> SimulationConfigKeys();

} // namespace qv::test
