// The content kit's track generator on small designs: graded profiles with
// vertical curves, bands with their own cross-fall, banking tied to corners,
// and the designs the compiler refuses.
#include "tools/datagen/track/design_helpers.h"
#include "tools/datagen/track/track_compiler.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

using datagen::track::Band;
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
                                        boxesFrom + 6, 12, 4}};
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

} // namespace
} // namespace qv
