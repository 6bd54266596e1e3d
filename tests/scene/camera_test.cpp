// The camera on the recording device: the view matrix, the viewport and its
// planes, the orthographic projection and the projection of world points.
#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/draw_object.h"
#include "gfx/render_engine.h"
#include "gfx/transforms.h"
#include "gfx/vertex_lighting.h"
#include "scene/camera.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::RecordingEngine;

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        ASSERT_TRUE(engine.Create());
        g_renderEngine.width = 800;
        g_renderEngine.height = 600;
        g_mainViewEdges = {0, 800};
        g_viewRect = ViewRect();
        InitMainCamera();
    }
    void TearDown() override { g_camera = Camera(); }

    // The camera at the origin looking along +y (north), plane width 2 (90 degrees).
    void LookNorth() {
        g_camera.position = {};
        g_camera.direction = {0, -kFixedOne, 0};
        BuildCameraMatrix();
        SetViewportAndProjection(0, 0, 800, 600, 0, 0, 2.0f, 2.0f);
    }

    RecordingEngine engine;
};

FixedVec3 Unit(int32_t x, int32_t y, int32_t z) {
    FixedVec3 v{x, y, z};
    NormaliseFixedVec(v);
    return v;
}

FixedVec3 Row(const FixedMat3& m, int row) {
    return {m.m[static_cast<size_t>(row)][0], m.m[static_cast<size_t>(row)][1], m.m[static_cast<size_t>(row)][2]};
}

TEST_F(CameraTest, ViewMatrixRowsFromTheDirectionAndRoll) {
    // Looking north and 45 degrees down: right is east, up leans north.
    const int32_t h = 46341; // 65536 / sqrt(2), rounded
    g_camera.direction = {0, -h, h};
    BuildCameraMatrix();
    const int32_t g = IntLength2D(0, -h);
    EXPECT_EQ(Row(g_camera.view, 0), (FixedVec3{kFixedOne, 0, 0}));
    EXPECT_EQ(Row(g_camera.view, 1), (FixedVec3{0, FixedMul(kFixedOne, h), g}));
    EXPECT_EQ(Row(g_camera.view, 2), (FixedVec3{0, h, -h}));

    // A quarter-turn roll swaps right and up.
    g_camera.roll = 0x4000;
    BuildCameraMatrix();
    FixedMat3 roll;
    FixedRotationZ(roll, 0x4000);
    FixedMat3 plain;
    SetFixedMat3(plain, kFixedOne, 0, 0, 0, FixedMul(kFixedOne, h), g, 0, h, -h);
    FixedMat3 expected;
    MulFixedMat3(roll, plain, expected);
    EXPECT_EQ(g_camera.view, expected);
    EXPECT_EQ(Row(g_camera.view, 2), (FixedVec3{0, h, -h}));

    // Straight down: the right axis comes from the heading (0 faces -y).
    g_camera.roll = 0;
    g_camera.heading = 0;
    g_camera.direction = {0, 0, kFixedOne};
    BuildCameraMatrix();
    EXPECT_EQ(Row(g_camera.view, 0), (FixedVec3{-kFixedOne, 0, 0}));
    EXPECT_EQ(Row(g_camera.view, 2), (FixedVec3{0, 0, -kFixedOne}));
    g_camera.heading = 0x4000;
    BuildCameraMatrix();
    EXPECT_EQ(Row(g_camera.view, 0), (FixedVec3{0, -kFixedOne, 0}));
}

TEST_F(CameraTest, ViewportPlanesAndProjection) {
    struct Case {
        int32_t left, top, right, bottom;
        float offsetX;
        int32_t planeWidth, planeHeight, centreX, centreY;
        FixedVec3 sides[4];
    };
    const Case cases[] = {
        // A centred 90-degree view: every side plane at 45 degrees.
        {0,
         0,
         800,
         600,
         0,
         2 * kFixedOne,
         98304,
         400,
         300,
         {Unit(kFixedOne, 0, kFixedOne), Unit(-kFixedOne, 0, kFixedOne), Unit(0, kFixedOne, 49152),
          Unit(0, -kFixedOne, 49152)}},
        // The centre pushed to the right edge: the right plane stands straight ahead.
        {0,
         0,
         800,
         600,
         1,
         2 * kFixedOne,
         98304,
         800,
         300,
         {Unit(kFixedOne, 0, 2 * kFixedOne), Unit(-kFixedOne, 0, 0), Unit(0, kFixedOne, 49152),
          Unit(0, -kFixedOne, 49152)}},
        // No width: fixed planes, nothing divided by zero.
        {300,
         0,
         300,
         600,
         0,
         2 * kFixedOne,
         2 * kFixedOne,
         300,
         300,
         {Unit(kFixedOne, 0, kFixedOne), Unit(-kFixedOne, 0, kFixedOne), Unit(0, kFixedOne, kFixedOne),
          Unit(0, -kFixedOne, kFixedOne)}},
        // No height either.
        {300,
         200,
         300,
         200,
         0,
         2 * kFixedOne,
         2 * kFixedOne,
         300,
         200,
         {Unit(kFixedOne, 0, kFixedOne), Unit(-kFixedOne, 0, kFixedOne), Unit(0, kFixedOne, kFixedOne),
          Unit(0, -kFixedOne, kFixedOne)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left * 1000 + c.right);
        SetViewportRect(0, 0, 800, 600);
        g_camera.direction = {0, -kFixedOne, 0};
        BuildCameraMatrix();
        SetViewportAndProjection(c.left, c.top, c.right, c.bottom, c.offsetX, 0, 2.0f, 2.0f);
        EXPECT_EQ(g_camera.planeWidth, c.planeWidth);
        EXPECT_EQ(g_camera.planeHeight, c.planeHeight);
        EXPECT_EQ(g_camera.centreX, c.centreX);
        EXPECT_EQ(g_camera.centreY, c.centreY);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g_viewPlanes.sides[i], c.sides[i]) << i;
        EXPECT_EQ(g_viewportTop, c.top);
        EXPECT_EQ(g_viewportBottom, c.bottom);
    }
    // An empty view never widens the device viewport to the whole back buffer.
    SetViewportRect(10, 20, 30, 40);
    SetViewportAndProjection(300, 0, 300, 600, 0, 0, 2.0f, 2.0f);
    EXPECT_EQ(g_renderEngine.viewport.width, 30u);
    EXPECT_EQ(g_viewPlanes.nearDepth, kFixedOne / 8); // 0.25 / zoom 2
}

TEST_F(CameraTest, PictureIsNotMirrored) {
    LookNorth();
    // East of a camera looking north is right of centre; up is up.
    const FixedVec3 east{2 * kFixedOne, 10 * kFixedOne, 0};
    const FixedVec3 high{0, 10 * kFixedOne, 2 * kFixedOne};
    float x = 0, y = 0;
    ASSERT_TRUE(WorldToScreen(east, x, y));
    EXPECT_NEAR(x, 0.2f, 1e-4f);
    EXPECT_NEAR(y, 0.0f, 1e-4f);
    ASSERT_TRUE(WorldToScreen(high, x, y));
    EXPECT_NEAR(x, 0.0f, 1e-4f);
    EXPECT_NEAR(y, -0.2f * 800 / 600, 1e-4f); // screen y runs down

    // The device's transforms agree: east lands at positive clip x, high at positive clip y.
    Matrix4x4 viewProjection;
    g_transforms.view.Multiply(viewProjection, g_transforms.projection);
    const Vec4f eastClip = TransformPoint({2, 10, 0}, viewProjection);
    const Vec4f highClip = TransformPoint({0, 10, 2}, viewProjection);
    EXPECT_NEAR(eastClip.x / eastClip.w, 0.2f, 1e-4f);
    EXPECT_NEAR(highClip.y / highClip.w, 0.2f * 800 / 600, 1e-4f);
    EXPECT_GT(eastClip.w, 0);
    EXPECT_EQ(engine.Device().Transform(TS_VIEW)[12], g_transforms.view.m[3][0]);
}

TEST_F(CameraTest, WorldToScreenLimits) {
    LookNorth();
    float x = 0, y = 0;
    EXPECT_FALSE(WorldToScreen({0, kFixedOne / 4 - 1, 0}, x, y)); // nearer than 0.25 m
    EXPECT_TRUE(WorldToScreen({0, kFixedOne / 4, 0}, x, y));
    EXPECT_FALSE(WorldToScreen({0, -10 * kFixedOne, 0}, x, y));             // behind
    EXPECT_FALSE(WorldToScreen({11 * kFixedOne, 10 * kFixedOne, 0}, x, y)); // beyond the right edge
    EXPECT_FALSE(WorldToScreen({0, 10 * kFixedOne, 8 * kFixedOne}, x, y));  // above the top

    // A main view in the middle third of a wide back buffer maps onto its columns.
    g_mainViewEdges = {800 / 3, 1600 / 3};
    ASSERT_TRUE(WorldToScreen({10 * kFixedOne, 10 * kFixedOne, 0}, x, y));
    EXPECT_NEAR(x, (1600.0f / 3 / 800 * 2 - 1), 1e-3f);

    // No back buffer: nothing is projected.
    g_renderEngine.width = 0;
    EXPECT_FALSE(WorldToScreen({0, 10 * kFixedOne, 0}, x, y));
}

TEST_F(CameraTest, ViewRectBecomesThePixelRectangle) {
    g_camera.direction = {0, -kFixedOne, 0};
    BuildCameraMatrix();
    struct Case {
        ViewRect rect;
        Viewport expected;
    };
    const Case cases[] = {
        {{1, 1, 0, 0}, {0, 0, 800, 600, 0, 1}},
        {{0.5f, 0.5f, 0, 0}, {200, 150, 400, 300, 0, 1}},
        {{0.5f, 0.25f, -0.5f, 0.5f}, {500, 0, 200, 300, 0, 1}},
        // Partly outside: clipped to the back buffer.
        {{1, 0.5f, 0, 1}, {600, 0, 200, 600, 0, 1}},
    };
    for (const Case& c : cases) {
        g_viewRect = c.rect;
        ApplyViewRect(1.5f);
        EXPECT_EQ(g_renderEngine.viewport, c.expected) << c.rect.centreX;
        EXPECT_EQ(g_camera.planeWidth, 98304);
    }
}

TEST_F(CameraTest, OrthographicViewStandsBackAndProjectsFlat) {
    g_camera.orthographicSize = 10 * kFixedOne;
    g_camera.position = {0, 0, 0};
    g_camera.direction = {0, -kFixedOne, 0};
    BuildCameraMatrix();
    SetViewportAndProjection(0, 0, 800, 400, 0, 0, 1.0f, 1.0f);
    // 20 m across, 10 m high, depth 0..1024 m.
    const Matrix4x4 expected = OrthographicMatrix(20, 10, 0, 1024);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(g_transforms.projection.m[r][c], expected.m[r][c]);
    // The eye stands 128 m back along the view: a point at the camera is 128 m deep.
    const Vec4f atCamera = TransformPoint({0, 0, 0}, g_transforms.view);
    EXPECT_FLOAT_EQ(atCamera.z, 128.0f);
    const Vec4f east = TransformPoint({5, 0, 0}, g_transforms.view);
    EXPECT_FLOAT_EQ(east.x, 5.0f);
}

TEST_F(CameraTest, MainCameraAndLightColours) {
    EXPECT_EQ(g_camera.position, (FixedVec3{10 * kFixedOne, 10 * kFixedOne, 3 * kFixedOne}));
    EXPECT_EQ(g_camera.heading, 0xE800);
    EXPECT_EQ(g_camera.pitch, 0x0C00);
    EXPECT_EQ(g_camera.farDistance, 400 * kFixedOne);
    EXPECT_NEAR(IntLength3D(g_camera.sunDirection.x, g_camera.sunDirection.y, g_camera.sunDirection.z),
                kFixedOne, 2);
    EXPECT_GT(g_camera.sunDirection.z, 0);

    g_camera.groundColour = {100, 100, 100, 0};
    g_camera.ambientColour = {150, 160, 250, 0};
    const RgbColour savedSun = g_settings.sunColour;
    g_settings.sunColour = {255, 200, 100, 0};
    ApplyCameraLightColours();
    g_settings.sunColour = savedSun;
    EXPECT_EQ(g_camera.sunLevel[1], 200);
    EXPECT_EQ(g_lightEnvironment.ambientBase[0], 127);        // 100 x 255 / 200
    EXPECT_EQ(g_lightEnvironment.ambientScale[2], 191);       // 250 x 255 / 200 - 127
    g_camera.ambientColour = {50, 50, 50, 0};
    ApplyCameraLightColours();
    EXPECT_EQ(g_lightEnvironment.ambientScale[0], -64); // a darker sky than ground
}

} // namespace
} // namespace qv
