// A guest's join against a scripted host on the in-memory network.
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "net/car_data_checks.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/join_guest.h"
#include "net/join_handshake.h"
#include "net/master_link.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/skin_stage.h"
#include "net/store_ring.h"
#include "net/wire_bytes.h"
#include "race/race_state.h"
#include "tests/support/net_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using platform::kLoopbackAddress;
using platform::NetEndpoint;
using platform::NetError;
using Frames = std::vector<std::vector<uint8_t>>;

using test::Framed;

// Builds the 44-byte track packet with the name at byte 12. At most 31 characters are copied,
// which leaves byte 43 as the terminating zero even for a longer name.
std::vector<uint8_t> TrackPacket(const char* track) {
    std::vector<uint8_t> packet(44, 0);
    std::strncpy(reinterpret_cast<char*>(packet.data() + 12), track, 31);
    return packet;
}

// Builds the 16-byte check packet: the local mark at byte 8 and the challenge at byte 12. The
// guest ends the join when the mark is 0.
std::vector<uint8_t> CheckPacket(uint32_t challenge, uint8_t local = 1) {
    std::vector<uint8_t> packet(16, 0);
    PutU32(packet.data(), 0xFFFFF);
    packet[8] = local;
    PutU32(packet.data() + 12, challenge);
    return packet;
}

// The test plays the host by hand while the guest's real join code runs one step per RunJoinFrame.
// Time is the fixture's nowMs, so waits pass without delay. A host link exists once Connect has
// run; before that, ToGuest and FromGuest have no peer to work with.
class JoinHandshakeGuest : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        // The guest's world is taken as the host's track, loaded: no track loads here.
        programHooks = g_joinGuestHooks;
        // Emptied after the program's hooks are saved, so the join calls none of them; TearDown
        // puts the saved ones back.
        g_joinGuestHooks = {};
        std::strcpy(g_settings.plyName, "Runner");
        g_multiplayer = {};
        g_gameClock = {};
        NetError error;
        NetEndpoint bound;
        // Port 0 lets the network pick a free one, and the join is then given the port it chose.
        listener = net.Listen({kLoopbackAddress, 0}, bound, error);
        port = std::to_string(bound.port);
        NetEndpoint udpBound;
        // UDP is opened on the same number as the TCP listener, because the guest sends its probe
        // to the port it joined.
        hostUdp = net.OpenUdp({kLoopbackAddress, bound.port}, udpBound, error);
    }
    void TearDown() override {
        g_joinGuestHooks = programHooks;
        g_multiplayer = {};
        g_gameClock = {};
        ResetNetGame(0, 0);
        net.Close(listener);
        net.Close(hostUdp);
        MemoryNetTest::TearDown();
    }
    // Runs the join until the host has the guest's link and its join request.
    void Connect() {
        ASSERT_TRUE(StartJoin("127.0.0.1", port.c_str(), password, JOIN_MODE_HOST));
        // Also stops when the join ends by itself, so that a failure shows at the assertion below
        // and not as an endless wait.
        SpinUntil([] { return g_joinProgress.state == 11 || g_joinProgress.outcome != JOIN_RUNNING; },
                  [] { RunJoinFrame(); });
        ASSERT_EQ(g_joinProgress.state, 11);
        NetError error;
        NetEndpoint from;
        // The link is already waiting at the listener when the join reaches state 11, where it
        // expects the host's track packet.
        host = net.Accept(listener, from, error);
        // Takes the join request out of the stream, so the first FromGuest in a test returns what
        // the guest sends next.
        const Frames request = FromGuest();
        ASSERT_EQ(request.size(), 1u);
        EXPECT_EQ(request[0].size(), 52u);
        EXPECT_EQ(request[0][5], 5); // by local address
    }
    // Sends one framed reply and gives the join one frame to act on it. Some steps send their own
    // packet a frame later, which is why tests often add another RunJoinFrame.
    void ToGuest(const std::vector<uint8_t>& payload) {
        PeerSend(host, Framed(payload));
        RunJoinFrame();
    }
    // Returns what has arrived since the last call and does not advance the join, so the caller
    // must run the frames first.
    Frames FromGuest() {
        Frames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(host), frames));
        return frames;
    }
    // Drains the host's UDP socket, one entry per datagram. A result of 0 would be an empty
    // datagram and is kept; a negative one ends the loop.
    std::vector<std::vector<uint8_t>> Probes() {
        std::vector<std::vector<uint8_t>> probes;
        NetError error;
        NetEndpoint from;
        uint8_t buffer[64];
        for (int32_t n; (n = net.ReceiveFrom(hostUdp, from, buffer, sizeof buffer, error)) >= 0;)
            probes.emplace_back(buffer, buffer + n);
        return probes;
    }
    JoinGuestHooks programHooks;
    int32_t listener = platform::kNoSocket;
    int32_t hostUdp = platform::kNoSocket;
    // The host's end of the guest's link, replaced by each Connect. A test that joins more than
    // once closes the old one first.
    int32_t host = platform::kNoSocket;
    std::string port;
    // Handed over in Connect, so a test that wants a password must set it before that call.
    std::string password;
};

// Walks the whole join in order. Until the session info, a reply is known by its length: 44 bytes
// for the track, 2 for OK or queue, 16 for the check, 68 for the info. From "ready" on, frames
// carry a channel byte or a packet type first, so the order of the steps matters.
TEST_F(JoinHandshakeGuest, AJoinGoesFromConnectToReady) {
    Connect();
    ToGuest(TrackPacket("BL1"));
    RunJoinFrame(); // the welcome pause is over: ask for the OK
    Frames frames = FromGuest();
    ASSERT_EQ(frames.size(), 1u);
    // The request for the OK is shorter than the 52-byte join request, with its kind again at byte
    // 5.
    EXPECT_EQ(frames[0].size(), 20u);
    EXPECT_EQ(frames[0][5], 0);

    // The second byte is the place in the queue; the same two bytes with 0 there are the OK sent
    // further down.
    ToGuest({0, 2}); // queued second
    EXPECT_STREQ(g_joinProgress.status, "Queue position : 2");
    // Stops 1 ms short of the 3 seconds, where nothing may be sent; the next step of 2 ms goes
    // just past it.
    nowMs += 2999;
    RunJoinFrame();
    EXPECT_TRUE(FromGuest().empty());
    nowMs += 2;
    RunJoinFrame(); // asked again every 3 s
    EXPECT_EQ(FromGuest().size(), 1u);

    ToGuest({0, 0});
    RunJoinFrame(); // the UDP probe
    EXPECT_EQ(Probes(), (std::vector<std::vector<uint8_t>>{{'Q', 'V', 'R', 0}}));
    // The probes are timed from the first one: at 150 ms there is none, and at 210 ms the wait of
    // 200 ms is over.
    nowMs += 150;
    RunJoinFrame();
    EXPECT_TRUE(Probes().empty());
    nowMs += 60;
    RunJoinFrame(); // no answer: again after 200 ms
    EXPECT_EQ(Probes().size(), 1u);

    ToGuest(CheckPacket(0x1234));
    frames = FromGuest();
    ASSERT_EQ(frames.size(), 1u);
    std::array<uint32_t, 3> words;
    // Works out the expected answer from the same challenge. The guest's reply holds the words in
    // order, so the first is at byte 0 and the third at byte 8.
    ComputeCarDataChecks(0x1234, words);
    EXPECT_EQ(GetU32(frames[0].data()), words[0]);
    EXPECT_EQ(GetU32(frames[0].data() + 8), words[2]);

    // The session info has the host's name at byte 0 and the track's at byte 36, here the same
    // track as in the first packet.
    std::vector<uint8_t> info(68, 0);
    std::strcpy(reinterpret_cast<char*>(info.data()), "The Host");
    info[32] = 1;
    std::strcpy(reinterpret_cast<char*>(info.data() + 36), "BL1");
    ToGuest(info);
    RunJoinFrame(); // ready for the join data
    EXPECT_EQ(FromGuest(), (Frames{{1, 22, 0, 0, 0}}));
    EXPECT_STREQ(g_multiplayer.joinedHostName, "The Host");

    std::vector<uint8_t> hostConn(60, 0);
    // Type 7 describes a connection, with the name at byte 4. Byte 1 stays 0, so the id the guest
    // gets below is different.
    hostConn[0] = 7;
    std::strcpy(reinterpret_cast<char*>(hostConn.data() + 4), "Host");
    ToGuest(hostConn);
    std::vector<uint8_t> start(72, 0);
    // Type 19 is the start. Its byte 1 is the id given to the guest, which comes back in the
    // guest's name packet.
    start[0] = 19;
    start[1] = 5;
    ToGuest(start);
    frames = FromGuest();
    // The scripted host has not answered a UDP probe, which is why a second frame follows the
    // name.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][1], 24); // its name with the id it was given
    EXPECT_EQ(frames[0][2], 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(frames[0].data() + 5), "Runner");
    EXPECT_EQ(frames[1], (std::vector<uint8_t>{1, 44, 0, 0, 0})); // no UDP answer: positions over TCP
    EXPECT_EQ(g_connections.count, 2);
    // Looked up through ownIndex, because the id 5 is not a position in the table, which has just
    // two entries.
    EXPECT_EQ(g_connections.connections[static_cast<size_t>(g_connections.ownIndex)].id, 5);

    // After the channel byte and a four-byte header comes the frame number, low byte first: F4 01
    // is 0x01F4, or 500.
    ToGuest({1, 34, 0, 0, 0, 0xF4, 1, 0, 0, 0, 0, 0, 0}); // the clock: frame 500
    EXPECT_EQ(g_netFrames.processedFrame, 500u);
    // The clock alone does not finish the join; it takes the first store block as well.
    EXPECT_EQ(g_joinProgress.outcome, JOIN_RUNNING);
    // Channel 0 followed by the frame number: F3 01 is 499, the frame before the one the clock has
    // just set.
    ToGuest({0, 0xF3, 1, 0, 0}); // the host's empty block of frame 499
    EXPECT_EQ(g_joinProgress.outcome, JOIN_READY);
    EXPECT_NE(folder.Read("deb.log").find("Ready..."), std::string::npos);
}

// Each reply arrives at the first wait, where the track packet is due. The OK and the session info
// are well formed but come too early, and 30 bytes is not the length of any reply.
TEST_F(JoinHandshakeGuest, RepliesThatEndTheJoin) {
    struct Case {
        std::vector<uint8_t> reply;
        const char* text;
    };
    std::vector<uint8_t> refusal(32, 0);
    std::strcpy(reinterpret_cast<char*>(refusal.data()), "Wrong password");
    const Case cases[] = {
        {refusal, "Wrong password"},
        {{1, 0, 0, 0}, "Private host requires password"}, // a password challenge, none set
        {{0, 0}, "Unexpected OK packet"},
        {std::vector<uint8_t>(68, 0), "Unexpected guest packet"},
        {std::vector<uint8_t>(30, 0), "Unexpected size packet"},
    };
    for (const Case& c : cases) {
        // The old lines have to go before each round, because the count below must be exactly 1.
        ClearMessageLines();
        Connect();
        ToGuest(c.reply);
        EXPECT_EQ(g_joinProgress.outcome, JOIN_FAILED) << c.text;
        EXPECT_EQ(CountLines(c.text), 1) << c.text;
        // A failed join also stops the transport, which lets the next round call Connect again.
        EXPECT_FALSE(g_netTransport.started);
        net.Close(host);
    }
}

TEST_F(JoinHandshakeGuest, APasswordChallengeIsAnsweredWithTheKeyedHash) {
    // Set before Connect, which passes it on to StartJoin; the same kind of challenge without a
    // password ends the join in the test above.
    password = "secret";
    Connect();
    ToGuest({3, 0, 0, 0}); // the challenge 3, the password flag set
    const Frames frames = FromGuest();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][5], 3);
    // Checks that the hash field is filled, without fixing its value here.
    EXPECT_NE(GetU32(frames[0].data() + 8), 0u);
    // The password must not appear in the log in clear text.
    EXPECT_EQ(folder.Read("deb.log").find("secret"), std::string::npos);
}

TEST_F(JoinHandshakeGuest, ACheckPacketWithoutTheLocalMarkEndsTheJoin) {
    Connect();
    ToGuest(TrackPacket("BL1"));
    RunJoinFrame();
    ToGuest({0, 0});
    RunJoinFrame();
    // The same point as in the full join, where the mark is 1 and the guest answers with its check
    // words; here it is 0.
    ToGuest(CheckPacket(9, 0));
    RunJoinFrame();
    EXPECT_EQ(g_joinProgress.outcome, JOIN_FAILED);
    EXPECT_EQ(CountLines("Unexpected server packet"), 1);
}

TEST_F(JoinHandshakeGuest, EveryWaitEndsAfterEightSeconds) {
    Connect();
    // One millisecond past the limit, with the host silent since the request, so the line names
    // the track info as the thing missed.
    nowMs += 8001;
    RunJoinFrame();
    EXPECT_EQ(g_joinProgress.outcome, JOIN_FAILED);
    EXPECT_EQ(CountLines("Did not receive track info"), 1);
}

TEST_F(JoinHandshakeGuest, WithoutAMasterAJoinByNameEndsAtOnceAndAnAddressMustBeLocal) {
    // With no server name the join fails inside StartMasterJoin, and the frame run afterwards just
    // reports that outcome.
    g_settings.masterServer[0] = 0;
    EXPECT_FALSE(StartMasterJoin(JOIN_MODE_USER, "Someone"));
    EXPECT_EQ(RunJoinFrame(), JOIN_FAILED);
    EXPECT_EQ(CountLines("Could not resolve address of master server"), 1);
    // A public address is refused at the start, before any link is tried.
    EXPECT_FALSE(StartJoin("8.8.8.8", "63392", "", JOIN_MODE_HOST));
    EXPECT_EQ(CountLines("You must enter a valid local network IP address"), 1);
}

// A join by name or a user search against a scripted master.
class JoinThroughMaster : public JoinHandshakeGuest {
protected:
    void SetUp() override {
        JoinHandshakeGuest::SetUp();
        NetEndpoint bound;
        NetError error;
        // A second listener, apart from the host's, so a test can tell whether the guest has moved
        // on from the master to the host.
        masterListener = net.Listen({kLoopbackAddress, 0}, bound, error);
        std::strcpy(g_settings.masterServer, "127.0.0.1");
        g_settings.masterPort = bound.port;
        std::strcpy(g_settings.onlineName, "Runner");
    }
    void TearDown() override {
        // The link's thread is joined first, so that it is finished before the link and the
        // sockets are closed.
        JoinMasterLinkThread();
        CloseMasterLink();
        net.Close(masterListener);
        // Tests that close the master's end themselves set it to kNoSocket, which avoids closing
        // it twice.
        if (master != platform::kNoSocket) net.Close(master);
        g_settings.masterServer[0] = 0;
        g_settings.onlineName[0] = 0;
        JoinHandshakeGuest::TearDown();
    }
    // The master takes the link and the login, and answers.
    std::vector<uint8_t> MasterAnswers(const std::vector<uint8_t>& answer) {
        NetEndpoint from;
        NetError error;
        SpinUntil([&] { return master != platform::kNoSocket; },
                  [&] { RunJoinFrame(); master = net.Accept(masterListener, from, error); });
        Frames login;
        SpinUntil([&] { return !login.empty(); }, [&] { RunJoinFrame(); SplitFrames(PeerReceive(master), login); });
        SpinUntil([] { return g_joinProgress.state >= 5; }, [] { RunJoinFrame(); });
        if (!answer.empty()) PeerSend(master, Framed(answer));
        RunJoinFrame();
        return login.empty() ? std::vector<uint8_t>() : login.front();
    }
    int32_t masterListener = platform::kNoSocket;
    int32_t master = platform::kNoSocket;
};

TEST_F(JoinThroughMaster, AJoinByNameConnectsWhereTheMasterSaysWithItsTicket) {
    ASSERT_TRUE(StartMasterJoin(JOIN_MODE_HOST, "BarHidden"));
    std::vector<uint8_t> info(20, 0);
    // The master's 20-byte answer has the port at byte 2 and the address at byte 4, pointing at
    // the fixture's own listener. The ticket follows in three parts at bytes 8, 12 and 14.
    PutU16(info.data() + 2, static_cast<uint16_t>(std::stoi(port)));
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(info.data() + 4, loopback, 4);
    PutU32(info.data() + 8, 4242);
    PutU16(info.data() + 12, 0x1111);
    PutU16(info.data() + 14, 0x2222);
    const std::vector<uint8_t> login = MasterAnswers(info);
    ASSERT_EQ(login.size(), 76u);
    EXPECT_EQ(login[6] & 0x0F, 1); // join by name, the host's name as its data
    EXPECT_STREQ(reinterpret_cast<const char*>(login.data() + 8), "BarHidden");
    SpinUntil([] { return g_joinProgress.state == 11 || g_joinProgress.outcome != JOIN_RUNNING; },
              [] { RunJoinFrame(); });
    ASSERT_EQ(g_joinProgress.state, 11);
    EXPECT_FALSE(g_masterLink.open.load()); // the master's part is over
    NetError error;
    NetEndpoint from;
    // Accepting here shows that the guest really went to the address and port the master gave.
    host = net.Accept(listener, from, error);
    const Frames request = FromGuest();
    ASSERT_EQ(request.size(), 1u);
    ASSERT_EQ(request[0].size(), 20u); // the ticket request, not the join by address
    EXPECT_EQ(request[0][5], 3);
    // The ticket's three parts come back unchanged at bytes 12, 16 and 18, which is how the host
    // can match the guest to the master's answer.
    EXPECT_EQ(GetU32(request[0].data() + 12), 4242u);
    EXPECT_EQ(GetU16(request[0].data() + 16), 0x1111);
    EXPECT_EQ(GetU16(request[0].data() + 18), 0x2222);
}

TEST_F(JoinThroughMaster, WhatTheMasterSaysOrDoesNotSayEndsTheJoin) {
    struct Case {
        const char* what;
        JoinMode mode;
        std::vector<uint8_t> answer; // empty: silence
        const char* shown;
    };
    std::vector<uint8_t> refusal(32, 0);
    // The 14 bytes include the terminating zero. The control character in the middle is shown as
    // '?', as the expected line says.
    std::memcpy(refusal.data(), "No such\x07 host", 14);
    std::vector<uint8_t> userAt(40, 0);
    std::memcpy(userAt.data(), "BarPublic", 9);
    std::vector<uint8_t> badAddress(20, 0); // 0.0.0.0, port 0
    // The length of an answer tells its kind: 32 bytes refuse, 20 give a host, 40 say where a user
    // is. An answer of the wrong kind for the mode ends the join, as does an unknown length of 7.
    const Case cases[] = {
        {"refusal", JOIN_MODE_HOST, refusal, "No such? host"},
        {"a user's host to a join by name", JOIN_MODE_HOST, userAt, "Unexpected reply"},
        {"host info to a user search", JOIN_MODE_USER, std::vector<uint8_t>(20, 0), "Unexpected server packet"},
        {"an address nobody serves", JOIN_MODE_HOST, badAddress, "Unexpected server packet"},
        {"a size of nothing", JOIN_MODE_HOST, std::vector<uint8_t>(7, 1), "Unexpected size packet"},
        {"silence", JOIN_MODE_HOST, {}, "No reply from master server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMessageLines();
        ASSERT_TRUE(StartMasterJoin(c.mode, "Someone"));
        MasterAnswers(c.answer);
        // Time moves on after the login, so it is the wait for the master's answer that runs out,
        // at 20 seconds.
        if (c.answer.empty()) nowMs += 20001;
        SpinUntil([] { return g_joinProgress.outcome != JOIN_RUNNING; }, [] { RunJoinFrame(); });
        EXPECT_EQ(g_joinProgress.outcome, JOIN_FAILED);
        EXPECT_EQ(CountLines(c.shown), 1);
        EXPECT_FALSE(g_masterLink.open.load());
        net.Close(master);
        // Makes the next round wait for a new link in MasterAnswers and keeps TearDown from
        // closing this one again.
        master = platform::kNoSocket;
    }
}

TEST_F(JoinThroughMaster, AUserSearchFindsTheHostOrTellsTheUserWhereHeIs) {
    std::vector<uint8_t> found(40, 0);
    // The trailing control character tests that a host's name is made printable before it reaches
    // the screen: it is expected as '?'.
    std::memcpy(found.data(), "BarPublic\x1b", 10);
    ASSERT_TRUE(StartMasterJoin(JOIN_MODE_USER, "Friend"));
    const std::vector<uint8_t> login = MasterAnswers(found);
    // The low four bits of byte 6 hold the kind of login: 4 for a user search, 1 for a join by
    // name.
    EXPECT_EQ(login[6] & 0x0F, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(login.data() + 8), "Friend");
    EXPECT_EQ(g_joinProgress.outcome, JOIN_USER_FOUND); // the screen asks whether to join there
    EXPECT_STREQ(g_joinProgress.foundHost, "BarPublic?");
    net.Close(master);
    master = platform::kNoSocket;

    // The player's online name is "Runner", so the comparison ignores case. Finding oneself ends
    // the join, with a line that says where.
    ASSERT_TRUE(StartMasterJoin(JOIN_MODE_USER, "runner")); // the user himself
    MasterAnswers(found);
    EXPECT_EQ(g_joinProgress.outcome, JOIN_FAILED);
    EXPECT_EQ(CountLines("User is at BarPublic?"), 1);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

class JoinHandshakeGuestData : public JoinHandshakeGuest {
protected:
    // A join through the handshake up to the session info, its "ready" taken.
    void ToJoinData() {
        Connect();
        ToGuest(TrackPacket("BL1"));
        RunJoinFrame();
        ToGuest({0, 0});
        RunJoinFrame();
        ToGuest(CheckPacket(0x1234));
        std::vector<uint8_t> info(68, 0);
        info[32] = 1;
        std::strcpy(reinterpret_cast<char*>(info.data() + 36), "BL1");
        ToGuest(info);
        RunJoinFrame();
        // Throws away the guest's requests so far, so that a test's next FromGuest holds just the
        // reply to its own packet.
        FromGuest();
        ASSERT_EQ(g_joinProgress.outcome, JOIN_RUNNING);
    }
};

TEST_F(JoinHandshakeGuestData, LayoutBlocksAreAnsweredAndMisshapenJoinDataEndsTheJoin) {
    std::vector<uint8_t> block(132, 0);
    block[0] = 46;
    // Byte 1 is the number of entries in the block, and 16 is the most it may say. The cases below
    // try 0 and 17, one step outside the range on either side.
    block[1] = 16;
    struct Case {
        std::vector<uint8_t> packet;
        const char* text;
    };
    std::vector<uint8_t> empty = block, tooMany = block;
    empty[1] = 0;
    tooMany[1] = 17;
    // These three have a valid type byte but a length that does not suit it, so the guest must
    // refuse them before it reads their contents.
    std::vector<uint8_t> dents(60, 0), records(100, 0), damage(50, 0);
    dents[0] = 58;
    records[0] = 59;
    damage[0] = 2;
    const Case cases[] = {
        {empty, "UNEXPECTED PACKET (46)"}, {tooMany, "UNEXPECTED PACKET (46)"},
        {dents, "UNEXPECTED PACKET (58)"}, {records, "UNEXPECTED PACKET (59)"},
        {damage, "UNEXPECTED PACKET (2)"},
    };
    for (const Case& c : cases) {
        ClearMessageLines();
        // A refused packet ends the join, so each case needs the whole handshake again.
        ToJoinData();
        ToGuest(c.packet);
        EXPECT_EQ(g_joinProgress.outcome, JOIN_FAILED) << c.text;
        EXPECT_EQ(CountLines(c.text), 1) << c.text;
        net.Close(host);
    }

    // The same block with its count of 16 left alone is accepted, and the guest asks for more with
    // the packet it used for "ready".
    ToJoinData();
    ToGuest(block);
    EXPECT_EQ(FromGuest(), (Frames{{1, 22, 0, 0, 0}})); // the next block, please
    EXPECT_EQ(g_joinProgress.outcome, JOIN_RUNNING);
}

// The host streams its own drivers as its local ones, under connection 0, before
// the start that adds the guest's own connection: none of them is the guest's,
// or its "/join" would answer "Driver already in race" with no place on the grid.
class JoinHandshakeGuestRace : public JoinHandshakeGuestData {
protected:
    void SetUp() override {
        JoinHandshakeGuestData::SetUp();
        // The drivers the host sends are added to a race, so one has to exist before the join data
        // arrives.
        CreateRaceState();
    }
    void TearDown() override {
        DeleteRaceState();
        JoinHandshakeGuestData::TearDown();
    }
};

TEST_F(JoinHandshakeGuestRace, TheHostsDriversAreOtherMachinesOnTheGuest) {
    ToJoinData();
    // Kinds as the host sees them, next to what the guest must store: local human becomes remote
    // human, and local AI becomes remote AI.
    const struct {
        uint8_t kind, playerId;
        const char* name;
        uint8_t kindOnGuest;
    } drivers[] = {{PLAYER_LOCAL_HUMAN, 3, "Hal", PLAYER_REMOTE_HUMAN}, {PLAYER_LOCAL_AI, 4, "AI 1", PLAYER_REMOTE_AI}};
    for (const auto& driver : drivers) {
        PlayerJoinInfo join;
        std::strcpy(join.name.data(), driver.name);
        join.kind = driver.kind;
        join.playerId = driver.playerId;
        std::vector<uint8_t> packet(68, 0);
        packet[0] = 4;
        // The join data starts after the four-byte header, so the structure must fit in the
        // remaining 64 bytes.
        std::memcpy(packet.data() + 4, &join, sizeof join);
        ToGuest(packet);
    }
    std::vector<uint8_t> hostConn(60, 0);
    hostConn[0] = 7;
    hostConn[1] = 1;
    std::strcpy(reinterpret_cast<char*>(hostConn.data() + 4), "Hal");
    ToGuest(hostConn);
    std::vector<uint8_t> start(72, 0);
    start[0] = 19;
    start[1] = 5;
    ToGuest(start);
    // The host's connection is entry 0 and the guest's own, added by the start, is entry 1. The
    // drivers came before either of them.
    ASSERT_EQ(g_connections.ownIndex, 1);

    RaceState& race = *g_raceState;
    ASSERT_EQ(race.playerCount, 2);
    for (const auto& driver : drivers) {
        const RacePlayer* player = race.FindPlayerById(driver.playerId);
        ASSERT_NE(player, nullptr) << driver.name;
        EXPECT_EQ(player->join.kind, driver.kindOnGuest) << driver.name;
    }
    // No driver may count as the guest's own, even though the host sent one of them as a local
    // human.
    EXPECT_EQ(race.FindLocalHuman(), nullptr);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// At namespace scope because the hooks below are lambdas without captures and cannot reach the
// fixture's members.
std::vector<std::string> g_joinQueuedSkins;
bool g_joinSkinPending = false;

class JoinHandshakeGuestSkins : public JoinHandshakeGuest {
protected:
    void SetUp() override {
        JoinHandshakeGuest::SetUp();
        savedSkinHooks = g_skinStageHooks;
        g_skinStageHooks = {};
        // Makes every skin look missing, so whether a download starts depends on the host's leave
        // alone.
        g_skinStageHooks.skinFileExists = [](const char*) { return false; };
        // Notes the name and reports the download as accepted. It then stays pending until a test
        // clears the flag, so the test chooses when it ends.
        g_skinStageHooks.queueDownload = [](const char* name, bool) {
            g_joinQueuedSkins.emplace_back(name);
            g_joinSkinPending = true;
            return true;
        };
        g_skinStageHooks.downloadPending = [](const char*) { return g_joinSkinPending; };
        // These outlive a single test, so they are cleared before each one.
        g_joinQueuedSkins.clear();
        g_joinSkinPending = false;
    }
    void TearDown() override {
        g_skinStageHooks = savedSkinHooks;
        ClearSkinStage();
        JoinHandshakeGuest::TearDown();
    }
    // The track packet of a running race (`flags` bit 0), then a skin list of one skin this copy lacks.
    void ToTheSkinStage(uint8_t flags) {
        Connect();
        std::vector<uint8_t> track = TrackPacket("BL1");
        // Bit 0 makes the guest ask for the skin list before its OK. Bit 1 is the host's leave to
        // download missing skins.
        track[0] = flags;
        ToGuest(track);
        ASSERT_EQ(FromGuest(), (Frames{{1, 0, 0, 0}})); // the skin list, please
        std::vector<uint8_t> list(kSkinListSize, 0);
        list[1] = 1;
        list[4] = 1;
        std::strcpy(reinterpret_cast<char*>(list.data() + 8), "FGT_BLUE");
        ToGuest(list);
        // The list has been taken but nothing is queued yet; that happens in the next frame.
        ASSERT_EQ(g_joinProgress.state, 17);
    }
    SkinStageHooks savedSkinHooks;
};

// The join waits for a skin's download, telling the host it is alive, then
// goes on to ask for its OK; without the host's leave the skin is "DEFAULT".
TEST_F(JoinHandshakeGuestSkins, TheJoinWaitsForASkinsDownloadWhenTheHostAllowsIt) {
    ToTheSkinStage(1 | 2);
    RunJoinFrame();
    EXPECT_EQ(g_joinQueuedSkins, (std::vector<std::string>{"FGT_BLUE"}));
    EXPECT_EQ(g_joinProgress.state, 18);
    EXPECT_STREQ(g_joinProgress.status, "Downloading Skin : FGT_BLUE ^8(1/1)");
    // Long enough for the guest to send a sign of life while the download is still pending; the
    // state must not change.
    nowMs += 4001;
    RunJoinFrame();
    Frames frames = FromGuest();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][5], JOINREQ_ALIVE);
    EXPECT_EQ(g_joinProgress.state, 18);

    g_joinSkinPending = false;
    // Leaving the download stage takes more than one frame. Three are run, and exactly one request
    // may come out of them.
    for (int32_t i = 0; i < 3; ++i) RunJoinFrame();
    frames = FromGuest();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), static_cast<size_t>(kTicketRequestSize));
    EXPECT_EQ(frames[0][5], JOINREQ_CONNECT);
    net.Close(host);
    // Ends the first join completely, so the second half can connect anew within the same test.
    StopNetSession();

    // Cleared so that the empty check below speaks for the second join alone.
    g_joinQueuedSkins.clear();
    ToTheSkinStage(1);
    RunJoinFrame();
    EXPECT_TRUE(g_joinQueuedSkins.empty());
    // Without leave the stage replaces the skin's name and passes straight over the waiting state
    // 18 to 19.
    EXPECT_STREQ(g_skinStage.skins[0].name, "DEFAULT");
    EXPECT_EQ(g_joinProgress.state, 19);
}

} // namespace
} // namespace qv
