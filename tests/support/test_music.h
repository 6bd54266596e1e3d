// Ogg Vorbis streams for the music tests, and a reference decode of them by
// the library's own file decoder (independent of the program's stream code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// `seconds` of tones and noise (rich enough to need a high bit rate), encoded.
std::vector<uint8_t> TestOggStream(int32_t channels, int32_t rate, double seconds, uint32_t seed,
                                   const std::vector<std::string>& comments = {});

// The stream's frames as 16-bit values the way the music stream writes them:
// round(gain x 32767 x sample), clamped to -32767..32767, two channels per
// frame (a mono stream on both).
std::vector<int16_t> ReferenceDecode(const std::string& path, float gain);

} // namespace qv::test
