/*
 * Plays outside programs against the RaceLink server over a test network, with a clock the tests
 * move themselves, and checks how programs are let in, kept and dropped. A test sends bytes from a
 * peer socket, calls Poll so the server reads and answers, then looks at three things: the
 * replies, the message lines shown and the slots in g_raceLink. Poll's argument moves the clock on
 * by that many milliseconds. TCP and UDP programs share one table of slots, so a test that reads
 * slots[0] or slots[1] depends on the order in which its programs came in. Reading a socket's
 * packets also takes them off it, so each check sees just what came since the last one.
 */
#include "core/message_lines.h"
#include "core/settings.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_server.h"
#include "net/race_link_prefix.h"
#include "tests/support/race_link_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

using test::InitPacket;
using test::Packet;
using test::RaceLinkBytes;
using test::RaceLinkInit;
using test::Tiny;

class RaceLinkServer : public test::RaceLinkTest {
protected:
    // A ping answered proves the program's slot open and its stream in step.
    bool TcpAnswersPing(int32_t socket) {
        // The server echoes the request id, so 77 ties the reply to this ping. Only the last
        // packet is compared, which leaves room for others that arrived before it.
        PeerSend(socket, Tiny(TINY_PING, 77));
        Poll();
        const auto packets = TcpPackets(socket);
        return !packets.empty() && packets.back() == RaceLinkBytes({4, RL_TINY, 77, TINY_PING_REPLY});
    }
    std::string StatusLine() {
        // Clearing first makes live[0] the status line itself and not an older message. An empty
        // string means no line was shown.
        ClearMessageLines();
        ShowRaceLinkStatus();
        return g_messageArea.lineCount > 0 ? g_messageArea.live[0].text : "";
    }
};

// A request id in the init asks for a version reply, which echoes it in byte 2. The reply is 20
// bytes, with the text from byte 4 and a little-endian number in bytes 18 and 19.
TEST_F(RaceLinkServer, TcpAndUdpProgramsGetTheVersionForAnInitWithARequestId) {
    const int32_t tcp = ConnectTcp();
    PeerSend(tcp, InitPacket({.requestId = 9, .name = "tcp prog"}));
    Poll();
    const auto tcpReplies = TcpPackets(tcp);
    ASSERT_EQ(tcpReplies.size(), 1u);
    const RaceLinkBytes version = tcpReplies[0];
    ASSERT_EQ(version.size(), 20u);
    EXPECT_EQ(version[1], RL_VERSION);
    EXPECT_EQ(version[2], 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(version.data() + 4), "0.5Z18");
    EXPECT_EQ(version[18] | version[19] << 8, 4);
    EXPECT_TRUE(Shown("RaceLink - TCP : tcp prog"));

    // UDP, with a reply port: the reply goes there, not to the source.
    platform::NetEndpoint bound, replyEnd;
    platform::NetError error;
    const int32_t udp = net.OpenUdp({platform::kLoopbackAddress, 0}, bound, error);
    // Two sockets keep the sender and the reply port apart: the init leaves from one and names the
    // other's port, so a reply sent to the source address would show up on the wrong socket.
    const int32_t replies = net.OpenUdp({platform::kLoopbackAddress, 0}, replyEnd, error);
    SendUdp(udp, InitPacket({.requestId = 3, .udpPort = replyEnd.port, .name = ""}));
    Poll();
    EXPECT_TRUE(UdpPackets(udp).empty());
    const auto udpReplies = UdpPackets(replies);
    ASSERT_EQ(udpReplies.size(), 1u);
    EXPECT_EQ(udpReplies[0][2], 3);
    EXPECT_TRUE(Shown("RaceLink - UDP : UNNAMED (port " + std::to_string(replyEnd.port) + ")"));

    // Without a request id the program is let in silently.
    const int32_t quiet = ConnectTcp();
    PeerSend(quiet, InitPacket({.requestId = 0}));
    Poll();
    EXPECT_TRUE(TcpPackets(quiet).empty());
    // The silent program counts too: it holds a slot like the other two, and only the version
    // reply was left out.
    EXPECT_EQ(RaceLinkProgramsAccepted(), 3);
    EXPECT_EQ(StatusLine(), "RaceLink : port " + std::to_string(Port()) + " - 1 UDP and 2 TCP");
}

TEST_F(RaceLinkServer, TheStatusLineSaysWhenClosedAndCountsEachKind) {
    // With no programs the line ends at the port, and a kind with no programs is left out, so one
    // UDP program gives "1 UDP" without a TCP count.
    EXPECT_EQ(StatusLine(), "RaceLink : port " + std::to_string(Port()));
    UdpProgram();
    EXPECT_EQ(StatusLine(), "RaceLink : port " + std::to_string(Port()) + " - 1 UDP");
    CloseRaceLink();
    EXPECT_EQ(StatusLine(), "RaceLink : not initialised");
    EXPECT_FALSE(RaceLinkActive());
}

TEST_F(RaceLinkServer, OpeningLogsTheAddressAndPortItListensOn) {
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    // The newline is part of the text searched for, so the whole port must match: port 2000 would
    // not pass for 20001.
    EXPECT_NE(text.str().find("racelink : listening on 127.0.0.1:" + std::to_string(Port()) + "\n"),
              std::string::npos);
}

// Another address for "Game IP " is taken only with an admin password: a
// program on another machine must know it.
TEST_F(RaceLinkServer, AnotherAddressNeedsTheAdminPassword) {
    std::snprintf(g_settings.gameIp, sizeof g_settings.gameIp, "10.1.2.3");
    // Opening succeeds even though the wanted address is refused: the server falls back to
    // loopback, and the status line says so. Both calls here open a server that is already open,
    // so the second must replace the first one's address.
    ASSERT_TRUE(OpenRaceLink(0));
    EXPECT_EQ(g_raceLink.bound.address, platform::kLoopbackAddress);
    EXPECT_NE(StatusLine().find("127.0.0.1 only"), std::string::npos);

    std::snprintf(g_settings.gameAdmin, sizeof g_settings.gameAdmin, "secret");
    ASSERT_TRUE(OpenRaceLink(0));
    // An endpoint's address holds its first number in the highest byte, so 10 becomes 0x0A.
    EXPECT_EQ(g_raceLink.bound.address, 0x0A010203u);
    EXPECT_EQ(StatusLine().find("only"), std::string::npos);
}

TEST_F(RaceLinkServer, TheAdminPasswordIsComparedOverItsSixteenBytesAndNeverShown) {
    std::snprintf(g_settings.gameAdmin, sizeof g_settings.gameAdmin, "Quartz77");
    struct Case {
        const char* password;
        bool admitted;
    };
    // The near misses each rule out a looser comparison: one differs only in case, and one has the
    // right password as its first eight characters. A refused program gets no version reply and
    // its connection is closed.
    for (const Case& c :
         {Case{"", false}, Case{"quartz77", false}, Case{"Quartz77x", false}, Case{"Quartz77", true}}) {
        const int32_t socket = ConnectTcp();
        PeerSend(socket, InitPacket({.requestId = 1, .password = c.password}));
        Poll();
        const auto replies = TcpPackets(socket);
        EXPECT_EQ(!replies.empty(), c.admitted) << c.password;
        EXPECT_EQ(PeerGone(socket), !c.admitted) << c.password;
    }
    EXPECT_TRUE(Shown("RaceLink : password does not match your multiplayer admin password"));
    // Neither the password that is set nor a wrong one that was sent may appear in a message line.
    EXPECT_FALSE(Shown("Quartz77"));
    EXPECT_FALSE(Shown("quartz77"));
}

TEST_F(RaceLinkServer, NamesMustEndInTheirFieldAndAnEmptyOneIsUnnamed) {
    const int32_t full = ConnectTcp();
    PeerSend(full, InitPacket({.nameFillsField = true}));
    Poll();
    EXPECT_TRUE(PeerGone(full));
    EXPECT_TRUE(Shown("RaceLink : guest name must end with zero"));

    UdpProgram({.name = ""});
    // The refused program must have given its slot back, or this one would not be in slot 0.
    EXPECT_STREQ(g_raceLink.slots[0].name, "UNNAMED");
}

TEST_F(RaceLinkServer, InitTimeOutKeepAlivesAndSilenceTimeOut) {
    const int32_t silent = ConnectTcp();
    // The limit for the init is 5000 ms inclusive: the connection is still there at exactly 5000
    // and gone at 5001.
    Poll(5000);
    EXPECT_FALSE(PeerGone(silent));
    Poll(1);
    EXPECT_TRUE(PeerGone(silent));
    EXPECT_TRUE(Shown("RaceLink - TCP : did not receive RaceLinkInit packet"));

    // The silent connection's slot is free again, so the TCP program takes slot 0 and the UDP one
    // slot 1, which the last check relies on.
    const int32_t tcp = TcpProgram({.name = "quiet"});
    const int32_t udp = UdpProgram({.name = "udp"});
    const RaceLinkBytes keepAlive{4, RL_TINY, 0, TINY_KEEPALIVE};
    Poll(29999);
    EXPECT_TRUE(TcpPackets(tcp).empty());
    Poll(1);
    EXPECT_EQ(TcpPackets(tcp), std::vector<RaceLinkBytes>{keepAlive});
    EXPECT_EQ(UdpPackets(udp), std::vector<RaceLinkBytes>{keepAlive});
    // The UDP program speaks; the TCP one stays silent after the keep-alives.
    SendUdp(udp, Tiny(TINY_KEEPALIVE, 0));
    // The TCP program has been silent since it came in. It gets a second keep-alive at 60000 ms,
    // is still there at 70000 and is closed at 70001. Keep-alives sent to it do not count as
    // hearing from it. The UDP program answered after the first one, so its silence is shorter and
    // its slot stays.
    Poll(30000);
    EXPECT_EQ(TcpPackets(tcp), std::vector<RaceLinkBytes>{keepAlive});
    Poll(10000);
    EXPECT_FALSE(PeerGone(tcp));
    Poll(1);
    EXPECT_TRUE(PeerGone(tcp));
    EXPECT_TRUE(Shown("RaceLink timeout : quiet"));
    EXPECT_EQ(g_raceLink.slots[1].state, RLS_UDP);
}

TEST_F(RaceLinkServer, TheClockWrappingChangesNoTimeOut) {
    // This is 256 ms before the 32-bit clock wraps, so 1000 ms later it reads 744. Elapsed time
    // has to be an unsigned difference: 744 minus 0xFFFFFF00 is 1000 again, well inside the
    // limits, while comparing the two readings directly would go wrong.
    nowMs = 0xFFFFFF00u;
    const int32_t tcp = TcpProgram();
    Poll(1000); // past the wrap
    EXPECT_TRUE(TcpAnswersPing(tcp));
}

TEST_F(RaceLinkServer, ANinthProgramFindsNoSlot) {
    std::vector<int32_t> programs;
    for (int32_t i = 0; i < 8; ++i) programs.push_back(TcpProgram());
    const int32_t ninth = ConnectTcp();
    // A TCP program is turned away on connecting, before it sends an init. A UDP program has no
    // connection to refuse, so it is turned away at its init and gets no reply.
    EXPECT_TRUE(PeerGone(ninth));
    EXPECT_TRUE(Shown("RaceLink - TCP : no slots available"));
    platform::NetEndpoint bound;
    platform::NetError error;
    const int32_t udp = net.OpenUdp({platform::kLoopbackAddress, 0}, bound, error);
    SendUdp(udp, InitPacket({}));
    Poll();
    EXPECT_TRUE(Shown("RaceLink - UDP : no slots available"));
    EXPECT_TRUE(UdpPackets(udp).empty());

    // A program that closes frees its slot for the next.
    PeerSend(programs[3], Tiny(TINY_CLOSE, 0));
    Poll();
    EXPECT_TRUE(PeerGone(programs[3]));
    EXPECT_TRUE(Shown("RaceLinkClose : prog"));
    // The same socket that was refused before is now let in, and the request id makes the version
    // reply prove it.
    SendUdp(udp, InitPacket({.requestId = 5}));
    Poll();
    EXPECT_EQ(UdpPackets(udp).size(), 1u);
}

// Every bad packet has its line and leaves the program's slot open and in step.
TEST_F(RaceLinkServer, BadPacketsAreRefusedAndTheSlotStaysOpen) {
    struct Case {
        const char* what;
        RaceLinkBytes bytes;
        const char* line;
    };
    const Case cases[] = {
        {"six bytes", {6, RL_TINY, 1, TINY_PING, 0, 0}, "RaceLink : received a packet with invalid size"},
        {"a second RLI", InitPacket({}), "RaceLink - TCP : already received RLI"},
        {"a tiny of 8 bytes", Packet(RL_TINY, 8, 1, {TINY_PING}), "RL_TINY - wrong size"},
        {"an unknown type", Packet(99, 8, 1), "RaceLink : unknown packet (8 bytes) - prog"},
        {"a ping without request id", Tiny(TINY_PING, 0), "RaceLink : TINY_PING with no ReqI - prog"},
        {"an unknown tiny", Tiny(200, 1), "Unknown RL_TINY"},
        {"an unknown small", test::Small(99, 0, 0), "Unknown RL_SMALL"},
    };
    const int32_t tcp = TcpProgram();
    for (const Case& c : cases) {
        PeerSend(tcp, c.bytes);
        Poll();
        EXPECT_TRUE(Shown(c.line)) << c.what;
        // This must come before the ping, whose own reply would otherwise be among the packets.
        EXPECT_TRUE(TcpPackets(tcp).empty()) << c.what;
        // All cases run on one connection, so each ping also shows that the earlier bad packets
        // did no lasting harm. Even the wrong size of 6 tells the server how many bytes to step
        // over to reach the next packet.
        EXPECT_TRUE(TcpAnswersPing(tcp)) << c.what;
    }

    // Over UDP a datagram is one packet: its size byte must match it.
    const int32_t udp = UdpProgram();
    // This datagram's size byte does match its 12 bytes, but that is no size for a tiny. The next
    // one claims 8 bytes and carries 12. Neither ping is answered, so the only reply below is to
    // request 4.
    SendUdp(udp, Packet(RL_TINY, 12, 1, {TINY_PING}));
    RaceLinkBytes mismatch = Packet(RL_TINY, 12, 1, {TINY_PING});
    mismatch[0] = 8;
    SendUdp(udp, mismatch);
    Poll();
    EXPECT_TRUE(Shown("RaceLink : first byte in packet does not match size"));
    SendUdp(udp, Tiny(TINY_PING, 4));
    Poll();
    EXPECT_EQ(UdpPackets(udp), std::vector<RaceLinkBytes>({{4, RL_TINY, 4, TINY_PING_REPLY}}));
}

TEST_F(RaceLinkServer, PacketsBeforeTheInitCloseATcpProgramAndTakeNoUdpSlot) {
    const int32_t tcp = ConnectTcp();
    PeerSend(tcp, Tiny(TINY_PING, 1));
    Poll();
    EXPECT_TRUE(PeerGone(tcp));
    EXPECT_TRUE(Shown("RaceLink : packet received before RLI packet"));

    platform::NetEndpoint bound;
    platform::NetError error;
    const int32_t udp = net.OpenUdp({platform::kLoopbackAddress, 0}, bound, error);
    SendUdp(udp, Tiny(TINY_PING, 1));
    Poll();
    EXPECT_TRUE(UdpPackets(udp).empty());
    // The whole table is checked, so this also shows that the closed TCP program left no slot
    // behind.
    for (const RaceLinkSlot& slot : g_raceLink.slots) EXPECT_EQ(slot.state, RLS_FREE);

    // A size byte of 0 can never frame the stream again: the program is closed.
    const int32_t zero = TcpProgram({.name = "zero"});
    PeerSend(zero, {0, 0, 0, 0});
    Poll();
    EXPECT_TRUE(PeerGone(zero));
    EXPECT_TRUE(Shown("RaceLink read error : zero"));
}

// A UDP program is its address and port: the same port on another machine is a stranger.
TEST_F(RaceLinkServer, ADatagramFromAnotherAddressIsNotTheProgramsOwn) {
    const int32_t udp = UdpProgram();
    const platform::NetEndpoint program = net.LocalEnd(udp);
    // The datagram goes to the server's own port and bears the program's port number, but comes
    // from another address. With only the port compared, the ping would have been answered to the
    // program.
    net.InjectDatagram({platform::kLoopbackAddress, Port()}, {0x0A000001, program.port}, Tiny(TINY_PING, 2));
    Poll();
    EXPECT_TRUE(Shown("RaceLink : packet received before RLI packet"));
    EXPECT_TRUE(UdpPackets(udp).empty());
}

TEST_F(RaceLinkServer, TwoPacketsInOneReadAndOneSplitAcrossTwoAreAllHandled) {
    const int32_t tcp = TcpProgram();
    RaceLinkBytes both = Tiny(TINY_PING, 1);
    const RaceLinkBytes second = Tiny(TINY_PING, 2);
    both.insert(both.end(), second.begin(), second.end());
    both.push_back(4); // the first two bytes of a third
    both.push_back(RL_TINY);
    // Ten bytes arrive together: two whole pings of 4 and half of a third. The half must be kept
    // until the next read completes it.
    PeerSend(tcp, both);
    Poll();
    EXPECT_EQ(TcpPackets(tcp).size(), 2u);
    PeerSend(tcp, {3, TINY_PING});
    Poll();
    EXPECT_EQ(TcpPackets(tcp), std::vector<RaceLinkBytes>({{4, RL_TINY, 3, TINY_PING_REPLY}}));
}

// What a program's socket does not take waits in its store, in order; a
// store of 64 unsent packets closes the program.
TEST_F(RaceLinkServer, UnsentPacketsWaitInTheStoreAndAFullStoreCloses) {
    const int32_t tcp = TcpProgram({.name = "slow"});
    net.SetInboxCapacity(tcp, 6);
    for (uint8_t id = 1; id <= 3; ++id) PeerSend(tcp, Tiny(TINY_PING, id));
    Poll();
    // Replies are 4 bytes and the socket takes 6, so the rest of the second reply and the whole
    // third one wait. A partly sent packet still holds a place in the store.
    EXPECT_EQ(g_raceLink.slots[0].storeCount, 2); // the first reply and half the second went
    net.SetInboxCapacity(tcp, 65536);
    // With room again, the reply to this ping must go out behind the stored ones, or the ids would
    // arrive out of order.
    PeerSend(tcp, Tiny(TINY_PING, 4));
    Poll();
    const auto replies = TcpPackets(tcp);
    ASSERT_EQ(replies.size(), 4u);
    for (uint8_t id = 1; id <= 4; ++id) EXPECT_EQ(replies[id - 1][2], id);
    EXPECT_TRUE(Shown("RACELINK : Cleared emergency store slow"));

    net.SetInboxCapacity(tcp, 1);
    int32_t pings = 0;
    // The first ping leaves 3 bytes of its reply waiting in one place, and each later ping fills
    // another. After 64 pings the store is full, and the 65th reply finds no place and closes the
    // program. The bound of 80 only ends the loop if that does not happen.
    for (; pings < 80 && g_raceLink.slots[0].state == RLS_TCP; ++pings) {
        PeerSend(tcp, Tiny(TINY_PING, 9));
        Poll();
    }
    EXPECT_EQ(pings, 65); // the first reply's byte went; 64 more waited
    EXPECT_EQ(g_raceLink.slots[0].state, RLS_FREE);
    EXPECT_TRUE(Shown("RaceLink closed : slow"));
}

TEST_F(RaceLinkServer, ProgramPrefixesMarkLinesForThem) {
    // A prefix counts only while a program that gave it holds a slot, and zero is not accepted as
    // one even then.
    EXPECT_FALSE(IsRaceLinkPrefix('!'));
    const int32_t tcp = TcpProgram({.prefix = '!'});
    EXPECT_TRUE(IsRaceLinkPrefix('!'));
    EXPECT_FALSE(IsRaceLinkPrefix('?'));
    EXPECT_FALSE(IsRaceLinkPrefix(0));
    PeerSend(tcp, Tiny(TINY_CLOSE, 0));
    Poll();
    EXPECT_FALSE(IsRaceLinkPrefix('!'));
}

TEST_F(RaceLinkServer, TheInitIntervalIsClampedToFiftyMillisecondsAndEightSeconds) {
    const struct {
        uint16_t ms;
        int32_t steps;
    } cases[] = {{0, 0}, {20, 5}, {50, 5}, {120, 12}, {20000, 800}};
    for (const auto& c : cases) {
        UdpProgram({.intervalMs = c.ms});
        EXPECT_EQ(g_raceLink.slots[0].interval, c.steps) << c.ms;
        // Freeing the slot puts the next program in slot 0 again, where the loop looks for it.
        CloseRaceLinkSlot(g_raceLink.slots[0]);
    }
}

} // namespace
} // namespace qv
