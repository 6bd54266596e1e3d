// The benchmarks that draw a frame on Harbour Ring's grid open the track the
// same way: with its graphics, loaded to the end, as the game's world.
#pragma once

#include "world/world.h"

#include <benchmark/benchmark.h>

namespace qv::bench {

// False, with the benchmark skipped, when the track does not open or load.
inline bool LoadDrawnHarbourRing(World& world, benchmark::State& state) {
    if (!world.Open("Harbour Ring", "HA", true, 0, 1, false, 0)) {
        state.SkipWithError("the track did not open");
        return false;
    }
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = world.LoadStep();
    if (result != LOAD_FINISHED) {
        state.SkipWithError("the track did not load");
        return false;
    }
    g_world = &world;
    return true;
}

} // namespace qv::bench
