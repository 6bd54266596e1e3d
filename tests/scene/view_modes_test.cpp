// The view modes: where each places the camera for a car, the TV camera
// objects, the cycling of modes and the view and fov commands.
#include "core/keys.h"
#include "core/settings.h"
#include "core/text_command.h"
#include "core/trig_tables.h"
#include "gfx/render_engine.h"
#include "net/multiplayer_state.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "scene/camera.h"
#include "scene/custom_views.h"
#include "scene/view_layout.h"
#include "scene/view_modes.h"
#include "scene/view_settings.h"
#include "tests/support/game_folder.h"
#include "ui/hud_messages.h"
#include "vehicle/car_object.h"
#include "vehicle/controls/driving_controls.h"
#include "world/camera_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace qv {
namespace {

class ViewModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        SetDefaultViewSettings();
        g_customViews = CustomViews();
        g_camera = Camera();
        g_viewCamera = ViewCameraState();
        g_settings.fvDist = 6;
        g_settings.fvPitch = 30;
        g_settings.fvHeight = 0.5f;
        g_settings.fvDir = 1;
        // A car at (100, 50, 2) m facing north (+y): its axes are the world's.
        car.position = {100 * kFixedOne, 50 * kFixedOne, 2 * kFixedOne};
        for (int i = 0; i < 3; ++i) car.orientation.m[static_cast<size_t>(i)][static_cast<size_t>(i)] = 1;
        car.seatOffset = {-0.4f, 0.2f, 0.3f};
        car.halfWidth = 0.9f;
        std::memcpy(car.fileCode.data(), "TST", 4);
        session.viewedCar = &car;
        session.ownCar = &car;
    }
    void TearDown() override {
        g_gameSession = nullptr;
        g_customViews = CustomViews();
        g_camera = Camera();
    }
    FixedVec3 Forward() const { return {g_camera.view.m[2][0], g_camera.view.m[2][1], g_camera.view.m[2][2]}; }

    test::GameFolder folder;
    CarObject car;
    GameSession session;
};

TEST_F(ViewModesTest, FollowAndHelicopterCamerasTrailTheCar) {
    session.viewMode = VIEW_FOLLOW;
    UpdateViewCamera(session, 0.01f);
    // 6 m behind along the car's forward axis, raised by sin(30) x 6 above
    // the target 0.5 m over the car, looking at the target.
    const FixedVec3 target{100 * kFixedOne, 50 * kFixedOne, 2 * kFixedOne + kFixedOne / 2};
    EXPECT_EQ(g_camera.position, (FixedVec3{100 * kFixedOne, 44 * kFixedOne, target.z + 3 * kFixedOne}));
    const float d = std::sqrt(36.0f + 9.0f);
    EXPECT_NEAR(g_camera.direction.y, -6 / d * kFixedOne, 2);
    EXPECT_NEAR(g_camera.direction.z, 3 / d * kFixedOne, 2);
    EXPECT_EQ(Forward().x, 0); // looking straight along the car: no mirror, no turn
    EXPECT_GT(Forward().y, 0);

    // Trailing (no "FV Dir "): from where the camera was, east of the car.
    g_settings.fvDir = 0;
    g_camera.position = {120 * kFixedOne, 50 * kFixedOne, 0};
    UpdateViewCamera(session, 0.01f);
    EXPECT_EQ(g_camera.position.x, 106 * kFixedOne);
    EXPECT_EQ(g_camera.position.y, 50 * kFixedOne);

    // The helicopter: 10 m off and 60 m up.
    session.viewMode = VIEW_HELI;
    UpdateViewCamera(session, 0.01f);
    EXPECT_EQ(g_camera.position.x, 110 * kFixedOne);
    EXPECT_EQ(g_camera.position.z, target.z + 60 * kFixedOne);

    // A target straight below the last camera position: the camera stays.
    g_camera.position = {100 * kFixedOne, 50 * kFixedOne + 100, 90 * kFixedOne};
    UpdateViewCamera(session, 0.01f);
    EXPECT_EQ(g_camera.position, (FixedVec3{100 * kFixedOne, 50 * kFixedOne + 100, 90 * kFixedOne}));

    // Once the race step feeds the car's camera filters, the external
    // cameras look at the smoothed position instead of the car itself.
    car.race.filtersReady = true;
    const float smoothed[3] = {100, 58, 3};
    for (size_t i = 0; i < 3; ++i) car.race.positionFilters[i].Reset(smoothed[i], 0);
    session.viewMode = VIEW_FOLLOW;
    g_settings.fvDir = 1;
    UpdateViewCamera(session, 0.01f);
    EXPECT_EQ(g_camera.position,
              (FixedVec3{100 * kFixedOne, 52 * kFixedOne, 3 * kFixedOne + kFixedOne / 2 + 3 * kFixedOne}));
    car.race = {};
}

TEST_F(ViewModesTest, CockpitEyeInTheCarAndLookingBack) {
    session.viewMode = VIEW_DRIVER;
    UpdateViewCamera(session, 0.01f);
    const FloatVec3 eye = CarEyePoint(car);
    EXPECT_EQ(g_camera.position.x, 100 * kFixedOne + static_cast<int32_t>(std::lround(eye.x * kFixedOne)));
    EXPECT_EQ(g_camera.position.z, 2 * kFixedOne + static_cast<int32_t>(std::lround(eye.z * kFixedOne)));
    EXPECT_EQ(Forward(), (FixedVec3{0, kFixedOne, 0}));
    EXPECT_EQ(g_camera.view.m[0][0], kFixedOne); // right is east
    EXPECT_EQ(g_camera.view.m[1][2], kFixedOne); // up is up: the picture is not upside down
    EXPECT_FLOAT_EQ(g_viewCamera.cockpitDirection[1], 1);

    // Looking back: on the car's centre line, facing south, right turned west.
    session.lookState = LOOK_BACK;
    UpdateViewCamera(session, 0.01f);
    EXPECT_EQ(g_camera.position.x, 100 * kFixedOne);
    EXPECT_EQ(Forward(), (FixedVec3{0, -kFixedOne, 0}));
    EXPECT_EQ(g_camera.view.m[0][0], -kFixedOne);
    EXPECT_EQ(g_camera.view.m[1][2], kFixedOne);

    // The custom view: its offsets place the eye; beside the car it is outside.
    session.lookState = LOOK_STRAIGHT;
    session.viewMode = VIEW_CUSTOM;
    g_customViews.customPass = 2;
    g_customViews.custom.x = 1.5f;
    UpdateViewCamera(session, 0.01f);
    EXPECT_EQ(g_camera.position.x, 100 * kFixedOne + kFixedOne * 3 / 2);
    EXPECT_FALSE(g_viewCamera.eyeInside);
    EXPECT_EQ(g_viewCamera.customPassType, 3);
    g_customViews.custom.x = 0;
    UpdateViewCamera(session, 0.01f);
    EXPECT_EQ(g_viewCamera.customPassType, 4);
}

TEST_F(ViewModesTest, CockpitLookFromMoversMouseAndAcceleration) {
    constexpr float kPi = std::numbers::pi_v<float>;
    const ConfigSettings saved = g_settings;
    session.viewMode = VIEW_DRIVER;
    const auto forward = [&] {
        return FloatVec3{g_camera.view.m[2][0] / 65536.0f, g_camera.view.m[2][1] / 65536.0f,
                         g_camera.view.m[2][2] / 65536.0f};
    };
    // The look movers glide to a quarter turn left over a second.
    SetLookMovers({0, 0, 0, kPi / 2, 0, 0}, 1.0f);
    UpdateViewCamera(session, 0.5f);
    EXPECT_LT(forward().x, -0.3f);
    EXPECT_GT(forward().y, 0.3f);
    UpdateViewCamera(session, 0.6f);
    EXPECT_NEAR(forward().x, -1, 1e-3f); // west
    ResetLookMovers();

    // Mouse x and y: the pointer at the top left looks left and up, but not
    // while the mouse steers the car.
    g_settings.steerLook = 3;
    g_settings.steerLookAmount = 0.5f;
    g_settings.steerLookReduce = 0;
    g_settings.controlType = 1;
    g_drivingControls.pointerWidth = 1000;
    g_drivingControls.pointerHeight = 800;
    g_drivingControls.pointerX = 0;
    g_drivingControls.pointerY = 0;
    UpdateViewCamera(session, 0.01f);
    EXPECT_NEAR(forward().x, -std::cos(kPi / 16), 1e-3f);
    EXPECT_NEAR(forward().z, std::sin(kPi / 16), 1e-3f); // at most pi / 8 at the edge
    g_settings.controlType = 0;
    g_settings.steerKb = 0;
    UpdateViewCamera(session, 0.01f);
    EXPECT_NEAR(forward().y, 1, 1e-3f);
    // The custom view looks with its own function.
    g_settings.controlType = 1;
    g_settings.steerLook = 0;
    session.viewMode = VIEW_CUSTOM;
    g_customViews.lookFunction = 2;
    UpdateViewCamera(session, 0.01f);
    EXPECT_NEAR(forward().x, -1, 1e-3f);
    g_customViews.lookFunction = 0;

    // A forward g pushes the eye back by the shift per g, unless the custom
    // view keeps the head still.
    g_settings.fspg = 0.1f;
    g_settings.tiltDpg = 0;
    car.gForce = {0, 1, 0};
    UpdateViewCamera(session, 0.01f);
    const int32_t still = g_camera.position.y;
    g_customViews.headMovement = 0;
    UpdateViewCamera(session, 0.01f);
    EXPECT_NEAR((g_camera.position.y - still) / 65536.0f, 0.1f * std::atan(1.0f), 1e-4f);
    // The tilt turns the view about the car's x axis.
    g_customViews.headMovement = 1;
    g_settings.tiltDpg = 10;
    car.gForce = {0, 0, 1};
    UpdateViewCamera(session, 0.01f);
    EXPECT_NEAR(forward().z, -std::sin(10 * kPi / 180 * std::atan(1.0f)), 1e-3f);
    g_settings = saved;
}

TEST_F(ViewModesTest, ZoomKeysChangeTheFieldOfViewAndSettleOnAWholeDegree) {
    const int32_t savedWidth = g_renderEngine.width, savedHeight = g_renderEngine.height;
    const DrivingControls savedControls = g_drivingControls;
    g_renderEngine.width = 800;
    g_renderEngine.height = 600;
    ComputeViewLayout();
    g_drivingControls.controls[CONTROL_ZOOM_IN].key = '5';
    g_drivingControls.controls[CONTROL_ZOOM_OUT].key = '6';
    session.keysToCar = 1;
    const auto frame = [&](int32_t key) {
        g_keys.keyDown = {};
        if (key != 0) g_keys.keyDown[static_cast<size_t>(key)] = 1;
        UpdateFovKeys(session, 0.1f);
        g_keys.keyDown = {};
        return ClampFieldOfView();
    };
    ASSERT_FLOAT_EQ(ClampFieldOfView(), 90);
    // Held, the change grows by the frame's milliseconds: 0.6, then 1.2 degrees.
    g_hudInfoText = {};
    EXPECT_NEAR(frame('6'), 90.6f, 1e-4f);
    EXPECT_NEAR(frame('6'), 91.8f, 1e-4f);
    // The information text shows the field of view for 4 seconds.
    EXPECT_STREQ(g_hudInfoText.text.data(), "FOV 92\xB0");
    EXPECT_EQ(g_hudInfoText.remainingMs, 4000);
    EXPECT_FLOAT_EQ(frame(0), 92); // up after widening
    EXPECT_NEAR(g_viewLayout.views[static_cast<size_t>(g_viewLayout.mainIndex)].planeWidth,
                2 * std::tan(92 * std::numbers::pi_v<float> / 360), 1e-5f);
    EXPECT_NEAR(frame('5'), 91.4f, 1e-4f);
    EXPECT_FLOAT_EQ(frame(0), 91);
    // Never beyond one screen's limit; without the keys for the car, nothing.
    for (int i = 0; i < 40; ++i) frame('6');
    EXPECT_FLOAT_EQ(frame(0), 160);
    session.keysToCar = 0;
    EXPECT_FLOAT_EQ(frame('5'), 160);
    g_drivingControls = savedControls;
    g_renderEngine.width = savedWidth;
    g_renderEngine.height = savedHeight;
    ComputeViewLayout();
}

TEST_F(ViewModesTest, TrackCameras) {
    CameraObject camera({0, 0, 0});
    camera.height = 10;
    camera.zoom = 2;
    const FixedVec3 near{0, 30 * kFixedOne, 10 * kFixedOne};
    float zoom = 0;
    // Tracking with the distance rule: min(6, 15 x zoom / distance).
    ASSERT_TRUE(PlaceTvCamera(camera, near, zoom));
    EXPECT_FLOAT_EQ(zoom, 1);
    EXPECT_EQ(g_camera.position, (FixedVec3{0, 0, 10 * kFixedOne}));
    EXPECT_EQ(g_camera.direction, (FixedVec3{0, -kFixedOne, 0}));
    ASSERT_TRUE(PlaceTvCamera(camera, {0, 2 * kFixedOne, 10 * kFixedOne}, zoom));
    EXPECT_FLOAT_EQ(zoom, 6);
    // Near and far zoom between the near and far distances.
    camera.cameraFlags = kCameraDistanceZoom;
    camera.nearZoom = 1;
    camera.nearDistance = 10;
    camera.farDistance = 50;
    ASSERT_TRUE(PlaceTvCamera(camera, near, zoom));
    EXPECT_FLOAT_EQ(zoom, 1.5f);
    // A target straight below, or on the camera, does not turn it.
    EXPECT_FALSE(PlaceTvCamera(camera, {kFixedOne / 2, 0, 0}, zoom));
    EXPECT_FALSE(PlaceTvCamera(camera, {100, 0, 10 * kFixedOne}, zoom));
    // A fixed camera looks along its heading whatever the target.
    camera.cameraFlags = kCameraFixedDirection;
    camera.heading = std::numbers::pi_v<float> / 2; // west
    ASSERT_TRUE(PlaceTvCamera(camera, near, zoom));
    EXPECT_NEAR(g_camera.direction.x, kFixedOne, 1);
    EXPECT_NEAR(g_camera.direction.y, 0, 1);
}

TEST_F(ViewModesTest, CyclingModesAndTheViewCommands) {
    struct Case {
        int32_t from;
        bool backwards, forced;
        int32_t to;
    };
    const Case cases[] = {
        {VIEW_FOLLOW, false, false, VIEW_HELI}, {VIEW_CUSTOM, false, false, VIEW_FOLLOW},
        {VIEW_FOLLOW, true, false, VIEW_CUSTOM}, {VIEW_DRIVER, false, true, VIEW_HELI},
        {VIEW_HELI, true, true, VIEW_DRIVER},
    };
    g_gameSession = &session;
    for (const Case& c : cases) {
        g_multiplayer.raceFlags = c.forced ? kRaceFlagForceCockpitView : 0;
        session.viewMode = c.from;
        session.zoom = 3;
        CycleViewMode(session, c.backwards);
        EXPECT_EQ(session.viewMode, c.to) << c.from << c.backwards << c.forced;
        EXPECT_EQ(session.zoom, 1);
    }
    g_multiplayer.raceFlags = 0;

    // The own car notes the view its driver uses, reported 250 steps later.
    SetViewMode(session, VIEW_HELI);
    car.race.viewCountdown = 0;
    SetViewMode(session, VIEW_DRIVER);
    EXPECT_EQ(car.race.viewByte, VIEW_DRIVER);
    EXPECT_EQ(car.race.viewCountdown, 250);
    car.race.viewCountdown = 0;
    SetViewMode(session, VIEW_DRIVER); // no change: nothing to report
    EXPECT_EQ(car.race.viewCountdown, 0);
    CarObject other;
    session.viewedCar = &other;
    NoteOwnCarViewMode(session);
    EXPECT_EQ(car.race.viewByte, 255);
    session.viewedCar = &car;

    RunTextCommand("/view heli", ORIGIN_TYPED, false);
    EXPECT_EQ(session.viewMode, VIEW_HELI);
    RunTextCommand("/view sideways", ORIGIN_TYPED, false);
    EXPECT_EQ(session.viewMode, VIEW_HELI);
    RunTextCommand("/fov 200", ORIGIN_TYPED, false);
    EXPECT_EQ(g_viewSettings[kSingleScreenSettings].fieldOfView, 160);
    // In the custom view with a car's values, the fov is the custom view's own.
    RunTextCommand("/view custom", ORIGIN_TYPED, false);
    ASSERT_TRUE(HasCustomViewFile());
    g_customViews.changed = false;
    RunTextCommand("/fov 75", ORIGIN_TYPED, false);
    EXPECT_EQ(g_customViews.fovSingle, 75);
    EXPECT_TRUE(g_customViews.changed);
    g_customViews.changed = false;
}

TEST_F(ViewModesTest, ZoomCameraKeysGlideToTheirLimits) {
    session.viewMode = VIEW_FOLLOW;
    SetViewMode(session, VIEW_CAM);
    g_viewCamera.tvZoom = 1.5f;
    g_settings.cameraDelay = 0.5f;
    struct Step {
        bool up, down, left, right;
        float seconds;
        float zoom, roll; // the game's after the step, once the movers arrived
    };
    const float quarter = std::numbers::pi_v<float> / 2;
    const Step steps[] = {
        {true, false, false, false, 1.5f, 2.5f * 1.5f, 0},     // zoom factor 1 to 2.5 ...
        {true, false, false, false, 5, 3 * 1.5f, 0},           // ... and no further than 3
        {true, true, false, false, 0.1f, 1.5f, 0},             // both: back to 1
        {false, false, true, false, 3, 1.5f, quarter},         // roll left, held at a quarter turn
        {false, false, true, true, 0.1f, 1.5f, 0},             // both: level
    };
    g_keys.ctrlDown = 1;
    for (const Step& s : steps) {
        g_keys.arrowHeld = {s.up, s.down, s.right, s.left};
        UpdateZoomCamera(session, s.seconds);
        g_keys.arrowHeld = {};
        for (int i = 0; i < 100; ++i) UpdateZoomCamera(session, 0.01f); // the movers arrive
        EXPECT_NEAR(session.zoom, s.zoom, 1e-4f) << s.seconds;
        EXPECT_NEAR(session.roll, s.roll, 1e-4f) << s.seconds;
    }
    // Without Ctrl the arrows do nothing here.
    g_keys.ctrlDown = 0;
    g_keys.arrowHeld = {1, 0, 0, 0};
    UpdateZoomCamera(session, 1);
    EXPECT_NEAR(session.zoom, 1.5f, 1e-4f);
    g_keys = KeyboardState();
}

} // namespace
} // namespace qv
