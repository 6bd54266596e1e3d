// Model node trees and their geometry, without a device.
#include "gfx/model_node.h"

#include "core/trig_tables.h"
#include "gfx/object_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

ModelPart Part(uint16_t mapping) {
    ModelPart part;
    part.colour = {200, 100, 50, 0};
    part.mapping = mapping;
    return part;
}

// A model of one part with one surface, mapped from above (x, y), and the given points and triangles.
ObjectModel Shape(uint8_t type, std::vector<ModelPoint> points, std::vector<ModelTriangle> triangles) {
    ObjectModel model;
    model.type = type;
    model.groupCount = 1;
    model.lodDistances = {50 * kFixedOne, 0, 0, 0};
    model.parts.groupCount = 1;
    model.parts.entriesPerGroup = 1;
    model.parts.entries = {Part(0)};
    model.points = std::move(points);
    model.triangles = std::move(triangles);
    model.textures.resize(1);
    ModelSurface surface;
    model.surfaces = {surface};
    ModelMapping mapping;
    mapping.projection = 5;
    mapping.uMin = -kFixedOne;
    mapping.uMax = kFixedOne;
    mapping.vMin = -kFixedOne;
    mapping.vMax = kFixedOne;
    model.mappings = {mapping};
    return model;
}

ModelTriangle Triangle(uint16_t a, uint16_t b, uint16_t c, uint8_t flags = 0, int8_t lod = 0) {
    ModelTriangle t;
    t.flags = flags;
    t.lod = lod;
    t.corners = {a, b, c};
    return t;
}

// A flat triangle in z = 0 of 1 m sides along x and y.
ObjectModel FlatTriangle(uint8_t type = 0) {
    return Shape(type, {{0, 0, {0, 0, 0}}, {0, 0, {kFixedOne, 0, 0}}, {0, 0, {0, kFixedOne, 0}}},
                 {Triangle(0, 2, 1)});
}

class ModelNodes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildTrigTables(); }
};

TEST_F(ModelNodes, TreeHasAChildPerSubModelAndMirroredCopyAndPruningKeepsTheMarkers) {
    ObjectModel body = FlatTriangle();
    body.lodCount = 2;
    body.lodDistances = {20 * kFixedOne, 80 * kFixedOne, 0, 0};
    body.triangles.push_back(Triangle(0, 2, 1, 0, 1));
    ObjectModel mirror = FlatTriangle(kModelTypeWheelPart);
    mirror.flags |= kModelMirroredCopy;
    mirror.position = {3 * kFixedOne, kFixedOne, 0};
    mirror.lodDistances = {30 * kFixedOne, 0, 0, 0};
    ObjectModel empty = Shape(kModelTypeCockpitPart, {}, {});
    ObjectModel wing = Shape(kModelTypeRearWing, {}, {});
    wing.position = {0, -2 * kFixedOne, kFixedOne};
    wing.rotation = {0, 0, 16384, 0}; // a quarter turn about z
    body.subModels = {mirror, empty, wing};

    ModelNode root;
    BuildModelNode(body, root, 0, kNodeChildrenWithSkins, 0, 1, 1, kAllVariants);
    ASSERT_EQ(root.children.size(), 4u); // mirrored copy, plain, cockpit, wing
    root.PruneChildren();
    ASSERT_EQ(root.children.size(), 3u);
    const DrawObject& mirrored = *root.children[0];
    const DrawObject& plain = *root.children[1];
    const DrawObject& marker = *root.children[2];
    EXPECT_EQ(mirrored.modelType, kModelTypeWheelPart);
    EXPECT_EQ(mirrored.transform.position, (FixedVec3{-3 * kFixedOne, kFixedOne, 0}));
    EXPECT_EQ(plain.transform.position, (FixedVec3{3 * kFixedOne, kFixedOne, 0}));
    EXPECT_EQ(mirrored.TriangleCount(), 1);
    EXPECT_EQ(plain.TriangleCount(), 1);
    // Both point into the model's own part table, not the mirrored copy's.
    for (const DrawObject* child : {&mirrored, &plain}) {
        for (const ModelVertex& v : static_cast<const ModelNode*>(child)->vertices)
            EXPECT_EQ(v.part, &body.subModels[0].parts.entries[0]);
    }
    EXPECT_EQ(plain.farDistance, 30 * kFixedOne);
    EXPECT_EQ(marker.modelType, kModelTypeRearWing);
    EXPECT_EQ(marker.TriangleCount(), 0);
    EXPECT_EQ(marker.transform.position, wing.position);
    EXPECT_EQ(marker.transform.matrix.m[0][1], -kFixedOne); // Rz(90°): y goes to -x
    EXPECT_EQ(root.nearDistance, 0);
    EXPECT_EQ(root.farDistance, 20 * kFixedOne);
    // The children widen the radius: 3 m away with a radius of about 1 m.
    EXPECT_GE(root.radius, IntLength3D(3 * kFixedOne, kFixedOne, 0) + plain.radius);

    // Level 1: the next distances; the sub-models (one level only) clamp to their level 0.
    ModelNode far;
    BuildModelNode(body, far, 1, kNodeChildren, 0, 1, 1, kAllVariants);
    EXPECT_EQ(far.nearDistance, 20 * kFixedOne);
    EXPECT_EQ(far.farDistance, 80 * kFixedOne);
    EXPECT_EQ(far.TriangleCount(), 1);
    EXPECT_EQ(far.children[1]->TriangleCount(), 1);
    ModelNode alone;
    BuildModelNode(body, alone, 1, kNodeNoChildren, 0, 1, 1, kAllVariants);
    EXPECT_TRUE(alone.children.empty());
    // The model itself was not changed by the mirrored build.
    EXPECT_EQ(body.subModels[0].position.x, 3 * kFixedOne);
}

// The z of (b - a) x (c - a) of a built triangle.
int64_t WindingZ(const ModelNode& node, const ModelNodeTriangle& t) {
    const FixedVec3& a = node.vertices[t.corners[0]].position;
    const FixedVec3& b = node.vertices[t.corners[1]].position;
    const FixedVec3& c = node.vertices[t.corners[2]].position;
    return static_cast<int64_t>(b.x - a.x) * (c.y - a.y) - static_cast<int64_t>(b.y - a.y) * (c.x - a.x);
}

TEST_F(ModelNodes, GeometryEdgeCases) {
    {
        SCOPED_TRACE("a mirrored triangle gives a twin at -x with the opposite corner order, facing the same way");
        ObjectModel model = Shape(0,
                                  {{kPointMirrored, 0, {kFixedOne, 0, 0}},
                                   {kPointMirrored, 0, {2 * kFixedOne, 0, 0}},
                                   {kPointMirrored, 0, {kFixedOne, kFixedOne, 0}}},
                                  {Triangle(0, 1, 2, kTriangleMirrored)});
        ModelNode node;
        BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
        ASSERT_EQ(node.TriangleCount(), 2);
        ASSERT_EQ(node.PointCount(), 6);
        const ModelNodeTriangle& plain = node.triangles[0];
        const ModelNodeTriangle& twin = node.triangles[1];
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(node.vertices[plain.corners[c]].position.x, 0);
            EXPECT_LT(node.vertices[twin.corners[c]].position.x, 0);
            EXPECT_EQ(node.vertices[twin.corners[c]].flags & kVertexMirroredSide, kVertexMirroredSide);
        }
        // Stored clockwise from above: built backwards it faces down (-z) on both sides.
        EXPECT_LT(WindingZ(node, plain), 0);
        EXPECT_LT(WindingZ(node, twin), 0);
        for (const ModelVertex& v : node.vertices) EXPECT_EQ(v.normal, (FixedVec3{0, 0, -kFixedOne}));
    }
    {
        SCOPED_TRACE("two parts meeting at a point get a vertex each, with their own normals");
        ObjectModel model = Shape(0,
                                  {{0, 0, {0, 0, 0}},
                                   {0, 0, {kFixedOne, 0, 0}},
                                   {0, 0, {0, kFixedOne, 0}},
                                   {0, 0, {0, 0, kFixedOne}}},
                                  {Triangle(0, 2, 1), Triangle(0, 1, 3)});
        model.parts.entriesPerGroup = 2;
        model.parts.entries = {Part(0), Part(0)};
        model.triangles[1].part = 1;
        ModelNode node;
        BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
        ASSERT_EQ(node.PointCount(), 6);
        int atOrigin = 0;
        for (const ModelVertex& v : node.vertices) {
            if (v.position != FixedVec3{}) continue;
            ++atOrigin;
            const FixedVec3 expected =
                v.part == &model.parts.entries[0] ? FixedVec3{0, 0, kFixedOne} : FixedVec3{0, kFixedOne, 0};
            EXPECT_EQ(v.normal, expected);
        }
        EXPECT_EQ(atOrigin, 2);
    }
    {
        SCOPED_TRACE("a zero-area triangle gives no normal");
        ObjectModel model =
            Shape(0, {{0, 0, {0, 0, 0}}, {0, 0, {kFixedOne, 0, 0}}, {0, 0, {2 * kFixedOne, 0, 0}}},
                  {Triangle(0, 2, 1)});
        ModelNode node;
        BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
        ASSERT_EQ(node.PointCount(), 3);
        for (const ModelVertex& v : node.vertices) EXPECT_EQ(v.normal, FixedVec3{});
    }
    {
        SCOPED_TRACE("u max equal to u min gives u 0 before the orientation turns it");
        for (uint8_t orientation : {0, 2}) {
            ObjectModel model = FlatTriangle();
            model.mappings[0].uMin = model.mappings[0].uMax = 0;
            model.surfaces[0].orientation = orientation;
            ModelNode node;
            BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
            for (const ModelVertex& v : node.vertices) EXPECT_EQ(v.u, orientation == 0 ? 0.0f : 1.0f);
        }
    }
    {
        SCOPED_TRACE("mapping coordinates: the mirrored side shows the same half of the picture");
        ObjectModel model = Shape(0,
                                  {{kPointMirrored, 0, {kFixedOne / 4, 0, 0}},
                                   {kPointMirrored, 0, {kFixedOne, 0, 0}},
                                   {kPointMirrored, 0, {kFixedOne / 4, kFixedOne / 2, 0}}},
                                  {Triangle(0, 1, 2, kTriangleMirrored)});
        model.mappings[0].uMin = 0; // a half mapping: x 0..1 m to u 0..1, y -1..1 m to v 1..0
        model.surfaces[0].uExtent = 32;
        model.surfaces[0].uOffset = 16; // the middle half of the texture across
        ModelNode node;
        BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
        ASSERT_EQ(node.PointCount(), 6);
        for (const ModelVertex& v : node.vertices) {
            // Evaluated here: u = |x| / 1 m x 32/64 + 16/64; v = 1 - (y + 1 m) / 2 m.
            const double x = std::abs(v.position.x) / 65536.0;
            const double y = v.position.y / 65536.0;
            EXPECT_NEAR(v.u, x * 0.5 + 0.25, 1e-5);
            EXPECT_NEAR(v.v, 1 - (y + 1) / 2, 1e-5);
        }
    }
    {
        SCOPED_TRACE("a triangle across two surfaces moves its mapping to the plain surface");
        ObjectModel model = Shape(0,
                                  {{kPointMirrored, 0, {0, 0, 0}},
                                   {kPointMirrored, 0, {kFixedOne, 0, 0}},
                                   {kPointMirrored, 0, {0, kFixedOne, 0}}},
                                  {Triangle(0 | kCornerMirroredSide, 2, 1)});
        model.surfaces.push_back(model.surfaces[0]);
        model.mappings[0].mirroredSurface = 1;
        ModelNode node;
        BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
        EXPECT_EQ(node.TriangleCount(), 1);
        ASSERT_EQ(node.groups.size(), 1u);
        EXPECT_EQ(node.groups[0].surface, 0);
        EXPECT_EQ(node.groups[0].triangleCount, 1);
    }
    {
        SCOPED_TRACE("only the level, group range and variants asked for are built");
        ObjectModel model = FlatTriangle();
        model.triangles.push_back(Triangle(0, 2, 1, 0, 1)); // level 1
        model.triangles.push_back(Triangle(0, 2, 1));
        model.triangles.back().variant = 3;
        model.triangles.push_back(Triangle(0, 2, 1));
        model.triangles.back().group = 1; // past the model's group count
        ModelNode node;
        BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, 1u);
        EXPECT_EQ(node.TriangleCount(), 1);
        BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, 1u | 8u);
        EXPECT_EQ(node.TriangleCount(), 2);
    }
}

TEST_F(ModelNodes, GroupsFollowTheSurfacesAndMarkTheFirstBlendedOne) {
    // Three surfaces in order: plain, blended, plain again; the mapping of part k picks surface k.
    ObjectModel model = Shape(0,
                              {{0, 0, {0, 0, 0}},
                               {0, 0, {kFixedOne, 0, 0}},
                               {0, 0, {0, kFixedOne, 0}},
                               {0, 0, {kFixedOne, kFixedOne, 0}}},
                              {Triangle(0, 2, 1), Triangle(1, 2, 3), Triangle(0, 2, 1)});
    model.parts.entriesPerGroup = 3;
    model.parts.entries = {Part(0), Part(1), Part(2)};
    model.triangles[1].part = 1;
    model.triangles[2].part = 2;
    model.textures.resize(2);
    SetName(model.textures[1].name, "glassALPHA");
    model.surfaces.resize(3);
    model.surfaces[1].texture = 1;
    model.surfaces[2].materialByte = 1;
    model.mappings.resize(3, model.mappings[0]);
    for (int k = 0; k < 3; ++k) model.mappings[static_cast<size_t>(k)].plainSurface = model.mappings[static_cast<size_t>(k)].mirroredSurface = k;
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
    ASSERT_EQ(node.groups.size(), 3u);
    EXPECT_EQ(node.alphaGroup, 1);
    EXPECT_EQ(node.groups[1].flags, kGroupAlpha);
    EXPECT_EQ(node.groups[2].flags, kGroupMaterialByte);
    int32_t vertices = 0;
    for (const MaterialGroup& g : node.groups) {
        EXPECT_EQ(g.firstVertex, vertices);
        vertices += g.vertexCount;
        for (int32_t t = g.firstTriangle; t < g.firstTriangle + g.triangleCount; ++t) {
            for (uint16_t c : node.triangles[static_cast<size_t>(t)].corners) {
                EXPECT_GE(c, g.firstVertex);
                EXPECT_LT(c, g.firstVertex + g.vertexCount);
            }
        }
    }
    EXPECT_EQ(vertices, node.PointCount());
    // Without a material the two plain groups would merge if they were neighbours: make them so.
    model.textures[1] = model.textures[0];
    model.surfaces[2].materialByte = 0;
    BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
    ASSERT_EQ(node.groups.size(), 1u);
    EXPECT_EQ(node.groups[0].triangleCount, 3);
    EXPECT_EQ(node.alphaGroup, 255);
    // Without materials, surfaces of other textures stay apart: a car draws
    // each group with its own material for the group's surface.
    SetName(model.textures[1].name, "other");
    BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
    ASSERT_EQ(node.groups.size(), 3u);
    for (int32_t g = 0; g < 3; ++g) EXPECT_EQ(node.groups[static_cast<size_t>(g)].surface, g);
}

TEST_F(ModelNodes, ATriangleAcrossTwoSurfacesMovesItsMappingToThePlainSide) {
    // Its third corner lies on the mirrored side, whose surface is another
    // one: the mapping switches to the plain side's surface for both sides
    // (once), and the triangle stays whole in one group.
    ObjectModel model = Shape(
        0, {{0, 0, {kFixedOne, 0, 0}}, {0, 0, {2 * kFixedOne, 0, 0}}, {0, 0, {kFixedOne, kFixedOne, 0}}},
        {Triangle(0, 1, static_cast<uint16_t>(2 | kCornerMirroredSide))});
    model.surfaces.resize(2);
    model.mappings[0].mirroredSurface = 1;
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeNoChildren, 0, 1, 1, kAllVariants);
    ASSERT_EQ(node.groups.size(), 1u);
    EXPECT_EQ(node.groups[0].surface, 0);
    EXPECT_EQ(node.TriangleCount(), 1);
    EXPECT_EQ(node.PointCount(), 3);
    bool mirrored = false;
    for (const ModelVertex& v : node.vertices) mirrored = mirrored || v.position.x < 0;
    EXPECT_TRUE(mirrored); // the corner keeps its side
}

TEST_F(ModelNodes, RadiusTakesTheChildrenAlong) {
    ModelNode empty;
    empty.ComputeRadius();
    EXPECT_EQ(empty.radius, 0);
    // Points within 1 m, a child 3 m away with a radius of 1 m: at least 4 m.
    ObjectModel model = FlatTriangle();
    ObjectModel child =
        Shape(0, {{0, 0, {kFixedOne, 0, 0}}, {0, 0, {0, kFixedOne, 0}}, {0, 0, {0, 0, kFixedOne}}},
              {Triangle(0, 2, 1)});
    child.position = {0, 3 * kFixedOne, 0};
    model.subModels = {child};
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeChildren, 0, 1, 1, kAllVariants);
    EXPECT_EQ(node.children[0]->radius, kFixedOne);
    EXPECT_EQ(node.radius, 4 * kFixedOne);
}

// A 90-degree view from 1 m to 100 m: side planes at 45 degrees.
ViewPlanes NinetyDegreeView() {
    const int32_t h = static_cast<int32_t>(std::lround(65536 / std::sqrt(2.0)));
    ViewPlanes view;
    view.nearDepth = kFixedOne;
    view.farDepth = 100 * kFixedOne;
    view.sides[0] = {h, 0, h};  // left
    view.sides[1] = {-h, 0, h}; // right
    view.sides[2] = {0, -h, h}; // top
    view.sides[3] = {0, h, h};  // bottom
    return view;
}

TEST(CullSphere, MasksOfTheViewTest) {
    const ViewPlanes view = NinetyDegreeView();
    struct Case {
        FixedVec3 centre;
        int32_t radius;
        uint32_t mask;
    };
    const Case cases[] = {
        {{0, 0, 10 * kFixedOne}, kFixedOne, 0},            // wholly inside
        {{0, 0, 3 * kFixedOne / 2}, kFixedOne, kCullNear}, // across the near plane
        {{-3 * kFixedOne / 2, 0, 3 * kFixedOne / 2},
         kFixedOne,
         kCullNear | 4},                                                   // across the near and left planes
        {{0, 0, -5 * kFixedOne}, kFixedOne, kCullInvisible},               // behind
        {{0, 0, 111 * kFixedOne}, 10 * kFixedOne, kCullInvisible},         // wholly beyond the far depth
        {{0, 0, 109 * kFixedOne}, 10 * kFixedOne, 0},                      // reaching back within it
        {{-20 * kFixedOne, 0, 10 * kFixedOne}, kFixedOne, kCullInvisible}, // outside the left plane
        {{0, 0, 99 * kFixedOne}, 10 * kFixedOne, 0},                       // the far plane is never reported
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CullSphereAgainstView(c.centre, c.radius, view), c.mask)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    }
}

} // namespace
} // namespace qv
