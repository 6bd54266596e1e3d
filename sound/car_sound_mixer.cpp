/*
 * Mixes one stereo block of car sound for the listener and limits it to 16 bits.
 * MixCarSoundBlockOf sorts the cars by distance, lets each add its voices to shared float buses,
 * low-passes the near bus, runs the echo lines on it, adds the interface voices after both so they
 * are neither muffled nor echoed, and has LimitCarSoundBlock write the sum and clear the buses.
 * Filter memory, echo rings and gains live in the global mixer and carry on from block to block.
 * InitCarSoundEcho must give the echo lines their rings, and the listener must be placed before
 * any car is heard.
 */
#include "sound/car_sound_mixer.h"

#include "core/settings.h"
#include "net/replay/replay_playback.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "sound/interface_sounds.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_inputs.h"
#include "world/drive_path.h"
#include "world/path_follower.h"

#include <algorithm>
#include <cmath>

namespace qv {

// While `valid` is 0, SortCars lists no cars, so none is mixed.
SoundListener g_soundListener;
CarSoundMixer g_carSoundMixer;

namespace {


FloatMat3 Identity() {
    FloatMat3 m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1;
    return m;
}

// Sorts the cars by their distance to the listener (the listener's own car
// first when the listener sits in it); equal distances keep slot order.
void SortCars(std::span<CarObject* const> cars) {
    CarSoundMixer& mix = g_carSoundMixer;
    const SoundListener& ear = g_soundListener;
    mix.carCount = 0;
    if (!ear.valid) return;
    for (CarObject* car : cars) {
        // The limit applies in list order, before distances are compared: once the list is full,
        // even a nearer car is left out.
        if (car == nullptr || mix.carCount >= kMixedCarsMax) continue;
        float d = 0;
        if (!(ear.inCar && car == ear.car)) {
            const float dx = static_cast<float>(car->position.x - ear.position.x) * kFixedToMetres;
            const float dy = static_cast<float>(car->position.y - ear.position.y) * kFixedToMetres;
            const float dz = static_cast<float>(car->position.z - ear.position.z) * kFixedToMetres;
            // The squared distance sorts the same way and spares the root; it is in square metres,
            // so 3 m by 4 m gives 25.
            d = dx * dx + dy * dy + dz * dz;
        }
        int32_t at = 0;
        while (at < mix.carCount && mix.distances[at] <= d) ++at;
        // Moves the farther cars up one place, from the end down so that none is overwritten.
        for (int32_t i = mix.carCount; i > at; --i) {
            mix.cars[i] = mix.cars[i - 1];
            mix.distances[i] = mix.distances[i - 1];
        }
        mix.cars[at] = car;
        mix.distances[at] = d;
        ++mix.carCount;
    }
}

// During a pause or a replay seek no car qualifies, yet the mixing loop still visits every car,
// with the mute flag set.
bool AudibleCandidate(const CarObject& car) {
    if (ReplaySeekInProgress() || g_paused) return false;
    const CarSoundInputs in = GatherCarSoundInputs(car);
    return in.audible && !in.hidden;
}

// The listener car's kind: the views that follow it from outside hear it as kind 3.
int32_t ListenerCarKind() {
    const SoundListener& ear = g_soundListener;
    // A closed car keeps its kind in every view. Otherwise the follow view counts as outside, and
    // the custom view only while the listener is not in the car.
    if (ear.kind == LISTENER_CLOSED_CAR || g_gameSession == nullptr || g_gameSession->freeView) return ear.kind;
    const int32_t mode = g_gameSession->viewMode;
    if (mode == VIEW_FOLLOW || (mode == VIEW_CUSTOM && !ear.inCar)) return LISTENER_OWN_OUTSIDE;
    return ear.kind;
}

void MoveEchoGain(float& gain, float& ramp, float target) {
    if (target < 0.0001f) {
        gain = 0;
        ramp = 0;
    } else if (std::fabs(target - gain) > 0.0001f) {
        ramp = (target - gain) / kMixBlockFrames;
    } else {
        gain = target;
        ramp = 0;
    }
}

void SetEchoTargets(const CarObject* first) {
    CarSoundMixer& mix = g_carSoundMixer;
    std::array<float, kEchoLineCount> left{}, right{};
    const DrivePath* path = first != nullptr && first->pathFollower ? first->pathFollower->path : nullptr;
    // A car not located on the path hears no echo.
    if (path != nullptr && first->pathNode >= 0 && first->pathNode < path->NodeCount()) {
        const PathNode& node = path->nodes[static_cast<size_t>(first->pathNode)];
        const FloatMat3& o = g_soundListener.orientation;
        // The path's direction turned a quarter to its right: direction (0, 1) gives (1, 0). Its
        // product with the listener's first axis is 65536 when they point the same way and -65536
        // when opposite, which tells EchoTargets how to share the sides.
        const float sx = node.direction.y, sy = -node.direction.x;
        const float px = (o.m[0][0] * sx + o.m[0][1] * sy) * 65536.0f;
        const int32_t p = static_cast<int32_t>(std::clamp(px, -65536.0f, 65536.0f));
        // The setting scales all echo gains in equal steps: a value of 4 gives a factor of 0.04.
        EchoTargets(node, first->race.lateralOffset, p, (g_settings.echoB + 1) * 0.008f, left, right);
    }
    // Bytes from a track file: the lines must not feed each other without end.
    for (std::array<float, kEchoLineCount>* side : {&left, &right}) {
        float sum = 0;
        for (float t : *side) sum += t;
        // RunEchoLines feeds back 0.2 of the summed lines, so the loop gain is 0.2 times the sum
        // of the gains and must stay below 1. A sum of 10 gives 2.0 and is scaled by 0.495 to a
        // sum of 4.95, a loop gain of 0.99.
        if (0.2f * sum >= 0.99f)
            for (float& t : *side) t *= 0.99f / (0.2f * sum);
    }
    for (int32_t k = 0; k < kEchoLineCount; ++k) {
        EchoLine& line = mix.echo[k];
        MoveEchoGain(line.gainLeft, line.rampLeft, left[k]);
        MoveEchoGain(line.gainRight, line.rampRight, right[k]);
    }
}

// Works in two passes: all lines are read into the return bus first, then each line records the
// near bus plus part of that full return. The read pass leaves line.position alone, so writing
// starts at the same place. A delay shorter than a block would make the read pass wrap onto frames
// it has already read.
void RunEchoLines() {
    CarSoundMixer& mix = g_carSoundMixer;
    for (EchoLine& line : mix.echo) {
        if (line.ring.empty() || line.delay <= 0) continue;
        int32_t at = line.position;
        for (int32_t i = 0; i < kMixBlockFrames; ++i) {
            mix.echoReturn[i * 2] += line.ring[at * 2];
            mix.echoReturn[i * 2 + 1] += line.ring[at * 2 + 1];
            if (++at >= line.delay) at = 0;
        }
    }
    // Values under half a sample step become zero, so the feedback dies out instead of circulating
    // ever smaller numbers.
    for (float& v : mix.echoReturn)
        if (v > -0.5f && v < 0.5f) v = 0;
    for (EchoLine& line : mix.echo) {
        if (line.ring.empty() || line.delay <= 0) continue;
        for (int32_t i = 0; i < kMixBlockFrames; ++i) {
            line.gainLeft += line.rampLeft;
            line.gainRight += line.rampRight;
            // The feedback is crossed, the left ring taking the right return and the reverse, so a
            // repeated echo changes sides. The gain is applied on writing, so a change is heard
            // only one delay later.
            line.ring[line.position * 2] = (0.2f * mix.echoReturn[i * 2 + 1] + mix.nearBlock[i * 2]) * line.gainLeft;
            line.ring[line.position * 2 + 1] =
                (0.2f * mix.echoReturn[i * 2] + mix.nearBlock[i * 2 + 1]) * line.gainRight;
            if (++line.position >= line.delay) line.position = 0;
        }
    }
}

// A one-pole filter in which a larger `c` muffles more: with 0.75 and a steady input of 1000, a
// filter at rest gives 250, then 437.5. With 0 the block passes unchanged and the filter memory
// stays as it was.
void LowPass(float c) {
    CarSoundMixer& mix = g_carSoundMixer;
    if (c == 0) return;
    // Starting from the last block's output avoids a jump at the block border.
    float l = mix.lowPassLeft, r = mix.lowPassRight;
    for (int32_t i = 0; i < kMixBlockFrames; ++i) {
        l = (1 - c) * mix.nearBlock[i * 2] + c * l;
        r = (1 - c) * mix.nearBlock[i * 2 + 1] + c * r;
        if (l > -0.1f && l < 0.1f) l = 0;
        if (r > -0.1f && r < 0.1f) r = 0;
        mix.nearBlock[i * 2] = l;
        mix.nearBlock[i * 2 + 1] = r;
    }
    mix.lowPassLeft = l;
    mix.lowPassRight = r;
}

} // namespace

// `k` counts from 1, and values outside the lines are clamped to the first or last delay.
int32_t EchoLineDelay(int32_t k) {
    return kEchoLineDelays[static_cast<size_t>(std::clamp(k, 1, kEchoLineCount) - 1)];
}

void InitCarSoundEcho() {
    CarSoundMixer& mix = g_carSoundMixer;
    for (int32_t k = 0; k < kEchoLineCount; ++k) {
        EchoLine& line = mix.echo[k];
        // Two floats per frame, left then right. The ring has kEchoRingFrames frames, and no
        // line's delay may be longer than that.
        line.ring.assign(static_cast<size_t>(kEchoRingFrames) * 2, 0.0f);
        line.gainLeft = line.gainRight = 0.2f;
        line.rampLeft = line.rampRight = 0;
        line.position = 0;
        line.delay = EchoLineDelay(k + 1);
    }
    mix.lowPassLeft = mix.lowPassRight = 0;
    g_soundListener.mixerReady = 1;
    g_soundListener.valid = 0;
    mix.levelFactor = 0.5f;
}

void ResetCarSoundListener() {
    SoundListener& ear = g_soundListener;
    // The whole record goes back to its defaults, the car pointer included; the orientation is
    // then set explicitly.
    ear = SoundListener{};
    ear.orientation = Identity();
    g_carSoundMixer.channelCount = 0;
    g_carSoundMixer.levelFactor = 1.0f;
    StopCarSoundBuffer();
}

void PlaceCarSoundListener(const FixedVec3& position, const FloatMat3& orientation, const FloatVec3& velocity,
                         int32_t inCar, int32_t kind, CarObject* car) {
    SoundListener& ear = g_soundListener;
    ear.position = position;
    ear.orientation = orientation;
    ear.velocity = velocity;
    ear.inCar = inCar;
    ear.kind = kind;
    // The pointer is kept and read again in every block, so the car must live until the listener
    // is placed anew or reset.
    ear.car = car;
    ear.valid = 1;
}

// Empty slots are closed up but the slot order is kept, which SortCars uses for ties: cars in
// slots 0 and 2 come back as entries 0 and 1, with a count of 2.
int32_t ListRaceSoundCars(std::array<CarObject*, kMixedCarsMax>& cars) {
    int32_t count = 0;
    if (g_raceState == nullptr) return 0;
    const int32_t slots = std::min(g_raceState->playerCount, kMixedCarsMax);
    for (int32_t slot = 0; slot < slots; ++slot)
        if (CarObject* car = g_raceState->players[static_cast<size_t>(slot)].car) cars[count++] = car;
    return count;
}

void EchoTargets(const PathNode& node, float lateral, int32_t p, float g, std::array<float, kEchoLineCount>& left,
                 std::array<float, kEchoLineCount>& right) {
    // The road is taken 0.4 narrower on each side, then widened about its middle to at least 0.6,
    // so the division below never meets zero. Limits of -0.5 and 0.5 shrink to -0.1 and 0.1 and
    // end as -0.3 and 0.3.
    float a = node.leftRoadLimit + 0.4f, b = node.rightRoadLimit - 0.4f;
    if (b - a < 0.6f) {
        const float widen = (0.6f - (b - a)) / 2;
        a -= widen;
        b += widen;
    }
    // Places the car among eight echo points across the road: u = 0.5 gives 3.5, so e is 3 and t
    // is 0.5, halfway between points 3 and 4. Positions beyond either edge use the outermost
    // point.
    const float u = (lateral - a) / (b - a);
    int32_t e = 0;
    float t = 0;
    if (u >= 1) {
        e = 7;
    } else if (u > 0) {
        e = std::clamp(static_cast<int32_t>(7 * u), 0, 6);
        t = 7 * u - static_cast<float>(e);
    }
    const auto blended = [&](int32_t byte) {
        const float first = node.echo[static_cast<size_t>(e)][static_cast<size_t>(byte)];
        // This also keeps e + 1 inside the table, since e is 7 only with t at 0.
        if (t == 0) return first;
        return first * (1 - t) + node.echo[static_cast<size_t>(e + 1)][static_cast<size_t>(byte)] * t;
    };
    // The two weights add up to 1. With p at 65536 each ear gets its own side's bytes, at -65536
    // the sides are swapped, and at 0 both ears get an equal mix.
    const float toRight = static_cast<float>(65536 - p) / 131072.0f;
    const float toLeft = static_cast<float>(65536 + p) / 131072.0f;
    for (int32_t j = 0; j < kEchoLineCount; ++j) {
        const float l = g * blended(j), r = g * blended(8 + j);
        left[j] = toRight * r + toLeft * l;
        right[j] = toRight * l + toLeft * r;
    }
}

void LimitCarSoundBlock(int16_t* out, float gain) {
    CarSoundMixer& mix = g_carSoundMixer;
    mix.clip = 0;
    for (int32_t i = 0; i < kMixBlockFrames * 2; ++i) {
        float x = (mix.direct[i] + mix.echoReturn[i] + mix.nearBlock[i]) / 32767.0f;
        // A non-finite sum (no source should give one) becomes silence.
        if (!std::isfinite(x)) x = 0;
        if (x > 1 || x < -1) {
            x = std::clamp(x, -1.0f, 1.0f);
            mix.clip = 1;
        }
        // A soft curve that raises quiet sound by about half and flattens towards full scale: 0.5
        // becomes 0.6875 and 1 stays 1. The input must lie within -1 to 1, since the curve turns
        // back beyond that.
        const float y = gain * 32767.0f * x * (1.5f - 0.5f * x * x);
        // Clamped once more because a gain above 1 can push the result past 16 bits.
        out[i] = static_cast<int16_t>(std::clamp(std::lround(y), -32767L, 32767L));
    }
    // The voices only add to the buses, so they must be empty before the next block starts.
    mix.direct.fill(0);
    mix.echoReturn.fill(0);
    mix.nearBlock.fill(0);
}

void MixCarSoundBlock(int16_t* out, float gain) {
    std::array<CarObject*, kMixedCarsMax> cars{};
    const int32_t count = ListRaceSoundCars(cars);
    MixCarSoundBlockOf(std::span(cars).first(static_cast<size_t>(count)), out, gain);
}

void MixCarSoundBlockOf(std::span<CarObject* const> cars, int16_t* out, float gain) {
    CarSoundMixer& mix = g_carSoundMixer;
    const SoundListener& ear = g_soundListener;
    SortCars(cars);
    mix.lowPassCoefficient = 0;
    mix.heardRpm = -1;
    mix.heardGear = 1;
    mix.heardCars = 0;
    if (mix.carCount > 0) {
        mix.channelCount = 0;
        int32_t audible = 0;
        for (int32_t i = 0; i < mix.carCount; ++i) {
            CarObject& car = *mix.cars[i];
            // The cars come nearest first, so the nearest qualifying ones take the kAudibleCars
            // places; a car that does not qualify uses none up.
            const bool muted = !(audible < kAudibleCars && AudibleCandidate(car));
            if (!muted) ++audible;
            int32_t inside = 0, kind = ear.kind;
            if (&car == ear.car) {
                inside = ear.inCar;
                kind = ListenerCarKind();
                if (kind == LISTENER_CLOSED_CAR)
                    mix.lowPassCoefficient = car.engine.sound.soundValues[SOUNDVAL_COCKPIT_MUFFLING];
            }
            car.MixSound(kMixBlockFrames, inside, kind, muted ? 1 : 0);
        }
        mix.heardCars = audible;
        // Computed after the cars from this block's channel count, so GateLoudness works with it
        // from the next block on. Up to 10 channels give 1, 55 give 0.5, and 91 or more give 0.1.
        mix.levelFactor = std::clamp(1.0f - static_cast<float>(mix.channelCount - 10) / 90.0f, 0.1f, 1.0f);
    }
    if (ear.car != nullptr) {
        // Turns radians per second into revolutions per minute: 314.16 gives 3000. It is set even
        // when the car itself is muted.
        mix.heardRpm = static_cast<int32_t>(std::lround(ear.car->engine.engineSpeed * 60.0f / 6.2831853f));
        mix.heardGear = ear.car->gear;
    }
    LowPass(mix.lowPassCoefficient);
    if (mix.carCount > 0) {
        // After sorting, entry 0 is the nearest car, and its place on the path decides the echo.
        SetEchoTargets(mix.cars[0]);
    } else {
        // With the gains at zero the rings take in silence, while what they already hold still
        // plays out.
        for (EchoLine& line : mix.echo) line.gainLeft = line.gainRight = line.rampLeft = line.rampRight = 0;
    }
    RunEchoLines();
    MixInterfaceVoices(mix.nearBlock.data());
    LimitCarSoundBlock(out, gain);
}

// --- Voice mixers ---------------------------------------------------------------------

namespace {

// Loudness gate: counts a channel, silences voices below the level's floor.
void GateLoudness(float loudness, float& targetLeft, float& targetRight) {
    // The floor rises as the mix gets crowded: a level factor of 0.5 puts it at 0.04, and 0.1 at
    // 0.2. A silenced voice is still counted if it is above 0.02, and it fades over the block
    // because only its target is cleared.
    CarSoundMixer& mix = g_carSoundMixer;
    if (loudness > 0.02f) ++mix.channelCount;
    if (loudness < 0.02f / mix.levelFactor) targetLeft = targetRight = 0;
}

} // namespace

void MixSampleVoice(float* block, int32_t frames, MixVoice& voice, bool pingPong, float loudness, float targetLeft,
                    float targetRight) {
    const SoundSample* sample = voice.sample;
    if (sample == nullptr || sample->data.empty()) return;
    GateLoudness(loudness, targetLeft, targetRight);
    // A voice that is silent and stays so is skipped without moving its position, so it later goes
    // on from where it stopped.
    if (targetLeft == 0 && targetRight == 0 && voice.gainLeft == 0 && voice.gainRight == 0) return;
    targetLeft = std::min(targetLeft, 1.8f);
    targetRight = std::min(targetRight, 1.8f);
    const int32_t count = sample->Count();
    const int16_t* data = sample->data.data();
    // The stored position may lie outside the present sample, so it starts over instead of reading
    // past the end.
    if (voice.position < 0 || voice.position >= count) voice.position = 0;
    const float stepLeft = (targetLeft - voice.gainLeft) / static_cast<float>(frames);
    const float stepRight = (targetRight - voice.gainRight) / static_cast<float>(frames);
    float gl = voice.gainLeft, gr = voice.gainRight;
    for (int32_t i = 0; i < frames; ++i) {
        const float value = data[voice.position];
        block[i * 2] += gl * value;
        block[i * 2 + 1] += gr * value;
        if (voice.direction) {
            if (--voice.position <= 0) {
                voice.position = 0;
                voice.direction = 0;
            }
        } else if (++voice.position >= count) {
            // Going back and forth plays the last value twice and the first once: four values run
            // 0 1 2 3 3 2 1 0 1.
            if (pingPong) {
                voice.position = count - 1;
                voice.direction = 1;
            } else {
                voice.position = 0;
            }
        }
        gl += stepLeft;
        gr += stepRight;
    }
    // Set exactly, so the rounding of the added steps does not build up over the blocks.
    voice.gainLeft = targetLeft;
    voice.gainRight = targetRight;
}

// Returns 1 when a one-shot voice has reached its end or when nothing was played, else 0.
int32_t MixWaveTableVoice(float* block, int32_t frames, MixVoice& voice, float muffler,
                          std::span<const float> table, float step, float loudness, float targetLeft,
                          float targetRight, bool oneShot) {
    const auto length = static_cast<int32_t>(table.size());
    // Written as a negation so that a step that is not a number is refused too. A step no longer
    // than the table also means one subtraction is enough to wrap the phase below.
    if (length == 0 || !(step <= static_cast<float>(length))) return 1;
    GateLoudness(loudness, targetLeft, targetRight);
    if (targetLeft == 0 && targetRight == 0 && voice.gainLeft == 0 && voice.gainRight == 0) return 1;
    const float stepLeft = (targetLeft - voice.gainLeft) / static_cast<float>(frames);
    const float stepRight = (targetRight - voice.gainRight) / static_cast<float>(frames);
    float gl = voice.gainLeft, gr = voice.gainRight;
    int32_t finished = 0;
    for (int32_t f = 0; f < frames; ++f) {
        if (!(voice.phase >= 0) || voice.phase >= static_cast<float>(length)) voice.phase = 0;
        // Rounds down in effect: a phase of 2.7 becomes 2.200001 and gives 2, while 2.0 becomes
        // 1.500001 and also gives 2.
        const auto i = static_cast<int32_t>(std::lround(voice.phase - 0.499999f));
        const int32_t at = std::clamp(i, 0, length - 1);
        // A one-shot voice ends on reaching the last entry, so it never blends the table's end
        // into its start.
        if (oneShot && at == length - 1) {
            voice.phase = 0;
            finished = 1;
            break;
        }
        const int32_t next = at == length - 1 ? 0 : at + 1;
        const float frac = voice.phase - static_cast<float>(at);
        const float value = table[static_cast<size_t>(at)] + (table[static_cast<size_t>(next)] - table[static_cast<size_t>(at)]) * frac;
        // A muffler of 0 passes the value unchanged; the nearer it is to 1, the more of the
        // previous output remains.
        voice.smoothed = value * (1 - muffler) + muffler * voice.smoothed;
        block[f * 2] += voice.smoothed * gl;
        block[f * 2 + 1] += voice.smoothed * gr;
        gl += stepLeft;
        gr += stepRight;
        voice.phase += step;
        if (voice.phase >= static_cast<float>(length)) voice.phase -= static_cast<float>(length);
    }
    voice.gainLeft = targetLeft;
    voice.gainRight = targetRight;
    return finished;
}

} // namespace qv
