// The virtual start lights on the recording device: a panel and twelve
// round lights while the race starts, the greens bright only at green, and
// nothing with the option off or two seconds after green.
#include "core/settings.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "race/race_state.h"
#include "tests/support/game_font.h"
#include "scene/view_layout.h"
#include "tests/support/recording_engine.h"
#include "ui/in_race_display.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qv {
namespace {

class VirtualStartLights : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        const std::string font = test::GeneratedFontPath();
        if (font.empty() || !LoadFontFile(font.c_str()) || !BuildFontTextures())
            GTEST_SKIP() << "this build made no content";
        SetScreenCoordinateScale(0, 0, 1, 1);
        BeginSceneFrame();
        race = &CreateRaceState();
        race->startLightSeconds = 10;
        saved = g_settings.startLights;
    }
    void TearDown() override {
        g_settings.startLights = saved;
        if (race != nullptr) DeleteRaceState();
        EndSceneFrame();
        FreeFontTextures();
        UnloadFontFile();
    }
    // The centre of the last light drawn (the third column's green).
    ScreenVertex LastLight() { return engine.Drawn2DVertices(1, false)[0]; }
    uint32_t LastLightColour() { return LastLight().colour; }
    test::RecordingEngine engine;
    RaceState* race = nullptr;
    int32_t saved = 0;
};

TEST_F(VirtualStartLights, TwelveLightsWhileStartingTheGreensOnlyAtGreen) {
    struct Case {
        int32_t option, step, lit;
        size_t draws;       // the panel and twelve lights, or nothing
        uint32_t lastLight; // the third green
    } cases[] = {
        {2, 1050, 3, 13, 0xFF003C00u}, {1, 1050, 3, 13, 0xFF003C00u}, {2, 1100, kStartLightGreen, 13, 0xFF00FF00u},
        {2, 1199, kStartLightGreen, 13, 0xFF00FF00u}, {2, 1200, kStartLightGreen, 0, 0}, {0, 1050, 3, 0, 0},
    };
    for (const Case& c : cases) {
        engine.Device().ClearLog();
        g_settings.startLights = c.option;
        race->step = c.step;
        EXPECT_EQ(DrawVirtualStartLights(c.lit), c.draws != 0) << c.step;
        EXPECT_EQ(engine.Device().Count(DeviceCallKind::DRAW), c.draws) << c.option << " " << c.step;
        if (c.draws != 0) {
            EXPECT_EQ(LastLightColour(), c.lastLight) << c.step;
        }
    }
}

TEST_F(VirtualStartLights, StandFurtherDownInTheNarrowLayout) {
    g_settings.startLights = 2;
    race->step = 1050;
    const ViewLayout saved = g_viewLayout;
    ASSERT_TRUE(DrawVirtualStartLights(3));
    const float single = LastLight().y;
    for (const int32_t mode : {VIEW_LAYOUT_ASSUMED_THREE, VIEW_LAYOUT_MULTI_SCREEN}) {
        g_viewLayout.mode = mode;
        ASSERT_TRUE(DrawVirtualStartLights(3));
        EXPECT_NEAR(LastLight().y - single, 0.2f * static_cast<float>(g_renderEngine.height) / 2, 0.01f) << mode; // pixels
    }
    g_viewLayout = saved;
}

} // namespace
} // namespace qv
