/*
 * Builds square textures from headerless pixel planes: a file with three colour bytes a pixel and,
 * for certain name suffixes, a second file of alpha bytes. LoadRawTexture first tries a DDS cache;
 * otherwise ReadRawFile merges the planes into four-byte texels, and each mip level is reduced in
 * place from the one before, uploaded and, when compression is on, kept for a new cache. The alpha
 * kind found from the suffix drives the formats and the way texels are averaged. Limits and
 * switches come from g_textureLoads, where the reader also leaves its failure reason.
 */
#include "gfx/raw_texture.h"

#include "core/file_names.h"
#include "core/settings.h"
#include "gfx/device_contract.h"
#include "gfx/render_engine.h"
#include "gfx/texture_files.h"
#include "gfx/textures.h"
#include "platform/dds.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace qv {
namespace {

constexpr uint32_t kMaxRawSide = 4096;

// The side whose plane has `bytes` bytes (`perPixel` bytes a pixel), or 0.
uint32_t SideOfPlane(uint64_t bytes, uint32_t perPixel) {
    // Only powers of two are tried, so 196608 bytes at 3 a pixel give 256, while an empty file or
    // one of any other size gives 0.
    for (uint32_t side = 1; side <= kMaxRawSide; side *= 2)
        if (uint64_t{side} * side * perPixel == bytes) return side;
    return 0;
}

// The exact size matters because ReadRawFile indexes the planes without further bounds checks.
bool ReadPlane(std::string_view path, uint64_t expected, std::vector<uint8_t>& bytes) {
    return platform::ReadWholeFile(path, bytes) && bytes.size() == expected;
}

// The cache file is used only when it is sound, square, 16-4096 a side and no
// older than the planes it was made from.
bool CacheIsCurrent(const std::string& cachePath, std::string_view rawPath, const RawPlaneInfo& info) {
    platform::DdsFormat format;
    uint32_t width = 0, height = 0;
    if (!platform::ReadDdsHeader(cachePath, format, width, height)) return false;
    if (width != height || width < 16 || width > 4096) return false;
    const auto cacheTime = platform::LastWriteTime(cachePath);
    if (!cacheTime) return false;
    for (const std::string& plane :
         {std::string(rawPath), info.alphaKind ? RawColourPlanePath(rawPath) : std::string()}) {
        if (plane.empty()) continue;
        const auto planeTime = platform::LastWriteTime(plane);
        // A plane that is missing does not invalidate the cache, and equal times count as current.
        if (planeTime && *planeTime > *cacheTime) return false;
    }
    return true;
}

} // namespace

// Compares the last nine characters without regard to case, so carALPHA.raw gives kind 4. A path
// of nine characters or fewer has no stem before the suffix and counts as plain.
RawPlaneInfo RawAlphaKind(std::string_view path) {
    RawPlaneInfo info;
    if (path.size() <= 9) return info;
    const std::string suffix(path.substr(path.size() - 9));
    if (strcasecmp(suffix.c_str(), "ATEST.raw") == 0) {
        info.alphaKind = 1;
        // ATEST and ALP15 share a kind; this flag is what later sets alphaRef to 128.
        info.alphaTest = true;
    } else if (strcasecmp(suffix.c_str(), "ALP15.raw") == 0) {
        info.alphaKind = 1;
    } else if (strcasecmp(suffix.c_str(), "ALP24.raw") == 0) {
        info.alphaKind = 8;
        info.mipLevels = 1;
    } else if (strcasecmp(suffix.c_str(), "ALPHA.raw") == 0) {
        info.alphaKind = 4;
    } else if (strcasecmp(suffix.c_str(), "AONLY.raw") == 0) {
        info.alphaKind = 32;
    }
    return info;
}

Format RawTextureFormat(int32_t alphaKind) {
    switch (alphaKind) {
    case 1:
        return FMT_A1R5G5B5;
    case 8:
        return FMT_A8R8G8B8;
    case 4:
    case 32:
        return FMT_A4R4G4B4;
    default:
        return FMT_R5G6B5;
    }
}

// DXT3 stores four bits of alpha per texel and suits the graded kinds 8 and 4; DXT1 has at most
// one bit.
Format RawCompressedFormat(int32_t alphaKind) {
    return alphaKind == 8 || alphaKind == 4 ? FMT_DXT3 : FMT_DXT1;
}

// Drops the nine-character suffix, so carALPHA.raw becomes car.raw.
std::string RawColourPlanePath(std::string_view path) {
    if (path.size() <= 9) return std::string(path);
    return std::string(path.substr(0, path.size() - 9)) + ".raw";
}

// Halves the image in place; the caller must halve its own side afterwards. A side of 1 is left
// unchanged.
void ReduceTexels2x2(uint8_t* pixels, uint32_t side, int32_t alphaKind) {
    const uint32_t half = side / 2;
    if (half == 0) return;
    for (uint32_t y = 0; y < half; ++y) {
        for (uint32_t x = 0; x < half; ++x) {
            const uint8_t* p[4] = {
                pixels + ((2 * y) * side + 2 * x) * 4, pixels + ((2 * y) * side + 2 * x + 1) * 4,
                pixels + ((2 * y + 1) * side + 2 * x) * 4, pixels + ((2 * y + 1) * side + 2 * x + 1) * 4};
            uint8_t out[4];
            const uint32_t alphaSum = p[0][3] + p[1][3] + p[2][3] + p[3][3];
            if (alphaKind == 32) {
                // Kind 32 averages only alpha and takes its colour from the top left texel.
                out[0] = p[0][0];
                out[1] = p[0][1];
                out[2] = p[0][2];
                out[3] = static_cast<uint8_t>(alphaSum / 4);
            } else if (alphaKind == 0 || alphaSum == 0) {
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c]) / 4);
                out[3] = 0;
            } else {
                // Weighting by alpha keeps hidden colours from bleeding into visible edges: one
                // texel of 200 at alpha 255 beside three of 0 at alpha 0 gives 200, where a plain
                // average gives 50. The branch above has already ruled out a zero divisor.
                for (int c = 0; c < 3; ++c) {
                    uint32_t weighted = 0;
                    for (int k = 0; k < 4; ++k) weighted += uint32_t{p[k][c]} * p[k][3];
                    out[c] = static_cast<uint8_t>(weighted / alphaSum);
                }
                out[3] = static_cast<uint8_t>(alphaSum / 4);
            }
            // Output (x, y) lies at or before every input it reads from later.
            std::memcpy(pixels + (y * half + x) * 4, out, 4);
        }
    }
}

// Returns 0, or -1 with failureReason set to 1 for a plane of the wrong size and 2 for a side
// above maxSide; a missing file returns -1 without touching the reason.
int32_t ReadRawFile(std::vector<uint8_t>& pixels, std::string_view path, uint32_t& side, int32_t& alphaKind,
                    bool& alphaTest, uint32_t maxSide, bool half, std::array<uint8_t, 3>& average) {
    const RawPlaneInfo info = RawAlphaKind(path);
    alphaKind = info.alphaKind;
    alphaTest = info.alphaTest;
    TextureLoadControls& c = g_textureLoads;
    // Pixels already in memory bypass the files and maxSide, and leave average as the caller set
    // it; the kind still comes from the path.
    if (c.preloadedPixels) {
        side = c.preloadedSide;
        pixels.assign(c.preloadedPixels, c.preloadedPixels + size_t{side} * side * 4);
    } else {
        const std::string colourPath = alphaKind ? RawColourPlanePath(path) : std::string(path);
        const std::string alphaPath = alphaKind ? std::string(path) : std::string();
        if (!alphaPath.empty() && !platform::IsFile(alphaPath)) return -1;
        const auto colourSize = platform::FileSize(colourPath);
        // Plain textures need their colour plane, but an alpha plane may stand alone; its colour
        // then becomes white.
        if (!alphaKind && !colourSize) return -1;
        if (colourSize)
            side = SideOfPlane(*colourSize, 3);
        else
            side = SideOfPlane(platform::FileSize(alphaPath).value_or(0), 1);
        if (side == 0) {
            c.failureReason = 1;
            return -1;
        }
        // Tested on the stored side, before any halving; 0 means no limit.
        if (maxSide != 0 && maxSide < side) {
            c.failureReason = 2;
            return -1;
        }
        const uint64_t count = uint64_t{side} * side;
        std::vector<uint8_t> colour, alpha;
        if (colourSize && !ReadPlane(colourPath, count * 3, colour)) return -1;
        if (!alphaPath.empty() && !ReadPlane(alphaPath, count, alpha)) {
            c.failureReason = 1;
            return -1;
        }
        pixels.resize(count * 4);
        uint64_t sums[3] = {};
        for (uint64_t i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) {
                pixels[i * 4 + k] = colour.empty() ? 255 : colour[i * 3 + k];
                sums[k] += pixels[i * 4 + k];
            }
            pixels[i * 4 + 3] = alpha.empty() ? 0 : alpha[i];
        }
        for (int k = 0; k < 3; ++k) average[k] = static_cast<uint8_t>(sums[k] / count);
    }
    if (half && side > 16) {
        ReduceTexels2x2(pixels.data(), side, alphaKind);
        side /= 2;
    }
    // With a limit of 256, a side of 1024 is reduced twice. The floor of 1 stops the side reaching
    // 0 when the limit is 0.
    while (side > std::max(1u, c.maxTextureSize)) {
        ReduceTexels2x2(pixels.data(), side, alphaKind);
        side /= 2;
    }
    // In-place reduction leaves old texels behind the smaller image; this trims them.
    pixels.resize(size_t{side} * side * 4);
    return 0;
}

// Returns 0 on success, -1 when the planes cannot be read and -4 when no device texture can be
// made. An unusable cache is not an error and leads on to the raw planes.
int32_t LoadRawTexture(const char* name, const char* path, TextureObject& t) {
    TextureLoadControls& c = g_textureLoads;
    const RawPlaneInfo info = RawAlphaKind(path);
    const bool halfRes = g_settings.halfTexRes != 0;
    bool cacheTried = false;
    const std::string cachePath = MakeDataPath("data\\dds", name ? name : "", ".dds");
    if (c.compressTextures && !c.preloadedPixels && !cachePath.empty()) {
        platform::DdsImage image;
        if (platform::IsFile(cachePath)) {
            // Set once a cache file exists, usable or not; a rebuild from the raw planes then
            // skips the half-resolution step.
            cacheTried = true;
            if (CacheIsCurrent(cachePath, path, info) && platform::LoadDdsFile(cachePath, image)) {
                const Format format = c.deviceCompression ? RawCompressedFormat(info.alphaKind)
                                                          : RawTextureFormat(info.alphaKind);
                // Mirrors the halving in ReadRawFile, including the limit of 16: a 512 cache
                // starts from its 256 level.
                const uint32_t skip = halfRes && image.width > 16 ? 1 : 0;
                const uint32_t levels =
                    info.mipLevels ? info.mipLevels : static_cast<uint32_t>(c.mipLevelCount);
                if (CreateTextureFromDds(image, t, format, skip, levels) == 0) {
                    t.alphaRef = info.alphaTest ? 128 : 0;
                    return 0;
                }
            }
        }
    }
    std::vector<uint8_t> pixels;
    uint32_t side = 0;
    int32_t alphaKind = 0;
    bool alphaTest = false;
    std::array<uint8_t, 3> average{};
    if (ReadRawFile(pixels, path, side, alphaKind, alphaTest, c.maxRawSide, halfRes && !cacheTried,
                    average) != 0)
        return -1;
    t.alphaRef = alphaTest ? 128 : 0;
    t.averageColour = {average[0], average[1], average[2], 0};
    Format format = c.rawAs32Bit ? FMT_X8R8G8B8 : RawTextureFormat(alphaKind);
    const int32_t levels = info.mipLevels ? info.mipLevels : c.mipLevelCount;
    Device* d = ActiveDevice();
    if (!d) return -4;
    TextureHandle handle;
    if (d->CreateTexture(side, side, static_cast<uint32_t>(levels), 0, format, POOL_MANAGED, handle) !=
        DeviceResult::OK) {
        // Only the 32-bit alpha format has a fallback. Changing alphaKind as well keeps the
        // upload, the reductions and the compressed format in step with the new texture.
        if (format != FMT_A8R8G8B8 ||
            d->CreateTexture(side, side, static_cast<uint32_t>(levels), 0, FMT_A4R4G4B4, POOL_MANAGED,
                             handle) != DeviceResult::OK)
            return -4;
        format = FMT_A4R4G4B4;
        alphaKind = 4;
    }
    t.texture = handle;
    t.format = format;
    t.width = side;
    t.height = side;
    // The device is asked for the count because a request for 0 levels means a full chain.
    const uint32_t levelCount = d->GetLevelCount(handle);
    t.mipLevels = static_cast<int8_t>(levelCount);
    const bool compress = c.compressTextures && !c.preloadedPixels && !cachePath.empty();
    const Format compressed = RawCompressedFormat(alphaKind);
    platform::DdsImage cache{DdsFormatOf(compressed), side, side, {}};
    uint32_t levelSide = side;
    for (uint32_t level = 0; level < levelCount; ++level) {
        if (level > 0) {
            ReduceTexels2x2(pixels.data(), levelSide, alphaKind);
            levelSide = std::max(1u, levelSide / 2);
        }
        UploadRgbaLevel(t, level, pixels.data(), levelSide, levelSide, alphaKind);
        if (compress) {
            std::vector<uint8_t> blocks(platform::DdsLevelBytes(cache.format, levelSide, levelSide));
            std::vector<uint8_t> source(pixels.begin(), pixels.begin() + size_t{levelSide} * levelSide * 4);
            // Kind 0 carries alpha 0 in memory, which a compressor could take for transparent.
            // Only the copy is changed, so later reductions are unaffected.
            if (alphaKind == 0)
                for (size_t i = 3; i < source.size(); i += 4) source[i] = 255;
            platform::CompressDxt(source.data(), levelSide, levelSide, compressed == FMT_DXT3,
                                  platform::DxtFit::RANGE, blocks.data());
            cache.levels.push_back(std::move(blocks));
        }
    }
    if (!compress) return 0;
    // The cache keeps these very levels; a failed save keeps the texture as it is.
    platform::CreateFolders("data\\dds");
    if (!platform::SaveDdsFile(cachePath, cache)) return 0;
    if (!c.deviceCompression) return 0;
    // The compressed texture is made beside the old one, so a failure here leaves t usable; the
    // old one is released only after success.
    TextureObject compressedTexture = t;
    compressedTexture.texture = {};
    if (CreateTextureFromDds(cache, compressedTexture, compressed, 0, 0) != 0) return 0;
    TextureObject::ReleaseDeviceTexture(&t);
    t.texture = compressedTexture.texture;
    t.format = compressed;
    t.width = side;
    t.height = side;
    ++c.compressedWritten;
    return 0;
}

// Writes alpha into one square cell of a shared A4R4G4B4 texture, with white colour. Cell
// positions scale with the level: column 2 at side 32 starts at x = 64 on level 0 and 32 on level
// 1. Levels where the cell does not fit or the lock fails are skipped.
void FillAlphaCell(TextureObject& t, const uint8_t* rgba, uint32_t side, uint32_t column, uint32_t row,
                   uint32_t levelCount) {
    Device* d = ActiveDevice();
    if (!d || !t.texture || t.format != FMT_A4R4G4B4) return;
    std::vector<uint8_t> pixels(rgba, rgba + size_t{side} * side * 4);
    uint32_t s = side;
    for (uint32_t level = 0; level < levelCount && s > 0; ++level) {
        if (level > 0) {
            ReduceTexels2x2(pixels.data(), s, 32);
            s /= 2;
            if (s == 0) break;
        }
        SurfaceDesc desc;
        if (!d->GetLevelDesc(t.texture, level, desc) || (column + 1) * s > desc.width ||
            (row + 1) * s > desc.height)
            continue;
        LockedRect locked;
        if (d->LockRect(t.texture, level, locked, nullptr, 0) != DeviceResult::OK) continue;
        for (uint32_t y = 0; y < s; ++y) {
            uint8_t* out = locked.bits + size_t{row * s + y} * static_cast<uint32_t>(locked.pitch) +
                           size_t{column} * s * 2;
            for (uint32_t x = 0; x < s; ++x) {
                // Alpha 200 is 0xC8, so the texel becomes 0xCFFF, stored low byte first as FF CF.
                const uint32_t value = (uint32_t{pixels[(y * s + x) * 4 + 3]} >> 4) << 12 | 0xFFF;
                out[x * 2] = static_cast<uint8_t>(value);
                out[x * 2 + 1] = static_cast<uint8_t>(value >> 8);
            }
        }
        d->UnlockRect(t.texture, level);
    }
}

} // namespace qv
