/*
 * Makes Ogg Vorbis test streams and decodes stream files with libvorbisfile. The encoder is fed
 * interleaved float samples computed from the arguments alone, so equal arguments give equal
 * input.
 */
#include "tests/support/test_music.h"

#include "platform/encoder/ogg_vorbis_encoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>

namespace qv::test {

std::vector<uint8_t> TestOggStream(int32_t channels, int32_t rate, double seconds, uint32_t seed,
                                   const std::vector<std::string>& comments) {
    const auto frames = static_cast<int64_t>(seconds * rate);
    std::vector<float> pcm(static_cast<size_t>(frames * channels));
    // Xorshift stays at zero once it is zero, so the low bit is forced on. Seeds 2 and 3 therefore
    // share the same noise and differ in the stream's serial.
    uint32_t state = seed | 1;
    for (int64_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double noise = static_cast<double>(state) / 4294967296.0 - 0.5;
            const double t = static_cast<double>(i) / rate;
            // The tone peaks at 0.4 and the noise at 0.25, so samples stay within 0.65 of full
            // scale. Channel 0 sounds at 220 Hz, channel 1 at 330 Hz.
            pcm[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(0.4 * std::sin(6.283185307 * (220 + 110 * c) * t) + 0.5 * noise);
        }
    platform::OggVorbisEncoding encoding;
    encoding.channels = channels;
    encoding.rate = rate;
    encoding.quality = 1.0f;
    encoding.serial = static_cast<int32_t>(seed);
    encoding.comments = comments;
    std::vector<uint8_t> bytes;
    platform::EncodeOggVorbis(encoding, pcm.data(), frames, bytes);
    return bytes;
}

std::vector<int16_t> ReferenceDecode(const std::string& path, float gain) {
    std::vector<int16_t> out;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return out;
    const int channels = ov_info(&file, -1)->channels;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long frames = ov_read_float(&file, &pcm, 4096, &section);
        // Zero is the end of the stream and a negative count an error; both end the decode with
        // what was gathered so far.
        if (frames <= 0) break;
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c) {
                // At gain 1 a sample of 0.5 gives 16383.5, which lround takes away from zero to
                // 16384.
                const long v = std::lround(gain * 32767.0f * pcm[std::min(c, channels - 1)][i]);
                out.push_back(static_cast<int16_t>(std::clamp(v, -32767L, 32767L)));
            }
    }
    ov_clear(&file);
    return out;
}

} // namespace qv::test
