// The display changes a main-loop pass carries out, on the recording device.
#include "app/main_loop.h"
#include "core/main_window.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv::test {
namespace {

std::vector<std::string> Resets(RecordingDevice& device) {
    std::vector<std::string> out;
    for (const std::string& line : device.Log())
        if (line.rfind("Reset ", 0) == 0) out.push_back(line);
    return out;
}

TEST(DisplayRequests, AChangedAntialiasingRecreatesTheDisplayOnce) {
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    const int32_t savedGraphics = g_graphicsOn;
    const int32_t savedSamples = g_settings.antialiasing;
    g_graphicsOn = 1;
    UseVirtualClock(10);
    g_settings.antialiasing = g_renderEngine.multisampleType;
    g_mainWindow.fullScreenRequest = -1; // no other display request left by an earlier test
    g_mainWindow.windowRequest = 0;
    engine.Device().ClearLog();
    Screen* top = nullptr;
    RunMainLoopPass(top);
    EXPECT_TRUE(Resets(engine.Device()).empty());
    g_settings.antialiasing = 4;
    RunMainLoopPass(top);
    EXPECT_TRUE(TextureRebuildPending()); // taken up at the start of the next pass
    RunMainLoopPass(top);
    EXPECT_FALSE(TextureRebuildPending());
    const std::vector<std::string> resets = Resets(engine.Device());
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_NE(resets[0].find(" ms 4 "), std::string::npos) << resets[0];
    g_settings.antialiasing = savedSamples;
    g_graphicsOn = savedGraphics;
    g_quitFlag = 0;
    UseVirtualClock(0);
}

} // namespace
} // namespace qv::test
