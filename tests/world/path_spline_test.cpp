/*
 * Checks the splines that lead from one node of a path to another: which nodes they span, where
 * they run, what blocks them and how they are stored. Build sets the end nodes and the curve from
 * a path and two laterals. After that, PointAtStep samples the curve, WriteLaterals and
 * WritePoints hand it to a line, and IsBlocked tests it against ground, road limits and racing
 * line. TestLine and Ground supply the line and the surface, so each test controls what the spline
 * meets.
 */
#include "world/path_spline.h"

#include "core/data_file.h"
#include "gfx/track_materials.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "world/probe_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::MakeCirclePath;

// The AI line as the splines see it: the path's own directions, a racing
// line along the middle unless set, and a record of what was written.
class TestLine : public PathSplineLine {
public:
    // One zero offset per node, pit lane included, puts the racing line on the path itself.
    explicit TestLine(const DrivePath& path) : path(path), offsets(path.nodes.size(), 0.0f) {}

    FloatVec2 Direction(int32_t node) const override {
        return {path.nodes[node].direction.x, path.nodes[node].direction.y};
    }
    float Offset(int32_t node) const override { return offsets[node]; }
    // Writes go to a separate map and never into offsets, so a spline written out does not move
    // the racing line that later checks read.
    void SetOffset(int32_t node, float offset) override { written[node] = offset; }
    void SetPoint(int32_t node, int32_t x, int32_t y) override { points[node] = {x, y, 0}; }

    // Held by reference: the path must outlive the line, and later changes to its nodes show
    // through.
    const DrivePath& path;
    std::vector<float> offsets;
    // Keyed by node, so the size counts distinct nodes and not calls.
    std::map<int32_t, float> written;
    std::map<int32_t, FixedVec3> points;
};

// Ground of one surface kind, or of another beyond a distance from the origin.
struct Ground {
    // The default radius of 1e9 m is never reached, so a single argument gives the same ground
    // everywhere.
    Ground(int32_t kind = 0, int32_t outerKind = 0, float outerRadius = 1e9f)
        : kind(kind), outerKind(outerKind), outerRadius(outerRadius) {}

    int32_t kind;
    int32_t outerKind;
    float outerRadius;

    // The probe captures this object, and its records point at the material member. The Ground
    // must therefore stay in place while the probe is used, and each call overwrites the surface
    // kind that the one before reported.
    PathProbe Probe() {
        return [this](const FixedVec3& point, const FixedVec3&, ProbeRecord& record) {
            const float x = static_cast<float>(point.x) * kFixedToMetres;
            const float y = static_cast<float>(point.y) * kFixedToMetres;
            material.surfaceKind =
                static_cast<uint8_t>(std::sqrt(x * x + y * y) > outerRadius ? outerKind : kind);
            record.surface = &material;
            record.fraction = kFixedOne / 4;
            return true;
        };
    }
    TrackMaterial material;
};

TEST(PathSplineNodes, IndicesWrapRoundTheDrivenRunOnly) {
    const DrivePath path = MakeCirclePath(48, 4);
    TestLine line(path);
    PathSpline spline;
    // From 46 to 1 the run is 46, 47, 0, 1: three segments, wrapping at 48 and not at the 52 nodes
    // of the whole path. Only the inner nodes 47 and 0 are written.
    spline.Build(path, nullptr, 46, 1, 0, 0, 0);
    EXPECT_EQ(spline.NodeCount(path), 3);
    spline.WriteLaterals(path, line);
    spline.WritePoints(path, line);
    ASSERT_EQ(line.written.size(), 2u);
    EXPECT_TRUE(line.written.count(47) && line.written.count(0));
    EXPECT_TRUE(line.points.count(47) && line.points.count(0));

    // From a node to itself: no segment, no tangents, nothing written or blocked.
    spline.Build(path, nullptr, 7, 7, 0, 0, 0);
    EXPECT_EQ(spline.NodeCount(path), 0);
    EXPECT_EQ(spline.x.c, 0);
    line.written.clear();
    spline.WriteLaterals(path, line);
    EXPECT_TRUE(line.written.empty());
    Ground gravel(4);
    const PathProbe probe = gravel.Probe();
    // Starts as true to show that IsBlocked clears the flag even when there is nothing to test.
    // Gravel would block a spline that had any length.
    bool finish = true;
    EXPECT_FALSE(spline.IsBlocked(path, line, &probe, finish, 1.0f, 0));
    EXPECT_FALSE(finish);

    // Pit-lane nodes and indices from nowhere span nothing.
    for (auto [start, end] : {std::pair{10, 49}, std::pair{-1, 3}, std::pair{3, 1000}}) {
        // The indices are set directly, without Build, so NodeCount alone has to reject them. Node
        // 49 belongs to the pit lane, which holds 48 to 51.
        spline.startNode = start;
        spline.endNode = end;
        EXPECT_EQ(spline.NodeCount(path), 0) << start << " " << end;
    }
}

TEST(PathSplineShape, RunsFromLateralToLateralAtThePathsOwnSpeed) {
    const DrivePath path = MakeCirclePath(48);
    TestLine line(path);
    PathSpline spline;
    spline.Build(path, &line, 2, 8, 2.0f, 2.0f, 0.5f);
    int32_t x, y;
    // Steps count nodes from the start, so step 0 is node 2 and step 6 is node 8. Both ends must
    // match the nodes' own points to the last fixed-point unit.
    spline.PointAtStep(path, 0, x, y);
    EXPECT_EQ((FixedVec3{x, y, 0}), path.nodes[2].PointAcrossNode(0.5f, 2.0f));
    spline.PointAtStep(path, 6, x, y);
    EXPECT_EQ((FixedVec3{x, y, 0}), path.nodes[8].PointAcrossNode(0.5f, 2.0f));

    // Between the ends the spline keeps close to 2 m right of the nodes (a
    // little inside the arc: its tangents are as long as the node spacing).
    spline.WriteLaterals(path, line);
    spline.WritePoints(path, line);
    // Nodes 3 to 7; the two end nodes are left as they were.
    ASSERT_EQ(line.written.size(), 5u);
    for (const auto& [node, lateral] : line.written) {
        EXPECT_NEAR(lateral, 1.85f, 0.15f) << node;
        EXPECT_NEAR(path.nodes[node].Lateral(line.points[node]), lateral, 1e-4f) << node;
    }

    // Tension 50 makes the start tangent half as long again; the margin keeps the ends inside.
    PathSpline tense;
    // The percentage is read by Build, so it must be set first. It is added to 100: 50 gives a
    // factor of 1.5. The ratio holds although this spline starts at another lateral.
    tense.startTangentPercent = 50;
    tense.Build(path, nullptr, 2, 8, 20.0f, 2.0f, 0.5f);
    EXPECT_NEAR(static_cast<double>(tense.x.c) / spline.x.c, 1.5, 1e-6);
    spline.PointAtStep(path, 0, x, y);
    tense.PointAtStep(path, 0, x, y);
    // The 20 m asked for is pulled in to 8.5 m.
    EXPECT_NEAR(path.nodes[2].Lateral({x, y, 0}), 8.5f, 1e-4f);
}

TEST(PathSplineBlocking, BlockedByGroundRoadEdgesAndTheRacingLine) {
    DrivePath path = MakeCirclePath(48);
    TestLine line(path);
    struct Case {
        const char* name;
        Ground ground;
        float startLateral, endLateral, halfWidth;
        int32_t allowedKind;
        bool blocked, finishSeen;
    };
    // Laterals are metres to the right, which is outwards on this circle of radius 100 m. At -3
    // with a half width of 1, the right edge runs near radius 98: beyond grass that starts at
    // 97.5, short of grass that starts at 98.5. At -5.5 the left edge reaches -6.5 and leaves the
    // road.
    const Case cases[] = {
        {"tarmac", Ground(), -3, -3, 1, 0, false, false},
        {"over the finish line", Ground(1), -3, -3, 1, 0, false, true},
        {"over gravel", Ground(4), -3, -3, 1, 0, true, false},
        {"over gravel it may cross", Ground(4), -3, -3, 1, 4, false, false},
        {"no surface at all", Ground(13), -3, -3, 1, 0, true, false},
        {"right edge over grass", Ground(0, 3, 97.5f), -3, -3, 1, 0, true, false},
        {"right edge short of the grass", Ground(0, 3, 98.5f), -3, -3, 1, 0, false, false},
        {"off the road", Ground(), -5.5f, -5.5f, 1, 0, true, false},
        {"across the racing line", Ground(), -3, 3, 1, 0, true, false},
        {"right of the racing line throughout", Ground(), 3, 3, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        // The case is const and the probe writes to its Ground, so each round works on a copy that
        // outlives the probe.
        Ground ground = c.ground;
        const PathProbe probe = ground.Probe();
        PathSpline spline;
        spline.Build(path, &line, 10, 16, c.startLateral, c.endLateral, 0);
        bool finish = false;
        EXPECT_EQ(spline.IsBlocked(path, line, &probe, finish, c.halfWidth, c.allowedKind), c.blocked)
            << c.name;
        EXPECT_EQ(finish, c.finishSeen) << c.name;
    }

    // Leaving the outer limits and coming back in is allowed once, not twice.
    PathSpline spline;
    spline.Build(path, &line, 10, 16, -3, -3, 0);
    bool finish = false;
    // A limit of -1 leaves the spline at -3 outside. Here that holds for the last two nodes before
    // the end.
    for (int32_t i = 14; i <= 15; ++i) path.nodes[i].leftOuterLimit = -1;
    EXPECT_FALSE(spline.IsBlocked(path, line, nullptr, finish, 1, 0));
    // Now only node 12 is outside, with nodes inside the limit on both sides of it, and that
    // blocks.
    for (int32_t i = 14; i <= 15; ++i) path.nodes[i].leftOuterLimit = -10;
    path.nodes[12].leftOuterLimit = -1;
    EXPECT_TRUE(spline.IsBlocked(path, line, nullptr, finish, 1, 0));
}

TEST(PathSplineRecord, TheTwentyFourByteRecordReadsBack) {
    PathSpline spline;
    spline.kind = -2;
    spline.startTangentPercent = 50;
    spline.endTangentPercent = -56; // shortens the end tangent
    spline.startNode = 12;
    spline.endNode = 30;
    spline.endHeading = -0.125f;
    spline.endOffset = 2.25f;

    test::TempFolder folder;
    const std::string name = folder / "spline.bin";
    DataFile out;
    ASSERT_TRUE(CreateDataFile(out, nullptr, name.c_str(), "QVRKNW", 5));
    spline.Write(out);
    ASSERT_TRUE(CloseDataFile(out));
    const std::string image = folder.Read("spline.bin");
    // Eight bytes of file header, then the record.
    ASSERT_EQ(image.size(), 8u + 24u);

    DataFile in;
    int32_t version = 0;
    ASSERT_EQ(OpenDataFileFromMemory(in, image.data(), image.size(), "QVRKNW", version, 5), nullptr);
    PathSpline read;
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(read.kind, -2);
    EXPECT_EQ(read.startTangentPercent, 50);
    EXPECT_EQ(read.endTangentPercent, -56);
    // Byte 5 of the record holds -56 as 256 - 56 = 200, so it must be read back as signed.
    EXPECT_EQ(static_cast<uint8_t>(image[8 + 5]), 200); // a signed byte in the record
    EXPECT_EQ(read.startNode, 12);
    EXPECT_EQ(read.endNode, 30);
    EXPECT_EQ(read.endHeading, -0.125f);
    EXPECT_EQ(read.endOffset, 2.25f);

    DataFile cut;
    // One byte short: the header still opens, but the record must fail as a whole and leave the
    // spline unchanged.
    ASSERT_EQ(OpenDataFileFromMemory(cut, image.data(), image.size() - 1, "QVRKNW", version, 5), nullptr);
    PathSpline untouched;
    EXPECT_FALSE(untouched.Read(cut));
    EXPECT_EQ(untouched.endNode, 0);
}

} // namespace
} // namespace qv
