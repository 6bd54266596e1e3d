#include "world/path_follower.h"

#include "core/message_lines.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv {
namespace {

using test::CirclePoint;
using test::MakeCirclePath;

constexpr float kTwoPi = 6.28318530717958647692f;

class PathFollowing : public ::testing::Test {
protected:
    void SetUp() override { g_messageArea = {}; }
    void TearDown() override { g_messageArea = {}; }

    FollowerWorld WorldOf(const DrivePath* path) {
        FollowerWorld world;
        world.path = path;
        world.configSelected = true;
        world.lightSchemeCount = 1;
        world.objectCount = 10;
        return world;
    }

    // Four nodes 10 m apart along x, driven towards +x: right of the path is -y.
    static DrivePath Straight() {
        DrivePath path;
        std::vector<PathNode> nodes(4);
        for (int32_t i = 0; i < 4; ++i) {
            nodes[i].position = {i * 10 * kFixedOne, 0, 0};
            nodes[i].direction = {1, 0, 0};
            nodes[i].leftRoadLimit = -5;
            nodes[i].rightRoadLimit = 5;
        }
        path.SetNodes(std::move(nodes));
        path.images.resize(1);
        return path;
    }

    static std::string Live(int32_t slot) { return g_messageArea.live[slot].text; }

    test::GameFolder folder;
    // 48 KB of maps: kept off the stack.
    std::unique_ptr<PathFollower> follower = std::make_unique<PathFollower>();
};

TEST_F(PathFollowing, AFollowerSteppedAlongTheRoadIsNeverLost) {
    DrivePath path = MakeCirclePath(48, 4);
    // Object 5 is switched on at node 10 and off again at node 30, so a whole
    // lap of toggles cancels out.
    path.initialMasks[0].entries = {{5, 0, 0}};
    path.nodes[10].masks[0].entries = {{5, 0xFF, 0}};
    path.nodes[30].masks[0].entries = {{5, 0xFF, 0}};
    const FollowerWorld world = WorldOf(&path);

    ASSERT_EQ(follower->Locate(&world, CirclePoint(100, 0.01f, 0), true), 0);
    auto fresh = std::make_unique<PathFollower>();
    const float spacing = kTwoPi / 48;
    // Two laps, 0.05 m apart along the road, swerving across it from one edge to the other.
    for (int32_t k = 1; k < 25000; ++k) {
        const float angle = static_cast<float>(k) * 0.0005f + 0.01f;
        const float lateral = 6.0f * ((k % 600) / 300.0f - 1.0f); // from road limit to road limit
        const FixedVec3 p = CirclePoint(100, angle, lateral);
        if (!PathFollower::IsOnSegment(path, follower->node, p)) {
            const int32_t next = follower->NextNode();
            follower->ApplyNodeMasks(next);
            follower->node = next;
        }
        ASSERT_TRUE(PathFollower::IsOnSegment(path, follower->node, p)) << k;
        ASSERT_FALSE(follower->EnsureLocated(&world, p));
        const float lapAngle = angle - kTwoPi * static_cast<float>(static_cast<int32_t>(angle / kTwoPi));
        const int32_t expected = static_cast<int32_t>(lapAngle / spacing) % 48;
        if (std::abs(lapAngle - spacing * static_cast<float>(expected)) > 0.001f) {
            ASSERT_EQ(follower->node, expected) << k;
        }

        // Placed afresh, the point lands on the same node with the same maps.
        if (k % 97 == 0) {
            ASSERT_EQ(fresh->Locate(&world, p, true), follower->node) << k;
            ASSERT_EQ(fresh->visibility[0][5], follower->visibility[0][5]) << k;
        }
    }
    EXPECT_EQ(g_messageArea.lineCount, 0);
}

TEST_F(PathFollowing, SegmentsEndAtTheNextNodesPerpendicular) {
    DrivePath path = Straight();
    const FollowerWorld world = WorldOf(&path);
    struct Case {
        float x, y;
        int32_t node;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0},                                       // on node 0's perpendicular
        {10.0f, 0.0f, 1},                                      // on node 1's: segment 1, not 0
        {29.9f, 0.0f, 2},                                      // the last segment
        {30.0f, 0.0f, -1},                                     // an open path ends at its last node
        {35.0f, 0.0f, -1}, {-0.1f, 0.0f, -1}, {5.0f, 6.9f, 0}, // 1.9 m left of the road
        {5.0f, 7.0f, -1},                                      // 2 m left of it
        {5.0f, -6.9f, 0},  {5.0f, -7.0f, -1},
    };
    for (const Case& c : cases) {
        const FixedVec3 p{RoundPathFloat(c.x * 65536.0f), RoundPathFloat(c.y * 65536.0f), 0};
        EXPECT_EQ(follower->Locate(&world, p, false), c.node) << c.x << ", " << c.y;
        EXPECT_EQ(follower->lost, c.node == -1);
    }
    EXPECT_EQ(g_messageArea.lineCount, 0); // without visibility a lost point is not reported

    // Closed, the node after the last is the first.
    path.flags = PATH_CLOSED_LOOP;
    EXPECT_EQ(follower->Locate(&world, {25 * kFixedOne, 0, 0}, false), 2);
    EXPECT_EQ(follower->NodeAfter(3), 0);
}

TEST_F(PathFollowing, NodesFollowTheLoopPastThePitLane) {
    DrivePath path = MakeCirclePath(48, 3);
    const FollowerWorld world = WorldOf(&path);
    ASSERT_EQ(follower->Locate(&world, CirclePoint(100, -0.05f, 0), false), 47);
    EXPECT_EQ(follower->NextNode(), 0);
    EXPECT_EQ(follower->NodeAfter(5), 6);
    // A point on the pit lane, away from the road, follows the loop beside it
    // (the lane runs alongside node 0); one off both is lost.
    EXPECT_EQ(follower->Locate(&world, path.nodes[49].position, false), 0);
    EXPECT_EQ(follower->Locate(&world, CirclePoint(60, 0.02f, 0), false), -1);

    // Open, the run has no segment from its last node back to its first.
    path.flags &= ~PATH_CLOSED_LOOP;
    EXPECT_FALSE(PathFollower::IsOnSegment(path, 47, CirclePoint(100, -0.05f, 0)));
    EXPECT_EQ(follower->Locate(&world, CirclePoint(100, -0.05f, 0), false), -1);
}

TEST_F(PathFollowing, VisibilityMapsComeFromTheInitialListsAndTheNodesPassed) {
    DrivePath path = Straight();
    path.initialMasks[1].entries = {{2, 0b0110, 0}, {-1, 0xFF, 0}, {20000, 0xFF, 0}};
    path.nodes[0].masks[1].entries = {{2, 0b0011, 0}};
    path.nodes[1].masks[2].entries = {{3, 0b1000, 0}};
    path.nodes[2].masks[1].entries = {{2, 0b1111, 0}};
    FollowerWorld world = WorldOf(&path);
    world.layoutObjectCount = 3;

    follower->Locate(&world, {15 * kFixedOne, 0, 0}, true);
    EXPECT_EQ(follower->node, 1);
    EXPECT_EQ(follower->visibility[1][2], 0b0101); // assigned, then toggled at node 0
    EXPECT_EQ(follower->visibility[2][3], 0b1000);
    EXPECT_EQ(follower->visibility[0][6], 0);
    EXPECT_EQ(follower->visibility[0][7], 255); // the layout's objects show everywhere
    EXPECT_EQ(follower->visibility[2][kVisibilityMapSize - 1], 255);

    // Passing node 2, and back again.
    follower->ApplyNodeMasks(2);
    EXPECT_EQ(follower->visibility[1][2], 0b1010);
    follower->ApplyNodeMasks(2);
    EXPECT_EQ(follower->visibility[1][2], 0b0101);
}

TEST_F(PathFollowing, AFollowerThatCannotBePlacedSaysWhyAndStaysLost) {
    DrivePath path = MakeCirclePath(12);
    FollowerWorld world = WorldOf(&path);
    const FixedVec3 onRoad = CirclePoint(100, 0.1f, 0);

    EXPECT_EQ(follower->Locate(nullptr, onRoad, true), -1);
    EXPECT_TRUE(follower->lost);
    EXPECT_EQ(g_messageArea.lineCount, 0);

    world.path = nullptr;
    EXPECT_EQ(follower->Locate(&world, onRoad, true), -1);
    world.lightSchemeCount = 2;
    world.path = &path;
    EXPECT_EQ(follower->Locate(&world, onRoad, true), -1);
    EXPECT_EQ(follower->path, &path); // kept: the follower still knows its run
    DrivePath empty;
    empty.images.resize(2);
    world.path = &empty;
    EXPECT_EQ(follower->Locate(&world, onRoad, true), -1);
    world.lightSchemeCount = 1;
    world.path = &path;
    EXPECT_EQ(follower->Locate(&world, CirclePoint(100, 0.1f, 30), true), -1);
    ASSERT_EQ(g_messageArea.lineCount, 3);
    EXPECT_EQ(Live(0), "BUG : No path to follow");
    EXPECT_EQ(Live(1), "BUG : Path has wrong number of light schemes");
    EXPECT_EQ(Live(2), "Follower could not find position");

    // Lost stays lost until the follower is reset.
    EXPECT_TRUE(follower->EnsureLocated(&world, onRoad));
    EXPECT_EQ(follower->node, -1);
    follower->Reset(&world);
    EXPECT_FALSE(follower->EnsureLocated(&world, onRoad));
    EXPECT_EQ(follower->node, 0);
}

} // namespace
} // namespace qv
