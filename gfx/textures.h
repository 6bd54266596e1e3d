// Textures: every texture of the program is a named `TextureObject` in one
// registry, found by case-insensitive name and shared.
//
// Textures come from files (.raw with alpha planes, JPEG, DDS; see
// gfx/raw_texture.h and docs/graphics-device.md), are created empty (render
// targets, tiles) or filled from memory by other code. Binding goes through
// `SetTextureCached`, which skips an unchanged texture and sends the mipmap
// LOD bias of the texture's class only when the class changed on that stage.
// Around a device reset the default-pool textures (render targets) are
// released and recreated empty. Without a device (engine state below 2) the
// records still exist, without device textures. Main thread only.
#pragma once

#include "gfx/device.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr size_t kTextureNameLength = 34;

enum TextureFlags : uint8_t { TEXTURE_RENDER_TARGET = 1, TEXTURE_LOST = 2 };

struct TextureObject {
    TextureHandle texture;
    Format format = FMT_UNKNOWN;
    Pool pool = POOL_MANAGED;
    uint32_t width = 0;
    uint32_t height = 0;
    std::array<uint8_t, 4> averageColour{}; // red, green, blue, spare
    uint8_t alphaRef = 0;
    uint8_t flags = 0;
    uint8_t lodBiasClass = 0;
    uint16_t textureId = 0;
    int8_t mipLevels = 0;
    std::string sourcePath;
    std::string name;

    // Binds the texture (or none); on stage 0 also its alpha test.
    static void Apply(TextureObject* texture, uint32_t stage);
    // Unbinds it, removes it from the registry and releases its device texture.
    static void Destroy(TextureObject* texture);
    static void ReleaseDeviceTexture(TextureObject* texture);
};

// Load controls other code sets around its loads.
struct TextureLoadControls {
    int32_t failureReason = 0; // 1 bad .raw size, 2 .raw too large
    int32_t skinMode = 0;      // 0..4
    bool compressTextures = true;
    int32_t mipLevelCount = 0; // 0: a whole chain
    uint32_t maxRawSide = 0;   // 0: no limit
    uint32_t preloadedSide = 0;
    const uint8_t* preloadedPixels = nullptr; // RGBA
    const uint8_t* downloadedImage = nullptr; // a skin image in memory (JPEG)
    size_t downloadedImageSize = 0;
    bool rawAs32Bit = false;
    bool deviceCompression = true; // DXT1 and DXT3 supported
    uint32_t maxTextureSize = 4096;
    std::array<float, 4> lodBias{-1.0f, -2.0f, -3.0f, -4.0f};
    int32_t compressedWritten = 0;
};
extern TextureLoadControls g_textureLoads;

TextureObject* FindTexture(const char* name);
size_t TextureCount();
// 0 or -1. A record of that name is reused (its device texture released first).
int32_t CreateNamedTexture(const char* name, uint32_t width, uint32_t height, Format format,
                           TextureObject** out, bool renderTarget, uint8_t lodBiasClass, int32_t mipLevels,
                           uint16_t textureId);
// 0; -1 empty path or unreadable .raw; -2 file missing; -3 load or save failed;
// -4 .raw texture creation failed.
int32_t LoadTextureFile(const char* name, const char* path, TextureObject** out, uint8_t lodBiasClass,
                        uint16_t textureId);
// As LoadTextureFile, with the path from the skin mode; on failure `out` is
// the placeholder. A name that is no plain file name of at most 34
// characters is refused (-2).
int32_t LoadTextureByName(const char* name, TextureObject** out, uint8_t lodBiasClass);
TextureObject* GetOrLoadTexture(const char* name, uint8_t lodBiasClass);
TextureObject* PlaceholderTexture();

void SetTextureCached(uint32_t stage, TextureObject* texture);
uint64_t GetTextureMemoryTotal();
uint16_t NextTextureId();
void FreeAllTextures(bool recreatePlaceholder);
void ReleaseDefaultPoolTextures();
int32_t RecreateLostTextures();
// The next binding of each stage sends the LOD bias again.
void ForgetAppliedLodBiasClasses();
void ForgetStageBindings();

} // namespace qv
