// Engine waves: the recorded sounds an engine carries in its engine file.
//
// Each engine has eight, by index (`EngineWaveIndex`). The samples are 16-bit
// sample values held as floats (-32768..32767) at 44100 Hz. Engine files store
// a wave as four bytes (two unused, the storage kind, the flags) followed by
// the samples in the kind's form; only kind `WAVEKIND_SAMPLES` is written, the
// older kinds are still read (their data is skipped, the wave stays empty).
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

struct DataFile;
struct Screen;

enum EngineWaveIndex : int32_t {
    ENGINEWAVE_EXHAUST_PULSE = 0, // the pulse shape the exhaust synthesis plays per firing
    ENGINEWAVE_TURBO = 1,
    ENGINEWAVE_SPARE = 2, // looping wave that no sound source plays
    ENGINEWAVE_GEAR_WHINE = 3,
    ENGINEWAVE_AIR_INTAKE = 4,
    ENGINEWAVE_DUMP_VALVE = 5,
    ENGINEWAVE_GEAR_SHIFT = 6, // one-shot
    ENGINEWAVE_STARTER = 7,    // one-shot
    kEngineWaveCount = 8
};

// How a wave's samples are stored in an engine file.
enum EngineWaveKind : uint8_t {
    WAVEKIND_OLD_QUADS = 0, // (old) groups of four floats, as many as the first byte says
    WAVEKIND_OLD_PAIRS = 1, // (old) groups of two floats, likewise
    WAVEKIND_EMPTY = 2,     // nothing follows
    WAVEKIND_SAMPLES = 3,   // a 32-bit count and that many float samples
};

struct EngineWave {
    uint8_t kind = 0;  // the storage kind it was read with
    uint8_t flags = 0; // kept and written back unchanged
    std::vector<float> samples;

    int32_t Count() const { return static_cast<int32_t>(samples.size()); }

    // Reads one wave. A wave of an unknown kind, a count the stream cannot
    // hold or a sample that is not a finite number shows "Could not read wave",
    // fails the stream and leaves the wave as it was. `version` is the data
    // file's version (no wave layout depends on it).
    bool Read(DataFile& stream, int32_t version);
    // Writes the wave in its newest form (kind 3).
    void Write(DataFile& stream) const;
    // Frees the samples; with `clear` also the kind and flags become 0.
    void Free(bool clear);

    // Replaces the samples with a WAV file's, read mono (LoadWaveFile with at
    // most `maxValues` values); a refused file leaves the wave as it was.
    bool ImportWav(Screen* screen, const char* path, int32_t maxValues, bool loop);
    // Writes the samples as a mono WAV file, each clamped to -32768..32767 and
    // rounded. False (nothing written) when the wave is empty.
    bool ExportWav(Screen* screen, const char* path) const;
};

} // namespace qv
