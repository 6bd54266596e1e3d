/*
 * Keeps a registry in which each distinct combination of textures and flags has one record, and
 * makes a record current for drawing. A look-up builds a temporary key and searches the ordered
 * set by value, creation tries an insert and falls back on the equal record already there, and
 * removal takes a record out of the set before its memory goes. The current and default pointers
 * own nothing, so whatever frees a record has to clear them too.
 */
#include "gfx/material.h"

#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/textures.h"
#include "gfx/vertex_buffers.h"

#include <set>
#include <tuple>

namespace qv {
namespace {

struct MaterialPointerLess {
    bool operator()(const Material* a, const Material* b) const { return MaterialLess(*a, *b); }
};

// The order comes from the fields behind the pointers, so the compared fields of a registered
// material must not change while it is in here.
std::set<Material*, MaterialPointerLess> g_materials;
Material* g_defaultMaterial = nullptr;
Material* g_currentMaterial = nullptr;

void DestroyMaterial(Material* material) {
    // Erasing goes by value, not by address: an unregistered duplicate would take its registered
    // equal out of the set.
    if (!material->notRegistered) g_materials.erase(material);
    if (g_currentMaterial == material) g_currentMaterial = nullptr;
    if (g_defaultMaterial == material) g_defaultMaterial = nullptr;
    delete material;
}

} // namespace

// notRegistered takes no part, so a search key or a duplicate compares equal to the registered
// record.
bool MaterialLess(const Material& a, const Material& b) {
    return std::make_tuple(a.texture, a.environmentTexture, a.modulate2x, a.environmentMapped, a.preLit,
                           a.sphereMapped) < std::make_tuple(b.texture, b.environmentTexture, b.modulate2x,
                                                             b.environmentMapped, b.preLit, b.sphereMapped);
}

// Environment mapping wins over sphere mapping: with both flags set the type follows preLit, 10 or
// 4, and is not 1.
int32_t VertexTypeOfMaterial(const Material& m) {
    if (m.sphereMapped && !m.environmentMapped) return 1;
    return m.preLit ? 10 : 4;
}

Material* CreateMaterial(TextureObject* texture, uint8_t modulate2x, uint8_t environmentMapped,
                         uint8_t preLit, uint8_t sphereMapped, TextureObject* environmentTexture) {
    Material* material =
        new Material{texture, environmentTexture, 0, environmentMapped, preLit, modulate2x, sphereMapped};
    auto [it, inserted] = g_materials.insert(material);
    if (inserted) return material;
    // The insert was refused, so `it` points at the equal record already there; the flag keeps
    // DestroyMaterial from erasing that one.
    material->notRegistered = 1;
    DestroyMaterial(material);
    return *it;
}

Material* FindMaterial(TextureObject* texture, uint8_t modulate2x, uint8_t environmentMapped, uint8_t preLit,
                       uint8_t sphereMapped, TextureObject* environmentTexture) {
    Material key{texture, environmentTexture, 0, environmentMapped, preLit, modulate2x, sphereMapped};
    auto it = g_materials.find(&key);
    return it == g_materials.end() ? nullptr : *it;
}

Material* FindMaterialByTextureName(const char* textureName, uint32_t flags,
                                    TextureObject* environmentTexture) {
    TextureObject* texture = nullptr;
    // No name means the untextured material, while a name that FindTexture does not find gives
    // null.
    if (textureName && textureName[0] != '\0') {
        texture = FindTexture(textureName);
        if (!texture) return nullptr;
    }
    return FindMaterial(texture, flags & 1, (flags >> 1) & 1, (flags >> 2) & 1, (flags >> 3) & 1,
                        environmentTexture);
}

Material* GetTextureMaterial(const char* textureName, uint32_t flags, uint8_t lodBiasClass,
                             TextureObject* environmentTexture) {
    g_textureLoads.failureReason = 0;
    TextureObject* texture = nullptr;
    if (textureName && textureName[0] != '\0') texture = GetOrLoadTexture(textureName, lodBiasClass);
    const uint8_t m2 = flags & 1, env = (flags >> 1) & 1, lit = (flags >> 2) & 1, sphere = (flags >> 3) & 1;
    // A null texture is not refused here, unlike in FindMaterialByTextureName: the result is then
    // the untextured material with these flags.
    if (Material* found = FindMaterial(texture, m2, env, lit, sphere, environmentTexture)) return found;
    return CreateMaterial(texture, m2, env, lit, sphere, environmentTexture);
}

int32_t DeleteMaterialOfTexture(const TextureObject* texture) {
    for (auto it = g_materials.begin(); it != g_materials.end(); ++it) {
        if ((*it)->texture != texture) continue;
        Material* material = *it;
        g_materials.erase(it);
        material->notRegistered = 1;
        DestroyMaterial(material);
        return 1;
    }
    return 0;
}

void FreeAllMaterials(bool recreateDefault) {
    g_currentMaterial = nullptr;
    for (uint32_t stage = 0; stage < kStageCount; ++stage) SetTextureCached(stage, nullptr);
    for (Material* material : g_materials) delete material;
    g_materials.clear();
    g_defaultMaterial = nullptr;
    if (recreateDefault) g_defaultMaterial = CreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
}

size_t MaterialCount() {
    return g_materials.size();
}

Material* DefaultMaterial() {
    return g_defaultMaterial;
}

Material* CurrentMaterial() {
    return g_currentMaterial;
}

void ApplyMaterial(Material* material, uint32_t fvf) {
    SetVertexShaderCached(fvf);
    // The default can be null as well, for instance after FreeAllMaterials(false); stage 0 is then
    // left without a texture.
    if (!material) material = g_defaultMaterial;
    g_currentMaterial = material;
    SetTextureStageStateCached(0, TSS_COLOROP,
                               material && material->modulate2x ? TOP_MODULATE2X : TOP_MODULATE);
    if (material && material->texture) {
        TextureObject::Apply(material->texture, 0);
    } else {
        SetTextureCached(0, nullptr);
        SetRenderStateCached(RS_ALPHATESTENABLE, 0);
    }
}

void ForgetCurrentMaterial() {
    g_currentMaterial = nullptr;
}

} // namespace qv
