// Pictures in memory and their JPEG form (skins, track pictures, screenshots).
//
// Decoding takes bytes from anywhere (files of other players' skins, downloads),
// so it refuses rather than guesses: a picture larger than the limits, a damaged
// or truncated stream (even one the decoder could patch up with grey), a colour
// model other than grey, YCbCr or RGB, or a progressive stream of absurdly many
// scans is refused whole. Any thread may call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::platform {

// Three bytes (red, green, blue) per pixel, rows from the top.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

inline constexpr int32_t kMaxImageSide = 4096;
inline constexpr int64_t kMaxImagePixels = int64_t{4096} * 4096;
// The largest JPEG file read whole.
inline constexpr size_t kMaxJpegFileBytes = size_t{64} << 20;

// True when width and height are 1..kMaxImageSide and the pixels fill them.
bool ImageIsValid(const Image& image);

// Replaces `image` with the decoded picture; false (and `image` unchanged) when
// the bytes are not a whole, sound JPEG within the limits.
bool DecodeJpeg(const void* bytes, size_t size, Image& image);
// The JPEG form of a valid image at quality 1..100 (4:2:0, the same bytes for
// the same picture every time). False for an invalid image.
bool EncodeJpeg(const Image& image, int32_t quality, std::vector<uint8_t>& bytes);

bool LoadJpegFile(std::string_view path, Image& image);
// Saved through a temporary file, so a failed save keeps the old one.
bool SaveJpegFile(std::string_view path, const Image& image, int32_t quality);

} // namespace qv::platform
