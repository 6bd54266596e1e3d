// Display set-up on the recording device: the modes kept of an adapter's
// list, the window size asked for when leaving full screen, and the stack of
// frame background modes.
#include "core/settings.h"
#include "gfx/display_modes.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace qv::test {
namespace {

TEST(DisplayModes, KeptOnceWithTheirRateAndTheDefaultSortedWithAspectClasses) {
    RecordingEngine engine([](RecordingDevice& device) {
        device.adapters[0].modes = {
            {1600, 1200, 85, FMT_X8R8G8B8}, {640, 400, 60, FMT_X8R8G8B8},   {2400, 600, 60, FMT_X8R8G8B8},
            {1600, 1200, 85, FMT_X8R8G8B8}, {1280, 1024, 60, FMT_X8R8G8B8}, {1280, 720, 0, FMT_X8R8G8B8},
            {1280, 720, 60, FMT_X8R8G8B8},
        };
    });
    ASSERT_TRUE(engine.Create());
    using Kept = std::tuple<uint32_t, uint32_t, int, int>; // width, height, refresh, aspect class
    std::vector<Kept> kept;
    for (const DisplayMode& m : GetCurrentAdapter()->modes)
        kept.emplace_back(m.width, m.height, m.refreshRate, m.aspectClass);
    // 640 x 400 is never listed; 1600 x 1200 at 85 Hz twice (85 and default)
    // however often the adapter lists it; 1280 x 720 at 60 Hz joins its default.
    EXPECT_EQ(kept, (std::vector<Kept>{{1280, 720, 0, 2},
                                       {1280, 720, 60, 2},
                                       {1280, 1024, 0, 0},
                                       {1280, 1024, 60, 0},
                                       {1600, 1200, 0, 0},
                                       {1600, 1200, 85, 0},
                                       {2400, 600, 0, 1},
                                       {2400, 600, 60, 1}}));
}

TEST(DisplayModes, GoingToAWindowAsksForTheDesktopLessAMargin) {
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    SetRecordedWindowSize(1024, 768); // the desktop's size
    engine.Device().ClearLog();
    ASSERT_EQ(GoToWindow(), 1);
    EXPECT_EQ(RecordedWindowWidth(), 896);
    EXPECT_EQ(RecordedWindowHeight(), 672);
    const std::vector<std::string> log = engine.Device().Log();
    const auto reset = std::find_if(log.begin(), log.end(),
                                    [](const std::string& line) { return line.rfind("Reset ", 0) == 0; });
    ASSERT_NE(reset, log.end());
    EXPECT_EQ(reset->rfind("Reset 896x672 ", 0), 0u) << *reset;
    // The switch asks for the interface textures again: done here, so no later test meets the request.
    EXPECT_TRUE(TextureRebuildPending());
    RebuildPendingTextures();
}

TEST(FrameBackgroundModes, StackCases) {
    ResetFrameBackgroundModes();
    EXPECT_EQ(TopFrameBackgroundMode(), 0); // empty: the base mode
    PopFrameBackgroundMode();               // nothing to pop
    EXPECT_EQ(TopFrameBackgroundMode(), 0);
    PushFrameBackgroundMode(3);
    PushFrameBackgroundMode(1);
    InsertFrameBackgroundMode(2); // beneath the interface mode: (3, 2, 1)
    EXPECT_EQ(TopFrameBackgroundMode(), 1);
    PopFrameBackgroundMode();
    EXPECT_EQ(TopFrameBackgroundMode(), 2);
    PushFrameBackgroundMode(1);
    RemoveFrameBackgroundMode(); // takes the 2 out: (3, 1)
    EXPECT_EQ(TopFrameBackgroundMode(), 1);
    PopFrameBackgroundMode();
    EXPECT_EQ(TopFrameBackgroundMode(), 3);
    // Fifteen pushed modes at most: a sixteenth is ignored.
    ResetFrameBackgroundModes();
    for (int i = 0; i < 15; ++i) PushFrameBackgroundMode(1);
    PushFrameBackgroundMode(3);
    EXPECT_EQ(TopFrameBackgroundMode(), 1);
    ResetFrameBackgroundModes();
}

} // namespace
} // namespace qv::test
