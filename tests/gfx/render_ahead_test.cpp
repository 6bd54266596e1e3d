// The render-ahead limiter at the start of each frame, on the recording
// device: with "Lag Prevent " it clears one small target and reads back the
// other, taking turns; without it the frame starts with neither.
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "gfx/render_engine.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// The target, clear and lock lines of one frame start.
Lines FrameStart(RecordingDevice& device) {
    device.ClearLog();
    ClearFrameStarted();
    EnsureFrameStarted();
    EndSceneFrame();
    Lines out;
    for (const std::string& line : device.Log())
        if (line.rfind("SetRenderTarget", 0) == 0 || line.rfind("Clear", 0) == 0 ||
            line.rfind("LockSurface", 0) == 0 || line.rfind("UnlockSurface", 0) == 0)
            out.push_back(line);
    return out;
}

TEST(RenderAhead, ClearsOneTargetAndReadsTheOtherInTurn) {
    RecordingEngine engine;
    const int32_t saved = g_settings.lagPrevent;
    g_settings.lagPrevent = 1;
    ASSERT_TRUE(engine.Create());
    const RenderEngine& e = g_renderEngine;
    std::string a = "s" + std::to_string(e.renderAheadSurfaces[0].id);
    std::string b = "s" + std::to_string(e.renderAheadSurfaces[1].id);
    const std::string back =
        "SetRenderTarget s" + std::to_string(e.backBuffer.id) + " s" + std::to_string(e.backBufferDepth.id);
    const std::string clearRed = "Clear 1 0xffff0000 1 0";
    const std::string clearBlack = "Clear 3 0xff000000 1 0";
    // Whichever the first frame clears, the next frame clears the other.
    const Lines first = FrameStart(engine.Device());
    ASSERT_FALSE(first.empty());
    if (first[0] != "SetRenderTarget " + a + " s0") std::swap(a, b);
    EXPECT_EQ(first, (Lines{"SetRenderTarget " + a + " s0", clearRed, back, "LockSurface " + b + " 0x810",
                            "UnlockSurface " + b, clearBlack}));
    EXPECT_EQ(FrameStart(engine.Device()),
              (Lines{"SetRenderTarget " + b + " s0", clearRed, back, "LockSurface " + a + " 0x810",
                     "UnlockSurface " + a, clearBlack}));
    g_settings.lagPrevent = 0;
    EXPECT_EQ(FrameStart(engine.Device()), (Lines{clearBlack}));
    g_settings.lagPrevent = saved;
}

} // namespace
} // namespace qv::test
