// Model nodes drawn on the recording device: through the batch (plain, posed
// by bones, transformed for orthographic views) and as meshes.
#include "core/trig_tables.h"
#include "gfx/colour_packing.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "scene/camera.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qv {
namespace {

using test::RecordingEngine;

// A strip of `quads` unit squares along x in z = 0, one part, one surface.
ObjectModel Strip(int32_t quads, uint8_t pointFlags = 0) {
    ObjectModel model;
    model.groupCount = 1;
    model.parts.groupCount = 1;
    model.parts.entriesPerGroup = 1;
    ModelPart part;
    part.colour = {200, 100, 40, 0};
    model.parts.entries = {part};
    for (int32_t i = 0; i <= quads; ++i) {
        // Column i adds point 2i at the bottom and 2i + 1 at the top, so neighbouring squares
        // share two points: two squares need 6 points, not 8.
        model.points.push_back({pointFlags, 0, {i * kFixedOne, 0, 0}});
        model.points.push_back({pointFlags, 0, {i * kFixedOne, kFixedOne, 0}});
    }
    for (int32_t i = 0; i < quads; ++i) {
        const auto a = static_cast<uint16_t>(2 * i);
        model.triangles.push_back({0, 0, 0, 1, 0, 0, {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2)}});
        // Takes the shared edge in the opposite direction, so both halves of the square wind the
        // same way.
        model.triangles.push_back(
            {0, 0, 0, 1, 0, 0, {static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3)}});
    }
    model.textures.resize(1);
    model.surfaces.resize(1);
    ModelMapping mapping;
    model.mappings = {mapping};
    return model;
}

class ModelNodeDrawing : public ::testing::Test {
protected:
    // The trig tables serve the whole suite, so they are built once before its first test; the
    // turned bones below depend on them.
    static void SetUpTestSuite() { BuildTrigTables(); }
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
        // Drops the calls made while creating the engine and starting the frame, so the draw
        // counts and logs hold only what a test sends.
        device().ClearLog();
        // The camera is global: without this, the orthographic size set by one test would send
        // later draws down the transformed path.
        g_camera = Camera();
        // 1 / sqrt(2) in 16.16 fixed point, 46341, which gives side normals of unit length at 45
        // degrees. A point is inside the first plane when x * h + z * h >= 0, that is when x >=
        // -z, so the view is 90 degrees wide.
        const auto h = static_cast<int32_t>(std::lround(65536 / std::sqrt(2.0)));
        g_viewPlanes.nearDepth = kFixedOne / 10;
        g_viewPlanes.farDepth = 2000 * kFixedOne;
        g_viewPlanes.sides[0] = {h, 0, h};
        g_viewPlanes.sides[1] = {-h, 0, h};
        g_viewPlanes.sides[2] = {0, -h, h};
        g_viewPlanes.sides[3] = {0, h, h};
    }
    // Meshes are freed while the engine, a member destroyed after TearDown, still owns the device.
    // EndSceneFrame closes the frame opened in SetUp.
    void TearDown() override {
        FreeAllMeshes();
        g_viewPlanes = ViewPlanes();
        EndSceneFrame();
    }
    RecordingDevice& device() { return engine.Device(); }
    // Copies vertices from the start of the shared batch buffer, where the latest batch lies. Take
    // the copy before the next draw, which overwrites them.
    std::vector<WorldVertex> BatchVertices(size_t count) {
        const std::vector<uint8_t>& bytes = *device().VertexBufferBytes(g_batch3D.vertexBuffer->buffer);
        std::vector<WorldVertex> out(count);
        std::memcpy(out.data(), bytes.data(), count * sizeof(WorldVertex));
        return out;
    }
    RecordingEngine engine;
};

// A transform that turns about z first and then moves. Angles count 65536 to the full turn, so
// 16384 is a quarter; 0 keeps the identity matrix.
FixedTransform Placed(const FixedVec3& at, int32_t turnAboutZ = 0) {
    FixedTransform t = kIdentityFixedTransform;
    if (turnAboutZ) FixedRotationZ(t.matrix, turnAboutZ);
    t.position = at;
    return t;
}

TEST_F(ModelNodeDrawing, PosedVerticesGoWhereTheirBonesTakeThem) {
    const ObjectModel model = Strip(1); // the node's vertices point into its part table
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
    ASSERT_EQ(node.PointCount(), 4);
    // Splits the square between the bones: the edge at x = 0 follows bone 0 and the edge at x = 1
    // follows bone 1.
    for (ModelVertex& v : node.vertices) v.bone = v.position.x == 0 ? 0 : 1;
    // Bone 0 moves 5 m deep; bone 1 turns a quarter about z, then moves 2 m right and 5 m deep.
    const FixedTransform bones[2] = {Placed({0, 0, 5 * kFixedOne}),
                                     Placed({2 * kFixedOne, 0, 5 * kFixedOne}, 16384)};
    node.DrawPosed(Placed({0, kFixedOne, 0}), bones, 2);
    // One draw covers both bones, since the vertices are already posed when they enter the batch.
    ASSERT_EQ(device().Count(DeviceCallKind::DRAW), 1u);
    const std::vector<WorldVertex> drawn = BatchVertices(4);
    for (size_t i = 0; i < 4; ++i) {
        const ModelVertex& v = node.vertices[i];
        const double x = v.position.x / 65536.0, y = v.position.y / 65536.0, z = v.position.z / 65536.0;
        // Evaluated here: the bone's turn and move, then the parent's 1 m up.
        double ex = x, ey = y + 1, ez = z + 5;
        if (v.bone == 1) {
            // The quarter turn takes (x, y) to (-y, x). The corner (1, 1) becomes (-1, 1), the
            // bone's move makes it (1, 1), and the parent lifts it to (1, 2).
            ex = -y + 2;
            ey = x + 1;
        }
        EXPECT_NEAR(drawn[i].x, ex, 1e-4) << i;
        EXPECT_NEAR(drawn[i].y, ey, 1e-4) << i;
        EXPECT_NEAR(drawn[i].z, ez, 1e-4) << i;
    }
    EXPECT_TRUE(device().Faults().empty());
}

// A still figure's vertices are made once: each cached drawing sends what an
// uncached one sends, made again when a bone, the light or a part colour changes.
TEST_F(ModelNodeDrawing, CachedPosedVerticesAreMadeAgainOnlyWhenWhatTheyCameFromChanges) {
    ObjectModel model = Strip(1);
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
    for (ModelVertex& v : node.vertices) v.bone = v.position.x == 0 ? 0 : 1;
    FixedTransform bones[2] = {Placed({0, 0, 5 * kFixedOne}), Placed({2 * kFixedOne, 0, 5 * kFixedOne}, 16384)};
    const FixedTransform parent = Placed({0, kFixedOne, 0});
    // The light is global and the fixture does not reset it, so the test puts it back itself at
    // the end.
    const LightEnvironment savedLight = g_lightEnvironment;
    g_lightEnvironment.upView = {0, 0, kFixedOne};
    g_lightEnvironment.sunView = {0, 0, -kFixedOne};
    g_lightEnvironment.ambientBase[0] = 90;
    // Returns raw bytes so that two drawings are compared bit for bit, colours and texture
    // coordinates included, without a tolerance.
    const auto sent = [&] {
        std::vector<WorldVertex> drawn = BatchVertices(4);
        std::vector<uint8_t> bytes(sizeof(WorldVertex) * drawn.size());
        std::memcpy(bytes.data(), drawn.data(), bytes.size());
        return bytes;
    };
    PosedVertexCache cache;
    std::vector<uint8_t> before;
    // Draws the same pose through the cache and without it. Equality shows that the cache is
    // right, and the difference from the previous round shows that it was really made again. In
    // the first round the previous bytes are empty, so that second check holds by length alone.
    const auto cachedMatchesUncached = [&](const char* after) {
        node.DrawPosedCached(parent, bones, 2, cache);
        const std::vector<uint8_t> cached = sent();
        node.DrawPosed(parent, bones, 2);
        EXPECT_EQ(cached, sent()) << after;
        EXPECT_NE(cached, before) << after;
        before = cached;
    };
    cachedMatchesUncached("the first drawing");
    // The vertices point to their part, so the new colour reaches the drawing without building the
    // node again.
    model.parts.entries[0].colour.red = 20;
    cachedMatchesUncached("a part colour change");
    g_lightEnvironment.ambientBase[0] = 30;
    cachedMatchesUncached("a light change");
    bones[1].position.x += kFixedOne;
    cachedMatchesUncached("a bone's move");
    // Unchanged, the cache is sent as it is: a vertex moved behind its back stays where it was.
    node.vertices[0].position.z += kFixedOne;
    node.DrawPosedCached(parent, bones, 2, cache);
    EXPECT_EQ(sent(), before);
    // Four rounds of two drawings and this last one. An unchanged cache saves making the vertices,
    // not the draw call.
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 9u);
    g_lightEnvironment = savedLight;
}

TEST_F(ModelNodeDrawing, TransformedDrawsAThousandMetresDeeperWithThePlainMaterial) {
    ObjectModel model = Strip(1);
    // Set before the build, which carries the surface's flag over to the group.
    model.surfaces[0].flags = kSurfacePlainColour;
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
    ASSERT_EQ(node.groups.size(), 1u);
    ASSERT_EQ(node.groups[0].flags & kGroupPlainColour, kGroupPlainColour);
    TextureObject* texture = nullptr;
    ASSERT_EQ(CreateNamedTexture("paint", 8, 8, FMT_A8R8G8B8, &texture, false, 0, 1, 0), 0);
    // Needs to differ from the default material, or the two checks on the batch's material could
    // not tell the paths apart.
    node.groups[0].material = CreateMaterial(texture, 0, 0, 0, 0, nullptr);
    // An orthographic view sends Draw the same way.
    g_camera.orthographicSize = 10 * kFixedOne;
    node.Draw(false, Placed({0, 0, 3 * kFixedOne}), 0);
    EXPECT_EQ(g_batch3D.material, node.groups[0].material);
    std::vector<WorldVertex> drawn = BatchVertices(4);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(drawn[i].z, 1003.0f);
    // The last argument swaps the material of a plain-coloured group for the default one; Draw
    // above kept the group's own.
    node.DrawTransformed(false, Placed({0, 0, 3 * kFixedOne}), nullptr, 0, true);
    EXPECT_EQ(g_batch3D.material, DefaultMaterial());
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 2u);
}

TEST_F(ModelNodeDrawing, FiveThousandOneHundredTwentyOneTrianglesDrawInTwoBatches) {
    ObjectModel model = Strip(1);
    // One triangle more than the 5120 that fit in a batch, so a second batch has to carry the last
    // one alone.
    model.triangles.resize(5121, model.triangles[0]); // the square, then its first half over and over
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
    ASSERT_EQ(node.TriangleCount(), 5121);
    node.Draw(false, Placed({0, 0, 10 * kFixedOne}), 0);
    // The third number is the vertex count and the last the triangle count. The first batch uses
    // all 4 points of the square, the second just the 3 corners of its single triangle.
    EXPECT_EQ(device().Log(DeviceCallKind::DRAW),
              (std::vector<std::string>{"DrawIndexedPrimitive 4 0 4 0 5120", "DrawIndexedPrimitive 4 0 3 0 1"}));
    // Out of view: nothing.
    device().ClearLog();
    // The node lies 10 m behind the camera and is culled before anything reaches the device.
    node.Draw(false, Placed({0, 0, -10 * kFixedOne}), 0);
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 0u);
    // Posed, the group's every triangle is drawn too, in batches of its own,
    // each with only the vertices its triangles use.
    const FixedTransform bone = Placed({0, 0, 10 * kFixedOne});
    node.DrawPosed(kIdentityFixedTransform, &bone, 1);
    EXPECT_EQ(device().Log(DeviceCallKind::DRAW),
              (std::vector<std::string>{"DrawIndexedPrimitive 4 0 4 0 5120", "DrawIndexedPrimitive 4 0 3 0 1"}));
}

TEST_F(ModelNodeDrawing, DrawingAgainAllocatesNothing) {
    ObjectModel model = Strip(40);
    model.subModels = {Strip(3)};
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeChildren, 0, 1, 1, kAllVariants);
    node.Draw(true, Placed({0, 0, 10 * kFixedOne}), 0); // the work arrays grow once
    // One draw for the node and one for its child, so the check below covers the children's path
    // too.
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 2u);
    device().SetQuiet(true); // the device's own records aside
    // Created after the first drawing and the switch to quiet, so it counts only the second
    // drawing. That one has the same size and fits the arrays already grown.
    test::AllocationCounter counter;
    node.Draw(true, Placed({0, 0, 10 * kFixedOne}), 0);
    EXPECT_EQ(counter.Count(), 0);
    device().SetQuiet(false);
}

TEST_F(ModelNodeDrawing, MeshesTakeTheGroupsOfTheirMaterials) {
    // Two surfaces: solid then blended, each on one quad; darkened points halve the colour.
    ObjectModel model = Strip(2, 0x40);
    model.parts.entriesPerGroup = 2;
    model.parts.entries.push_back(model.parts.entries[0]);
    model.parts.entries[1].mapping = 1;
    // Moves the second square to part 1, which leads through mapping 1 to the blended surface.
    model.triangles[2].part = model.triangles[3].part = 1;
    model.textures.resize(2);
    SetName(model.textures[1].name, "glassALPHA");
    model.surfaces.resize(2);
    model.surfaces[1].texture = 1;
    ModelMapping second;
    second.plainSurface = second.mirroredSurface = 1;
    model.mappings.push_back(second);
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
    ASSERT_EQ(node.groups.size(), 2u);
    Material* solid = CreateMaterial(nullptr, 0, 0, 0, 0, nullptr);
    Material* glass = CreateMaterial(nullptr, 1, 0, 0, 0, nullptr);
    node.groups[0].material = solid;
    node.groups[1].material = glass;

    Mesh* mesh = node.GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name.substr(0, 3), "SUB");
    // The mesh is built on the first request and kept; asking again returns the same one.
    EXPECT_EQ(node.GetMesh(), mesh);
    ASSERT_EQ(mesh->parts.size(), 2u);
    EXPECT_EQ(mesh->parts[0].material, solid);
    // Two triangles of three corners each.
    EXPECT_EQ(mesh->parts[0].indexCount, 6);
    EXPECT_EQ(mesh->parts[1].indexCount, 6);
    const std::vector<uint8_t>& bytes = *device().VertexBufferBytes(mesh->parts[0].vertexBuffer->buffer);
    uint32_t colour = 0;
    // Position and normal are three floats each, 12 + 12 = 24 bytes. The halved part colour (200,
    // 100, 40) is (100, 50, 20).
    std::memcpy(&colour, bytes.data() + 24, 4); // after position and normal
    EXPECT_EQ(colour, PackColour(100, 50, 20));

    // Solid groups only.
    Mesh* solidOnly = CreateMesh("SOL0");
    solidOnly->AllocateParts(2, 1);
    // Parts get their materials before the node is added, because a group goes to the part that
    // has its material.
    solidOnly->SetPartMaterial(0, solid, kVertexTypeFromMaterial);
    solidOnly->SetPartMaterial(1, glass, kVertexTypeFromMaterial);
    node.AddToMesh(*solidOnly, 0);
    solidOnly->Finish(false);
    EXPECT_EQ(solidOnly->parts[0].indexCount, 6);
    // The blended group was left out, so its part exists but stays empty.
    EXPECT_EQ(solidOnly->parts[1].indexCount, 0);
    // Lets go of the node's own mesh only; the one made here by hand is left for FreeAllMeshes in
    // TearDown.
    node.ReleaseMesh();
    EXPECT_EQ(node.mesh, nullptr);
    EXPECT_TRUE(device().Faults().empty());
}

} // namespace
} // namespace qv
