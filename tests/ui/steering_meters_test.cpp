// The steering and pedal meters on the recording device: where the needles
// point, the arc's quads and the pedal bars' caps.
#include "ui/steering_meters.h"

#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

class SteeringMeters : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        SetScreenCoordinateScale(0, 0, 1, 1);
        BeginSceneFrame();
        engine.Device().ClearLog();
    }
    void TearDown() override {
        EndSceneFrame();
        FreeFontTextures();
        UnloadFontFile();
    }

    // The vertices of the last 2D draw, in screen units.
    std::vector<ScreenVertex> LastVertices(size_t count) { return engine.Drawn2DVertices(count); }

    test::RecordingEngine engine;
};

float MeanX(const std::vector<ScreenVertex>& vertices, size_t first) {
    float sum = 0;
    for (size_t i = first; i < first + 4; ++i) sum += vertices[i].x;
    return sum / 4;
}

TEST_F(SteeringMeters, NeedlesPointAlongTheArc) {
    const std::string font = test::GeneratedFontPath();
    if (font.empty() || !LoadFontFile(font.c_str()) || !BuildFontTextures())
        GTEST_SKIP() << "this build made no content";
    const float left = std::sin(-kMeterArcHalfAngle) * kMeterArcRadius;
    struct Case {
        float value;
        float x; // the needle's middle
    } cases[] = {
        {0.4f, left}, {-0.4f, -left}, {0, 0}, {0.8f, std::sin(-2 * kMeterArcHalfAngle) * kMeterArcRadius}};
    for (const Case& c : cases) {
        engine.Device().ClearLog();
        DrawSteeringMeter({c.value, -c.value, 0.4f}, 0.5f);
        // 20 arc quads and two needles in one draw: 50 vertices, 44 triangles.
        ASSERT_EQ(engine.Device().Log(DeviceCallKind::DRAW),
                  std::vector<std::string>{"DrawIndexedPrimitive 4 0 50 0 44"});
        const std::vector<ScreenVertex> v = LastVertices(50);
        EXPECT_NEAR(v[0].x, left, 1e-4f);                  // the arc runs from its left end
        EXPECT_NEAR(v[40].x, -left, 1e-4f);                // to its right end
        EXPECT_NEAR(MeanX(v, 46), c.x, 2e-3f) << c.value;  // value A
        EXPECT_NEAR(MeanX(v, 42), -c.x, 2e-3f) << c.value; // value B, in black
        EXPECT_EQ(v[42].colour, 0xFF000000u);
        if (c.value == 0) {
            EXPECT_LT(v[46].y, 0.5f - 0.18f); // straight up to the arc's top
        }
    }
}

TEST_F(SteeringMeters, OnlyAFullBarGetsItsCap) {
    for (float handbrake : {0.999f, 1.0f}) {
        engine.Device().ClearLog();
        DrawPedalBars(handbrake, 0.5f, 0.75f, 0.25f, 0.9f, 0.8f);
        // One draw of all the bars: four quads, and the cap's.
        ASSERT_EQ(engine.Device().Count(DeviceCallKind::DRAW), 1u);
        std::string draw;
        for (const DeviceCall& call : engine.Device().Calls())
            if (call.kind == DeviceCallKind::DRAW) draw = call.text;
        EXPECT_EQ(draw.substr(draw.rfind(' ') + 1), handbrake == 1.0f ? "10" : "8") << handbrake;
    }
    // The handbrake's bar is the leftmost; its cap comes last: white, at the bar's top.
    const std::vector<ScreenVertex> all = LastVertices(20);
    const std::vector<ScreenVertex> cap(all.begin() + 16, all.end());
    EXPECT_EQ(cap[0].colour, 0xFFFFFFFFu);
    EXPECT_NEAR(cap[0].y, 0.8f - kPedalBarHeight, 2e-3f);
    EXPECT_NEAR(cap[0].x, 0.9f - 4 * kPedalBarWidth, 2e-3f);
    EXPECT_NEAR(cap[2].y, 0.8f - kPedalBarHeight + 0.006f, 2e-3f);
}

} // namespace
} // namespace qv
