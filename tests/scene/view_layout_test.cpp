// The view layout: which record and fallback a back buffer gets, the
// screens laid side by side, the field-of-view limits.
#include "core/settings.h"
#include "gfx/render_engine.h"
#include "scene/camera.h"
#include "scene/view_layout.h"
#include "scene/view_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qv {
namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180;

class ViewLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { SetDefaultViewSettings(); }
    void TearDown() override {
        SetDefaultViewSettings();
        g_renderEngine.width = 800;
        g_renderEngine.height = 600;
    }
    void Lay(int32_t w, int32_t h) {
        g_renderEngine.width = w;
        g_renderEngine.height = h;
        ComputeViewLayout();
    }
};

TEST_F(ViewLayoutTest, RecordAndFallbackByBackBufferShape) {
    struct Case {
        int32_t w, h, screensLeft, screensRight;
        bool wide;
        int32_t fallback, mode;
        MainViewEdges edges;
    };
    const Case cases[] = {
        {1024, 768, 0, 0, false, EXTERNAL_FALLBACK_NONE, VIEW_LAYOUT_SINGLE, {0, 1024}},
        // Wider than 16:9: a centred 16:9 area for the external views.
        {1920, 800, 0, 0, false, EXTERNAL_FALLBACK_16_9, VIEW_LAYOUT_SINGLE, {249, 1671}},
        // Three times as wide as high with no side screens: assumed three screens.
        {3840, 1024, 0, 0, true, EXTERNAL_FALLBACK_THREE, VIEW_LAYOUT_ASSUMED_THREE, {1280, 2560}},
        // Side screens on a back buffer not wide enough for them.
        {3000, 1024, 1, 1, false, EXTERNAL_FALLBACK_16_9, VIEW_LAYOUT_SINGLE, {590, 2410}},
        {3072, 768, 1, 1, true, EXTERNAL_FALLBACK_NONE, VIEW_LAYOUT_MULTI_SCREEN, {1024, 2048}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        SetDefaultViewSettings();
        for (ViewSettings& s : g_viewSettings) {
            s.screensLeft = c.screensLeft;
            s.screensRight = c.screensRight;
        }
        Lay(c.w, c.h);
        EXPECT_EQ(g_viewLayout.wide, c.wide);
        EXPECT_EQ(g_viewLayout.fallback, c.fallback);
        EXPECT_EQ(g_viewLayout.mode, c.mode);
        EXPECT_EQ(g_mainViewEdges.left, c.edges.left);
        EXPECT_EQ(g_mainViewEdges.right, c.edges.right);
    }
    // The full-width choice gives the external views the whole back buffer.
    g_viewSettings[kWideScreenSettings].externalFullWidth = 1;
    Lay(3072, 768);
    EXPECT_EQ(g_mainViewEdges.left, 0);
    EXPECT_EQ(g_mainViewEdges.right, 3072);
}

TEST_F(ViewLayoutTest, TheInterfaceSitsInTheMainScreenMovedAndScaledBySettings) {
    const ConfigSettings saved = g_settings;
    struct Case {
        int32_t w, h;
        float cx, cy, xmul, ymul;
        ViewRect rect; // height fraction, width fraction, centre y, centre x
    };
    const Case cases[] = {
        {1024, 768, 0, 0, 1, 1, {1, 1, 0, 0}},
        // Wider than 16:9: the centre three quarters of the width.
        {2560, 1080, 0, 0, 1, 1, {1, 0.75f, 0, 0}},
        {2560, 1080, 0.2f, -0.1f, 0.5f, 0.8f, {0.8f, 0.375f, -0.1f, 0.15f}},
        // Assumed three screens: the middle one.
        {3840, 1024, 0, 0, 1, 1, {1, 1.0f / 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        g_settings.screenCx = c.cx;
        g_settings.screenCy = c.cy;
        g_settings.screenXmul = c.xmul;
        g_settings.screenYmul = c.ymul;
        Lay(c.w, c.h);
        EXPECT_FLOAT_EQ(g_interfaceRect.heightFraction, c.rect.heightFraction);
        EXPECT_FLOAT_EQ(g_interfaceRect.widthFraction, c.rect.widthFraction);
        EXPECT_FLOAT_EQ(g_interfaceRect.centreY, c.rect.centreY);
        EXPECT_NEAR(g_interfaceRect.centreX, c.rect.centreX, 1e-6f);
    }
    g_settings = saved;
}

TEST_F(ViewLayoutTest, ThreeScreensWhoseEdgesMeet) {
    Lay(3072, 768); // the wide record: one screen each side, 60 degrees, 30 between screens
    const ViewLayout& layout = g_viewLayout;
    ASSERT_EQ(layout.viewCount, 3);
    ASSERT_EQ(layout.mainIndex, 1);
    const ScreenView& left = layout.views[0];
    const ScreenView& main = layout.views[1];
    const ScreenView& right = layout.views[2];
    EXPECT_EQ(left.left, 0);
    EXPECT_EQ(left.right, 1024);
    EXPECT_EQ(main.left, 1024);
    EXPECT_EQ(main.right, 2048);
    EXPECT_EQ(right.left, 2048);
    EXPECT_EQ(right.right, 3072);
    EXPECT_FLOAT_EQ(main.planeWidth, 2 * std::tan(30 * kDegree));
    EXPECT_NEAR(main.edgeAngle1, 30 * kDegree, 1e-6f);
    EXPECT_NEAR(left.yaw, 30 * kDegree, 1e-6f);
    EXPECT_NEAR(right.yaw, -30 * kDegree, 1e-6f);
    // Each side screen's inner edge ray is its neighbour's outer one.
    EXPECT_NEAR(left.edgeAngle2, main.edgeAngle1, 1e-6f);
    EXPECT_NEAR(right.edgeAngle1, main.edgeAngle2, 1e-6f);
    // Equal screens turned by 30 degrees: each side screen adds 45 degrees.
    EXPECT_NEAR(left.edgeAngle1, 75 * kDegree, 1e-5f);
    EXPECT_NEAR(layout.totalFieldOfView, 150 * kDegree, 1e-5f);

    // A bezel narrows every plane and widens every centre offset.
    g_viewSettings[kWideScreenSettings].bezel = 10;
    Lay(3072, 768);
    EXPECT_FLOAT_EQ(g_viewLayout.views[1].planeWidth, 0.9f * 2 * std::tan(30 * kDegree));
    EXPECT_NEAR(g_viewLayout.views[0].centreOffset, 1 / 0.9f, 1e-5f);
}

TEST_F(ViewLayoutTest, ScreensTurnedTooFarMakeTheLayoutInvalid) {
    ViewSettings& wide = g_viewSettings[kWideScreenSettings];
    wide.screensLeft = 3;
    wide.screensRight = 0;
    wide.fieldOfView = 90;
    wide.screenAngle = 90;
    Lay(4096, 1024);
    // The second screen would face away from the first one's outer edge.
    EXPECT_EQ(g_viewLayout.mode, VIEW_LAYOUT_MULTI_SCREEN);
    EXPECT_FALSE(g_viewLayout.Valid());
    EXPECT_EQ(g_viewLayout.totalFieldOfView, 0);
}

TEST_F(ViewLayoutTest, FieldOfViewLimits) {
    struct Case {
        int32_t sides;
        float value, least, most, result;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, 170, 30, 160, 160}, {0, 20, 30, 160, 30}, {0, 95, 30, 160, 95},
        {2, 120, 10, 90, 90},   {2, 5, 10, 90, 10},   {10, 60, 3, 360.0f / 11, 360.0f / 11},
        {0, nan, 30, 160, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sides * 1000 + c.value);
        SetDefaultViewSettings();
        g_viewSettings[kSingleScreenSettings].screensLeft = c.sides / 2;
        g_viewSettings[kSingleScreenSettings].screensRight = c.sides - c.sides / 2;
        Lay(1024, 768);
        g_viewSettings[kSingleScreenSettings].fieldOfView = c.value;
        float least = 0, most = 0;
        EXPECT_FLOAT_EQ(ClampFieldOfView(&least, &most), c.result);
        EXPECT_FLOAT_EQ(least, c.least);
        EXPECT_FLOAT_EQ(most, c.most);
        EXPECT_FLOAT_EQ(g_viewSettings[kSingleScreenSettings].fieldOfView, c.result);
    }
}

} // namespace
} // namespace qv
