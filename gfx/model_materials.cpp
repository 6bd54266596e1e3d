/*
 * Gives model surfaces their materials, loading textures as needed. LoadModelTextures marks the
 * surfaces that the chosen variants use and asks ResolveModelMaterial for each one's material;
 * that handles the special names first, then searches or loads by texture name, and falls back to
 * a default when a texture fails. The switches in g_modelMaterials steer it and must be set before
 * the call. Materials with an environment texture are also kept in a list of plain pointers, so
 * whatever deletes such a material has to take it off the list first, as PurgeSkinsForNewSkin
 * does.
 */
#include "gfx/model_materials.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/messages.h"
#include "gfx/number_plates.h"
#include "gfx/object_model.h"
#include "gfx/render_engine.h"
#include "gfx/skin_use.h"
#include "gfx/textures.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace qv {

ModelMaterialState g_modelMaterials;

namespace {

// Only the first g_environmentCount entries count; later slots may hold old pointers and must not
// be read.
std::array<Material*, kMaxEnvironmentMaterials> g_environmentMaterials{};
int32_t g_environmentCount = 0;
std::set<std::string> g_reportedMissing;

bool NameIs(const char* name, const char* special) { return EqualsNoCase(name, special); }

// A texture that could not be had: the default material, the missing flag, one report per name.
Material* Missing(const char* name, int32_t mode, bool environment) {
    // The flag is raised on every miss, while the message waits for a name new to the set, which
    // ForgetModelMaterials empties.
    g_modelMaterials.missingTexture = true;
    if (g_reportedMissing.insert(name).second) AddSystemLinePair(msg::ModelTextureMissing, name, kColourError);
    return DefaultModelMaterial(mode, environment);
}

Material* Listed(Material* material, bool environment) {
    if (environment && material) AddEnvironmentMaterial(material);
    return material;
}

} // namespace

int32_t AddEnvironmentMaterial(Material* material) {
    return AddUniqueMaterial(g_environmentMaterials, g_environmentCount, material);
}

int32_t EnvironmentMaterialCount() { return g_environmentCount; }

TextureObject* GetEnvironmentTexture() {
    if (!ActiveDevice()) return nullptr;
    if (g_modelMaterials.reflectionTexture) return g_modelMaterials.reflectionTexture;
    return FindTexture("ENV~T"); // the default environment picture of the interface textures, when made
}

// Only skin mode gets an environment-mapped default, and only that one with an environment texture
// joins the list; other modes ignore `environment`.
Material* DefaultModelMaterial(int32_t mode, bool environment) {
    if (mode != kMaterialNodeSkin) return DefaultMaterial();
    if (!environment) return CreateMaterial(nullptr, 0, 1, 0, 0, nullptr);
    Material* skin = CreateMaterial(nullptr, 0, 1, 0, 0, GetEnvironmentTexture());
    AddEnvironmentMaterial(skin);
    return skin;
}

void PurgeSkinsForNewSkin() {
    // Two skins for each player and eight spare, capped by the size of the list; a negative player
    // count is taken as 0.
    const int32_t budget = std::min(2 * std::max(g_modelMaterials.players, 0) + 8, kMaxSkinUseEntries);
    SkinUseList list;
    int32_t count = 0;
    BuildSkinUseList(list, count);
    if (count < budget) return;
    // The extra one makes room for the skin about to load: with a budget of 16 and 18 entries, 3
    // are tried, which leaves 15.
    const int32_t n = count - budget + 1;
    LogF("Must purge %d skin%s", n, n == 1 ? "" : "s");
    // Entries go from the front of the list. One that is in use or has no texture is reported but
    // still uses up its turn, so fewer than n may be deleted.
    for (int32_t i = 0; i < n; ++i) {
        const SkinUseEntry& entry = list[static_cast<size_t>(i)];
        const char* name = entry.name.data();
        if (entry.inUse == kSkinStillInUse) {
            AddSystemLinePair(msg::TextureStillInUse, name, kColourError);
            continue;
        }
        TextureObject* texture = FindTexture(name);
        if (!texture) {
            AddSystemLinePair(msg::ListedTextureMissing, name, kColourError);
            continue;
        }
        // The environment list drops the texture's materials while they still
        // live: the deletion below frees them.
        const auto kept = std::remove_if(g_environmentMaterials.begin(),
                                         g_environmentMaterials.begin() + g_environmentCount,
                                         [&](const Material* m) { return m->texture == texture; });
        g_environmentCount = static_cast<int32_t>(kept - g_environmentMaterials.begin());
        int32_t deleted = 0;
        while (DeleteMaterialOfTexture(texture)) ++deleted;
        // The name is copied because the log line below needs it after the texture is gone.
        const std::string textureName = texture->name;
        TextureObject::Destroy(texture);
        LogF("Deleted %d material%s for %s", deleted, deleted == 1 ? "" : "s", textureName.c_str());
    }
}

// `noGraphics` is true only without a device. `special` is written only for the sky and
// environment names in lit mode and otherwise left as it was, so the caller sets its starting
// value.
ModelMaterial ResolveModelMaterial(const char* name, int32_t mode, bool environment, int32_t plateSlot,
                                   uint8_t* special) {
    if (!ActiveDevice()) return {nullptr, true};
    if (!name) name = "";
    ModelMaterialState& s = g_modelMaterials;
    const uint8_t m2 = s.modulate2x ? 1 : 0;
    // Lit meshes return from this branch whatever happens, so findOnly, the skin state and the
    // plate, mirror and clock names have no effect on them.
    if (mode == kMaterialLitMesh) {
        if (name[0] == '\0') return {DefaultMaterial(), false};
        if (NameIs(name, "s_sky") || NameIs(name, "s_env")) {
            if (special) *special = 1;
            Material* world = NameIs(name, "s_sky") ? s.skyMaterial : s.environmentMaterial;
            return {world ? world : DefaultModelMaterial(kMaterialNodeSkin, false), false};
        }
        TextureObject* texture = FindTexture(name);
        if (!texture && LoadTextureByName(name, &texture, 0) != 0) return {Missing(name, mode, false), false};
        return {CreateMaterial(texture, m2, 0, 1, 0, nullptr), false};
    }
    if (name[0] == '\0') return {DefaultModelMaterial(mode, environment), false};
    // LoadModelTextures passes its `skinMode` as `plateSlot`.
    if (NameIs(name, "s_plate") || NameIs(name, "s_plate_atest")) {
        // The plate texture of the car's slot (`plateSlot` is its texture); a missing one is none.
        return {PlateMaterial(plateSlot, NameIs(name, "s_plate_atest")), false};
    }
    if (NameIs(name, "s_mirr") || IsClockName(name)) {
        // The render targets of the interface textures; before they exist, the default.
        Material* target = GetSpecialMaterial(name, true);
        return {target ? target : DefaultModelMaterial(mode, false), false};
    }
    if (NameIs(name, "s_sky")) return {s.skyMaterial ? s.skyMaterial : DefaultModelMaterial(kMaterialNodeSkin, false), false};
    if (NameIs(name, "s_env")) {
        return {s.environmentMaterial ? s.environmentMaterial : DefaultModelMaterial(kMaterialNodeSkin, false), false};
    }
    TextureObject* environmentTexture = environment ? GetEnvironmentTexture() : nullptr;
    // Follows the mode, not `environment`: in skin mode a surface that keeps its own texture is
    // still marked as mapped, but with a null environment texture, and so gets a different
    // material from a shining one.
    const uint8_t envMapped = mode == kMaterialNodeSkin ? 1 : 0;
    if (s.findOnly) {
        // Bit 0 is the doubling and bit 1 the environment mapping, so a skin with modulate2x asks
        // for 3. A miss here loads nothing and raises the flag without a message.
        Material* found = FindMaterialByTextureName(name, m2 | envMapped << 1, environmentTexture);
        if (!found) {
            s.missingTexture = true;
            return {DefaultModelMaterial(mode, environment), false};
        }
        return {Listed(found, environment), false};
    }
    TextureObject* texture = FindTexture(name);
    if (s.skinState >= 1 && s.skinState <= 3) {
        if (texture) {
            NoteSkinUse(texture);
        } else {
            // Purging comes before the load so that the new skin finds a free place; a texture
            // already loaded needs none and only has its use noted.
            PurgeSkinsForNewSkin();
            // The loader reads this global, so it is set for this one load and put back to 0
            // before the result is tested; the failure return would otherwise leave it on for
            // later textures.
            g_textureLoads.skinMode = s.skinState;
            const int32_t result = LoadTextureByName(name, &texture, 0);
            g_textureLoads.skinMode = 0;
            if (result != 0) return {Missing(name, mode, environment), false};
            NoteSkinUse(texture);
        }
    } else if (!texture && LoadTextureByName(name, &texture, 0) != 0) {
        return {Missing(name, mode, environment), false};
    }
    // An existing material with the same texture, settings and environment texture is shared
    // before a new one is made.
    Material* material = FindMaterial(texture, m2, envMapped, 0, 0, environmentTexture);
    if (!material) material = CreateMaterial(texture, m2, envMapped, 0, 0, environmentTexture);
    return {Listed(material, environment), false};
}

void LoadModelTextures(ObjectModel& model, bool lit, bool skin, int32_t skinMode, uint32_t variantMask) {
    std::vector<uint8_t> used(model.surfaces.size(), 0);
    // Negative or too large surface numbers are passed over, so a mapping may leave either of its
    // surfaces unset.
    auto useSurface = [&](int32_t s) {
        if (s >= 0 && static_cast<size_t>(s) < used.size()) used[static_cast<size_t>(s)] = 1;
    };
    for (const ModelTriangle& t : model.triangles) {
        // The variant wraps at 32 to keep the shift in range: variant 33 tests bit 1 of the mask.
        if (t.lod < 0 || !((variantMask >> (t.variant & 31)) & 1) || t.part >= model.parts.entriesPerGroup) continue;
        // Each group may give the same part another mapping, so the surfaces of all groups are
        // marked, plain and mirrored alike.
        for (int32_t g = 0; g < model.parts.groupCount; ++g) {
            const uint16_t m = model.parts.Entry(g, t.part).mapping;
            if (m >= model.mappings.size()) continue;
            useSurface(model.mappings[m].plainSurface);
            useSurface(model.mappings[m].mirroredSurface);
        }
    }
    const int32_t mode = lit ? kMaterialLitMesh : skin ? kMaterialNodeSkin : kMaterialNode;
    for (size_t s = 0; s < model.surfaces.size(); ++s) {
        ModelSurface& surface = model.surfaces[s];
        // Cleared before the test for use, so an unused surface keeps no pointer from an earlier
        // load.
        surface.material = nullptr;
        if (!used[s]) continue;
        const ModelTextureRef* texture =
            surface.texture < model.textures.size() ? &model.textures[surface.texture] : nullptr;
        const char* name = texture ? texture->name.data() : "";
        // Only the own-texture bit survives; the other flags set below are worked out afresh on
        // each load.
        surface.flags &= kSurfaceOwnTexture;
        bool skinRequest = false;
        if (skin && !(surface.flags & kSurfaceOwnTexture)) {
            if (texture && TextureAlphaClass(*texture) == 1) { // alpha-tested: keeps its own texture
                surface.flags |= kSurfaceOwnTexture;
            } else {
                skinRequest = true;
            }
        }
        if (texture && (texture->flags & kTexturePlainColour)) surface.flags |= kSurfacePlainColour;
        // Does not depend on `skin`: a plain node model also marks the surfaces that could take
        // one later.
        if (mode != kMaterialLitMesh && !(surface.flags & kSurfaceOwnTexture)) surface.flags |= kSurfaceMayTakeSkin;
        const ModelMaterial resolved = ResolveModelMaterial(name, mode, skinRequest, skinMode, &surface.materialByte);
        if (!resolved.noGraphics) surface.material = resolved.material;
    }
    for (ObjectModel& sub : model.subModels) LoadModelTextures(sub, lit, skin, skinMode, variantMask);
}

// Car "abc" and skin "red" give "abc_red". Run it before LoadModelTextures, which looks textures
// up by these names.
void NameSkinTextures(ObjectModel& model, std::string_view car, std::string_view skin) {
    for (ModelTextureRef& texture : model.textures) {
        if (texture.flags & kTexturePlainColour) SetName(texture.name, std::string(car) + "_" + std::string(skin));
    }
    for (ObjectModel& sub : model.subModels) NameSkinTextures(sub, car, skin);
}

void CollectModelMaterials(const ObjectModel& model, std::vector<Material*>& materials,
                           std::vector<TextureObject*>& textures) {
    for (const ModelSurface& surface : model.surfaces) {
        // One entry per surface, nulls and repeats included, so positions follow the surface
        // order, with sub-models after their parent. `textures` holds each texture once.
        materials.push_back(surface.material);
        TextureObject* texture = surface.material ? surface.material->texture : nullptr;
        if (texture && std::find(textures.begin(), textures.end(), texture) == textures.end())
            textures.push_back(texture);
    }
    for (const ObjectModel& sub : model.subModels) CollectModelMaterials(sub, materials, textures);
}

// Drops the list's pointers without touching the materials behind them, and lets missing names be
// reported again.
void ForgetModelMaterials() {
    g_environmentMaterials = {};
    g_environmentCount = 0;
    g_reportedMissing.clear();
    ForgetAllSkins();
}

} // namespace qv
