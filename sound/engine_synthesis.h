// The synthesised exhaust: firing pulses from the engine's speed and
// cylinder layout, each a playback of the engine's pulse wave, shaped by
// modelled header pipes, a collector and a tail pipe per bank (masses on
// springs), then mixed to both sides, through a short delay for the second
// bank or, inside the car, between the sides.
#pragma once

#include <cstdint>

namespace qv {

struct CarSoundState;
struct EngineModel;

struct EngineSynthesisInput {
    int32_t frames = 0;
    bool inside = false;
    bool exhaustSide = false; // the exhaust on the other side
    bool twoBanks = false;
    float firingRate = 1;     // pulses per second, with the Doppler shift
    float loudness = 0;
    float targetLeft = 0;
    float targetRight = 0;
    float load = 0;          // delivered power over the full power at this speed, 0..
    float relativeSpeed = 0; // engine speed over its maximum-power speed
    float misfireChance = 0;
    float doppler = 1;
};

// Mixes one block of the car's exhaust into `block` (left, right interleaved).
void SynthesizeEngineSound(CarSoundState& state, const EngineModel& engine, const EngineSynthesisInput& in,
                           float* block);

// The pipes of a bank: every cylinder on one bank, or split between two; an
// engine needing more than 8 pipes a bank is heard as two banks.
int32_t ExhaustBanks(int32_t cylinders, bool twoBanks);
int32_t ExhaustPipesPerBank(int32_t cylinders, int32_t banks);

} // namespace qv
