// Harbour Ring, the track of the tests' races, compiled from its design once
// per test program: each race loads the same world bytes, in memory.
#pragma once

#include <string>

namespace qv {
class World;
}

namespace qv::test {

// Loads Harbour Ring's first configuration into `world` (which becomes the
// current world); false with the reason in `error`.
bool LoadHarbourRing(World& world, std::string& error);

} // namespace qv::test
