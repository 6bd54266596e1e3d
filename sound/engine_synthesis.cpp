/*
 * Synthesizes the exhaust sound and adds it to a stereo block. Firings start pulses of a recorded
 * wave, which push a chain of damped spring masses: one header per pipe, a collector and a tail
 * for each bank. Their positions are mixed, given width by a short delay and scaled by gains that
 * glide from the last block's to the new targets. The state carries masses, delay lines, gains and
 * the time of the next firing from block to block, so blocks must be made in order.
 */
#include "sound/engine_synthesis.h"

#include "core/debug_log.h"
#include "sound/car_sound_mixer.h"
#include "sound/car_sound_state.h"
#include "vehicle/engine_model.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr float kFrameSeconds = 1.0f / 44100.0f;

// The byte is read as signed: 12 gives 2 (an octave up), 244 is -12 and gives 0.5, 0 gives 1.
float Semitones(uint8_t byte) {
    return std::exp2(static_cast<float>(static_cast<int8_t>(byte)) / 12.0f);
}

bool ExhaustStateFinite(const ExhaustState& s) {
    for (const ExhaustBank& bank : s.banks) {
        for (const ExhaustPipe& p : bank.pipes)
            if (!std::isfinite(p.headerPosition) || !std::isfinite(p.headerVelocity) || !std::isfinite(p.headerForce))
                return false;
        for (const ExhaustMass* m : {&bank.collector, &bank.tail})
            if (!std::isfinite(m->position) || !std::isfinite(m->velocity) || !std::isfinite(m->force)) return false;
    }
    for (const auto& line : s.delay)
        for (float v : line)
            if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

int32_t ExhaustBanks(int32_t cylinders, bool twoBanks) {
    return twoBanks || cylinders > kExhaustPipesPerBank ? 2 : 1;
}

// Division rounded up, then capped: 5 cylinders in 2 banks give (5 + 2 - 1) / 2 = 3 pipes. A count
// below 1 is taken as 1.
int32_t ExhaustPipesPerBank(int32_t cylinders, int32_t banks) {
    return std::min((std::max(cylinders, 1) + banks - 1) / banks, kExhaustPipesPerBank);
}

void SynthesizeEngineSound(CarSoundState& state, const EngineModel& engine, const EngineSynthesisInput& in,
                           float* block) {
    ExhaustState& ex = state.exhaust;
    CarSoundMixer& mix = g_carSoundMixer;
    float targetLeft = in.targetLeft, targetRight = in.targetRight;
    if (in.loudness > 0.02f) mix.channelCount += 3;
    // Too quiet to matter: the targets drop to zero but the gains still glide down over this
    // block. The function returns early once they have reached zero, leaving the masses as they
    // are and the next firing at the first frame.
    if (in.loudness < 0.02f / mix.levelFactor) targetLeft = targetRight = 0;
    if (targetLeft == 0 && targetRight == 0 && ex.gainLeft == 0 && ex.gainRight == 0) {
        ex.nextFiring = 0;
        return;
    }
    const auto& v = engine.sound.soundValues;
    const auto& bytes = engine.sound.soundBytes;
    const int32_t cylinders = std::clamp(engine.cylinders, 1, kMaxEngineCylinders);
    const int32_t banks = ExhaustBanks(cylinders, in.twoBanks);
    const int32_t pipes = ExhaustPipesPerBank(cylinders, banks);
    // A single bank reaches each ear twice, direct and delayed, so it gets half the scale.
    const float scale = banks == 1 ? 16384.0f : 32768.0f;
    const auto frames = static_cast<float>(in.frames);
    float gl = ex.gainLeft * scale, gr = ex.gainRight * scale;
    const float stepLeft = (targetLeft - ex.gainLeft) * scale / frames;
    const float stepRight = (targetRight - ex.gainRight) * scale / frames;

    // Frames between firings: 100 firings a second give 441. With 4 cylinders a pulse then fades
    // over 4 * 441 * 0.667, about 1177 frames, before its cylinder fires again after 1764.
    const float period = 44100.0f / std::max(in.firingRate, 1.0f);
    const float decayLength = static_cast<float>(cylinders) * period * 0.667f;
    // Compared with a 16-bit seed: a chance of 0.25 gives 16384, a quarter of the seed's range.
    const auto misfireThreshold = static_cast<int32_t>(std::lround(std::clamp(in.misfireChance, 0.0f, 1.0f) * 65536.0f));
    const float load = std::max(in.load, 0.0f);
    const float rel = std::max(in.relativeSpeed, 0.0f);
    // Off the power the tone falls to the root of its setting: 0.25 gives 0.5 at no load and 1 at
    // full load.
    const float gt = std::sqrt(std::max(v[SOUNDVAL_OFF_POWER_TONE] + (1 - v[SOUNDVAL_OFF_POWER_TONE]) * load, 0.0f));
    const float pulseTone = gt * v[SOUNDVAL_EXHAUST_PULSE_TONE];
    const float boost = v[SOUNDVAL_IDLE_VOLUME_BOOST];
    const float offVolume = v[SOUNDVAL_OFF_POWER_VOLUME];
    const float amplitudeBase =
        rel * (boost + (1 - boost) * rel) * (offVolume + (1 - offVolume) * load) * in.doppler * 0.0006f;
    const float q = in.doppler * ((gt * rel - 1) * v[SOUNDVAL_TONE_VARIATION] + 1);
    const float k = q * v[SOUNDVAL_EXHAUST_PIPE_TONE] * 100000.0f;
    const float d = -100.0f * v[SOUNDVAL_SILENCERS] * v[SOUNDVAL_EXHAUST_PIPE_TONE] * q;
    const float a = Semitones(bytes[SOUNDBYTE_HEADER_PITCH]);
    const float b = Semitones(bytes[SOUNDBYTE_COLLECTOR_PITCH]);
    const float c = Semitones(bytes[SOUNDBYTE_TAIL_PITCH]);
    // Inverse masses. Pitch factors are squared because a spring's frequency goes with the root of
    // stiffness over mass. The divisors count the springs on each mass: two on a header, one per
    // pipe plus the tail's on the collector.
    const float mh = a * a / 2, mc = b * b / static_cast<float>(pipes + 1), mt = c * c;
    const float side = in.exhaustSide ? -0.25f : 0.25f;
    const float unevenness = v[SOUNDVAL_UNEVENNESS];
    const float headerMix = v[SOUNDVAL_HEADER_MIX], collectorMix = v[SOUNDVAL_COLLECTOR_MIX];
    const float tailMix = v[SOUNDVAL_TAIL_MIX];
    const std::vector<float>& wave = engine.waves[ENGINEWAVE_EXHAUST_PULSE].samples;
    const auto waveLength = static_cast<int32_t>(wave.size());

    for (int32_t f = 0; f < in.frames; ++f) {
        // nextFiring keeps its fraction, so rounding does not add up: a period of 100.4 starting
        // at 0 fires at frames 0, 100, 201 and 301.
        if (f == static_cast<int32_t>(std::lround(ex.nextFiring))) {
            // The stored index may come from an engine with more cylinders.
            ex.firingIndex %= cylinders;
            const int32_t cylinder = std::clamp(engine.firingOrder[static_cast<size_t>(ex.firingIndex)] - 1, 0, cylinders - 1);
            // Two banks share the cylinders alternately: zero-based cylinder 5 goes to bank 1,
            // pipe 2.
            const int32_t bank = banks == 2 ? cylinder & 1 : 0;
            const int32_t pipe = std::min(banks == 2 ? cylinder >> 1 : cylinder, pipes - 1);
            ex.nextFiring += period;
            ExhaustPipe& p = ex.banks[bank].pipes[pipe];
            // Later pipes sound lower and weaker: with unevenness 0.1, pipe 2 has its tone divided
            // by 1.2.
            const float tone = pulseTone / (static_cast<float>(pipe) * unevenness + 1);
            p.step = tone * rel * in.doppler;
            p.amplitude = tone * amplitudeBase;
            ex.seed = static_cast<uint16_t>(ex.seed * 5 + 1);
            if (ex.seed < misfireThreshold) p.amplitude *= 0.5f;
            p.phase = 0;
            p.decrement = p.amplitude / decayLength;
            ex.firingIndex = (ex.firingIndex + 1) % cylinders;
        }
        std::array<float, 2> out{};
        std::array<float, 2> tailOut{}, restOut{};
        for (int32_t bi = 0; bi < banks; ++bi) {
            ExhaustBank& bank = ex.banks[bi];
            float headers = 0;
            for (int32_t pi = 0; pi < pipes; ++pi) {
                ExhaustPipe& p = bank.pipes[pi];
                if (p.amplitude > 0) {
                    // Rounds down to the sample before the phase: 3.0 and 3.7 both give 3, leaving
                    // 0 and 0.7 to interpolate with.
                    const auto i = static_cast<int32_t>(std::lround(p.phase - 0.499999f));
                    const float frac = p.phase - static_cast<float>(i);
                    p.phase += p.step;
                    p.amplitude -= p.decrement;
                    // Must come before the wave is read: it ends the pulse at the last sample pair
                    // and also covers an empty wave.
                    if (p.amplitude < 0 || p.phase >= static_cast<float>(waveLength - 1) || i < 0 ||
                        i + 1 >= waveLength) {
                        p.amplitude = 0;
                        p.output = 0;
                    } else {
                        p.output = p.amplitude * (wave[i] + (wave[i + 1] - wave[i]) * frac);
                    }
                }
                const float coupling = k * (bank.collector.position - p.headerPosition);
                const float force = d * p.headerVelocity - k * (p.headerPosition - p.output);
                // The spring pulls the collector as hard as the header, the other way. The pipes
                // add up here before the collector moves, and its damping for the next frame then
                // replaces the sum.
                bank.collector.force -= coupling;
                const float acceleration = (force + coupling) * mh;
                p.headerForce = acceleration;
                p.headerVelocity += acceleration * kFrameSeconds;
                p.headerPosition += p.headerVelocity * kFrameSeconds;
                headers += p.headerPosition;
            }
            ExhaustMass& col = bank.collector;
            ExhaustMass& tail = bank.tail;
            col.velocity += (col.force + k * (tail.position - col.position)) * mc * kFrameSeconds;
            col.position += col.velocity * kFrameSeconds;
            col.force = d * col.velocity;
            tail.velocity += (tail.force - k * (tail.position - col.position)) * mt * kFrameSeconds;
            tail.position += tail.velocity * kFrameSeconds;
            tail.force = d * tail.velocity;
            tailOut[bi] = tailMix * tail.position;
            restOut[bi] = collectorMix * col.position + headerMix * headers;
            out[bi] = tailOut[bi] + restOut[bi];
        }
        // These slots still hold what was stored one trip round the delay ago, so they are read
        // before being overwritten.
        float& delay0 = ex.delay[0][ex.delayIndex];
        float& delay1 = ex.delay[1][ex.delayIndex];
        float left = 0, right = 0;
        if (!in.inside) {
            // One bank: a 16-frame comb; two: the second bank 16 frames later.
            left = right = out[0] + delay0;
            delay0 = banks == 1 ? out[0] : out[1];
        } else if (banks == 1) {
            // With side 0.25, x is 1.25 tail + 0.75 rest and y the reverse. Each ear hears one at
            // once and the other after the delay; a side of -0.25 swaps the weights.
            const float x = tailOut[0] * (1 + side) + restOut[0] * (1 - side);
            const float y = restOut[0] * (1 + side) + tailOut[0] * (1 - side);
            left = x + delay1;
            right = y + delay0;
            delay0 = x;
            delay1 = y;
        } else {
            left = out[0] + delay1;
            right = out[1] + delay0;
            delay0 = out[0];
            delay1 = out[1];
        }
        ex.delayIndex = (ex.delayIndex + 1) % kExhaustDelayFrames;
        // Added, not assigned, so sounds already in the block remain.
        block[f * 2] += left * gl;
        block[f * 2 + 1] += right * gr;
        gl += stepLeft;
        gr += stepRight;
    }
    ex.nextFiring -= frames;
    // Stores the exact targets rather than the stepped gains, whose rounding could miss the zero
    // that the early return tests for.
    ex.gainLeft = targetLeft;
    ex.gainRight = targetRight;
    if (!ExhaustStateFinite(ex)) {
        // Extreme resonator values can make the pipes run away: start them again.
        LogLine("Car sound: exhaust state reset (not finite)");
        // Replaces the whole state, gains and firing time included, because a value that is not
        // finite would spread through the springs and never settle.
        ex = ExhaustState{};
    }
}

} // namespace qv
