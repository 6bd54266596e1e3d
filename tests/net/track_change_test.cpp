// A track change on the host of a session with two guests: the track packet
// runs from the store (the race setup takes the track and applies it), the
// host marks each machine whose world is ready (immediate 23), and only once
// every guest is ready does "track loaded" go out and end the change.
#include "core/settings.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/track_change.h"
#include "race/game_session.h"
#include "race/race_setup_actions.h"
#include "tests/support/store_loop.h"
#include "tests/support/temp_folder.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::StoreLoop;

// The race setup's side: every name is a track; a selection is counted.
class CountingTrackSetup final : public TrackChangeListener {
public:
    int32_t TrackTableIndex(const char*) override { return 1; }
    void ApplyTrackSelection() override { ++applied; }
    int32_t applied = 0;
};

struct HostTrackChange {
    test::TempFolder folder; // no layout files: "track loaded" follows at once
    std::filesystem::path start = std::filesystem::current_path();
    ConfigSettings saved = g_settings;
    StoreLoop loop{3, 0};
    World world;
    CountingTrackSetup setup;
    HostTrackChange() {
        std::filesystem::current_path(folder.Path());
        g_netTransport.isHost = true;
        g_world = &world;
        SetTrackChangeListener(&setup);
    }
    ~HostTrackChange() {
        SetTrackChangeListener(nullptr);
        g_world = nullptr;
        g_netFrames.trackChangeRunning = g_netFrames.hostTrackChange = false;
        g_settings = saved;
        std::filesystem::current_path(start);
    }
    void GuestReady(int32_t index) {
        const uint8_t ready[4] = {MPI_TRACK_READY, 0, 0, 0};
        HandleImmediatePacket(ready, index, sizeof ready);
    }
};

TEST(MultiplayerStep, ATrackChangeEndsOnlyOnceEveryGuestHasTheTrack) {
    HostTrackChange change;
    uint8_t request[kTrackChangePacketSize] = {MPI_TRACK_REQUEST, 2, 1, 0};
    std::strcpy(reinterpret_cast<char*>(request + 4), "Mesa Ridge");
    QueueTrackChange(request);
    EXPECT_TRUE(IsTrackChangeBusy()) << "joins and requests wait from the host's request on";
    change.loop.Receive(0, {});
    EXPECT_EQ(change.setup.applied, 1);
    EXPECT_STREQ(g_settings.mapName, "Mesa Ridge");
    EXPECT_EQ(g_settings.config, 2);
    EXPECT_EQ(g_settings.flip, 1);
    EXPECT_TRUE(g_netFrames.trackChangeRunning);
    EXPECT_EQ(g_connections.connections[0].trackReady, 1) << "the host's own world is ready";

    for (const int32_t guest : {1, 2}) {
        RunTrackChangeStep();
        change.loop.Receive(0, {});
        EXPECT_TRUE(g_netFrames.trackChangeRunning) << "waiting for guest " << guest;
        change.GuestReady(guest);
    }
    RunTrackChangeStep(); // every guest ready: no layout to share, "track loaded"
    change.loop.Receive(0, {});
    EXPECT_FALSE(g_netFrames.trackChangeRunning);
    EXPECT_FALSE(IsTrackChangeBusy());
    EXPECT_EQ(g_connections.connections[1].trackReady, 0) << "the marks are cleared for the next change";

    // A track packet in a live race changes nothing.
    std::vector<uint8_t> track(request, request + kTrackChangePacketSize);
    track[0] = MPS_TRACK;
    g_sessionState = SESSION_STATE_LIVE;
    change.loop.Receive(0, {track});
    g_sessionState = SESSION_STATE_IDLE;
    EXPECT_EQ(change.setup.applied, 1);
    EXPECT_FALSE(g_netFrames.trackChangeRunning);
}

} // namespace
} // namespace qv
