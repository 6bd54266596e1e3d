// The ground layer's lines on the recording device: the path ribbon over a
// window (wrapping, the whole loop, split into batches when long), the racing
// line's colours, width and in-between points on bends, "No Rubber " hiding
// the ground layer but for a shown racing line, and the racing line's
// knowledge: loaded for the viewed car, or "Could not open file :" once and
// the line switched off.
#include "scene/racing_line.h"

#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "race/ai/ai_knowledge.h"
#include "race/race_state.h"
#include "scene/skid_marks.h"
#include "scene/world_drawing.h"
#include "tests/support/game_folder.h"
#include "tests/support/message_area.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_race.h"
#include "ui/game_keys.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

// Each test draws inside an open scene frame on a recording device. TearDown closes the frame and
// then expects no device faults, so every test here also fails on a faulty device call, whatever
// it checks itself.
class GroundLines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
    }
    void TearDown() override {
        EndSceneFrame();
        EXPECT_TRUE(engine.Device().Faults().empty());
    }
    // Returns the triangle count of each draw since the last call and takes them off the list, so
    // a test that leaves draws behind spoils its next count.
    std::vector<int32_t> Draws() { return engine.TakeDrawnTriangles(); }
    static int32_t Sum(const std::vector<int32_t>& v) {
        int32_t total = 0;
        for (int32_t n : v) total += n;
        return total;
    }
    // A loop of `n` nodes whose rubber points lie at their node, 1 m apart across it.
    static DrivePath RubberLoop(int32_t n) {
        DrivePath path = test::MakeCirclePath(n);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t k = 0; k < 3; ++k) {
                // The three points of a node get z = -1, 0 and 1 m, which lets a vertex be
                // recognised by its z alone.
                RubberPoint& p = path.nodes[static_cast<size_t>(i)].rubber[static_cast<size_t>(k)];
                p.point = path.nodes[static_cast<size_t>(i)].position;
                p.point.z = (k - 1) * kFixedOne;
                p.colour = 0x40000000u;
            }
        return path;
    }

    test::RecordingEngine engine;
};

TEST_F(GroundLines, ThePathRibbonCoversItsWindowWrappingPastTheEnd) {
    const DrivePath path = RubberLoop(8);
    // Three points across make two quads, so each step from node to node costs 4 triangles. Window
    // 6 to 1 has the steps 6-7, 7-0 and 0-1, hence 12; equal ends give all 8 steps, hence 32. Node
    // 8 does not exist in a path of 8, and nothing is drawn.
    const struct {
        int32_t first, last, triangles;
        const char* what;
    } cases[] = {
        {2, 5, 3 * 4, "three steps, two quads each"},
        {6, 1, 3 * 4, "past the path's end to node 0"},
        {3, 3, 8 * 4, "first = last: the whole loop"},
        {8, 2, 0, "a window outside the path"},
    };
    for (const auto& c : cases) {
        DrawPathRibbon(path, c.first, c.last);
        EXPECT_EQ(Sum(Draws()), c.triangles) << c.what;
    }
    // The wrapped window's rows: nodes 6, 7, 0, 1, left to right.
    DrawPathRibbon(path, 6, 1);
    // Four rows of three vertices. Index 6 starts the third row, which is node 0, the first one
    // after the wrap.
    const std::vector<WorldVertex> v = engine.Drawn3DVertices(12);
    const PathNode& zero = path.nodes[0];
    EXPECT_FLOAT_EQ(v[6].x, static_cast<float>(zero.position.x) * kFixedToMetres);
    EXPECT_FLOAT_EQ(v[6].z, -1);
    EXPECT_FLOAT_EQ(v[7].u, 0.5f);
    EXPECT_FLOAT_EQ(v[8].u, 1);
    EXPECT_EQ(v[8].colour, 0x40000000u);
    // Throws away the draw just looked at, so that the empty path below is judged by its own
    // draws.
    Draws();

    DrivePath empty;
    // Equal ends normally mean the whole loop, so a path without nodes has to be caught before
    // that rule applies.
    DrawPathRibbon(empty, 0, 0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(GroundLines, ALongRibbonWindowIsSplitIntoBatchesLosingNoQuad) {
    const int32_t n = 6000; // past what one batch's vertices hold
    // Guards the test itself: at three vertices a node, this many nodes cannot fit in one batch.
    // If the capacity grows past that, `n` has to grow too.
    ASSERT_GT(n, kBatchVertexCapacity / 3);
    const DrivePath path = RubberLoop(n);
    DrawPathRibbon(path, 0, 0);
    const std::vector<int32_t> draws = Draws();
    EXPECT_EQ(Sum(draws), n * 4);
    // Neighbouring batches repeat the row where they meet, so a batch of N nodes covers N - 1
    // steps, and this is n / (N - 1) rounded up. With N = 5 and 10 steps it gives (10 + 3) / 4 = 3
    // batches.
    EXPECT_EQ(static_cast<int32_t>(draws.size()), (n + PathRibbonNodesPerBatch() - 2) / (PathRibbonNodesPerBatch() - 1));
    for (int32_t triangles : draws) EXPECT_LE(triangles * 3, kBatchIndexCapacity);
}

// A straight line along y, one point a metre, with the given pedal bytes.
AiKnowledge StraightLine(int32_t n) {
    AiKnowledge line;
    line.Allocate(n);
    for (int32_t i = 0; i < n; ++i) {
        AiLinePoint& p = line.points[static_cast<size_t>(i)];
        p.position = {0, i * kFixedOne, 0};
        // Heading along +y with the normal up along z puts the left side at -x, which the width
        // check relies on.
        p.direction = {0, 1, 0};
        p.normal = {0, 0, 1};
        p.distance = 1;
    }
    return line;
}

TEST_F(GroundLines, TheRacingLineIsHalfAMetreWideAndColouredByThePedals) {
    AiKnowledge line = StraightLine(4);
    line.points[0].brake = 100;
    line.points[1].throttle = 55;
    line.points[2].brake = 255;
    line.points[2].throttle = 255; // braking wins
    line.DrawRibbon(0, 3);
    // Each step is a single quad, so three steps make 6 triangles, and the four points give the 8
    // vertices read next.
    EXPECT_EQ(Sum(Draws()), 3 * 2);
    const std::vector<WorldVertex> v = engine.Drawn3DVertices(8);
    // Throttle lowers the second byte and braking the third, each from 255: brake 100 leaves 155
    // (9B), throttle 55 leaves 200 (C8). With both pedals full only the brake counts, and with
    // neither the colour stays yellow.
    const uint32_t colours[] = {0x60FF9B00u, 0x60C8FF00u, 0x60FF0000u, 0x60FFFF00u};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v[2 * i].colour, colours[i]) << i;
        EXPECT_EQ(v[2 * i + 1].colour, colours[i]) << i;
        // Left of the direction first, then right.
        EXPECT_FLOAT_EQ(v[2 * i].x, -0.25f);
        EXPECT_FLOAT_EQ(v[2 * i + 1].x, 0.25f);
        EXPECT_FLOAT_EQ(v[2 * i].y, static_cast<float>(i));
        EXPECT_FLOAT_EQ(v[2 * i].u, 0);
        EXPECT_FLOAT_EQ(v[2 * i + 1].u, 1);
    }
}

TEST_F(GroundLines, BendsGetInBetweenPointsByTheirCurvatureAndLength) {
    // The in-between points split the one step of the line into more quads: 5 points make 6 quads,
    // or 12 triangles. The bound of 64 keeps the largest case at 130.
    const struct {
        float curvature;
        int32_t between;
        const char* what;
    } cases[] = {
        {0, 0, "a straight"},
        {0.03f, 1, "(0.03 + 0.03) x 1 m x 0.5 x 33.3: one"},
        {0.15f, 5, "five"},
        {1e30f, 64, "a wild curvature is bounded"},
        {NAN, 0, "a non-finite one adds none"},
    };
    for (const auto& c : cases) {
        AiKnowledge line = StraightLine(2);
        for (AiLinePoint& p : line.points) p.curvature = c.curvature;
        line.DrawRibbon(0, 1);
        EXPECT_EQ(Sum(Draws()), 2 * (1 + c.between)) << c.what;
    }
    AiKnowledge empty;
    empty.DrawRibbon(0, 0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(GroundLines, NoRubberHidesTheGroundLayerUnlessARacingLineIsShown) {
    const ConfigSettings saved = g_settings;
    ClearSkidMarksAndParticles(); // only the ribbon and the line are counted
    DrivePath path = RubberLoop(8);
    World world;
    world.configPath = &path;
    const AiKnowledge line = StraightLine(8);
    // With a line shown, the ribbon's 32 triangles come back and the line adds 16: eight steps of
    // one quad each, the last closing the loop from point 7 to point 0.
    const struct {
        int32_t noRubber;
        bool line;
        int32_t triangles;
        const char* what;
    } cases[] = {
        {0, false, 8 * 4, "the ribbon round the loop"},
        {6, false, 0, "hidden"},
        {6, true, 8 * 4 + 8 * 2, "shown with the line, the line too"},
        {1, false, 8 * 4, "bit 0 alone hides only the mirror's"},
    };
    for (const auto& c : cases) {
        g_settings.noRubber = c.noRubber;
        DrawAlphaPass(world, 0, 0, 0, c.line ? &line : nullptr);
        EXPECT_EQ(Sum(Draws()), c.triangles) << c.what;
    }
    // The path is a local that the world only points at, so the pointer is cleared before either
    // goes away.
    world.configPath = nullptr;
    g_settings = saved;
}

TEST(RacingLineKnowledge, AMissingFileIsNamedOnceAndTurnsTheLineOffAWrittenOneIsLoaded) {
    test::GameFolder folder;
    test::TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    CarObject* car = g_raceState->players[0].car;
    ASSERT_NE(car, nullptr);
    const DrivePath* path = g_world->configPath;
    ASSERT_NE(path, nullptr);
    // The racing line's state is global, so anything an earlier test left is dropped before the
    // first call.
    ForgetRacingLine();
    ClearMessageLines();

    EXPECT_EQ(PrepareRacingLine(car, path), nullptr) << "off: nothing loaded";
    SetRacingLineShown(true);
    EXPECT_EQ(PrepareRacingLine(car, path), nullptr);
    EXPECT_FALSE(RacingLineShown());
    // The failed load has already switched the line off, so this call does not try again and adds
    // no second message.
    EXPECT_EQ(PrepareRacingLine(car, path), nullptr);
    const std::string name = AiKnowledgeFileName(car->fileCode.data());
    const std::vector<std::string> lines = test::LiveLineTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Could not open file :"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(name), std::string::npos) << lines[0];

    ASSERT_TRUE(test::WriteCentreLineKnowledge("Falco GT"));
    // The missing file turned the line off, so writing the file is not enough: it has to be shown
    // again before a load is tried.
    SetRacingLineShown(true);
    const AiKnowledge* line = PrepareRacingLine(car, path);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->NodeCount(), path->loopNodeCount);
    EXPECT_EQ(line->car, nullptr) << "no pointer kept to a car that may go";
    EXPECT_GT(line->points[0].targetSpeed, 0) << "planned";
    // The same pointer comes back, so the knowledge is not read and planned again on each call.
    EXPECT_EQ(PrepareRacingLine(car, path), line) << "kept while the car and track stay";
    // Both the switch and the loaded line outlive this test, so they are reset for the next one.
    // `line` must not be used from here on.
    SetRacingLineShown(false);
    ForgetRacingLine();
    ClearMessageLines();
}

} // namespace
} // namespace qv
