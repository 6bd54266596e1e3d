/*
 * Converts between DDS file bytes and DdsImage, and passes DXT block work to libsquish. Decoding
 * validates the header with CheckHeader, then cuts the remaining bytes into levels whose sizes
 * come from DdsLevelBytes; encoding checks an image by the same size rules and writes the header
 * fields the reader looks for. kLayouts serves both directions, so an uncompressed format has one
 * definition. The file functions add only reading and saving around this, and no state is kept
 * between calls.
 */
#include "platform/dds.h"

#include "platform/files.h"
#include "platform/save_file.h"

#include <squish.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv::platform {
namespace {

constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8,
                   kFlagPixelFormat = 0x1000, kFlagMipMapCount = 0x20000, kFlagLinearSize = 0x80000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfFourCc = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
// The four characters read as a little-endian number: the bytes 44 58 54 31 spell "DXT1" and give
// 0x31545844.
constexpr uint32_t kFourCcDxt1 = 0x31545844, kFourCcDxt3 = 0x33545844;

struct PixelLayout {
    DdsFormat format;
    uint32_t flags, bits, red, green, blue, alpha;
};
// One row for each uncompressed format. A8R8G8B8 and X8R8G8B8 have the same colour masks and
// differ only in the alpha flag and alpha mask, so a match must compare the whole row.
constexpr PixelLayout kLayouts[] = {
    {DdsFormat::A8R8G8B8, kPfRgb | kPfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {DdsFormat::X8R8G8B8, kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {DdsFormat::R5G6B5, kPfRgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {DdsFormat::X1R5G5B5, kPfRgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {DdsFormat::A1R5G5B5, kPfRgb | kPfAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {DdsFormat::A4R4G4B4, kPfRgb | kPfAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {DdsFormat::L8, kPfLuminance, 8, 0xFF, 0, 0, 0},
};

// Assembled byte by byte, so neither the alignment of p nor the byte order of the machine matters.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool PowerOfTwoSide(uint32_t side) {
    // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero would pass that
    // test too, so side >= 1 excludes it.
    return side >= 1 && side <= kMaxDdsSide && (side & (side - 1)) == 0;
}

// Counts the levels down to 1 x 1. The shorter side stays at 1 while the longer one goes on
// halving: 256 x 64 gives 9 levels, the last three being 4 x 1, 2 x 1 and 1 x 1.
uint32_t FullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

bool IsBlock(DdsFormat format) {
    return format == DdsFormat::DXT1 || format == DdsFormat::DXT3;
}

uint32_t PixelBytes(DdsFormat format) {
    switch (format) {
    case DdsFormat::A8R8G8B8:
    case DdsFormat::X8R8G8B8:
        return 4;
    case DdsFormat::L8:
        return 1;
    case DdsFormat::DXT1:
    case DdsFormat::DXT3:
        // Blocks have no whole number of bytes per pixel for DXT1 (half a byte), so callers must
        // test IsBlock before using this value.
        return 0;
    default:
        return 2;
    }
}

// The header's format, or false for one this reader does not know.
bool FormatOfHeader(const uint8_t* header, DdsFormat& format) {
    // Offsets here count from the header, after the 4-byte magic; EncodeDds counts from the start
    // of the file, so this record is at 76 there.
    const uint8_t* pf = header + 72; // the pixel format record
    if (U32(pf) != 32) return false;
    const uint32_t flags = U32(pf + 4);
    // A four-character code decides the format alone; the bit count and masks are not looked at.
    if (flags & kPfFourCc) {
        const uint32_t fourCc = U32(pf + 8);
        if (fourCc == kFourCcDxt1)
            format = DdsFormat::DXT1;
        else if (fourCc == kFourCcDxt3)
            format = DdsFormat::DXT3;
        else
            return false;
        return true;
    }
    for (const PixelLayout& layout : kLayouts) {
        // Flags outside these three bits are ignored, but an alpha flag without the matching mask,
        // or the reverse, finds no row and the file is refused.
        if ((flags & (kPfRgb | kPfAlphaPixels | kPfLuminance)) == layout.flags &&
            U32(pf + 12) == layout.bits && U32(pf + 16) == layout.red && U32(pf + 20) == layout.green &&
            U32(pf + 24) == layout.blue && U32(pf + 28) == layout.alpha) {
            format = layout.format;
            return true;
        }
    }
    return false;
}

bool CheckHeader(const uint8_t* bytes, size_t size, DdsFormat& format, uint32_t& width, uint32_t& height,
                 uint32_t& levels) {
    // The size test must come first: it makes every fixed offset read below, here and in
    // FormatOfHeader, lie within the bytes. The outputs are filled in along the way, so they mean
    // something only when the result is true.
    if (size < kDdsHeaderBytes || std::memcmp(bytes, "DDS ", 4) != 0) return false;
    const uint8_t* header = bytes + 4;
    if (U32(header) != 124) return false;
    height = U32(header + 8);
    width = U32(header + 12);
    if (!PowerOfTwoSide(width) || !PowerOfTwoSide(height)) return false;
    if (!FormatOfHeader(header, format)) return false;
    const uint32_t flags = U32(header + 4);
    // The count field is used only when its flag is set; without the flag, or with a count of 0,
    // the file has just its largest level.
    levels = (flags & kFlagMipMapCount) ? U32(header + 24) : 1;
    if (levels == 0) levels = 1;
    // This bound also limits the loop in DecodeDds: with sides up to 4096 there are at most 13
    // levels.
    return levels <= FullChain(width, height);
}

} // namespace

size_t DdsLevelBytes(DdsFormat format, uint32_t width, uint32_t height) {
    // Sides are rounded up to whole 4 x 4 blocks of 8 or 16 bytes. A 2 x 2 level still takes one
    // block, so 8 bytes in DXT1; 16 x 8 takes 4 x 2 blocks, 64 bytes in DXT1 and 128 in DXT3.
    if (IsBlock(format))
        return size_t{std::max(1u, (width + 3) / 4)} * std::max(1u, (height + 3) / 4) *
               (format == DdsFormat::DXT1 ? 8 : 16);
    return size_t{width} * height * PixelBytes(format);
}

bool DecodeDds(const uint8_t* bytes, size_t size, DdsImage& image) {
    DdsFormat format;
    uint32_t width, height, levels;
    if (!bytes || !CheckHeader(bytes, size, format, width, height, levels)) return false;
    // Levels are gathered in a local image, so a file that ends early leaves the caller's image as
    // it was.
    DdsImage result{format, width, height, {}};
    size_t offset = kDdsHeaderBytes;
    for (uint32_t level = 0, w = width, h = height; level < levels;
         ++level, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        const size_t levelBytes = DdsLevelBytes(format, w, h);
        // offset never exceeds size, since CheckHeader proved the first 128 bytes and each level
        // is checked before it is added. The subtraction therefore cannot wrap, as adding to
        // offset first might. Bytes after the last level are ignored.
        if (levelBytes > size - offset) return false;
        result.levels.emplace_back(bytes + offset, bytes + offset + levelBytes);
        offset += levelBytes;
    }
    image = std::move(result);
    return true;
}

bool EncodeDds(const DdsImage& image, std::vector<uint8_t>& bytes) {
    if (!PowerOfTwoSide(image.width) || !PowerOfTwoSide(image.height) || image.levels.empty() ||
        image.levels.size() > FullChain(image.width, image.height))
        return false;
    size_t total = kDdsHeaderBytes;
    for (uint32_t level = 0, w = image.width, h = image.height; level < image.levels.size();
         ++level, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        // Each level must have exactly the size DecodeDds will compute for it, because the file
        // stores no level sizes or offsets.
        if (image.levels[level].size() != DdsLevelBytes(image.format, w, h)) return false;
        total += image.levels[level].size();
    }
    std::vector<uint8_t> out(kDdsHeaderBytes, 0);
    std::memcpy(out.data(), "DDS ", 4);
    const bool block = IsBlock(image.format);
    const bool mipmapped = image.levels.size() > 1;
    PutU32(out, 4, 124);
    PutU32(out, 8,
           kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | (block ? kFlagLinearSize : kFlagPitch) |
               (mipmapped ? kFlagMipMapCount : 0));
    PutU32(out, 12, image.height);
    PutU32(out, 16, image.width);
    // This field depends on the format: the byte size of level 0 for blocks, the bytes in one row
    // otherwise. A row of 256 pixels gives 1024 in A8R8G8B8 and 512 in R5G6B5.
    PutU32(out, 20,
           block ? static_cast<uint32_t>(image.levels[0].size()) : image.width * PixelBytes(image.format));
    // Written even for a single level, where the count flag is clear and CheckHeader takes 1
    // without reading it.
    PutU32(out, 28, static_cast<uint32_t>(image.levels.size()));
    PutU32(out, 76, 32);
    if (block) {
        PutU32(out, 80, kPfFourCc);
        PutU32(out, 84, image.format == DdsFormat::DXT1 ? kFourCcDxt1 : kFourCcDxt3);
    } else {
        for (const PixelLayout& layout : kLayouts) {
            if (layout.format != image.format) continue;
            PutU32(out, 80, layout.flags);
            PutU32(out, 88, layout.bits);
            PutU32(out, 92, layout.red);
            PutU32(out, 96, layout.green);
            PutU32(out, 100, layout.blue);
            PutU32(out, 104, layout.alpha);
        }
    }
    PutU32(out, 108, kCapsTexture | (mipmapped ? kCapsComplex | kCapsMipMap : 0));
    out.reserve(total);
    for (const std::vector<uint8_t>& level : image.levels) out.insert(out.end(), level.begin(), level.end());
    // The output is replaced only here, after every check has passed.
    bytes = std::move(out);
    return true;
}

bool LoadDdsFile(std::string_view path, DdsImage& image) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    return DecodeDds(bytes.data(), bytes.size(), image);
}

bool SaveDdsFile(std::string_view path, const DdsImage& image) {
    std::vector<uint8_t> bytes;
    // An image that cannot be encoded is refused before the path is touched.
    if (!EncodeDds(image, bytes)) return false;
    return SaveWholeFile(path, bytes.data(), bytes.size());
}

bool ReadDdsHeader(std::string_view path, DdsFormat& format, uint32_t& width, uint32_t& height) {
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return false;
    uint8_t header[kDdsHeaderBytes];
    // A short read is passed on as its real length; CheckHeader refuses it before looking at the
    // unfilled part of the array. The level data is not checked against the file size here, so
    // DecodeDds can still refuse a file that passes.
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    uint32_t levels;
    return CheckHeader(header, got, format, width, height, levels);
}

void CompressDxt(const uint8_t* rgba, uint32_t width, uint32_t height, bool dxt3, DxtFit fit, uint8_t* out) {
    // The fit affects how the block colours are searched for, not the block layout, which is why
    // DecompressDxt takes no fit.
    const int flags = (dxt3 ? squish::kDxt3 : squish::kDxt1) |
                      (fit == DxtFit::RANGE ? squish::kColourRangeFit : squish::kColourClusterFit);
    squish::CompressImage(rgba, static_cast<int>(width), static_cast<int>(height), out, flags);
}

void DecompressDxt(const uint8_t* blocks, uint32_t width, uint32_t height, bool dxt3, uint8_t* rgba) {
    squish::DecompressImage(rgba, static_cast<int>(width), static_cast<int>(height), blocks,
                            dxt3 ? squish::kDxt3 : squish::kDxt1);
}

} // namespace qv::platform
