// The engine sound editor's working state and the changes it makes to the
// edited car: the sound values through their sliders (the two recorded
// speeds rounded to their steps), the sources switched on and off or heard
// alone, and the engine waves imported from and exported to WAV files in
// data\engine. The sources read the car's values every block, so a change
// is heard at once.
#pragma once

#include "vehicle/engine_sound_params.h"

#include <cstdint>

namespace qv {

class CarObject;
struct EngineModel;
struct Screen;

struct EngineSoundEditor {
    EngineSoundParams working;       // what the sliders move
    const CarObject* owner = nullptr; // the car whose values `working` holds
    bool modified = false;           // the car's sound differs from its file
};

// The working copy takes the car's values.
void TakeEngineSoundValues(EngineSoundEditor& editor, const CarObject& car);

extern EngineSoundEditor g_engineSoundEditor;

// The turbo's recorded speed in steps of 5000 rpm, the gear whine's in steps
// of 500; other values as they are.
float RoundedEngineSoundValue(int32_t index, float value);

// The working copy (after a slider moved) becomes the car's sound, rounded.
void ApplyEngineSoundEdit(EngineSoundEditor& editor, CarObject& car);

// A source's on/off switch; its solo switch: that source alone, or every
// source again when it already was alone.
void ToggleEngineSoundSource(EngineModel& engine, int32_t source);
void SoloEngineSoundSource(EngineModel& engine, int32_t source);

// How a wave is imported: at most this many 16-bit values, looping or not.
struct EngineWaveLimit {
    int32_t maxValues;
    bool loop;
};
EngineWaveLimit EngineWaveImportLimit(int32_t wave);

// Wave `wave` of the car from data\engine\<name>.wav (a plain name; any other
// opens nothing and says so). On success the car is modified and its sound
// starts afresh on the new wave.
bool ImportEngineWave(Screen* screen, EngineSoundEditor& editor, CarObject& car, int32_t wave, const char* name);
// Wave `wave` of the car to data\engine\<name>.wav.
bool ExportEngineWave(Screen* screen, const CarObject& car, int32_t wave, const char* name);

// The car's engine record to data\engine\<name>.eng: then its sound goes by
// that name and is no longer modified.
bool SaveEngineSound(Screen* screen, EngineSoundEditor& editor, CarObject& car, const char* name);
// The sound of data\engine\<name>.eng for the car, chosen for its type in the
// driver profile ("<code>_DEFAULT", in any case, is the car's default sound
// and is stored as no choice). False, the sound as it was, when it does not read.
bool LoadEngineSoundNamed(EngineSoundEditor& editor, CarObject& car, const char* name);
// The car's sound read again from its file.
bool UndoEngineSoundEdits(EngineSoundEditor& editor, CarObject& car);
// A pack: for every car type the file "<code>_<pack>" (the default sound for
// an empty pack name or "DEFAULT") becomes its choice when it exists; the
// edited car (if any) takes its type's. Says how many types changed.
int32_t LoadEngineSoundPack(EngineSoundEditor& editor, CarObject* edited, const char* pack);

} // namespace qv
