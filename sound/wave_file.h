// RIFF/WAVE files of 16-bit PCM: the sound samples and the engine waves.
//
// Read at 44100 Hz, or 22050 Hz doubled to 44100; mono or stereo. Every size
// in the file is checked (in 64 bits) against the value limit and the bytes
// the file holds before anything is allocated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace qv {

struct Screen;

// Reads `path` into `data` (interleaved for stereo; `stereo` says which).
// `monoOnly` mixes a stereo file down to (left + right) >> 1; `loop` makes a
// doubled 22050 Hz wave join its last frame to its first. More than
// `maxValues` values are refused. A refusal is shown over `screen`, or as a
// message line without one (the text and the path); an empty data chunk
// returns false without a message. On failure `data` is empty and `stereo` false.
bool LoadWaveFile(Screen* screen, const char* path, bool monoOnly, int32_t maxValues, bool loop,
                  std::vector<int16_t>& data, bool& stereo);

// LoadWaveFile's reading of an open file of `size` bytes: null on success,
// else the refusal's text ("" for an empty data chunk, which has none).
const char* ReadWaveStream(std::FILE* file, uint64_t size, bool monoOnly, int32_t maxValues, bool loop,
                           std::vector<int16_t>& data, bool& stereo);

// Writes `values` 16-bit values of `channels` (1 or 2) interleaved channels at
// 44100 Hz. Saved through a temporary file: on failure "Could not create file :"
// is shown and the old file stays.
bool SaveWaveFile(Screen* screen, const char* path, const int16_t* values, int32_t count, int32_t channels);

} // namespace qv
