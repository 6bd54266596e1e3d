// Reads a stored engine from arbitrary bytes, as an engine file holds it: a
// refused engine must leave the engine and its sound target exactly as they
// were, with the stream failed; an accepted one must configure or be refused
// cleanly, and describe itself.
//
// Input: one byte of options (bit 0 engine only, bit 1 the sound goes to
// another engine), then the engine file's body.
#include "core/data_file.h"
#include "race/vehicle_class_table.h"
#include "vehicle/engine_model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Every value that reading an engine may change.
std::vector<float> Fingerprint(const qv::EngineModel& e) {
    std::vector<float> all = {float(e.engineFlags), e.displacement,       float(e.cylinders), float(e.layout),
                              e.maxBoost,           e.turboInertiaFactor, e.torqueFactor,     e.widthFactor,
                              e.torqueCap,          e.revLimit,           e.speedFactor};
    all.insert(all.end(), e.soundState.begin(), e.soundState.end());
    all.insert(all.end(), e.sound.soundValues.begin(), e.sound.soundValues.end());
    for (const qv::EngineWave& wave : e.waves) {
        all.push_back(wave.kind);
        all.push_back(wave.flags);
        all.insert(all.end(), wave.samples.begin(), wave.samples.end());
        all.push_back(float(wave.Count()));
    }
    return all;
}

qv::EngineModel StartingEngine() {
    qv::EngineModel e;
    e.SetDefaults();
    e.revLimit = 700;
    e.soundState.fill(1);
    for (qv::EngineWave& wave : e.waves) wave.samples = {1, 2, 3};
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool engineOnly = data[0] & 1;
    const bool otherTarget = data[0] & 2;
    std::vector<uint8_t> image = {'Q', 'V', 'R', 'E', 'N', 'G', 0, 251};
    image.insert(image.end(), data + 1, data + size);
    qv::DataFile stream;
    int32_t version = 0;
    Check(qv::OpenDataFileFromMemory(stream, image.data(), image.size(), qv::kEngineFileMagic, version,
                                     qv::kEngineFileVersion) == nullptr);

    qv::EngineModel engine = StartingEngine();
    qv::EngineModel other = StartingEngine();
    qv::EngineModel& target = otherTarget ? other : engine;
    const std::vector<float> engineBefore = Fingerprint(engine), targetBefore = Fingerprint(target);
    if (!engine.Read(stream, version, target, engineOnly)) {
        Check(qv::DataFileFailed(stream));
        Check(Fingerprint(engine) == engineBefore);
        Check(Fingerprint(target) == targetBefore);
        return 0;
    }
    Check(!qv::DataFileFailed(stream));
    Check(engine.cylinders >= 1 && engine.cylinders <= qv::kMaxEngineCylinders);
    for (int32_t row = 0; row < qv::kVehicleClassCount; ++row) {
        qv::EngineModel configured = engine;
        if (configured.Configure(qv::VehicleClassTable()[row])) {
            Check(configured.maxTorque > 0 && configured.engineInertia > 0 && configured.curveWidth != 0);
        }
        char engineText[qv::kEngineTextSize], torqueText[qv::kEngineTextSize], powerText[qv::kEngineTextSize];
        configured.Describe(engineText, torqueText, powerText);
    }
    return 0;
}
