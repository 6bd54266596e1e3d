// Drawing a car on the recording device: which lamps its inputs light, the
// light-map image under it wrapping round the lap, the view and distance
// tests that drop it, the detail weight and level it is drawn at, and the
// cockpit parts each pass shows.
#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/mesh.h"
#include "gfx/model_node.h"
#include "gfx/render_engine.h"
#include "gfx/skin_use.h"
#include "net/multiplayer_state.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/custom_views.h"
#include "scene/scene_drawing.h"
#include "tests/support/camera_view.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_paths.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace qv {
namespace {

// --- Lamps -------------------------------------------------------------------------------

struct LampCase {
    const char* what;
    std::function<void(CarObject&)> set;
    std::array<uint8_t, kLampGroupCount> lit; // brake, head, tail, left, right, fog, fog, reverse
};

TEST(CarLamps, LitByTheCarsInputs) {
    const LampCase cases[] = {
        {"at rest", [](CarObject&) {}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"brake 0.05", [](CarObject& c) { c.brake = 0.05f; }, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"brake 0.049", [](CarObject& c) { c.brake = 0.049f; }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"lights on", [](CarObject& c) { c.lightsOn = 1; }, {0, 1, 1, 0, 0, 0, 0, 0}},
        {"headlight flash", [](CarObject& c) { c.controls[CTRL_FLASH] = 1; }, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"left indicator at 499 ms",
         [](CarObject& c) { c.indicators = 1, c.blinkMs = 499; },
         {0, 0, 0, 1, 0, 0, 0, 0}},
        {"left indicator at 500 ms",
         [](CarObject& c) { c.indicators = 1, c.blinkMs = 500; },
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"both indicators", [](CarObject& c) { c.indicators = 3, c.blinkMs = 0; }, {0, 0, 0, 1, 1, 0, 0, 0}},
        {"reverse", [](CarObject& c) { c.gear = 0; }, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"kind 10 flashing at 99 ms",
         [](CarObject& c) { c.vehicleClass = 10, c.pitLimiterSpeed = 80, c.blinkMs = 99; },
         {1, 0, 0, 0, 0, 0, 0, 0}},
        {"kind 10 flashing at 100 ms",
         [](CarObject& c) { c.vehicleClass = 10, c.pitLimiterSpeed = 80, c.blinkMs = 100; },
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"kind 10 braking, not flashing",
         [](CarObject& c) { c.vehicleClass = 10, c.brake = 1; },
         {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const LampCase& test : cases) {
        CarObject car;
        car.gear = 1;
        test.set(car);
        std::array<uint8_t, kLampGroupCount> lit{};
        car.GetLightStates(lit);
        EXPECT_EQ(lit, test.lit) << test.what;
    }
}

TEST(CarLamps, AKind10CarsFlashingLampsFlashWithoutIndicators) {
    CarObject car;
    car.vehicleClass = 10;
    car.pitLimiterSpeed = 80;
    // 100 ms of every 300, steps of 10 ms.
    int32_t lit = 0;
    for (int32_t step = 0; step < 30; ++step) {
        car.AdvanceIndicatorBlink();
        std::array<uint8_t, kLampGroupCount> lamps{};
        car.GetLightStates(lamps);
        lit += lamps[LAMP_BRAKE];
    }
    EXPECT_EQ(lit, 10);
    // Without the limiter and the indicators the timer stands.
    car.pitLimiterSpeed = 0;
    car.blinkMs = 40;
    car.AdvanceIndicatorBlink();
    EXPECT_EQ(car.blinkMs, 40);
}

// --- The light-map image ------------------------------------------------------------------

// Cell (column, row) of a 4 x 3 image holds red = 10 x row + column and entry byte 4 = 100 + row.
LightMapImage RowImage() {
    LightMapImage image;
    image.width = 4;
    image.height = 3;
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 4; ++col) {
            image.colours.push_back(static_cast<uint32_t>(10 * row + col));
            image.extra.push_back({0, 0, 0, 0, static_cast<uint8_t>(100 + row), 0, 0, 0});
        }
    return image;
}

TEST(CarLightImage, WrapsAlongTheLapAndStopsAtTheLastColumnPair) {
    const LightMapImage image = RowImage();
    // Halfway through the last row the next row is the first.
    LightImageSample sample = SampleLightImage(image, 0.0f, 2.5f / 3.0f);
    EXPECT_FLOAT_EQ(sample.entry[4], 101.0f); // between 102 and 100
    EXPECT_FLOAT_EQ(sample.colour[0], 10.0f); // between 20 and 0
    // The far right edge blends columns 2 and 3, never past the image.
    sample = SampleLightImage(image, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(sample.colour[0], 3.0f);
    sample = SampleLightImage(image, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(sample.colour[0], 2.0f);
}

// --- Drawing ---------------------------------------------------------------------------------

class CarDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        ASSERT_TRUE(engine.Create());
        test::UseTestCarBodies();
        car = test::LoadTestCar("FGT");
        ASSERT_NE(car, nullptr);
        BeginSceneFrame();
        g_lodDistanceScale = 1;
        g_zoomLodFactor = 1;
        g_forceDisplay = 0;
        g_fullCarDrawing = 1;
    }
    void TearDown() override {
        EndSceneFrame();
        g_lodDistanceScale = 1;
        g_settings.internalShow = savedShow;
        g_world = nullptr;
        // The engine's textures go with it: so must the records of skins drawn from them.
        ForgetAllSkins();
    }

    // The car `metres` ahead of the eye, its nose pointing away; the camera looks along z.
    void PlaceAhead(float metres) {
        car->position = {0, 0, static_cast<int32_t>(metres * kFixedOne)};
        car->orientation = FloatMat3{};
        car->orientation.m[0][0] = 1;
        car->orientation.m[2][1] = 1;  // forward (y) along z
        car->orientation.m[1][2] = -1; // up (z) along -y
    }
    size_t Draws() { return engine.Device().Count(DeviceCallKind::DRAW); }
    // The level-0 child of a model type.
    ModelNode* Part(uint8_t kind) {
        ModelNode* root = car->visual.lodNodes[0].get();
        for (auto& child : root->children)
            if (child->modelType == kind) return static_cast<ModelNode*>(child.get());
        return nullptr;
    }

    test::RecordingEngine engine;
    test::CameraAlongZ camera;
    std::unique_ptr<CarObject> car;
    int32_t savedShow = g_settings.internalShow;
};

TEST_F(CarDrawing, OutsideTheViewNothingIsDrawnOrReported) {
    PlaceAhead(-20); // behind the eye
    int32_t distance = -1;
    car->Draw(CAR_PASS_EXTERNAL, &distance);
    EXPECT_EQ(distance, -1);
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(CarDrawing, BeyondTheLastLevelOnlyTheDistanceIsReported) {
    PlaceAhead(399);         // inside the far plane
    g_lodDistanceScale = 10; // 3990 m: past the body's last switch at 3000 m
    car->visual.drawWeight = 2;
    int32_t distance = 0;
    car->Draw(CAR_PASS_EXTERNAL, &distance);
    EXPECT_NEAR(distance, 399 * kFixedOne, 2);
    EXPECT_EQ(car->visual.drawWeight, 2);
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(CarDrawing, LevelOfDetailByTheScaledDistance) {
    // What shows which level: level 0 alone has cockpit parts, the last level
    // (the hull) no wheels, and beyond it nothing is drawn.
    enum Shown { LEVEL_0, LEVEL_1, LEVEL_2, NOTHING };
    const struct {
        float metres, scale, zoom;
        Shown shown;
    } cases[] = {
        {10, 1, 1, LEVEL_0},
        {39, 1, 1, LEVEL_0},
        {10, 5, 1, LEVEL_1}, // 50 m: past the first switch at 40 m
        {100, 1, 1, LEVEL_1},
        {100, 1, 0.1f, LEVEL_1}, // the zoom weighs the car, never chooses its level
        {300, 1, 1, LEVEL_2},
        {300, 10, 1, LEVEL_2}, // exactly 3000 m: still the last level
        {350, 10, 1, NOTHING},
    };
    ModelNode* dash = Part(kModelTypeCockpitPart);
    ASSERT_NE(dash, nullptr);
    for (const auto& c : cases) {
        PlaceAhead(c.metres);
        g_lodDistanceScale = c.scale;
        g_zoomLodFactor = c.zoom;
        Mesh* old = dash->mesh;
        DestroyMesh(&old);
        dash->ReleaseMesh();
        for (CarWheel& wheel : car->wheels) wheel.visual.worldMatrix.m[3][0] = 1e9f;
        engine.Device().ClearLog();
        car->Draw(CAR_PASS_EXTERNAL);
        const bool wheels = car->wheels[0].visual.worldMatrix.m[3][0] != 1e9f;
        const Shown shown = dash->mesh != nullptr ? LEVEL_0
                            : wheels              ? LEVEL_1
                            : Draws() > 0         ? LEVEL_2
                                                  : NOTHING;
        EXPECT_EQ(shown, c.shown) << c.metres << " m, scale " << c.scale << ", zoom " << c.zoom;
    }
    g_zoomLodFactor = 1;
}

TEST_F(CarDrawing, DetailWeightFollowsTheZoomedDistance) {
    struct Case {
        float metres, scale, zoom;
        uint8_t before, after;
    } cases[] = {
        {10, 1, 1, 1, 4},  // below the first switch: 4
        {100, 1, 1, 1, 2}, // between the first two: at least 2
        {100, 1, 1, 4, 4},
        {300, 1, 1, 0, 1},    // beyond the second: at least 1
        {100, 1, 0.3f, 1, 4}, // zoomed in to 30 m: a near car
        {100, 0.3f, 1, 1, 2}, // the level-of-detail scale does not weigh it
    };
    for (const Case& c : cases) {
        PlaceAhead(c.metres);
        g_lodDistanceScale = c.scale;
        g_zoomLodFactor = c.zoom;
        car->visual.drawWeight = c.before;
        car->Draw(CAR_PASS_EXTERNAL);
        EXPECT_EQ(car->visual.drawWeight, c.after)
            << c.metres << " m, scale " << c.scale << ", zoom " << c.zoom;
    }
    g_lodDistanceScale = g_zoomLodFactor = 1;
    // From inside the car the weight is 4 at any distance.
    PlaceAhead(300);
    car->visual.drawWeight = 1;
    car->Draw(CAR_PASS_COCKPIT);
    EXPECT_EQ(car->visual.drawWeight, 4);
}

TEST_F(CarDrawing, MultiplayerCarsWantedInFullWhenNearOrClosingFast) {
    const struct {
        const char* what;
        bool multiplayer;
        int32_t speedup, viewMode, pass;
        float drawDistance, zoom, closing;
        int32_t wanted;
    } cases[] = {
        {"single player", false, 1, VIEW_FOLLOW, CAR_PASS_EXTERNAL, 150, 1, 0, 0},
        {"speed-up off", true, 0, VIEW_FOLLOW, CAR_PASS_EXTERNAL, 50, 1, 0, 1},
        {"beyond the draw distance", true, 1, VIEW_FOLLOW, CAR_PASS_EXTERNAL, 50, 1, 0, 0},
        {"within it", true, 1, VIEW_FOLLOW, CAR_PASS_EXTERNAL, 150, 1, 0, 1},
        {"closing at 60 m/s", true, 1, VIEW_FOLLOW, CAR_PASS_EXTERNAL, 50, 1, 60, 1},
        {"closing at 40 m/s", true, 1, VIEW_FOLLOW, CAR_PASS_EXTERNAL, 50, 1, 40, 0},
        {"zoomed in to 40 m", true, 1, VIEW_FOLLOW, CAR_PASS_EXTERNAL, 50, 0.4f, 0, 1},
        {"detached view", true, 1, VIEW_HELI, CAR_PASS_EXTERNAL, 50, 1, 0, 1},
        {"from the cockpit", true, 1, VIEW_DRIVER, CAR_PASS_COCKPIT, 50, 1, 0, 1},
    };
    const auto savedSpeedup = g_settings.mpSpeedupOpt;
    const float savedDistance = g_settings.mpDrawDist;
    CarObject viewed;
    GameSession session;
    session.viewedCar = &viewed;
    g_gameSession = &session;
    for (const auto& c : cases) {
        PlaceAhead(100);
        g_multiplayer.gameActive = c.multiplayer;
        g_settings.mpSpeedupOpt = c.speedup;
        g_settings.mpDrawDist = c.drawDistance;
        g_zoomLodFactor = c.zoom;
        session.viewMode = c.viewMode;
        viewed.speed = c.closing;
        car->speed = 0;
        car->visual.wantedInFull = 0;
        car->Draw(c.pass);
        EXPECT_EQ(car->visual.wantedInFull, c.wanted) << c.what;
    }
    g_gameSession = nullptr;
    g_multiplayer.gameActive = false;
    g_settings.mpSpeedupOpt = savedSpeedup;
    g_settings.mpDrawDist = savedDistance;
    g_zoomLodFactor = 1;
}

TEST_F(CarDrawing, TheSteeringWheelShowsByPassAndSettings) {
    struct Case {
        int32_t pass, forceDisplay, internalShow, driverDraw;
        bool shown;
    } cases[] = {
        {CAR_PASS_COCKPIT, 0, 0, 0, true}, // "Internal Show " 0: driver and wheel
        {CAR_PASS_COCKPIT, 0, 1, 0, true}, // 1: the wheel alone
        {CAR_PASS_COCKPIT, 0, 2, 0, false}, {CAR_PASS_CUSTOM, 0, 2, 1, true}, // the custom view's own setting
        {CAR_PASS_CUSTOM, 0, 0, 2, false},  {CAR_PASS_WHEELS, 0, 0, 0, false},
        {CAR_PASS_WHEELS, 1, 0, 0, true},   // the force display shows the cockpit parts
        {CAR_PASS_EXTERNAL, 1, 0, 0, true}, // ... in any pass
        {CAR_PASS_EXTERNAL, 0, 2, 2, true},
    };
    PlaceAhead(3);
    ModelNode* wheel = Part(kModelTypeSteeringWheel);
    ASSERT_NE(wheel, nullptr);
    const FixedTransform placed = wheel->transform;
    for (const Case& c : cases) {
        g_forceDisplay = c.forceDisplay;
        g_settings.internalShow = c.internalShow;
        g_customViews.driverDraw = static_cast<uint8_t>(c.driverDraw);
        Mesh* old = wheel->mesh;
        DestroyMesh(&old);
        wheel->ReleaseMesh();
        car->Draw(c.pass);
        // A queued part makes its mesh to be drawn from.
        EXPECT_EQ(wheel->mesh != nullptr, c.shown)
            << "pass " << c.pass << ", force display " << c.forceDisplay << ", Internal Show "
            << c.internalShow << ", custom " << c.driverDraw;
        EXPECT_EQ(wheel->transform, placed) << "the tree keeps its own placing";
    }
    g_forceDisplay = 0;
    g_customViews.driverDraw = 0;
}

TEST_F(CarDrawing, ExternalPassAboveLevelZeroDrawsNoCockpitPart) {
    ModelNode* dash = Part(kModelTypeCockpitPart);
    ASSERT_NE(dash, nullptr);
    const int32_t radius = dash->radius;
    dash->radius = 10 * kFixedOne; // large enough to show at any level
    for (const float scale : {1.0f, 10.0f}) {
        g_lodDistanceScale = scale; // 5 m seen as 50 m: level 1
        Mesh* old = dash->mesh;
        DestroyMesh(&old);
        dash->ReleaseMesh();
        PlaceAhead(5);
        car->Draw(CAR_PASS_EXTERNAL);
        EXPECT_EQ(dash->mesh != nullptr, scale == 1.0f) << "scale " << scale;
    }
    dash->radius = radius;
}

TEST_F(CarDrawing, TheLightMapUnderTheCarLightsItFromWhereTheLastDrawLeftIt) {
    DrivePath path = test::MakeCirclePath(64);
    path.images[0] = RowImage();
    World world;
    world.lightScheme = 0;
    g_world = &world;
    car->pathFollower = std::make_unique<PathFollower>();
    car->pathFollower->path = &path;
    car->pathFollower->node = 63; // the last node: the lap's end
    car->position = test::CirclePoint(test::kCircleRadius, -0.01f, 0);
    car->orientation = FloatMat3{};
    car->orientation.m[0][0] = car->orientation.m[1][1] = car->orientation.m[2][2] = 1;
    // The eye 10 m below the car, looking up at it.
    g_camera.position = {car->position.x, car->position.y, car->position.z - 10 * kFixedOne};
    car->visual.lightCoords = {0.0f, 2.5f / 3.0f};
    car->Draw(CAR_PASS_COCKPIT);
    // The sample blends the last row and the first (entry byte 4 of 102 and 100).
    EXPECT_FLOAT_EQ(car->visual.lightingBlock.skyAmbientColour.x * 128, 101.0f);
    // The next draw samples here: across the road's middle, near the lap's end.
    EXPECT_NEAR(car->visual.lightCoords[0], 0.5f, 0.02f);
    EXPECT_GT(car->visual.lightCoords[1], 0.98f);
    car->pathFollower.reset();
}

} // namespace
} // namespace qv
