// The host's side of admitting a guest after the socket handshake: session
// info, join data on each "ready", and the checks on the joiner's name.
#include "core/settings.h"
#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_state.h"
#include "net/net_framing.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "race/race_state.h"
#include "tests/support/net_fixture.h"
#include "world/layout.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv {
namespace {

using Frames = std::vector<std::vector<uint8_t>>;

// The poll wants a handler for new joiners. These tests set up their joiner directly with
// EstablishPeer, so there is nothing for it to do.
void NoJoiners(int32_t, int32_t, const uint8_t*) {}

// Plays both ends of an admission: Admit builds the host and puts a joiner in client slot 0, Say
// sends one packet as the joiner and returns what the host answered.
class JoinHandshakeAdmission : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        Admit();
    }
    // A host alone with a joiner just admitted by the socket handshake.
    void Admit() {
        // Tests call Admit again after SetUp has already run it, so the earlier session has to end
        // before a new one starts.
        StopNetSession();
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        ResetNetGame(1, 0);
        std::strcpy(g_connections.connections[0].playerName, "Host");
        g_netFrames.storeLead = kSessionStoreLead;
        g_multiplayer.gameActive = true;
        joiner = EstablishPeer(kJoinerConnId);
        g_netClients.slots[0].sendEnabled = 0;
        // The state is set before the session info goes out, because sending it is what moves the
        // join on to JS_ADMITTED.
        g_netTransport.joinState = JS_ADMITTING;
        SendSessionInfo();
    }
    void TearDown() override {
        ResetNetGame(0, 0);
        g_multiplayer = {};
        MemoryNetTest::TearDown();
    }
    Frames Say(const std::vector<uint8_t>& packet) {
        std::vector<uint8_t> frame(packet.size() + 2);
        // The length byte counts the channel byte and the packet but not itself: a packet of 4
        // bytes travels as 6, with 5 in front. A packet must therefore stay below 255 bytes.
        frame[0] = static_cast<uint8_t>(packet.size() + 1);
        frame[1] = NETCH_IMMEDIATE;
        std::copy(packet.begin(), packet.end(), frame.begin() + 2);
        PeerSend(joiner, frame);
        PollHostSockets(HandleLinkFrame, NoJoiners);
        Frames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(joiner), frames));
        return frames;
    }
    // The join data up to the joiner's start; returns the id it was given.
    uint8_t ToTheStart() {
        const Frames data = Say({MPI_JOIN_READY, 0, 0, 0});
        EXPECT_EQ(data.size(), 2u);
        // The expectation above does not end the function, so this keeps a short answer from being
        // indexed past its end. The 0 returned then is an id the host refuses.
        if (data.size() != 2) return 0;
        EXPECT_EQ(data[0][0], 7); // the host's connection
        EXPECT_STREQ(reinterpret_cast<const char*>(data[0].data() + 4), "Host");
        EXPECT_EQ(data[1].size(), size_t{kGameStatePacketSize});
        return data[1][1];
    }
    std::vector<uint8_t> Name(uint8_t id, const char* name) {
        // The packet is zeroed first and the name copied in from byte 4 without a length check, so
        // the name and its closing zero must fit in kJoinNameSize - 4 bytes.
        std::vector<uint8_t> packet(kJoinNameSize, 0);
        packet[0] = MPI_JOIN_NAME;
        packet[1] = id;
        std::strcpy(reinterpret_cast<char*>(packet.data() + 4), name);
        return packet;
    }
    int32_t joiner = platform::kNoSocket;
};

TEST_F(JoinHandshakeAdmission, TheJoinerGetsTheSessionInfoThenItsDataOnReady) {
    Frames frames;
    ASSERT_TRUE(SplitFrames(PeerReceive(joiner), frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), size_t{kSessionInfoSize});
    EXPECT_EQ(frames[0][32], 1); // one connection: the host
    EXPECT_EQ(g_netTransport.joinState, JS_ADMITTED);
    const uint8_t id = ToTheStart();
    EXPECT_NE(id, 0);
    // An accepted name gets no direct answer; what shows it are the join state and the packet
    // queued in the store block.
    EXPECT_TRUE(Say(Name(id, "Visitor")).empty());
    EXPECT_EQ(g_netTransport.joinState, JS_PROTECTED);
    EXPECT_GT(g_storeBlock.offset, kStoreBlockHeader); // MPS_NEW_USER waits in the block
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 1], MPS_NEW_USER);
}

TEST_F(JoinHandshakeAdmission, ANameOrIdThatIsNotTheJoinersIsRefused) {
    struct Case {
        int32_t idOffset; // from the id the joiner was given; -1000: 0
        const char* name;
    };
    // In turn: an id one above the given one, the host's own name with the right id, and id 0. The
    // host answers these with the same text.
    const Case cases[] = {{1, "Visitor"}, {0, "Host"}, {-1000, "Visitor"}};
    for (const Case& c : cases) {
        // A refusal marks the client slot as failed, so each case needs a newly admitted joiner.
        Admit();
        // The session info is read away here; otherwise it would be counted among the frames of
        // the first answer.
        PeerReceive(joiner); // the session info
        const uint8_t given = ToTheStart();
        const auto id = static_cast<uint8_t>(c.idOffset == -1000 ? 0 : given + c.idOffset);
        const Frames refusal = Say(Name(id, c.name));
        ASSERT_EQ(refusal.size(), 1u) << c.name;
        // This frame still has one byte ahead of its packet, so the type is at 1 and the text at
        // 5. The join data above starts with its type at 0.
        EXPECT_EQ(refusal[0][1], MPI_MESSAGE);
        EXPECT_STREQ(reinterpret_cast<const char*>(refusal[0].data() + 5), "Name is already used");
        EXPECT_EQ(g_netClients.slots[0].failed, 1);
        EXPECT_EQ(g_storeBlock.offset, kStoreBlockHeader); // no new user
    }
}

TEST_F(JoinHandshakeAdmission, TheLayoutComesInBlocksOfSixteenThenThePlayersAndTheirRecords) {
    World world;
    g_world = &world;
    // Twenty circles do not fit one block of 16, so the layout takes two "ready" packets: 16
    // records, then 4. Byte 1 holds the count and byte 2 marks the last block.
    g_layout.circleCount = 20;
    for (int32_t i = 0; i < 20; ++i)
        g_layout.circles[static_cast<size_t>(i)].record = {static_cast<int16_t>(i), 0, 0, 4,
                                                           kLayoutCircleIndex,      0};
    Admit();
    PeerReceive(joiner); // the session info
    RaceState& race = g_raceState != nullptr ? *g_raceState : CreateRaceState();
    for (uint8_t id = 1; id <= 9; ++id) {
        PlayerJoinInfo join;
        join.playerId = id;
        join.connectionIndex = id; // one each: a connection has few local players
        ASSERT_NE(race.AddPlayer(join), nullptr);
    }

    Frames data = Say({MPI_JOIN_READY, 0, 0, 0});
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].size(), kLayoutChunkPacketSize);
    EXPECT_EQ(data[0][0], MPS_LAYOUT_CHUNK);
    EXPECT_EQ(data[0][1], 16);
    EXPECT_EQ(data[0][2], 0);
    data = Say({MPI_JOIN_READY, 0, 0, 0});
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0][1], 4);
    EXPECT_EQ(data[0][2], 1); // the last block
    // Records start at byte 4. The fourth one of the second block is circle 16 + 3 = 19, whose x
    // was set to its index.
    EXPECT_EQ(LayoutObject::Unpack(data[0].data() + 4 + 3 * kLayoutRecordSize).x, 19);

    for (uint8_t id = 1; id <= 9; ++id) {
        // Each "ready" brings one player. More frames may follow the join, but no damage, as these
        // players were added without cars.
        data = Say({MPI_JOIN_READY, 0, 0, 0});
        ASSERT_GE(data.size(), 1u);
        EXPECT_EQ(data[0][0], MPS_PLAYER_JOIN);
        for (const auto& frame : data) EXPECT_NE(frame[0], MPS_CAR_DAMAGE) << int(frame[0]); // no car
    }
    data = Say({MPI_JOIN_READY, 0, 0, 0});
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data[0][0], 7);
    // Byte 1 is the index of the first record in the packet: 0 for the first eight players, 8 for
    // the ninth.
    EXPECT_EQ(data[1][0], MPI_RESYNC); // nine players' records: two packets
    EXPECT_EQ(data[1][1], 0);
    EXPECT_EQ(data[2][1], 8);
    EXPECT_EQ(data[3][0], 19);

    // These globals outlive the test, and g_world points at a local, so it must be cleared before
    // the return.
    DeleteRaceState();
    g_layout = {};
    g_world = nullptr;
}

} // namespace
} // namespace qv
