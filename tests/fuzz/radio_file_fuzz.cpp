// Reads a radio file (radio.rad) from arbitrary bytes: the lists never pass
// their limits and every name is terminated.
#include "core/data_file.h"
#include "sound/radio.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::DataFile stream;
    int32_t version = 0;
    if (qv::OpenDataFileFromMemory(stream, data, size, "KXRDIO", version, qv::kRadioVersion)) return 0;
    qv::Radio radio;
    qv::ReadRadioStream(stream, version, radio);
    if (radio.channelCount < 0 || radio.channelCount > qv::kMaxRadioChannels || radio.trackCount < 0 ||
        radio.trackCount > qv::kMaxRadioTracks)
        __builtin_trap();
    for (int32_t c = 0; c < radio.channelCount; ++c)
        if (!std::memchr(radio.channels[c].name, 0, sizeof radio.channels[c].name)) __builtin_trap();
    for (int32_t t = 0; t < radio.trackCount; ++t)
        if (!std::memchr(radio.tracks[t].name, 0, sizeof radio.tracks[t].name)) __builtin_trap();
    return 0;
}
