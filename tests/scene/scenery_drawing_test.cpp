// The living scenery on the recording device: trees drawn from their
// generation over the foliage sphere (branch and leaf counts, the deeper
// tips' smaller leaves, leaves turned to the eye, the switches that hide
// them), cloth and rotors.
#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "gfx/track_materials.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/transforms.h"
#include "scene/camera.h"
#include "scene/scenery_drawing.h"
#include "scene/skid_marks.h"
#include "scene/world_drawing.h"
#include "tests/support/camera_view.h"
#include "tests/support/recording_engine.h"
#include "race/race_state.h"
#include "tests/support/test_bodies.h"
#include "world/cloth_object.h"
#include "world/foliage.h"
#include "world/object_shape.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"
#include "world/wind.h"
#include "world/world.h"
#include "world/world_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

// The recording engine in a scene frame, the camera at the origin looking
// along world z (so view space is world space), the foliage at rest.
class SceneryDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
        ResetFoliageSphere();
        ClearSkidMarksAndParticles(); // a race an earlier test ran leaves its marks
        g_sceneryPass = {};
    }
    void TearDown() override {
        EndSceneFrame();
        g_sceneryPass = {};
    }

    std::vector<int32_t> Draws() { return engine.TakeDrawnTriangles(); }

    test::RecordingEngine engine;
    test::CameraAlongZ view;
};

// A tree 20 m in front of the eye (its trunk grows away from it).
std::unique_ptr<TreeObject> TreeAhead(int32_t branches, float leafSize = 2.5f) {
    auto tree = std::make_unique<TreeObject>(FixedVec3{});
    tree->seed = 17;
    tree->branchCount = branches;
    tree->leafLength = tree->leafWidth = leafSize;
    tree->baseHeight = 20;
    tree->UpdateBounds();
    return tree;
}

float Distance(const WorldVertex& a, const WorldVertex& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(SceneryDrawing, ATreeDrawsItsBranchesThenTwoQuadsAtEveryTip) {
    const struct {
        int32_t branches;
        int32_t branchTriangles; // the trunk's 2, 2 per inner segment, 1 per tip
        int32_t fullLeaves;      // the tips on the upper level; the rest are 0.7937 as long
    } cases[] = {
        {32, 2 + 2 * 30 + 32, 32}, // 63 segments, every tip on level 5
        {24, 2 + 2 * 22 + 24, 8},  // 47 segments: tips 23..30 on level 4, 31..46 on level 5
        {2, 2 + 0 + 2, 2},
        {1, 2, 0}, // a trunk alone: no tip to carry a leaf
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.branches);
        const auto tree = TreeAhead(c.branches);
        tree->Draw();
        const std::vector<int32_t> draws = Draws();
        if (c.fullLeaves == 0) {
            EXPECT_EQ(draws, (std::vector<int32_t>{c.branchTriangles}));
            continue;
        }
        ASSERT_EQ(draws, (std::vector<int32_t>{c.branchTriangles, 4 * c.branches}));
        const std::vector<WorldVertex> v = engine.Drawn3DVertices(static_cast<size_t>(8 * c.branches));
        for (int32_t leaf = 0; leaf < c.branches; ++leaf) {
            const float expected = leaf < c.fullLeaves ? 2.5f : 2.5f * 0.7937f;
            EXPECT_NEAR(Distance(v[static_cast<size_t>(8 * leaf)], v[static_cast<size_t>(8 * leaf + 2)]), expected,
                        2e-3)
                << leaf;
        }
        // Every leaf triangle faces the eye, whichever side of the quad it sees.
        const std::vector<uint16_t> corners = engine.Drawn3DCorners(static_cast<size_t>(4 * c.branches));
        for (size_t t = 0; t < corners.size(); t += 3) {
            const WorldVertex& a = v[corners[t]];
            const WorldVertex& b = v[corners[t + 1]];
            const WorldVertex& d = v[corners[t + 2]];
            const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            EXPECT_LT(n[0] * a.x + n[1] * a.y + n[2] * a.z, 0.0f) << "triangle " << t / 3;
        }
    }
}

TEST_F(SceneryDrawing, BranchTipsLieOnTheGenerationAndTinyLeavesAreLeftOut) {
    const auto tree = TreeAhead(8, 0.01f);
    g_camera.viewMatrix.m[3][0] = 7; // the camera's view, put back after the tree
    tree->Draw();
    EXPECT_EQ(Draws(), (std::vector<int32_t>{2 + 2 * 6 + 8})); // no leaf batch
    EXPECT_EQ(g_transforms.view.m[3][0], 7.0f);

    std::vector<TreeSegment> segments(kMaxTreeSegments);
    ASSERT_EQ(tree->Generate(kTreeWalkOnly, segments.data()), 15);
    // Vertices: the trunk's four, two per inner segment, then one per tip.
    const std::vector<WorldVertex> v = engine.Drawn3DVertices(4 + 2 * 6 + 8);
    for (int32_t tip = 0; tip < 8; ++tip) {
        const FixedVec3& end = segments[static_cast<size_t>(7 + tip)].end;
        const WorldVertex& drawn = v[static_cast<size_t>(4 + 2 * 6 + tip)];
        EXPECT_NEAR(drawn.x, end.x * kFixedToMetres, 1e-3) << tip;
        EXPECT_NEAR(drawn.y, end.y * kFixedToMetres, 1e-3) << tip;
        EXPECT_NEAR(drawn.z, end.z * kFixedToMetres, 1e-3) << tip;
    }
}

TEST_F(SceneryDrawing, TheTreeSettingHidesTreesInTheViewsItNames) {
    World world;
    world.objects.push_back(TreeAhead(4));
    const int32_t saved = g_settings.noTrees;
    const struct {
        int32_t setting;
        bool mirror; // the mirror pass doubles the setting
        bool drawn;
    } cases[] = {{0, false, true}, {1, false, true}, {1, true, false}, {2, false, false}, {0, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting * 10 + c.mirror);
        g_settings.noTrees = c.mirror ? c.setting << 1 : c.setting;
        DrawWorldPass(world, nullptr, 0);
        EXPECT_EQ(Draws().size(), c.drawn ? 2u : 0u);
        EXPECT_FALSE(g_sceneryPass.treesHidden); // only while the objects are drawn
    }
    g_settings.noTrees = saved;
    world.Clear();
}

// --- Cloth --------------------------------------------------------------------------

// The camera as the game turns it: at the origin looking along world y, z up
// (view space is left-handed), with a race in wind at step 100.
class ClothDrawing : public SceneryDrawing {
protected:
    void SetUp() override {
        SceneryDrawing::SetUp();
        g_camera.view = {{{{kFixedOne, 0, 0}, {0, 0, kFixedOne}, {0, kFixedOne, 0}}}};
        race = std::make_unique<RaceState>();
        race->wind = 1;
        race->step = 100;
        g_raceState = race.get();
        TrackMaterial flag;
        flag.values = {32, 16, 8, 4}; // u size, v size, u offset, v offset in 64ths
        world.materials.materials = {TrackMaterial{}, flag};
    }
    void TearDown() override {
        g_raceState = nullptr;
        SceneryDrawing::TearDown();
    }
    // A 2 m by 1.5 m flag 10 m ahead, hanging from its pole at x = -1.
    static std::unique_ptr<ClothObject> FlagAhead(int32_t flags) {
        auto cloth = std::make_unique<ClothObject>(FixedVec3{-kFixedOne, 10 * kFixedOne, 0});
        cloth->material = 1;
        cloth->clothFlags = flags;
        cloth->UpdateBounds();
        return cloth;
    }
    // The triangle (a, b, c) of view-space vertices faces the eye.
    static bool FacesTheEye(const WorldVertex& a, const WorldVertex& b, const WorldVertex& c) {
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        return n[0] * a.x + n[1] * a.y + n[2] * a.z < 0;
    }

    std::unique_ptr<RaceState> race;
    World world;
};

TEST_F(ClothDrawing, ASheetShowsItsFrontToTheEyeInTheMaterialsRectangle) {
    for (const bool oneSided : {false, true}) {
        SCOPED_TRACE(oneSided);
        const auto owned = FlagAhead(oneSided ? kClothOneSided : 0);
        ClothObject& flag = *owned;
        flag.Draw(world);
        ASSERT_EQ(Draws(), (std::vector<int32_t>{oneSided ? 24 : 48}));
        EXPECT_EQ(flag.lastStep, 100); // simulated up to the race's step
        const size_t perPoint = oneSided ? 1 : 2;
        const std::vector<WorldVertex> v = engine.Drawn3DVertices(perPoint * kClothGridPoints);
        // The rectangle from u 8/64 to 40/64 and v (64 - 4 - 16)/64 down 16/64;
        // the back mirrors u.
        const WorldVertex& poleTop = v[0];
        const WorldVertex& farBottom = v[perPoint * (kClothGridPoints - 1)];
        EXPECT_FLOAT_EQ(poleTop.u, 8 / 64.0f);
        EXPECT_FLOAT_EQ(poleTop.v, 44 / 64.0f);
        EXPECT_FLOAT_EQ(farBottom.u, 40 / 64.0f);
        EXPECT_FLOAT_EQ(farBottom.v, 60 / 64.0f);
        if (!oneSided) {
            EXPECT_FLOAT_EQ(v[1].u, 40 / 64.0f);
            EXPECT_FLOAT_EQ(v[2 * kClothGridPoints - 1].u, 8 / 64.0f);
        }
        EXPECT_NEAR(poleTop.z, 10, 1e-3);
        EXPECT_NEAR(poleTop.y, 2, 1e-3); // the top edge 2 m up
        // The sheet hangs facing the eye: every front triangle faces it, every back one away.
        const std::vector<uint16_t> corners = engine.Drawn3DCorners(oneSided ? 24 : 48);
        for (size_t t = 0; t < corners.size() / 3; ++t) {
            const bool front = oneSided || t % 4 < 2;
            EXPECT_EQ(FacesTheEye(v[corners[3 * t]], v[corners[3 * t + 1]], v[corners[3 * t + 2]]), front)
                << "triangle " << t;
        }
    }
}

TEST_F(ClothDrawing, FlagsShowOnlyInTheMainViewOfARaceInWind) {
    world.objects.push_back(FlagAhead(0));
    const int32_t saved = g_settings.noFlags;
    const struct {
        const char* what;
        int32_t setting;
        int32_t wind;
        bool mirror;
        bool drawn;
    } cases[] = {
        {"main view in wind", 0, 1, false, true},
        {"strong wind", 1, 2, false, true},
        {"still air", 0, 0, false, false},
        {"the mirror never", 0, 1, true, false},
        {"flags off", 2, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_settings.noFlags = c.setting;
        race->wind = static_cast<uint8_t>(c.wind);
        g_sceneryPass.mirror = c.mirror;
        DrawWorldPass(world, nullptr, 0);
        EXPECT_EQ(Draws().size(), c.drawn ? 1u : 0u);
    }
    g_raceState = nullptr;
    g_sceneryPass.mirror = false;
    DrawWorldPass(world, nullptr, 0);
    EXPECT_TRUE(Draws().empty()) << "no race, no wind";
    g_settings.noFlags = saved;
    world.Clear();
}

// --- Static shapes --------------------------------------------------------------------

// A mast with a rotor (its first child) 20 m ahead of the camera along z.
TEST_F(SceneryDrawing, ARotorTurnsOnlyInWindAndAnEdgeShapeNeverDraws) {
    BuildTrigTables();
    World world;
    ObjectShape& mast = world.shapes.emplace_back();
    mast.model = std::make_unique<ObjectModel>(test::BoxModel("MAST", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 10}));
    mast.model->subModels.push_back(test::BoxModel("ROTOR", {-5, -0.2f, -0.5f}, {5, 0.2f, 0.5f}));
    mast.model->subModels.back().position = {0, 0, 10 * kFixedOne};
    mast.model->groupCount = mast.model->subModels.back().groupCount = 1;
    auto race = std::make_unique<RaceState>();
    g_raceState = race.get();
    StaticShapeObject mill{FixedVec3{}};
    mill.shape = 0;
    ASSERT_TRUE(mill.LinkObjects(world, 0));
    mill.height = 20;
    mill.UpdateBounds();

    ClearWind();
    race->step = 10;
    mill.Draw();
    EXPECT_EQ(Draws().size(), 2u); // the mast and its rotor
    ASSERT_TRUE(mill.node);
    ASSERT_EQ(mill.node->children.size(), 1u);
    const uint16_t still = mill.rotorPhase;
    race->step = 12;
    mill.Draw();
    EXPECT_EQ(mill.rotorPhase, still) << "still air";

    SetWind(5, 0.5f);
    race->step = 200; // a long pause: four steps' turn
    mill.Draw();
    EXPECT_EQ(mill.rotorPhase, static_cast<uint16_t>(still - 1391));
    FixedMat3 turned;
    FixedRotationY(turned, mill.rotorPhase);
    EXPECT_EQ(mill.node->children.front()->transform.matrix, turned);
    FixedMat3 facing;
    FixedRotationZ(facing, RadiansToAngle(0.5f));
    EXPECT_EQ(mill.transform.matrix, facing) << "turned to the wind";
    Draws();

    world.shapes.front().kind = SHAPE_REVOLVED;
    mill.FreeMesh();
    mill.Draw();
    EXPECT_TRUE(Draws().empty());
    EXPECT_FALSE(mill.node);
    ClearWind();
    g_raceState = nullptr;
    world.Clear();
}

} // namespace
} // namespace qv
