// Lit meshes: the lighting of their vertices and their drawing through the
// main 3D batch on the recording device.
#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "scene/camera.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qv {
namespace {

// Checks two halves of lit mesh work: colouring vertices from the global light environment, and
// sending finished meshes to the device through the shared 3D batch. The lighting tests call the
// per-vertex functions directly and compare the colour with and without sun against integer sums
// worked out here. The drawing tests open a scene frame on a recording device, draw a small mesh,
// then read vertices, indices and draw calls back from the batch's buffers and the log. Light
// environment, camera and batch are globals, so the fixtures set up what they rely on before each
// test.
class LitMeshLighting : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_lightEnvironment;
        LightEnvironment& e = g_lightEnvironment;
        // Starting from a default environment keeps settings of earlier tests out of the sums, the
        // doubled modulation flag among them. The three channels then get equal light, so red,
        // green and blue differ only through the base colour.
        e = LightEnvironment();
        e.sunWorld = {0, 0, kFixedOne}; // straight above
        for (int c = 0; c < 3; ++c) {
            e.ambientBase[c] = 200;
            e.ambientScale[c] = 100; // the sky
            e.sunColour[c] = 100;
        }
    }
    // Puts back the whole environment, including the modulate2x flag that the test below turns on
    // and leaves on.
    void TearDown() override { g_lightEnvironment = saved; }
    LightEnvironment saved;
};

TEST_F(LitMeshLighting, ColoursFromTheBaseTheSkyAndTheSun) {
    const RgbColour base{100, 50, 10, 0};
    // Splits a packed colour into red, green and blue from the high bits down. The top byte is
    // dropped, so alpha is not checked here.
    auto channels = [](uint32_t colour) {
        return std::vector<uint32_t>{(colour >> 16) & 255, (colour >> 8) & 255, colour & 255};
    };
    // L = min(a, 255) x c >> 7.
    auto lit = [&](uint32_t a) {
        // For a = 200 the base {100, 50, 10} gives 20000 >> 7 = 156, 78 and 15. Blue needs no
        // clamp, because 10 times the largest a used here stays far below the limit.
        return std::vector<uint32_t>{std::min(a * 100 >> 7, 255u), std::min(a * 50 >> 7, 255u), a * 10 >> 7};
    };
    struct Case {
        const char* what;
        FixedNormal normal;
        RgbColour base;
        std::vector<uint32_t> withSun, withoutSun;
    };
    // The normal's height sets the share of sky: none facing down, half sideways, all facing up.
    // Sideways is therefore (200 + 50) / 2 = 125. The last row has 1 in the fourth byte of its
    // base, which makes the base pass through unlit.
    const Case cases[] = {
        // Facing down: no sky, no sun; the ambient base halved.
        {"down", {0, 0, -kFixedOne}, base, lit(100), lit(100)},
        // Facing up into the sun: (200 + 100) / 2 of ambient, 100 / 2 of sun.
        {"up", {0, 0, kFixedOne}, base, lit(200), lit(150)},
        // Sideways: half the sky, no sun.
        {"side", {kFixedOne, 0, 0}, base, lit(125), lit(125)},
        {"unlit", {0, 0, -kFixedOne}, RgbColour{100, 50, 10, 1}, {100, 50, 10}, {100, 50, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LitMeshVertex v;
        LightVertexByNormal(v, c.base, c.normal, 0);
        EXPECT_EQ(channels(v.colourWithSun), c.withSun);
        EXPECT_EQ(channels(v.colourWithoutSun), c.withoutSun);
    }
    // With no shift an ambient of 255 doubles the base, clamped; doubled modulation halves that.
    LitMeshVertex v;
    const int32_t full[3] = {255, 255, 255};
    LightVertexAmbient(v, {100, 200, 0, 0}, full, 0);
    // 100 x 255 >> 7 = 199, while 200 x 255 >> 7 = 398 is clamped to 255.
    EXPECT_EQ(channels(v.colourWithSun), (std::vector<uint32_t>{199, 255, 0}));
    g_lightEnvironment.modulate2x = true;
    LightVertexAmbient(v, {100, 200, 0, 0}, full, 0);
    // The halving comes before the clamp: 398 becomes 199. Halving the clamped 255 would give 127
    // and lose brightness.
    EXPECT_EQ(channels(v.colourWithSun), (std::vector<uint32_t>{99, 199, 0}));
}

class LitMeshDrawing : public ::testing::Test {
protected:
    // The log is cleared after the frame has begun, so calls made while creating the engine and
    // opening the frame stay out of the counts. The camera is reset because it is global and one
    // test moves it.
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
        engine.Device().ClearLog();
        g_camera = Camera();
    }
    void TearDown() override { EndSceneFrame(); }
    std::vector<WorldVertex> BatchVertices(size_t count) {
        // Reads from the start of the buffer, so it suits a mesh that is the first thing batched
        // in the frame. The copy has no bounds check: count must not exceed what the buffer holds.
        const std::vector<uint8_t>& bytes = *engine.Device().VertexBufferBytes(g_batch3D.vertexBuffer->buffer);
        std::vector<WorldVertex> out(count);
        std::memcpy(out.data(), bytes.data(), count * sizeof(WorldVertex));
        return out;
    }
    std::vector<uint16_t> BatchIndices(size_t count) {
        const std::vector<uint8_t>& bytes = *engine.Device().IndexBufferBytes(g_batch3D.indexBuffer->buffer);
        std::vector<uint16_t> out(count);
        std::memcpy(out.data(), bytes.data(), count * sizeof(uint16_t));
        return out;
    }
    test::RecordingEngine engine;
};

// A square of side 2 m at height 0, centred on the origin, facing up.
LitMesh Square(uint8_t groupFlags) {
    LitMesh mesh;
    // The corners run counter-clockwise seen from above, and both triangles keep that order. The
    // index test below depends on it.
    for (auto [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        LitMeshVertex v;
        v.position = {x * kFixedOne, y * kFixedOne, 0};
        v.nz = 1;
        v.u = 0.25f;
        v.v = 0.75f;
        v.colourWithSun = 0xFF102030;
        mesh.vertices.push_back(v);
    }
    mesh.triangles.resize(2);
    mesh.triangles[0].Set(0, 1, 2);
    mesh.triangles[1].Set(0, 2, 3);
    mesh.groups.push_back({groupFlags, nullptr, 4, 2});
    return mesh;
}

TEST_F(LitMeshDrawing, GroupsGoThroughTheBatchWithTheWindingReversed) {
    LitMesh mesh = Square(0);
    mesh.Draw();
    ASSERT_EQ(engine.Device().Count(DeviceCallKind::DRAW), 1u);
    const std::vector<WorldVertex> drawn = BatchVertices(4);
    EXPECT_FLOAT_EQ(drawn[2].x, 1.0f);
    EXPECT_FLOAT_EQ(drawn[2].y, 1.0f);
    EXPECT_EQ(drawn[2].colour, 0xFF102030u);
    EXPECT_FLOAT_EQ(drawn[2].u, 0.25f);
    // The second and third corners of each triangle change places: 0 1 2 goes out as 0 2 1, and 0
    // 2 3 as 0 3 2.
    EXPECT_EQ(BatchIndices(6), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));

    // An empty mesh draws nothing and frees nothing.
    LitMesh empty;
    engine.Device().ClearLog();
    empty.Draw();
    empty.Free();
    EXPECT_EQ(engine.Device().Count(DeviceCallKind::DRAW), 0u);
    EXPECT_EQ(empty.maxDistance, -1);
}

TEST_F(LitMeshDrawing, ASphereMappedFloorSeenFromAboveReflectsTheMiddle) {
    LitMesh mesh = Square(kLitGroupSphereMapped);
    // Straight above its middle, heading north.
    g_camera.position = {0, 0, 10 * kFixedOne};
    // Corner 0 moves directly under the camera, where the view ray reflects straight back along
    // the normal. The stored 0.25 and 0.75 must be replaced by generated coordinates for the
    // result to be the middle of the map.
    mesh.vertices[0].position = {0, 0, 0};
    mesh.Draw();
    const std::vector<WorldVertex> drawn = BatchVertices(4);
    EXPECT_NEAR(drawn[0].u, 0.5f, 1e-6);
    EXPECT_NEAR(drawn[0].v, 0.5f, 1e-6);
    // A corner off to the side reflects away from the middle.
    EXPECT_GT(drawn[1].u, 0.5f);
}

TEST_F(LitMeshDrawing, AGroupTooLargeForOneBatchGoesOutInSeveral) {
    // 6000 triangles of their own three vertices each: 18000 vertices.
    LitMesh mesh;
    for (int32_t t = 0; t < 6000; ++t) {
        for (int32_t c = 0; c < 3; ++c) {
            LitMeshVertex v;
            v.position = {t * kFixedOne + (c == 1 ? kFixedOne / 2 : 0), c == 2 ? kFixedOne : 0,
                          5 * kFixedOne};
            mesh.vertices.push_back(v);
        }
        LitMeshTriangle triangle;
        triangle.Set(static_cast<uint32_t>(3 * t), static_cast<uint32_t>(3 * t + 1), static_cast<uint32_t>(3 * t + 2));
        mesh.triangles.push_back(triangle);
    }
    mesh.groups.push_back({0, nullptr, 18000, 6000});
    mesh.Draw();
    const std::vector<std::string> draws = engine.Device().Log(DeviceCallKind::DRAW);
    ASSERT_EQ(draws.size(), 2u);
    // The split falls between triangles: 5461 x 3 = 16383 vertices, leaving 1617 vertices for the
    // other 539 triangles. Both draws start at vertex 0 and index 0, so the indices of the second
    // part are counted anew.
    EXPECT_EQ(draws[0], "DrawIndexedPrimitive 4 0 16383 0 5461");
    EXPECT_EQ(draws[1], "DrawIndexedPrimitive 4 0 1617 0 539");
}

TEST_F(LitMeshDrawing, AModelBuildsAGroupPerMaterialWithItsSubModelsMerged) {
    // One quad in z = 0 and a sub-model holding the same quad, 2 m up.
    ObjectModel model;
    model.groupCount = 1;
    model.parts.groupCount = 1;
    model.parts.entriesPerGroup = 1;
    model.parts.entries = {ModelPart{{200, 100, 40, 0}, {}, 0}};
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
        model.points.push_back({0, 0, {x * kFixedOne, y * kFixedOne, 0}});
    model.triangles.push_back({0, 0, 0, 1, 0, 0, {0, 1, 2}});
    model.triangles.push_back({0, 0, 0, 1, 0, 0, {2, 1, 3}});
    model.textures.resize(1);
    model.surfaces.resize(1);
    model.mappings.resize(1);
    // Copied before the sub-model list is filled, so the sub-model has no children of its own.
    ObjectModel sub = model;
    sub.position = {0, 0, 2 * kFixedOne};
    model.subModels = {sub};

    LitMesh mesh;
    FixedTransform placed = kIdentityFixedTransform;
    placed.position = {10 * kFixedOne, 0, 0};
    BuildLitMesh(model, mesh, placed, kIdentityFixedMat3, 0, 0);
    ASSERT_EQ(mesh.groups.size(), 1u); // both without a material: one group
    EXPECT_EQ(mesh.groups[0].vertexCount, 8);
    EXPECT_EQ(mesh.groups[0].triangleCount, 4);
    for (size_t i = 0; i < 8; ++i) {
        const FixedVec3& at = mesh.vertices[i].position;
        EXPECT_TRUE(at.x == 10 * kFixedOne || at.x == 11 * kFixedOne) << i;
        // The parent's four vertices come first, then the sub-model's, raised by its own position.
        // Both are also shifted 10 along x by the placement.
        EXPECT_EQ(at.z, i < 4 ? 0 : 2 * kFixedOne) << i;
    }
    for (const LitMeshTriangle& t : mesh.triangles) {
        for (uint32_t c : t.corners) EXPECT_LT(c, 8u);
    }
    EXPECT_EQ(mesh.blendedMaterialByte, kLitMeshNoBlendedMaterial);

    // A level the model lacks builds nothing.
    BuildLitMesh(model, mesh, placed, kIdentityFixedMat3, 1, 0);
    // The same mesh is passed again, so the group from the first build must be dropped too.
    EXPECT_TRUE(mesh.groups.empty());
}

} // namespace
} // namespace qv
