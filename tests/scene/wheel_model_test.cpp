// The wheel model without a device: segment counts by rim style, the
// profile's points and rings for the bead and groove forms, the kit's rim
// outline turned into rim points and rings, and the band normals.
#include "scene/car_wheel_model.h"
#include "tools/datagen/rim_models.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// A racing axle: 0.3 m wide tyre on a 0.2 m rim.
CarAxle RacingAxle(uint8_t beadStyle, uint8_t groove) {
    CarAxle axle;
    axle.tyreWidth = 0.3f;
    axle.tyreProfile = 0.4f;
    axle.rimRadius = 0.2f;
    axle.rimWidth = 0.28f;
    axle.tyreRadius = axle.tyreWidth * axle.tyreProfile + axle.rimRadius;
    axle.crownRadius = 0.4f;
    axle.hubOffset = 0.05f;
    axle.tyreBytes = {2, groove, beadStyle, 5, 3};
    return axle;
}

TEST(WheelModel, SegmentsByRimStyleAndThirtyOutsideTheTable) {
    const struct {
        int32_t style, segments;
    } cases[] = {{2, 30}, {3, 27}, {13, 26}, {22, 30}, {0, 30}, {1, 30}, {23, 30}, {255, 30}, {-1, 30}};
    for (const auto& c : cases) EXPECT_EQ(RimStyleSegments(c.style), c.segments) << "style " << c.style;
}

TEST(WheelModel, BeadAndGrooveFormsGiveTheirPointsAndRings) {
    const struct {
        uint8_t bead, groove;
        size_t points, rings;
        int32_t ring0End, ring8Start;
    } cases[] = {
        {0, 0, 16, 11, 1, 6},
        {1, 0, 18, 11, 16, 17},
        {0, 4, 18, 13, 1, 6},
        {1, 4, 20, 13, 16, 17},
    };
    for (const auto& c : cases) {
        CarAxle axle = RacingAxle(c.bead, c.groove);
        axle.BuildWheelProfile(axle.hubOffset, nullptr, false, false, false);
        const CarAxleVisual& v = axle.visual;
        SCOPED_TRACE(testing::Message() << "bead " << int(c.bead) << " groove " << int(c.groove));
        EXPECT_EQ(v.profile.size(), c.points);
        ASSERT_EQ(v.rings.size(), c.rings);
        EXPECT_EQ(v.rings[0].b, c.ring0End);
        EXPECT_EQ(v.rings[8].a, c.ring8Start);
        if (c.groove) {
            // The groove's points sit g mm below the lip, between it and the well.
            const WheelProfilePoint& inner = v.profile[c.points - 2];
            EXPECT_NEAR(inner.y, axle.rimRadius + 0.015f - 0.004f, 1e-6f);
            EXPECT_EQ(v.rings[11].a, static_cast<int32_t>(c.points - 2));
            EXPECT_EQ(v.rings[11].b, 10);
        }
        // The tread's top stands at the tyre radius, every normal is a unit or zero.
        EXPECT_FLOAT_EQ(v.profile[3].y, axle.tyreRadius);
        for (const WheelProfilePoint& p : v.profile)
            EXPECT_NEAR(std::hypot(p.normal[0], p.normal[1]), 1.0f, 1e-5f);
        const float reach = axle.tyreWidth / 2 + axle.hubOffset;
        EXPECT_NEAR(v.boundingRadius / 65536.0f, std::hypot(axle.tyreRadius, reach), 1e-4f);
    }
}

TEST(WheelModel, BandsFaceOutwardsWithApexAndSlope) {
    CarAxle axle = RacingAxle(0, 0);
    axle.BuildWheelProfile(0, nullptr, false, false, false);
    const CarAxleVisual& v = axle.visual;
    // The tread's crown (points 3 to 4) is level: no apex, no slope, facing out.
    EXPECT_EQ(v.rings[4].slope, 0.0f);
    EXPECT_EQ(v.rings[4].apex, 0.0f);
    EXPECT_NEAR(v.rings[4].normal[1], 1.0f, 1e-6f);
    for (int32_t p : {2, 3, 4, 5}) EXPECT_GT(v.profile[static_cast<size_t>(p)].normal[1], 0.5f) << p;
    // The inner sidewall (1 to 8) stands upright at -W/2: a steep rising band
    // (its dx held at 0.0001) whose line meets the axis there.
    const WheelProfileRing& side = v.rings[1];
    EXPECT_GT(side.slope, 100.0f);
    EXPECT_NEAR(side.apex, -axle.tyreWidth / 2, 0.001f);
    // The outer shoulder (5 to 15) falls from a to b.
    EXPECT_LT(v.rings[6].slope, 0.0f);
    // The seam duplicates of a racing tyre share their normals.
    EXPECT_EQ(v.profile[8].normal, v.profile[14].normal);
    EXPECT_EQ(v.profile[9].normal, v.profile[15].normal);
}

TEST(WheelModel, ShadingDarkensTheRimTowardsItsMiddleOrItsInnerSide) {
    ObjectModel rim;
    rim.parts.groupCount = 1;
    rim.parts.entriesPerGroup = 1;
    rim.parts.entries = {{{200, 100, 50, 0}, {}, 0}};
    CarAxle axle = RacingAxle(0, 0);
    axle.tyreBytes[4] = 10; // fully dark in the middle
    axle.BuildWheelProfile(0, &rim, false, false, false);
    // The well's edges at the rim's half width keep most of the colour, the tread stays grey.
    const float lipX = axle.rimWidth / 2 + 0.005f + 0.002f;
    const float g = (axle.rimWidth / 2 + 0.005f) / lipX;
    EXPECT_EQ(axle.visual.profile[13].colour.red, static_cast<uint8_t>(std::lround(200 * g)));
    EXPECT_EQ(axle.visual.profile[11].colour.red, 200);
    EXPECT_EQ(axle.visual.profile[3].colour.red, 32);
    // Outer-side shading: the inner side at 1 - s (black here), grey tyre points graded across.
    axle.BuildWheelProfile(0, &rim, false, false, true);
    EXPECT_EQ(axle.visual.profile[10].colour.red, 0);
    EXPECT_EQ(axle.visual.profile[11].colour.red, 200);
    EXPECT_LT(axle.visual.profile[8].colour.red, axle.visual.profile[9].colour.red);
    // Flag bit 0 of the rim model blacks out the inner side's rim colour.
    rim.flags |= 1;
    axle.tyreBytes[4] = 0;
    axle.BuildWheelProfile(0, &rim, false, false, false);
    EXPECT_EQ(axle.visual.profile[10].colour.red, 0);
    EXPECT_EQ(axle.visual.profile[11].colour.red, 200);
}

TEST(WheelModel, TheRimOutlineAddsRimPointsAndRings) {
    ObjectModel rim;
    ASSERT_EQ(datagen::BuildRimModel(rim, 7, 0.2, 0.28, 5), "");
    CarAxle axle = RacingAxle(0, 0);
    axle.BuildWheelProfile(0, &rim, false, false, false);
    const CarAxleVisual& v = axle.visual;
    // Five sections: five rings past the eleven, each with its own points (the
    // edges reuse 12 and 13), all rim points within the rim's half width.
    ASSERT_EQ(v.rings.size(), 16u);
    EXPECT_EQ(v.rings[11].a, 13);
    EXPECT_EQ(v.rings[15].b, 12);
    const float half = axle.rimWidth / 2 + 0.005f;
    const float inner = axle.rimRadius - 0.005f;
    for (size_t i = 16; i < v.profile.size(); ++i) {
        EXPECT_EQ(v.profile[i].kind, WHEEL_POINT_RIM);
        EXPECT_LE(std::fabs(v.profile[i].x), half + 1e-5f);
        EXPECT_GT(v.profile[i].y, inner * 0.9f);
        EXPECT_LT(v.profile[i].y, inner * 1.1f);
    }
    // The wall's bands face the axis.
    for (size_t r = 11; r < 16; ++r) EXPECT_LT(v.rings[r].normal[1], 0.0f) << r;

    // A section naming a vertex the outline lacks adds no ring.
    for (ObjectModel& sub : rim.subModels) {
        if (NameView(sub.name) == kRimOutlineName) sub.triangles[0].corners[1] = 999;
    }
    axle.BuildWheelProfile(0, &rim, false, false, false);
    EXPECT_EQ(axle.visual.rings.size(), 15u);
}

TEST(WheelModel, TheRimBarrelTurnsTheRimPointsOnce) {
    ObjectModel rim;
    ASSERT_EQ(datagen::BuildRimModel(rim, 2, 0.2, 0.28, 5), "");
    CarAxle axle = RacingAxle(0, 0);
    axle.BuildWheelProfile(0, &rim, false, false, false);
    ModelNode node;
    axle.BuildRimBarrel(node, 30, rim);
    size_t rimPoints = 0;
    for (const WheelProfilePoint& p : axle.visual.profile) rimPoints += p.kind == WHEEL_POINT_RIM;
    EXPECT_EQ(node.vertices.size(), 30 * rimPoints);
    EXPECT_EQ(node.triangles.size(), 2 * 30 * (axle.visual.rings.size() - 9));
    ASSERT_EQ(node.groups.size(), 1u);
    EXPECT_EQ(node.groups[0].flags, 0x40);
    // Every triangle faces along its band's normal turned with it.
    for (const ModelNodeTriangle& t : node.triangles) {
        const FixedVec3& a = node.vertices[t.corners[0]].position;
        const FixedVec3& b = node.vertices[t.corners[1]].position;
        const FixedVec3& c = node.vertices[t.corners[2]].position;
        const double u[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
        const double w[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const FixedVec3& vn = node.vertices[t.corners[0]].normal;
        EXPECT_GE(n[0] * vn.x + n[1] * vn.y + n[2] * vn.z, 0.0);
    }
}

} // namespace
} // namespace qv
