/*
 * Checks panels, upright strips whose points have an offset along an axis and a height and are
 * joined by triangles. The geometry tests call UpdateBounds or the point queries on a single
 * panel. The tests of links and texture coordinates put panels into a SurfaceWorld and call Link,
 * which works the values out from other panels and the material table. PanelImage and ReadPanel
 * send a panel through its record to test the round trip and the refusals.
 */
#include "world/panel_object.h"

#include "core/data_file.h"
#include "core/trig_tables.h"
#include "tests/support/test_surfaces.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace qv {
namespace {

using test::Fixed;
using test::MakePanel;

class PanelObjectTest : public ::testing::Test {
protected:
    // The trigonometry tables are shared by the tests and built once, before the first one runs.
    static void SetUpTestSuite() { BuildTrigTables(); }
};

// A wall 6 m long and 2 m high about (10, 20) along +x: a quad facing one
// side and a gable on top, and two tagged points no triangle uses.
std::unique_ptr<PanelObject> Wall() {
    auto panel = MakePanel(
        10, 20, 0, {{-3, 0}, {3, 0}, {3, 2}, {-3, 2}, {0, 3}, {-5, 1, kPanelTagHigh}, {1, 1, kPanelTagLow}});
    // The last two triangles use the same three points in opposite order, so they face opposite
    // sides.
    panel->triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}, {{3, 2, 4}, kPanelSideLeft}, {{2, 3, 4}, 0}};
    return panel;
}

TEST_F(PanelObjectTest, BoundsAndSidesFromTheTriangles) {
    auto panel = Wall();
    panel->UpdateBounds();
    // Counter-clockwise in (offset, height) faces the right side; a triangle keeps sides it had.
    EXPECT_EQ(panel->triangles[0].flags, kPanelSideRight);
    EXPECT_EQ(panel->triangles[1].flags, kPanelSideRight);
    // Its order (-3, 2), (3, 2), (0, 3) is counter-clockwise, which adds the right side to the
    // left one it was given.
    EXPECT_EQ(panel->triangles[2].flags, kPanelSideLeft | kPanelSideRight);
    EXPECT_EQ(panel->triangles[3].flags, kPanelSideLeft);
    EXPECT_EQ(panel->panelFlags & kPanelSideBits, kPanelSideLeft | kPanelSideRight);
    // The sphere covers the triangles' corners only (offsets -3..3, heights 0..3).
    EXPECT_EQ(panel->boundRadius, IntLength2D(Fixed(3), Fixed(1.5)));
    EXPECT_EQ(panel->boundCentre, (FixedVec3{Fixed(10), Fixed(20), Fixed(1.5)}));
    // The box edges checked here stand at the panel's own position, not at the wall's ends, x 7
    // and 13.
    EXPECT_EQ(panel->boxMinX, Fixed(10));
    EXPECT_EQ(panel->boxMaxY, Fixed(20));
    // Tagged points snap to the smallest and largest offsets of all points.
    EXPECT_EQ(panel->points[5].offset, Fixed(3));
    EXPECT_EQ(panel->points[6].offset, Fixed(-5));
    EXPECT_EQ(panel->points[0].offset, Fixed(-3));

    // One point and no triangle: the sphere shrinks to the panel's position.
    auto bare = MakePanel(1, 2, 0, {{0, 0}});
    bare->UpdateBounds();
    EXPECT_EQ(bare->boundRadius, 0);
    EXPECT_EQ(bare->boundCentre, (FixedVec3{Fixed(1), Fixed(2), 0}));
}

TEST_F(PanelObjectTest, PointQueriesWalkEitherWay) {
    // Without kPanelForwards the points are walked from the far end, so index 1 of 2 is stored
    // point 0. Offset and gradient change sign because the direction of travel turns round;
    // height, side angle and tag do not.
    auto panel = MakePanel(10, 20, 0, {{-3, 1, kPanelTagLow}, {2, 4}});
    panel->points[0].gradient = 0.5f;
    panel->points[0].sideAngle = 0.25f;
    panel->UpdateBounds();
    EXPECT_EQ(panel->GetPointOffset(kPanelForwards, 0), Fixed(-3));
    EXPECT_EQ(panel->GetPointOffset(0, 1), Fixed(3)); // backwards: the first stored point, negated
    EXPECT_EQ(panel->GetPointHeight(0, 1), Fixed(1));
    EXPECT_EQ(panel->GetPointGradient(0, 1), -0.5f);
    EXPECT_EQ(panel->GetPointSideAngle(0, 1), 0.25f);
    EXPECT_EQ(panel->GetPointTag(0, 1), kPanelTagLow);
    EXPECT_EQ(panel->GetPointOffset(kPanelForwards, 2), 0); // no such point

    FixedVec3 position;
    // Index 0 backwards is the stored point at offset 2, so x is 10 + 2 = 12.
    ASSERT_TRUE(panel->GetPointPosition(0, 0, position));
    EXPECT_EQ(position, (FixedVec3{Fixed(12), Fixed(20), Fixed(4)}));
    const FixedVec3 untouched{1, 2, 3};
    // A failed query must leave the caller's position alone, both for an index past the end and
    // for a negative one.
    position = untouched;
    EXPECT_FALSE(panel->GetPointPosition(kPanelForwards, 2, position));
    EXPECT_FALSE(panel->GetPointPosition(0, -1, position));
    EXPECT_EQ(position, untouched);

    // Turned a quarter: the axis runs along +y.
    panel->heading = 1.5707964f;
    ASSERT_TRUE(panel->GetPointPosition(kPanelForwards, 1, position));
    // The slack of 16 / 65536 m allows for rounding in the rotation.
    EXPECT_NEAR(position.x, Fixed(10), 16);
    EXPECT_NEAR(position.y, Fixed(22), 16);
}

TEST_F(PanelObjectTest, LinkedPanelStretchesBetweenTaggedPoints) {
    test::SurfaceWorld world;
    world.AddMaterial(0);
    world.Add(MakePanel(0, 0, 0, {{-2, 0}, {2, 1, kPanelTagHigh}, {2, 3, kPanelTagHigh}}));
    world.Add(MakePanel(10, 6, 0, {{-2, 5, kPanelTagLow}, {2, 0}}));
    // Link overwrites the zeros. Three points are needed because the first panel has two points
    // with the tag asked for and the second has one.
    auto linked = MakePanel(0, 0, 0, {{0, 0}, {0, 0}, {0, 0}});
    linked->panelFlags = kPanelLinked;
    linked->linkedIndex1 = 0;
    linked->linkedIndex2 = 1;
    linked->linkTag1 = kPanelTagHigh;
    linked->linkTag2 = kPanelTagLow;
    // Added after the two panels it names, since a link must refer to earlier panels.
    world.Add(std::move(linked));
    ASSERT_TRUE(world.Link());

    // From (2, 0) on panel 1 to (8, 6) on panel 2: 6 m across and up.
    const PanelObject& panel = world.Panel(2);
    // The centre is half way between the ends: (2 + 8) / 2 = 5 and (0 + 6) / 2 = 3.
    EXPECT_EQ(panel.x, Fixed(5));
    EXPECT_EQ(panel.y, Fixed(3));
    EXPECT_NEAR(panel.heading, 0.7853982f, 1e-6f);
    // The length is about 8.49 m, and the ends lie half of it to either side of the centre.
    const int32_t half = IntLength2D(Fixed(6), Fixed(6)) >> 1;
    // The two points taken from the first panel share the near end and keep their order, heights 1
    // and 3; the one from the second panel takes the far end.
    EXPECT_EQ(panel.points[0].offset, -half);
    EXPECT_EQ(panel.points[1].offset, -half);
    EXPECT_EQ(panel.points[2].offset, half);
    EXPECT_EQ(panel.points[0].height, Fixed(1));
    EXPECT_EQ(panel.points[1].height, Fixed(3));
    EXPECT_EQ(panel.points[2].height, Fixed(5));
    // Its points lie on the panels it links.
    FixedVec3 position;
    ASSERT_TRUE(panel.GetPointPosition(kPanelForwards, 2, position));
    // Compared exactly, since a rounding difference would open a gap where the panels meet.
    EXPECT_EQ(position, (FixedVec3{Fixed(8), Fixed(6), Fixed(5)}));
    ASSERT_TRUE(panel.GetPointPosition(0, 2, position));
    // The last point of the backwards walk is the first stored one.
    EXPECT_EQ(position, (FixedVec3{Fixed(2), 0, Fixed(1)}));
    EXPECT_FALSE(panel.GetPointPosition(kPanelForwards, 3, position));
}

TEST_F(PanelObjectTest, TextureCoordinatesFromTheMaterial) {
    struct Case {
        uint8_t orientation;
        std::array<uint8_t, 4> rectangle; // u size, v size, u offset, v offset (1/64)
        uint16_t u, v;                    // of the point at offset 1.5 m, height 0.5 m
    };
    // The point lies 3 m along a panel of 4 m, so su = 0.75, and 1.5 m below the top of 2 m, so sv
    // = 0.75. Scaled by 65535 and rounded to nearest, 0.75 gives 49151 and 0.25 gives 16384.
    const Case cases[] = {
        {0, {64, 64, 0, 0}, 49151, 49151},   // su 0.75, sv 0.75
        {1, {64, 64, 0, 0}, 49151, 16384},   // u = sv, v = 1 - su
        {4, {64, 64, 0, 0}, 16384, 49151},   // u mirrored
        {0, {128, 64, 32, 0}, 65534, 49151}, // su = 1.5 + 0.5 = 2: 2 x 65535 kept in 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        test::SurfaceWorld world;
        world.AddMaterial(0);
        TrackMaterial& material = world.world.materials.materials[0];
        material.values = c.rectangle;
        material.extra = c.orientation;
        // The fourth point is in no triangle but gets coordinates all the same.
        auto panel = MakePanel(0, 0, 0, {{-1.5, 0}, {2.5, 0}, {2.5, 2}, {1.5, 0.5}});
        panel->panelFlags = kPanelTextured;
        panel->triangles = {{{0, 1, 2}, 0}};
        world.Add(std::move(panel));
        // Link works out the coordinates, so the material has to be set before it.
        ASSERT_TRUE(world.Link());
        const PanelPoint& point = world.Panel(0).points[3];
        EXPECT_EQ(point.u, c.u);
        EXPECT_EQ(point.v, c.v);
    }

    // Points that share one height keep u = v = 0.
    test::SurfaceWorld flat;
    flat.AddMaterial(0);
    // The height span is 0, so a point has no position within it to turn into a coordinate.
    auto panel = MakePanel(0, 0, 0, {{-1, 1}, {1, 1}, {0, 1}});
    panel->panelFlags = kPanelTextured;
    panel->triangles = {{{0, 1, 2}, 0}};
    flat.Add(std::move(panel));
    ASSERT_TRUE(flat.Link());
    for (const PanelPoint& point : flat.Panel(0).points) EXPECT_EQ(point.u + point.v, 0);
}

// --- Records ----------------------------------------------------------------------------

std::string PanelImage(const PanelObject& panel) {
    return test::StreamImage([&](DataFile& stream) { panel.Write(stream); });
}

// Hands the version found on opening the image on to Read. Success does not say that the whole
// image was used up.
bool ReadPanel(const std::string& image, PanelObject& panel) {
    DataFile stream;
    int32_t version = 0;
    return test::OpenStreamImage(stream, image, version) && panel.Read(stream, version);
}

TEST_F(PanelObjectTest, RecordRoundTrip) {
    auto original = Wall();
    original->panelFlags = kPanelLinked | kPanelExtraFloat | kPanelTextured;
    original->endTag = 9;
    original->material = 4;
    original->heading = -0.75f;
    original->linkTag1 = 1;
    original->linkTag2 = 2;
    original->linkedIndex1 = 300;
    // 301 does not fit in one byte: an index cut to 8 bits would come back as 45.
    original->linkedIndex2 = 301;
    original->points[4].gradient = 0.125f;
    original->points[4].sideAngle = -0.5f;
    original->points[4].kept = {7, 8, 9};
    PanelObject copy{FixedVec3{}};
    ASSERT_TRUE(ReadPanel(PanelImage(*original), copy));
    EXPECT_EQ(copy.panelFlags, original->panelFlags);
    EXPECT_EQ(copy.endTag, 9);
    EXPECT_EQ(copy.material, 4);
    EXPECT_EQ(copy.heading, -0.75f);
    EXPECT_EQ(copy.linkedIndex2, 301);
    EXPECT_EQ(copy.linkTag2, 2);
    ASSERT_EQ(copy.points.size(), 7u);
    EXPECT_EQ(copy.points[4].height, Fixed(3));
    EXPECT_EQ(copy.points[4].gradient, 0.125f);
    EXPECT_EQ(copy.points[4].sideAngle, -0.5f);
    EXPECT_EQ(copy.points[4].kept, (std::array<uint8_t, 3>{7, 8, 9}));
    EXPECT_EQ(copy.points[5].tag, kPanelTagHigh);
    ASSERT_EQ(copy.triangles.size(), 4u);
    EXPECT_EQ(copy.triangles[2].points, (std::array<uint8_t, 3>{3, 2, 4}));
    // Still the left side alone: reading restores the flags as written and does not work out the
    // sides the way UpdateBounds does.
    EXPECT_EQ(copy.triangles[2].flags, kPanelSideLeft);
}

TEST_F(PanelObjectTest, MalformedRecordsAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        // Changes one field of a valid wall, so a refusal can be put down to that field. The wall
        // has 7 points, which makes 7 the first index out of range. A heading of 1e30 is finite
        // and refused all the same.
        std::function<void(PanelObject&)> spoil;
    } cases[] = {
        {"a triangle naming a point beyond them", [](PanelObject& p) { p.triangles[1].points[2] = 7; }},
        {"a heading that is not a number", [nan](PanelObject& p) { p.heading = nan; }},
        {"a heading of 1e30 radians", [](PanelObject& p) { p.heading = 1e30f; }},
        {"a gradient that is not a number", [nan](PanelObject& p) { p.points[2].gradient = nan; }},
        {"an infinite side angle",
         [](PanelObject& p) { p.points[0].sideAngle = -std::numeric_limits<float>::infinity(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto panel = Wall();
        c.spoil(*panel);
        PanelObject copy{FixedVec3{}};
        EXPECT_FALSE(ReadPanel(PanelImage(*panel), copy));
    }
    const std::string image = PanelImage(*Wall());
    // A record cut anywhere from 8 bytes up to one short of the whole has to be reported as a
    // failure, not passed off as a shorter panel.
    for (size_t length = 8; length < image.size(); ++length) {
        PanelObject copy{FixedVec3{}};
        EXPECT_FALSE(ReadPanel(image.substr(0, length), copy)) << length;
    }
}

TEST_F(PanelObjectTest, LinksMustNameEarlierPanelsWithTheirPoints) {
    // The linked panel gets index 2 in a list of four. The first row is valid, and each row after
    // it changes one value of that row.
    const struct {
        const char* what;
        uint16_t linked1, linked2;
        int32_t points;
        int16_t material;
    } cases[] = {
        {"the right panels", 0, 1, 2, 0},
        {"a later panel", 0, 3, 2, 0},
        {"the panel itself", 2, 1, 2, 0},
        {"an object beyond the list", 0, 40000, 2, 0},
        {"a point count other than the tagged points", 0, 1, 3, 0},
        {"a material beyond the table", 0, 1, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::SurfaceWorld world;
        world.AddMaterial(0);
        world.Add(MakePanel(0, 0, 0, {{-2, 0}, {2, 1, kPanelTagHigh}}));
        world.Add(MakePanel(10, 6, 0, {{-2, 5, kPanelTagLow}, {2, 0}}));
        auto linked = MakePanel(0, 0, 0, {});
        // Each of the two links finds one tagged point, so 2 is the count that fits.
        linked->points.resize(static_cast<size_t>(c.points));
        linked->panelFlags = kPanelLinked;
        // The table holds one material, so index 1 is the first beyond it.
        linked->material = static_cast<uint16_t>(c.material);
        linked->linkedIndex1 = c.linked1;
        linked->linkedIndex2 = c.linked2;
        linked->linkTag1 = kPanelTagHigh;
        linked->linkTag2 = kPanelTagLow;
        world.Add(std::move(linked));
        // This panel has index 3 and carries the tag asked for, so the case of the later panel
        // fails on the order alone.
        world.Add(MakePanel(5, 5, 0, {{0, 0, kPanelTagLow}}));
        EXPECT_EQ(world.Link(), c.linked1 == 0 && c.linked2 == 1 && c.points == 2 && c.material == 0);
    }
}

} // namespace
} // namespace qv
