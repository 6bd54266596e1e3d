/*
 * Checks how length-prefixed frames travel over TCP links, using in-memory sockets whose room and
 * write size the tests control. On the way in, bytes are buffered, cut into frames and handed to
 * Record, which collects them in g_handed. On the way out, frames go straight to the socket, into
 * a batch, or into the link's queue when the socket refuses them. Tests that need a link call
 * MakeLink first, which puts it in slot 0 of g_netClients. The last tests cover how socket errors
 * are named and graded and which payloads a channel accepts.
 */
#include "core/message_lines.h"
#include "net/immediate_packets.h"
#include "net/net_framing.h"
#include "net/net_session.h"
#include "net/socket_errors.h"
#include "net/store_ring.h"
#include "net/tcp_link.h"
#include "tests/support/net_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <vector>

namespace qv {
namespace {

using platform::NetError;

// Record gets no context argument, so what it is handed is collected here. SetUp empties it, and
// so does a test that runs several cases.
std::vector<std::vector<uint8_t>> g_handed;
int32_t g_closeAfter = -1; // the handler fails link 0 after this many packets

// Passed to the framing code as its packet handler. It copies each payload so that the bytes
// outlast the call. The count is compared for equality: the default -1 matches no size, and a
// value of 1 fails the link while the first packet is still being handled.
void Record(int32_t, int32_t size, const uint8_t* payload) {
    g_handed.emplace_back(payload, payload + size);
    if (static_cast<int32_t>(g_handed.size()) == g_closeAfter) FailNetClient(g_netClients.slots[0]);
}

class NetFraming : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        g_handed.clear();
        g_closeAfter = -1;
    }

    // Established link 0 on one end of a memory link; returns the peer's end.
    int32_t MakeLink() {
        NetError error;
        platform::NetEndpoint bound;
        // Port 0 lets the network choose a port, and bound tells which. Connecting before
        // accepting works in one thread because the connection waits at the listener.
        listener = net.Listen({platform::kLoopbackAddress, 0}, bound, error);
        const int32_t peer = net.Connect(bound, error);
        platform::NetEndpoint from;
        const int32_t mine = net.Accept(listener, from, error);
        AcceptNetClient(g_netClients.slots[0], mine, from);
        g_netClients.established = 1;
        return peer;
    }

    void TearDown() override {
        CloseAllNetClients();
        net.Close(listener);
        MemoryNetTest::TearDown();
    }

    // Feeds the bytes into a frame in the given pieces.
    static bool FeedPieces(NetFrame& frame, const std::vector<std::vector<uint8_t>>& pieces) {
        bool closed = false;
        for (const auto& piece : pieces) {
            // Each piece is appended behind the bytes still buffered, as a receive would do it, so
            // count must be right after each feed. The feed stands left of ||, so it runs even
            // when an earlier piece already asked to close.
            std::copy(piece.begin(), piece.end(), frame.buffer.begin() + frame.count);
            closed = FeedNetFrame(frame, 7, static_cast<int32_t>(piece.size()), Record) || closed;
        }
        return closed;
    }

    int32_t listener = platform::kNoSocket;
};

TEST_F(NetFraming, SplitAndJoinedFramesAreHandedWholeAndInOrder) {
    struct Case {
        std::vector<std::vector<uint8_t>> pieces;
        std::vector<std::vector<uint8_t>> expected;
        int32_t left; // bytes still buffered
    };
    // A length byte counts the payload only. {3, 1, 2} promises three bytes and holds two, so
    // nothing is handed out until {3} arrives. {1, 9, 2, 4} hands out {9} and keeps the length 2
    // and the 4, which makes two bytes left.
    const Case cases[] = {
        {{{3, 1, 2}, {3}}, {{1, 2, 3}}, 0},                // half a frame, then the rest
        {{{1, 9, 2, 4, 5}}, {{9}, {4, 5}}, 0},             // two frames in one receive
        {{{1, 9, 2, 4}}, {{9}}, 2},                        // one and a half
        {{{2}, {7}, {8, 1}, {6}}, {{7, 8}, {6}}, 0},       // byte by byte
        {{{255}}, {}, 1},                                  // a length alone
    };
    for (const Case& c : cases) {
        g_handed.clear();
        NetFrame frame;
        EXPECT_FALSE(FeedPieces(frame, c.pieces));
        EXPECT_EQ(g_handed, c.expected);
        EXPECT_EQ(frame.count, c.left);
        EXPECT_EQ(g_frameInDispatch, nullptr);
    }
}

TEST_F(NetFraming, LengthZeroAsksToCloseAfterTheFramesBeforeIt) {
    NetFrame frame;
    // {1, 5} is handed out, the 0 asks to close, and {1, 6} behind it is not handed out.
    EXPECT_TRUE(FeedPieces(frame, {{1, 5, 0, 1, 6}}));
    EXPECT_EQ(g_handed, (std::vector<std::vector<uint8_t>>{{5}}));
}

TEST_F(NetFraming, AHandlerClosingItsLinkStopsTheBuffer) {
    const int32_t peer = MakeLink();
    g_closeAfter = 1;
    // Three frames arrive together. The handler fails the link during the first, so the other two
    // must not be handed out any more.
    PeerSend(peer, {1, 10, 1, 11, 1, 12});
    ReceiveIntoFrame(g_netClients.slots[0], 0, Record);
    EXPECT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_netClients.slots[0].failed, 1);
    EXPECT_EQ(g_netClients.slots[0].socket, platform::kNoSocket);
    EXPECT_EQ(CountLines("Avoiding buffer crash (OK)"), 1);
}

TEST_F(NetFraming, WouldBlockKeepsFramesInOrderAndTheStoreEmptiesWhenTheSocketTakesThem) {
    const int32_t peer = MakeLink();
    // With no room at the peer each send is refused, so the frames go to the link's queue and
    // SendNetFrame returns 0.
    net.SetInboxCapacity(peer, 0);
    for (uint8_t n = 1; n <= 5; ++n) {
        const uint8_t frame[] = {2, NETCH_IMMEDIATE, n};
        EXPECT_EQ(SendNetFrame(0, frame, 3, false), 0);
    }
    EXPECT_EQ(g_netClients.slots[0].sendQueue.count, 5);
    EXPECT_EQ(CountLines("TCP ERROR : WOULDBLOCK"), 1); // the same transient error is shown once
    net.SetInboxCapacity(peer, 65536);
    const uint8_t last[] = {2, NETCH_IMMEDIATE, 6};
    // This send empties the queue before its own frame goes out; sending the new frame first would
    // break the order checked below. It returns 3, the frame with its length byte.
    EXPECT_EQ(SendNetFrame(0, last, 3, false), 3);
    EXPECT_EQ(g_netClients.slots[0].sendQueue.count, 0);
    EXPECT_EQ(CountLines("TCP : Cleared emergency store"), 1);
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(SplitFrames(PeerReceive(peer), frames));
    ASSERT_EQ(frames.size(), 6u);
    for (uint8_t n = 1; n <= 6; ++n) EXPECT_EQ(frames[n - 1], (std::vector<uint8_t>{NETCH_IMMEDIATE, n}));
}

TEST_F(NetFraming, TheLinkClosesWhenTheStoreHeld64Frames) {
    const int32_t peer = MakeLink();
    net.SetInboxCapacity(peer, 0);
    const uint8_t frame[] = {2, NETCH_IMMEDIATE, 1};
    // Exactly 64 waiting frames are still allowed; it is the next one that closes the link.
    for (int32_t n = 1; n <= 64; ++n) SendNetFrame(0, frame, 3, false);
    EXPECT_EQ(g_netClients.slots[0].failed, 0);
    EXPECT_EQ(g_netClients.slots[0].sendQueue.count, 64);
    SendNetFrame(0, frame, 3, false);
    EXPECT_EQ(g_netClients.slots[0].failed, 1);
    EXPECT_EQ(g_netClients.slots[0].sendQueue.count, 65); // kept with the closed link
    EXPECT_EQ(SendNetFrame(0, frame, 3, false), 0);          // a closed link sends nothing
}

TEST_F(NetFraming, ShortWritesLeaveTheStreamWhole) {
    const int32_t peer = MakeLink();
    // The socket takes three bytes at a time, half of a six-byte frame. The rest has to go out
    // before the next frame starts, or the peer would read a length byte in the middle of a frame.
    net.SetSendLimit(g_netClients.slots[0].socket, 3);
    std::vector<uint8_t> expected;
    for (uint8_t n = 1; n <= 4; ++n) {
        const uint8_t frame[] = {5, NETCH_IMMEDIATE, n, n, n, n};
        SendNetFrame(0, frame, 6, false);
        expected.insert(expected.end(), frame, frame + 6);
    }
    net.SetSendLimit(g_netClients.slots[0].socket, 0);
    const uint8_t frame[] = {1, NETCH_POSITIONS};
    SendNetFrame(0, frame, 2, false);
    expected.insert(expected.end(), frame, frame + 2);
    EXPECT_EQ(PeerReceive(peer), expected);
    EXPECT_EQ(g_netClients.slots[0].failed, 0);
}

// A host's pass gathers each link's frames and sends them at once: the peer
// reads the same frames in the same order, however the socket takes them.
TEST_F(NetFraming, ABatchLeavesInOneSendAndThePeerReadsTheSameBytes) {
    const int32_t peer = MakeLink();
    const int32_t mine = g_netClients.slots[0].socket;
    // Three frames make 18 bytes. The socket takes 10, the first frame and four bytes of the
    // second, so two bytes of the second and all of the third wait as two queue entries.
    net.SetSendLimit(mine, 10);
    std::vector<uint8_t> expected;
    OpenNetSendBatch();
    for (uint8_t n = 1; n <= 3; ++n) {
        const uint8_t frame[] = {5, NETCH_IMMEDIATE, n, n, n, n};
        // Within a batch the full size is returned although nothing has left yet.
        EXPECT_EQ(SendNetFrame(0, frame, 6, false), 6);
        expected.insert(expected.end(), frame, frame + 6);
    }
    EXPECT_TRUE(PeerReceive(peer).empty()); // nothing leaves before the flush
    FlushNetSendBatch();
    // One send took 10 bytes: the second frame's rest and the third wait.
    EXPECT_EQ(g_netClients.slots[0].sendQueue.count, 2);
    EXPECT_EQ(g_netClients.slots[0].failed, 0);
    net.SetSendLimit(mine, 0);

    OpenNetSendBatch();
    const uint8_t closing[] = {2, NETCH_IMMEDIATE, 9};
    SendNetFrame(0, closing, 3, false);
    expected.insert(expected.end(), closing, closing + 3);
    RemoveNetClient(0); // a link closed in the pass still gets what it was sent
    FlushNetSendBatch();
    EXPECT_EQ(PeerReceive(peer), expected);
}

TEST_F(NetFraming, ABatchTheSocketRefusesWaitsFrameByFrameAndTheLinkClosesPast64) {
    struct Case {
        int32_t frames;
        bool failed;
    };
    for (const Case c : {Case{5, false}, Case{70, true}}) { // 70 full frames also overfill one batch
        g_handed.clear();
        ClearMessageLines();
        const int32_t peer = MakeLink();
        net.SetInboxCapacity(peer, 0);
        std::array<uint8_t, kMaxFrameBytes> frame{};
        frame[0] = kMaxFrameBytes - 1;
        frame[1] = NETCH_IMMEDIATE;
        OpenNetSendBatch();
        for (int32_t n = 0; n < c.frames; ++n) {
            frame[2] = static_cast<uint8_t>(n);
            SendNetFrame(0, frame.data(), kMaxFrameBytes, false);
        }
        FlushNetSendBatch();
        // The frames are kept even when the link closes: 70 wait behind a failed link.
        EXPECT_EQ(g_netClients.slots[0].sendQueue.count, c.frames) << c.frames;
        EXPECT_EQ(g_netClients.slots[0].failed, c.failed ? 1 : 0) << c.frames;
        EXPECT_EQ(CountLines("TCP ERROR : WOULDBLOCK"), 1) << c.frames;
        if (!c.failed) {
            net.SetInboxCapacity(peer, 65536);
            const uint8_t last[] = {2, NETCH_IMMEDIATE, 200};
            SendNetFrame(0, last, 3, false);
            std::vector<std::vector<uint8_t>> frames;
            ASSERT_TRUE(SplitFrames(PeerReceive(peer), frames));
            ASSERT_EQ(frames.size(), 6u);
            // SplitFrames takes the length byte off, so the number written at frame[2] is read at
            // index 1.
            for (int32_t n = 0; n < 5; ++n) EXPECT_EQ(frames[static_cast<size_t>(n)][1], n);
            EXPECT_EQ(frames[5][1], 200);
        }
        // The next case puts its link in the same slot and overwrites listener, so this case's
        // sockets are closed here.
        CloseAllNetClients();
        net.Close(listener);
        net.Close(peer);
    }
}

TEST_F(NetFraming, AResetClosesTheLinkAndMarksItFailed) {
    const int32_t peer = MakeLink();
    net.ResetLink(peer);
    const uint8_t frame[] = {2, NETCH_IMMEDIATE, 1};
    EXPECT_EQ(SendNetFrame(0, frame, 3, false), 0);
    EXPECT_EQ(g_netClients.slots[0].failed, 1);
    EXPECT_EQ(CountLines("FATAL TCP ERROR : CONNRESET"), 1);
}

TEST_F(NetFraming, FrameSendersWrapTheirPayload) {
    const int32_t peer = MakeLink();
    EXPECT_EQ(SendImmediatePacket(-1, nullptr, 4), -1);
    const uint8_t packet[] = {23, 0, 0, 0};
    // The immediate sender adds a length byte and the channel, 4 + 2 = 6, while SendFrameToClient
    // adds only the length, 4 + 1 = 5. The length bytes the peer reads are therefore 5 and 4.
    EXPECT_EQ(SendImmediatePacket(0, packet, 4), 6);
    EXPECT_EQ(SendFrameToClient(0, packet, 4), 5);
    EXPECT_EQ(PeerReceive(peer), (std::vector<uint8_t>{5, 1, 23, 0, 0, 0, 4, 23, 0, 0, 0}));
}

TEST_F(NetFraming, SystemErrorsTakeTheirNamesAndGrades) {
    struct Case {
        int code;
        bool udp;
        const char* name;
        SocketErrorGrade grade;
    };
    // EAGAIN and EWOULDBLOCK can be one number or two, depending on the system, so both are
    // listed. A code without a name of its own, such as EDOM, is graded transient rather than
    // fatal.
    const Case cases[] = {
        {EAGAIN, false, "WOULDBLOCK", SOCKERR_TRANSIENT},     {EWOULDBLOCK, false, "WOULDBLOCK", SOCKERR_TRANSIENT},
        {EINPROGRESS, false, "INPROGRESS", SOCKERR_TRANSIENT}, {EALREADY, false, "INPROGRESS", SOCKERR_TRANSIENT},
        {ENOBUFS, false, "NOBUFS", SOCKERR_TRANSIENT},         {ENOMEM, false, "NOBUFS", SOCKERR_TRANSIENT},
        {EHOSTUNREACH, false, "HOSTUNREACH", SOCKERR_TRANSIENT}, {ENETUNREACH, false, "HOSTUNREACH", SOCKERR_TRANSIENT},
        {EINTR, false, "INTR", SOCKERR_TRANSIENT},             {EPIPE, false, "CONNRESET", SOCKERR_FATAL},
        {ECONNRESET, false, "CONNRESET", SOCKERR_FATAL},       {EBADF, false, "NOTSOCK", SOCKERR_FATAL},
        {ENOTSOCK, false, "NOTSOCK", SOCKERR_FATAL},           {ECONNABORTED, false, "CONNABORTED", SOCKERR_FATAL},
        {ETIMEDOUT, false, "TIMEDOUT", SOCKERR_FATAL},         {ENOTCONN, false, "NOTCONN", SOCKERR_FATAL},
        {EMSGSIZE, false, "MSGSIZE", SOCKERR_FATAL},           {EINVAL, false, "INVAL", SOCKERR_FATAL},
        {ECONNREFUSED, true, "UNKNOWN", SOCKERR_TRANSIENT},    {EDOM, false, "UNKNOWN", SOCKERR_TRANSIENT},
    };
    for (const Case& c : cases) {
        const SocketErrorInfo info = DescribeSocketError(platform::NetErrorFromErrno(c.code, c.udp));
        EXPECT_STREQ(info.name, c.name) << c.code;
        EXPECT_EQ(info.grade, c.grade) << c.code;
    }
}

TEST_F(NetFraming, ATransientErrorIsShownOnceInARowFatalAndUdpErrorsAlways) {
    // The caller keeps the last error between calls; that is how a repeated transient error stays
    // quiet until another one replaces it. The result is true for a fatal error.
    uint32_t lastError = 0;
    EXPECT_FALSE(ReportSocketError(-1, platform::NETERR_WOULDBLOCK, lastError, false, "TCP ERROR :"));
    EXPECT_FALSE(ReportSocketError(-1, platform::NETERR_WOULDBLOCK, lastError, false, "TCP ERROR :"));
    EXPECT_EQ(CountLines("TCP ERROR : WOULDBLOCK"), 1);
    ReportSocketError(-1, platform::NETERR_NOBUFS, lastError, false, "TCP ERROR :");
    ReportSocketError(-1, platform::NETERR_WOULDBLOCK, lastError, false, "TCP ERROR :");
    EXPECT_EQ(CountLines("TCP ERROR : WOULDBLOCK"), 2); // another error came between
    EXPECT_TRUE(ReportSocketError(-1, platform::NETERR_CONNRESET, lastError, false, "TCP ERROR :"));
    EXPECT_TRUE(ReportSocketError(-1, platform::NETERR_CONNRESET, lastError, false, "TCP ERROR :"));
    EXPECT_EQ(CountLines("FATAL TCP ERROR : CONNRESET"), 2);
    // UDP gets its own last error here. A reset is not fatal there: the call returns false, and
    // the line is shown both times.
    uint32_t udpLast = 0;
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(ReportSocketError(-1, platform::NETERR_CONNRESET, udpLast, true, "UDP"));
    EXPECT_EQ(CountLines("UDP CONNRESET"), 2);
    ReportSocketError(0, platform::NETERR_NONE, lastError, false, "TCP ERROR :");
    EXPECT_EQ(CountLines("TCP ERROR : NO DATA SENT"), 1);
}

TEST_F(NetFraming, ChannelBoundsRefuseMalformedFrames) {
    struct Case {
        std::vector<uint8_t> payload;
        bool isHost;
        bool valid;
    };
    // A store block is a five-byte head and then packets, each behind its length: {2, 40, 1} fits,
    // {3, 40, 1} claims one byte too many. A forward is two bytes and a whole inner payload, which
    // is checked in turn. A guest takes a forwarded store block or chat line; the host takes a
    // forwarded store block only when it is empty.
    const Case cases[] = {
        {{0, 1, 0, 0, 0}, true, true},                  // an empty store block
        {{0, 1, 0, 0}, true, false},                    // under 5 bytes
        {{0, 1, 0, 0, 0, 2, 40, 1}, true, true},        // one packet
        {{0, 1, 0, 0, 0, 0}, true, false},              // a packet length of 0
        {{0, 1, 0, 0, 0, 3, 40, 1}, true, false},       // a packet past the block
        {{0x80, 1, 0, 0, 0}, true, true},               // bit 7 is not part of the channel
        {{1}, true, false},                             // an immediate packet of no bytes
        {{1, 23, 0, 0, 0}, true, true},
        {{2}, false, false},                            // a forward under 2 bytes
        {{2, 3}, false, false},                         // nothing inside
        {{2, 3, 1, 1, 8, 0, 0}, false, true},           // the host forwards a chat line
        {{2, 3, 0, 1, 0, 0, 0}, false, true},           // ... or a store block
        {{2, 3, 0, 1, 0, 0}, false, false},             // ... not a truncated one
        {{2, 3, 2, 3, 1, 9}, false, false},             // ... nor a forward inside a forward
        {{2, 3, 0, 1, 0, 0, 0}, true, true},            // a guest asks to pass an empty block on
        {{2, 3, 0, 1, 0, 0, 0, 1, 7}, true, false},     // ... never one with packets
        {{2, 3, 1, 1, 8, 0, 0}, true, false},           // ... nor an immediate packet
        {{3, 0}, true, true},
        {{4, 0, 0}, true, false},                       // an unknown channel
        {{127}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckChannelPayload(c.payload.data(), static_cast<int32_t>(c.payload.size()), c.isHost), c.valid)
            << testing::PrintToString(c.payload) << (c.isHost ? " on the host" : " on a guest");
}

TEST_F(NetFraming, AFrameOutOfBoundsClosesItsLink) {
    for (const bool known : {true, false}) {
        CloseAllNetClients();
        ClearMessageLines();
        MakeLink();
        g_netClients.slots[0].connId = 3;
        g_netTransport.isHost = true;
        // With two connections, entry 1 is in use and id 3 is found; with one, the entry written
        // below lies past the count. The link must close both times, but only the first case can
        // name the guest in a message.
        ResetNetGame(known ? 2 : 1, 0); // guest 3 at index 1, or its connection gone
        g_connections.connections[1].id = 3;
        const uint8_t bad[] = {0, 1, 0};
        HandleLinkFrame(3, 3, bad);
        EXPECT_EQ(g_netClients.slots[0].failed, 1) << known;
        EXPECT_EQ(CountLines("Invalid (0) - rejecting (1)"), known ? 1 : 0); // named by its index
    }
    ResetNetGame(0, 0);
}

} // namespace
} // namespace qv
