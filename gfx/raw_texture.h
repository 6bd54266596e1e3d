// .raw texture files and the compressed-texture cache.
//
// A .raw file is a headerless square RGB image (red, green, blue per pixel,
// rows from the top) whose side is a power of two from 1 to 4096; an alpha
// plane is a separate file of side x side bytes whose name's last 9
// characters choose the alpha kind and the texture format ("ATEST.raw",
// "ALP15.raw", "ALP24.raw", "ALPHA.raw", "AONLY.raw"; docs/graphics-device.md
// has the table). Loads build every mip level with an alpha-weighted 2 x 2
// reduction; with compression on, the levels are also kept DXT-compressed in
// data\dds\<name>.dds, which later loads read instead of the .raw as long as
// it is sound, square, 16-4096 a side and newer than both planes. The
// character caches use `FillAlphaCell`. Main thread only.
#pragma once

#include "gfx/device.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {

struct TextureObject;

struct RawPlaneInfo {
    int32_t alphaKind = 0;
    bool alphaTest = false;
    int32_t mipLevels = 0; // 1 for "ALP24.raw", else unchanged
};

// The alpha kind of a path by its last 9 characters.
RawPlaneInfo RawAlphaKind(std::string_view path);
Format RawTextureFormat(int32_t alphaKind);
Format RawCompressedFormat(int32_t alphaKind);
// The colour plane that goes with an alpha plane's path.
std::string RawColourPlanePath(std::string_view path);

// Reads a .raw (and its alpha plane) into side x side RGBA pixels, halved by
// `half` (sides above 16) and to the maximum texture size. 0, or -1 with the
// load-failure reason set (1 bad size, 2 above the maximum .raw side).
int32_t ReadRawFile(std::vector<uint8_t>& pixels, std::string_view path, uint32_t& side, int32_t& alphaKind,
                    bool& alphaTest, uint32_t maxSide, bool half, std::array<uint8_t, 3>& average);
// Halves a square image in place by the rule of its alpha kind.
void ReduceTexels2x2(uint8_t* pixels, uint32_t side, int32_t alphaKind);
// 0, -1 (unreadable or refused .raw) or -4 (texture creation failed).
int32_t LoadRawTexture(const char* name, const char* path, TextureObject& texture);
// Writes `levelCount` levels of a side x side alpha picture into the cell at
// (column, row) of an A4R4G4B4 texture, white with the alpha's top bits.
void FillAlphaCell(TextureObject& texture, const uint8_t* rgba, uint32_t side, uint32_t column, uint32_t row,
                   uint32_t levelCount);

} // namespace qv
