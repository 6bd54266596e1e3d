// Start and pit places on a loaded loop, with and without a layout's start
// position, and the camera zones.
#include "core/det_math.h"
#include "core/message_lines.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_world.h"
#include "world/layout.h"
#include "world/path_follower.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

constexpr float kThirtyDegrees = 0.5235988f;

class StartPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestWorld source = test::LoopTestWorld();
        // Pit places 1..3 beside node 0: right of the path (outside the
        // loop), left of it, and one that keeps its own heading.
        const float laterals[] = {3, -3, 3};
        for (int32_t n = 0; n < 3; ++n) {
            auto place =
                std::make_unique<PlacedObject>(test::CirclePoint(test::kCircleRadius, 0.1f, laterals[n]));
            place->placedFlags = kPlacedStartPosition | kPlacedSelection1 | (n == 2 ? kPlacedSelection2 : 0);
            place->markerNumber = static_cast<uint8_t>(n + 1);
            place->heading = 1.25f;
            source.Add(std::move(place));
        }
        auto start = std::make_unique<PlacedObject>(test::CirclePoint(test::kCircleRadius, -0.2f, 0));
        start->placedFlags = kPlacedStartPosition;
        start->markerNumber = 1;
        start->heading = 0.5f;
        source.Add(std::move(start));
        source.WriteFiles(folder);
        ASSERT_EQ(test::LoadTestWorld(world), LOAD_FINISHED);
        ClearMessageLines();
    }
    void TearDown() override { g_layout = {}; }

    test::GameFolder folder;
    World world;
};

TEST_F(StartPlaces, PitPlacesFaceAlongThePathTurnedAwayFromTheirSide) {
    const PathNode& node = world.configPath->nodes[0];
    const float along = dmath::Atan2(-node.direction.x, node.direction.y);
    struct Case {
        int32_t n;
        float heading;
    };
    for (const Case& c : {Case{0, along + kThirtyDegrees}, Case{1, along - kThirtyDegrees}, Case{2, 1.25f}}) {
        PathFollower follower;
        FixedVec3 position;
        float heading = 0;
        EXPECT_TRUE(world.GetPitPlace(position, heading, c.n, &follower));
        EXPECT_EQ(follower.node, 0) << c.n;
        EXPECT_FLOAT_EQ(heading, c.heading) << c.n;
        // Without a car the place's own heading.
        world.GetPitPlace(position, heading, c.n);
        EXPECT_FLOAT_EQ(heading, 1.25f);
    }
    // No pit place 4: the start place, and the car's follower is still placed.
    PathFollower follower;
    FixedVec3 position;
    float heading = 0;
    EXPECT_TRUE(world.GetPitPlace(position, heading, 3, &follower));
    EXPECT_EQ(position, FixedVec3{});
    EXPECT_TRUE(follower.lost);
}

TEST_F(StartPlaces, ALayoutStartPositionTakesTheFirstPlaceAndAddedCars) {
    FixedVec3 trackStart;
    float trackHeading = 0;
    world.GetStartPlace(trackStart, trackHeading, 0);
    EXPECT_FLOAT_EQ(trackHeading, 0.5f);

    g_layout.markers.hasStartPosition = true;
    g_layout.markers.startPosition = {7 * kFixedOne, 9 * kFixedOne, kFixedOne};
    g_layout.markers.startHeading = -2;
    FixedVec3 position, plain;
    float heading = 0;
    world.GetStartPlace(position, heading, 0, 0, &plain);
    EXPECT_EQ(position, g_layout.markers.startPosition);
    EXPECT_FLOAT_EQ(heading, -2);
    EXPECT_EQ(plain, trackStart);
    // Another place is its pit place; a car added mid-session gets the start.
    FixedVec3 pit;
    float pitHeading = 0;
    world.GetPitPlace(pit, pitHeading, 1);
    world.GetStartPlace(position, heading, 1, 0, &plain);
    EXPECT_EQ(position, pit);
    EXPECT_EQ(plain, pit);
    world.GetStartPlace(position, heading, 1, kStartPlaceAddedCar);
    EXPECT_EQ(position, g_layout.markers.startPosition);
    // A plain request ignores the layout.
    world.GetStartPlace(position, heading, 0, kStartPlacePlain);
    EXPECT_EQ(position, trackStart);
}

TEST(CameraZones, TheHighestFloorBelowThePointWins) {
    World world;
    EXPECT_EQ(world.FindCameraZone({}), -1);
    world.cameraZonePoints = {{0, 0, 0}, {10 * kFixedOne, 0, 0}, {0, 10 * kFixedOne, 0}};
    world.cameraZoneTriangles = {{{0, 1, 2}, 4, 2.0f}, {{0, 1, 2}, 7, 5.0f}};
    const auto at = [](float x, float y, float z) {
        return FixedVec3{static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536),
                         static_cast<int32_t>(z * 65536)};
    };
    EXPECT_EQ(world.FindCameraZone(at(2, 2, 6)), 7);
    EXPECT_EQ(world.FindCameraZone(at(2, 2, 3)), 4);
    EXPECT_EQ(world.FindCameraZone(at(2, 2, 1)), -1);
    EXPECT_EQ(world.FindCameraZone(at(8, 8, 6)), -1); // beyond the long edge
    EXPECT_EQ(world.FindCameraZone(at(-1, 2, 6)), -1);
}

} // namespace
} // namespace qv
