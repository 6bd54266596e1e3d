// The free camera: mouse look and its limits, the arrows over the ground,
// the overhead zoom, the ground pick and drag, and the movers' glide.
#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/render_engine.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/free_camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

constexpr int32_t kOne = kFixedOne;

class FreeCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        saved = g_settings;
        g_settings.editorFov = 90; // plane width 2
        g_settings.editorSoft = 0.3f;
        g_settings.screenFlags = 0;
        g_renderEngine.height = 600;
        g_mainViewEdges = {0, 800};
        g_paused = false;
        g_freeCamera = FreeCamera();
        g_camera = Camera();
    }
    void TearDown() override {
        g_settings = saved;
        g_freeCamera = FreeCamera();
        g_camera = Camera();
        g_mainViewEdges = {};
    }
    // The camera at (x, y, z) metres, its heading and pitch, the movers standing there.
    static void StandAt(float x, float y, float z, uint16_t heading, int16_t pitch) {
        g_camera.position = {Nearest(x * kOne), Nearest(y * kOne), Nearest(z * kOne)};
        g_camera.heading = heading;
        g_camera.pitch = pitch;
        ResetCameraMovers();
        ApplyCameraMovers();
    }
    ConfigSettings saved;
};

float Metres(int32_t v) {
    return static_cast<float>(v) / kOne;
}

// The level unit vector the camera looks along.
FloatVec3 LevelLook() {
    const float x = -Metres(g_camera.direction.x), y = -Metres(g_camera.direction.y);
    const float length = std::hypot(x, y);
    return {x / length, y / length, 0};
}

TEST_F(FreeCameraTest, MouseLookTurnsWithinThePitchLimits) {
    struct Case {
        int32_t mode;
        int16_t pitch;
        int32_t dy;
        bool inverted, ctrl;
        int16_t wantPitch;
        uint16_t wantHeading;
    } cases[] = {
        {FREE_CAMERA_FLIGHT, 0, 10, false, false, -180, 1000 + 360},
        {FREE_CAMERA_FLIGHT, 0, 10, true, false, 180, 1000 - 360},
        {FREE_CAMERA_FLIGHT, 15000, -100, false, false, kFreeCameraMostPitch, 1000 + 360},
        {FREE_CAMERA_FLIGHT, -15000, 100, false, false, -kFreeCameraMostPitch, 1000 + 360},
        {FREE_CAMERA_LEVEL, 100, 100, false, false, 0, 1000 + 360}, // never looks up
        // A pull long enough to wrap a 16-bit pitch still stops at the limit.
        {FREE_CAMERA_FLIGHT, 15000, -2000, false, false, kFreeCameraMostPitch, 1000 + 360},
        {FREE_CAMERA_FLIGHT, 0, 10, false, true, 0, 1000}, // Ctrl held: no look
    };
    for (const Case& c : cases) {
        g_freeCamera.mode = c.mode;
        g_settings.screenFlags = c.inverted ? 0x10 : 0;
        g_camera.heading = 1000;
        g_camera.pitch = c.pitch;
        FreeCameraMouseEvent event;
        event.dx = 10;
        event.dy = c.dy;
        event.right = true;
        event.ctrl = c.ctrl;
        FreeCameraMouse(event);
        EXPECT_EQ(g_camera.pitch, c.wantPitch) << "mode " << c.mode << " dy " << c.dy;
        EXPECT_EQ(g_camera.heading, c.wantHeading) << "mode " << c.mode << " dy " << c.dy;
    }
}

TEST_F(FreeCameraTest, ArrowsMoveOverTheGroundAlongTheView) {
    StandAt(10, 20, 5, 0x3000, 2000);
    const FloatVec3 look = LevelLook();
    FreeCameraKeys keys;
    keys.seconds = 0.5f;
    keys.up = true;
    MoveFreeCameraByKeys(4 * kOne, keys);
    EXPECT_NEAR(Metres(g_camera.position.x), 10 + 2 * look.x, 1e-3);
    EXPECT_NEAR(Metres(g_camera.position.y), 20 + 2 * look.y, 1e-3);
    EXPECT_NEAR(Metres(g_camera.position.z), 5, 1e-3);

    // Right of the view: 2 m across it, turning clockwise seen from above.
    StandAt(10, 20, 5, 0x3000, 2000);
    keys.up = false;
    keys.right = true;
    MoveFreeCameraByKeys(4 * kOne, keys);
    const float mx = Metres(g_camera.position.x) - 10, my = Metres(g_camera.position.y) - 20;
    EXPECT_NEAR(std::hypot(mx, my), 2, 1e-3);
    EXPECT_NEAR(mx * look.x + my * look.y, 0, 1e-3);
    EXPECT_GT(mx * look.y - my * look.x, 0);

    // Ctrl: only the overhead view rises (x 4 a second), the others keep still.
    StandAt(10, 20, 5, 0, 0);
    keys = FreeCameraKeys();
    keys.seconds = 0.5f;
    keys.ctrl = keys.up = true;
    MoveFreeCameraByKeys(4 * kOne, keys);
    EXPECT_EQ(g_camera.position.z, 5 * kOne);
    g_freeCamera.mode = FREE_CAMERA_OVERHEAD;
    MoveFreeCameraByKeys(4 * kOne, keys);
    EXPECT_NEAR(Metres(g_camera.position.z), 10, 1e-3);
}

TEST_F(FreeCameraTest, PickFindsTheGroundUnderThePointer) {
    // 10 m up looking 45 degrees down (a positive pitch looks down).
    StandAt(0, 0, 10, 0x1000, 8192);
    const FloatVec3 look = LevelLook();
    FixedVec3 hit;
    ASSERT_TRUE(PickGroundPoint(400, 300, 0, hit));
    EXPECT_NEAR(Metres(hit.x), 10 * look.x, 0.01);
    EXPECT_NEAR(Metres(hit.y), 10 * look.y, 0.01);
    EXPECT_EQ(hit.z, 0);
    // On a plane 2 m up, nearer.
    ASSERT_TRUE(PickGroundPoint(400, 300, 2 * kOne, hit));
    EXPECT_NEAR(Metres(hit.x), 8 * look.x, 0.01);
    EXPECT_NEAR(Metres(hit.y), 8 * look.y, 0.01);
    // The pointer right of the centre picks right of the view.
    ASSERT_TRUE(PickGroundPoint(600, 300, 0, hit));
    EXPECT_GT(Metres(hit.x) * look.y - Metres(hit.y) * look.x, 0);
    // Outside the main view: no point.
    EXPECT_FALSE(PickGroundPoint(801, 300, 0, hit));
    // Level, the centre's ray never falls; a little down, the top's rises.
    StandAt(0, 0, 10, 0, 0);
    EXPECT_FALSE(PickGroundPoint(400, 300, 0, hit));
    StandAt(0, 0, 10, 0, 2000);
    EXPECT_TRUE(PickGroundPoint(400, 300, 0, hit));
    EXPECT_FALSE(PickGroundPoint(400, 0, 0, hit));
}

TEST_F(FreeCameraTest, DragKeepsTheGroundPointUnderThePointer) {
    StandAt(0, 0, 10, 0, 8192);
    FixedVec3 before;
    ASSERT_TRUE(PickGroundPoint(300, 350, 0, before));
    FreeCameraMouseEvent event;
    event.left = true;
    event.x = 420;
    event.y = 330;
    event.dx = 120;
    event.dy = -20;
    FreeCameraMouse(event);
    RetargetCameraMovers();
    FixedVec3 after;
    ASSERT_TRUE(PickGroundPoint(420, 330, 0, after));
    EXPECT_NEAR(Metres(after.x), Metres(before.x), 0.02);
    EXPECT_NEAR(Metres(after.y), Metres(before.y), 0.02);
    EXPECT_NEAR(Metres(g_camera.position.z), 10, 1e-3);
}

TEST_F(FreeCameraTest, OverheadZoomScalesTheDistanceToTheGround) {
    g_freeCamera.mode = FREE_CAMERA_OVERHEAD;
    StandAt(0, 0, 16, 0, 8192);
    const FloatVec3 look = LevelLook();
    FreeCameraMouseEvent wheel;
    wheel.wheel = 1;
    FreeCameraMouse(wheel);
    EXPECT_NEAR(Metres(g_camera.position.z), 17, 1e-3);
    // Along the view line: back from the ground point as it rose.
    EXPECT_NEAR(Metres(g_camera.position.x), -look.x, 1e-3);
    EXPECT_NEAR(Metres(g_camera.position.y), -look.y, 1e-3);
    // Nearly level, the zoom is ignored.
    g_camera.direction = {0, kOne, 500};
    const FixedVec3 level = g_camera.position;
    FreeCameraMouse(wheel);
    EXPECT_EQ(g_camera.position.z, level.z);
}

TEST_F(FreeCameraTest, MoversGlideToTheRetargetedPose) {
    StandAt(0, 0, 10, 0, 0);
    g_camera.position = {20 * kOne, 0, 10 * kOne};
    RetargetCameraMovers();
    // The camera still shows the start; the pose is where it goes.
    EXPECT_NEAR(Metres(g_camera.position.x), 0, 1e-3);
    FixedVec3 position, direction;
    GetCameraPose(position, direction);
    EXPECT_EQ(position.x, 20 * kOne);
    // Paused, the pose is the camera's own.
    g_paused = true;
    GetCameraPose(position, direction);
    EXPECT_NEAR(Metres(position.x), 0, 1e-3);
    g_paused = false;
    StepCameraMovers(0.15f);
    ApplyCameraMovers();
    EXPECT_GT(Metres(g_camera.position.x), 1);
    EXPECT_LT(Metres(g_camera.position.x), 19);
    EXPECT_GT(GetCameraMoverVelocity().x, 0);
    for (int i = 0; i < 30; ++i) StepCameraMovers(0.01f);
    ApplyCameraMovers();
    EXPECT_NEAR(Metres(g_camera.position.x), 20, 1e-3);
    EXPECT_EQ(GetCameraMoverVelocity().x, 0);
}

} // namespace
} // namespace qv
