#include "tools/datagen/engine_sounds.h"

#include "core/det_math.h"
#include "tools/datagen/synthesis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::datagen {

namespace {

using namespace synthesis;

constexpr size_t kPulseLength = 2048;     // played at about two samples a frame
constexpr size_t kShortLoop = 4410;       // 0.1 s: tones on a 10 Hz grid
constexpr size_t kLongLoop = 8820;        // 0.2 s: tones on a 5 Hz grid
constexpr size_t kGearShiftLength = 5292; // 0.12 s
constexpr size_t kStarterLength = 26460;  // 0.6 s of cranking

// One cylinder's exhaust pulse as the valve opens: a sharp blow-down from
// silence, the rarefaction behind it, the header ringing and the turbulence
// of the gas.
// Engines with fewer cylinders have longer, heavier pulses.
std::vector<float> ExhaustPulse(const EngineSoundRecipe& r, Noise& noise) {
    const double width = 18 * (1 + 2.0 / r.cylinders);
    const Signal turbulence = Filter(noise.Take(kPulseLength), Biquad::LowPass(6000, 0.7), false);
    Signal s(kPulseLength);
    for (size_t i = 0; i < s.size(); ++i) {
        const double n = static_cast<double>(i);
        s[i] = Pulse(n / width) - 0.5 * Pulse((n - 3 * width) / (2.5 * width)) +
               0.18 * dmath::Exp(-n / (12 * width)) * SinCycles(n / (5 * width)) +
               0.12 * std::min(1.0, n / width) * dmath::Exp(-n / (20 * width)) * turbulence[i];
    }
    FadeOut(s, 0.125);
    return ToSamples(s, 30000);
}

// The compressor's whistle: shaft order, blade passing and its harmonics,
// sidebands from blades that are not quite alike, and the hiss of the air.
std::vector<float> TurboWhine(const EngineSoundRecipe& r, Noise& noise) {
    const double shaft = OnGrid(r.turboRecordedRpm / 60, kShortLoop);
    const double blades = 5 + r.seed % 3;
    Signal s(kShortLoop);
    AddTone(s, shaft, 0.15, noise.Next());
    AddTone(s, 2 * shaft, 0.08, noise.Next());
    AddTone(s, blades * shaft, 1.0, noise.Next());
    AddTone(s, (blades - 1) * shaft, 0.12, noise.Next());
    AddTone(s, (blades + 1) * shaft, 0.12, noise.Next());
    AddTone(s, 2 * blades * shaft, 0.25, noise.Next());
    Mix(s, Filter(noise.Take(kShortLoop), Biquad::HighPass(3000, 0.7), true), 0.3);
    return ToSamples(s, 14000);
}

// The gearbox: the tooth-meshing tone and its harmonics, sidebands from the
// shaft's run-out, and a little noise around the mesh. Straight-cut racing
// gears are richer in harmonics.
std::vector<float> GearWhine(const EngineSoundRecipe& r, Noise& noise) {
    const double shaft = OnGrid(r.gearWhineRecordedRpm / 60, kShortLoop);
    const double mesh = (19 + r.seed % 13) * shaft;
    Signal s(kShortLoop);
    AddTone(s, mesh, 1.0, noise.Next());
    AddTone(s, 2 * mesh, r.racing ? 0.45 : 0.25, noise.Next());
    AddTone(s, 3 * mesh, r.racing ? 0.15 : 0.05, noise.Next());
    for (int side : {-2, -1, 1, 2})
        AddTone(s, mesh + side * shaft, std::abs(side) == 1 ? 0.2 : 0.08, noise.Next());
    Mix(s, Filter(noise.Take(kShortLoop), Biquad::BandPass(mesh, 4), true), 0.15);
    return ToSamples(s, 12000);
}

// The intake: each cylinder draws a suction pulse in its firing order,
// stronger from the cylinders with longer runners, through the air box's
// resonance and the snorkel's, with the rush of air over it. The loop holds
// whole engine cycles at two thirds of the engine's power speed.
std::vector<float> AirIntake(const EngineSoundRecipe& r, Noise& noise) {
    const int32_t n = r.cylinders;
    const double loopSeconds = static_cast<double>(kLongLoop) / kRate;
    const double cycles = std::max(1.0, std::round(r.maxPowerRpm * 2 / 3 / 120 * loopSeconds));
    const double cycleLength = static_cast<double>(kLongLoop) / cycles;
    const double width = 0.12 * cycleLength / n;

    std::array<double, 13> strength{};
    for (int32_t cylinder = 1; cylinder <= n; ++cylinder) {
        const double runner = std::fabs(cylinder - (n + 1) / 2.0) / n;
        strength[cylinder] = 0.8 + 0.4 * runner + 0.1 * noise.Next();
    }
    Signal pulses(kLongLoop);
    for (int32_t cycle = 0; cycle < static_cast<int32_t>(cycles); ++cycle) {
        for (int32_t j = 0; j < n; ++j) {
            const double start = (cycle + static_cast<double>(j) / n) * cycleLength;
            const double amplitude = strength[r.firingOrder[j]];
            for (int32_t k = 0; k < 8 * width; ++k) {
                const size_t at = static_cast<size_t>(std::floor(start) + k) % kLongLoop;
                pulses[at] -= amplitude * Pulse(k / width);
            }
        }
    }
    const double airBox = 260 - 10 * n;
    Signal s = Filter(pulses, Biquad::BandPass(airBox, 2.5), true);
    Mix(s, Filter(pulses, Biquad::BandPass(airBox * 3.7, 5), true), 0.35);
    Mix(s, Filter(noise.Take(kLongLoop), Biquad::BandPass(2500, 0.8), true), 0.25);
    return ToSamples(s, 16000);
}

// The dump valve venting boost: a broad rush of air in two bands with a
// slow flutter of the valve.
std::vector<float> DumpValve(Noise& noise) {
    Signal s = Filter(noise.Take(kLongLoop), Biquad::BandPass(2800, 1.2), true);
    Mix(s, Filter(noise.Take(kLongLoop), Biquad::BandPass(6500, 2), true), 0.5);
    const double flutter = OnGrid(25, kLongLoop);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= 1 + 0.15 * SinCycles(flutter * static_cast<double>(i) / kRate);
    return ToSamples(s, 15000);
}

// A gear change: the selector leaving one gear, then the dogs of the next
// engaging, each ringing the casing's modes after a short metallic click.
std::vector<float> GearShift(const EngineSoundRecipe& r, Noise& noise) {
    struct Mode {
        double frequency, decay, amplitude;
    };
    const Mode racingModes[] = {{320, 0.030, 1.0}, {780, 0.020, 0.7}, {1900, 0.008, 0.5}};
    const Mode roadModes[] = {{180, 0.040, 1.0}, {420, 0.025, 0.6}, {950, 0.012, 0.3}};
    const Signal click = Filter(noise.Take(kGearShiftLength), Biquad::HighPass(2000, 0.7), false);
    Signal s(kGearShiftLength);
    for (auto [start, gain] : {std::pair{0.0, 1.0}, std::pair{0.045, 0.5}}) {
        for (size_t i = 0; i < s.size(); ++i) {
            const double t = static_cast<double>(i) / kRate - start;
            if (t < 0) continue;
            for (const Mode& m : r.racing ? racingModes : roadModes) {
                s[i] += gain * m.amplitude * dmath::Exp(-t / m.decay) * SinCycles(m.frequency * t);
            }
            s[i] += gain * (r.racing ? 0.8 : 0.4) * dmath::Exp(-t / 0.0015) * click[i];
        }
    }
    FadeOut(s, 0.05);
    return ToSamples(s, 18000);
}

// The starter: the pinion's clunk as it engages, then the motor spinning up
// and cranking the engine, slowed by each cylinder's compression (half the
// cylinders every crank turn), its hum, pinion mesh and commutator whine.
std::vector<float> Starter(const EngineSoundRecipe& r, Noise& noise) {
    const double crankTurnsPerSecond = 3.5;
    const double compressions = std::max(0.5, r.cylinders / 2.0) * crankTurnsPerSecond;
    const Signal rumble = Filter(noise.Take(kStarterLength), Biquad::LowPass(800, 0.7), false);
    Signal s(kStarterLength);
    double motorTurns = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double load = SinCycles(compressions * t + 0.25); // cosine: the first compression at once
        const double motorHz = 55 * (1 - 0.6 * dmath::Exp(-t / 0.06)) * (1 - 0.07 * load);
        motorTurns += motorHz / kRate;
        const double voice = 0.3 * SinCycles(motorTurns) + 0.2 * SinCycles(2 * motorTurns) +
                             0.4 * SinCycles(9 * motorTurns) + 0.25 * SinCycles(22 * motorTurns) +
                             0.08 * rumble[i];
        const double envelope = (1 - dmath::Exp(-t / 0.02)) * (1 - 0.25 * load);
        s[i] = envelope * voice + 0.8 * dmath::Exp(-t / 0.01) * SinCycles(300 * t);
    }
    FadeOut(s, 0.1);
    return ToSamples(s, 20000);
}

} // namespace

void SynthesizeEngineWaves(const EngineSoundRecipe& recipe, std::array<EngineWave, kEngineWaveCount>& waves) {
    Noise noise(recipe.seed);
    for (EngineWave& wave : waves) wave.Free(true);
    waves[ENGINEWAVE_EXHAUST_PULSE].samples = ExhaustPulse(recipe, noise);
    waves[ENGINEWAVE_GEAR_WHINE].samples = GearWhine(recipe, noise);
    waves[ENGINEWAVE_AIR_INTAKE].samples = AirIntake(recipe, noise);
    waves[ENGINEWAVE_GEAR_SHIFT].samples = GearShift(recipe, noise);
    waves[ENGINEWAVE_STARTER].samples = Starter(recipe, noise);
    if (recipe.turbocharged) {
        waves[ENGINEWAVE_TURBO].samples = TurboWhine(recipe, noise);
        waves[ENGINEWAVE_DUMP_VALVE].samples = DumpValve(noise);
    }
    for (EngineWave& wave : waves) wave.kind = WAVEKIND_SAMPLES;
}

} // namespace qv::datagen
