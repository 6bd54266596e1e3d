// The benchmarks that draw a frame on a track's grid (most on Harbour Ring's)
// open the track the same way: with its graphics, loaded to the end, as the
// game's world.
#pragma once

#include "world/world.h"

#include <benchmark/benchmark.h>

namespace qv::bench {

// False, with the benchmark skipped, when the track does not open or load.
inline bool LoadDrawnTrack(World& world, benchmark::State& state, const char* name, const char* code,
                           int32_t configuration) {
    if (!world.Open(name, code, true, 0, configuration, false, 0)) {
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

inline bool LoadDrawnHarbourRing(World& world, benchmark::State& state) {
    return LoadDrawnTrack(world, state, "Harbour Ring", "HA", 1);
}

} // namespace qv::bench
