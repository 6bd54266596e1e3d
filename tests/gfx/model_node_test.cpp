// Model node trees and their geometry, without a device.
#include "gfx/model_node.h"

#include "core/trig_tables.h"
#include "gfx/object_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

constexpr int32_t kOne = kFixedOne;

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
    model.lodDistances = {50 * kOne, 0, 0, 0};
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
    mapping.uMin = -kOne;
    mapping.uMax = kOne;
    mapping.vMin = -kOne;
    mapping.vMax = kOne;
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
    return Shape(type, {{0, 0, {0, 0, 0}}, {0, 0, {kOne, 0, 0}}, {0, 0, {0, kOne, 0}}},
                 {Triangle(0, 2, 1)});
}

class ModelNodes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildTrigTables(); }
};

TEST_F(ModelNodes, TreeHasAChildPerSubModelAndMirroredCopyAndPruningKeepsTheMarkers) {
    ObjectModel body = FlatTriangle();
    body.lodCount = 2;
    body.lodDistances = {20 * kOne, 80 * kOne, 0, 0};
    body.triangles.push_back(Triangle(0, 2, 1, 0, 1));
    ObjectModel mirror = FlatTriangle(kModelTypeWheelPart);
    mirror.flags |= kModelMirroredCopy;
    mirror.position = {3 * kOne, kOne, 0};
    mirror.lodDistances = {30 * kOne, 0, 0, 0};
    ObjectModel empty = Shape(kModelTypeCockpitPart, {}, {});
    ObjectModel wing = Shape(kModelTypeRearWing, {}, {});
    wing.position = {0, -2 * kOne, kOne};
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
    EXPECT_EQ(mirrored.transform.position, (FixedVec3{-3 * kOne, kOne, 0}));
    EXPECT_EQ(plain.transform.position, (FixedVec3{3 * kOne, kOne, 0}));
    EXPECT_EQ(mirrored.TriangleCount(), 1);
    EXPECT_EQ(plain.TriangleCount(), 1);
    EXPECT_EQ(plain.farDistance, 30 * kOne);
    EXPECT_EQ(marker.modelType, kModelTypeRearWing);
    EXPECT_EQ(marker.TriangleCount(), 0);
    EXPECT_EQ(marker.transform.position, wing.position);
    EXPECT_EQ(marker.transform.matrix.m[0][1], -kOne); // Rz(90°): y goes to -x
    EXPECT_EQ(root.nearDistance, 0);
    EXPECT_EQ(root.farDistance, 20 * kOne);
    // The children widen the radius: 3 m away with a radius of about 1 m.
    EXPECT_GE(root.radius, IntLength3D(3 * kOne, kOne, 0) + plain.radius);

    // Level 1: the next distances; the sub-models (one level only) clamp to their level 0.
    ModelNode far;
    BuildModelNode(body, far, 1, kNodeChildren, 0, 1, 1, kAllVariants);
    EXPECT_EQ(far.nearDistance, 20 * kOne);
    EXPECT_EQ(far.farDistance, 80 * kOne);
    EXPECT_EQ(far.TriangleCount(), 1);
    EXPECT_EQ(far.children[1]->TriangleCount(), 1);
    ModelNode alone;
    BuildModelNode(body, alone, 1, kNodeNoChildren, 0, 1, 1, kAllVariants);
    EXPECT_TRUE(alone.children.empty());
    // The model itself was not changed by the mirrored build.
    EXPECT_EQ(body.subModels[0].position.x, 3 * kOne);
}

} // namespace
} // namespace qv
