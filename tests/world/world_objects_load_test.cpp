// Placed objects, panels, surfaces and the scenery records through the world
// loader: a world holding every one of them loads and bounds them, and a
// damaged record of any of them refuses the whole world.
#include "world/world.h"

#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/trig_tables.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "world/cloth_object.h"
#include "world/crowd_object.h"
#include "world/curved_surface.h"
#include "world/panel_object.h"
#include "world/placed_object.h"
#include "world/probe_record.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace qv {
namespace {

using test::Fixed;
using test::TestWorld;

// Builds worlds in memory, writes them as files and runs the world loader over them, once with a
// sound world and then with copies that each carry one damaged record. Load writes source into
// folder and then loads into the same world member, so every call within a test starts from
// whatever the previous load left there. Both tests begin with EveryKindWorld, whose order of Add
// calls fixes the object indices used everywhere else. The trig tables and the message area are
// outside the fixture, so SetUp prepares them before each test.
class WorldObjectsLoad : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        ClearMessageLines();
    }

    WorldLoadResult Load(const TestWorld& source) {
        source.WriteFiles(folder);
        return test::LoadTestWorld(world);
    }

    test::GameFolder folder;
    World world;
};

// The road world (panels 0 and 1, surface 2) with one object of every other
// type of this family: 3 placed cone, 4 static shape, 5 tree, 6 crowd, 7 cloth,
// 8 a panel stretched along the road's left edge.
TestWorld EveryKindWorld() {
    TestWorld source = test::RoadTestWorld();
    // The placed object and the static shape share this one index. The damage cases rely on the
    // cone being the only shape, so that index 1 names nothing.
    const int32_t cone = source.AddConeShape("cone");
    auto placed = std::make_unique<PlacedObject>(FixedVec3{Fixed(0), Fixed(10), 0});
    placed->shape = static_cast<int16_t>(cone);
    placed->height = 0.5f;
    placed->placedFlags = 0;
    source.Add(std::move(placed));
    auto staticShape = std::make_unique<StaticShapeObject>(FixedVec3{Fixed(30), 0, 0});
    staticShape->shape = cone;
    source.Add(std::move(staticShape));
    auto tree = std::make_unique<TreeObject>(FixedVec3{Fixed(-20), Fixed(5), 0});
    // Too small on purpose: loading has to replace it with 50, so a radius merely kept from the
    // record fails the check.
    tree->radiusByte = 1;
    source.Add(std::move(tree));
    source.Add(std::make_unique<CrowdObject>(FixedVec3{Fixed(-10), Fixed(5), 0}));
    auto cloth = std::make_unique<ClothObject>(FixedVec3{Fixed(10), Fixed(5), 0});
    // The last material of this world; index 3 is the first that names none, which the damage
    // cases use.
    cloth->material = 2;
    source.Add(std::move(cloth));
    // Position and points are left at zero because the load works them out from the two panels
    // named below. The two links supply two points, so a third one gets the panel refused.
    auto linked = test::MakePanel(0, 0, 0, {{0, 0}, {0, 0}});
    linked->panelFlags = kPanelLinked;
    // Links may name earlier panels only. This object is number 8, so 0 and 1 are allowed, while
    // the surface at 2 and a panel added behind it at 9 are not.
    linked->linkedIndex1 = 0;
    linked->linkedIndex2 = 1;
    linked->linkTag1 = kPanelTagLow;
    linked->linkTag2 = kPanelTagLow;
    source.Add(std::move(linked));
    return source;
}

TEST_F(WorldObjectsLoad, EveryKindLoadsAndIsBounded) {
    ResetFoliageSphere();
    const int32_t level = g_hostLevel;
    for (const auto& [lightFile, hostLevel] : {std::pair{false, 0}, std::pair{true, 0}, std::pair{true, 2}}) {
        SCOPED_TRACE(lightFile ? "lighting in a light file" : "lighting in the world file");
        SCOPED_TRACE(hostLevel);
        g_hostLevel = hostLevel;
        TestWorld source = EveryKindWorld();
        source.lightFile = lightFile;
        ASSERT_EQ(Load(source), LOAD_FINISHED);
        // A load that finishes but leaves a line in the message area fails here too.
        EXPECT_EQ(g_messageArea.lineCount, 0);
        // Asserted, since the loop and the unchecked casts below index the objects by fixed
        // numbers.
        ASSERT_EQ(world.ObjectCount(), 9);
        const int32_t types[] = {WOT_PANEL, WOT_PANEL, WOT_CURVED_SURFACE, WOT_PLACED, WOT_STATIC_SHAPE,
                                 WOT_TREE,  WOT_CROWD, WOT_CLOTH,          WOT_PANEL};
        for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(world.Object(i)->TypeId(), types[i]) << i;

        // The mesh objects got one lighting record per light scheme.
        for (const int32_t mesh : {2, 3}) {
            EXPECT_EQ(static_cast<MeshWorldObject*>(world.Object(mesh))->schemeLighting.size(), 1u);
        }
        const auto& surface = *static_cast<CurvedSurfaceObject*>(world.Object(2));
        EXPECT_EQ(surface.boxMaxY, Fixed(20));
        const auto& placed = *static_cast<PlacedObject*>(world.Object(3));
        EXPECT_GT(placed.boundRadius, 0);
        EXPECT_EQ(placed.lodCount, 2);
        EXPECT_EQ(placed.placedFlags, 0u);
        const auto& tree = *static_cast<TreeObject*>(world.Object(5));
        // The byte counts hundredths of a metre: 0.5 m gives 50.
        EXPECT_EQ(tree.radiusByte, 50);   // the trunk's 0.5 m
        EXPECT_GT(tree.boundCentre.z, 0); // the crown, above the trunk's foot
        EXPECT_GT(tree.boundRadius, Fixed(2));
        // The linked panel runs across the road's low edge from panel 1 to panel 2.
        const auto& linked = *static_cast<PanelObject*>(world.Object(8));
        // The source record held zeros, so a link that was never resolved would still show 0 here.
        EXPECT_EQ(linked.x, Fixed(-4));
        EXPECT_EQ(linked.y, Fixed(10));
        EXPECT_EQ(linked.points[1].offset, Fixed(10));
        // The surface is still the road.
        ProbeRecord hit;
        ASSERT_TRUE(ProbeWorldObjects({Fixed(-2), Fixed(10), Fixed(-1)}, {0, 0, Fixed(-4)}, hit));
        EXPECT_EQ(hit.hitPoint.z, 0);
    }
    g_hostLevel = level;
}

TEST_F(WorldObjectsLoad, DamagedRecordsRefuseTheWorld) {
    // A NaN fails every ordered comparison, so a check that asks only whether a value is too small
    // or too large lets it through.
    const float nan = std::nanf("");
    // Each case changes one thing in an otherwise loadable world, so a refusal can be put down to
    // that change.
    const struct {
        const char* what;
        std::function<void(TestWorld&)> damage;
    } cases[] = {
        {"a panel heading that is not a number",
         [nan](TestWorld& w) { w.Object<PanelObject>(0).heading = nan; }},
        {"a panel point gradient that is not a number",
         [nan](TestWorld& w) { w.Object<PanelObject>(1).points[2].gradient = nan; }},
        {"a panel triangle naming no point",
         [](TestWorld& w) {
             // Point indices start at 0, so 4 would need a fifth point.
             w.Object<PanelObject>(0).triangles = {{{0, 1, 4}, 0}};
         }},
        {"a panel naming no material", [](TestWorld& w) { w.Object<PanelObject>(1).material = 3; }},
        {"a linked panel taking fewer points than it has",
         [](TestWorld& w) { w.Object<PanelObject>(8).points.emplace_back(); }},
        {"a linked panel naming a later panel",
         [](TestWorld& w) {
             // This becomes object 9, a real panel with a matching tag, so its place after the
             // linked panel is all that is wrong.
             w.Add(test::MakePanel(0, 0, 0, {{0, 0, kPanelTagLow}}));
             w.Object<PanelObject>(8).linkedIndex2 = 9;
         }},
        {"a linked panel naming the surface",
         [](TestWorld& w) { w.Object<PanelObject>(8).linkedIndex2 = 2; }},
        {"a curve naming no point of panel 2",
         [](TestWorld& w) { w.Object<CurvedSurfaceObject>(2).curves[1].point2 = 4; }},
        {"a section naming no curve",
         [](TestWorld& w) { w.Object<CurvedSurfaceObject>(2).sections[0].firstPoint = 4; }},
        {"a ring spacing of 0", [](TestWorld& w) { w.Object<CurvedSurfaceObject>(2).ringSpacing = 0; }},
        {"a surface naming a later panel",
         [](TestWorld& w) { w.Object<CurvedSurfaceObject>(2).panelIndex2 = 8; }},
        {"a placed object naming no shape", [](TestWorld& w) { w.Object<PlacedObject>(3).shape = 1; }},
        {"a placed object height beyond the world",
         [](TestWorld& w) { w.Object<PlacedObject>(3).height = 1e6f; }},
        {"a static shape naming no shape", [](TestWorld& w) { w.Object<StaticShapeObject>(4).shape = 1; }},
        {"a tree of 257 branches", [](TestWorld& w) { w.Object<TreeObject>(5).branchCount = 257; }},
        {"a tree jitter of 16", [](TestWorld& w) { w.Object<TreeObject>(5).jitter = 16; }},
        {"a crowd row longer than the world", [](TestWorld& w) { w.Object<CrowdObject>(6).length = 1e6f; }},
        {"cloth naming no material", [](TestWorld& w) { w.Object<ClothObject>(7).material = 3; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld source = EveryKindWorld();
        c.damage(source);
        // SetUp runs once for the whole table, so the message area has to be emptied again for
        // every case.
        ClearMessageLines();
        EXPECT_EQ(Load(source), LOAD_FAILED);
        // A refused load leaves nothing half built: the objects and materials read before the
        // damaged record go as well.
        EXPECT_EQ(world.ObjectCount(), 0);
        EXPECT_EQ(world.materials.Count(), 0);
        // Asking for a further step after a failure has to report the failure again, not resume
        // the load.
        EXPECT_EQ(world.LoadStep(), LOAD_FAILED);
    }
}

} // namespace
} // namespace qv
