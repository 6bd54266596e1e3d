// The values that shape a car's engine sound: 29 floats in the order engine
// files store them, and the three resonator pitches of the exhaust.
//
// The engine record carries them (vehicle/engine_model.h), engine files and car
// definitions store them, the engine synthesis reads them every sound block and
// the engine sound editor changes them live.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// Index of each sound value in `EngineSoundParams::soundValues` (file order).
// The first eight shape the synthesised exhaust; each recorded wave then has a
// volume and a muffler (the smoothing of its voice), the turbo and the gear
// whine also the speed their wave was recorded at (rpm).
enum EngineSoundValue : int32_t {
    SOUNDVAL_EXHAUST_PIPE_TONE,  // stiffness of the modelled pipes
    SOUNDVAL_TONE_VARIATION,     // how much the pipe tone follows engine speed and load
    SOUNDVAL_SILENCERS,          // damping of the pipes
    SOUNDVAL_UNEVENNESS,         // each further pipe's pulses a little softer and slower
    SOUNDVAL_EXHAUST_PULSE_TONE, // playback speed of the exhaust pulse wave
    SOUNDVAL_OFF_POWER_TONE,     // pulse tone share kept without load
    SOUNDVAL_OFF_POWER_VOLUME,   // pulse loudness share kept without load
    SOUNDVAL_IDLE_VOLUME_BOOST,  // extra loudness at low engine speed
    SOUNDVAL_TURBO_RECORDED_SPEED,
    SOUNDVAL_TURBO_VOLUME,
    SOUNDVAL_TURBO_MUFFLER,
    SOUNDVAL_DUMP_VALVE_VOLUME,
    SOUNDVAL_DUMP_VALVE_MUFFLER,
    SOUNDVAL_GEAR_WHINE_RECORDED_SPEED,
    SOUNDVAL_GEAR_WHINE_VOLUME,
    SOUNDVAL_GEAR_WHINE_MUFFLER,
    SOUNDVAL_AIR_INTAKE_VOLUME,
    SOUNDVAL_AIR_INTAKE_MUFFLER,
    SOUNDVAL_GEAR_SHIFT_VOLUME,
    SOUNDVAL_GEAR_SHIFT_MUFFLER,
    SOUNDVAL_STARTER_VOLUME,
    SOUNDVAL_STARTER_MUFFLER,
    SOUNDVAL_EXHAUST_VOLUME,
    SOUNDVAL_COCKPIT_MUFFLING,
    SOUNDVAL_WIND_VOLUME,
    SOUNDVAL_SKID_VOLUME,
    SOUNDVAL_HEADER_MIX, // shares of the header pipes, collector and tail pipe in the exhaust output
    SOUNDVAL_COLLECTOR_MIX,
    SOUNDVAL_TAIL_MIX,
    kEngineSoundValueCount
};

// Index of each byte in `EngineSoundParams::soundBytes`: signed semitone
// offsets of the three exhaust resonators, and a spare byte.
enum EngineSoundByte : int32_t {
    SOUNDBYTE_HEADER_PITCH,
    SOUNDBYTE_COLLECTOR_PITCH,
    SOUNDBYTE_TAIL_PITCH,
    SOUNDBYTE_SPARE,
    kEngineSoundByteCount
};

struct EngineSoundParams {
    std::array<float, kEngineSoundValueCount> soundValues{};
    std::array<uint8_t, kEngineSoundByteCount> soundBytes{};

    // The default sound; the spare byte is left as it is.
    void SetDefaults();
};

// The range the engine sound editor offers for each value. Sounds the content
// kit makes stay inside it.
struct EngineSoundValueRange {
    float lowest;
    float highest;
};
const std::array<EngineSoundValueRange, kEngineSoundValueCount>& EngineSoundValueRanges();

// Whether a stored value can be used: finite, and not making a divisor of the
// synthesis zero (the recorded speeds; the unevenness, through each pipe's
// pipe × unevenness + 1 for pipes 0..11).
bool IsUsableEngineSoundValue(int32_t index, float value);

} // namespace qv
