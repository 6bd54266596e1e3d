// Ogg Vorbis encoding, for the content kit's music and the tests' streams.
// Linked only by them (the program never encodes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

struct OggVorbisEncoding {
    int32_t channels = 2;
    int32_t rate = 44100;
    float quality = 0.4f;      // variable bit rate quality, -0.1..1
    int32_t serial = 0x51560001; // the stream's serial number, fixed so the same input gives the same bytes
    std::vector<std::string> comments; // "TITLE=..." and the like
};

// Encodes interleaved float frames (-1..1). False when the encoder refuses the setup.
bool EncodeOggVorbis(const OggVorbisEncoding& encoding, const float* frames, int64_t frameCount,
                     std::vector<uint8_t>& out);

} // namespace qv::platform
