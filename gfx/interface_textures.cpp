/*
 * Fills one shared set of materials, `g_interfaceMaterials`, and hands some of them out by surface
 * name. Loading forgets the old set first, then makes the fonts, plain colours, pictures and the
 * two render targets in turn, so a pointer is null until its step has run. Pictures and pixel
 * textures pass their settings through the shared `g_textureLoads`, which the helpers change for
 * one load and then put back. A rebuild is only noted when asked for; `RebuildPendingTextures`
 * later releases what was made for the old display and runs the whole load again.
 */
#include "gfx/interface_textures.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "gfx/background_picture.h"
#include "gfx/material.h"
#include "gfx/messages.h"
#include "gfx/model_materials.h"
#include "gfx/number_plates.h"
#include "gfx/render_engine.h"
#include "gfx/shadow_textures.h"
#include "gfx/text/character_caches.h"
#include "gfx/text/text_layers.h"
#include "gfx/textures.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

InterfaceMaterials g_interfaceMaterials;

namespace {

constexpr uint32_t kPlainSide = 16;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// Asked for by a display change and the like; carried out before the next frame.
bool g_rebuildRequest = false;

// A plain 16 x 16 texture of one grey level, from memory.
TextureObject* CreatePlainTexture(const char* name, uint8_t level) {
    // All four bytes of a pixel get the level, alpha included: 16 x 16 x 4 = 1024 equal bytes, so
    // the black pixels carry alpha 0 and the white ones 255.
    const std::vector<uint8_t> pixels(kPlainSide * kPlainSide * 4, level);
    return CreateTextureFromPixels(name, kPlainSide, pixels.data());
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
    // A picture can refuse compression but not force it: with the shared setting off, the result
    // is off whatever `compress` says.
    c.compressTextures = savedCompress && compress;
    Material* material = GetTextureMaterial(name, modulate2x ? 1 : 0, lodBiasClass, nullptr);
    // Called for its message alone, and before another load can change the shared failure reason.
    // The material is returned even when its texture did not load.
    CheckMaterialTexture(material, name);
    c.maxRawSide = savedSide;
    c.compressTextures = savedCompress;
    return material;
}

// A render target the scene draws into, made when missing, and its material.
Material* TargetMaterial(const char* name, uint32_t side, Format format, uint8_t modulate2x) {
    // A target of this name that still exists is used again, so a repeated load does not make a
    // second one.
    TextureObject* texture = FindTexture(name);
    if (!texture && CreateNamedTexture(name, side, side, format, &texture, true, 1, 1, NextTextureId()) != 0) {
        LogF("Failed to create : %s", name);
        return nullptr;
    }
    return CreateMaterial(texture, modulate2x, 0, 0, 0, nullptr);
}

} // namespace

TextureObject* CreateTextureFromPixels(const char* name, uint32_t side, const uint8_t* rgba) {
    // The side and pixels reach the loader through the shared controls. Both are put back on
    // failure too: the caller may free its pixels after the call, and a later load must not find
    // the old pointer.
    TextureLoadControls& c = g_textureLoads;
    const uint32_t savedSide = c.preloadedSide;
    const uint8_t* savedPixels = c.preloadedPixels;
    c.preloadedSide = side;
    c.preloadedPixels = rgba;
    const std::string file = std::string(name) + ".raw";
    TextureObject* texture = nullptr;
    if (LoadTextureFile(name, file.c_str(), &texture, 0, 0) != 0) {
        LogF("Failed to create : %s", file.c_str());
        texture = nullptr;
    }
    c.preloadedSide = savedSide;
    c.preloadedPixels = savedPixels;
    return texture;
}

TextureObject* CheckMaterialTexture(const Material* material, const char* name) {
    TextureObject* texture = material ? material->texture : nullptr;
    // The placeholder counts as a failed load, so the caller gets null and the user a message.
    if (texture && texture != PlaceholderTexture()) return texture;
    const int32_t reason = g_textureLoads.failureReason;
    // Any reason other than 1 or 2 is told as a file that cannot be opened.
    const char* why = reason == 1 ? msg::TextureInvalid : reason == 2 ? msg::TextureTooBig : msg::TextureCantOpen;
    char line[128];
    std::snprintf(line, sizeof line, "%s : %s", why, name);
    AddSystemLine(line, kColourError);
    return nullptr;
}

void ForgetInterfaceTextures() {
    // Only the pointers are dropped here; no texture or material is destroyed by this assignment.
    g_interfaceMaterials = {};
    ForgetBackgroundPicture();
}

// A dashboard name must be longer than the prefix: "s_clock_" alone has 8 characters and is
// refused, "s_clock_a" has 9 and is accepted.
bool IsClockName(std::string_view name) {
    constexpr size_t kDashboardPrefix = 8; // "s_clock_"
    return EqualsNoCase(name, "s_clock") || EqualsNoCase(name, "s_clock_white") ||
           (name.size() > kDashboardPrefix && EqualsNoCase(name.substr(0, kDashboardPrefix), "s_clock_"));
}

Material* GetSpecialMaterial(const char* name, bool platesAllowed) {
    // A null name becomes an empty one, which matches none of the names below.
    const std::string_view n = name ? name : "";
    if (EqualsNoCase(n, "s_mirr")) return g_interfaceMaterials.mirror;
    if (IsClockName(n)) return g_interfaceMaterials.clocks;
    if (platesAllowed && EqualsNoCase(n, "s_plate")) return PlateMaterial(0, false);
    if (platesAllowed && EqualsNoCase(n, "s_plate_atest")) return PlateMaterial(0, true);
    return nullptr;
}

void ClearTextureTarget(const Material* material, uint32_t colour) {
    // The end call belongs to a begin that succeeded, so a refused target returns before it.
    if (!material || !BeginRenderToTexture(material->texture, false)) return;
    ClearRenderTarget(colour, CLEAR_TARGET);
    EndRenderToTexture();
}

void PrepareSpecialTargets() {
    if (!ActiveDevice()) return;
    ClearTextureTarget(g_interfaceMaterials.mirror, kOpaqueBlack);
    ClearTextureTarget(g_interfaceMaterials.clocks, kOpaqueBlack);
    // Plates that took new texts, before anything draws them.
    RenderNumberPlates();
}

void RequestTextureRebuild() { g_rebuildRequest = true; }

bool TextureRebuildPending() { return g_rebuildRequest; }

int32_t RebuildPendingTextures() {
    if (!g_rebuildRequest) return 1;
    // Cleared before the work starts, so a request made during the load stays for the next call. A
    // load that fails is not tried again until someone asks.
    g_rebuildRequest = false;
    // The shadow targets suit the old display; the next shadowed frame makes them anew.
    ReleaseShadowTextures();
    // So do the double-byte characters' cells: they are drawn again when next met.
    ReleaseCharacterCacheTextures();
    DiscardCharacterCaches();
    return LoadInterfaceTextures();
}

Material* LoadTitleLogoTexture() {
    InterfaceMaterials& m = g_interfaceMaterials;
    // Only a null pointer leads to a load, so repeated calls return the same material until the
    // set is forgotten.
    if (!m.titleLogo) m.titleLogo = LoadPicture("TovrakALP24", 0, 0, false);
    return m.titleLogo;
}

int32_t LoadInterfaceTextures() {
    // The old pointers go before any early return, so without a device or fonts the set holds
    // nulls and not materials of the earlier load.
    ForgetNumberPlates();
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

    // The leaves and the clocks follow the engine's doubled modulation; the other pictures and the
    // mirror do not.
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
    ReloadBackgroundPicture();

    m.mirror = TargetMaterial("MIRROR~T", 512, ShadowTargetFormat(), 0);
    m.clocks = TargetMaterial("CLOCKS~T", 256, FMT_R5G6B5, twice ? 1 : 0);
    // Cleared at once, so the targets hold opaque black even if they are used before the first
    // `PrepareSpecialTargets`. One that could not be made is null and is passed over.
    ClearTextureTarget(m.mirror, kOpaqueBlack);
    ClearTextureTarget(m.clocks, kOpaqueBlack);
    return 1;
}

} // namespace qv
