// The track materials' textures: each material's texture resolved into the
// engine's material (members of TrackMaterial and TrackMaterialTable,
// gfx/track_materials.h), and the missing ones reported once a load.
#include "core/string_helpers.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/model_materials.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "gfx/track_materials.h"
#include "scene/world_scene.h"
#include "world/surface_kind.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace qv {

namespace {

// The mipmap LOD-bias class of a texture by the surface kind it covers.
constexpr std::array<uint8_t, kSurfaceKindCount> kLodBiasClassOfKind = {3, 2, 2, 2, 2, 2, 1, 1, 1,
                                                                        1, 1, 1, 3, 3, 3, 3, 3};

// Missing textures reported since the world's textures began loading.
std::set<std::string, std::less<>> g_reportedMissing;

// The marker counts only after at least one other character: "treeALPHA" is blended, while the
// bare name "ALPHA" gets no flags. Case does not matter.
uint8_t AlphaFlagsOfName(std::string_view name) {
    constexpr size_t kSuffix = 5;
    if (name.size() <= kSuffix) return 0;
    const std::string_view suffix = name.substr(name.size() - kSuffix);
    for (const char* blended : {"ALPHA", "ALP15", "ALP24"}) {
        if (EqualsNoCase(suffix, blended)) return kMaterialAlphaBlended;
    }
    return EqualsNoCase(suffix, "ATEST") ? kMaterialAlphaTested : 0;
}

} // namespace

// The set outlives a load, so without this a texture still missing at the next load would go
// unreported.
void ForgetMissingTrackTextures() {
    g_reportedMissing.clear();
}

// Flags and material are cleared first, so without an active device the material stays null and
// only the lit colour is worked out.
void TrackMaterial::LoadTexture() {
    alphaFlags = 0;
    material = nullptr;
    // The fixed array may be full with no terminating zero, so the search for the end is bounded
    // by its size.
    const std::string_view name(texture.data(), strnlen(texture.data(), texture.size()));
    if (ActiveDevice()) {
        if (name.empty()) {
            material = g_interfaceMaterials.white ? g_interfaceMaterials.white : DefaultMaterial();
            // White is set before the lit colour below is computed, so an untextured material's
            // lit colour comes out close to its average colour. The flags are kept.
            colour = {255, 255, 255, colour.flags};
        } else if (EqualsNoCase(name, "s_sky") || EqualsNoCase(name, "s_env")) {
            alphaFlags |= kMaterialSkyOrEnvironment;
            material = EqualsNoCase(name, "s_sky") ? g_modelMaterials.skyMaterial : g_modelMaterials.environmentMaterial;
            if (!material) material = DefaultMaterial();
        } else {
            alphaFlags = AlphaFlagsOfName(name);
            const std::string text(name);
            const uint32_t flags = (g_modelMaterials.modulate2x ? 1u : 0u) | 4u; // pre-lit
            // A kind beyond the table takes class 0 instead of reading past its end.
            const uint8_t lodClass = surfaceKind < kSurfaceKindCount ? kLodBiasClassOfKind[surfaceKind] : 0;
            material = GetTextureMaterial(text.c_str(), flags, lodClass, nullptr);
            const bool missing = !material || !material->texture || material->texture == PlaceholderTexture();
            // Lower case makes names that differ only in case count as one. The insertion runs
            // only for a missing texture, so a found one leaves no entry.
            std::string key = text;
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            if (missing && g_reportedMissing.insert(key).second) CheckMaterialTexture(material, text.c_str());
        }
    }
    // Scales one byte by another: 200 and 128 give 25600 >> 8 = 100. Two full channels give 254,
    // so the result fits a byte.
    auto lit = [](uint8_t channel, uint8_t average) {
        return static_cast<uint8_t>((channel * average) >> 8);
    };
    litColour = {lit(colour.red, averageColour.red), lit(colour.green, averageColour.green),
                 lit(colour.blue, averageColour.blue), static_cast<uint8_t>(averageColour.flags & 1)};
}

void TrackMaterialTable::LoadTextures() {
    ForgetMissingTrackTextures();
    for (TrackMaterial& m : materials) m.LoadTexture();
}

} // namespace qv
