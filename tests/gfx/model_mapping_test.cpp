/*
 * Checks how a model point becomes a texture coordinate. A projection picks two signed axes of the
 * point, the mapping's limits scale them to a share of the range, and the surface's rectangle and
 * orientation place that share in the texture. Each test fills a mapping and a surface through the
 * two helpers, then compares the result with values worked out by hand.
 */
#include "gfx/model_mapping.h"

#include "core/trig_tables.h"
#include "gfx/object_model.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr int32_t kMetre = kFixedOne;

ModelMapping Mapping(uint8_t projection, int32_t uMin, int32_t uMax, int32_t vMin, int32_t vMax) {
    ModelMapping mapping;
    mapping.projection = projection;
    mapping.uMin = uMin;
    mapping.uMax = uMax;
    mapping.vMin = vMin;
    mapping.vMax = vMax;
    return mapping;
}

// Extents and offsets count in 64ths of the texture: an extent of 32 with an offset of 16 covers u
// from 0.25 to 0.75.
ModelSurface Rectangle(uint8_t uExtent, uint8_t vExtent, uint8_t uOffset, uint8_t vOffset,
                       uint8_t orientation = 0) {
    ModelSurface surface;
    surface.uExtent = uExtent;
    surface.vExtent = vExtent;
    surface.uOffset = uOffset;
    surface.vOffset = vOffset;
    surface.orientation = orientation;
    return surface;
}

TEST(ModelMapping, ProjectionsPickTheirAxes) {
    const FixedVec3 p{1, 2, 3};
    // The row is the projection type. The components of p differ, so each value tells both axis
    // and sign: -1 is x negated, 3 is z.
    const int64_t expected[7][2] = {{0, 0}, {-1, 3}, {1, 3}, {2, 3}, {-2, 3}, {1, 2}, {-1, 2}};
    for (int32_t type = 0; type <= kMaxProjectionType; ++type) {
        // Starting from 9 shows that type 0 writes zeros rather than leaving its outputs alone.
        int64_t c1 = 9, c2 = 9;
        ProjectMappingCoords(type, p, c1, c2);
        EXPECT_EQ(c1, expected[type][0]) << type;
        EXPECT_EQ(c2, expected[type][1]) << type;
    }
}

TEST(ModelMapping, CoordinatesFillTheSurfaceRectangleWithVFromTheBottom) {
    const ModelMapping side = Mapping(3, 0, 2 * kMetre, 0, kMetre);
    const ModelSurface rectangle = Rectangle(32, 16, 16, 8);
    const TexCoord middle = MappingTexCoords(side, rectangle, {0, kMetre, kMetre / 2});
    EXPECT_FLOAT_EQ(middle.u, 0.5f);
    // Halfway up gives 0.5 * 16/64 + 8/64 = 0.25 from the bottom, hence 1 - 0.25.
    EXPECT_FLOAT_EQ(middle.v, 0.75f);
    const TexCoord topFront = MappingTexCoords(side, rectangle, {0, 2 * kMetre, kMetre});
    EXPECT_FLOAT_EQ(topFront.u, 0.75f);
    EXPECT_FLOAT_EQ(topFront.v, 0.625f);
    // An empty range gives 0 before the orientation turns it.
    const TexCoord flat = MappingTexCoords(Mapping(3, kMetre, kMetre, kMetre, kMetre),
                                           Rectangle(64, 64, 0, 0, 2), {0, kMetre / 3, kMetre / 5});
    EXPECT_FLOAT_EQ(flat.u, 1.0f);
    EXPECT_FLOAT_EQ(flat.v, 1.0f);
}

TEST(ModelMapping, OneSidedRangesMirrorAcrossTheCentre) {
    const ModelMapping oneSided = Mapping(2, kMetre / 4, 3 * kMetre / 4, 0, kMetre);
    EXPECT_TRUE(MappingMirrorsAcrossCentre(oneSided));
    const ModelSurface whole = Rectangle(64, 64, 0, 0);
    const TexCoord right = MappingTexCoords(oneSided, whole, {kMetre / 2, 0, 0});
    const TexCoord left = MappingTexCoords(oneSided, whole, {-kMetre / 2, 0, 0});
    // Both sides give (1/2 - 1/4) / (3/4 - 1/4) = 0.5, because the left point is measured by its
    // distance from the centre.
    EXPECT_FLOAT_EQ(right.u, 0.5f);
    EXPECT_FLOAT_EQ(left.u, 0.5f);
    // A range across zero, or a projection along the length, maps each side where it lies.
    EXPECT_FALSE(MappingMirrorsAcrossCentre(Mapping(2, -kMetre, kMetre, 0, kMetre)));
    EXPECT_FALSE(MappingMirrorsAcrossCentre(Mapping(3, kMetre / 5, kMetre, 0, kMetre)));
    // A lower limit of exactly 0 still counts as one-sided.
    EXPECT_TRUE(MappingMirrorsAcrossCentre(Mapping(5, 0, kMetre, 0, kMetre)));
}

TEST(ModelMapping, RotationTurnsAboutTheMiddleOfTheLimits) {
    BuildTrigTables();
    ModelMapping turned = Mapping(5, -kMetre, kMetre, -kMetre, kMetre);
    turned.rotation = 90;
    // A quarter turn takes (x, y) = (0, 1) to (-1, 0).
    const TexCoord uv = MappingTexCoords(turned, Rectangle(64, 64, 0, 0), {0, kMetre, 0});
    // After the turn the first coordinate is -1, the lower limit, so u is 0; the second is 0, the
    // middle.
    EXPECT_NEAR(uv.u, 0.0f, 1e-4);
    EXPECT_NEAR(uv.v, 0.5f, 1e-4);
}

TEST(ModelMapping, OrientationsTurnAndFlipTheTexture) {
    // (u, v) = (0.25, 0.5) before the orientation.
    const ModelMapping mapping = Mapping(3, 0, 4 * kMetre, 0, 2 * kMetre);
    const FixedVec3 p{0, kMetre, kMetre};
    // Rows 0 to 3 step by quarter turns about (0.5, 0.5); rows 4 to 7 start from the mirrored u,
    // 0.75, and step the same way round.
    const float expected[8][2] = {{0.25f, 0.5f}, {0.5f, 0.75f}, {0.75f, 0.5f}, {0.5f, 0.25f},
                                  {0.75f, 0.5f}, {0.5f, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.75f}};
    for (uint8_t orientation = 0; orientation < kTextureOrientationCount; ++orientation) {
        const TexCoord uv = MappingTexCoords(mapping, Rectangle(64, 64, 0, 0, orientation), p);
        EXPECT_FLOAT_EQ(uv.u, expected[orientation][0]) << int(orientation);
        EXPECT_FLOAT_EQ(uv.v, expected[orientation][1]) << int(orientation);
    }
}

} // namespace
} // namespace qv
