// A car's sound sources, mixed once per block in distance order by the
// car-sound mixer (sound/car_sound_mixer.h): distance, pan and Doppler shift
// from the listener, the synthesised exhaust, wind, horns, tyres by surface
// and slip, scrapes, and the engine's recorded waves.
#include "core/math_constants.h"
#include "core/settings.h"
#include "sound/car_sound_mixer.h"
#include "sound/car_sound_state.h"
#include "sound/engine_synthesis.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_inputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qv {

namespace {

// The tyre sound category of a surface kind: 3 paved, 4 grass, 5 dirt, 6 sand.
int32_t SurfaceTyreSound(int32_t surfaceKind) {
    // Categories 4 to 6 equal TYRESOUND_GRASS, TYRESOUND_DIRT and TYRESOUND_SAND, so GatherTyres
    // uses them directly as indices; 3 would collide with TYRESOUND_LIGHT and takes its own path.
    static constexpr std::array<uint8_t, 17> kTable = {3, 3, 5, 4, 6, 5, 3, 3, 5, 3, 3, 5, 3, 5, 3, 3, 3};
    if (surfaceKind < 0 || surfaceKind >= static_cast<int32_t>(kTable.size())) return 3;
    return kTable[static_cast<size_t>(surfaceKind)];
}

// Callers apply this to a voice's loudness only; the left and right gain targets are worked out
// without it.
bool Heard(const EngineModel& engine, int32_t source) {
    return (engine.soundMask & (1u << source)) != 0;
}

struct SideGains {
    float left = 0;
    float right = 0;
};

// A pan of -1 gives 1.0 left and 0.4 right, 0 gives 0.7 on both, so neither ear falls silent for
// pans from -1 to 1.
SideGains PanGains(float pan, float scale) {
    return {((1 - pan) * 0.3f + 0.4f) * scale, ((1 + pan) * 0.3f + 0.4f) * scale};
}

// Amounts of each tyre sound and side (outside: summed), with the summed
// lateral positions per side.
struct TyreAmounts {
    std::array<std::array<float, 2>, kTyreSoundCount> acc{};
    std::array<float, 2> pan{};
};

// Splits one paved wheel between road noise and skid sounds. `q` is slip over peak slip, `f` grows
// with rolling speed and scales road noise alone, `n` is the load. Neighbouring bands blend with
// weights that sum to 1, so rising slip causes no jump.
void AddPavedWheel(TyreAmounts& t, int32_t s, float q, float f, float n, float quarter) {
    const float a = std::min(quarter, n / 4);
    auto add = [&](int32_t index, float amount) { t.acc[index][s] += amount; };
    // A wheel carrying at least an even share of the weight runs through the three heavy sounds; a
    // lighter one goes from road noise to the light skid, starting at q = 0.8.
    if (n >= quarter) {
        if (q < 0.3f) {
            add(TYRESOUND_ROAD, f * a);
        } else if (q < 0.7f) {
            // The band is 0.4 wide, so 2.5 maps it to 0..1: q = 0.5 gives x = 0.5, an even blend.
            const float x = (q - 0.3f) * 2.5f;
            add(TYRESOUND_HEAVY_PRE, x * a);
            add(TYRESOUND_ROAD, (1 - x) * f * a);
        } else if (q < 0.8f) {
            add(TYRESOUND_HEAVY_PRE, a);
        } else if (q < 1.2f) {
            const float x = (q - 0.8f) * 2.5f;
            add(TYRESOUND_HEAVY_PRE, (1 - x) * a);
            add(TYRESOUND_HEAVY_MINOR, x * a);
        } else if (q < 1.4f) {
            add(TYRESOUND_HEAVY_MINOR, a);
        } else if (q < 1.6f) {
            const float x = (q - 1.4f) * 5;
            add(TYRESOUND_HEAVY_MINOR, (1 - x) * a);
            add(TYRESOUND_HEAVY_MAJOR, x * a);
        } else {
            add(TYRESOUND_HEAVY_MAJOR, a);
        }
    } else if (q < 0.8f) {
        add(TYRESOUND_ROAD, f * a);
    } else if (q < 1.2f) {
        const float x = (q - 0.8f) * 2.5f;
        add(TYRESOUND_LIGHT, x * a);
        add(TYRESOUND_ROAD, (1 - x) * f * a);
    } else {
        add(TYRESOUND_LIGHT, a);
    }
}

TyreAmounts GatherTyres(const CarObject& car, float quarter) {
    TyreAmounts t;
    for (const CarWheel& wheel : car.wheels) {
        const int32_t s = wheel.side == 1.0f ? 1 : 0;
        const int32_t category = SurfaceTyreSound(wheel.contactSurface);
        const float peak = WheelSoundPeakSlip(wheel);
        const float slip = WheelSoundSlip(wheel);
        // Without a peak slip the ratio counts as 0, which leaves a paved wheel with road noise
        // alone.
        const float q = peak > 0 ? slip / peak : 0;
        const float f = std::fabs(wheel.spin * wheel.tyreRadius) * 0.004f;
        const float n = wheel.load;
        if (category == 3) {
            if (n > 0.001f) AddPavedWheel(t, s, q, f, n, quarter);
        } else {
            // Off paved ground only slip beyond half the peak counts, times the load and capped:
            // peak 8, slip 5 and load 400 give (5 - 4) * 400 = 400 if `quarter` is larger.
            t.acc[category][s] += std::clamp((slip - 0.5f * peak) * n, 0.0f, quarter);
        }
        t.pan[s] += wheel.side * 0.5f;
    }
    return t;
}

struct ScrapeAmounts {
    std::array<float, 2> hard{};
    std::array<float, 2> soft{};
    std::array<float, 2> pan{};
};

ScrapeAmounts GatherScrapes(const CarObject& car, float weight) {
    ScrapeAmounts sc;
    const auto add = [&](float position, bool hard, float speed) {
        const int32_t s = position > 0.1f ? 1 : 0;
        (hard ? sc.hard : sc.soft)[s] += std::clamp(speed, 0.0f, weight);
        sc.pan[s] += position;
    };
    for (const ContactPoint& point : car.points) {
        const float speed = ContactSlideSpeed(car, point);
        // `add` also sums the position into the pan, so points that do not slide must stay out of
        // it.
        if (speed > 0) add(point.local.x, ContactOnHardMaterial(point), speed);
    }
    // A rim on the ground scrapes hard.
    for (const CarWheel& wheel : car.wheels)
        if (wheel.flat && wheel.inContact) add(wheel.side * 0.5f, true, car.speed);
    return sc;
}

void MixEngineWave(CarObject& car, CarSoundState& st, float* block, int32_t frames, int32_t voice, int32_t wave,
                   int32_t muffler, float step, float loudness, float level, SideGains g, bool oneShot,
                   int32_t& finished) {
    // Overwritten on each call, so `finished` counts only straight after a one-shot call; the
    // looping waves pass the same variable and ignore it.
    finished = MixWaveTableVoice(block, frames, st.voices[voice], car.engine.sound.soundValues[muffler],
                                 car.engine.waves[wave].samples, step, loudness, level * g.left,
                                 level * g.right, oneShot);
}

} // namespace

// Adds this car's sources to the mixer's shared blocks. Distance, pan and Doppler come first
// because the sources build on them. A muted car is still mixed, with zero targets, so that its
// gains ramp down instead of breaking off.
void CarObject::MixSound(int32_t frames, int32_t inside, int32_t kind, int32_t muted) {
    CarObject& car = *this;
    if (!car.sound) return;
    const CarSoundInputs in = GatherCarSoundInputs(car);
    if (in.silent) return;
    CarSoundState& st = *car.sound;
    CarSoundMixer& mix = g_carSoundMixer;
    const SoundListener& ear = g_soundListener;
    EngineModel& engine = car.engine;
    const auto& values = engine.sound.soundValues;

    // These defaults stand when the listener is inside, follows this car or is closer than 0.1 m:
    // centred, unshifted and without distance loss.
    float vol = muted ? 0.0f : 1.0f, pan = 0, d = 1, fe = 1, fi = 1;
    if (!inside && kind != LISTENER_OWN_OUTSIDE) {
        // Subtracting in fixed point before converting keeps small offsets precise far from the
        // origin, where floats would round.
        const FloatVec3 offset{static_cast<float>(car.position.x - ear.position.x) * kFixedToMetres,
                               static_cast<float>(car.position.y - ear.position.y) * kFixedToMetres,
                               static_cast<float>(car.position.z - ear.position.z) * kFixedToMetres};
        const float r = std::sqrt(Dot(offset, offset));
        if (r >= 0.1f) {
            const FloatVec3 n = Scale(offset, 1 / r);
            const FloatMat3& o = ear.orientation;
            // The first row of the orientation is the listener's right, so this runs from -1 fully
            // left to 1 fully right.
            pan = (o.m[0][0] * offset.x + o.m[0][1] * offset.y + o.m[0][2] * offset.z) / r;
            const FloatVec3 forward{car.orientation.m[0][1], car.orientation.m[1][1], car.orientation.m[2][1]};
            // `n` points from the listener to the car, so w is positive when the car faces away:
            // the exhaust factor `fe` rises to 1.333 and the intake factor `fi` falls to 0.667. A
            // car facing the listener gets the reverse.
            const float w = 0.333f * Dot(n, forward);
            fe = 1 + w;
            fi = 1 - w;
            // Positive when the distance grows. The clamp keeps the divisor below between 130 and
            // 530; receding at 30 m/s gives d = 330 / 360, about 0.92, a lower pitch.
            const float s = std::clamp(Dot(n, Sub(car.velocity, ear.velocity)), -200.0f, 200.0f);
            d = 330 / (330 + s);
            if (!muted) {
                // Full volume up to the reference distance, then falling as 1 / r: at 22 m the
                // near reference gives 0.1, the far one about 0.55.
                const float reference = kind == LISTENER_FAR ? 12.0f : 2.2f;
                if (r > reference) vol = reference / r;
            }
        }
    }
    SideGains g = PanGains(pan, vol / 4);
    float* nearBlock = mix.nearBlock.data();
    // In a closed car road sounds join the block that is muffled; for the other kinds they go to
    // the direct block and skip the echo.
    float* roadBlock = kind != LISTENER_CLOSED_CAR ? mix.direct.data() : mix.nearBlock.data();

    // Exhaust.
    const float w = engine.engineSpeed;
    // Turns per second times the cylinders, halved below unless each cylinder fires every turn:
    // four cylinders at 628.3 rad/s give 400, then 200 firings a second.
    float firingRate = static_cast<float>(engine.cylinders) * w / kTwoPi * d;
    if (!in.firingEveryTurn) firingRate *= 0.5f;
    EngineSynthesisInput ex;
    ex.frames = frames;
    ex.inside = inside != 0;
    ex.exhaustSide = in.exhaustSide != 0;
    ex.twoBanks = in.twoBanks;
    ex.doppler = d;
    float exhaustGain = 0;
    if (firingRate >= 1) {
        const float full = in.torqueReference * w;
        ex.load = full > 0 ? std::max(in.deliveredPower / full, 0.0f) : 0;
        ex.relativeSpeed = in.referenceSpeed > 0 ? std::max(w / in.referenceSpeed, 0.0f) : 0;
        exhaustGain = fe * values[SOUNDVAL_EXHAUST_VOLUME];
    } else {
        // Below one firing a second the rate is held at 1 and the gain stays 0, yet the synthesis
        // still runs, with its targets at zero.
        firingRate = 1;
    }
    ex.firingRate = firingRate;
    ex.loudness = Heard(engine, SOUNDSRC_EXHAUST) ? vol * fe : 0;
    // Condition 1 with both combustion factors at 1 gives no misfires; condition 0.8 gives 1 - 0.9
    // = 0.1, and condition -1 makes the chance 1.
    ex.misfireChance = 1 - (engine.condition + 1) / 2 * (in.combustion2 * std::min(in.combustion1, 1.0f));
    ex.targetLeft = exhaustGain * g.left;
    ex.targetRight = exhaustGain * g.right;
    SynthesizeEngineSound(st, engine, ex, nearBlock);

    // Wind.
    const float v = car.speed;
    float wind = (v * v * 0.0004f + v * 0.008f) * values[SOUNDVAL_WIND_VOLUME];
    if (kind != LISTENER_FAR) wind *= g_settings.windB + 1;
    float windLoudness = Heard(engine, SOUNDSRC_WIND) ? wind * vol : 0;
    if (inside) windLoudness *= 2;
    MixSampleVoice(roadBlock, frames, st.voices[CARVOICE_WIND], true, windLoudness, wind * g.left, wind * g.right);

    // Horn: a selection outside 1..5 counts as none.
    const int32_t h = car.controls[CTRL_HORN];
    float hornLevel = 0;
    if (h >= 1 && h <= 5) {
        // Only a change of selection rewinds the voice; a held horn plays on from where the last
        // block ended.
        if (st.currentHorn != h - 1) {
            st.currentHorn = static_cast<uint8_t>(h - 1);
            MixVoice& voice = st.voices[CARVOICE_HORN + st.currentHorn];
            voice.position = 0;
            voice.direction = 0;
        }
        hornLevel = 2.0f;
    } else {
        st.currentHorn = 255;
    }
    // All five horns are mixed each block so that the one just released or replaced ramps to
    // silence.
    for (int32_t i = 0; i < 5; ++i) {
        const bool current = st.currentHorn == i;
        MixSampleVoice(nearBlock, frames, st.voices[CARVOICE_HORN + i], false, current ? vol : 0,
                       current ? hornLevel * g.left : 0, current ? hornLevel * g.right : 0);
    }

    // A hidden car keeps its exhaust, wind and horn, mixed above; clearing the gains here silences
    // what follows, so the order matters.
    if (in.hidden) {
        vol = 0;
        g = {};
        muted = 1;
    }

    // Tyres and scrapes.
    const float weight = std::max(car.mass, 1.0f) * 9.81f;
    float c = values[SOUNDVAL_SKID_VOLUME] * 2;
    if (kind != LISTENER_FAR) c *= g_settings.skidB + 1;
    const float lb = Heard(engine, SOUNDSRC_TYRES) ? c * vol / 2 : 0;
    const TyreAmounts tyres = muted ? TyreAmounts{} : GatherTyres(car, weight / 4);
    for (int32_t i = 0; i < kTyreSoundCount; ++i) {
        // Outside, both sides share the even voice of the pair and the car's own pan; inside, each
        // side has its own voice and pan.
        if (!inside) {
            // With weight 12000 and each wheel carrying 3000 in a full heavy skid, the four add
            // 750 each and m is 3000 * 6 / 12000 = 1.5.
            const float m = (tyres.acc[i][0] + tyres.acc[i][1]) * 6 / weight;
            MixSampleVoice(roadBlock, frames, st.voices[2 * i], true, lb * m, c * g.left * m, c * g.right * m);
        } else {
            for (int32_t s = 0; s < 2; ++s) {
                const float m = tyres.acc[i][s] * 6 / weight;
                const SideGains p = PanGains(tyres.pan[s], c * vol / 4 * m);
                MixSampleVoice(roadBlock, frames, st.voices[2 * i + s], true, lb * m, p.left, p.right);
            }
        }
    }
    const ScrapeAmounts scrapes = muted ? ScrapeAmounts{} : GatherScrapes(car, weight);
    for (const auto& [sums, voice] : {std::pair{&scrapes.hard, int32_t{CARVOICE_SCRAPE_HARD}},
                                      std::pair{&scrapes.soft, int32_t{CARVOICE_SCRAPE_SOFT}}}) {
        if (!inside) {
            const float amount = ((*sums)[0] + (*sums)[1]) * 2 / weight;
            MixSampleVoice(roadBlock, frames, st.voices[voice], true, lb * amount, c * g.left * amount,
                           c * g.right * amount);
        } else {
            for (int32_t s = 0; s < 2; ++s) {
                const float amount = (*sums)[s] * 2 / weight;
                const SideGains p = PanGains(scrapes.pan[s], c * vol / 4 * amount);
                MixSampleVoice(roadBlock, frames, st.voices[voice + s], true, lb * amount, p.left, p.right);
            }
        }
    }

    // The engine's recorded waves.
    float* waveBlock = inside ? mix.direct.data() : nearBlock;
    const auto loud = [&](int32_t source, float level) { return Heard(engine, source) ? level * vol : 0.0f; };
    int32_t finished = 0;
    const float neutralRatio = car.GearRatioOf(car.gear);
    if (car.gear != 1 && !engine.waves[ENGINEWAVE_GEAR_WHINE].samples.empty()) {
        const float ratio = std::fabs(neutralRatio);
        // Grows from 0 towards 2 and is 1 at a ratio of 1; a ratio of 3 gives 6 / 4 = 1.5.
        const float hr = 2 * ratio / (ratio + 1);
        float qv = values[SOUNDVAL_GEAR_WHINE_VOLUME];
        if (car.gear == 0) qv = std::max(qv, 1.0f);
        float level = in.torqueReference > 0 ? std::sqrt(hr * std::fabs(in.engineTorque) / in.torqueReference) * qv : 0;
        if (!inside) level *= 0.5f;
        const float recorded = values[SOUNDVAL_GEAR_WHINE_RECORDED_SPEED] * kTwoPi / 60;
        // Playback speed relative to the recording, both in rad/s; without a recorded speed the
        // step is 0.
        const float step = recorded > 0 ? hr * std::fabs(in.shaftSpeed) * d / recorded : 0;
        MixEngineWave(car, st, waveBlock, frames, CARVOICE_GEAR_WHINE, ENGINEWAVE_GEAR_WHINE,
                      SOUNDVAL_GEAR_WHINE_MUFFLER, step, loud(SOUNDSRC_GEAR_WHINE, level), level, g, false, finished);
    }
    {
        const float level = ex.relativeSpeed * ex.load * values[SOUNDVAL_AIR_INTAKE_VOLUME] * fi * 0.333f;
        MixEngineWave(car, st, waveBlock, frames, CARVOICE_AIR_INTAKE, ENGINEWAVE_AIR_INTAKE,
                      SOUNDVAL_AIR_INTAKE_MUFFLER, (ex.relativeSpeed * ex.load + 0.5f) * d,
                      loud(SOUNDSRC_AIR_INTAKE, level * fi), level, g, false, finished);
    }
    if (engine.IsTurbocharged()) {
        const float b = in.dumpThrottle;
        float level = 0, dump = 0;
        if (b < 0.5f && in.dumpReference > 0) {
            // Sounds only with the throttle under half and this term above 0.5: b = 0.1 at the
            // reference pressure gives x = 0.8, dump = 0.6 and a step of 1.1 times d.
            const float x = (1 - 2 * b) * in.dumpPressure / in.dumpReference;
            if (x > 0.5f) {
                dump = 2 * x - 1;
                level = dump * values[SOUNDVAL_DUMP_VALVE_VOLUME];
            }
        }
        MixEngineWave(car, st, waveBlock, frames, CARVOICE_DUMP_VALVE, ENGINEWAVE_DUMP_VALVE,
                      SOUNDVAL_DUMP_VALVE_MUFFLER, (dump + 0.5f) * d,
                      Heard(engine, SOUNDSRC_DUMP_VALVE) ? level * vol / 4 : 0, level, g, false, finished);
        // The divisor is 150000 rpm in rad/s, the speed at which the turbo reaches its set volume.
        const float turboLevel = values[SOUNDVAL_TURBO_VOLUME] * engine.turboSpeed / (150000 * kTwoPi / 60);
        const float recorded = values[SOUNDVAL_TURBO_RECORDED_SPEED] * kTwoPi / 60;
        MixEngineWave(car, st, waveBlock, frames, CARVOICE_TURBO, ENGINEWAVE_TURBO, SOUNDVAL_TURBO_MUFFLER,
                      recorded > 0 ? engine.turboSpeed * d / recorded : 0, loud(SOUNDSRC_TURBO, turboLevel),
                      turboLevel, g, false, finished);
    }
    if (car.gearChangeCount > 0) {
        if (engine.waves[ENGINEWAVE_GEAR_SHIFT].samples.empty()) {
            car.gearChangeCount = 0;
        } else {
            float level = values[SOUNDVAL_GEAR_SHIFT_VOLUME];
            if (!inside) level *= 0.5f;
            MixEngineWave(car, st, waveBlock, frames, CARVOICE_GEAR_SHIFT, ENGINEWAVE_GEAR_SHIFT,
                          SOUNDVAL_GEAR_SHIFT_MUFFLER, d, loud(SOUNDSRC_GEAR_SHIFT, level), level, g, true, finished);
            // Each finished playback takes one off the count, so several quick changes play one
            // after another.
            if (finished) --car.gearChangeCount;
        }
    }
    if (car.starterSound) {
        if (engine.waves[ENGINEWAVE_STARTER].samples.empty()) {
            car.starterSound = 0;
        } else {
            float level = values[SOUNDVAL_STARTER_VOLUME];
            if (!inside) level *= 0.5f;
            MixEngineWave(car, st, waveBlock, frames, CARVOICE_STARTER, ENGINEWAVE_STARTER, SOUNDVAL_STARTER_MUFFLER,
                          d, loud(SOUNDSRC_STARTER, level), level, g, true, finished);
            if (finished) car.starterSound = 0;
        }
    }
}

} // namespace qv
