/*
 * Makes device textures from JPEG pictures and DDS files, and DDS images from pictures. A picture
 * is stretched to power-of-two sides as RGBA, then each level is packed or block-compressed into
 * the locked texture and the pixels are halved for the next. A DDS file brings its own levels,
 * which are copied as they are or unpacked when the texture's format has no blocks.
 * `LoadImageTexture` chooses the route from the path and from `g_textureLoads`, which also holds
 * the size limit and a downloaded picture waiting to be used. The functions returning a number
 * give 0 for success and a negative value for failure.
 */
#include "gfx/texture_files.h"

#include "gfx/device_contract.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "platform/files.h"
#include "platform/image.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qv {
namespace {

// 0 and 1 give 1, 256 stays 256 and 300 gives 512.
uint32_t CeilPowerOfTwo(uint32_t value) {
    uint32_t side = 1;
    while (side < value) side <<= 1;
    return side;
}

// Low byte first, the order of 16-bit pixels in a locked surface.
void Put16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

// RGB pixels to RGBA at power-of-two sides within the maximum size, by
// bilinear sampling of pixel centres.
std::vector<uint8_t> ResampleToPowerOfTwo(const platform::Image& image, uint32_t& width, uint32_t& height) {
    // Each side is rounded up by itself, so 300 x 200 becomes 512 x 256 and the proportions
    // change. The picture must have at least one pixel each way, since the clamps below end at its
    // last row and column.
    const uint32_t limit = std::max(1u, std::min(g_textureLoads.maxTextureSize, 4096u));
    width = std::min(CeilPowerOfTwo(static_cast<uint32_t>(image.width)), limit);
    height = std::min(CeilPowerOfTwo(static_cast<uint32_t>(image.height)), limit);
    std::vector<uint8_t> out(size_t{width} * height * 4);
    const float sx = static_cast<float>(image.width) / static_cast<float>(width);
    const float sy = static_cast<float>(image.height) / static_cast<float>(height);
    for (uint32_t y = 0; y < height; ++y) {
        // The half pixels line up the centres of both grids: at equal sizes `fy` is exactly `y`
        // and the pixels pass unchanged. From 200 rows to 256, row 0 would fall at -0.11 and is
        // clamped to 0.
        const float fy =
            std::clamp((static_cast<float>(y) + 0.5f) * sy - 0.5f, 0.0f, float(image.height - 1));
        const int32_t y0 = static_cast<int32_t>(fy), y1 = std::min(y0 + 1, image.height - 1);
        const float wy = fy - static_cast<float>(y0);
        for (uint32_t x = 0; x < width; ++x) {
            const float fx =
                std::clamp((static_cast<float>(x) + 0.5f) * sx - 0.5f, 0.0f, float(image.width - 1));
            const int32_t x0 = static_cast<int32_t>(fx), x1 = std::min(x0 + 1, image.width - 1);
            const float wx = fx - static_cast<float>(x0);
            uint8_t* o = &out[(size_t{y} * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int32_t px, int32_t py) {
                    return static_cast<float>(image.pixels[(size_t(py) * image.width + px) * 3 + c]);
                };
                const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * wx;
                const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * wx;
                // The 0.5 makes the truncating cast round to the nearest value.
                o[c] = static_cast<uint8_t>(std::clamp(top + (bottom - top) * wy + 0.5f, 0.0f, 255.0f));
            }
            o[3] = 255;
        }
    }
    return out;
}

// A JPEG picture into a texture of `format` with a box-reduced chain.
int32_t TextureFromPicture(const platform::Image& image, TextureObject& t, Format format, int32_t mipLevels) {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba = ResampleToPowerOfTwo(image, width, height);
    // Must be set before the uploads, because `UploadRgbaLevel` packs by `t.format`.
    t.format = format;
    t.mipLevels = static_cast<int8_t>(mipLevels);
    t.width = width;
    t.height = height;
    Device* d = ActiveDevice();
    if (!d || d->CreateTexture(width, height, static_cast<uint32_t>(std::max(mipLevels, 0)), 0, format,
                               POOL_MANAGED, t.texture) != DeviceResult::OK)
        return -3;
    // The count asked for may be 0, so the loop runs over the levels the device really made.
    const uint32_t levels = d->GetLevelCount(t.texture);
    for (uint32_t level = 0; level < levels; ++level) {
        // `rgba` is reduced in place, so each level is made from the one before and the levels
        // must go in order.
        if (level > 0) ReduceRgbaBox(rgba, width, height);
        UploadRgbaLevel(t, level, rgba.data(), width, height, RAW_ALPHA_NONE);
    }
    t.mipLevels = static_cast<int8_t>(levels);
    // The object reports the picture's own size, while the device texture keeps the power-of-two
    // sides.
    t.width = static_cast<uint32_t>(image.width);
    t.height = static_cast<uint32_t>(image.height);
    return 0;
}

} // namespace

// Writes `count` pixels without gaps, 4, 2 or 1 bytes each by format; `out` must have room for
// them. A format not listed, such as a block format, writes nothing.
void PackRgbaPixels(const uint8_t* rgba, uint32_t count, Format format, int32_t alphaKind, uint8_t* out) {
    for (uint32_t i = 0; i < count; ++i, rgba += 4) {
        const uint32_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
        switch (format) {
        case FMT_A8R8G8B8:
        case FMT_X8R8G8B8:
            // Blue comes first because the 32-bit ARGB value is stored low byte first.
            out[0] = static_cast<uint8_t>(b);
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(r);
            out[3] = static_cast<uint8_t>(format == FMT_A8R8G8B8 ? a : 255);
            out += 4;
            break;
        case FMT_R5G6B5:
            // The low bits are cut off, not rounded: 255, 128, 0 becomes 31, 32, 0, stored as
            // 0xFC00.
            Put16(out, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            out += 2;
            break;
        case FMT_X1R5G5B5:
            Put16(out, 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
            out += 2;
            break;
        case FMT_A1R5G5B5:
            // One bit of alpha: 128 and above is opaque, anything lower transparent.
            Put16(out, (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
            out += 2;
            break;
        case FMT_A4R4G4B4:
            // With alpha only, the colour is forced to white and the source colour is dropped:
            // alpha 0x80 gives 0x8FFF.
            if (alphaKind == RAW_ALPHA_ONLY)
                Put16(out, (a >> 4) << 12 | 0xFFF);
            else
                Put16(out, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
            out += 2;
            break;
        case FMT_L8:
            *out++ = static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
            break;
        default:
            break;
        }
    }
}

// `rgba` must hold width * height pixels of exactly this level's size. False means no device, no
// texture or a failed lock, and nothing was written.
bool UploadRgbaLevel(TextureObject& t, uint32_t level, const uint8_t* rgba, uint32_t width, uint32_t height,
                     int32_t alphaKind) {
    Device* d = ActiveDevice();
    LockedRect locked;
    if (!d || !t.texture || d->LockRect(t.texture, level, locked, nullptr, 0) != DeviceResult::OK)
        return false;
    if (IsBlockFormat(t.format)) {
        // Without an alpha plane the pixels' alpha means nothing: DXT1 must not see it as transparency.
        std::vector<uint8_t> pixels(rgba, rgba + size_t{width} * height * 4);
        // Done on a copy, as the caller goes on to reduce its own pixels for the next level.
        if (alphaKind == RAW_ALPHA_NONE)
            for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        platform::CompressDxt(pixels.data(), width, height, t.format == FMT_DXT3, platform::DxtFit::RANGE,
                              locked.bits);
    } else {
        const uint32_t rowBytes = width * BytesPerPixel(t.format);
        // Rows are placed by the locked pitch, which may be larger than the bytes of a row.
        for (uint32_t y = 0; y < height; ++y)
            PackRgbaPixels(rgba + size_t{y} * width * 4, width, t.format, alphaKind,
                           locked.bits + size_t{y} * static_cast<uint32_t>(locked.pitch));
        (void)rowBytes;
    }
    d->UnlockRect(t.texture, level);
    return true;
}

// Halves each side down to 1 and averages 2 x 2 pixels, alpha included. An odd last column or row
// is left out: width 5 gives 2, from columns 0 to 3. A 1 x 1 image stays as it is, so the caller
// has to know when to stop.
void ReduceRgbaBox(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) {
    const uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
    // A side already at 1 has no second pixel to read, so 4 x 1 averages pairs, not fours.
    const uint32_t stepX = width > 1 ? 2 : 1, stepY = height > 1 ? 2 : 1;
    std::vector<uint8_t> out(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < stepY; ++dy)
                    for (uint32_t dx = 0; dx < stepX; ++dx)
                        sum += rgba[((size_t{y} * stepY + dy) * width + x * stepX + dx) * 4 + c];
                out[(size_t{y} * w + x) * 4 + c] = static_cast<uint8_t>(sum / (stepX * stepY));
            }
    rgba = std::move(out);
    // Changed only now, since the sums above index the old pixels by the old width.
    width = w;
    height = h;
}

// Formats not listed also come out as DXT1, so an equal result alone doesn't prove that the
// formats match; `CreateTextureFromDds` checks for that.
platform::DdsFormat DdsFormatOf(Format format) {
    switch (format) {
    case FMT_DXT3:
        return platform::DdsFormat::DXT3;
    case FMT_A8R8G8B8:
        return platform::DdsFormat::A8R8G8B8;
    case FMT_X8R8G8B8:
        return platform::DdsFormat::X8R8G8B8;
    case FMT_R5G6B5:
        return platform::DdsFormat::R5G6B5;
    case FMT_X1R5G5B5:
        return platform::DdsFormat::X1R5G5B5;
    case FMT_A1R5G5B5:
        return platform::DdsFormat::A1R5G5B5;
    case FMT_A4R4G4B4:
        return platform::DdsFormat::A4R4G4B4;
    case FMT_L8:
        return platform::DdsFormat::L8;
    default:
        return platform::DdsFormat::DXT1;
    }
}

// Needs no device: the blocks go into memory. The chain runs down to 1 x 1, so a 512 x 256 image
// gets 10 levels.
platform::DdsImage Dxt1DdsFromPicture(const platform::Image& image) {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba = ResampleToPowerOfTwo(image, width, height);
    platform::DdsImage dds{platform::DdsFormat::DXT1, width, height, {}};
    for (;;) {
        std::vector<uint8_t>& level = dds.levels.emplace_back(DdsLevelBytes(dds.format, width, height));
        platform::CompressDxt(rgba.data(), width, height, false, platform::DxtFit::RANGE, level.data());
        if (width == 1 && height == 1) break;
        ReduceRgbaBox(rgba, width, height);
    }
    return dds;
}

// Leaves out the `skipLevels` largest levels and keeps at most `maxLevels` of the rest, 0 meaning
// all. A 256 x 128 file with 9 levels, skip 2 and maximum 3, gives a 64 x 32 texture from file
// levels 2 to 4. Skipping every level is refused, which also keeps the subtraction below from
// wrapping.
int32_t CreateTextureFromDds(const platform::DdsImage& image, TextureObject& t, Format format,
                             uint32_t skipLevels, uint32_t maxLevels) {
    Device* d = ActiveDevice();
    if (!d || skipLevels >= image.levels.size()) return -3;
    // The second half rejects an unlisted format that `DdsFormatOf` turned into DXT1; without it,
    // blocks would be copied into a texture of plain pixels.
    const bool sameFormat = DdsFormatOf(format) == image.format &&
                            (IsBlockFormat(format) || image.format != platform::DdsFormat::DXT1);
    const bool block = image.format == platform::DdsFormat::DXT1 || image.format == platform::DdsFormat::DXT3;
    // The one conversion offered is from blocks to plain pixels; plain pixels are never compressed
    // or repacked here.
    if (!sameFormat && !(block && !IsBlockFormat(format))) return -3;
    uint32_t levels = static_cast<uint32_t>(image.levels.size()) - skipLevels;
    if (maxLevels > 0) levels = std::min(levels, maxLevels);
    const uint32_t width = std::max(1u, image.width >> skipLevels),
                   height = std::max(1u, image.height >> skipLevels);
    TextureHandle handle;
    if (d->CreateTexture(width, height, levels, 0, format, POOL_MANAGED, handle) != DeviceResult::OK)
        return -3;
    // The old texture goes only once the new one exists, so a failure up to here leaves `t`
    // unchanged. Handle and format are then set before the loop, as `UploadRgbaLevel` reads both.
    if (t.texture) TextureObject::ReleaseDeviceTexture(&t);
    t.texture = handle;
    t.format = format;
    for (uint32_t level = 0, w = width, h = height; level < levels;
         ++level, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        const std::vector<uint8_t>& bytes = image.levels[level + skipLevels];
        if (sameFormat) {
            LockedRect locked;
            if (d->LockRect(handle, level, locked, nullptr, 0) != DeviceResult::OK) continue;
            // The smaller size counts, so a level shorter than expected isn't read past its end.
            std::memcpy(locked.bits, bytes.data(), std::min<size_t>(bytes.size(), LevelBytes(format, w, h)));
            d->UnlockRect(handle, level);
        } else {
            std::vector<uint8_t> rgba(size_t{w} * h * 4);
            platform::DecompressDxt(bytes.data(), w, h, image.format == platform::DdsFormat::DXT3,
                                    rgba.data());
            // Any kind other than none or alpha only would pack alike here: the alpha from the
            // blocks is kept along with the colours.
            UploadRgbaLevel(t, level, rgba.data(), w, h, RAW_ALPHA_4BIT);
        }
    }
    t.width = width;
    t.height = height;
    t.mipLevels = static_cast<int8_t>(levels);
    return 0;
}

// Returns 0, -2 when the file isn't there, or -3 when it can't be read or made into a texture. A
// downloaded picture takes precedence, and `path` is then where the result is written.
int32_t LoadImageTexture(const char* path, TextureObject& t) {
    const TextureLoadControls& c = g_textureLoads;
    const Format jpegFormat = c.compressTextures && c.deviceCompression ? FMT_DXT1 : FMT_R5G6B5;
    if (c.downloadedImage) {
        // A downloaded skin: compressed and kept as a DDS file at the path.
        platform::Image image;
        if (!platform::DecodeJpeg(c.downloadedImage, c.downloadedImageSize, image)) return -3;
        // Compresses whenever the device can, whatever `compressTextures` says, and passes 0 as
        // the level count.
        if (TextureFromPicture(image, t, c.deviceCompression ? FMT_DXT1 : FMT_R5G6B5, 0) != 0) return -3;
        Device* d = ActiveDevice();
        platform::DdsImage dds{DdsFormatOf(t.format), 0, 0, {}};
        // The levels are read back from the texture, so the file gets the blocks already
        // compressed for the device.
        const uint32_t levels = d->GetLevelCount(t.texture);
        for (uint32_t level = 0; level < levels; ++level) {
            SurfaceDesc desc;
            LockedRect locked;
            d->GetLevelDesc(t.texture, level, desc);
            if (level == 0) {
                dds.width = desc.width;
                dds.height = desc.height;
            }
            if (d->LockRect(t.texture, level, locked, nullptr, LOCK_READONLY) != DeviceResult::OK) return -3;
            const uint32_t bytes = LevelBytes(desc.format, desc.width, desc.height);
            dds.levels.emplace_back(locked.bits, locked.bits + bytes);
            d->UnlockRect(t.texture, level);
        }
        return platform::SaveDdsFile(path, dds) ? 0 : -3;
    }
    std::string file = path;
    const bool dds = file.find(".dds") != std::string::npos;
    const size_t jbw = file.find(".jbw");
    if (dds) {
        if (!platform::IsFile(file)) return -2;
        platform::DdsImage image;
        if (!platform::LoadDdsFile(file, image)) return -3;
        // Indexed by the file's format, so the order has to follow `platform::DdsFormat`.
        static constexpr Format kFormats[] = {FMT_DXT1,     FMT_DXT3,     FMT_A8R8G8B8,
                                              FMT_X8R8G8B8, FMT_R5G6B5,   FMT_X1R5G5B5,
                                              FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_L8};
        Format format = kFormats[static_cast<int>(image.format)];
        // Without compressed textures on the device the blocks are unpacked.
        if (!c.deviceCompression && format == FMT_DXT1) format = FMT_A1R5G5B5;
        // The plain formats are chosen by alpha: one bit for DXT1, four bits for DXT3.
        if (!c.deviceCompression && format == FMT_DXT3) format = FMT_A4R4G4B4;
        if (CreateTextureFromDds(image, t, format, 0, 0) != 0) return -3;
        t.width = image.width;
        t.height = image.height;
        return 0;
    }
    Format format = jpegFormat;
    if (jbw != std::string::npos) {
        // A .jbw name is never opened itself: "wall.jbw" loads "wall.jpg" as a greyscale texture.
        file.replace(jbw, 4, ".jpg");
        format = FMT_L8;
    }
    if (!platform::IsFile(file)) return -2;
    platform::Image image;
    if (!platform::LoadJpegFile(file, image)) {
        g_textureLoads.failureReason = 1; // there, but no sound picture
        return -3;
    }
    return TextureFromPicture(image, t, format, c.mipLevelCount);
}

} // namespace qv
