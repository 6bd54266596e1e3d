// Meshes and their passes on the recording device: runs of queued groups,
// the shader and stages chosen per pass, the shadow and shine passes.
#include "gfx/mesh.h"

#include "gfx/material.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/shadow_textures.h"
#include "gfx/textures.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

using test::RecordingEngine;
using Lines = std::vector<std::string>;

// Builds small meshes, queues their groups with a mask of shadow casters, and checks the draw
// calls and passes that result. A mask of 0 queues a group for the plain draw, while a set bit
// asks for that caster's shadow in the shadowed draw. A recording function installed as the shader
// table appends to this list as passes are set up, so its order is the pass order. The first tests
// look at ranges and the mesh registry; the later ones at shaders, blending, fog and device
// limits.
std::vector<std::pair<int32_t, int32_t>> g_shaders; // (number, variant) of every pass set up

// Installed as g_meshShaderTable by the fixture. The tests compare the numbers and variants asked
// for, so no real shader is needed.
ShaderValue RecordShader(int32_t number, int32_t variant) {
    g_shaders.emplace_back(number, variant);
    return 0; // drawn with the part's own format
}

class Meshes : public ::testing::Test {
protected:
    // The frame opens before the log is cleared, so only a test's own calls are counted. The
    // shader list and the caster count are globals and start empty for each test.
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
        device().ClearLog();
        g_shaders.clear();
        g_meshShaderTable = RecordShader;
        g_activeShadowCasters = 0;
    }
    // Meshes are freed while the engine still exists, as the engine member is destroyed only after
    // TearDown. The shader table pointer is cleared so that later tests do not record through it.
    void TearDown() override {
        FreeAllMeshes();
        g_meshShaderTable = nullptr;
        g_activeShadowCasters = 0;
        EndSceneFrame();
    }
    RecordingDevice& device() { return engine.Device(); }

    // A mesh of `groups` groups of one triangle each, one part per material.
    Mesh* MakeMesh(std::vector<Material*> materials, int32_t groups) {
        // Within each part, group g owns vertices and indices 3g to 3g + 2, which makes the draw
        // arguments in the tests easy to work out. The parts are allocated before materials are
        // set on them by index, and Finish comes after the last group, before anything is drawn.
        Mesh* mesh = CreateMesh("TEST");
        mesh->AllocateParts(static_cast<int32_t>(materials.size()), groups);
        for (size_t p = 0; p < materials.size(); ++p)
            mesh->SetPartMaterial(static_cast<int32_t>(p), materials[p], kVertexTypeFromMaterial);
        for (int32_t g = 0; g < groups; ++g) {
            EXPECT_EQ(mesh->BeginGroup(), g);
            for (MeshPart& part : mesh->parts) {
                const int32_t a = part.AddVertex({0, 0, 0});
                const int32_t b = part.AddVertex({1, 0, 0});
                const int32_t c = part.AddVertex({0, 1, 0});
                part.AddTriangle(a, b, c);
            }
            mesh->EndGroup();
        }
        mesh->Finish(false);
        return mesh;
    }

    RecordingEngine engine;
};

TEST_F(Meshes, QueuedGroupsDrawInRuns) {
    Mesh* mesh = MakeMesh({DefaultMaterial()}, 10);
    // Neighbouring groups share one draw. Groups 3 to 5 start at vertex 3 x 3 = 9 and cover 9
    // vertices and 3 triangles; group 9 stands alone at vertex 27.
    for (int32_t g : {3, 4, 5, 9}) mesh->QueueGroup(g, 0);
    mesh->QueueGroup(-1, 0); // outside the mesh: ignored
    mesh->QueueGroup(10, 0);
    mesh->DrawQueuedGroups();
    EXPECT_EQ(device().Log(DeviceCallKind::DRAW),
              (Lines{"DrawIndexedPrimitive 4 9 9 9 3", "DrawIndexedPrimitive 4 27 3 27 1"}));
    // The queue is empty afterwards; only outside groups draw nothing.
    device().ClearLog();
    // One index lies below the range and one just past it, the second with a shadow mask, so both
    // the plain and the shadowed queue are tried.
    mesh->QueueGroup(-1, 0);
    mesh->QueueGroup(10, 5);
    mesh->DrawQueuedGroups();
    mesh->DrawShadowedGroups(32);
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 0u);
    EXPECT_TRUE(device().Faults().empty());
}

TEST_F(Meshes, RunsCrossEmptyGroupsAndByteEdges) {
    Mesh* mesh = CreateMesh("GAPS");
    mesh->AllocateParts(1, 20);
    mesh->SetPartMaterial(0, DefaultMaterial(), kVertexTypeFromMaterial);
    for (int32_t g = 0; g < 20; ++g) {
        mesh->BeginGroup();
        if (g != 8) { // group 8 stays empty
            MeshPart& part = mesh->parts[0];
            // C++ does not fix the order in which the three AddVertex calls run, so the winding
            // may vary. The range tests are unaffected, since each triangle still uses three new
            // vertices of its own.
            part.AddTriangle(part.AddVertex({0, 0, 0}), part.AddVertex({1, 0, 0}), part.AddVertex({0, 1, 0}));
        }
        mesh->EndGroup();
    }
    mesh->Finish(true);
    // Group 8 is not queued, yet it has no triangles and so does not break the run. Groups 6, 7, 9
    // and 10 become one draw of 12 vertices. Group 15 has 14 filled groups before it, so its run
    // starts at 14 x 3 = 42.
    for (int32_t g : {6, 7, 9, 10, 15, 16, 17}) mesh->QueueGroup(g, 0);
    mesh->DrawQueuedGroups();
    // 6-10 through the empty 8 (vertices 18..29), 15-17 across the byte edge.
    EXPECT_EQ(device().Log(DeviceCallKind::DRAW),
              (Lines{"DrawIndexedPrimitive 4 18 12 18 4", "DrawIndexedPrimitive 4 42 9 42 3"}));
    // Finish(true) keeps the positions on the mesh: 19 filled groups of 3 vertices make the 57,
    // stored along with 8 further entries.
    EXPECT_EQ(mesh->keptPositions.size(), 8u + 57u);
}

TEST_F(Meshes, AGroupQueuedPlainAndShadowedDrawsBoth) {
    g_activeShadowCasters = 3;
    Mesh* mesh = MakeMesh({DefaultMaterial()}, 4);
    mesh->QueueGroup(2, 0);
    // Mask 5 names casters 0 and 2, both below the active count of 3. The two requests are held
    // apart: the plain draw must not use up the shadowed one, nor the other way round.
    mesh->QueueGroup(2, 5);
    mesh->DrawQueuedGroups();
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 1u);
    mesh->DrawShadowedGroups(32);
    EXPECT_GE(device().Count(DeviceCallKind::DRAW), 2u);
    // However many passes the shadows take, each one covers group 2 alone: vertex 6, 3 vertices, 1
    // triangle.
    for (const std::string& draw : device().Log(DeviceCallKind::DRAW)) EXPECT_EQ(draw, "DrawIndexedPrimitive 4 6 3 6 1");
    EXPECT_TRUE(device().Faults().empty());
}

TEST_F(Meshes, AGroupPastTheSixteenBitIndicesIsRefused) {
    Mesh* mesh = CreateMesh("BIG");
    mesh->AllocateParts(1, 2);
    mesh->SetPartMaterial(0, DefaultMaterial(), kVertexTypeFromMaterial);
    for (int32_t g = 0; g < 2; ++g) {
        mesh->BeginGroup();
        MeshPart& part = mesh->parts[0];
        // The loop runs 13334 times and adds 40002 vertices. A second such group would bring the
        // part to 80004, more than 16-bit indices can reach.
        for (int32_t i = 0; i < 40000; i += 3) part.AddTriangle(part.AddVertex({}), part.AddVertex({}), part.AddVertex({}));
        mesh->EndGroup();
    }
    mesh->Finish(false);
    // The second group is refused whole: the vertex count stays at that of the first group, and no
    // part of the second remains to be drawn.
    EXPECT_EQ(mesh->parts[0].vertexCount, 40002);
    EXPECT_FALSE(mesh->parts[0].GroupEmpty(0));
    EXPECT_TRUE(mesh->parts[0].GroupEmpty(1));
}

// The names differ only in case, yet both meshes are kept as separate entries. DestroyMesh takes
// the address of the caller's pointer so that it can null it.
TEST_F(Meshes, RegistryKeepsEqualNamesAndDestroyClearsThePointer) {
    Mesh* a = CreateMesh("sol1");
    Mesh* b = CreateMesh("SOL1");
    EXPECT_NE(a, b);
    EXPECT_EQ(MeshCount(), 2u);
    DestroyMesh(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(MeshCount(), 1u);
    FreeAllMeshes();
    EXPECT_EQ(MeshCount(), 0u);
    // A mesh that went with every mesh is only forgotten (never read: the sanitizers watch).
    DestroyMesh(&b);
    EXPECT_EQ(b, nullptr);
}

// --- the passes ------------------------------------------------------------------------------

class PassSetUp : public Meshes {};

TEST_F(PassSetUp, UntexturedGroupWithThreeShadowsFoldsTwoAndMultipliesTheThird) {
    g_activeShadowCasters = 3;
    // Caster n gets n + 1 as the first element of its matrix, so the value left in a shader
    // constant tells which caster was used last: 3 means caster 2.
    for (int32_t n = 0; n < 3; ++n) g_shadowCasters[static_cast<size_t>(n)].textureMatrix.SetScaleDiagonal(n + 1.0f, 1, 1);
    Material* plain = CreateMaterial(nullptr, 0, 0, 0, 0, nullptr);
    Mesh* mesh = MakeMesh({plain}, 1);
    mesh->QueueGroup(0, 0b111);
    mesh->DrawShadowedGroups(2);
    // The lit pass with shadows 0 and 1, the ambient through the specular colour; no
    // ambient pass; the third shadow in one multiplying pass of the overflow step.
    EXPECT_EQ(g_shaders, (std::vector<std::pair<int32_t, int32_t>>{{MESH_SHADER_TWO_SHADOWS_AMBIENT, 0},
                                                                  {MESH_SHADER_MULTIPLY_ONE, 1}}));
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 2u);
    // The last pass took caster 2's projection to c80.
    EXPECT_EQ(device().Constant(80)[0], 3.0f);
    // Everything is back at its default afterwards.
    FlushRenderStates();
    // These values are read from the device, so the state cache is flushed first; otherwise a
    // change still held in the cache would not show.
    EXPECT_EQ(device().RenderStateValue(RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(device().RenderStateValue(RS_ZFUNC), uint32_t{CMP_LESSEQUAL});
    EXPECT_EQ(device().RenderStateValue(RS_SRCBLEND), uint32_t{BLEND_SRCALPHA});
    EXPECT_EQ(device().RenderStateValue(RS_DESTBLEND), uint32_t{BLEND_INVSRCALPHA});
    EXPECT_EQ(device().RenderStateValue(RS_SPECULARENABLE), 0u);
    EXPECT_EQ(device().StageStateValue(1, TSS_COLOROP), uint32_t{TOP_DISABLE});
    EXPECT_TRUE(device().Faults().empty());
}

TEST_F(PassSetUp, TexturedGroupWithOneShadowThenTheAmbientPass) {
    g_activeShadowCasters = 1;
    TextureObject* texture = nullptr;
    ASSERT_EQ(CreateNamedTexture("paint", 8, 8, FMT_A8R8G8B8, &texture, false, 0, 1, 0), 0);
    Material* painted = CreateMaterial(texture, 0, 0, 0, 0, nullptr);
    Mesh* mesh = MakeMesh({painted}, 1);
    mesh->QueueGroup(0, 1);
    mesh->DrawShadowedGroups(32);
    // With a texture the ambient light takes a pass of its own after the shadowed one, unlike the
    // untextured case above, which folds it into the lit pass.
    EXPECT_EQ(g_shaders, (std::vector<std::pair<int32_t, int32_t>>{{MESH_SHADER_TEXTURED_SHADOW, 0},
                                                                  {MESH_SHADER_TEXTURED_AMBIENT, 0}}));
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 2u);
    EXPECT_TRUE(device().Faults().empty());
}

TEST_F(PassSetUp, SphereMappedMaterialsNeverGetAnAmbientPass) {
    g_activeShadowCasters = 4;
    Material* sphere = CreateMaterial(nullptr, 0, 0, 0, 1, nullptr);
    Mesh* mesh = MakeMesh({sphere}, 1);
    mesh->QueueGroup(0, 0b1111);
    mesh->DrawShadowedGroups(32);
    // Stops the test before g_shaders[0] is read from an empty list.
    ASSERT_FALSE(g_shaders.empty());
    EXPECT_EQ(g_shaders[0].first, MESH_SHADER_SPHERE);
    for (const auto& [number, variant] : g_shaders) {
        EXPECT_NE(number, MESH_SHADER_AMBIENT);
        EXPECT_NE(number, MESH_SHADER_TEXTURED_AMBIENT);
    }
}

TEST_F(PassSetUp, FogColoursOfTheExtraPasses) {
    // Multiplying passes fog white, additive ones black: far fogged geometry stays as it was.
    const FogRecord saved = g_fog;
    // The fog record is global, so it is saved above and put back at the end. The scene colour is
    // neither white nor black, which lets the checks tell it from the colours of the extra passes.
    SetFogEnabled(1);
    g_fog.colour = 0x336699;
    SetFogMode(1);
    g_activeShadowCasters = 3;
    Material* plain = CreateMaterial(nullptr, 0, 0, 0, 0, nullptr);
    Mesh* mesh = MakeMesh({plain}, 1);
    mesh->QueueGroup(0, 0b111);
    device().ClearLog();
    mesh->DrawShadowedGroups(1);
    std::vector<uint32_t> fogAtDraws;
    Lines log = device().Log();
    // The log was cleared after the fog was set, so the scene colour is assumed until a line
    // changes it. Replaying the log in order gives the fog colour in force at each draw.
    uint32_t current = 0x336699;
    for (const std::string& line : log) {
        const std::string key = "SetRenderState " + std::to_string(RS_FOGCOLOR) + " ";
        if (line.rfind(key, 0) == 0) current = static_cast<uint32_t>(std::stoul(line.substr(key.size())));
        if (line.rfind("DrawIndexedPrimitive", 0) == 0) fogAtDraws.push_back(current);
    }
    // The lit pass with the scene's fog, then multiplying passes in white.
    ASSERT_GE(fogAtDraws.size(), 2u);
    EXPECT_EQ(fogAtDraws[0], 0x336699u);
    // A fully fogged pixel takes the fog colour, and multiplying by white leaves what is already
    // on the target unchanged. Black does the same for a pass that adds.
    for (size_t i = 1; i < fogAtDraws.size(); ++i) EXPECT_EQ(fogAtDraws[i], 0xFFFFFFu);
    FlushRenderStates();
    EXPECT_EQ(device().RenderStateValue(RS_FOGCOLOR), 0x336699u);

    // The shine pass of an environment-mapped, textured material: additive, fogged black.
    TextureObject* texture = nullptr;
    TextureObject* environment = nullptr;
    ASSERT_EQ(CreateNamedTexture("body", 8, 8, FMT_A8R8G8B8, &texture, false, 0, 1, 0), 0);
    ASSERT_EQ(CreateNamedTexture("envmap", 8, 8, FMT_A8R8G8B8, &environment, false, 0, 1, 0), 0);
    Material* shiny = CreateMaterial(texture, 0, 1, 0, 0, environment);
    Mesh* car = MakeMesh({shiny}, 1);
    g_shaders.clear();
    device().ClearLog();
    car->QueueGroup(0, 0);
    car->DrawQueuedGroupsWithShine(false);
    // The shine comes last, after the lit and ambient passes. The shader list was cleared above,
    // so only this mesh's passes are in it.
    EXPECT_EQ(g_shaders, (std::vector<std::pair<int32_t, int32_t>>{{MESH_SHADER_LIGHT_MAP_TEXTURED, 0},
                                                                  {MESH_SHADER_TEXTURED_AMBIENT, 0},
                                                                  {MESH_SHADER_ENVIRONMENT_TEXTURED, 0}}));
    bool black = false;
    for (const std::string& line : device().Log())
        black = black || line == "SetRenderState " + std::to_string(RS_FOGCOLOR) + " 0";
    EXPECT_TRUE(black);
    FlushRenderStates();
    // The scene's fog colour and the blending must be back, or whatever is drawn next would be
    // fogged black and blended.
    EXPECT_EQ(device().RenderStateValue(RS_FOGCOLOR), 0x336699u);
    EXPECT_EQ(device().RenderStateValue(RS_ALPHABLENDENABLE), 0u);
    g_fog = saved;
    EXPECT_TRUE(device().Faults().empty());
}

TEST_F(PassSetUp, OneTextureStageDrawsShadowsInExtraPasses) {
    // The limit is lowered both in the adapter's caps and in the engine's global copy, so the two
    // agree.
    engine.Device().adapters[0].caps.maxSimultaneousTextures = 1;
    g_renderEngine.caps.maxSimultaneousTextures = 1;
    g_activeShadowCasters = 2;
    Material* plain = CreateMaterial(nullptr, 0, 0, 0, 0, nullptr);
    Mesh* mesh = MakeMesh({plain}, 1);
    mesh->QueueGroup(0, 0b11);
    mesh->DrawShadowedGroups(32);
    // Shader 16, then the ambient pass (one stage), then one multiplying pass per shadow.
    EXPECT_EQ(g_shaders, (std::vector<std::pair<int32_t, int32_t>>{{MESH_SHADER_ONE_STAGE, 0},
                                                                  {MESH_SHADER_MULTIPLY_ONE, 1},
                                                                  {MESH_SHADER_MULTIPLY_ONE, 1},
                                                                  {MESH_SHADER_AMBIENT, 0}}));
    g_renderEngine.caps.maxSimultaneousTextures = 2;
}

} // namespace
} // namespace qv
