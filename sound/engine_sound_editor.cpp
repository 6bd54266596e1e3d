/*
 * Carries out the engine sound editor's changes to a car: slider values, source switches, waves
 * and whole engine records under data\engine. Slider edits land in the editor's `working` copy and
 * ApplyEngineSoundEdit hands them to the car; a save writes the car's engine, not the copy, and
 * then takes the copy afresh. Loads, undos and packs read a file into the car and finish in
 * TakeReadSound, which brings the copy, the `modified` flag and the car's sound state back in
 * line. Saves, loads and packs also record the choice in the driver profile, which an undo leaves
 * alone.
 */
#include "sound/engine_sound_editor.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/data_file.h"
#include "race/driver_profile.h"
#include "sound/car_sound_state.h"
#include "sound/messages.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"
#include "vehicle/engine_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace qv {

EngineSoundEditor g_engineSoundEditor;

namespace {

std::string EngineWavePath(const char* name) {
    return MakeDataPath("data\\engine", name != nullptr ? name : "", ".wav");
}

// strnlen bounds the length, so a code that fills its whole array needs no terminator.
std::string CarCode(const CarObject& car) {
    return std::string(car.fileCode.data(), strnlen(car.fileCode.data(), car.fileCode.size()));
}

// The kit's default sound of a car type: <code>_default.eng.
std::string DefaultSoundName(const std::string& code) {
    return code + "_default";
}

bool EngineFileExists(const std::string& name) {
    const std::string path = MakeDataPath("data\\engine", name, ".eng");
    return !path.empty() && FileExists(path.c_str());
}

// The car's sound was read afresh: the editor follows it.
void TakeReadSound(EngineSoundEditor& editor, CarObject& car) {
    TakeEngineSoundValues(editor, car);
    editor.modified = false;
    if (car.sound) car.sound->Init();
}

void SetProfileChoice(const std::string& code, const std::string& name) {
    if (CarProfileEntry* entry = FindCarProfileEntry(code.c_str())) {
        // Clearing comes first: std::string::copy writes no terminator, so the text ends where the
        // cleared entry does. An empty name copies nothing and leaves the entry cleared, which
        // stands for no choice.
        entry->ClearEngineSound();
        name.copy(entry->engineSound.data(), entry->engineSound.size() - 1);
    }
}

} // namespace

void TakeEngineSoundValues(EngineSoundEditor& editor, const CarObject& car) {
    editor.working = car.engine.sound;
    editor.owner = &car;
}

// Rounds to the nearest step, halves away from zero: a turbo speed of 12400 is 2.48 steps and
// becomes 10000, 12500 is 2.5 steps and becomes 15000. A step of 0 marks a value that passes
// unchanged.
float RoundedEngineSoundValue(int32_t index, float value) {
    const float step = index == SOUNDVAL_TURBO_RECORDED_SPEED        ? 5000.0f
                       : index == SOUNDVAL_GEAR_WHINE_RECORDED_SPEED ? 500.0f
                                                                     : 0.0f;
    return step > 0 ? std::round(value / step) * step : value;
}

// Rounds inside the working copy too, so the slider shows what the car got. The whole parameter
// record is copied, not just the moved value, so `working` must hold this car's values beforehand;
// SliderMoved checks `owner` for that.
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

// The earlier mix of switches is not remembered: with sources 0 and 2 on (mask 5), solo on 2 gives
// mask 4, and solo on 2 again gives every source, not 5.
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
    // Checked before the number indexes the car's waves.
    if (wave < 0 || wave >= kEngineWaveCount) return false;
    const EngineWaveLimit limit = EngineWaveImportLimit(wave);
    if (!car.engine.waves[static_cast<size_t>(wave)].ImportWav(screen, EngineWavePath(name).c_str(),
                                                              limit.maxValues, limit.loop))
        return false;
    editor.modified = true;
    // Playing positions refer to the old samples, which may have been longer, so the sound state
    // starts again.
    if (car.sound) car.sound->Init();
    return true;
}

bool ExportEngineWave(Screen* screen, const CarObject& car, int32_t wave, const char* name) {
    if (wave < 0 || wave >= kEngineWaveCount) return false;
    return car.engine.waves[static_cast<size_t>(wave)].ExportWav(screen, EngineWavePath(name).c_str());
}

bool SaveEngineSound(Screen* screen, EngineSoundEditor& editor, CarObject& car, const char* name) {
    const std::string path = MakeDataPath("data\\engine", name != nullptr ? name : "", ".eng");
    // A failed write returns before anything changes, so the car keeps its old name and the edits
    // stay marked as modified.
    if (!car.engine.WriteEngineFile(path.c_str(), screen)) return false;
    // The array is zeroed and strncpy stops one short of its end, so a name that is too long is
    // cut but still terminated.
    car.engineFileName = {};
    std::strncpy(car.engineFileName.data(), name, car.engineFileName.size() - 1);
    SetProfileChoice(CarCode(car), name);
    TakeEngineSoundValues(editor, car);
    editor.modified = false;
    return true;
}

bool LoadEngineSoundNamed(EngineSoundEditor& editor, CarObject& car, const char* name) {
    const std::string code = CarCode(car);
    const bool isDefault = strcasecmp(name, (code + "_DEFAULT").c_str()) == 0;
    // The file is read before the profile is touched, so a failed load keeps the previous choice.
    // For the default, the name is rebuilt from the car's code: "abc_DEFAULT" typed for code ABC
    // reads "ABC_default", whatever case was typed.
    if (!ReadEngineSound(car, isDefault ? DefaultSoundName(code) : std::string(name))) return false;
    SetProfileChoice(code, isDefault ? std::string() : std::string(name));
    TakeReadSound(editor, car);
    return true;
}

bool UndoEngineSoundEdits(EngineSoundEditor& editor, CarObject& car) {
    const std::string name(car.engineFileName.data(), strnlen(car.engineFileName.data(), car.engineFileName.size()));
    if (!ReadEngineSound(car, name)) return false;
    TakeReadSound(editor, car);
    return true;
}

int32_t LoadEngineSoundPack(EngineSoundEditor& editor, CarObject* edited, const char* pack) {
    const bool defaults = pack == nullptr || *pack == 0 || strcasecmp(pack, "DEFAULT") == 0;
    int32_t changed = 0;
    const char* only = nullptr;
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        const std::string code = entry.code;
        const std::string name = defaults ? DefaultSoundName(code) : code + "_" + pack;
        // A type without a file for this pack keeps its present choice. With pack "V2", code ABC
        // looks for "ABC_V2".
        if (!IsPlainFileName(name, 32) || !EngineFileExists(name)) continue;
        SetProfileChoice(code, defaults ? std::string() : name);
        // The order of the tests matters: reading changes the edited car, so it must wait until
        // the code matches.
        if (edited != nullptr && CarCode(*edited) == code && ReadEngineSound(*edited, name))
            TakeReadSound(editor, *edited);
        ++changed;
        // Holds the last type counted, which is the sole one when `changed` ends at 1.
        only = entry.code;
    }
    char text[kMessageLineSize];
    if (changed == 0) {
        AddSystemLinePair(msg::NoFilesInPack, defaults ? "DEFAULT" : pack, kColourInfo);
    } else if (changed == 1) {
        std::snprintf(text, sizeof text, msg::PackForOneCar, only);
        AddSystemLine(text, kColourInfo);
    } else {
        std::snprintf(text, sizeof text, msg::PackForCars, changed);
        AddSystemLine(text, kColourInfo);
    }
    return changed;
}

} // namespace qv
