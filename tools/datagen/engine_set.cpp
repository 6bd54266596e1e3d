// The engines of the 20 cars, data\engine\<CODE>_default.eng: each car's
// engine design, its engine sound's values and its synthesised waves.
//
// Every engine lies inside its vehicle class's cylinder and displacement
// ranges and is configured with its class before it is written, so what the
// file holds is an engine the car can run; docs/vehicle-classes.md lists what
// each one gives.
#include "tools/datagen/engine_set.h"
#include "core/car_catalogue.h"
#include "platform/files.h"
#include "race/vehicle_class_table.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/engine_sounds.h"
#include "vehicle/engine_model.h"

#include <array>
#include <cstring>
#include <string>

namespace qv::datagen {

namespace {

constexpr float kRadiansPerRpm = 6.28318531f / 60;

// The exhaust's character: deeper pipes for big engines, light silencing and
// loud headers for racing cars, burble from the unequal headers of flat engines.
struct ExhaustVoice {
    float pipeTone;      // 20..50
    float toneVariation; // 0..1
    float silencers;     // 0.15 (open pipes) .. 0.5
    float unevenness;    // 0..0.05
    float pulseTone;     // 1..3
    float volume;        // 0.5..6
    float headerMix;     // the three mixes 0..1
    float collectorMix;
    float tailMix;
};

// The engine as the car's definition gives it.
struct EngineBlock {
    float displacement; // cm³
    int32_t cylinders;
    int32_t layout;
    int32_t flags; // ENGINE_TURBO, ENGINE_CROSS_PLANE
};

// How the engine is tuned within its class.
struct EngineTune {
    float maxBoost;           // bar over the atmosphere at full turbo speed
    float turboInertiaFactor; // 0: the class's
    float torqueFactor;
    float widthFactor;
    float speedFactor;
    float torqueCap; // N m, 0 none
    float revLimitRpm;
};

struct EngineDesign {
    const char* code;
    int32_t vehicleClass;
    EngineBlock block;
    EngineTune tune;
    bool openCockpit; // no roof or screen between the driver and the noise
    ExhaustVoice voice;
};

// In catalogue order; each comment gives what the class makes of the engine.
// Rows: code, class, {displacement, cylinders, layout, flags},
// {boost, turbo inertia factor, torque, width and speed factors, torque cap, rev limit},
// open cockpit, exhaust voice.
// clang-format off
constexpr std::array<EngineDesign, kCarCount> kEngineDesigns = {{
    // 1.2 litre hatch: about 60 kW at 6300 rpm, 110 N m at 4100 rpm.
    {"MHA", VCLASS_SALOON, {1196, 4, ENGINE_INLINE, 0},
     {0, 0, 0.95f, 1.0f, 0.42f, 0, 6500}, false,
     {42, 0.5f, 0.45f, 0.01f, 2.0f, 1.0f, 0.05f, 0.15f, 1.0f}},
    // 1.6 litre hot hatch: about 90 kW at 6500 rpm.
    {"MHR", VCLASS_SALOON, {1598, 4, ENGINE_INLINE, 0},
     {0, 0, 1.0f, 1.0f, 0.54f, 0, 7200}, false,
     {40, 0.5f, 0.38f, 0.01f, 2.1f, 1.3f, 0.08f, 0.2f, 1.0f}},
    // 2.0 litre saloon: about 105 kW at 5800 rpm.
    {"TA2", VCLASS_TOURING_CAR, {1998, 4, ENGINE_INLINE, 0},
     {0, 0, 1.0f, 1.0f, 0.52f, 0, 6800}, false,
     {36, 0.5f, 0.42f, 0.01f, 2.0f, 1.2f, 0.05f, 0.15f, 1.0f}},
    // 2.0 litre turbo, 0.8 bar: about 165 kW, and 335 N m from 3300 rpm.
    {"TAT", VCLASS_TOURING_CAR, {1998, 4, ENGINE_INLINE, ENGINE_TURBO},
     {0.8f, 0.45f, 0.9f, 1.2f, 0.40f, 0, 6800}, false,
     {35, 0.45f, 0.45f, 0.012f, 1.9f, 1.2f, 0.04f, 0.15f, 1.0f}},
    // 3.0 litre V6: about 155 kW at 5900 rpm.
    {"TA6", VCLASS_TOURING_CAR, {2972, 6, ENGINE_V, 0},
     {0, 0, 1.0f, 1.0f, 0.52f, 0, 7000}, false,
     {30, 0.55f, 0.4f, 0.015f, 1.8f, 1.4f, 0.05f, 0.2f, 1.0f}},
    // 1.8 litre roadster: about 95 kW at 6200 rpm.
    {"ORO", VCLASS_TOURING_CAR, {1796, 4, ENGINE_INLINE, 0},
     {0, 0, 0.97f, 1.0f, 0.54f, 0, 7200}, true,
     {38, 0.55f, 0.35f, 0.012f, 2.1f, 1.5f, 0.1f, 0.2f, 0.9f}},
    // Air-cooled 1.6 litre flat 4: about 50 kW at 5000 rpm, strong low down.
    {"DUB", VCLASS_BUGGY, {1584, 4, ENGINE_FLAT, 0},
     {0, 0, 0.80f, 1.1f, 0.32f, 0, 5000}, true,
     {28, 0.6f, 0.25f, 0.045f, 1.6f, 2.0f, 0.15f, 0.3f, 0.8f}},
    // 600 cc motorcycle four on an intake restrictor: about 60 kW at 10800 rpm.
    {"CRF", VCLASS_FSAE, {599, 4, ENGINE_INLINE, 0},
     {0, 0, 0.98f, 1.0f, 0.70f, 0, 12500}, true,
     {48, 0.4f, 0.2f, 0.008f, 2.6f, 2.2f, 0.25f, 0.35f, 0.7f}},
    // 2.7 litre flat 6 coupe: about 170 kW at 7200 rpm.
    {"OCO", VCLASS_GT, {2687, 6, ENGINE_FLAT, 0},
     {0, 0, 0.92f, 1.0f, 0.40f, 0, 7200}, false,
     {32, 0.55f, 0.36f, 0.03f, 1.9f, 1.4f, 0.08f, 0.2f, 1.0f}},
    // 2.0 litre rally four: about 120 kW at 6500 rpm.
    {"DUR", VCLASS_BUGGY, {1998, 4, ENGINE_INLINE, 0},
     {0, 0, 1.15f, 1.0f, 0.62f, 0, 8000}, true,
     {38, 0.5f, 0.22f, 0.012f, 2.2f, 2.6f, 0.2f, 0.35f, 0.8f}},
    // 2.0 litre rally turbo, 1 bar: about 185 kW.
    {"DU4", VCLASS_BUGGY, {1998, 4, ENGINE_INLINE, ENGINE_TURBO},
     {1.0f, 0.4f, 0.95f, 1.2f, 0.42f, 0, 7000}, true,
     {36, 0.45f, 0.24f, 0.012f, 2.0f, 2.6f, 0.15f, 0.3f, 0.85f}},
    // 2.0 litre race four: about 145 kW at 7400 rpm.
    {"TCU", VCLASS_TOURING_CAR, {1998, 4, ENGINE_INLINE, 0},
     {0, 0, 1.12f, 1.0f, 0.76f, 0, 8800}, false,
     {40, 0.45f, 0.2f, 0.008f, 2.4f, 3.0f, 0.25f, 0.35f, 0.7f}},
    // 3.6 litre race flat 6: about 290 kW at 8200 rpm.
    {"OGT", VCLASS_GT, {3598, 6, ENGINE_FLAT, 0},
     {0, 0, 1.05f, 1.0f, 0.60f, 0, 9000}, false,
     {34, 0.5f, 0.18f, 0.025f, 2.3f, 3.4f, 0.25f, 0.35f, 0.7f}},
    // 3.5 litre cross-plane V8 turbo held at 560 N m: about 400 kW.
    {"FGT", VCLASS_GT, {3496, 8, ENGINE_V, ENGINE_TURBO | ENGINE_CROSS_PLANE},
     {0.6f, 0.5f, 0.95f, 1.2f, 0.38f, 560, 7500}, false,
     {26, 0.5f, 0.2f, 0.02f, 1.8f, 3.4f, 0.2f, 0.3f, 0.8f}},
    // 5.5 litre V12: about 435 kW at 8200 rpm.
    {"FGR", VCLASS_GT, {5496, 12, ENGINE_V, 0},
     {0, 0, 1.02f, 1.0f, 0.50f, 0, 8800}, false,
     {30, 0.45f, 0.17f, 0.006f, 2.4f, 3.8f, 0.3f, 0.4f, 0.6f}},
    // 1.6 litre formula four: about 85 kW at 6500 rpm.
    {"AF6", VCLASS_FORMULA, {1598, 4, ENGINE_INLINE, 0},
     {0, 0, 0.80f, 1.0f, 0.33f, 0, 6500}, true,
     {38, 0.5f, 0.25f, 0.01f, 2.0f, 2.4f, 0.2f, 0.3f, 0.8f}},
    // 1.8 litre: about 125 kW at 7600 rpm.
    {"AF8", VCLASS_FORMULA, {1796, 4, ENGINE_INLINE, 0},
     {0, 0, 0.95f, 1.0f, 0.42f, 0, 7800}, true,
     {40, 0.5f, 0.22f, 0.01f, 2.2f, 2.7f, 0.22f, 0.32f, 0.75f}},
    // 2.0 litre: about 155 kW at 8000 rpm.
    {"AF2", VCLASS_FORMULA, {1998, 4, ENGINE_INLINE, 0},
     {0, 0, 1.0f, 1.0f, 0.50f, 0, 8800}, true,
     {42, 0.45f, 0.2f, 0.008f, 2.4f, 3.0f, 0.25f, 0.35f, 0.7f}},
    // 3.0 litre V6: about 290 kW at 9900 rpm.
    {"TFO", VCLASS_FORMULA, {2996, 6, ENGINE_V, 0},
     {0, 0, 1.03f, 1.0f, 0.72f, 0, 11500}, true,
     {44, 0.45f, 0.17f, 0.006f, 2.6f, 3.6f, 0.3f, 0.4f, 0.65f}},
    // 2.4 litre flat-plane V8: about 515 kW at 17400 rpm.
    {"VV8", VCLASS_OPEN_WHEEL_V8, {2398, 8, ENGINE_V, 0},
     {0, 0, 1.08f, 1.0f, 1.10f, 0, 19000}, true,
     {50, 0.4f, 0.15f, 0.004f, 3.0f, 4.5f, 0.35f, 0.45f, 0.6f}},
}};
// clang-format on

// The rest of the sound follows from the car: racing cars (sequential and
// paddle gearboxes) have straight-cut gears, loud intakes and hard shifts.
void SetSound(EngineSoundParams& sound, const EngineDesign& d, bool racing) {
    sound.SetDefaults();
    auto& v = sound.soundValues;
    v[SOUNDVAL_EXHAUST_PIPE_TONE] = d.voice.pipeTone;
    v[SOUNDVAL_TONE_VARIATION] = d.voice.toneVariation;
    v[SOUNDVAL_SILENCERS] = d.voice.silencers;
    v[SOUNDVAL_UNEVENNESS] = d.voice.unevenness;
    v[SOUNDVAL_EXHAUST_PULSE_TONE] = d.voice.pulseTone;
    v[SOUNDVAL_OFF_POWER_TONE] = racing ? 0.5f : 0.3f;
    v[SOUNDVAL_OFF_POWER_VOLUME] = racing ? 0.3f : 0.4f;
    v[SOUNDVAL_IDLE_VOLUME_BOOST] = racing ? 0.15f : 0.35f;
    v[SOUNDVAL_TURBO_RECORDED_SPEED] = 100000;
    v[SOUNDVAL_TURBO_VOLUME] = 0.9f;
    v[SOUNDVAL_TURBO_MUFFLER] = 0.7f;
    v[SOUNDVAL_DUMP_VALVE_VOLUME] = 1.0f;
    v[SOUNDVAL_DUMP_VALVE_MUFFLER] = 0.7f;
    v[SOUNDVAL_GEAR_WHINE_RECORDED_SPEED] = 6000;
    v[SOUNDVAL_GEAR_WHINE_VOLUME] = racing ? 1.2f : 0.3f;
    v[SOUNDVAL_GEAR_WHINE_MUFFLER] = 0.75f;
    v[SOUNDVAL_AIR_INTAKE_VOLUME] = racing ? 0.9f : 0.5f;
    v[SOUNDVAL_AIR_INTAKE_MUFFLER] = 0.7f;
    v[SOUNDVAL_GEAR_SHIFT_VOLUME] = racing ? 0.8f : 0.4f;
    v[SOUNDVAL_GEAR_SHIFT_MUFFLER] = 0.6f;
    v[SOUNDVAL_STARTER_VOLUME] = 1.0f;
    v[SOUNDVAL_STARTER_MUFFLER] = 0.6f;
    v[SOUNDVAL_EXHAUST_VOLUME] = d.voice.volume;
    v[SOUNDVAL_COCKPIT_MUFFLING] = d.openCockpit ? 0.82f : 0.92f;
    v[SOUNDVAL_WIND_VOLUME] = d.openCockpit ? 0.9f : 0.6f;
    v[SOUNDVAL_SKID_VOLUME] = 0.8f;
    v[SOUNDVAL_HEADER_MIX] = d.voice.headerMix;
    v[SOUNDVAL_COLLECTOR_MIX] = d.voice.collectorMix;
    v[SOUNDVAL_TAIL_MIX] = d.voice.tailMix;
}

// The engine's design values, without its sound.
void SetEngineDesign(const EngineDesign& design, EngineModel& engine) {
    engine.SetDefaults();
    engine.engineFlags = design.block.flags | ENGINE_SPEEDS_STORED | ENGINE_VERSION_STORED;
    engine.displacement = design.block.displacement;
    engine.cylinders = design.block.cylinders;
    engine.layout = design.block.layout;
    engine.maxBoost = design.tune.maxBoost;
    engine.turboInertiaFactor = design.tune.turboInertiaFactor;
    engine.torqueFactor = design.tune.torqueFactor;
    engine.widthFactor = design.tune.widthFactor;
    engine.speedFactor = design.tune.speedFactor;
    engine.torqueCap = design.tune.torqueCap;
    engine.revLimit = design.tune.revLimitRpm * kRadiansPerRpm;
}

// Whether two engines store the same engine file.
bool SameStoredEngine(const EngineModel& a, const EngineModel& b) {
    if ((a.engineFlags & kEngineStoredFlags) != (b.engineFlags & kEngineStoredFlags) ||
        a.displacement != b.displacement || a.cylinders != b.cylinders || a.layout != b.layout ||
        a.maxBoost != b.maxBoost || a.turboInertiaFactor != b.turboInertiaFactor ||
        a.torqueFactor != b.torqueFactor || a.widthFactor != b.widthFactor || a.torqueCap != b.torqueCap ||
        a.revLimit != b.revLimit || a.speedFactor != b.speedFactor ||
        a.sound.soundValues != b.sound.soundValues)
        return false;
    for (int32_t i = 0; i < kEngineWaveCount; ++i) {
        if (a.waves[i].samples != b.waves[i].samples) return false;
    }
    return true;
}

class EngineWriter {
public:
    explicit EngineWriter(ContentSet& content) : content_(content) {}

    void Write(const EngineDesign& design, const CarCatalogueEntry& car) {
        const std::string name = std::string(design.code) + ": ";
        if (std::strcmp(design.code, car.code) != 0)
            return content_.Fail(name + "not the catalogue's car " + car.code);
        const VehicleClass& row = VehicleClassTable()[design.vehicleClass];
        if (design.block.displacement < row.lowestDisplacement ||
            design.block.displacement > row.highestDisplacement ||
            design.block.cylinders < row.lowestCylinders || design.block.cylinders > row.highestCylinders)
            return content_.Fail(name + "the engine is outside its class");

        EngineModel engine;
        SetEngineDesign(design, engine);
        const bool racing = car.gearboxKind != GEARBOX_H_PATTERN;
        SetSound(engine.sound, design, racing);
        for (int32_t i = 0; i < kEngineSoundValueCount; ++i) {
            const EngineSoundValueRange range = EngineSoundValueRanges()[i];
            const float value = engine.sound.soundValues[i];
            if (value < range.lowest || value > range.highest)
                return content_.Fail(name + "sound value " + std::to_string(i + 1) + " is outside its range");
        }

        // The car runs its engine configured by its class; the waves follow
        // that engine's firing order and power.
        EngineModel configured = engine;
        if (!configured.Configure(row)) return content_.Fail(name + "the class cannot configure the engine");
        const EngineSoundRecipe recipe{
            .seed = 0x51ED0000u + static_cast<uint32_t>(car.listPosition) * 2654435761u,
            .cylinders = configured.cylinders,
            .firingOrder =
                std::span(configured.firingOrder.data(), static_cast<size_t>(configured.cylinders)),
            .turbocharged = engine.IsTurbocharged(),
            .racing = racing,
            .maxPowerRpm = configured.maxPowerSpeed / kRadiansPerRpm,
            .turboRecordedRpm = engine.sound.soundValues[SOUNDVAL_TURBO_RECORDED_SPEED],
            .gearWhineRecordedRpm = engine.sound.soundValues[SOUNDVAL_GEAR_WHINE_RECORDED_SPEED],
        };
        SynthesizeEngineWaves(recipe, engine.waves);

        const std::string path = std::string("data\\engine\\") + design.code + "_default.eng";
        if (!engine.WriteEngineFile(path.c_str(), nullptr)) return content_.Fail(path + ": not written");
        EngineModel back;
        back.SetDefaults();
        if (!back.ReadEngineFile(path.c_str(), nullptr, back))
            return content_.Fail(path + ": the reader refused it");
        if (!SameStoredEngine(engine, back)) return content_.Fail(path + ": read back differently");
    }

private:
    ContentSet& content_;
};

void GenerateEngines(ContentSet& content) {
    if (!platform::CreateFolders("data/engine")) return content.Fail("cannot create data/engine");
    EngineWriter writer(content);
    for (size_t i = 0; i < kEngineDesigns.size() && !content.Failed(); ++i) {
        writer.Write(kEngineDesigns[i], CarCatalogue()[i]);
    }
}

} // namespace

bool MakeDefaultEngine(int32_t carIndex, EngineModel& engine) {
    if (carIndex < 0 || carIndex >= kCarCount) return false;
    SetEngineDesign(kEngineDesigns[static_cast<size_t>(carIndex)], engine);
    return true;
}

QV_DATAGEN_STEP(250, "engines", GenerateEngines);

} // namespace qv::datagen
