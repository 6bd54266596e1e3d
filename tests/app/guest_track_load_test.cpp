// A joiner's load of the host's track through the program's own hooks,
// against a scripted host on the in-memory network with an injected clock.
#include "core/program_state.h"
#include "core/settings.h"
#include "net/join_guest.h"
#include "net/join_handshake.h"
#include "net/net_session.h"
#include "net/store_ring.h"
#include "tests/support/game_folder.h"
#include "tests/support/net_fixture.h"
#include "tests/support/test_world.h"
#include "ui/selected_track.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using TrackLoadFrames = std::vector<std::vector<uint8_t>>;

class GuestTrackLoad : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 0;
        FreeSelectedTrack();
        std::strcpy(g_settings.plyName, "Runner");
        platform::NetError error;
        platform::NetEndpoint bound;
        listener = net.Listen({platform::kLoopbackAddress, 0}, bound, error);
        port = std::to_string(bound.port);
    }
    void TearDown() override {
        ResetNetGame(0, 0);
        net.Close(listener);
        FreeSelectedTrack();
        g_graphicsOn = savedGraphics;
        MemoryNetTest::TearDown();
    }
    // The join up to the host's track packet for the test track, which this copy has not loaded.
    void JoinUntilTheTrackPacket() {
        ASSERT_TRUE(StartJoin("127.0.0.1", port.c_str(), "", JOIN_MODE_HOST));
        SpinUntil([] { return g_joinProgress.state == 11 || g_joinProgress.outcome != JOIN_RUNNING; },
                  [] { RunJoinFrame(); });
        ASSERT_EQ(g_joinProgress.state, 11);
        platform::NetError error;
        platform::NetEndpoint from;
        host = net.Accept(listener, from, error);
        FromGuest(); // the join request
        std::vector<uint8_t> track(kTrackPacketSize, 0);
        std::strcpy(reinterpret_cast<char*>(track.data() + 12), test::kTestTrackName);
        PeerSend(host, test::Framed(track));
        RunJoinFrame();
    }
    TrackLoadFrames FromGuest() {
        TrackLoadFrames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(host), frames));
        return frames;
    }
    // What the guest sends while its state stays `state`, a frame every 4001 ms.
    TrackLoadFrames SentWhileIn(int32_t state) {
        TrackLoadFrames sent;
        for (int32_t frame = 0; g_joinProgress.state == state && frame < 500; ++frame) {
            nowMs += 4001;
            RunJoinFrame();
            for (std::vector<uint8_t>& f : FromGuest()) sent.push_back(std::move(f));
        }
        return sent;
    }

    test::GameFolder gameFolder;
    int32_t savedGraphics = 0;
    int32_t listener = platform::kNoSocket;
    int32_t host = platform::kNoSocket;
    std::string port;
};

// However long the whole load takes, the host hears from the joiner between
// its stages (its wait for a joiner past the track packet is 12 s), and the
// track packet is asked for again only once the track is there.
TEST_F(GuestTrackLoad, TheTrackLoadsAStageAFrameWithAliveRequestsBetween) {
    test::LoopTestWorld().WriteFiles(gameFolder);
    JoinUntilTheTrackPacket();
    ASSERT_EQ(g_joinProgress.state, 15);
    EXPECT_TRUE(IsSelectedTrackLoading()); // not loaded inside the packet's handler
    const TrackLoadFrames sent = SentWhileIn(15);
    ASSERT_EQ(g_joinProgress.state, 11);
    ASSERT_NE(g_world, nullptr);
    EXPECT_TRUE(g_world->IsLoaded());
    ASSERT_GE(sent.size(), 2u);
    for (size_t i = 0; i + 1 < sent.size(); ++i) {
        EXPECT_EQ(sent[i].size(), static_cast<size_t>(kShortRequestSize));
        EXPECT_EQ(sent[i][5], JOINREQ_ALIVE);
    }
    EXPECT_EQ(sent.back().size(), static_cast<size_t>(kTicketRequestSize));
    EXPECT_EQ(sent.back()[5], JOINREQ_SEND_TRACK);
}

TEST_F(GuestTrackLoad, ATrackThatFailsPartWayEndsTheJoin) {
    // The file opens, then runs out while its objects are read.
    const std::string image = test::LoopTestWorld().WorldImage();
    gameFolder.Write("data/wld/Harbour Ring.wld", image.substr(0, image.size() / 2));
    JoinUntilTheTrackPacket();
    SentWhileIn(15);
    EXPECT_EQ(g_joinProgress.outcome, JOIN_FAILED);
    EXPECT_EQ(CountLines("Could not load track"), 1);
}

} // namespace
} // namespace qv
