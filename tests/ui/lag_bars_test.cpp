// The lobby's network status overlay on the recording device: a bar per
// connection in display order for its store lag (the own in green, beyond
// 100 frames in red), the minimum frame delay, and the lags each reported.
#include "ui/lag_bars.h"

#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "net/connections.h"
#include "net/store_ring.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace qv {
namespace {

TEST(LobbyStatusOverlay, BarsGrowWithEachConnectionsLagInDisplayOrder) {
    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    SetScreenCoordinateScale(0, 0, 1, 1);
    BeginSceneFrame();
    ResetNetGame(3, 1); // this machine is the guest at index 1
    struct Peer {
        const char* name;
        uint32_t storeLag;
        uint8_t reportedLag;
    } peers[] = {{"Host", 10, 0}, {"Cy", 150, 0}, {"Bea", 50, 20}}; // shown: Host, Bea, Cy
    for (int32_t i = 0; i < 3; ++i) {
        Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        conn.id = static_cast<uint8_t>(i + 1);
        std::snprintf(conn.playerName, sizeof conn.playerName, "%s", peers[i].name);
        conn.storeLag = peers[i].storeLag;
        conn.reportedLag = peers[i].reportedLag;
    }
    g_connections.ownIndex = 2; // Bea
    SortConnNames();
    g_netFrames.minFrameDelay = 5;
    DrawLagBars();

    struct Bar {
        int32_t row;
        float x0, x1;
        uint32_t colour;
    } bars[] = {
        {0, 0.3f, 0.306f, 0xFFE0E0E0},   // Host, 10 frames
        {1, 0.3f, 0.33f, 0xFFA0FFA0},    // Bea, this machine, 50 frames
        {2, 0.3f, 0.36f, 0xFFE0E0E0},    // Cy: 100 frames at the full rate...
        {2, 0.36f, 0.363f, 0xFFFF6060},  // ...and 50 beyond at a tenth of it
        {4, 0.3f, 0.303f, 0xFFFFE080},   // the minimum frame delay, after a gap
        {6, 0.3f, 0.312f, 0xFF80C0FF},   // Bea reported 20; Host and Cy none
    };
    const std::vector<ScreenVertex> drawn = engine.Drawn2DVertices(4 * std::size(bars));
    for (size_t i = 0; i < std::size(bars); ++i) {
        const Bar& bar = bars[i];
        const ScreenVertex& topLeft = drawn[4 * i];
        const ScreenVertex& bottomRight = drawn[4 * i + 2];
        EXPECT_NEAR(topLeft.y, -0.99f + 0.005f * static_cast<float>(bar.row), 1e-4f) << "bar " << i;
        EXPECT_NEAR(topLeft.x, bar.x0, 1e-4f) << "bar " << i;
        EXPECT_NEAR(bottomRight.x, bar.x1, 1e-4f) << "bar " << i;
        EXPECT_EQ(topLeft.colour, bar.colour) << "bar " << i;
    }
    EndSceneFrame();
    ResetNetGame(1, 0);
    g_netFrames = {};
}

} // namespace
} // namespace qv
