// What the scenery objects do beyond their records: trees generated over the
// swaying foliage sphere, cloth and rotors stepped with the wind, crowds and
// figures built from the race's figure draws.
#include "core/data_file.h"
#include "core/game_clock.h"
#include "core/trig_tables.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "world/cloth_object.h"
#include "world/crowd_object.h"
#include "world/figure_models.h"
#include "world/foliage.h"
#include "world/human_figure_object.h"
#include "world/race_random.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"
#include "world/wind.h"
#include "world/world.h"
#include "world/world_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv {
namespace {

// Generate writes through a bare pointer and returns how many segments it made, so the buffer
// starts at the full kMaxTreeSegments and is cut down afterwards. The bounds are taken first, from
// the same state of the foliage sphere, so a test can hold the returned segments against the
// tree's boundCentre and boundRadius.
std::vector<TreeSegment> Grow(TreeObject& tree) {
    std::vector<TreeSegment> segments(kMaxTreeSegments);
    tree.UpdateBounds();
    segments.resize(static_cast<size_t>(tree.Generate(1, segments.data())));
    return segments;
}

// Wind and foliage sphere are globals that outlive a test. Both go back to rest here, so a tree's
// segments don't depend on which test ran before.
class Trees : public ::testing::Test {
protected:
    void SetUp() override {
        ClearWind();
        ResetFoliageSphere();
    }
};

// A tree of n branches has 2n - 1 segments, and the last n of them are tips with a leaf. With 24
// branches that is 47 segments: 0 to 22 carry none, 23 to 30 a full leaf and 31 to 46 a shrunk
// one. With 32 the tips are 31 to 62, all of full size.
TEST_F(Trees, LevelsTipsAndLeafSizes) {
    const int32_t full = 163840;   // 2.5 m
    const int32_t shrunk = 130040; // x 0.7937, rounded
    struct Case {
        int32_t branches, segments, firstTip, firstSmall; // firstSmall = segments: none smaller
    };
    for (const Case& c :
         {Case{32, 63, 31, 63}, Case{24, 47, 23, 31}, Case{2, 3, 1, 3}, Case{256, 511, 255, 511}}) {
        TreeObject tree{FixedVec3{}};
        tree.branchCount = c.branches;
        const std::vector<TreeSegment> segments = Grow(tree);
        // An assertion that ends the test, because the loop below indexes the vector up to the
        // expected count.
        ASSERT_EQ(static_cast<int32_t>(segments.size()), c.segments) << c.branches;
        for (int32_t j = 0; j < c.segments; ++j) {
            // Where firstSmall equals the segment count the last choice is never reached, so the
            // tips are all expected at full length.
            const int32_t expected = j < c.firstTip ? 0 : j < c.firstSmall ? full : shrunk;
            EXPECT_EQ(segments[static_cast<size_t>(j)].leafLength, expected)
                << c.branches << " segment " << j;
        }
    }
}

// Two trees set up alike must agree in segments and bounds. The leaves are then rebuilt from the
// segment data to show that none reaches outside the bounding sphere.
TEST_F(Trees, TheSameSeedGivesTheSameTreeAndBoundsHoldEveryLeaf) {
    TreeObject a{FixedVec3{3 * 65536, 4 * 65536, 0}};
    TreeObject b{FixedVec3{3 * 65536, 4 * 65536, 0}};
    for (TreeObject* tree : {&a, &b}) {
        tree->seed = 1234;
        tree->jitter = 15;
        tree->treeFlags = kTreeRandomSegments;
        tree->branchCount = 40;
    }
    const std::vector<TreeSegment> first = Grow(a);
    const std::vector<TreeSegment> second = Grow(b);
    bool sameEnds = true;
    for (size_t j = 0; j < first.size(); ++j) {
        // Gathered into one flag, so a mismatch gives a single failure instead of one for each
        // segment.
        sameEnds = sameEnds && first[j].end == second[j].end && first[j].ring == second[j].ring;
        // Every direction stays on the sphere: a pole crossing is mirrored, not clamped.
        EXPECT_GE(first[j].ring, 0);
        EXPECT_LT(first[j].ring, kFoliageRingCount);
        EXPECT_GE(first[j].point, 0);
        EXPECT_LT(first[j].point, kFoliagePointCount);
        // Segments that are not tips have no leaf to hold against the bounds.
        if (first[j].leafLength == 0) continue;
        // A leaf has its own ring but shares the point index of its segment.
        const FixedVec3& d = FoliageAt(first[j].leafRing, first[j].point).direction;
        // The leaf's middle lies half its length beyond the segment's end. The product needs 64
        // bits: a component of 65536 times a length of 163840 is about 1.07e10, past the 32-bit
        // range. Shifting by 16 gives 163840 again, and halving gives 81920, or 1.25 m.
        const FixedVec3 centre{
            first[j].end.x + static_cast<int32_t>((int64_t{d.x} * first[j].leafLength >> 16) >> 1),
            first[j].end.y + static_cast<int32_t>((int64_t{d.y} * first[j].leafLength >> 16) >> 1),
            first[j].end.z + static_cast<int32_t>((int64_t{d.z} * first[j].leafLength >> 16) >> 1)};
        // Distance from the bound centre to the leaf's middle, plus the leaf's half diagonal.
        // leafWidth enters whole and leafLength halved, so the width counts as the extent to one
        // side.
        const int32_t reach =
            IntLength3D(centre.x - a.boundCentre.x, centre.y - a.boundCentre.y, centre.z - a.boundCentre.z) +
            IntLength2D(first[j].leafWidth, first[j].leafLength >> 1);
        EXPECT_LE(reach, a.boundRadius) << j;
    }
    EXPECT_TRUE(sameEnds);
    EXPECT_EQ(a.boundCentre, b.boundCentre);
    EXPECT_EQ(a.boundRadius, b.boundRadius);

    b.seed = 1235;
    const std::vector<TreeSegment> other = Grow(b);
    EXPECT_EQ(other[0].end, first[0].end); // the trunk does not depend on the seed
    bool differs = false;
    // Starts after the trunk, and one differing segment is enough, since a new seed need not move
    // them all.
    for (size_t j = 1; j < first.size(); ++j) differs = differs || other[j].end != first[j].end;
    EXPECT_TRUE(differs);
}

// Edge cases for the generator: a search for a differing sibling that can't succeed must still
// end, and the smallest branch counts must still give a trunk.
TEST_F(Trees, JitterZeroAndSmallCountsFinish) {
    TreeObject still{FixedVec3{}};
    still.jitter = 0; // no second child can ever differ from its sibling
    const std::vector<TreeSegment> segments = Grow(still);
    ASSERT_EQ(segments.size(), 63u);
    for (const TreeSegment& s : segments) EXPECT_EQ(s.ring, 0);
    // Both counts give the trunk alone, though 2n - 1 would be -1 for a count of 0.
    for (const int32_t branches : {0, 1}) {
        TreeObject trunk{FixedVec3{}};
        trunk.branchCount = branches;
        const std::vector<TreeSegment> alone = Grow(trunk);
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone[0].leafLength, 0);
        EXPECT_EQ(alone[0].end.z, 163840); // straight up, 2.5 m
    }
}

// Constructing a tree moves the shared seed from 10 to 51 and stores the new value, not the old
// one. Trees made in turn therefore start from different seeds, and a test that needs two equal
// trees must set the seed itself.
TEST_F(Trees, ANewTreeTakesItsSeedFromTheFrameSequence) {
    g_gameClock.seed = 10;
    const TreeObject tree{FixedVec3{}};
    EXPECT_EQ(g_gameClock.seed, 51u);
    EXPECT_EQ(tree.seed, 51);
}

TEST_F(Trees, FoliageSwaysOnlyInWindAndAtMostFourStepsAFrame) {
    // With no wind, time passes and the particles still stay exactly at rest.
    AnimateFoliage(10);
    for (const FoliageParticle& p : g_foliage) ASSERT_EQ(p.position, p.rest);
    // Ring 0 is the upper pole and ring 15 the lower one, on a sphere of radius 65536.
    EXPECT_EQ(FoliageAt(0, 0).rest, (FixedVec3{0, 0, 65536}));
    EXPECT_EQ(FoliageAt(15, 0).rest.z, -65536);

    SetWind(10, 1.0f);
    ResetFoliageSphere();
    AnimateFoliage(40);
    // The state after 40 is the reference. The sphere is then reset and driven for 5000 from the
    // same start, and must end in the same place because the steps beyond the fourth are dropped.
    const auto afterFour = g_foliage;
    ResetFoliageSphere();
    AnimateFoliage(5000);
    EXPECT_EQ(g_foliage, afterFour);
    // Without this the comparison above would also hold for a sphere that never moved.
    EXPECT_NE(FoliageAt(8, 3).position, FoliageAt(8, 3).rest);
    // Trees follow the sphere as it stands when their bounds are taken.
    TreeObject tree{FixedVec3{}};
    tree.UpdateBounds();
    const FixedVec3 swaying = tree.boundCentre;
    ResetFoliageSphere();
    tree.UpdateBounds();
    EXPECT_NE(tree.boundCentre, swaying);
    ClearWind();
}

// --- Cloth ------------------------------------------------------------------------------

TEST(Cloth, SizesAreHeldToTheirRanges) {
    // Sizes as set and as they come back from a written record. The two limits are not
    // independent: 8 by 2 returns as 4 by 1, so the height falls along with the width, while 2 by
    // 5 returns as 2 by 3 with its width kept.
    struct Case {
        float width, height, readWidth, readHeight;
    };
    for (const Case& c : {Case{8, 2, 4, 1}, Case{0.5f, 0.2f, 1, 0.5f}, Case{2, 5, 2, 3}}) {
        ClothObject original{FixedVec3{}};
        original.width = c.width;
        original.height = c.height;
        const std::string image = test::StreamImage([&](DataFile& stream) { original.Write(stream); });
        DataFile stream;
        int32_t version = 0;
        ASSERT_TRUE(test::OpenStreamImage(stream, image, version));
        ClothObject copy{FixedVec3{}};
        ASSERT_TRUE(copy.Read(stream, version));
        EXPECT_FLOAT_EQ(copy.width, c.readWidth);
        EXPECT_FLOAT_EQ(copy.height, c.readHeight);
    }
}

TEST(Cloth, HangsFromItsPoleAndStepsAtMostFourTimesADraw) {
    ClearWind();
    ClothObject cloth{FixedVec3{5 * 65536, 0, 0}};
    cloth.UpdateBounds();
    // Column 0 is at the pole and column 4 at the free edge, 2 m further along x.
    EXPECT_EQ(cloth.Grid(0, 4).position.x, 7 * 65536);
    EXPECT_EQ(cloth.Grid(3, 0).position.z, 65536 / 2); // top 2 m less 1.5 m
    // Four columns of cells over 2 m are 0.5 m each, so the middle of the first lies 0.25 m, or
    // 16384, from the pole. Centre(1, 1) is thus the cell between grid columns 0 and 1.
    EXPECT_EQ(cloth.Centre(1, 1).position.x, 5 * 65536 + 16384);
    ClothObject same{FixedVec3{5 * 65536, 0, 0}};
    same.UpdateBounds();
    cloth.Simulate(200); // a long pause: four steps
    same.Simulate(4);
    for (int32_t k = 0; k < kClothPoints; ++k)
        EXPECT_EQ(cloth.points[static_cast<size_t>(k)].position, same.points[static_cast<size_t>(k)].position)
            << k;
    // The counter jumps to the value passed in, so the steps left out are not made up at the next
    // draw.
    EXPECT_EQ(cloth.lastStep, 200);
    EXPECT_LT(cloth.Grid(3, 4).position.z, same.Grid(0, 4).position.z);

    // In a wind across the sheet it blows out; the pole's column never moves.
    SetWind(8, 0); // blowing towards -y
    // An unstepped cloth that keeps the resting positions for comparison.
    ClothObject before{FixedVec3{5 * 65536, 0, 0}};
    before.UpdateBounds();
    // Each call asks for one step, below the limit of four. The counter starts at 200, goes from
    // 255 to 0 on the way and ends at 43, so the step difference must also hold across the wrap of
    // a byte.
    for (uint8_t step = 1; step < 100; ++step) cloth.Simulate(static_cast<uint8_t>(cloth.lastStep + 1));
    for (int32_t i = 0; i < kClothRows; ++i) EXPECT_EQ(cloth.Grid(i, 0).position, before.Grid(i, 0).position);
    // The sheet hangs in the plane y = 0, so a y other than 0 can only come from the wind.
    EXPECT_NE(cloth.Grid(2, 4).position.y, 0);
    for (const ClothPoint& p : cloth.points)
        EXPECT_TRUE(std::isfinite(p.velocity.x) && std::isfinite(p.velocity.z));
    ClearWind();
}

// --- Static shapes --------------------------------------------------------------------

TEST(StaticShapes, RotorsTurnWithTheWindAtMostFourStepsADraw) {
    BuildTrigTables();
    ClearWind();
    StaticShapeObject mill{FixedVec3{}};
    mill.rotorPhase = 1000;
    mill.TurnRotor(50);
    EXPECT_EQ(mill.rotorPhase, 1000); // still air
    // The counter follows in still air too; otherwise the calm would count as a pause when the
    // wind rises.
    EXPECT_EQ(mill.lastStep, 50);
    SetWind(5, 0.5f);
    mill.TurnRotor(250); // a pause: four steps' turn
    // The phase is 16 bits wide and wraps: 1000 - 1391 is -391, stored as 65145.
    EXPECT_EQ(mill.rotorPhase, static_cast<uint16_t>(1000 - 1391));
    mill.TurnRotor(251);
    // One step turns 348, yet four together turn 1391 and not 1392, so the turn is rounded once
    // per call and not per step.
    EXPECT_EQ(mill.rotorPhase, static_cast<uint16_t>(1000 - 1391 - 348));
    mill.FaceWind();
    FixedMat3 expected;
    // A full turn is 65536 units, so the wind's 0.5 radians are 0.5 * 65536 / 2π = 5215.
    FixedRotationZ(expected, 5215);
    EXPECT_EQ(mill.transform.matrix, expected);
    ClearWind();
}

// --- Crowds and figures ----------------------------------------------------------------

FigureModelTable CrowdTable() {
    // Three models for the crowd tests: index 0 must never be picked, 1 has a fixed and a blended
    // pose, and 2 has no poses at all. Of the skins, those at 1 and 3 are usable.
    FigureModelTable table;
    table.figureSkins = {0, 1, 0, 1};
    FigureModel unusable;
    FigureModel standing{
        kFigureModelCrowd, 1.0f, {{0x1, kFigurePoseFixed, 0, 1}, {0x2, kFigurePoseBlended, 0.4f, 0.6f}}};
    FigureModel bare{kFigureModelCrowd, 0.9f, {}};
    table.models = {unusable, standing, bare};
    return table;
}

// Build takes the random state by reference and advances it once per place, whether or not the
// place is filled. The ten places therefore move it ten steps at density 0 and at density 1 alike.
TEST(Crowds, DensityFillsThePlacesAndTheSameStateTheSameCrowd) {
    BuildTrigTables();
    const FigureModelTable table = CrowdTable();
    CrowdObject row{FixedVec3{10 * 65536, 0, 0}};
    row.length = 8; // ten places
    struct Case {
        float density;
        size_t figures;
    };
    // Density 1 has to come last: the checks after this loop look at the full row it leaves
    // behind.
    for (const Case& c : {Case{0, 0}, Case{1, 10}}) {
        uint16_t random = 77;
        row.Build(c.density, table, random);
        EXPECT_EQ(row.figures.size(), c.figures) << c.density;
        uint16_t expected = 77;
        for (int32_t i = 0; i < 10; ++i) expected = NextRandomState(expected);
        EXPECT_EQ(random, expected) << "the state after the last place's decision";
    }
    for (const CrowdFigure& f : row.figures) {
        EXPECT_NE(f.model, 0);
        EXPECT_GE(f.scale, table.models[static_cast<size_t>(f.model)].baseScale - 0.1f);
        EXPECT_LE(f.scale, table.models[static_cast<size_t>(f.model)].baseScale + 0.1f);
        if (f.model == 1) {
            EXPECT_EQ(f.pose, 0); // pose kind 0: the first pose's mask
        }
    }
    // Places every 0.8 m, centred on the object.
    EXPECT_EQ(row.figures.front().transform.position.x, 10 * 65536 - RoundToInt(3.6f * 65536));

    // A new row and one already built twice must give the same crowd, so Build replaces the old
    // figures and takes nothing over from them.
    CrowdObject again{FixedVec3{10 * 65536, 0, 0}};
    again.length = 8;
    uint16_t random = 77;
    again.Build(0.5f, table, random);
    uint16_t same = 77;
    row.Build(0.5f, table, same);
    ASSERT_EQ(again.figures.size(), row.figures.size());
    for (size_t k = 0; k < row.figures.size(); ++k) {
        EXPECT_EQ(again.figures[k].place, row.figures[k].place);
        EXPECT_EQ(again.figures[k].model, row.figures[k].model);
        EXPECT_EQ(again.figures[k].scale, row.figures[k].scale);
    }
    EXPECT_GT(row.figures.size(), 0u);
    EXPECT_LT(row.figures.size(), 10u);

    // A row under 0.8 m, or no usable model: no figures.
    row.length = 0.7f;
    row.Build(1, table, random);
    EXPECT_TRUE(row.figures.empty());
    row.length = 8;
    FigureModelTable none;
    none.models.resize(2);
    row.Build(1, none, random);
    EXPECT_TRUE(row.figures.empty());
    // No pose fits: every place stays empty, and the search ends.
    row.poseKind = 5;
    // Cutting the table to two drops the model without poses, leaving only the standing one, whose
    // poses do not fit kind 5.
    FigureModelTable posed = table;
    posed.models.resize(2);
    row.Build(1, posed, random);
    EXPECT_TRUE(row.figures.empty());
}

TEST(Figures, SkinsAreUsableOnesAndRebuildingLeavesTheRaceSequenceAlone) {
    uint16_t random = 9;
    HumanFigureObject figure{FixedVec3{65536, 2 * 65536, 0}};
    figure.height = 1.5f;
    // The state carries on from call to call, so the twenty draws differ. Only indices 1 and 3 are
    // usable, hence the odd skin.
    for (int32_t n = 0; n < 20; ++n) {
        figure.CreateFigure({0, 1, 0, 1}, random);
        EXPECT_EQ(figure.skin % 2, 1);
    }
    // The height of 1.5 m becomes the figure's z: 1.5 * 65536 = 98304.
    EXPECT_EQ(figure.transform.position.z, 98304);
    // The entry 4 shows that a value other than zero is not enough to make a skin usable.
    figure.CreateFigure({0, 0, 4}, random); // no usable skin: the body's first
    EXPECT_EQ(figure.skin, 0);
    figure.CreateFigure({}, random);
    EXPECT_EQ(figure.skin, 0);
    EXPECT_TRUE(figure.posed);
    figure.FreeFigure();
    EXPECT_FALSE(figure.posed);

    // A world with a figure and a crowd: building, releasing and rebuilding
    // the figures gives the same crowd and never moves the race's sequence.
    test::GameFolder folder;
    test::TestWorld source = test::RoadTestWorld();
    auto standing = std::make_unique<HumanFigureObject>(FixedVec3{65536, 65536, 0});
    source.Add(std::move(standing));
    auto crowd = std::make_unique<CrowdObject>(FixedVec3{0, 10 * 65536, 0});
    crowd->length = 20;
    // The world takes the object over, so only its index is kept. The same index finds the crowd
    // again after the world has been written and loaded.
    const int32_t crowdIndex = source.Add(std::move(crowd));
    source.WriteFiles(folder);
    World world;
    ASSERT_EQ(test::LoadTestWorld(world), LOAD_FINISHED);
    g_raceRandom = 4321;
    const FigureModelTable table = CrowdTable();
    world.BuildFigures(table);
    // A copy, because FreeFigures empties the crowd's own vector. The second result below can be a
    // reference, as nothing releases it before the comparison.
    const std::vector<CrowdFigure> first = static_cast<CrowdObject&>(*world.Object(crowdIndex)).figures;
    world.FreeFigures();
    EXPECT_TRUE(static_cast<CrowdObject&>(*world.Object(crowdIndex)).figures.empty());
    world.BuildFigures(table);
    const std::vector<CrowdFigure>& second = static_cast<CrowdObject&>(*world.Object(crowdIndex)).figures;
    ASSERT_EQ(first.size(), second.size());
    for (size_t k = 0; k < first.size(); ++k) EXPECT_EQ(first[k].transform, second[k].transform);
    EXPECT_EQ(g_raceRandom, 4321);
}

} // namespace
} // namespace qv
