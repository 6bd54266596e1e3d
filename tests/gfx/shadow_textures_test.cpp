// Shadow tiles on the recording device: the tile layout, the casters' table,
// the fitted projections and the errors that turn shadows off.
#include "gfx/shadow_textures.h"

#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "gfx/vertex_shaders.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::RecordingEngine;

TEST(ShadowTiles, TileLayoutForBothTargetSizes) {
    struct Case {
        bool big;
        int32_t quarter;
        std::vector<bool> small; // the casters in order
        std::vector<ShadowTile> tiles;
    };
    const Case cases[] = {
        // 1024 target (unit 64), render units: eight 256 tiles, then 128s; small ones 64.
        {true, 256, {false, true, false}, {{256, 4, 0, 0}, {64, 16, 224, 0}, {256, 4, 1, 1}}},
        // 512 target (unit 32): eight 128 tiles, then 64s shared with the small ones.
        {false, 128, {true, false, true}, {{64, 8, 32, 0}, {128, 4, 0, 0}, {64, 8, 33, 1}}},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 3> counters{};
        for (size_t i = 0; i < c.small.size(); ++i) {
            const ShadowTile t = AllocateShadowTile(c.quarter, c.small[i], c.big, counters);
            EXPECT_EQ(t.side, c.tiles[i].side) << c.big << i;
            EXPECT_EQ(t.perRow, c.tiles[i].perRow) << c.big << i;
            EXPECT_EQ(t.slot, c.tiles[i].slot) << c.big << i;
        }
    }
    // The ninth normal caster takes a half tile after the first eight.
    for (bool big : {true, false}) {
        std::array<int32_t, 3> counters{};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(AllocateShadowTile(64, false, big, counters).side, 64);
        const ShadowTile ninth = AllocateShadowTile(64, false, big, counters);
        EXPECT_EQ(ninth.side, 32);
        EXPECT_EQ(ninth.slot, 32);
    }
}

TEST(ShadowTiles, NinthMeshIsIgnored) {
    ShadowCaster caster;
    for (int32_t i = 0; i < 9; ++i) caster.AddMesh(reinterpret_cast<Mesh*>(static_cast<uintptr_t>(8 * (i + 1))), i);
    EXPECT_EQ(caster.meshCount, 8);
    EXPECT_EQ(caster.drawArguments[7], 7);
}

class ShadowRendering : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
        // A box of 2 x 4 x 1 m standing on the ground at (10, 20).
        mesh = CreateMesh("BOX");
        mesh->AllocateParts(1, 1);
        mesh->SetPartMaterial(0, DefaultMaterial(), kVertexTypeFromMaterial);
        mesh->BeginGroup();
        MeshPart& part = mesh->parts[0];
        for (int c = 0; c < 8; ++c)
            part.AddVertex({(c & 4) ? 1.0f : -1.0f, (c & 2) ? 2.0f : -2.0f, (c & 1) ? 1.0f : 0.0f});
        part.AddTriangle(0, 1, 2);
        part.AddTriangle(4, 5, 6);
        mesh->EndGroup();
        mesh->Finish(true);
        mesh->world.m[3][0] = 10;
        mesh->world.m[3][1] = 20;
        for (ShadowCaster& c : g_shadowCasters) c = ShadowCaster();
        // Made on first use: made here, it stays out of the creations the error cases count.
        VertexShaderFor(MESH_SHADER_CASTER, 1);
    }
    void TearDown() override {
        ReleaseShadowTextures();
        FreeAllMeshes();
        EndSceneFrame();
    }
    void AddCaster(int32_t index, float dx, float dy) {
        ShadowCaster& c = g_shadowCasters[static_cast<size_t>(index)];
        c.lightX = 13;
        c.lightY = 18;
        c.lightZ = 30;
        c.groundHeight = 0;
        c.directionX = dx;
        c.directionY = dy;
        c.red = c.green = c.blue = 80;
        c.AddMesh(mesh, 0);
    }
    RecordingDevice& device() { return engine.Device(); }
    RecordingEngine engine;
    Mesh* mesh = nullptr;
};

TEST_F(ShadowRendering, OneCasterGetsItsTileAndAFitThatHoldsItsShape) {
    AddCaster(0, 1, 0);
    device().ClearLog();
    RenderShadowTiles(1, 32);
    EXPECT_EQ(g_shadowError, 0);
    EXPECT_EQ(g_activeShadowCasters, 1);
    ASSERT_NE(GetShadowTexture(0), nullptr);
    EXPECT_EQ(GetShadowTexture(0)->name, "X0Y0~32");
    EXPECT_EQ(GetShadowTexture(1), nullptr);
    for (const char* target : {"0~SHTX512", "0~SHTX256", "0~SHTX128"}) EXPECT_NE(FindTexture(target), nullptr) << target;
    EXPECT_EQ(device().Log(DeviceCallKind::COPY_RECTS).size(), 1u);
    // The caster's triangles, then two halvings.
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 3u);
    // Every point of the box lands inside the tile's texture, divided by w.
    const Matrix4x4& t = g_shadowCasters[0].textureMatrix;
    for (const Vec3f& local : mesh->keptPositions) {
        const Vec3f world{local.x + 10, local.y + 20, local.z};
        const Vec4f p = TransformPoint(world, t);
        ASSERT_GT(p.w, 0);
        EXPECT_GE(p.x / p.w, 0.0f);
        EXPECT_LE(p.x / p.w, 1.0f);
        EXPECT_GE(p.y / p.w, 0.0f);
        EXPECT_LE(p.y / p.w, 1.0f);
    }
    EXPECT_TRUE(device().Faults().empty());
}

TEST_F(ShadowRendering, ReleasedTilesLeaveNoCasterHoldingOne) {
    AddCaster(0, 1, 0);
    RenderShadowTiles(1, 32);
    ASSERT_NE(g_shadowCasters[0].tileTexture, nullptr);
    ReleaseShadowTextures();
    // A mesh drawn with this caster's shadow before the next tiles binds nothing
    // (the freed record would be read: the sanitizers watch).
    EXPECT_EQ(g_shadowCasters[0].tileTexture, nullptr);
    BindShadowStage(0, 0);
}

TEST_F(ShadowRendering, DirectionZeroIsTheYAxisAndTheTableHoldsThirtyTwo) {
    AddCaster(0, 0, 0);
    AddCaster(1, 0, 1);
    RenderShadowTiles(2, 32);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(g_shadowCasters[0].textureMatrix.m[r][c], g_shadowCasters[1].textureMatrix.m[r][c]);
    }
    RenderShadowTiles(40, 32); // a 33rd caster is outside the table
    EXPECT_EQ(g_activeShadowCasters, kMaxShadowCasters);
}

TEST_F(ShadowRendering, ErrorsTurnShadowsOffUntilReleased) {
    engine.ExpectFaults();
    // The n-th creation failing: 1 the target, 2 the first halving, 4 the
    // tile texture; the n-th surface request failing (a target that cannot
    // be rendered into): 1 the target, 2 the first halving.
    struct Case {
        bool surfaceRequest;
        uint32_t n;
        int32_t error;
    };
    for (const Case& c : {Case{false, 1, 1}, Case{false, 2, 3}, Case{false, 4, 5}, Case{true, 1, 2}, Case{true, 2, 4}}) {
        ReleaseShadowTextures();
        AddCaster(0, 1, 0);
        if (c.surfaceRequest)
            device().FailSurfaceLevelNumber(c.n);
        else
            device().FailCreationNumber(c.n);
        RenderShadowTiles(1, 32);
        EXPECT_EQ(g_shadowError, c.error);
        EXPECT_EQ(g_activeShadowCasters, 0);
        EXPECT_EQ(GetShadowTexture(0), nullptr);
        // Latched: a frame without failures draws no shadows either.
        RenderShadowTiles(1, 32);
        EXPECT_EQ(g_activeShadowCasters, 0);
        g_shadowCasters[0] = ShadowCaster();
    }
    ReleaseShadowTextures();
    EXPECT_EQ(g_shadowError, 0);
    AddCaster(0, 1, 0);
    RenderShadowTiles(1, 32);
    EXPECT_EQ(g_activeShadowCasters, 1);
    // A target side with none: error 1.
    ReleaseShadowTextures();
    RenderShadowTiles(1, 20);
    EXPECT_EQ(g_shadowError, 1);
}

} // namespace
} // namespace qv
