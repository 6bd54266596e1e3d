// A car's sound state: one per car, made and freed by the sound system
// (sound/car_sound_stream.h) and held by the car, which never reads it. It
// holds what the car's sound carries from one mixed block to the next: the
// synthesised exhaust's pulses, pipes and delay lines, and the 32 voices of
// its recorded sounds.
#pragma once

#include "sound/sound_device.h"

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kCarSoundVoices = 32;
inline constexpr int32_t kExhaustPipesPerBank = 8;
inline constexpr int32_t kExhaustDelayFrames = 16;

// Voices by use; the tyre sounds come in pairs (one voice per side of the car).
enum CarSoundVoice : int32_t {
    CARVOICE_SKID_HEAVY_MAJOR = 0,
    CARVOICE_SKID_HEAVY_MINOR = 2,
    CARVOICE_SKID_HEAVY_PRE = 4,
    CARVOICE_SKID_LIGHT = 6,
    CARVOICE_SKID_GRASS = 8,
    CARVOICE_SKID_DIRT = 10,
    CARVOICE_SKID_SAND = 12,
    CARVOICE_ROAD = 14,
    CARVOICE_SCRAPE_SOFT = 16,
    CARVOICE_SCRAPE_HARD = 18,
    CARVOICE_WIND = 20,
    CARVOICE_HORN = 21, // 21..25
    CARVOICE_TURBO = 26,
    CARVOICE_GEAR_WHINE = 27,
    CARVOICE_AIR_INTAKE = 28,
    CARVOICE_DUMP_VALVE = 29,
    CARVOICE_GEAR_SHIFT = 30,
    CARVOICE_STARTER = 31,
};

// The tyre sound of a skid pair: voice 2 x index (+ side).
enum TyreSound : int32_t {
    TYRESOUND_HEAVY_MAJOR = 0,
    TYRESOUND_HEAVY_MINOR = 1,
    TYRESOUND_HEAVY_PRE = 2,
    TYRESOUND_LIGHT = 3,
    TYRESOUND_GRASS = 4,
    TYRESOUND_DIRT = 5,
    TYRESOUND_SAND = 6,
    TYRESOUND_ROAD = 7,
    kTyreSoundCount = 8,
};

struct ExhaustPipe {
    float amplitude = 0;
    float decrement = 0; // per frame
    float step = 0;      // through the pulse wave, per frame
    float phase = 0;
    float output = 0;
    float headerVelocity = 0;
    float headerPosition = 0;
    float headerForce = 0;
};

struct ExhaustMass {
    float velocity = 0;
    float position = 0;
    float force = 0;
};

struct ExhaustBank {
    std::array<ExhaustPipe, kExhaustPipesPerBank> pipes{};
    ExhaustMass collector;
    ExhaustMass tail;
};

struct ExhaustState {
    float nextFiring = 0; // frames from the start of the next block
    float gainLeft = 0;   // the last block's targets
    float gainRight = 0;
    std::array<ExhaustBank, 2> banks{};
    std::array<std::array<float, kExhaustDelayFrames>, 2> delay{};
    int32_t delayIndex = 0;
    int32_t firingIndex = 0; // into the engine's firing order
    uint16_t seed = 0;       // the misfires' own random sequence
};

struct CarSoundState {
    ExhaustState exhaust;
    std::array<MixVoice, kCarSoundVoices> voices{};
    uint8_t currentHorn = 255; // 255 none

    // Clears the state and binds the sample voices to the sound device's
    // samples: the car is built, reset or given another engine sound, or the
    // samples were loaded again.
    void Init();
};

} // namespace qv
