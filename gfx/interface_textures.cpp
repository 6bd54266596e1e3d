#include "gfx/interface_textures.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "gfx/material.h"
#include "gfx/messages.h"
#include "gfx/model_materials.h"
#include "gfx/render_engine.h"
#include "gfx/text/text_layers.h"
#include "gfx/textures.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qv {

InterfaceMaterials g_interfaceMaterials;

namespace {

constexpr uint32_t kPlainSide = 16;

// A plain 16 x 16 texture of one grey level, from memory.
TextureObject* CreatePlainTexture(const char* name, uint8_t level) {
    const std::vector<uint8_t> pixels(kPlainSide * kPlainSide * 4, level);
    TextureLoadControls& c = g_textureLoads;
    const uint32_t side = c.preloadedSide;
    const uint8_t* buffer = c.preloadedPixels;
    c.preloadedSide = kPlainSide;
    c.preloadedPixels = pixels.data();
    const std::string file = std::string(name) + ".raw";
    TextureObject* texture = nullptr;
    if (LoadTextureFile(name, file.c_str(), &texture, 0, 0) != 0) {
        LogF("Failed to create : %s", file.c_str());
        texture = nullptr;
    }
    c.preloadedSide = side;
    c.preloadedPixels = buffer;
    return texture;
}

Material* PlainMaterial(TextureObject* texture) { return CreateMaterial(texture, 0, 0, 0, 0, nullptr); }

// A picture of data\pic under the load controls it needs: a largest side (0
// none) and whether it may be kept compressed.
Material* LoadPicture(const char* name, uint8_t lodBiasClass, uint32_t maxRawSide, bool compress,
                      bool modulate2x = false) {
    TextureLoadControls& c = g_textureLoads;
    const uint32_t savedSide = c.maxRawSide;
    const bool savedCompress = c.compressTextures;
    c.maxRawSide = maxRawSide;
    c.compressTextures = savedCompress && compress;
    Material* material = GetTextureMaterial(name, modulate2x ? 1 : 0, lodBiasClass, nullptr);
    CheckMaterialTexture(material, name);
    c.maxRawSide = savedSide;
    c.compressTextures = savedCompress;
    return material;
}

} // namespace

TextureObject* CheckMaterialTexture(const Material* material, const char* name) {
    TextureObject* texture = material ? material->texture : nullptr;
    if (texture && texture != PlaceholderTexture()) return texture;
    const int32_t reason = g_textureLoads.failureReason;
    const char* why = reason == 1 ? msg::TextureInvalid : reason == 2 ? msg::TextureTooBig : msg::TextureCantOpen;
    char line[128];
    std::snprintf(line, sizeof line, "%s : %s", why, name);
    AddSystemLine(line, kColourError);
    return nullptr;
}

void ForgetInterfaceTextures() { g_interfaceMaterials = {}; }

Material* LoadTitleLogoTexture() {
    InterfaceMaterials& m = g_interfaceMaterials;
    if (!m.titleLogo) m.titleLogo = LoadPicture("TovrakALP24", 0, 0, false);
    return m.titleLogo;
}

int32_t LoadInterfaceTextures() {
    ForgetInterfaceTextures();
    if (!ActiveDevice()) return 1;
    if (!BuildFontTextures()) return 0;
    InterfaceMaterials& m = g_interfaceMaterials;
    TextureObject* black = CreatePlainTexture("PLAIN~B", 0);
    TextureObject* grey = CreatePlainTexture("PLAIN~G", 128);
    TextureObject* white = CreatePlainTexture("PLAIN~W", 255);
    m.black = PlainMaterial(black);
    m.grey = PlainMaterial(grey);
    m.white = PlainMaterial(white);
    m.environment = CreateMaterial(nullptr, 0, 1, 0, 0, black);
    m.environmentWhite = CreateMaterial(white, 0, 1, 0, 0, black);

    const bool twice = g_modelMaterials.modulate2x;
    for (size_t n = 0; n < m.leaves.size(); ++n) {
        const std::string name = "LEAF" + std::to_string(n) + "ATEST";
        m.leaves[n] = LoadPicture(name.c_str(), 1, 0, true, twice);
    }
    m.raceLine = LoadPicture("RACELINEALPHA", 3, 0, true);
    m.discSolid = LoadPicture("DISCSOLIDALP24", 1, 256, true);
    m.discDrilled = LoadPicture("DISCDRILLALP24", 1, 256, true);
    m.tyre = LoadPicture("TYRE", 1, 512, true);
    m.logo = LoadPicture("LOGOALPHA", 1, 512, true);
    m.dust = LoadPicture("DUSTALPHA", 1, 0, true);
    m.needleCentre = LoadPicture("NDLCTRALPHA", 0, 0, false);
    m.light = LoadPicture("LIGHTALPHA", 0, 0, false);
    m.start = LoadPicture("STARTALPHA", 0, 0, false);
    m.flags = LoadPicture("QVRFLAGSALPHA", 0, 0, false);
    m.button = LoadPicture("BUTTALPHA", 0, 0, true);
    m.smallButton = LoadPicture("SMLBALPHA", 0, 0, true);
    LoadTitleLogoTexture();
    return 1;
}

} // namespace qv
