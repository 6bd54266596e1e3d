// What the scenery objects do beyond their records: trees generated over the
// swaying foliage sphere, cloth and rotors stepped with the wind, crowds and
// figures built from the race's figure draws.
#include "core/game_clock.h"
#include "world/foliage.h"
#include "world/tree_object.h"
#include "world/wind.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

std::vector<TreeSegment> Grow(TreeObject& tree) {
    std::vector<TreeSegment> segments(kMaxTreeSegments);
    tree.UpdateBounds();
    segments.resize(static_cast<size_t>(tree.Generate(1, segments.data())));
    return segments;
}

class Trees : public ::testing::Test {
protected:
    void SetUp() override {
        ClearWind();
        ResetFoliageSphere();
    }
};

TEST_F(Trees, LevelsTipsAndLeafSizes) {
    const int32_t full = 163840;                        // 2.5 m
    const int32_t shrunk = 130040;                      // x 0.7937, rounded
    struct Case {
        int32_t branches, segments, firstTip, firstSmall; // firstSmall = segments: none smaller
    };
    for (const Case& c : {Case{32, 63, 31, 63}, Case{24, 47, 23, 31}, Case{2, 3, 1, 3}, Case{256, 511, 255, 511}}) {
        TreeObject tree{FixedVec3{}};
        tree.branchCount = c.branches;
        const std::vector<TreeSegment> segments = Grow(tree);
        ASSERT_EQ(static_cast<int32_t>(segments.size()), c.segments) << c.branches;
        for (int32_t j = 0; j < c.segments; ++j) {
            const int32_t expected = j < c.firstTip ? 0 : j < c.firstSmall ? full : shrunk;
            EXPECT_EQ(segments[static_cast<size_t>(j)].leafLength, expected) << c.branches << " segment " << j;
        }
    }
}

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
        sameEnds = sameEnds && first[j].end == second[j].end && first[j].ring == second[j].ring;
        // Every direction stays on the sphere: a pole crossing is mirrored, not clamped.
        EXPECT_GE(first[j].ring, 0);
        EXPECT_LT(first[j].ring, kFoliageRingCount);
        EXPECT_GE(first[j].point, 0);
        EXPECT_LT(first[j].point, kFoliagePointCount);
        if (first[j].leafLength == 0) continue;
        const FixedVec3& d = FoliageAt(first[j].leafRing, first[j].point).direction;
        const FixedVec3 centre{first[j].end.x + static_cast<int32_t>((int64_t{d.x} * first[j].leafLength >> 16) >> 1),
                               first[j].end.y + static_cast<int32_t>((int64_t{d.y} * first[j].leafLength >> 16) >> 1),
                               first[j].end.z + static_cast<int32_t>((int64_t{d.z} * first[j].leafLength >> 16) >> 1)};
        const int32_t reach = IntLength3D(centre.x - a.boundCentre.x, centre.y - a.boundCentre.y,
                                          centre.z - a.boundCentre.z) +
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
    for (size_t j = 1; j < first.size(); ++j) differs = differs || other[j].end != first[j].end;
    EXPECT_TRUE(differs);
}

TEST_F(Trees, JitterZeroAndSmallCountsFinish) {
    TreeObject still{FixedVec3{}};
    still.jitter = 0; // no second child can ever differ from its sibling
    const std::vector<TreeSegment> segments = Grow(still);
    ASSERT_EQ(segments.size(), 63u);
    for (const TreeSegment& s : segments) EXPECT_EQ(s.ring, 0);
    for (const int32_t branches : {0, 1}) {
        TreeObject trunk{FixedVec3{}};
        trunk.branchCount = branches;
        const std::vector<TreeSegment> alone = Grow(trunk);
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone[0].leafLength, 0);
        EXPECT_EQ(alone[0].end.z, 163840); // straight up, 2.5 m
    }
}

TEST_F(Trees, ANewTreeTakesItsSeedFromTheFrameSequence) {
    g_gameClock.seed = 10;
    const TreeObject tree{FixedVec3{}};
    EXPECT_EQ(g_gameClock.seed, 51u);
    EXPECT_EQ(tree.seed, 51);
}

TEST_F(Trees, FoliageSwaysOnlyInWindAndAtMostFourStepsAFrame) {
    AnimateFoliage(10);
    for (const FoliageParticle& p : g_foliage) ASSERT_EQ(p.position, p.rest);
    EXPECT_EQ(FoliageAt(0, 0).rest, (FixedVec3{0, 0, 65536}));
    EXPECT_EQ(FoliageAt(15, 0).rest.z, -65536);

    SetWind(10, 1.0f);
    ResetFoliageSphere();
    AnimateFoliage(40);
    const auto afterFour = g_foliage;
    ResetFoliageSphere();
    AnimateFoliage(5000);
    EXPECT_EQ(g_foliage, afterFour);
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

} // namespace
} // namespace qv
