// Reads a WAV file from arbitrary bytes: a refusal leaves nothing, an accepted
// file holds no more values than the limit and whole frames.
//
// Input: one byte of options (bit 0 mono only, bit 1 loop), then the file.
#include "sound/wave_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool monoOnly = data[0] & 1, loop = data[0] & 2;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    if (!file) return 0;
    std::vector<int16_t> values;
    bool stereo = false;
    constexpr int32_t kLimit = 1 << 16;
    const char* refusal = qv::ReadWaveStream(file, size - 1, monoOnly, kLimit, loop, values, stereo);
    std::fclose(file);
    if (refusal && (!values.empty() || stereo)) __builtin_trap();
    if (!refusal && (values.empty() || values.size() > kLimit || (stereo && values.size() % 2) || (monoOnly && stereo)))
        __builtin_trap();
    return 0;
}
