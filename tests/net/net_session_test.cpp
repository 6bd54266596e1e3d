/*
 * Runs the host and guest sides of a session over the fixture's in-memory network, with the test
 * playing the remote machine. A test starts a session, connects peers or opens a UDP socket of its
 * own, moves nowMs by hand where time matters, and calls Poll to run one frame of the main thread;
 * it then checks slots, message lines and the bytes that came back. Some tests set join states
 * directly instead of sending a join request. The connect tests start threads, so they wait on the
 * connect slot before they look at results.
 */
#include "core/message_lines.h"
#include "net/join_requests.h"
#include "net/net_session.h"
#include "net/tcp_link.h"
#include "tests/support/net_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace qv {
namespace {

using platform::kLoopbackAddress;
using platform::NetEndpoint;
using platform::NetError;

int32_t g_frames = 0;
std::vector<int32_t> g_joinerKeys;

void CountFrame(int32_t, int32_t, const uint8_t*) { ++g_frames; }
void RecordJoiner(int32_t key, int32_t, const uint8_t*) { g_joinerKeys.push_back(key); }

bool g_handshakeSent = false;
// Goes into the sendJoinHandshake hook. The real request is still sent, so a test can read it at
// the listener, while the flag tells whether the main thread has reached this step.
bool SendHandshake(int32_t kind) {
    g_handshakeSent = SendJoinRequestOfKind(kind);
    return g_handshakeSent;
}

class NetSession : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        g_frames = 0;
        g_joinerKeys.clear();
    }

    void StartHost() { ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0")); }
    // One frame of the main thread, TCP first and then UDP. Guest sessions run it too, since it
    // also completes a connect slot.
    void Poll() {
        PollHostSockets(CountFrame, RecordJoiner);
        PollUdp();
    }
    // A receive result of 0 is the peer's orderly close; an open link with nothing to read gives
    // another value. The call takes a byte if one is waiting, so read expected frames with
    // PeerReceive first.
    bool PeerClosed(int32_t socket) {
        uint8_t byte;
        NetError error;
        return net.Receive(socket, &byte, 1, error) == 0;
    }
    // A guest session whose connect thread has linked to a listener
    // (returned) and waits for the main thread to send the join request.
    int32_t StartGuestConnect(int32_t kind) {
        NetEndpoint hostEnd;
        NetError error;
        // Port 0 makes the listener take a free port, which comes back in hostEnd and is where the
        // connect below must go. The caller closes the returned listener.
        const int32_t listener = net.Listen({kLoopbackAddress, 0}, hostEnd, error);
        EXPECT_TRUE(StartNetSession(false, "", ""));
        g_netHooks.sendJoinHandshake = SendHandshake;
        g_handshakeSent = false;
        slot = FindFreeConnectSlot();
        EXPECT_TRUE(StartClientConnect(slot, "127.0.0.1", std::to_string(hostEnd.port).c_str(), 0, true, kind));
        WaitForConnect(slot);
        return listener;
    }
    int32_t slot = -1;

    // Waits (yielding, no sleep) until the connect thread of a slot is done with its part.
    static void WaitForConnect(int32_t slot) {
        // Both conditions are needed: a connect that works moves progress on, and one that fails
        // frees its slot.
        while (ReadConnectSlot(slot).run == CONNECT_RUNNING && ReadConnectSlot(slot).progress == CONNECT_CONNECTING)
            std::this_thread::yield();
    }
};

TEST_F(NetSession, PortZeroLetsTheSystemPickOnePortForTcpAndUdp) {
    // The first pick's UDP port is taken: the host picks again.
    NetEndpoint bound;
    NetError error;
    // Only the UDP side of 40000 is held. TCP and UDP have separate port spaces, so a host that
    // looked at its TCP listener alone would settle on 40000.
    const int32_t squatter = net.OpenUdp({kLoopbackAddress, 40000}, bound, error);
    StartHost();
    EXPECT_NE(HostPort(), 0);
    EXPECT_NE(HostPort(), 40000);
    EXPECT_NE(folder.Read("deb.log").find("host : listening on 127.0.0.1:" + std::to_string(HostPort()) + "\n"),
              std::string::npos);
    // An empty datagram is enough: delivery needs a UDP socket at HostPort(), which shows that
    // both protocols share the number.
    EXPECT_TRUE(net.InjectDatagram({kLoopbackAddress, HostPort()}, {kLoopbackAddress, 1}, {}));
    // Closed first, so that the count of 0 below speaks for the session's own sockets.
    net.Close(squatter);
    StopNetSession();
    EXPECT_EQ(HostPort(), 0);
    EXPECT_EQ(net.OpenSocketCount(), 0);
}

TEST_F(NetSession, AtMostEightAcceptsAFrameAnd55LinksInAll) {
    StartHost();
    std::vector<int32_t> peers;
    for (int i = 0; i < 10; ++i) peers.push_back(ConnectPeer());
    Poll();
    EXPECT_EQ(g_netClients.joiners, 8);
    Poll();
    EXPECT_EQ(g_netClients.joiners, 10);
    for (int i = 0; i < 46; ++i) peers.push_back(ConnectPeer());
    // The 46 new connections need six polls, five of eight and one of six; the seventh is spare.
    // With the ten from before, 56 peers compete for 55 places.
    for (int i = 0; i < 7; ++i) Poll();
    EXPECT_EQ(g_netClients.joiners, 55);
    EXPECT_EQ(CountLines("Too many clients"), 1);
    // The 56th peer is the one turned away, while peers[54], the 55th, keeps its link.
    EXPECT_TRUE(PeerClosed(peers.back()));
    EXPECT_FALSE(PeerClosed(peers[54]));
}

TEST_F(NetSession, OneReceiveOf2048BytesPerLinkAndFrame) {
    StartHost();
    const int32_t peer = EstablishPeer(1);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 12; ++i) {
        // A frame is a length byte of 250 and 250 payload bytes, so the twelve make 12 x 251 =
        // 3012 bytes, more than one receive takes.
        bytes.push_back(250);
        bytes.insert(bytes.end(), 250, static_cast<uint8_t>(i));
    }
    PeerSend(peer, bytes);
    Poll();
    EXPECT_EQ(g_frames, 8); // 8 x 251 bytes fit in 2048
    // The first receive ended 40 bytes into the ninth frame (2048 - 2008). Those must be kept:
    // with the other 964 bytes they make 1004, exactly the last four frames.
    Poll();
    EXPECT_EQ(g_frames, 12);
}

TEST_F(NetSession, JoinersTimeOutByTheirState) {
    StartHost();
    const int32_t silent = ConnectPeer();
    const int32_t refused = ConnectPeer();
    Poll();
    ASSERT_EQ(g_netClients.joiners, 2);
    // Joiner slots follow the order of connecting, so slot 1 is the refused peer.
    RejectJoiner(JoinerSlot(1), "Host is full");
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(SplitFrames(PeerReceive(refused), frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 32u);
    EXPECT_STREQ(reinterpret_cast<const char*>(frames[0].data()), "Host is full");
    nowMs += 2000;
    Poll();
    EXPECT_EQ(g_netClients.joiners, 2); // not more than 2000 ms yet
    nowMs += 1;
    Poll();
    EXPECT_EQ(g_netClients.joiners, 1);
    EXPECT_TRUE(PeerClosed(refused));
    // 2000 + 1 + 4000 = 6001 ms since the silent joiner connected. It outlived the 2001 ms that
    // ended the refused one, so the limit depends on the joiner's state.
    nowMs += 4000;
    Poll();
    EXPECT_EQ(g_netClients.joiners, 0);
    EXPECT_EQ(CountLines("New guest timed out"), 1);
    EXPECT_TRUE(PeerClosed(silent));
}

// A probe only asks for the check packet; the endpoint that sends the check
// packet's challenge from the joiner's address is bound, once, and answered.
TEST_F(NetSession, AProbeAsksForTheCheckPacketAndOnlyItsChallengeBindsTheEndpoint) {
    StartHost();
    const uint32_t guestAddress = 0x0A000002; // 10.0.0.2
    const int32_t peer = ConnectPeer(guestAddress);
    Poll();
    // Sets the joiner and the host to waiting for a UDP probe by hand, so that the test needs no
    // join request.
    JoinerSlot(0).udpState = 1;
    g_netTransport.joinState = JS_WAIT_UDP;
    g_hostCheckValues = {0x12345, 0x40, true};
    NetEndpoint guestUdp;
    NetError error;
    const int32_t udp = net.OpenUdp({guestAddress, 0}, guestUdp, error);
    const NetEndpoint host{kLoopbackAddress, HostPort()};
    const std::vector<uint8_t> probe = {'Q', 'V', 'R', 0};

    // A probe from another address is ignored.
    net.InjectDatagram(host, {0x0A000003, guestUdp.port}, probe);
    Poll();
    EXPECT_EQ(JoinerSlot(0).udpState, 1);
    EXPECT_TRUE(PeerReceive(peer).empty());

    net.SendTo(udp, host, probe.data(), 4, error);
    Poll();
    EXPECT_EQ(JoinerSlot(0).udpState, 2);
    EXPECT_EQ(JoinerSlot(0).udpAddress, NetEndpoint{}); // a probe binds nothing
    EXPECT_EQ(net.Pending(udp), 0u);                    // and is not answered
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(SplitFrames(PeerReceive(peer), frames));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 16u);
    // Words go out low byte first: the check value 0x12345 becomes 45 23 01 00 and 0x40 becomes 40
    // 00 00 00. The challenge fills the last four of the 16 bytes.
    const uint8_t head[] = {0x45, 0x23, 0x01, 0, 0x40, 0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(std::memcmp(frames[0].data(), head, sizeof head), 0);
    std::vector<uint8_t> challenge(frames[0].begin() + 12, frames[0].end());
    EXPECT_EQ(challenge[0] | challenge[1] << 8 | challenge[2] << 16 | challenge[3] << 24,
              static_cast<int>(JoinerSlot(0).challenge));

    // Another probe brings no second check packet; a wrong word and the
    // challenge from another address bind nothing.
    net.SendTo(udp, host, probe.data(), 4, error);
    std::vector<uint8_t> wrong = challenge;
    // Flipping one bit gives a word that differs from the challenge whatever its value is.
    wrong[0] ^= 1;
    net.SendTo(udp, host, wrong.data(), 4, error);
    net.InjectDatagram(host, {0x0A000003, guestUdp.port}, challenge);
    Poll();
    EXPECT_TRUE(PeerReceive(peer).empty());
    EXPECT_EQ(JoinerSlot(0).udpAddress, NetEndpoint{});
    EXPECT_EQ(net.Pending(udp), 0u);

    net.SendTo(udp, host, challenge.data(), 4, error);
    Poll();
    EXPECT_EQ(JoinerSlot(0).udpAddress, guestUdp);
    uint8_t answer[8];
    NetEndpoint from;
    // Four bytes: the three letters and the zero that ends the literal, which memcmp therefore
    // covers too.
    ASSERT_EQ(net.ReceiveFrom(udp, from, answer, sizeof answer, error), 4);
    EXPECT_EQ(std::memcmp(answer, "QVR", 4), 0);
    EXPECT_EQ(from.port, HostPort());

    // The challenge from another port of the same address moves nothing.
    net.InjectDatagram(host, {guestAddress, static_cast<uint16_t>(guestUdp.port + 1)}, challenge);
    Poll();
    EXPECT_EQ(JoinerSlot(0).udpAddress, guestUdp);
}

TEST_F(NetSession, AJoinerWithoutAProbeIsRefusedAfterSixSeconds) {
    StartHost();
    const int32_t peer = ConnectPeer();
    Poll();
    JoinerSlot(0).udpState = 1;
    g_netTransport.joinState = JS_WAIT_UDP;
    // Past the six seconds by 1 ms. The refusal goes out on the link and the joiner keeps its slot
    // for now, in state 2.
    nowMs += 6001;
    Poll();
    EXPECT_EQ(CountLines("Did not receive UDP packet from new guest"), 1);
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(SplitFrames(PeerReceive(peer), frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(frames[0].data()), "Host did not receive UDP packet");
    EXPECT_EQ(JoinerSlot(0).joinerState, 2);
}

// The guest sends its check packet's challenge every 200 ms until the host
// answers from its own endpoint, then every 2 s to keep the path open.
TEST_F(NetSession, TheGuestRepeatsItsChallengeUntilAnsweredThenKeepsThePathOpen) {
    NetEndpoint hostEnd;
    NetError error;
    // A bare UDP socket plays the host, so the test decides when an answer comes.
    const int32_t hostUdp = net.OpenUdp({kLoopbackAddress, 0}, hostEnd, error);
    ASSERT_TRUE(StartNetSession(false, "", ""));
    ASSERT_TRUE(UdpConnect("127.0.0.1", std::to_string(hostEnd.port).c_str()));
    Poll();
    EXPECT_EQ(net.Pending(hostUdp), 0u); // no challenge yet: nothing to send
    // Set by hand in place of the check packet that would bring it.
    g_guestUdp.challenge = 0x04030201;
    NetEndpoint guestEnd;
    // Empties the socket, so each call reports what came since the last one. It also leaves the
    // guest's endpoint in guestEnd, which the answers below need as their target.
    auto received = [&] {
        std::vector<uint32_t> words;
        uint8_t got[8];
        while (net.Pending(hostUdp) > 0)
            if (net.ReceiveFrom(hostUdp, guestEnd, got, sizeof got, error) == 4)
                words.push_back(got[0] | got[1] << 8 | got[2] << 16 | static_cast<uint32_t>(got[3]) << 24);
        return words;
    };
    Poll();
    EXPECT_EQ(received(), std::vector<uint32_t>{0x04030201});
    // The interval must be exceeded: at exactly 200 ms nothing goes out, at 201 ms the challenge
    // is repeated.
    nowMs += 200;
    Poll();
    EXPECT_TRUE(received().empty());
    nowMs += 1;
    Poll();
    EXPECT_EQ(received().size(), 1u);

    // An answer from elsewhere does not count; the host's own does.
    const std::vector<uint8_t> qvr = {'Q', 'V', 'R', 0};
    net.InjectDatagram(guestEnd, {kLoopbackAddress, 1234}, qvr);
    Poll();
    EXPECT_FALSE(g_guestUdp.answered);
    net.SendTo(hostUdp, guestEnd, qvr.data(), 4, error);
    Poll();
    EXPECT_TRUE(g_guestUdp.answered);
    received();
    nowMs += 1000;
    Poll();
    EXPECT_TRUE(received().empty()); // answered: every 2 s now
    // 1000 + 1001 = 2001 ms since the last challenge, just past the longer interval.
    nowMs += 1001;
    Poll();
    EXPECT_EQ(received().size(), 1u);
    net.Close(hostUdp);
}

TEST_F(NetSession, AConnectThreadAddsTheLinkAndTheMainThreadSendsTheRequest) {
    const int32_t listener = StartGuestConnect(5);
    ASSERT_EQ(slot, 0);
    NetError error;
    EXPECT_EQ(ReadConnectSlot(slot).progress, CONNECT_CONNECTED);
    EXPECT_FALSE(g_handshakeSent); // not from the thread
    // This poll does the main thread's part: it sends the request, moves the slot to
    // CONNECT_LINK_ADDED and frees it.
    Poll();
    EXPECT_TRUE(g_handshakeSent);
    EXPECT_EQ(ReadConnectSlot(slot).progress, CONNECT_LINK_ADDED);
    EXPECT_EQ(ReadConnectSlot(slot).run, CONNECT_FREE);
    EXPECT_EQ(g_netClients.established, 1);
    EXPECT_EQ(g_netClients.slots[0].sendEnabled, 0); // only around each handshake send
    NetEndpoint from;
    // The listener accepts only here, after the guest already counted as connected: a connect
    // completes without waiting for Accept.
    const int32_t accepted = net.Accept(listener, from, error);
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(SplitFrames(PeerReceive(accepted), frames));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 52u); // the join request by local address
    // Byte 5 of the request carries the kind given to StartGuestConnect.
    EXPECT_EQ(frames[0][5], 5);
    net.Close(accepted);
    net.Close(listener);
}

TEST_F(NetSession, AnAbandonedConnectLeavesNoLink) {
    const int32_t listener = StartGuestConnect(5);
    // The cancel falls between the thread's connect and the poll that would use it. That poll must
    // add no link, send nothing and free the slot with CONNECT_OK, since giving up is not a
    // failure.
    CancelConnectSlot(slot);
    Poll();
    EXPECT_FALSE(g_handshakeSent);
    EXPECT_EQ(g_netClients.established, 0);
    EXPECT_EQ(ReadConnectSlot(slot).run, CONNECT_FREE);
    EXPECT_EQ(ReadConnectSlot(slot).error, CONNECT_OK);
    net.Close(listener);
}

TEST_F(NetSession, FailedConnectsReportTheirReason) {
    ASSERT_TRUE(StartNetSession(false, "", ""));
    struct Case {
        const char* address;
        bool hold;
        uint8_t error;
        const char* text;
    };
    const Case cases[] = {
        {"127.0.0.1", false, CONNECT_FAILED, "ClientConnect : connect failed"},        // refused
        {"127.0.0.1", true, CONNECT_FAILED, "ClientConnect : connect failed"},         // never answered: 80 slices
        {"host.example", false, CONNECT_CANNOT_RESOLVE, "ClientConnect : Cannot resolve address"},
    };
    for (const Case& c : cases) {
        // Two cases expect the same text, so lines left from the case before would spoil the count
        // of one.
        ClearMessageLines();
        net.HoldConnects(c.hold);
        const int32_t slot = FindFreeConnectSlot();
        ASSERT_GE(slot, 0);
        // No Poll follows: a failing thread frees its slot itself, and the error stays readable
        // there for ReportClientConnectError to turn into a message.
        StartClientConnect(slot, c.address, "63392", 0, false, 0);
        while (ReadConnectSlot(slot).run != CONNECT_FREE) std::this_thread::yield();
        EXPECT_EQ(ReadConnectSlot(slot).error, c.error) << c.address;
        ReportClientConnectError(slot);
        EXPECT_EQ(CountLines(c.text), 1) << c.address;
        EXPECT_EQ(g_netClients.established, 0);
    }
    net.HoldConnects(false);
}

} // namespace
} // namespace qv
