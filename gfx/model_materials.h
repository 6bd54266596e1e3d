// Model materials: a model's texture name turned into a drawing material.
// Names beginning "s_" are surfaces the engine makes itself (plates, mirror,
// clocks, sky, environment); other names are loaded by name through the
// checked load (a refused or missing name is a missing texture: the default
// material, reported once), or only looked up in find-only mode. Car skins
// are kept within a budget: the oldest skins not drawn this frame are purged
// before a new one loads.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {

struct Material;
struct ObjectModel;
struct TextureObject;

// Material modes.
inline constexpr int32_t kMaterialLitMesh = 0;  // pre-lit world meshes
inline constexpr int32_t kMaterialNode = 1;     // lit model nodes
inline constexpr int32_t kMaterialNodeSkin = 2; // lit model nodes that may take a skin

inline constexpr int32_t kMaxEnvironmentMaterials = 24;

// The result of a resolution: a material (null for a missing plate
// material), or no material at all because the program runs without 3D graphics.
struct ModelMaterial {
    Material* material = nullptr;
    bool noGraphics = false;
};

// Set around a car's texture resolution.
struct ModelMaterialState {
    int32_t skinState = 0;        // 0 none, 1-3 the skin folder (normal, first and second download folder)
    bool findOnly = false;        // look up loaded materials only
    bool missingTexture = false;  // set by a find-only miss or a missing texture
    int32_t players = 0;          // the race's (app/ tells): skin budget 2 x players + 8, at most 68
    bool modulate2x = false;      // the engine lights with doubled modulation
    Material* skyMaterial = nullptr;         // the loaded world's, else the default
    Material* environmentMaterial = nullptr; // the loaded world's "s_env", else the default
    TextureObject* reflectionTexture = nullptr; // the loaded world's reflection map
};
extern ModelMaterialState g_modelMaterials;

ModelMaterial ResolveModelMaterial(const char* textureName, int32_t mode, bool environment, int32_t plateSlot,
                                   uint8_t* special);
// Mode 0 or 1: the plain material; mode 2 the plain environment-mapped one,
// or with `environment` the skins' environment material (listed).
Material* DefaultModelMaterial(int32_t mode, bool environment);
TextureObject* GetEnvironmentTexture();
// The material's index in the environment-mapped list, appended when absent; -1 when the list is full.
int32_t AddEnvironmentMaterial(Material* material);
int32_t EnvironmentMaterialCount();
// The index of `material` in the first `count` entries, appended when absent.
template <size_t N> int32_t AddUniqueMaterial(std::array<Material*, N>& list, int32_t& count, Material* material) {
    for (int32_t i = 0; i < count; ++i) {
        if (list[static_cast<size_t>(i)] == material) return i;
    }
    if (count >= static_cast<int32_t>(N)) return -1;
    list[static_cast<size_t>(count)] = material;
    return count++;
}
// Resolves the materials of the surfaces the model's triangles of the
// variants in `variantMask` use (through their parts' mappings, both sides),
// and its sub-models' the same way; other surfaces get none. `lit` resolves
// for lit meshes, else for model nodes, which with `skin` may take skins on
// the surfaces that do not keep their own texture ("ATEST" names keep theirs).
// `skinMode` is handed on as the plate slot. Without graphics nothing is resolved.
void LoadModelTextures(ObjectModel& model, bool lit, bool skin, int32_t skinMode, uint32_t variantMask);
// Names every texture of the model and its sub-models that is named after
// the car (kTexturePlainColour) "<car>_<skin>", as the skin files are named.
void NameSkinTextures(ObjectModel& model, std::string_view car, std::string_view skin);
// Appends the material of every surface of the model, then of each
// sub-model depth first, to `materials`, and each distinct texture among
// them to `textures`.
void CollectModelMaterials(const ObjectModel& model, std::vector<Material*>& materials,
                           std::vector<TextureObject*>& textures);
// The skin budget's purge before a new skin loads (see above).
void PurgeSkinsForNewSkin();
// Forgets the environment list and the names reported missing (the materials went with the device).
void ForgetModelMaterials();

} // namespace qv
