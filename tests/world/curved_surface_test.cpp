/*
 * Checks a curved surface stretched between two panels, from the geometry derived at linking
 * through probing to its stored record. Each small world adds its panels before the surface that
 * names them by index, and linking has to succeed before the surface is probed. A probe record
 * carries a point and a vector in and the hit out; the search runs from the point back against the
 * vector, and a larger fraction means a hit farther back. The trigonometry tables must be built
 * first, and the probe configuration mask is a global shared between tests. Two tests pin exact
 * bits with hashes, so a change in rounding or in the order of probes shows up there.
 */
#include "world/curved_surface.h"

#include "core/data_file.h"
#include "core/trig_tables.h"
#include "tests/support/bits_hash.h"
#include "tests/support/test_surfaces.h"
#include "world/probe_record.h"
#include "world/surface_kind.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace qv {
namespace {

using test::Fixed;
using test::ProbeUp;
using test::RoadWorld;

class CurvedSurfaceTest : public ::testing::Test {
protected:
    // The tables are built once for the whole suite. Tests written with plain TEST do not pass
    // through here and build them themselves.
    static void SetUpTestSuite() { BuildTrigTables(); }
    // The mask is global, so a value left by the timing test would reach the probes of later
    // tests.
    void TearDown() override { g_probeConfigMask = 0; }
};

// Takes doubles so that expected values can be written as exact expressions; the tolerance covers
// their rounding to single precision.
void ExpectNormal(const FloatVec3& normal, double x, double y, double z) {
    EXPECT_NEAR(normal.x, x, 1e-6);
    EXPECT_NEAR(normal.y, y, 1e-6);
    EXPECT_NEAR(normal.z, z, 1e-6);
}

TEST_F(CurvedSurfaceTest, RoadGeometryFromItsPanels) {
    RoadWorld road;
    const CurvedSurfaceObject& surface = road.Road();
    // The right edge is the base line (the edges are equally long); sides point right of it.
    EXPECT_EQ(surface.start, (FixedVec3{Fixed(4), 0, 0}));
    EXPECT_EQ(surface.end, (FixedVec3{Fixed(4), Fixed(20), 0}));
    // Directions are unit vectors in 16.16, so 65536 is a length of 1. The scaled side below
    // carries the full 8 m width instead.
    EXPECT_EQ(surface.side1, (FixedVec3{65536, 0, 0}));
    EXPECT_EQ(surface.side2, (FixedVec3{65536, 0, 0}));
    EXPECT_EQ(surface.scaledSide1, (FixedVec3{Fixed(8), 0, 0}));
    EXPECT_EQ(surface.averageLength, Fixed(20));
    EXPECT_EQ(surface.x, 0);
    // The surface's own position is the middle of the piece, halfway along its 20 m.
    EXPECT_EQ(surface.y, Fixed(10));
    // Tagged ends make edge curves; the middle one keeps its kind.
    EXPECT_EQ(surface.curves[0].kind, CURVE_EDGE);
    EXPECT_EQ(surface.curves[1].kind, CURVE_STRAIGHT);
    EXPECT_EQ(surface.curves[3].kind, CURVE_EDGE);
    EXPECT_EQ(surface.boxMinX, Fixed(-4));
    EXPECT_EQ(surface.boxMaxX, Fixed(4));
    EXPECT_EQ(surface.boxMaxY, Fixed(20));
    // The roadway itself is flat at height 0, so the metre comes from the wall at the right edge.
    // The bounding centre below therefore sits at half a metre.
    EXPECT_EQ(surface.highestZ, Fixed(1));
    EXPECT_EQ(surface.boundCentre, (FixedVec3{0, Fixed(10), Fixed(0.5)}));
    EXPECT_TRUE(surface.IsSolid());
}

TEST_F(CurvedSurfaceTest, ProbesFindTheExactSurface) {
    struct Case {
        double bank, x, y;
        double height; // expected, metres
        uint8_t kind;
        double nx, nz;
    };
    // The slope is 0.125, so the unnormalised normal is (-0.125, 0, 1) and n is one over its
    // length.
    const double n = 1 / std::sqrt(1 + 0.125 * 0.125); // a rise of 0.5 m over 4 m
    // The bank lifts only the right half: at x = 2 the surface is 2 x 0.125 = 0.25 m up and at x =
    // 3.5 it is 0.4375 m, while at x = -2 it stays at 0 with an upright normal.
    const Case cases[] = {
        {0, 1, 7, 0, test::kKerbKind, 0, 1},
        {0, -3.5, 19.5, 0, test::kRoadKind, 0, 1},
        {0.5, -2, 7, 0, test::kRoadKind, 0, 1},
        {0.5, 2, 7, 0.25, test::kKerbKind, -0.125 * n, n},
        {0.5, 3.5, 12.25, 0.4375, test::kKerbKind, -0.125 * n, n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bank " << c.bank << " at " << c.x << ", " << c.y);
        RoadWorld road(c.bank);
        // Searches upwards from z = -1 to z = 3, a probe of 4 m.
        const ProbeRecord hit = ProbeUp(road.Road(), c.x, c.y, -1, 3);
        ASSERT_GT(hit.fraction, 0);
        EXPECT_EQ(hit.hitPoint, (FixedVec3{Fixed(c.x), Fixed(c.y), Fixed(c.height)}));
        // The fraction counts from the lower end: a height of 0.25 m gives 1.25 / 4 = 0.3125.
        EXPECT_EQ(hit.fraction, Fixed((c.height + 1) / 4));
        ExpectNormal(hit.hitNormal, c.nx, 0, c.nz);
        EXPECT_EQ(ProbeSurfaceKind(hit), c.kind);
        // A hit on the world's surface names no body, unlike a hit on a rigid body's mesh.
        EXPECT_EQ(hit.otherBody, nullptr);
    }
}

TEST_F(CurvedSurfaceTest, WallsStopProbesAsWalls) {
    RoadWorld road(0.5);
    // From inside the wall back towards the road.
    ProbeRecord record;
    record.point = {Fixed(4.5), Fixed(9), Fixed(1)};
    // The vector points outwards, so the search runs back from x = 4.5 to 3.5 and meets the wall
    // at 4, half way along.
    record.vector = {Fixed(1), 0, 0};
    ASSERT_TRUE(road.Road().ProbeCollision(record.point, record.vector, record, nullptr));
    EXPECT_EQ(record.hitPoint, (FixedVec3{Fixed(4), Fixed(9), Fixed(1)}));
    EXPECT_EQ(record.fraction, Fixed(0.5));
    ExpectNormal(record.hitNormal, -1, 0, 0);
    EXPECT_EQ(ProbeSurfaceKind(record), test::kWallKind);

    // A wall faces one side only: from the road's side outwards nothing is hit.
    record = {};
    // The record was cleared first because a fraction left from the hit above could hide a new
    // one. This search runs outwards from x = 3.5 to 4.5 and so reaches the wall from the road's
    // side.
    record.point = {Fixed(3.5), Fixed(9), Fixed(1)};
    record.vector = {Fixed(-1), 0, 0};
    EXPECT_FALSE(road.Road().ProbeCollision(record.point, record.vector, record, nullptr));
    // Nor does a road face downwards.
    const ProbeRecord fromAbove = [&] {
        ProbeRecord r;
        r.point = {Fixed(-2), Fixed(9), Fixed(1)};
        // The search goes down from z = 1 to -1 and crosses the road at 0 from above. The fraction
        // of a fresh record is 0, so it stays 0 when nothing is hit.
        r.vector = {0, 0, Fixed(2)};
        road.Road().ProbeCollision(r.point, r.vector, r, nullptr);
        return r;
    }();
    EXPECT_EQ(fromAbove.fraction, 0);
}

TEST_F(CurvedSurfaceTest, PointsOnEdges) {
    RoadWorld road;
    const CurvedSurfaceObject& surface = road.Road();
    // On either end line, and up to 0.01 m (655 units) beyond it, the surface is hit.
    for (const int32_t y : {0, Fixed(20), Fixed(20) + 655, -655}) {
        ProbeRecord record;
        record.point = {Fixed(-2), y, Fixed(-1)};
        record.vector = {0, 0, Fixed(-2)};
        EXPECT_TRUE(surface.ProbeCollision(record.point, record.vector, record, nullptr)) << y;
        EXPECT_EQ(record.hitPoint.z, 0) << y;
    }
    for (const int32_t y : {Fixed(20) + 656, -656}) {
        ProbeRecord record;
        record.point = {Fixed(-2), y, Fixed(-1)};
        record.vector = {0, 0, Fixed(-2)};
        EXPECT_FALSE(surface.ProbeCollision(record.point, record.vector, record, nullptr)) << y;
    }
    // On the curve between two sections the first section in order keeps the hit.
    EXPECT_EQ(ProbeSurfaceKind(ProbeUp(surface, 0, 10)), test::kRoadKind);
    // Across, a point may lie up to 128 units (1/512 of the section) beyond the outer curve.
    EXPECT_GT(ProbeUp(surface, -4 - 100 / 65536.0, 10).fraction, 0);
    // 100 units beyond the curve is still inside the margin and 200 units is past it.
    EXPECT_EQ(ProbeUp(surface, -4 - 200 / 65536.0, 10).fraction, 0);
}

TEST_F(CurvedSurfaceTest, TheFarthestHitBackAlongTheProbeWins) {
    RoadWorld road;
    ProbeRecord record = ProbeUp(road.Road(), 1, 5);
    const int32_t fraction = record.fraction;
    // A hit already stored farther back is kept.
    record.fraction = fraction + 1;
    // The same probe finds the same hit again, one unit nearer than the stored one, so it returns
    // false and leaves the record alone.
    EXPECT_FALSE(road.Road().ProbeCollision(record.point, record.vector, record, nullptr));
    EXPECT_EQ(record.fraction, fraction + 1);
}

TEST_F(CurvedSurfaceTest, TimingLinesOnlyForTheProbedConfiguration) {
    RoadWorld road;
    CurvedSurfaceObject& surface = road.Road();
    surface.timingLine = kFinishLine;
    // A single bit stands for a configuration together with the flag, so configuration 2 with the
    // other flag must not match.
    surface.timingMask = ConfigurationMaskBit(2, false);
    const struct {
        uint32_t probeMask;
        int32_t reported;
    } cases[] = {{0, 0},
                 {ConfigurationMaskBit(1, false), 0},
                 {ConfigurationMaskBit(2, true), 0},
                 {ConfigurationMaskBit(2, false), kFinishLine}};
    for (const auto& c : cases) {
        g_probeConfigMask = c.probeMask;
        // The road is hit in every case; only the reported line depends on the mask. A probe mask
        // of 0 shares no bit with the surface and reports none.
        EXPECT_EQ(ProbeUp(surface, -2, 10).timingLine, c.reported) << c.probeMask;
    }
}

TEST_F(CurvedSurfaceTest, WideningSurfaceSolvesItsRuling) {
    // Panel 2 is twice as wide: the rulings fan out and t comes from the quadratic.
    test::SurfaceWorld fan;
    fan.AddMaterial(test::kRoadKind);
    // The panels take indices 0 and 1, which the surface names, and the surface itself becomes
    // object 2.
    fan.Add(test::MakePanel(0, 0, 0, {{-4, 0, kPanelTagLow}, {4, 0, kPanelTagHigh}}));
    fan.Add(test::MakePanel(0, 20, 0, {{-8, 1, kPanelTagLow}, {8, 1, kPanelTagHigh}}));
    fan.Add(test::MakeSurface(0, 1, 0, {{0, 1, CURVE_EDGE}, {1, 0, CURVE_EDGE}}, {{0, 1, 0}}));
    ASSERT_TRUE(fan.Link());
    const CurvedSurfaceObject& surface = fan.Surface(2);
    // At y = 15 (t = 0.75) the surface is 0.75 m up and spans -7 m to 7 m.
    for (const double x : {-6.5, 0.0, 3.0, 6.5}) {
        // Half the width at t = 0.75 is 4 + 0.75 x 4 = 7 m, so 6.5 lies just inside on both sides.
        const ProbeRecord hit = ProbeUp(surface, x, 15);
        ASSERT_GT(hit.fraction, 0) << x;
        EXPECT_EQ(hit.hitPoint.z, Fixed(0.75)) << x;
    }
    // Outside the 7 m here, and also outside the 8 m that the surface reaches at panel 2.
    EXPECT_EQ(ProbeUp(surface, 8.5, 15).fraction, 0);
}

TEST_F(CurvedSurfaceTest, AFanningPieceFindsTheRulingAcrossItNotTheOneWhereItsSidesMeet) {
    // From 2 m wide to 40 m wide over 20 m: through most points the other
    // ruling is where the side lines cross behind panel 1.
    test::SurfaceWorld fan;
    fan.AddMaterial(test::kRoadKind);
    // Half the width grows from 1 m to 20 m. Carried back it reaches 0 at t = -1/19, about 1.05 m
    // behind panel 1, and that is where the side lines meet.
    fan.Add(test::MakePanel(0, 0, 0, {{-1, 0, kPanelTagLow}, {1, 0, kPanelTagHigh}}));
    fan.Add(test::MakePanel(0, 20, 0, {{-20, 2, kPanelTagLow}, {20, 2, kPanelTagHigh}}));
    fan.Add(test::MakeSurface(0, 1, 0, {{0, 1, CURVE_EDGE}, {1, 0, CURVE_EDGE}}, {{0, 1, 0}}));
    ASSERT_TRUE(fan.Link());
    const CurvedSurfaceObject& surface = fan.Surface(2);
    for (const double y : {2.0, 10.0, 18.0}) {
        // Half the width at y is 1 + 0.95y, so 0.9y stays inside at each y tried: 1.8 of 2.9 m at
        // y = 2, and 16.2 of 18.1 m at y = 18.
        for (const double x : {-0.9 * y, 0.0, 0.9 * y}) {
            const ProbeRecord hit = ProbeUp(surface, x, y);
            ASSERT_GT(hit.fraction, 0) << x << ", " << y;
            // The height rises 2 m over 20 m, hence y / 10. Taking the wrong ruling would give a
            // height far from this.
            EXPECT_NEAR(hit.hitPoint.z / 65536.0, y / 10, 1e-3) << x << ", " << y;
        }
    }
}

TEST_F(CurvedSurfaceTest, BumpsFeedTheWheelsCells) {
    // A triangle wave of 1 m period and amplitude 3: its peak is 3 x 64 units.
    const uint32_t waveWord = kBumpWave | (3u << 8) | (16u << 16);
    // The bump map at the point's texel, times 2.
    const uint32_t mapWord = 3u | (2u << 8) | (16u << 16);
    for (const uint32_t word : {waveWord, mapWord}) {
        RoadWorld road;
        // The road's section uses material 0, whose value is the packed bump word. The same word
        // later serves as the wheel's key for noticing a change of material.
        road.world.materials.materials[0].value = static_cast<int32_t>(word);
        // Half a period into the wave; texel (0x80, 0x7F) of the map.
        const double x = -4 + 0.5, y = 32760 / 65536.0;
        // Texels are 1/256 m here. Half a metre across gives column 0x80, while 32760 units along
        // is just short of half a metre and gives row 0x7F.
        road.world.bumpMap[0x7F * kBumpMapSize + 0x80] = 5;
        const int32_t expected = word == waveWord ? 3 * 64 : 10;

        // A new material: the key is taken and the height left for the wheel to blend.
        WheelBumpCells cells{0, 1234, 77};
        // The cells are both input and output, so the probes below depend on what this one leaves
        // in them, above all the key.
        ProbeUp(road.Road(), x, y, -1, 3, &cells);
        EXPECT_EQ(cells.key, word);
        EXPECT_EQ(cells.weight, 65536);
        EXPECT_EQ(cells.height, 77);
        // The same material with weight 0 takes the bump itself.
        cells.weight = 0;
        ProbeUp(road.Road(), x, y, -1, 3, &cells);
        EXPECT_EQ(cells.height, expected);
        // Half weight: halfway from the bump to the height before.
        cells.weight = 32768;
        cells.height = expected + 100;
        const ProbeRecord hit = ProbeUp(road.Road(), x, y, -1, 3, &cells);
        // For the wave the bump is 192 and the height before 292, so half weight gives 242. The
        // probe itself still meets the surface at 292, the height held before the blend.
        EXPECT_EQ(cells.height, expected + 50);
        // The height before lifts the surface where the probe meets it (to
        // within the fraction's resolution over the 4 m probe).
        EXPECT_NEAR(hit.hitPoint.z, expected + 100, 4);
    }
}

TEST_F(CurvedSurfaceTest, TouchesCirclesWithinBothEndLines) {
    RoadWorld road;
    const CurvedSurfaceObject& surface = road.Road();
    EXPECT_TRUE(surface.TouchesCircle(0, Fixed(10), Fixed(1)));
    // Centred half a metre past the end, the circle still reaches back to y = 19.5. At 21.5,
    // below, it stops at 20.5 and misses.
    EXPECT_TRUE(surface.TouchesCircle(0, Fixed(20.5), Fixed(1)));
    // The circle only just reaches the end line at y = 0, and exact contact counts as touching.
    EXPECT_TRUE(surface.TouchesCircle(0, Fixed(-1), Fixed(1)));
    EXPECT_FALSE(surface.TouchesCircle(0, Fixed(21.5), Fixed(1)));
    EXPECT_FALSE(surface.TouchesCircle(0, Fixed(-1.5), Fixed(1)));
}

TEST_F(CurvedSurfaceTest, LevelsOfDetailFollowTheRingSpacing) {
    struct Case {
        float spacing;
        int32_t lods;
        std::array<int32_t, 3> rings;
        std::array<int32_t, 3> distances; // metres
    };
    // The road is 20 m long, so a spacing of 4 m gives 5 rings and 2 m gives 10, with 5 and 2 on
    // the coarser levels after division by 2 and 4. A spacing longer than the road still leaves
    // one ring, and a tiny one is capped at the maximum.
    const Case cases[] = {
        {30, 1, {1, 0, 0}, {16384, 0, 0}},
        {10, 1, {2, 0, 0}, {16384, 0, 0}},
        {4, 2, {5, 1, 0}, {64, 16384, 0}},
        {2, 3, {10, 5, 2}, {64, 256, 16384}},
        {1e-6f, 3, {kMaxSurfaceRings, kMaxSurfaceRings / 2, kMaxSurfaceRings / 4}, {64, 256, 16384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        RoadWorld road;
        road.Road().ringSpacing = c.spacing;
        road.Road().lodLinks[0].worldMesh = 5; // set by world-mesh generation; kept
        // The levels are rebuilt here from the new spacing; changing the field alone has no effect
        // on them until then.
        road.Road().UpdateBounds();
        EXPECT_EQ(road.Road().lodLinks[0].worldMesh, 5);
        const MeshWorldObject& mesh = road.Road();
        ASSERT_EQ(mesh.lodCount, c.lods);
        EXPECT_EQ(mesh.hasDistanceLods, 0);
        for (int32_t i = 0; i < c.lods; ++i) {
            EXPECT_EQ(mesh.lodLinks[i].rings, c.rings[i]);
            EXPECT_EQ(mesh.lodLinks[i].ringFlag, i == 0 ? 1 : 0);
            // The last level's 16384 m is 2^30 in 16.16, which still fits a signed 32-bit integer.
            EXPECT_EQ(mesh.lodLinks[i].distance, c.distances[i] * kFixedOne);
        }
    }
}

TEST_F(CurvedSurfaceTest, DegenerateOnlyWhereAnEdgeCurveEndsMeet) {
    // Panel 2's left point lies on panel 1's right point: a triangle of surface.
    test::SurfaceWorld corner;
    corner.AddMaterial(test::kRoadKind);
    corner.Add(test::MakePanel(0, 0, 0, {{-4, 0, kPanelTagLow}, {4, 0, kPanelTagHigh}}));
    corner.Add(test::MakePanel(8, 0, 0, {{-4, 0, kPanelTagLow}, {4, 0}}));
    // The points of panel 2 are counted from its other end here, so curve 1 joins the two points
    // that both lie at x = 4 m, while curve 0 runs to the untagged point at x = 12 m.
    corner.Add(test::MakeSurface(0, 1, 0, {{0, 0}, {1, 1}}, {{0, 1, 0}}));
    ASSERT_TRUE(corner.Link());
    const CurvedSurfaceObject& surface = corner.Surface(2);
    EXPECT_EQ(surface.curves[0].flags & kCurveDegenerate, 0); // untagged at panel 2: no edge curve
    EXPECT_NE(surface.curves[1].flags & kCurveDegenerate, 0);
    EXPECT_EQ(surface.curves[1].kind, CURVE_EDGE);
}

TEST_F(CurvedSurfaceTest, SharedProfileGivesPanel2ThePointsOfPanel1) {
    test::SurfaceWorld shared;
    shared.AddMaterial(test::kRoadKind);
    shared.Add(test::MakePanel(0, 0, 0.25f, {{-4, 1, kPanelTagLow}, {4, 2, kPanelTagHigh}}));
    // This panel begins with a heading and offsets of its own, so the values checked after linking
    // can only have come from panel 1.
    shared.Add(test::MakePanel(0, 20, 0, {{-1, 0}, {1, 0}, {3, 0}}));
    auto surface = test::MakeSurface(0, 1, 1, {{0, 0}, {1, 1}}, {{0, 1, 0}});
    // The flag has to be set before the move below, which leaves this pointer empty.
    surface->surfaceFlags |= kSurfaceSharedProfile;
    shared.Add(std::move(surface));
    ASSERT_TRUE(shared.Link());
    const PanelObject& panel2 = shared.Panel(1);
    EXPECT_EQ(panel2.heading, 0.25f);
    EXPECT_EQ(panel2.points[0].offset, Fixed(-4));
    EXPECT_EQ(panel2.points[1].height, Fixed(2));
    EXPECT_EQ(panel2.points[2].offset, Fixed(3)); // beyond panel 1's points
}

// Turned, widening panels with gradients and side angles, and free curves:
// object 2 is the surface, with three sections.
void BuildCurvedWorld(test::SurfaceWorld& world) {
    // The first material carries a computed wave and the second reads the bump map, so the hashed
    // probes run through both kinds of bump.
    world.AddMaterial(test::kRoadKind, kBumpWave | (7u << 8) | (17u << 16));
    world.AddMaterial(test::kKerbKind, 3u | (5u << 8) | (16u << 16));
    world.Add(test::MakePanel(3, -2, 0.3f,
                              {{-5, 0.25, kPanelTagLow}, {-1, 0.5}, {2, 0.75}, {5, 1.5, kPanelTagHigh}}));
    world.Add(test::MakePanel(-4, 23, 0.1f,
                              {{-7, 2.25, kPanelTagLow}, {-2, 2}, {3, 2.5}, {6, 3.5, kPanelTagHigh}}));
    // Gradients and side angles are set before the caller links the world, because the curves take
    // their shape from them then.
    world.Panel(0).points[1].gradient = 0.05f;
    world.Panel(0).points[2].sideAngle = 0.3f;
    world.Panel(1).points[1].gradient = -0.08f;
    world.Panel(1).points[2].sideAngle = -0.2f;
    world.Add(test::MakeSurface(
        0, 1, 0, {{0, 3, CURVE_EDGE}, {1, 2, CURVE_FREE}, {2, 1, CURVE_FREE}, {3, 0, CURVE_EDGE}},
        {{0, 1, 0}, {1, 2, 1}, {2, 3, 0}}, 1.5f));
    // The second material reads this map, so it must be filled before any probe with wheel cells.
    // Linking is left to the caller.
    world.world.BuildBumpMap();
}

TEST(CurvedSurfaceDeterminism, SlantedProbesGiveTheSameHitsEverywhere) {
    // Probes pass over sections by bounds of where the curves lie across; long
    // segments leaning across and along, from points over, beside and beyond
    // the surface, crossing section edges and the end lines, find the hits
    // the full section test finds.
    BuildTrigTables();
    test::SurfaceWorld world;
    BuildCurvedWorld(world);
    ASSERT_TRUE(world.Link());
    const CurvedSurfaceObject& surface = world.Surface(2);
    test::BitsHash hash;
    int32_t hits = 0, probes = 0;
    // The grid gives 42 x 75 x 8 = 25200 probes. The steps feed the hash, so a change to any of
    // them calls for a new hash value.
    for (double y = -3.5; y <= 25.5; y += 0.7) {
        for (double x = -13; x <= 13; x += 0.35) {
            for (const double lean : {-3.0, -0.8, 0.35, 1.7}) {
                for (const double rise : {-0.4, 0.3}) {
                    ProbeRecord record;
                    record.point = {Fixed(x), Fixed(y), Fixed(1.5 + rise)};
                    // The sideways lean is also scaled by the rise to tilt the probe along the
                    // road: -3 x -0.4 = 1.2 m.
                    record.vector = {Fixed(lean), Fixed(lean * rise), Fixed(-4)};
                    ++probes;
                    if (!surface.ProbeCollision(record.point, record.vector, record, nullptr)) continue;
                    ++hits;
                    // The probe's number goes in as well, so a hit that moves from one probe to
                    // its neighbour changes the hash even if its values are alike.
                    hash.Add(probes);
                    hash.Add(record.hitPoint);
                    hash.Add(record.hitNormal.x);
                    hash.Add(record.hitNormal.y);
                    hash.Add(record.hitNormal.z);
                    hash.Add(record.fraction);
                }
            }
        }
    }
    // Between 5040 and 12600 hits are accepted. The bounds ensure that the hash covers many hits
    // and many misses, and they give a readable failure when the shape goes badly wrong.
    EXPECT_GT(hits, probes / 5);
    EXPECT_LT(hits, probes / 2);
    EXPECT_EQ(hash.value, 0xa07e8bf579ec7306ull) << std::hex << hash.value;
}

TEST(CurvedSurfaceDeterminism, ShapeAndProbesGiveTheSameBitsEverywhere) {
    BuildTrigTables();
    test::SurfaceWorld world;
    BuildCurvedWorld(world);
    ASSERT_TRUE(world.Link());
    const CurvedSurfaceObject& surface = world.Surface(2);

    // The curve coefficients and bounds are hashed before any hit.
    test::BitsHash hash;
    for (const SurfaceCurve& curve : surface.curves) {
        for (const int32_t c : {curve.lateral.a, curve.lateral.b, curve.lateral.c, curve.lateral.d,
                                curve.height.a, curve.height.b, curve.height.c, curve.height.d}) {
            hash.Add(c);
        }
    }
    hash.Add(surface.start);
    hash.Add(surface.end);
    hash.Add(surface.scaledSide1);
    hash.Add(surface.scaledSide2);
    hash.Add(surface.boundCentre);
    hash.Add(surface.boundRadius);
    int32_t hits = 0;
    // Declared outside the loops on purpose: key and height carry over from one hit to the next as
    // they do for a rolling wheel, so the order of the loops is part of the hashed result.
    WheelBumpCells cells;
    for (int32_t i = 0; i < 48; ++i) {
        for (int32_t j = 0; j < 40; ++j) {
            ProbeRecord record;
            record.point = {Fixed(-10 + 0.45 * j), Fixed(-3 + 0.6 * i), Fixed(-2)};
            record.vector = {Fixed(0.05 * (j % 5) - 0.1), Fixed(0.03 * (i % 3)), Fixed(-8)};
            // Spreads the blending weights over the range below full weight. The largest here is
            // 47 x 977 + 39 x 131 = 51028, so the remainder never wraps with this grid.
            cells.weight = (i * 977 + j * 131) % 65536;
            if (!surface.ProbeCollision(record.point, record.vector, record, &cells)) continue;
            ++hits;
            hash.Add(record.hitPoint);
            hash.Add(record.hitNormal.x);
            hash.Add(record.hitNormal.y);
            hash.Add(record.hitNormal.z);
            hash.Add(record.fraction);
            hash.Add(cells.height);
        }
    }
    // Out of 1920 probes.
    EXPECT_GT(hits, 1000);
    EXPECT_EQ(hash.value, 0x4493938a0a4fb4ffull) << std::hex << hash.value;
}

// --- Records ----------------------------------------------------------------------------

std::string SurfaceImage(const CurvedSurfaceObject& surface) {
    return test::StreamImage([&](DataFile& stream) { surface.Write(stream); });
}

bool ReadSurface(const std::string& image, CurvedSurfaceObject& surface) {
    DataFile stream;
    int32_t version = 0;
    // Opening the image supplies the version that Read needs to choose the layout, so the order
    // matters, and a failure to open skips the read.
    return test::OpenStreamImage(stream, image, version) && surface.Read(stream, version);
}

TEST_F(CurvedSurfaceTest, RecordRoundTrip) {
    RoadWorld road;
    CurvedSurfaceObject& original = road.Road();
    original.timingLine = 3;
    // Bits 2 and 18, which is configuration 2 in both directions.
    original.timingMask = 0x40004;
    original.sections[1].builderB = 7;
    original.sections[2].firstPoint = original.sections[2].secondPoint = 2; // stored with its 32-bit numbers
    original.curves[1].gradient1 = 0.25f;
    original.curves[1].sideAngle2 = -0.5f;
    CurvedSurfaceObject copy;
    ASSERT_TRUE(ReadSurface(SurfaceImage(original), copy));
    EXPECT_EQ(copy.surfaceFlags, original.surfaceFlags);
    EXPECT_EQ(copy.direction2, 0);
    EXPECT_EQ(copy.panelIndex2, 1);
    EXPECT_EQ(copy.timingLine, 3);
    EXPECT_EQ(copy.timingMask, 0x40004u);
    ASSERT_EQ(copy.curves.size(), 4u);
    EXPECT_EQ(copy.curves[1].gradient1, 0.25f);
    EXPECT_EQ(copy.curves[1].sideAngle2, -0.5f);
    EXPECT_EQ(copy.curves[3].point1, 3);
    ASSERT_EQ(copy.sections.size(), 3u);
    EXPECT_EQ(copy.sections[1].builderB, 7);
    EXPECT_EQ(copy.sections[2].firstPoint, 2);
    EXPECT_EQ(copy.sections[2].secondPoint, 2);
    EXPECT_EQ(copy.ringSpacing, 2.0f);

    // Without a timing line no mask is stored, and the surface is one in every configuration.
    original.timingLine = kNoTimingLine;
    // The copy still holds 0x40004 from the first read, so finding all configurations proves that
    // this read sets the mask itself.
    ASSERT_TRUE(ReadSurface(SurfaceImage(original), copy));
    EXPECT_EQ(copy.timingMask, kAllConfigurations);
}

TEST_F(CurvedSurfaceTest, OldRecordLayout) {
    // The image is written field by field, because the surface's own Write produces the current
    // layout. The order and widths below are the layout that version 250 must be read with.
    const std::string image = test::StreamImage(
        [](DataFile& s) {
            WriteDataU16(s, kSurfaceSolid);
            WriteDataU16(s, 0);
            WriteDataU32(s, 1);   // direction 1
            WriteDataU32(s, 4);   // panel 1
            WriteDataU32(s, 0);   // direction 2
            WriteDataU32(s, 5);   // panel 2
            WriteDataFloat(s, 3); // ring spacing
            WriteDataFloat(s, 0.5f);
            WriteDataU32(s, 2); // curves
            for (uint32_t c = 0; c < 2; ++c) {
                WriteDataU32(s, c);
                // The second index runs opposite to the first, so a reader that swapped the two
                // fields would be noticed.
                WriteDataU32(s, 1 - c);
                WriteDataU8(s, CURVE_EDGE);
                WriteDataU8(s, kCurveSmooth);
                WriteDataU16(s, 0);
                for (int f = 0; f < 4; ++f) WriteDataFloat(s, 0.125f);
            }
            WriteDataU32(s, 1); // sections
            WriteDataU16(s, 0);
            WriteDataU8(s, 1);
            WriteDataU8(s, 0);
            WriteDataU16(s, 0);
            WriteDataU8(s, 0);
            WriteDataU8(s, 1);
            WriteDataU8(s, 2);       // timing line
            WriteDataU8(s, 3);       // both directions
            WriteDataU16(s, 0x0006); // configurations 1 and 2
            WriteDataU32(s, 0x1234); // its low byte is the spare byte
            WriteDataU32(s, 0);
        },
        250);
    CurvedSurfaceObject surface;
    ASSERT_TRUE(ReadSurface(image, surface));
    EXPECT_EQ(surface.panelIndex1, 4);
    EXPECT_EQ(surface.panelIndex2, 5);
    EXPECT_EQ(surface.ringSpacing, 3.0f);
    EXPECT_EQ(surface.builderValue, 0.5f);
    ASSERT_EQ(surface.curves.size(), 2u);
    EXPECT_EQ(surface.curves[1].point1, 1);
    EXPECT_EQ(surface.curves[1].point2, 0);
    EXPECT_EQ(surface.curves[1].flags, kCurveSmooth);
    EXPECT_EQ(surface.timingLine, 2);
    // This layout keeps the configurations once and the directions apart. Reading joins them:
    // 0x0006 goes into the low half for one direction and into the high half for the other.
    EXPECT_EQ(surface.timingMask, 0x00060006u);
    EXPECT_EQ(surface.spare, 0x34);
}

TEST_F(CurvedSurfaceTest, MalformedRecordsAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every case spoils one thing in an otherwise good road, so a refusal can be traced to it.
    const struct {
        const char* what;
        std::function<void(CurvedSurfaceObject&)> spoil;
    } cases[] = {
        {"65 curves", [](CurvedSurfaceObject& s) { s.curves.resize(kMaxSurfaceCurves + 1, s.curves[0]); }},
        {"a section naming a curve beyond them",
         [](CurvedSurfaceObject& s) { s.sections[2].secondPoint = 4; }},
        {"a gradient that is not a number", [nan](CurvedSurfaceObject& s) { s.curves[2].gradient2 = nan; }},
        {"an infinite side angle",
         [](CurvedSurfaceObject& s) { s.curves[0].sideAngle1 = std::numeric_limits<float>::infinity(); }},
        {"a ring spacing of 0", [](CurvedSurfaceObject& s) { s.ringSpacing = 0; }},
        {"a negative ring spacing", [](CurvedSurfaceObject& s) { s.ringSpacing = -2; }},
        {"a ring spacing that is not a number", [nan](CurvedSurfaceObject& s) { s.ringSpacing = nan; }},
        {"a builder value that is not a number", [nan](CurvedSurfaceObject& s) { s.builderValue = nan; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RoadWorld road;
        c.spoil(road.Road());
        CurvedSurfaceObject copy;
        // The spoiled surface is still written out, since the refusal has to come from reading.
        EXPECT_FALSE(ReadSurface(SurfaceImage(road.Road()), copy));
    }

    // Every truncation of a good record is refused.
    RoadWorld road;
    const std::string image = SurfaceImage(road.Road());
    // Starts at 8 bytes and stops one byte short of the whole image, which is the good record
    // itself.
    for (size_t length = 8; length < image.size(); ++length) {
        CurvedSurfaceObject copy;
        EXPECT_FALSE(ReadSurface(image.substr(0, length), copy)) << length;
    }
}

TEST_F(CurvedSurfaceTest, SurfacesMustNameEarlierPanelsAndTheirPoints) {
    const struct {
        const char* what;
        // Takes the whole world and not just the surface, because some cases have to change a
        // panel or add another object.
        std::function<void(RoadWorld&)> spoil;
    } cases[] = {
        {"a panel index naming the surface itself", [](RoadWorld& w) { w.Road().panelIndex2 = 2; }},
        {"a panel index beyond the objects", [](RoadWorld& w) { w.Road().panelIndex1 = 9; }},
        {"a panel index naming a surface",
         [](RoadWorld& w) {
             // The new surface becomes object 3 and names object 2, the road itself, as its first
             // panel.
             w.Add(test::MakeSurface(2, 1, 0, {{0, 3}}, {}));
         }},
        {"a curve point beyond panel 1's points", [](RoadWorld& w) { w.Road().curves[0].point1 = 4; }},
        {"a curve point beyond panel 2's points", [](RoadWorld& w) { w.Road().curves[3].point2 = 4; }},
        {"a section material beyond the table", [](RoadWorld& w) { w.Road().sections[0].material = 3; }},
        {"a negative section material", [](RoadWorld& w) { w.Road().sections[0].material = -1; }},
        {"a shared profile onto a panel with fewer points",
         [](RoadWorld& w) {
             // Panel 2 loses its last point, leaving 3 against panel 1's 4. The last curve and
             // section go too, and the other curves all use point 0, so that no index is out of
             // range and only the point count can cause the refusal.
             w.Road().surfaceFlags |= kSurfaceSharedProfile;
             w.Panel(1).points.pop_back();
             w.Road().curves.pop_back();
             w.Road().sections.pop_back();
             for (SurfaceCurve& curve : w.Road().curves) curve.point2 = 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument leaves the world unlinked, so the change is in place before Link
        // runs for the first time.
        RoadWorld road(0, false);
        c.spoil(road);
        EXPECT_FALSE(road.Link());
    }
}

} // namespace
} // namespace qv
