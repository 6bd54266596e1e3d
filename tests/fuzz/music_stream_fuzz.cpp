// Decodes a music stream from arbitrary bytes as the music stream does: the
// headers, then steps of decoding with a varying free space, until the stream
// ends. No step may return more frames than asked for or take bytes past the
// input.
//
// Input: one byte giving the frames asked for per step (x 16), then the stream.
#include "platform/ogg_vorbis.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t asked = 1 + data[0] * 16;
    const uint8_t* input = data + 1;
    const size_t available = size - 1;
    qv::platform::OggVorbisDecoder decoder;
    size_t consumed = 0;
    if (decoder.Open(input, available, consumed) != qv::platform::OGGV_OK) return 0;
    if (consumed > available) __builtin_trap();
    const int32_t channels = decoder.Channels();
    float sum = 0;
    for (int step = 0; step < 200000 && !decoder.Ended(); ++step) {
        float* const* pcm = nullptr;
        const int32_t frames = decoder.Step(input, available, consumed, asked, pcm);
        if (frames < 0 || frames > asked || consumed > available || (frames > 0 && !pcm)) __builtin_trap();
        for (int32_t c = 0; c < channels && frames > 0; ++c) sum += pcm[c][frames - 1];
        decoder.Consume(frames);
    }
    return sum == 12345.0f ? 1 : 0;
}
