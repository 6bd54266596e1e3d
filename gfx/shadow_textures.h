// Shadow textures: once a frame the scene fills up to 32 casters (a light, a
// ground height, a direction, a colour and up to 8 meshes each) and
// RenderShadowTiles draws every caster's meshes in its colour into a square
// tile of one white render target, blurs the target by two halvings and
// copies each tile into its own small texture. Receivers multiply those
// textures onto themselves through BindShadowStage (gfx/mesh.cpp). A caster
// may bring its own texture instead (a projected spot).
//
// Main thread only.
#pragma once

#include "gfx/device.h"
#include "gfx/transforms.h"

#include <array>
#include <cstdint>

namespace qv {

class Mesh;
struct TextureObject;

inline constexpr int32_t kMaxShadowCasters = 32;
inline constexpr int32_t kMaxCasterMeshes = 8;
inline constexpr int32_t kShadowTileTextures = 64;

struct ShadowCaster {
    uint8_t ownTexture = 0; // a projected spot: not rendered into a tile
    uint8_t sizeClass = 0;  // 0 normal, 1 small
    uint8_t meshCount = 0;
    uint8_t fitAll = 0; // fit to every kept position, not the box corners
    float lightX = 0, lightY = 0, lightZ = 0;
    float groundHeight = 0;
    uint8_t red = 0, green = 0, blue = 0, spare = 0;
    float directionX = 0, directionY = 1; // the tile's horizontal axis
    std::array<Mesh*, kMaxCasterMeshes> meshes{};
    std::array<int32_t, kMaxCasterMeshes> drawArguments{}; // the group of each mesh
    Matrix4x4 spotMatrix;
    TextureObject* spotTexture = nullptr;
    float spotAngle = 0; // radians
    Matrix4x4 projection;    // object to clip, drawing into the tile
    Matrix4x4 textureMatrix; // world to texture coordinates (divided by w), for receivers
    TextureObject* tileTexture = nullptr;

    // Ignored when the caster holds 8 meshes.
    void AddMesh(Mesh* mesh, int32_t drawArgument);
};
extern std::array<ShadowCaster, kMaxShadowCasters> g_shadowCasters;
// Receivers use casters 0 to this count - 1.
extern int32_t g_activeShadowCasters;

// 0 none; 1 no target of the needed side; 2 the first target cannot be
// rendered into; 3 a halved target cannot be made; 4 it cannot be rendered
// into; 5 a tile texture cannot be made. Shadows stay off until released.
extern int32_t g_shadowError;

// A tile of the shadow target: its side, the tiles per row of its size and its slot.
struct ShadowTile {
    int32_t side = 0;
    int32_t perRow = 0;
    int32_t slot = 0;
    int32_t n = 0; // the counter of its size before this tile
};
// The next tile of a caster (quarter side `quarter`, the counters of the
// three sizes), by the layout of a big (1024) or normal (512) target.
ShadowTile AllocateShadowTile(int32_t quarter, bool small, bool big, std::array<int32_t, 3>& counters);

// `count` casters (at most 32) with size unit `unit` (32: a 512 target, 64: 1024).
void RenderShadowTiles(int32_t count, int32_t unit);
// The texture format of the shadow targets (the mirror's too): the engine's
// render-target format, else the back buffer's, else X8R8G8B8.
Format ShadowTargetFormat();
// Caster `index`'s texture; none outside the active casters.
TextureObject* GetShadowTexture(int32_t index);
// Destroys the targets and tile textures (no caster keeps one) and clears the error.
void ReleaseShadowTextures();

// Caster n's texture on stage 0 or 1, c80 + 4 x stage = transposed (world x
// its texture matrix), border addressing with a white border.
void BindShadowStage(uint32_t stage, int32_t caster);
// Back to the stage states a frame starts with (after every shadow pass and
// at every scene begin).
void ResetShadowStageStates();
void DestroyShadowTextures();
void ForgetShadowTargets();

} // namespace qv
