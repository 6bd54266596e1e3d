#include "sound/engine_sound_editor.h"

#include "core/file_names.h"
#include "sound/car_sound_state.h"
#include "vehicle/car_object.h"
#include "vehicle/engine_model.h"

#include <cmath>
#include <string>

namespace qv {

EngineSoundEditor g_engineSoundEditor;

namespace {

std::string EngineWavePath(const char* name) {
    return MakeDataPath("data\\engine", name != nullptr ? name : "", ".wav");
}

} // namespace

float RoundedEngineSoundValue(int32_t index, float value) {
    const float step = index == SOUNDVAL_TURBO_RECORDED_SPEED        ? 5000.0f
                       : index == SOUNDVAL_GEAR_WHINE_RECORDED_SPEED ? 500.0f
                                                                     : 0.0f;
    return step > 0 ? std::round(value / step) * step : value;
}

void ApplyEngineSoundEdit(EngineSoundEditor& editor, CarObject& car) {
    for (int32_t i = 0; i < kEngineSoundValueCount; ++i) {
        float& value = editor.working.soundValues[static_cast<size_t>(i)];
        value = RoundedEngineSoundValue(i, value);
    }
    car.engine.sound = editor.working;
    editor.modified = true;
}

void ToggleEngineSoundSource(EngineModel& engine, int32_t source) {
    engine.soundMask ^= 1u << source;
}

void SoloEngineSoundSource(EngineModel& engine, int32_t source) {
    const uint32_t alone = 1u << source;
    engine.soundMask = engine.soundMask == alone ? kEngineSoundAll : alone;
}

EngineWaveLimit EngineWaveImportLimit(int32_t wave) {
    switch (wave) {
    case ENGINEWAVE_EXHAUST_PULSE:
        return {4096, false};
    case ENGINEWAVE_GEAR_SHIFT:
        return {8192, false};
    case ENGINEWAVE_STARTER:
        return {32768, false};
    default:
        return {32768, true};
    }
}

bool ImportEngineWave(Screen* screen, EngineSoundEditor& editor, CarObject& car, int32_t wave, const char* name) {
    if (wave < 0 || wave >= kEngineWaveCount) return false;
    const EngineWaveLimit limit = EngineWaveImportLimit(wave);
    if (!car.engine.waves[static_cast<size_t>(wave)].ImportWav(screen, EngineWavePath(name).c_str(),
                                                              limit.maxValues, limit.loop))
        return false;
    editor.modified = true;
    if (car.sound) car.sound->Init();
    return true;
}

bool ExportEngineWave(Screen* screen, const CarObject& car, int32_t wave, const char* name) {
    if (wave < 0 || wave >= kEngineWaveCount) return false;
    return car.engine.waves[static_cast<size_t>(wave)].ExportWav(screen, EngineWavePath(name).c_str());
}

} // namespace qv
