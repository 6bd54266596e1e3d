// The mesh passes on the OpenGL device, in pixels: a ground seen from above
// under white direct light (0.5) and ambient (0.25), with the shadows of
// floating boxes rendered into tiles and multiplied onto it, a skin with its
// shine pass, and the same passes on ground lost in the fog.
#include "core/settings.h"
#include "gfx/gl/gl_device.h"
#include "gfx/graphics_engine.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/shadow_textures.h"
#include "gfx/textures.h"
#include "gfx/transforms.h"
#include "gfx/vertex_shaders.h"
#include "tests/gl/gl_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qv::test {
namespace {

class GlMeshPasses : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartEngineDepthFrame(kGroundViewSide));
        for (ShadowCaster& c : g_shadowCasters) c = ShadowCaster();
        LookDownOnLitGround();
    }
    void TearDown() override {
        g_defaultConstants = ShaderConstantBlock();
        g_activeShadowCasters = 0;
        ReleaseShadowTextures();
        FreeAllMeshes();
        ShutdownGraphics();
        SetDeviceFactory(nullptr);
    }

    // The eye 10 m above the origin looking down; world (x, y) on the ground
    // lands on pixel (64 + 12.8 x, 64 + 12.8 y).
    // A square of side 2 `side` at height `z`, facing up, in one group of a
    // fresh mesh with one part of `material`.
    static Mesh* Square(const char* name, Material* material, float side, float z,
                        bool keepPositions = false) {
        Mesh* mesh = CreateMesh(name);
        mesh->AllocateParts(1, 1);
        mesh->SetPartMaterial(0, material, kVertexTypeFromMaterial);
        mesh->BeginGroup();
        MeshPart& part = mesh->parts[0];
        int32_t corner[4];
        for (int c = 0; c < 4; ++c) {
            const float x = (c == 1 || c == 2) ? side : -side;
            const float y = c >= 2 ? side : -side;
            corner[c] = part.AddVertex({x, y, z, 0, 0, 1, (x + side) / (2 * side), (y + side) / (2 * side)});
        }
        part.AddTriangle(corner[0], corner[1], corner[2]);
        part.AddTriangle(corner[2], corner[3], corner[0]);
        mesh->EndGroup();
        mesh->Finish(keepPositions);
        return mesh;
    }

    // A box of 2 x 2 x 1 m floating 1 m above the ground at (x, 0), casting
    // shadow `index` in `grey` from a light 50 m up.
    void Caster(int32_t index, float x, uint8_t grey) {
        Mesh* box = CreateMesh("BOX");
        box->AllocateParts(1, 1);
        box->SetPartMaterial(0, DefaultMaterial(), kVertexTypeFromMaterial);
        box->BeginGroup();
        MeshPart& part = box->parts[0];
        for (int c = 0; c < 8; ++c)
            part.AddVertex({(c & 1) ? 1.0f : -1.0f, (c & 2) ? 1.0f : -1.0f, (c & 4) ? 2.0f : 1.0f, 0, 0, 1});
        for (int face : {0, 4}) { // bottom and top
            part.AddTriangle(face, face + 1, face + 3);
            part.AddTriangle(face + 3, face + 2, face);
        }
        box->EndGroup();
        box->Finish(true);
        box->world.m[3][0] = x;
        ShadowCaster& c = g_shadowCasters[static_cast<size_t>(index)];
        c.lightZ = 50;
        c.red = c.green = c.blue = grey;
        c.AddMesh(box, 0);
    }

    static std::vector<Rgba> ReadBack() { return ReadEngineBackBuffer(kGroundViewSide); }

    // The pixel of ground point (x, y) in metres.
    static const Rgba& At(const std::vector<Rgba>& picture, float x, float y) {
        const auto px = static_cast<int>(std::lround(64 + kGroundPixelsPerMetre * x));
        const auto py = static_cast<int>(std::lround(64 + kGroundPixelsPerMetre * y));
        return picture.at(static_cast<size_t>(py * kGroundViewSide + px));
    }

    // Every pixel of the ground rectangle (x0, y0)-(x1, y1) in metres is `want`:
    // one colour, no speckle.
    static ::testing::AssertionResult Even(const std::vector<Rgba>& picture, float x0, float y0, float x1,
                                           float y1, Rgba want, int tolerance = 3) {
        for (float y = y0; y <= y1; y += 1 / kGroundPixelsPerMetre)
            for (float x = x0; x <= x1; x += 1 / kGroundPixelsPerMetre) {
                auto near = Near(At(picture, x, y), want, tolerance);
                if (!near) return near << " at (" << x << ", " << y << ") m";
            }
        return ::testing::AssertionSuccess();
    }

    // Untextured, lit by the light constants.
    static Material* LitMaterial() { return CreateMaterial(nullptr, 0, 0, 0, 0, nullptr); }

    static TextureObject* Plain(const char* name, uint32_t argb) { return PlainEngineTexture(name, argb); }

    // Renders the casters' tiles, then a ground filling the view under shadows 0, 1 and 2.
    static void ThreeShadowsOnTheGround() {
        RenderShadowTiles(3, 32);
        ASSERT_EQ(g_shadowError, 0);
        Mesh* ground = Square("GROUND", LitMaterial(), 6, 0);
        ground->QueueGroup(0, 7);
        ground->DrawShadowedGroups(32);
    }

    static Rgba Grey(int v) { return {v, v, v}; }
};

TEST_F(GlMeshPasses, ABodysShadowLeavesAmbientInsideAndAmbientPlusDirectOutside) {
    Caster(0, 0, 0);
    RenderShadowTiles(1, 32);
    ASSERT_EQ(g_shadowError, 0);
    Mesh* ground = Square("GROUND", LitMaterial(), 6, 0);
    ground->QueueGroup(0, 1);
    ground->DrawShadowedGroups(32);
    const std::vector<Rgba> picture = ReadBack();
    // The box's top (at 2 m, 50 m below the light) shades about 1.04 m each side.
    EXPECT_TRUE(Even(picture, -0.8f, -0.8f, 0.8f, 0.8f, Grey(kAmbientGrey)));
    EXPECT_TRUE(Even(picture, 1.4f, -4, 4.5f, 4, Grey(kLitGrey)));
    EXPECT_TRUE(Even(picture, -4.5f, 1.4f, 4.5f, 4, Grey(kLitGrey)));
    EXPECT_TRUE(Even(picture, -4.5f, -4, -1.4f, 4, Grey(kLitGrey)));
}

TEST_F(GlMeshPasses, ThreeShadowsDarkenExactlyTheirOverlap) {
    // Half-grey shadows 0.7 m apart: first and second fold into the group's
    // pass, the third multiplies on in a pass of equal depth. Each shadow
    // halves the direct light where it falls; the ambient is kept.
    Caster(0, -0.7f, 128);
    Caster(1, 0, 128);
    Caster(2, 0.7f, 128);
    ThreeShadowsOnTheGround();
    const std::vector<Rgba> picture = ReadBack();
    const auto under = [](int shadows) {
        return Grey(static_cast<int>(std::lround(255 * (0.25 + 0.5 * std::pow(128 / 255.0, shadows)))));
    };
    struct Band {
        float x0, x1;
        int shadows;
    };
    const Band bands[] = {{-3.5f, -2.0f, 0}, {-1.55f, -1.15f, 1}, {-0.85f, -0.45f, 2}, {-0.15f, 0.15f, 3},
                          {0.45f, 0.85f, 2}, {1.15f, 1.55f, 1},   {2.0f, 3.5f, 0}};
    for (const Band& b : bands) EXPECT_TRUE(Even(picture, b.x0, -0.8f, b.x1, 0.8f, under(b.shadows))) << b.x0;
    EXPECT_TRUE(Even(picture, -4.5f, 1.5f, 4.5f, 4, Grey(kLitGrey)));
}

TEST_F(GlMeshPasses, SkinsGetTheirShinePass) {
    // A dark red skin with a blue environment, on a car's constants with full
    // shine; seen from straight above, the reflection points straight up.
    CarConstantBlock car;
    car.lightColour = g_defaultConstants.lightColour;
    car.skyAmbientColour = g_defaultConstants.skyAmbientColour;
    car.shineStrength = 1;
    UseShaderConstantBlock(&car);
    Material* skin = CreateMaterial(Plain("SKIN", 0xFF800000u), 0, 1, 0, 0, Plain("SKY", 0xFF000060u));
    Mesh* plain = Square("PLAIN", skin, 1.5f, 0);
    Mesh* shining = Square("SHINING", skin, 1.5f, 0);
    Matrix4x4 left, right;
    left.m[3][0] = -2;
    right.m[3][0] = 2;
    SetWorldMatrix(left);
    UseShaderConstantBlock(&car);
    plain->QueueGroup(0, 0);
    plain->DrawQueuedGroups();
    SetWorldMatrix(right);
    UseShaderConstantBlock(&car);
    shining->QueueGroup(0, 0);
    shining->DrawQueuedGroupsWithShine(false);
    UseDefaultShaderConstants();
    const std::vector<Rgba> picture = ReadBack();
    // Without the pass: the skin under the direct light alone. With it: the
    // ambient added, and the environment at full shine.
    EXPECT_TRUE(Even(picture, -3, -1, -1, 1, {64, 0, 0}));
    EXPECT_TRUE(Even(picture, 1, -1, 3, 1, {96, 0, 0x60}));
    EXPECT_TRUE(Near(At(picture, 0, 0), {0, 0, 0}, 0));
}

TEST_F(GlMeshPasses, FoggedFarGeometryIsNotChangedByExtraPasses) {
    // Fog ends 4 m from the eye, the ground is 10 m below it: every pass sees
    // full fog, so the multiplying passes (white fog) and the additive ones
    // (black fog) leave the base pass's fog colour alone.
    const int32_t fog = g_renderEngine.fog;
    g_renderEngine.fog = 1; // shaders with the fog output
    DeleteAllVertexShaders();
    SetFogEnabled(1);
    SetFogRange(0xFF3060A0u, 1, 4);
    SetFogMode(1);
    Caster(0, -0.7f, 128);
    Caster(1, 0, 128);
    Caster(2, 0.7f, 128);
    ThreeShadowsOnTheGround();
    CarConstantBlock car;
    car.shineStrength = 1;
    Material* skin = CreateMaterial(Plain("SKIN", 0xFF800000u), 0, 1, 0, 0, Plain("SKY", 0xFF000060u));
    Mesh* shining = Square("SHINING", skin, 1.5f, 0.01f);
    Matrix4x4 right;
    right.m[3][0] = 2.5f;
    SetWorldMatrix(right);
    UseShaderConstantBlock(&car);
    shining->QueueGroup(0, 0);
    shining->DrawQueuedGroupsWithShine(false);
    UseDefaultShaderConstants();
    const std::vector<Rgba> picture = ReadBack();
    EXPECT_TRUE(Even(picture, -4.5f, -4.5f, 4.5f, 4.5f, {0x30, 0x60, 0xA0}));
    SetFogEnabled(0);
    g_renderEngine.fog = fog;
    DeleteAllVertexShaders();
}

} // namespace
} // namespace qv::test
