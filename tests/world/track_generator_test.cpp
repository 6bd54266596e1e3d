// The content kit's track generator on small designs: graded profiles with
// vertical curves, bands with their own cross-fall, banking tied to corners,
// structures, the land, junction ties, garaged pits, the paths' echo
// tables, and the designs the compiler refuses.
#include "core/message_lines.h"
#include "tests/support/test_surfaces.h"
#include "tools/datagen/track/design_helpers.h"
#include "tools/datagen/track/echo_tables.h"
#include "tools/datagen/track/solid_objects.h"
#include "tools/datagen/track/terrain.h"
#include "tools/datagen/track/track_compiler.h"
#include "tools/datagen/track/track_files.h"
#include "world/path_follower.h"
#include "world/placed_object.h"
#include "world/probe_record.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>

namespace qv {
namespace {

using datagen::track::Band;
using datagen::track::CentrePoint;
using datagen::track::GaragePit;
using datagen::track::JunctionTie;
using datagen::track::StructureDesign;
using datagen::track::CentreLine;
using datagen::track::CompiledTrack;
using datagen::track::CompileTrack;
using datagen::track::CornerBank;
using datagen::track::CrossSectionPoint;
using datagen::track::GradeLimits;
using datagen::track::Profile;
using datagen::track::RoadDesign;
using datagen::track::Surface;
using datagen::track::TrackDesign;

TEST(TrackGenerator, GradedProfileJoinsGradesWithParabolas) {
    std::string error;
    // +10 % then -10 %, joined by a 500 m crest: 100 m long, 2.5 m under the
    // intersection point at its middle.
    const Profile crest = Profile::Graded({{0, 0, 0}, {100, 10, 500}, {200, 0, 0}}, 0, error);
    ASSERT_EQ(error, "");
    EXPECT_NEAR(crest.At(40), 4, 1e-9);
    EXPECT_NEAR(crest.At(50), 5, 1e-9);
    EXPECT_NEAR(crest.At(100), 7.5, 1e-9);
    EXPECT_NEAR(crest.At(150), 5, 1e-9);
    EXPECT_NEAR(crest.Slope(100), 0, 1e-9);
    EXPECT_NEAR(crest.Slope(75), 0.05, 1e-9);
    EXPECT_NEAR(crest.Bend(75), -1.0 / 500, 1e-12);
    EXPECT_NEAR(crest.At(-10), -1, 1e-9); // the end grades run on
    EXPECT_NEAR(crest.At(210), -1, 1e-9);
    const Profile::GradeReport report = crest.Grades();
    EXPECT_NEAR(report.steepest, 0.1, 1e-9);
    EXPECT_NEAR(report.crest, 500, 1e-6);
    EXPECT_GT(report.sag, 1e29);

    // Round a loop: the last grade runs to the first point, height and grade
    // continuous where the loop closes.
    const Profile loop = Profile::Graded({{20, 2, 200}, {220, 12, 300}}, 400, error);
    ASSERT_EQ(error, "");
    EXPECT_NEAR(loop.At(0), loop.At(400), 1e-9);
    EXPECT_NEAR(loop.At(399.999), loop.At(0), 1e-3);
    EXPECT_NEAR(loop.Slope(399.999), loop.Slope(0.001), 1e-4);
    EXPECT_NEAR(loop.Slope(120), 0.05, 1e-9);
    EXPECT_NEAR(loop.Slope(320), -0.05, 1e-9);
    EXPECT_NEAR(loop.Grades().sag, 200, 1e-6);
    EXPECT_NEAR(loop.Grades().crest, 300, 1e-6);

    // Curves that would overlap cannot be laid.
    Profile::Graded({{0, 0, 0}, {100, 10, 1000}, {150, 0, 1000}, {300, 0, 0}}, 0, error);
    EXPECT_NE(error.find("overlap"), std::string::npos) << error;
}

RoadDesign Straight(double bank) {
    RoadDesign road;
    road.name = "straight";
    road.closed = false;
    road.vertices = {{0, 0, 0, 0}, {100, 0, 0, 0}};
    road.elevation = 5;
    road.bank = bank;
    road.left.halfWidth = 8;
    road.right.halfWidth = 8;
    std::string error;
    EXPECT_TRUE(road.Finish(error)) << error;
    return road;
}

TEST(TrackGenerator, BandsFallAtTheirOwnRateOrCarryTheBanking) {
    RoadDesign road = Straight(0.2);
    road.left.bands = {Band(Surface::Apron, 10).Falling(0), Band(Surface::Grass, 5).Falling(0.1)};
    road.right.bands = {Band(Surface::Grass, 5)};
    road.left.barrier = {Surface::Wall, 1.0};
    const std::vector<CrossSectionPoint> section = road.CrossSection(50);
    // Left: the barrier's back and top, the grass edge (the barrier's foot),
    // the apron's edge, the road's edge; then the centre.
    const size_t centre = 5;
    ASSERT_GT(section.size(), centre + 3);
    EXPECT_NEAR(section[centre].height, 5, 1e-9);
    EXPECT_NEAR(section[centre - 1].height, 5 - 1.6, 1e-9);           // the banked road's edge
    EXPECT_NEAR(section[centre - 2].height, 5 - 1.6, 1e-9);           // the flat apron
    EXPECT_NEAR(section[centre - 3].height, 5 - 1.6 + 0.5, 1e-9);     // the grass rising outwards
    EXPECT_NEAR(section[centre - 4].height, 5 - 1.6 + 0.5 + 1, 1e-9); // the barrier's top
    EXPECT_NEAR(section[centre + 2].height, 5 + 0.2 * 13, 1e-9);      // the right grass carries the bank
    // The barrier is a block as thick as its height asks; the apron is paved
    // but not road: the road limits end at the road's edge.
    EXPECT_NEAR(section[centre - 4].lateral - section[centre - 5].lateral, RoadDesign::BarrierThickness(1.0),
                1e-9);
    EXPECT_EQ(road.PavedReach(50, -1), 8);
    EXPECT_EQ(road.SurfaceAt(50, -12), Surface::Apron);
}

TEST(TrackGenerator, CornerBankIsFullOnTheArcAndRampsAlongTheSpirals) {
    std::string error;
    const CentreLine line({{0, 0, 100, 40}, {500, 0, 100, 40}, {500, 300, 100, 40}, {0, 300, 100, 40}}, true,
                          error);
    ASSERT_EQ(error, "");
    const Profile bank = [&] {
        Profile p = CornerBank(line, {0, 1, 2, 3}, 0.19, line.Length());
        p.SetPeriod(line.Length());
        return p;
    }();
    for (size_t i = 0; i < 4; ++i) {
        const auto& c = line.Corner(i);
        EXPECT_NEAR(bank.At((c.arcStart + c.arcEnd) / 2), 0.19, 1e-9) << i; // all turn left
        EXPECT_NEAR(bank.At(c.arcStart), 0.19, 1e-9);
        EXPECT_NEAR(bank.At(c.start), 0, 1e-9);
        const double halfway = bank.At((c.start + c.arcStart) / 2);
        EXPECT_GT(halfway, 0.05);
        EXPECT_LT(halfway, 0.14);
        // Between corners the road lies flat.
        const double next = line.Corner((i + 1) % 4).start;
        EXPECT_NEAR(bank.At(c.end + 0.25 * (next - c.end)), 0, 1e-9);
    }
}

// A closed road round a rectangle, for configurations 1 to 3 of the rallycross row.
TrackDesign Loop(const std::vector<datagen::track::AlignmentVertex>& vertices) {
    TrackDesign t;
    t.name = "Test Loop";
    t.code = "ME";
    RoadDesign road;
    road.name = "loop";
    road.vertices = vertices;
    road.left.halfWidth = 4;
    road.right.halfWidth = 4;
    std::string error;
    const CentreLine line(vertices, true, error);
    EXPECT_EQ(error, "");
    road.elevation = Profile::Graded({{0, 2, 0}, {line.Length() / 2, 2, 0}}, line.Length(), error);
    EXPECT_EQ(error, "");
    t.roads = {road};
    t.configs = {{{{0, 0, 0}}, true, false}, {{{0, 0, 0}}, true, false}, {{{0, 0, 0}}, true, false}};
    t.gradeLimits = GradeLimits{};
    return t;
}

const std::vector<datagen::track::AlignmentVertex> kRectangle = {
    {0, 0, 20, 0}, {300, 0, 20, 0}, {300, 100, 20, 0}, {0, 100, 20, 0}};

std::string Compile(TrackDesign t) {
    if (!t.Finish()) return t.error;
    CompiledTrack track;
    std::string error;
    return CompileTrack(t, 4, track, error) ? "" : error;
}

TEST(TrackGenerator, RefusesDesignsOutsideItsLimits) {
    EXPECT_EQ(Compile(Loop(kRectangle)), "");

    std::string error;
    TrackDesign steep = Loop(kRectangle);
    const double length = CentreLine(kRectangle, true, error).Length();
    steep.roads[0].elevation = Profile::Graded({{0, 2, 300}, {150, 24.5, 300}}, length, error);
    ASSERT_EQ(error, "");
    EXPECT_NE(Compile(steep).find("beyond the limits"), std::string::npos);

    TrackDesign high = Loop(kRectangle);
    high.roads[0].elevation = Profile::Graded({{0, 60, 0}, {length / 2, 60, 0}}, length, error);
    EXPECT_NE(Compile(high).find("lies at 60"), std::string::npos) << Compile(high);

    // Banked so steeply that the road's high edge lies beyond the probes' window.
    TrackDesign banked = Loop(kRectangle);
    banked.roads[0].bank = 0.5;
    EXPECT_NE(Compile(banked).find("from the centre line's height"), std::string::npos) << Compile(banked);

    // A notch from the top side that comes down to 10 m from the bottom
    // straight: the follower would place points of one on the other.
    TrackDesign notched = Loop({{0, 0, 20, 0},
                                {300, 0, 20, 0},
                                {300, 100, 20, 0},
                                {180, 100, 10, 0},
                                {180, 10, 8, 0},
                                {120, 10, 8, 0},
                                {120, 100, 10, 0},
                                {0, 100, 20, 0}});
    EXPECT_NE(Compile(notched).find("passes near itself"), std::string::npos) << Compile(notched);

    // A spur beside the bottom straight whose right wall stands on the loop's
    // carriageway; walls along its other side only are kept off it.
    for (const bool onTheLoop : {true, false}) {
        TrackDesign spur = Loop(kRectangle);
        RoadDesign road;
        road.name = "spur";
        road.closed = false;
        road.vertices = {{100, 6, 0, 0}, {200, 6, 0, 0}};
        road.left.halfWidth = 4;
        road.right.halfWidth = 4;
        road.elevation = Profile::Graded({{0, 2, 0}, {100, 2, 0}}, 0, error);
        (onTheLoop ? road.right : road.left).barrier = {Surface::Wall, 1.0};
        spur.roads.push_back(road);
        const std::string refusal = Compile(spur);
        if (onTheLoop) {
            EXPECT_EQ(refusal.rfind("spur: the barrier on the right at", 0), 0u) << refusal;
            EXPECT_NE(refusal.find("stands on loop"), std::string::npos) << refusal;
        } else {
            EXPECT_EQ(refusal, "");
        }
    }
}

// --- The newer generator's pieces on a loaded world --------------------------------

using test::FixedNearest;
using test::Metres;

// A probe from (x0, y0, z0) to (x1, y1, z1): the hit nearest the start.
ProbeRecord Probe(double x0, double y0, double z0, double x1, double y1, double z1) {
    ProbeRecord record;
    ProbeWorldObjects({FixedNearest(x1), FixedNearest(y1), FixedNearest(z1)},
                      {FixedNearest(x1 - x0), FixedNearest(y1 - y0), FixedNearest(z1 - z0)}, record);
    return record;
}

// Loads a finished design into `world` in configuration 1 without a message
// line, as the track of its table row (the world opens only tracks the table names).
void Load(World& world, TrackDesign& design) {
    design.name = "Mesa Ridge";
    ASSERT_TRUE(design.Finish()) << design.error;
    ClearMessageLines();
    std::string error;
    ASSERT_TRUE(datagen::track::LoadDesignFromMemory(world, design, 4, 1, error)) << error;
    EXPECT_EQ(g_messageArea.lineCount, 0) << g_messageArea.live[0].text;
}

// A building, a grandstand and a drawn-only tower in the loop's infield: each
// face met from outside within 2 cm, of kind 6, its normal looking out; the
// faces split a storey a section; roofs and steps met from above; the ends
// closed; the tower's top never met.
TEST(TrackGenerator, StructuresAreSolidBlocksThatFaceOut) {
    TrackDesign design = Loop(kRectangle);
    StructureDesign building;
    building.line = {{120, 50}, {180, 50}};
    building.bases = {2, 2};
    building.profile = {{-10, -1}, {-10, 14}, {10, 14}, {10, -1}};
    building.storey = 3.5;
    design.structures.push_back(building);
    StructureDesign stand = datagen::track::Grandstand({{260, 30}, {260, 70}}, 12, 4, 1.5, 7.5);
    stand.bases = {2, 2};
    design.structures.push_back(stand);
    StructureDesign tower = building;
    tower.line = {{40, 40}, {40, 60}};
    tower.solid = false;
    design.structures.push_back(tower);
    World world;
    Load(world, design);

    // (a probe meets an object only when it ends inside the object's box)
    struct FaceProbe {
        double x0, y0, x1, y1, z; // from outside to a point inside, at height z
        double faceX, faceY;
        const char* what;
    };
    const FaceProbe faces[] = {
        {150, 70, 150, 50, 8, 150, 60, "the building's left face"},
        {150, 30, 150, 50, 8, 150, 40, "its right face"},
        // (the walls closing the ends are 0.4 m thick)
        {110, 50, 120.2, 50, 8, 120, 50, "its start"},
        {195, 50, 179.8, 50, 8, 180, 50, "its end"},
        {275, 50, 262, 50, 8, 266, 50, "the stand's back"},
        {245, 50, 256, 50, 2.5, 254, 50, "the stand's front"},
    };
    for (const FaceProbe& f : faces) {
        SCOPED_TRACE(f.what);
        const ProbeRecord hit = Probe(f.x0, f.y0, f.z, f.x1, f.y1, f.z);
        ASSERT_TRUE(hit.fraction);
        EXPECT_EQ(ProbeSurfaceKind(hit), 6);
        EXPECT_NEAR(std::hypot(Metres(hit.hitPoint.x) - f.faceX, Metres(hit.hitPoint.y) - f.faceY), 0, 0.02);
        EXPECT_GT(hit.hitNormal.x * (f.x0 - f.x1) + hit.hitNormal.y * (f.y0 - f.y1), 0) << "facing in";
    }
    const ProbeRecord roof = Probe(150, 50, 40, 150, 50, 0);
    ASSERT_TRUE(roof.fraction);
    EXPECT_NEAR(Metres(roof.hitPoint.z), 16, 0.01);
    EXPECT_EQ(ProbeSurfaceKind(roof), 6);
    // The stand rises in steps from its front (x 254) to its back (x 266).
    double last = 0;
    for (double x = 255.5; x < 266; x += 3) {
        const ProbeRecord step = Probe(x, 50, 40, x, 50, 0);
        ASSERT_TRUE(step.fraction) << x;
        EXPECT_GT(Metres(step.hitPoint.z), last + 1) << x;
        last = Metres(step.hitPoint.z);
    }
    EXPECT_NEAR(last, 2 + 7.5, 0.01);
    EXPECT_FALSE(Probe(40, 50, 40, 40, 50, 0).fraction) << "a drawn-only structure is met";

    // The building's faces come a storey a section: 15 m in sections of 3.5.
    const std::vector<std::pair<double, double>> profile = datagen::track::StoreyProfile(building);
    EXPECT_EQ(profile.size(), 4u + 2 * 4u);
    for (size_t k = 1; k + 1 < profile.size(); ++k) {
        if (profile[k].first == profile[k + 1].first) {
            EXPECT_LE(std::fabs(profile[k + 1].second - profile[k].second), 3.5 + 1e-9);
        }
    }
}

// The land over a slope round a walled loop: under the road it lies at least
// 0.3 m below it, just beyond the walls it comes to their feet, far from the
// road it is the land as designed, and beyond the fine grid it is drawn only.
TEST(TrackGenerator, LandMeetsTheBarriersAndLiesBelowTheTrack) {
    TrackDesign design = Loop(kRectangle);
    RoadDesign& road = design.roads[0];
    road.left.barrier = {Surface::Wall, 1.0};
    road.right.barrier = {Surface::Wall, 1.0};
    road.left.bands = {Band(Surface::Grass, 3.0)};
    road.right.bands = {Band(Surface::Grass, 3.0)};
    design.terrain.height = [](double, double y) { return 1.8 + 0.004 * y; };
    design.terrain.surface = [](double, double) { return Surface::Field; };
    design.terrain.minX = -100;
    design.terrain.maxX = 400;
    design.terrain.minY = -100;
    design.terrain.maxY = 200;
    design.terrain.farReach = 1000;
    World world;
    Load(world, design);
    const RoadDesign& loop = design.roads[0];
    int32_t under = 0, beside = 0;
    for (double s = 3; s < loop.Length(); s += 7.7) {
        const CentrePoint c = loop.centre.At(s);
        const std::vector<datagen::track::CrossSectionPoint> section = loop.CrossSection(s);
        for (double lateral = section.front().lateral; lateral <= section.back().lateral; lateral += 1.1) {
            double x, y;
            datagen::track::CentreLine::Offset(c, lateral, x, y);
            const double top = loop.HeightAt(s, lateral);
            // From just under the track down: the land.
            const ProbeRecord land = Probe(x, y, top - 0.01, x, y, top - 10);
            ASSERT_TRUE(land.fraction) << s << " " << lateral;
            EXPECT_EQ(ProbeSurfaceKind(land), 3);
            EXPECT_LE(Metres(land.hitPoint.z), top - 0.3) << s << " " << lateral;
            ++under;
        }
        // A metre beyond each wall's back the land lies near the wall's foot (it lies
        // kGroundBelowTrack under the track just inside, and a cell spans 20 m).
        for (int32_t sign : {-1, 1}) {
            const auto& back = sign < 0 ? section.front() : section.back();
            const double foot = section[RoadDesign::BarrierFoot(sign, section.size())].height;
            double x, y;
            datagen::track::CentreLine::Offset(c, back.lateral + sign * 1.0, x, y);
            const ProbeRecord land = Probe(x, y, foot + 5, x, y, foot - 5);
            ASSERT_TRUE(land.fraction);
            EXPECT_NEAR(Metres(land.hitPoint.z), foot, 1.0) << s << " " << sign;
            ++beside;
        }
    }
    EXPECT_GT(under, 500);
    EXPECT_GT(beside, 100);
    datagen::track::TerrainGrid grid;
    std::string error;
    ASSERT_TRUE(datagen::track::BuildTerrainGrid(design, grid, error)) << error;
    for (size_t i = 0; i < grid.xs.size(); ++i) {
        for (size_t j = 0; j < grid.ys.size(); ++j) {
            const bool far = grid.xs[i] < -80 || grid.xs[i] > 380 || grid.ys[j] < -80 || grid.ys[j] > 180;
            if (far) {
                EXPECT_NEAR(grid.Height(i, j), 1.8 + 0.004 * grid.ys[j], 1e-9);
            }
        }
    }
    EXPECT_GT(grid.xs.front(), -1200);
    EXPECT_LT(grid.xs.front(), -1000);
    EXPECT_FALSE(grid.Solid(0, 0));
    EXPECT_TRUE(grid.Solid(grid.fineX0, grid.fineY0));
}

// A branch leaving a road on a grade and across its banking takes that
// road's ground where they overlap: both give the same height at every
// point there, and the branch's own profile beyond.
TEST(TrackGenerator, JunctionTiesTakeTheGroundOfTheRoadLeft) {
    std::string error;
    RoadDesign main;
    main.name = "main";
    main.closed = false;
    main.vertices = {{0, 0, 0, 0}, {600, 0, 0, 0}};
    main.elevation = Profile::Graded({{0, 5, 0}, {600, 41, 0}}, 0, error); // 6 %
    main.bank = 0.04;
    main.left.halfWidth = 7;
    main.right.halfWidth = 7;
    ASSERT_TRUE(main.Finish(error)) << error;
    const auto parent = std::make_shared<const RoadDesign>(main);
    RoadDesign branch;
    branch.name = "branch";
    branch.closed = false;
    branch.vertices = {{200, 0, 0, 0}, {260, 0, 60, 20}, {320, -60, 60, 20}, {320, -200, 0, 0}};
    branch.elevation = Profile::Graded({{0, 17, 0}, {300, 17, 0}}, 0, error);
    branch.left.halfWidth = 6;
    branch.right.halfWidth = 6;
    branch.ties = {JunctionTie{parent, 0, 40, 20, 0, {}}};
    ASSERT_TRUE(branch.Finish(error)) << error;
    for (double s = 0; s <= 40; s += 2.5) {
        for (double lateral = -6; lateral <= 6; lateral += 1.5) {
            double x, y;
            datagen::track::CentreLine::Offset(branch.centre.At(s), lateral, x, y);
            const auto foot = main.centre.FootNear(x, y, s + 200);
            EXPECT_NEAR(branch.GroundHeight(s, lateral), main.GroundHeight(foot.station, foot.lateral), 0.001)
                << s << " " << lateral;
        }
    }
    // Beyond the tie and its ramp, the branch's own (level) profile.
    EXPECT_NEAR(branch.CentreHeight(80), 17, 1e-9);
    EXPECT_NEAR(branch.CentreGrade(80), 0, 1e-9);
}

// A pit with garages on a straight that bends at its exit: the speed limit
// follows the lane in rectangles over none of the loop's road, every pit
// node between its lines lies in one, every garage (a pit place) stands on
// the apron 4 m or more from every box and is found by the follower, and the
// straight between two pit nodes stays on the lane.
TEST(TrackGenerator, GaragedPitsAndTheirLimitFollowTheLane) {
    // The loop starts at (50, 0) heading east; the pit's straight bends 15
    // degrees left 160 to 300 m on.
    TrackDesign design =
        Loop({{330, 0, 400, 30}, {620, 78, 40, 20}, {620, 200, 40, 20}, {0, 200, 40, 20}, {0, 0, 40, 20}});
    RoadDesign& road = design.roads[0];
    road.left.halfWidth = 6;
    road.right.halfWidth = 6;
    road.right.barrier = {Surface::Wall, 1.0};
    road.left.barrier = {Surface::Wall, 1.0};
    road.right.bands = {Band(Surface::Runoff, 1.0)};
    GaragePit pit;
    pit.laneOpen = 10;
    pit.entry = 30;
    pit.taper = 50;
    pit.wallStart = 85;
    pit.boxesFrom = 110;
    pit.boxesTo = 190;
    pit.garagesFrom = 105;
    pit.garagesTo = 195;
    pit.wallEnd = 330;
    pit.exit = 400;
    const size_t lane = datagen::track::AppendGaragePit(road.right, pit, 1.0);
    design.configs[0].usesPit = true;
    design.pits = {datagen::track::PitDesign{0, lane, lane + 1, pit.entry, pit.exit, pit.wallStart + 4, pit.wallEnd - 4,
                                             80, pit.boxesFrom + 5, 10, 8, {1}, 1, false, static_cast<int32_t>(lane + 2),
                                             pit.garagesFrom + 10, 10, 3, true}};
    design.grids = {{0, 480, 0, false, 2, 4, 5, 12, 6, {1}}};
    World world;
    Load(world, design);
    const DrivePath& path = world.SelectedConfig()->path;
    EXPECT_GT(world.speedLimitAreaCount, 1);
    EXPECT_LE(world.speedLimitAreaCount, 8);
    for (int32_t i = 0; i < path.loopNodeCount; ++i) {
        const PathNode& node = path.nodes[i];
        const double h = std::hypot(node.direction.x, node.direction.y);
        for (float lateral : {node.leftRoadLimit, 0.0f, node.rightRoadLimit}) {
            EXPECT_EQ(
                world.FindSpeedLimitArea(node.position.x + FixedNearest(lateral * node.direction.y / h),
                                         node.position.y - FixedNearest(lateral * node.direction.x / h)),
                nullptr)
                << "loop node " << i << ", " << lateral << " m across";
        }
    }
    const datagen::track::RoadDesign& loop = design.roads[0];
    int32_t limited = 0;
    for (int32_t i = path.loopNodeCount; i < path.NodeCount(); ++i) {
        const PathNode& node = path.nodes[i];
        const double s = loop.centre.Project(Metres(node.position.x), Metres(node.position.y), 30).front().station;
        if (s > pit.wallStart + 5 && s < pit.wallEnd - 5) {
            EXPECT_NE(world.FindSpeedLimitArea(node.position.x, node.position.y), nullptr) << "pit node " << i;
            ++limited;
        }
        if (i + 1 == path.NodeCount()) break;
        // The straight to the next pit node lies on the lane.
        const PathNode& next = path.nodes[i + 1];
        for (double f : {0.25, 0.5, 0.75}) {
            const double x = Metres(node.position.x) + (Metres(next.position.x) - Metres(node.position.x)) * f;
            const double y = Metres(node.position.y) + (Metres(next.position.y) - Metres(node.position.y)) * f;
            const ProbeRecord hit = Probe(x, y, Metres(node.position.z) + 1, x, y, Metres(node.position.z) - 2);
            EXPECT_TRUE(hit.fraction && ProbeSurfaceKind(hit) == 0) << "pit segment " << i;
        }
    }
    EXPECT_GT(limited, 20);
    ASSERT_EQ(world.pitPlaceCount, 8);
    ASSERT_EQ(world.pitBoxCount, 8);
    const FollowerWorld context = world.FollowerContext();
    for (int32_t n = 0; n < world.pitPlaceCount; ++n) {
        FixedVec3 place;
        float heading = 0;
        world.GetPitPlace(place, heading, n);
        EXPECT_NE(world.FindSpeedLimitArea(place.x, place.y), nullptr) << "garage " << n;
        for (int32_t b = 0; b < world.pitBoxCount; ++b) {
            const PlacedObject& box = *world.pitBoxes[b];
            EXPECT_GE(std::hypot(Metres(box.x - place.x), Metres(box.y - place.y)), 4.0) << n << " " << b;
        }
        PathFollower follower;
        follower.Reset(&context);
        EXPECT_GE(follower.Locate(&context, place, false), 0) << "garage " << n;
        const ProbeRecord apron = Probe(Metres(place.x), Metres(place.y), 10, Metres(place.x), Metres(place.y), 0);
        EXPECT_EQ(apron.surface, world.materials.Find(static_cast<int16_t>(Surface::GarageApron))) << n;
    }

    // A lane that moves out over 10 m is more than a car at 80 km/h can follow.
    TrackDesign sharp = design;
    sharp.roads[0].right.bands[1] = Band(Surface::Hatching,
                                         Profile({{pit.entry, 0}, {pit.entry + 10, 2.5}, {pit.exit - 50, 2.5}, {pit.exit, 0}}));
    EXPECT_NE(Compile(sharp).find("bends too sharply"), std::string::npos) << Compile(sharp);
}

// The rectangle with a pit on the right of its long straight (stations 91
// to 451): an 8 m verge between the hatching and the pit wall moves the lane
// out, in one step or in the taper a car takes at the 60 km/h limit.
TrackDesign LoopWithPit(bool tapered) {
    TrackDesign t = Loop({{0, 0, 20, 0}, {400, 0, 20, 0}, {400, 100, 20, 0}, {0, 100, 20, 0}});
    RoadDesign& road = t.roads[0];
    std::string error;
    const double length = CentreLine(road.vertices, true, error).Length();
    const double taper = tapered ? datagen::track::PitLaneTaper(8, 60) : 0;
    const double wallStart = tapered ? 160 + taper + 4 : 166, boxesFrom = wallStart + 8, boxesTo = boxesFrom + 48;
    const double exit = tapered ? boxesTo + 8 + taper : boxesTo + 30;
    const datagen::track::PitStretch stretch{110,  145,       160,     wallStart, boxesTo + 18,
                                             exit, boxesFrom, boxesTo, taper};
    road.right = datagen::track::PitSide(stretch, 4, Surface::Runoff, 8, {}, {}, Surface::Grass, 8,
                                         Surface::Guardrail, 0.8, length);
    t.pits = {datagen::track::PitDesign{0, 4, 5, stretch.entry, stretch.exit, boxesFrom - 8, boxesTo + 8, 60,
                                        boxesFrom + 6, 12, 4, {}}};
    for (auto& config : t.configs) config.usesPit = true;
    return t;
}

TEST(TrackGenerator, PitLanesMoveOutInATaperAndTheirNodesKeepToTheirGround) {
    EXPECT_GT(datagen::track::PitLaneTaper(8, 60), 40);
    EXPECT_EQ(datagen::track::PitLaneTaper(datagen::track::kPitLaneStepWithoutTaper, 90), 0);
    EXPECT_EQ(Compile(LoopWithPit(true)), "");
    EXPECT_NE(Compile(LoopWithPit(false)).find("the pit lane leaves its paved ground between pit nodes"),
              std::string::npos)
        << Compile(LoopWithPit(false));
}

// A face echoes on the line nearest its delay (2 d / 343 s), split with the
// next, at 48 beside the road and less farther out; none beyond 150 m.
TEST(TrackGenerator, EchoLevelsFollowAFacesDistance) {
    using datagen::track::EchoLevels;
    const auto metresOfLine = [](int32_t line) { return kEchoLineDelays[static_cast<size_t>(line)] / 44100.0 * 343 / 2; };
    const struct {
        double metres;
        std::array<uint8_t, 8> levels;
    } cases[] = {
        {0, {48, 0, 0, 0, 0, 0, 0, 0}},
        {metresOfLine(4), {0, 0, 0, 0, 41, 0, 0, 0}},
        {std::sqrt(metresOfLine(2) * metresOfLine(3)), {0, 0, 22, 23, 0, 0, 0, 0}},
        {metresOfLine(7) + 10, {0, 0, 0, 0, 0, 0, 0, 5}},
        {150.5, {}},
        {-1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(EchoLevels(c.metres), c.levels) << c.metres << " m";
    for (double d = 0; d < 160; d += 0.37) {
        const std::array<uint8_t, 8> levels = EchoLevels(d);
        EXPECT_LE(std::accumulate(levels.begin(), levels.end(), 0), 48) << d;
    }
}

// A loop walled on its left only: along the bottom straight every band hears
// the wall on its left, the farther band later and softer, and nothing on
// its open right; the loaded path says it carries the tables.
TEST(TrackGenerator, EchoTablesHearTheWallBesideTheRoadAndNothingOnAnOpenSide) {
    TrackDesign design = Loop(kRectangle);
    design.roads[0].left.barrier = {Surface::Wall, 1.0};
    World world;
    Load(world, design);
    ASSERT_NE(world.timingPath, nullptr);
    const DrivePath& path = *world.timingPath;
    EXPECT_NE(path.flags & PATH_ECHO_TABLES, 0u);
    int32_t checked = 0;
    for (const PathNode& node : path.nodes) {
        const double x = node.position.x / 65536.0, y = node.position.y / 65536.0;
        if (x < 60 || x > 240 || std::fabs(y) > 1) continue;
        ++checked;
        double lastLine = -1, firstLine = 0;
        for (int32_t band = 0; band < kLateralBandCount; ++band) {
            const auto& echo = node.echo[static_cast<size_t>(band)];
            int32_t left = 0, right = 0;
            double line = 0;
            for (size_t k = 0; k < 8; ++k) {
                left += echo[k];
                right += echo[8 + k];
                line += static_cast<double>(k * echo[k]);
            }
            EXPECT_GE(left, 45) << "band " << band << " at x " << x;
            EXPECT_EQ(right, 0) << "band " << band << " at x " << x;
            line /= std::max(left, 1);
            EXPECT_GE(line, lastLine) << "band " << band << " hears the wall sooner than the band left of it";
            if (band == 0) firstLine = line;
            lastLine = line;
        }
        EXPECT_GT(lastLine, firstLine + 1) << "the right band hears the wall lines later than the left";
    }
    EXPECT_GT(checked, 10);
}

} // namespace
} // namespace qv
