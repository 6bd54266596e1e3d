// DDS files and DXT blocks: the compressed-texture cache, the compressed car
// skins and skins downloaded from other players.
//
// A DDS file is a 4-byte magic "DDS ", a 124-byte header and the levels of one
// 2D texture, largest first. Reading takes bytes from anywhere (peers' skins),
// so it refuses rather than guesses: the magic, the header size, sides that
// are powers of two up to 4096, a known pixel format (DXT1, DXT3 or one of
// the uncompressed formats below), and a level count whose levels fit in the
// bytes there are. DXT work is libsquish's: range fit (fast) at run time,
// cluster fit (better) in the content kit. Any thread may call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::platform {

enum class DdsFormat : uint8_t {
    DXT1,
    DXT3,
    A8R8G8B8,
    X8R8G8B8,
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    A4R4G4B4,
    L8,
};

struct DdsImage {
    DdsFormat format = DdsFormat::DXT1;
    uint32_t width = 0;
    uint32_t height = 0;
    // Level 0 first, each in the byte layout of its format (16-bit pixels
    // little-endian, 32-bit pixels as B, G, R, A; DXT as 4 x 4 blocks).
    std::vector<std::vector<uint8_t>> levels;
};

inline constexpr uint32_t kMaxDdsSide = 4096;
inline constexpr size_t kDdsHeaderBytes = 128; // magic and header

// Bytes of one level of a format.
size_t DdsLevelBytes(DdsFormat format, uint32_t width, uint32_t height);

// Replaces `image` when the bytes are a sound DDS file; false and unchanged otherwise.
bool DecodeDds(const uint8_t* bytes, size_t size, DdsImage& image);
// False when the image is not one DecodeDds would accept.
bool EncodeDds(const DdsImage& image, std::vector<uint8_t>& bytes);
bool LoadDdsFile(std::string_view path, DdsImage& image);
// Saved through a temporary file, so a failed save keeps the old one.
bool SaveDdsFile(std::string_view path, const DdsImage& image);
// Reads only the header: false when it is not a sound DDS header.
bool ReadDdsHeader(std::string_view path, DdsFormat& format, uint32_t& width, uint32_t& height);

enum class DxtFit : uint8_t { RANGE, CLUSTER };
// Compresses `width` x `height` RGBA pixels (red, green, blue, alpha bytes,
// rows from the top) into DXT1 (alpha below 128 transparent) or DXT3 blocks;
// `out` gets DdsLevelBytes bytes.
void CompressDxt(const uint8_t* rgba, uint32_t width, uint32_t height, bool dxt3, DxtFit fit, uint8_t* out);
void DecompressDxt(const uint8_t* blocks, uint32_t width, uint32_t height, bool dxt3, uint8_t* rgba);

} // namespace qv::platform
