// Materials: small unique records (texture, environment texture, four flags)
// shared by meshes, batches and models.
//
// The registry keeps one record per distinct value, so equal arguments give
// the same material and callers batch draws by comparing pointers. The
// default material (no texture, pre-lit) exists with the device and after
// every `FreeAllMaterials(true)`. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

struct TextureObject;

struct Material {
    TextureObject* texture = nullptr;
    TextureObject* environmentTexture = nullptr;
    uint8_t notRegistered = 0;
    uint8_t environmentMapped = 0;
    uint8_t preLit = 0;
    uint8_t modulate2x = 0;
    uint8_t sphereMapped = 0;
};

// The registry order.
bool MaterialLess(const Material& a, const Material& b);
// Position/normal/colour vertex type the material's meshes use (1, 4 or 10).
int32_t VertexTypeOfMaterial(const Material& material);

Material* CreateMaterial(TextureObject* texture, uint8_t modulate2x, uint8_t environmentMapped,
                         uint8_t preLit, uint8_t sphereMapped, TextureObject* environmentTexture);
Material* FindMaterial(TextureObject* texture, uint8_t modulate2x, uint8_t environmentMapped, uint8_t preLit,
                       uint8_t sphereMapped, TextureObject* environmentTexture);
// Flags: bit 0 modulate-2x, bit 1 environment-mapped, bit 2 pre-lit, bit 3 sphere-mapped.
Material* FindMaterialByTextureName(const char* textureName, uint32_t flags,
                                    TextureObject* environmentTexture);
Material* GetTextureMaterial(const char* textureName, uint32_t flags, uint8_t lodBiasClass,
                             TextureObject* environmentTexture);
// 1 when the first material of the texture was destroyed.
int32_t DeleteMaterialOfTexture(const TextureObject* texture);
void FreeAllMaterials(bool recreateDefault);
size_t MaterialCount();

Material* DefaultMaterial();
Material* CurrentMaterial();
// Makes the material current with `fvf` as the vertex shader.
void ApplyMaterial(Material* material, uint32_t fvf);
void ForgetCurrentMaterial();

} // namespace qv
