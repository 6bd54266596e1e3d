// Texture levels from pictures: packing RGBA pixels into the device formats
// (16-bit little-endian, 32-bit as B, G, R, A, L8 as Rec. 601 luminance, DXT
// through platform/dds.h), JPEG and DDS files into textures, and the 2 x 2
// box reduction of JPEG mip chains. docs/graphics-device.md names the byte
// layouts. Main thread only.
#pragma once

#include "gfx/device.h"
#include "platform/dds.h"
#include "platform/image.h"

#include <cstdint>
#include <vector>

namespace qv {

struct TextureObject;

// Alpha kinds of .raw files (gfx/raw_texture.h); 0 none.
enum RawAlphaKindValue : int32_t {
    RAW_ALPHA_NONE = 0,
    RAW_ALPHA_1BIT = 1,
    RAW_ALPHA_4BIT = 4,
    RAW_ALPHA_8BIT = 8,
    RAW_ALPHA_ONLY = 32,
};

// Packs `count` RGBA pixels into `format` (not a block format).
void PackRgbaPixels(const uint8_t* rgba, uint32_t count, Format format, int32_t alphaKind, uint8_t* out);
// Writes one level from RGBA pixels (DXT formats compressed with range fit).
// False when the level cannot be locked.
bool UploadRgbaLevel(TextureObject& texture, uint32_t level, const uint8_t* rgba, uint32_t width,
                     uint32_t height, int32_t alphaKind);
// Halves an RGBA picture by 2 x 2 box averages (a side of 1 stays 1).
void ReduceRgbaBox(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);

// A new device texture of `format` from a DDS picture, leaving out its first
// `skipLevels` levels and keeping at most `maxLevels` (0 all). DXT pictures
// are decompressed for an uncompressed `format`. 0, or -3.
int32_t CreateTextureFromDds(const platform::DdsImage& image, TextureObject& texture, Format format,
                             uint32_t skipLevels, uint32_t maxLevels);
platform::DdsFormat DdsFormatOf(Format format);
// A picture as a DXT1 DDS picture without a device: power-of-two sides within
// the maximum texture size, range-fit blocks and a full box-reduced chain
// down to 1 x 1.
platform::DdsImage Dxt1DdsFromPicture(const platform::Image& image);

// Loads a picture other than .raw into the record (Part of LoadTextureFile):
// the downloaded image, a .dds, a .jbw (the .jpg as L8) or a JPEG.
int32_t LoadImageTexture(const char* path, TextureObject& texture);

} // namespace qv
