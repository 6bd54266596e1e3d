// The recorded waves of the content kit's engine sounds, synthesised from the
// machinery that makes them: the exhaust blow-down pulse of one cylinder, the
// turbo's compressor, the gearbox's meshing teeth, the intake pulses of the
// cylinders in their firing order through the air box, the dump valve's
// rush of air, the gear change's clunk and the starter cranking the engine
// against each cylinder's compression.
//
// Deterministic: a fixed integer noise source, the deterministic maths module
// and plain double arithmetic, so the same recipe gives the same samples.
#pragma once

#include "vehicle/engine_wave.h"

#include <array>
#include <cstdint>
#include <span>

namespace qv::datagen {

struct EngineSoundRecipe {
    uint32_t seed;                        // varies the noise and small details per car
    int32_t cylinders;                    // 1..12
    std::span<const uint8_t> firingOrder; // 1-based cylinder numbers, `cylinders` of them
    bool turbocharged;                    // turbo and dump valve waves only then
    bool racing;                          // straight-cut gears and sharp shifts
    float maxPowerRpm;                    // the intake is recorded at two thirds of it
    float turboRecordedRpm;               // the turbo's shaft speed in its wave
    float gearWhineRecordedRpm;           // the gearbox shaft speed in its wave
};

// Fills all eight waves; the spare wave and, without a turbo, the turbo and
// dump valve waves are left empty.
void SynthesizeEngineWaves(const EngineSoundRecipe& recipe, std::array<EngineWave, kEngineWaveCount>& waves);

} // namespace qv::datagen
