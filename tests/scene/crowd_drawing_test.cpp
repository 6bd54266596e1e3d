// Crowds and human figures posed with the kit's driver bodies on the
// recording device: the figure model table, the bones of fixed and blended
// poses, the same crowd on every build with the race's random sequence left
// alone, and the level a figure draws at by distance and the LOD factor.
#include "gfx/recording_device.h"
#include "gfx/render_engine.h"
#include "scene/driver_bodies.h"
#include "scene/figure_graphics.h"
#include "scene/human_model.h"
#include "scene/scene_drawing.h"
#include "tests/support/camera_view.h"
#include "tests/support/recording_engine.h"
#include "world/crowd_object.h"
#include "world/human_figure_object.h"
#include "world/race_random.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <utility>

namespace qv {
namespace {

const std::filesystem::path kKitBodies = std::filesystem::path(QV_BUILD_DIR) / "game/data/hmn/hmn.hmn";

class CrowdDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_regular_file(kKitBodies)) GTEST_SKIP() << "only the main build makes the content";
        ASSERT_TRUE(engine.Create());
        std::filesystem::create_directories("data/hmn");
        std::filesystem::copy_file(kKitBodies, "data/hmn/hmn.hmn");
        std::swap(held, g_driverBodies);
        ASSERT_TRUE(g_driverBodies.Load(nullptr));
    }
    void TearDown() override {
        world.Clear();
        g_driverBodies.FreeInstances();
        std::swap(held, g_driverBodies);
    }

    // A row of `length` metres along x at the origin, its figures facing +y.
    CrowdObject& AddRow(float length, int32_t poseKind, float pose) {
        auto row = std::make_unique<CrowdObject>(FixedVec3{});
        row->length = length;
        row->poseKind = poseKind;
        row->startHeight = row->endHeight = 0.92f;
        row->startPose = row->endPose = pose;
        row->UpdateBounds();
        CrowdObject& added = *row;
        world.objects.push_back(std::move(row));
        return added;
    }

    test::RecordingEngine engine;
    World world;
    HumanModel held;
};

TEST_F(CrowdDrawing, TheTableTakesTheSpectatorsAndTheirBodiesPoses) {
    const HumanModel& humans = g_driverBodies;
    const FigureModelTable table = MakeFigureModelTable(humans);
    ASSERT_EQ(table.models.size(), humans.records.size());
    int32_t crowd = 0;
    bool blended = false;
    for (size_t i = 0; i < table.models.size(); ++i) {
        const FigureModel& model = table.models[i];
        EXPECT_EQ(model.baseScale, humans.records[i].value);
        EXPECT_EQ(model.poses.size(), humans.bodies[static_cast<size_t>(humans.records[i].bodyIndex)].records.size());
        if (!(model.flags & kFigureModelCrowd)) continue;
        ++crowd;
        for (const FigurePose& pose : model.poses) {
            if (pose.kind == kFigurePoseBlended && (pose.mask & (1u << kCrowdCheering))) blended = pose.high > pose.low;
        }
    }
    EXPECT_GE(crowd, 6); // both bodies in three outfits
    EXPECT_TRUE(blended);
    EXPECT_EQ(table.figureSkins, std::vector<uint32_t>{kFigureSkinUsable}); // the marshal's one variant
}

TEST_F(CrowdDrawing, FiguresStandInTheirPosesTheSameOnEveryBuild) {
    CrowdObject& cheering = AddRow(40, kCrowdCheering, 0.6f);
    CrowdObject& watching = AddRow(40, kCrowdWatching, 0.5f);
    world.crowdDensity = 1;
    g_raceRandom = 1234;
    world.BuildObjectGraphics();
    EXPECT_EQ(g_raceRandom, 1234);
    ASSERT_EQ(cheering.figures.size(), 50u); // every place of 0.8 m filled
    ASSERT_EQ(watching.figures.size(), 50u);
    const HumanModel& humans = g_driverBodies;
    for (const CrowdFigure& figure : cheering.figures) {
        const HumanBody& body = humans.bodies[static_cast<size_t>(humans.records[static_cast<size_t>(figure.model)].bodyIndex)];
        const BodyAnimRecord& pose = body.records[static_cast<size_t>(figure.pose)];
        ASSERT_TRUE(pose.flags & kAnimRecordHasSecond);
        // A bone between its two snapshots, at (h - low) / (high - low).
        const float share = (figure.poseValue - pose.rangeStart) / (pose.rangeEnd - pose.rangeStart);
        const std::vector<FixedTransform>& a = pose.first.keys[0].transforms;
        const std::vector<FixedTransform>& b = pose.second.keys[0].transforms;
        ASSERT_EQ(figure.bones.size(), a.size());
        size_t hand = 0; // the bone that moves most: a raised hand
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::abs(b[i].position.z - a[i].position.z) > std::abs(b[hand].position.z - a[hand].position.z)) hand = i;
        }
        ASSERT_GT(std::abs(b[hand].position.z - a[hand].position.z), kFixedOne / 2);
        EXPECT_NEAR(figure.bones[hand].position.z, a[hand].position.z + share * (b[hand].position.z - a[hand].position.z), 8);
    }
    for (const CrowdFigure& figure : watching.figures) {
        const HumanBody& body = humans.bodies[static_cast<size_t>(humans.records[static_cast<size_t>(figure.model)].bodyIndex)];
        const BodyAnimRecord& pose = body.records[static_cast<size_t>(figure.pose)];
        EXPECT_FALSE(pose.flags & kAnimRecordHasSecond);
        EXPECT_EQ(figure.bones.size(), pose.first.keys[0].transforms.size());
        EXPECT_EQ(figure.bones[3].position.z, pose.first.keys[0].transforms[3].position.z);
    }
    // Built again (a new session, a graphics reset): the same figures.
    std::vector<std::pair<int32_t, int32_t>> before;
    for (const CrowdFigure& f : cheering.figures) before.emplace_back(f.model, f.pose);
    world.BuildObjectGraphics();
    std::vector<std::pair<int32_t, int32_t>> after;
    for (const CrowdFigure& f : cheering.figures) after.emplace_back(f.model, f.pose);
    EXPECT_EQ(after, before);
    EXPECT_EQ(g_raceRandom, 1234);
    // No figure on a row shorter than a place.
    CrowdObject& tiny = AddRow(0.7f, kCrowdWatching, 0.5f);
    world.BuildObjectGraphics();
    EXPECT_TRUE(tiny.figures.empty());
}

TEST_F(CrowdDrawing, AFigureDrawsItsLevelByDistanceAndTheLodFactor) {
    CrowdObject& row = AddRow(0.8f, kCrowdWatching, 0.5f);
    world.crowdDensity = 1;
    world.BuildObjectGraphics();
    ASSERT_EQ(row.figures.size(), 1u);
    // The model's levels reach 5 m, 12 m and 150 m.
    const auto trianglesAt = [&](float metres, float factor) {
        test::CameraAlongZ view; // looking along +z from the origin
        g_camera.position = {0, 0, -static_cast<int32_t>(metres * kFixedOne)};
        g_lodDistanceScale = factor;
        engine.TakeDrawnTriangles();
        BeginSceneFrame();
        row.Draw();
        EndSceneFrame();
        const std::vector<int32_t> drawn = engine.TakeDrawnTriangles();
        return std::accumulate(drawn.begin(), drawn.end(), 0);
    };
    const int32_t closest = trianglesAt(3, 1), near = trianglesAt(10, 1), middle = trianglesAt(100, 1);
    EXPECT_GT(closest, near);
    EXPECT_GT(near, middle);
    EXPECT_GT(middle, 0);
    EXPECT_EQ(trianglesAt(200, 1), 0);
    EXPECT_EQ(trianglesAt(40, 0.25f), near); // counts as 10 m
    EXPECT_EQ(trianglesAt(40, 4), 0);       // counts as 160 m
}

} // namespace
} // namespace qv
