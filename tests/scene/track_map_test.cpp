// The track map on the recording device: the band's quads and their closing
// to node 0, what draws nothing, the markers' colours by race relation, and
// the pick of the marker nearest a click.
#include "scene/track_map.h"

#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "race/race_state.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_paths.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qv {
namespace {

class TrackMap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        const std::string font = test::GeneratedFontPath();
        if (font.empty() || !LoadFontFile(font.c_str()) || !BuildFontTextures())
            GTEST_SKIP() << "this build made no content";
        SetScreenCoordinateScale(0, 0, 1, 1);
        BeginSceneFrame();
        path = test::MakeCirclePath(64);
        path.centre = {0, 0, 0};
        path.radius = 200 * 65536;
        path.finishNode = 0;
        path.checkpointNodes = {32, -1, -1};
        request.left = -0.5f;
        request.top = -0.5f;
        request.halfSize = 0.25f;
        request.rotation = std::array<float, 2>{0, 1};
        request.step = 4;
        request.colour = 0xFF102030u;
        request.markerColours = {0xFF000000u, 0xFF000001u, 0xFF000002u, 0xFF000003u,
                                 0xFF000004u, 0xFF000005u, 0xFF000006u};
    }
    void TearDown() override {
        if (race != nullptr) {
            for (RacePlayer& p : race->players) p.car = nullptr;
            DeleteRaceState();
        }
        EndSceneFrame();
        FreeFontTextures();
        UnloadFontFile();
    }
    // The last 2D draw's vertices, in screen units.
    std::vector<ScreenVertex> LastVertices(size_t count) { return engine.Drawn2DVertices(count); }
    // A car of slot `slot` at `angle` round the circle on lap `laps`.
    CarObject& Place(int32_t slot, float angle, int32_t laps, uint8_t kind) {
        if (race == nullptr) race = &CreateRaceState();
        CarObject& car = cars[slot];
        car.position = {static_cast<int32_t>(100 * std::cos(angle) * 65536), static_cast<int32_t>(100 * std::sin(angle) * 65536), 0};
        car.pathNode = static_cast<int32_t>(std::lround(angle / 6.2831853f * 64)) % 64;
        car.race.lapsDone = static_cast<uint16_t>(laps);
        car.race.nextLine = 3;
        car.orientation = {};
        car.orientation.m[1][1] = 1;
        race->players[static_cast<size_t>(slot)].car = &car;
        race->players[static_cast<size_t>(slot)].join.kind = kind;
        race->playerCount = std::max(race->playerCount, slot + 1);
        return car;
    }
    test::RecordingEngine engine;
    DrivePath path;
    TrackMapRequest request;
    RaceState* race = nullptr;
    CarObject cars[5];
};

TEST_F(TrackMap, TheBandStepsFourNodesAndItsLastQuadClosesToNodeZero) {
    engine.Device().ClearLog();
    const TrackMapResult result = DrawTrackMap(path, request);
    ASSERT_TRUE(result.drawn);
    EXPECT_EQ(result.bandQuads, 16);
    ASSERT_EQ(engine.Device().Count(DeviceCallKind::DRAW), 1u);
    const std::vector<ScreenVertex> v = LastVertices(64);
    // Node 0 (100, 0) north up on a map of 200 m: its band centre is 0.125 right of the middle.
    const float middleX = request.left + request.halfSize;
    EXPECT_NEAR((v[0].x + v[3].x) / 2, middleX + 0.125f, 1e-3f);
    // Each quad: a node's left point, the next node's left and right, the node's right;
    // the last quad ends where the first began.
    EXPECT_NEAR(v[61].x, v[0].x, 1e-4f);
    EXPECT_NEAR(v[61].y, v[0].y, 1e-4f);
    EXPECT_NEAR(v[62].x, v[3].x, 1e-4f);
    EXPECT_NEAR(v[62].y, v[3].y, 1e-4f);
    EXPECT_EQ(v[4].colour, 0xFF102030u); // step 4: no finish or checkpoint colours

    request.step = 1; // the preview: finish and checkpoints marked
    engine.Device().ClearLog();
    EXPECT_EQ(DrawTrackMap(path, request).bandQuads, 64);
    const std::vector<ScreenVertex> fine = LastVertices(256);
    EXPECT_EQ(fine[0].colour, 0xFFFFFF80u);
    EXPECT_EQ(fine[4 * 32].colour, 0xFFE0E0E0u);
    EXPECT_EQ(fine[4 * 5].colour, 0xFF102030u);
}

TEST_F(TrackMap, AnOpenPathOrADegenerateRotationDrawsNothing) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::array<float, 2> rotation;
    } cases[] = {
        {"open", PATH_TIMING, {0, 1}},
        {"not timing", PATH_CLOSED_LOOP, {0, 1}},
        {"short rotation", test::kCircleFlags, {0.00005f, 0.00005f}},
        {"NaN rotation", test::kCircleFlags, {std::nanf(""), 1}},
    };
    for (const Case& c : cases) {
        path.flags = c.flags;
        request.rotation = c.rotation;
        engine.Device().ClearLog();
        EXPECT_FALSE(DrawTrackMap(path, request).drawn) << c.what;
        EXPECT_EQ(engine.Device().Count(DeviceCallKind::DRAW), 0u) << c.what;
    }
    DrivePath empty;
    empty.flags = test::kCircleFlags;
    EXPECT_FALSE(DrawTrackMap(empty, request).drawn);
}

TEST_F(TrackMap, MarkersTakeTheirRaceRelationAndTheViewedCarIsDrawnLast) {
    // Race order: 0 leads a lap up, 1 is viewed, 2 an AI behind, 3 a lap down, 4 finished.
    CarObject& viewed = Place(1, 1.0f, 2, PLAYER_LOCAL_HUMAN);
    Place(0, 2.0f, 3, PLAYER_LOCAL_HUMAN);
    Place(2, 0.5f, 2, PLAYER_LOCAL_AI);
    Place(3, 0.8f, 1, PLAYER_LOCAL_HUMAN);
    Place(4, 3.0f, 2, PLAYER_LOCAL_AI).race.finished = 1;
    race->orderLength = 5;
    race->raceOrder = {0, 1, 4, 2, 3};
    request.viewedCar = &viewed;
    request.race = race;
    request.placesAhead = 1;
    const TrackMapResult result = DrawTrackMap(path, request);
    EXPECT_EQ(result.markers, 5);
    const std::vector<ScreenVertex> v = LastVertices(20);
    // From the last place up: the lapped car, the AI behind, the finished AI
    // (counted as ahead), the leader a lap up and further on, the viewed car.
    const uint32_t expected[] = {0xFF000005u, 0xFF000004u, 0xFF000003u, 0xFF000006u, 0xFF000000u};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[static_cast<size_t>(4 * i)].colour, expected[i]) << i;

    // A car a lap up but behind on the lap is "ahead" only by its place.
    cars[0].pathNode = 5;
    cars[0].position = {static_cast<int32_t>(100 * 65536), 0, 0};
    DrawTrackMap(path, request);
    EXPECT_EQ(LastVertices(20)[12].colour, 0xFF000001u);
}

TEST_F(TrackMap, APickBetweenTwoMarkersTakesTheEarlierPlaceAndNeverTheViewedCar) {
    CarObject& viewed = Place(0, 0.0f, 1, PLAYER_LOCAL_HUMAN);
    Place(1, 1.0f, 1, PLAYER_LOCAL_HUMAN);
    Place(2, 1.0f, 1, PLAYER_LOCAL_HUMAN); // on the same spot as slot 1
    race->orderLength = 3;
    race->raceOrder = {1, 2, 0};
    request.viewedCar = &viewed;
    request.race = race;
    request.placesAhead = 2;
    request.pick = MapPoint(path, request, 100 * std::cos(1.0f), 100 * std::sin(1.0f));
    EXPECT_EQ(DrawTrackMap(path, request).picked, &cars[1]);
    request.pick = MapPoint(path, request, 100, 0); // on the viewed car
    EXPECT_EQ(DrawTrackMap(path, request).picked, nullptr);
    request.pick = MapPoint(path, request, 100 * std::cos(1.0f), 100 * std::sin(1.0f) + 15); // 15 m: too far
    EXPECT_EQ(DrawTrackMap(path, request).picked, nullptr);
}

} // namespace
} // namespace qv
