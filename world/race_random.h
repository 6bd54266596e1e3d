// The race's shared random sequence: a 16-bit state every machine of a race
// advances in the same order (start-light delay, wind). The race sets it when
// a session starts, in multiplayer from the host's data, so that all players
// draw the same values.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

extern uint16_t g_raceRandom;

// x = x x 5 + 1 modulo 65536, on a given state; the new state.
inline uint16_t NextRandomState(uint16_t x) {
    return static_cast<uint16_t>(x * 5u + 1u);
}

// Advances the race's sequence and gives its new state.
inline uint16_t NextRaceRandom() {
    g_raceRandom = NextRandomState(g_raceRandom);
    return g_raceRandom;
}

} // namespace qv
