/*
 * Projects each caster's meshes from its light onto the ground, draws them into tiles of one
 * shared target, shrinks that target to blur it and copies the tiles into textures of their own.
 * RenderShadowTiles runs this chain over g_shadowCasters, which must be filled beforehand;
 * BindShadowStage then gives a receiver the caster's texture and matrix. Tiles are allocated
 * twice, for drawing and for copying, and both runs must see the same casters in the same order.
 * An error is kept in g_shadowError and stops later calls until ReleaseShadowTextures clears it.
 */
#include "gfx/shadow_textures.h"

#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

std::array<ShadowCaster, kMaxShadowCasters> g_shadowCasters;
int32_t g_activeShadowCasters = 0;
int32_t g_shadowError = 0;

namespace {

// All the sides the halvings pass through: 1024 goes to 512 and 256, and 512 goes to 256 and 128.
constexpr int32_t kTargetSides[4] = {1024, 512, 256, 128};
std::array<TextureObject*, 4> g_targets{};
std::array<TextureObject*, kShadowTileTextures> g_tiles{};

// The casters' tiles are gone with the tile textures: a caster drawn before
// the next tile rendering binds no texture rather than a freed one.
void ForgetCasterTiles() {
    // Recognises tiles by looking them up in g_tiles, so it must run before that array is emptied.
    // A spot's own texture is not in there and stays bound to its caster.
    for (ShadowCaster& c : g_shadowCasters) {
        if (std::find(g_tiles.begin(), g_tiles.end(), c.tileTexture) != g_tiles.end()) c.tileTexture = nullptr;
    }
}

// The shadow target of `side` (made on first use); none for other sides or when it cannot be made.
TextureObject* ShadowTarget(int32_t side) {
    for (int i = 0; i < 4; ++i) {
        if (kTargetSides[i] != side) continue;
        if (!g_targets[static_cast<size_t>(i)]) {
            char name[24];
            std::snprintf(name, sizeof name, "0~SHTX%d", side);
            TextureObject* made = nullptr;
            if (CreateNamedTexture(name, static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                                   ShadowTargetFormat(), &made, true, 1, 1, NextTextureId()) != 0)
                return nullptr;
            g_targets[static_cast<size_t>(i)] = made;
        }
        return g_targets[static_cast<size_t>(i)];
    }
    return nullptr;
}

// The tile's texture slot by its final side.
int32_t TileTextureSlot(const ShadowTile& tile) {
    // Sides of 64, 32 and 16 take slots 0 to 7, 8 to 31 and 32 to 63. The ranges cannot collide:
    // at most 8 tiles have side 64, at most 24 have side 32, and at most 32 have side 16.
    if (tile.side >= 64) return tile.n;
    if (tile.side == 32) return 8 + tile.n;
    return 32 + tile.n;
}

// x' = x - z Lx, y' = y - z Ly, z' = 0.5 - 0.5 z, w' = 1 - z: a point of the
// light frame seen from the light (at height 1) on the ground plane z = 0.
Matrix4x4 LightPerspective(float lx, float ly) {
    // With the light at (2, 0, 1), the point (0, 0, 0.5) gives x' = -1 and w' = 0.5, so its shadow
    // falls at x = -2. z' / w' is 0.5 for every point below the light, so depth clips none of
    // them.
    Matrix4x4 p;
    p.m[2][0] = -lx;
    p.m[2][1] = -ly;
    p.m[2][2] = -0.5f;
    p.m[2][3] = -1.0f;
    p.m[3][2] = 0.5f;
    p.m[3][3] = 1.0f;
    return p;
}

// Texture coordinates from clip coordinates: x and y scaled by (0.5, flipY)
// and moved by half of w, so that the receiver's division by w lands in 0..1.
Matrix4x4 TextureFromClip(const Matrix4x4& projection, float flipY) {
    Matrix4x4 t = projection;
    for (auto& row : t.m) {
        row[0] = row[0] * 0.5f + row[3] * 0.5f;
        // With flipY -0.5, y / w = 1 becomes 0 and -1 becomes 1, because texture rows count
        // downward from the top of the target. With 0.5 the y direction is kept.
        row[1] = row[1] * flipY + row[3] * 0.5f;
    }
    return t;
}

// Takes world points into the spot's frame and makes w = z / tan(angle), so the picture widens
// with distance. At 45 degrees the tangent is 1 and the picture's edges lie at |x| = z.
void SpotProjection(ShadowCaster& c) {
    Matrix4x4 inverse = c.spotMatrix;
    if (!inverse.Invert()) inverse.SetIdentity();
    Matrix4x4 lens;
    const float t = std::tan(c.spotAngle);
    lens.m[2][3] = t != 0 ? 1.0f / t : 0.0f;
    lens.m[3][3] = 0.0f;
    inverse.Multiply(c.projection, lens);
    c.textureMatrix = TextureFromClip(c.projection, 0.5f);
    // From here a spot looks like any other caster to GetShadowTexture and BindShadowStage.
    c.tileTexture = c.spotTexture;
}

// The caster's projection fitted to its meshes from the light, with a margin of two texels of a tile of side `final`.
void FitProjection(ShadowCaster& c, int32_t final) {
    if (c.meshCount == 0 || !c.meshes[0]) return;
    float dx = c.directionX, dy = c.directionY;
    const float d2 = dx * dx + dy * dy;
    // A direction no longer than 0.01 cannot be normalised reliably, so a fixed axis replaces it.
    if (d2 <= 0.0001f) {
        dx = 0;
        dy = 1;
    } else {
        const float d = std::sqrt(d2);
        dx /= d;
        dy /= d;
    }
    // The height of the light above the ground becomes the frame's unit of z, which
    // LightPerspective relies on. With the ground at 2 and the light at 12, h is 10, the light
    // lands at z = 1 and a point at height 7 at z = 0.5. The origin is the first mesh's position,
    // dropped to the ground.
    const float h = c.lightZ - c.groundHeight;
    const Matrix4x4& firstWorld = c.meshes[0]->world;
    Matrix4x4 frame;
    frame.m[0][0] = dx, frame.m[0][1] = dy, frame.m[0][2] = 0;
    frame.m[1][0] = dy, frame.m[1][1] = -dx, frame.m[1][2] = 0;
    frame.m[2][0] = 0, frame.m[2][1] = 0, frame.m[2][2] = h != 0 ? h : 1.0f;
    frame.m[3][0] = firstWorld.m[3][0], frame.m[3][1] = firstWorld.m[3][1], frame.m[3][2] = c.groundHeight;
    Matrix4x4 inverse;
    if (!frame.InvertInto(inverse)) inverse.SetIdentity();
    const Vec4f light = TransformPoint({c.lightX, c.lightY, c.lightZ}, inverse);
    // Starting at 0 keeps the frame's origin inside the fitted area, whatever the meshes cover.
    float uMin = 0, uMax = 0, vMin = 0, vMax = 0;
    for (int32_t k = 0; k < c.meshCount; ++k) {
        const Mesh* mesh = c.meshes[static_cast<size_t>(k)];
        if (!mesh || mesh->keptPositions.empty()) continue;
        Matrix4x4 toLight;
        mesh->world.Multiply(toLight, inverse);
        const size_t count = c.fitAll ? mesh->keptPositions.size() : std::min<size_t>(8, mesh->keptPositions.size());
        for (size_t i = 0; i < count; ++i) {
            const Vec4f p = TransformPoint(mesh->keptPositions[i], toLight);
            const float w = 1 - p.z;
            // A point level with the light casts no shadow on the ground, and dividing by its w
            // would blow up the bounds.
            if (std::fabs(w) < 1e-6f) continue;
            const float u = (p.x - p.z * light.x) / w;
            const float v = (p.y - p.z * light.y) / w;
            uMin = std::min(uMin, u), uMax = std::max(uMax, u);
            vMin = std::min(vMin, v), vMax = std::max(vMax, v);
        }
    }
    // Clip space is 2 wide, so this is one texel of the final tile at each edge: 2 / 64 = 0.03125.
    // The blur averages a block of drawn pixels into that texel, and the margin keeps it white.
    const float margin = 2.0f / static_cast<float>(std::max(final, 1));
    const float su = uMax > uMin ? (2 - 2 * margin) / (uMax - uMin) : 1.0f;
    const float sv = vMax > vMin ? (2 - 2 * margin) / (vMax - vMin) : 1.0f;
    Matrix4x4 fit;
    fit.m[0][0] = su;
    fit.m[1][1] = sv;
    // The offset sits in the w row, so it survives the division by w. For u from -1 to 3 and a
    // margin of 0.03125, su is 0.484375 and the offset -0.484375, which puts the ends at -0.96875
    // and 0.96875.
    fit.m[3][0] = -1 + margin - uMin * su;
    fit.m[3][1] = -1 + margin - vMin * sv;
    Matrix4x4 step;
    inverse.Multiply(step, LightPerspective(light.x, light.y));
    step.Multiply(c.projection, fit);
    c.textureMatrix = TextureFromClip(c.projection, -0.5f);
}

// A quad over the whole target of side `side` in its pixels (not the game's
// screen mapping), sampling `source` between each 2 x 2 block of texels: a box filter.
void HalvedQuad(TextureObject* source, int32_t side) {
    Material* material = CreateMaterial(source, 0, 0, 1, 0, nullptr);
    BeginBatch2D(material);
    const float edge = static_cast<float>(side) - 0.5f;
    // Pixel centres lie on whole numbers, so starting at -0.5 makes the quad cover the pixels
    // exactly. When halving 512 to 256, pixel 0 then samples at 1/512, the corner shared by the
    // first four source texels.
    const int32_t a = PushScreenVertex(-0.5f, -0.5f, 0, 0, 0xFFFFFFFF);
    const int32_t b = PushScreenVertex(edge, -0.5f, 1, 0, 0xFFFFFFFF);
    const int32_t c = PushScreenVertex(edge, edge, 1, 1, 0xFFFFFFFF);
    const int32_t d = PushScreenVertex(-0.5f, edge, 0, 1, 0xFFFFFFFF);
    PushQuad2D(a, b, c, d);
    FlushBatch2D();
}

} // namespace

// Only the pointer is kept, so the mesh must live until RenderShadowTiles has drawn it. Entry k of
// both arrays belongs together.
void ShadowCaster::AddMesh(Mesh* mesh, int32_t drawArgument) {
    if (meshCount >= kMaxCasterMeshes) return;
    meshes[meshCount] = mesh;
    drawArguments[meshCount] = drawArgument;
    ++meshCount;
}

// Sizes and places all scale with `quarter`, so 256 for drawing and 64 for copying give the same
// slots at a quarter of the scale. `counters` must start at zero for each run. The pixel figures
// below are those of the drawing run.
ShadowTile AllocateShadowTile(int32_t quarter, bool small, bool big, std::array<int32_t, 3>& counters) {
    ShadowTile tile;
    int32_t counter = 0;
    if (big && small) {
        // 64-pixel tiles, 16 per row: slot 224 starts row 14 at y = 896, and 32 tiles fill the
        // last two rows of 1024.
        tile = {quarter / 4, 16, 224, 0};
        counter = 0;
    } else if (big && counters[2] < 8) {
        // Eight 256-pixel tiles fill the upper half of the big target.
        tile = {quarter, 4, 0, 0};
        counter = 2;
    } else if (big) {
        // 128-pixel tiles for the normal casters after the first eight. Slot 32 starts at y = 512,
        // and the 24 that can remain end at 896, where the small tiles begin.
        tile = {quarter / 2, 8, 32, 0};
        counter = 1;
    } else if (!small && counters[1] < 8) {
        tile = {quarter, 4, 0, 0};
        counter = 1;
    } else {
        // In a 512 target small casters and the normal ones beyond eight share this counter.
        // 64-pixel tiles start at y = 256, and 32 of them fill the lower half.
        tile = {quarter / 2, 8, 32, 0};
        counter = 0;
    }
    tile.n = counters[static_cast<size_t>(counter)]++;
    tile.slot += tile.n;
    return tile;
}

void RenderShadowTiles(int32_t count, int32_t unit) {
    if (g_shadowError != 0) {
        g_activeShadowCasters = 0;
        return;
    }
    count = std::clamp(count, 0, kMaxShadowCasters);
    for (int32_t i = 0; i < count; ++i) {
        ShadowCaster& c = g_shadowCasters[static_cast<size_t>(i)];
        // Last frame's texture is dropped first, so a caster that gets no tile this time shows no
        // old shadow.
        c.tileTexture = nullptr;
        if (c.ownTexture) SpotProjection(c);
    }
    const int32_t side = 16 * unit;
    const bool big = unit > 63;
    TextureObject* target = ShadowTarget(side);
    if (!target) {
        g_shadowError = 1;
        g_activeShadowCasters = 0;
        return;
    }
    g_activeShadowCasters = count;
    const Viewport saved = g_renderEngine.viewport;
    int32_t error = 0;
    TextureObject* reduced = target;
    if (!BeginRenderToTexture(target, false)) {
        error = 2;
    } else {
        SetFogMode(0);
        BeginSceneFrame();
        // Receivers multiply by the texture, so white means no shadow.
        ClearRenderTarget(0xFFFFFFFF, CLEAR_TARGET);
        SetRenderStateCached(RS_ZENABLE, 0);
        // The light's frame mirrors the meshes, which turns their winding round; drawing both
        // faces makes that irrelevant.
        SetRenderStateCached(RS_CULLMODE, CULL_NONE);
        // The casters draw untextured, in their colour (c84).
        SetTextureCached(0, nullptr);
        std::array<int32_t, 3> counters{};
        for (int32_t i = 0; i < count; ++i) {
            ShadowCaster& c = g_shadowCasters[static_cast<size_t>(i)];
            if (c.ownTexture) continue;
            const ShadowTile tile = AllocateShadowTile(side / 4, c.sizeClass == 1, big, counters);
            // The viewport confines each caster to its tile. With side 128 and 8 per row, slot 37
            // is column 5 of row 4, at (640, 512).
            SetViewportRect(static_cast<uint32_t>(tile.side * (tile.slot % tile.perRow)),
                            static_cast<uint32_t>(tile.side * (tile.slot / tile.perRow)),
                            static_cast<uint32_t>(tile.side), static_cast<uint32_t>(tile.side));
            // Two halvings leave a quarter of the drawn side, so the margin is measured in final
            // texels.
            FitProjection(c, tile.side / 4);
            const float colour[4] = {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1.0f};
            if (Device* device = ActiveDevice()) device->SetVertexShaderConstant(84, colour, 1);
            for (int32_t k = 0; k < c.meshCount; ++k) {
                if (Mesh* mesh = c.meshes[static_cast<size_t>(k)])
                    mesh->DrawAllParts(c.projection, c.drawArguments[static_cast<size_t>(k)]);
            }
        }
        SetRenderStateCached(RS_CULLMODE, CULL_CCW);
        // The blur: one or two halvings of the whole target.
        const int32_t passes = g_renderEngine.testShadows ? 1 : 2;
        int32_t previousSide = side;
        for (int32_t pass = 0; pass < passes && error == 0; ++pass) {
            TextureObject* next = ShadowTarget(previousSide / 2);
            if (!next) {
                error = 3;
                break;
            }
            if (!BeginRenderToTexture(next, false)) {
                error = 4;
                break;
            }
            BeginSceneFrame();
            HalvedQuad(reduced, previousSide / 2);
            reduced = next;
            previousSide /= 2;
        }
        // Each tile into its own texture.
        counters = {};
        for (int32_t i = 0; i < count && error == 0; ++i) {
            ShadowCaster& c = g_shadowCasters[static_cast<size_t>(i)];
            if (c.ownTexture) continue;
            // With the counters back at zero and a quarter of the earlier size, each caster gets
            // the place it was drawn in: a tile at (256, 0) in 1024 is now at (64, 0) in 256.
            const ShadowTile tile = AllocateShadowTile(unit, c.sizeClass == 1, big, counters);
            const int32_t slot = TileTextureSlot(tile);
            // A reference, so a texture made below stays in g_tiles for later frames. A slot fixes
            // the side, so the texture fits under either target size.
            TextureObject*& texture = g_tiles[static_cast<size_t>(slot)];
            const int32_t column = tile.slot % tile.perRow;
            const int32_t row = tile.slot / tile.perRow;
            if (!texture) {
                char name[32];
                std::snprintf(name, sizeof name, "X%dY%d~%d", column, row, tile.side);
                if (CreateNamedTexture(name, static_cast<uint32_t>(tile.side), static_cast<uint32_t>(tile.side),
                                       ShadowTargetFormat(), &texture, true, 1, 1, NextTextureId()) != 0) {
                    texture = nullptr;
                    error = 5;
                    break;
                }
            }
            Device* device = ActiveDevice();
            if (device && !g_renderEngine.testShadows) {
                // Whole tiles: the receivers' border addressing keeps their edge white.
                const Rect rect{tile.side * column, tile.side * row, tile.side * (column + 1), tile.side * (row + 1)};
                const std::array<int32_t, 2> at{0, 0};
                SurfaceHandle from = device->GetSurfaceLevel(reduced->texture, 0);
                SurfaceHandle to = device->GetSurfaceLevel(texture->texture, 0);
                // CopyRects does not convert formats, which is why targets and tiles both use
                // ShadowTargetFormat.
                if (from && to) device->CopyRects(from, &rect, 1, to, &at);
                // GetSurfaceLevel adds a reference to each surface, which must be given back.
                if (from) device->Release(from);
                if (to) device->Release(to);
            }
            c.tileTexture = texture;
        }
        // Errors 3 to 5 leave the loops by break or by their condition, so they pass through here
        // too.
        RestoreViewport(saved);
        EndRenderToTexture();
    }
    BeginSceneFrame();
    if (g_fog.allowed) SetFogMode(1);
    FlushRenderStates();
    // Some casters may already hold tiles; an active count of 0 hides them from GetShadowTexture.
    if (error != 0) {
        g_shadowError = error;
        g_activeShadowCasters = 0;
    }
}

Format ShadowTargetFormat() {
    if (g_renderEngine.renderTargetFormat != FMT_UNKNOWN) return g_renderEngine.renderTargetFormat;
    if (g_renderEngine.backBufferFormat != FMT_UNKNOWN) return g_renderEngine.backBufferFormat;
    return FMT_X8R8G8B8;
}

TextureObject* GetShadowTexture(int32_t index) {
    if (index < 0 || index >= g_activeShadowCasters) return nullptr;
    return g_shadowCasters[static_cast<size_t>(index)].tileTexture;
}

void ReleaseShadowTextures() {
    // Must come before the tiles are destroyed and their pointers cleared, or casters would keep
    // freed textures.
    ForgetCasterTiles();
    for (TextureObject*& t : g_targets) {
        if (t) TextureObject::Destroy(t);
        t = nullptr;
    }
    for (TextureObject*& t : g_tiles) {
        if (t) TextureObject::Destroy(t);
        t = nullptr;
    }
    g_shadowError = 0;
    g_activeShadowCasters = 0;
}

void BindShadowStage(uint32_t stage, int32_t caster) {
    if (caster < 0 || caster >= kMaxShadowCasters) return;
    const ShadowCaster& c = g_shadowCasters[static_cast<size_t>(caster)];
    SetTextureCached(stage, c.tileTexture);
    Matrix4x4 m;
    // Uses the world matrix current at this call, so it must be set first. Stage 0 fills c80 to
    // c83 and stage 1 c84 to c87; drawing tiles overwrites c84 with a caster's colour.
    g_transforms.world.Multiply(m, c.textureMatrix);
    m.Transpose();
    if (Device* device = ActiveDevice()) device->SetVertexShaderConstant(80 + 4 * stage, &m.m[0][0], 4);
    SetTextureStageStateCached(stage, TSS_ADDRESSU, TADDRESS_BORDER);
    SetTextureStageStateCached(stage, TSS_ADDRESSV, TADDRESS_BORDER);
    // Outside the tile the receiver reads white and stays unchanged; wrapping would repeat the
    // shadow across it.
    SetTextureStageStateCached(stage, TSS_BORDERCOLOR, 0xFFFFFFFF);
}

void ResetShadowStageStates() {
    for (uint32_t stage = 0; stage < 2; ++stage) {
        SetTextureStageStateCached(stage, TSS_ADDRESSU, TADDRESS_WRAP);
        SetTextureStageStateCached(stage, TSS_ADDRESSV, TADDRESS_WRAP);
    }
    SetTextureCached(1, nullptr);
    SetTextureStageStateCached(0, TSS_COLOROP, TOP_MODULATE);
    SetTextureStageStateCached(0, TSS_COLORARG1, TA_TEXTURE);
    SetTextureStageStateCached(0, TSS_COLORARG2, TA_DIFFUSE);
    SetTextureStageStateCached(1, TSS_COLOROP, TOP_DISABLE);
    SetTextureStageStateCached(1, TSS_ALPHAOP, TOP_DISABLE);
    SetRenderStateCached(RS_ALPHATESTENABLE, 0);
    SetRenderStateCached(RS_SPECULARENABLE, 0);
}

// The textures go with every other texture (the registry frees them); only the pointers are forgotten.
void DestroyShadowTextures() { ReleaseShadowTextures(); }

// Destroys nothing, and unlike ReleaseShadowTextures leaves the error and the active count as they
// are.
void ForgetShadowTargets() {
    ForgetCasterTiles();
    g_targets = {};
    g_tiles = {};
}

} // namespace qv
