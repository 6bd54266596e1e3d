// A host and guests against peers that send what the program never would:
// each case is a fault found by review, reproduced through the sockets of
// the in-memory network or HandleLinkFrame.
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/text_codes.h"
#include "net/car_states.h"
#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/immediate_packets.h"
#include "net/join_handshake.h"
#include "net/join_password.h"
#include "net/multiplayer_state.h"
#include "net/net_framing.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "vehicle/car_state_record.h"
#include "tests/support/net_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using platform::kLoopbackAddress;
using platform::NetError;
using test::Framed;
using test::RequestBytes;
using Frames = std::vector<std::vector<uint8_t>>;

// Plays the remote side of a session against the real host code: bytes go in through in-memory
// sockets, or straight into HandleLinkFrame, and the tests then look at the replies, the closed
// sockets, the log and the global session state. Join and Say each run one Poll, so a test decides
// when the host sees its input, and it moves nowMs by hand to cross time limits. The session lives
// in globals, which is why SetUp and TearDown both reset them. Tests that play a guest set isHost
// to false only after their link is made.
class SessionHardening : public test::MemoryNetTest {
protected:
    // The reset leaves one connection, the host's own at index 0. Its name, Bara, is the one the
    // name tests collide with, so it has to be set after ResetNetGame, and again in a test that
    // resets the game itself.
    void SetUp() override {
        MemoryNetTest::SetUp();
        ResetJoinHandshake();
        g_joinHost = {};
        g_joinHostHooks = {};
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        ResetNetGame(1, 0);
        std::strcpy(g_connections.connections[0].playerName, "Bara");
        g_netFrames.storeLead = kSessionStoreLead;
        g_multiplayer.gameActive = true;
    }
    // Tests that play a guest leave isHost false, so it goes back to true before the base fixture
    // takes the network down.
    void TearDown() override {
        ResetNetGame(0, 0);
        g_multiplayer = {};
        g_joinHost = {};
        g_joinHostHooks = {};
        ResetJoinHandshake();
        g_netTransport.isHost = true;
        MemoryNetTest::TearDown();
    }
    // One pass of the host's network work. Frames of established links go to HandleLinkFrame and
    // those of peers still in the socket handshake to HandleJoinerPacket; UDP comes last.
    void Poll() {
        PollHostSockets(HandleLinkFrame, HandleJoinerPacket);
        PollUdp();
    }
    // Connects and polls once, so the host has already dealt with the new connection when this
    // returns, including closing it at once.
    int32_t Join(uint32_t address = kLoopbackAddress) {
        const int32_t peer = ConnectPeer(address);
        Poll();
        return peer;
    }
    Frames Read(int32_t peer) {
        Frames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(peer), frames));
        return frames;
    }
    // Sends one framed payload, runs a single Poll and returns what has arrived by then. It also
    // returns older unread frames, so a test that wants only the reply must read the earlier ones
    // first.
    Frames Say(int32_t peer, const std::vector<uint8_t>& payload) {
        PeerSend(peer, Framed(payload));
        Poll();
        return Read(peer);
    }
    // A receive of 0 bytes means the other end has closed. Read everything waiting before calling
    // this: a byte still in the socket would be taken out here and the peer would count as open.
    bool Closed(int32_t peer) {
        uint8_t byte;
        NetError error;
        return net.Receive(peer, &byte, 1, error) == 0;
    }
    // The length is bounded by the payload, so a text without a closing zero is not read past its
    // end. The start must lie within the payload, as the unsigned subtraction would wrap
    // otherwise.
    static std::string Text(const std::vector<uint8_t>& bytes, size_t at = 0) {
        const char* text = reinterpret_cast<const char*>(bytes.data() + at);
        return std::string(text, strnlen(text, bytes.size() - at));
    }
    std::string Log() { return folder.Read("deb.log"); }
    static int32_t Count(const std::string& text, const std::string& part) {
        int32_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    // A guest connection with id `id` and an established link; returns the peer's socket.
    int32_t AddGuest(uint8_t id, const char* name) {
        // Takes the next free place, so in a fresh game the first guest stands at index 1, after
        // the host. The id is independent of the place, and the link is made for the id.
        Conn& conn = g_connections.connections[static_cast<size_t>(g_connections.count++)];
        conn.id = id;
        std::strcpy(conn.playerName, name);
        return EstablishPeer(id);
    }
    // An immediate packet on a guest's link.
    static std::vector<uint8_t> Immediate(const std::vector<uint8_t>& packet) {
        std::vector<uint8_t> payload(packet.size() + 1);
        payload[0] = NETCH_IMMEDIATE;
        std::copy(packet.begin(), packet.end(), payload.begin() + 1);
        return payload;
    }
    // A store block payload (channel, frame, lag) with one packet of `packetSize` bytes.
    static std::vector<uint8_t> StoreBlock(int32_t packetSize) {
        // Builds the block header, one length byte, then the packet, whose first byte is its type.
        // The type is already pushed when the size is raised, hence the minus one: a packet size
        // of 10 adds 11 bytes to the header.
        std::vector<uint8_t> payload(kStoreBlockHeaderSize, 0);
        payload.push_back(static_cast<uint8_t>(packetSize));
        payload.push_back(MPS_LAG_REPORT);
        payload.resize(payload.size() + static_cast<size_t>(packetSize) - 1, 0);
        return payload;
    }

    // A joiner the socket handshake admitted, given its session info and
    // join data up to its start; returns the id the start gave it.
    uint8_t AdmitToTheStart() {
        // Sets the admitting state by hand in place of the socket handshake, and relies on the
        // joiner's link being in slot 0, so no other link may exist yet.
        joiner = EstablishPeer(kJoinerConnId);
        g_netClients.slots[0].sendEnabled = 0;
        g_netTransport.joinState = JS_ADMITTING;
        SendSessionInfo();
        // Takes the session info out of the socket, so the frames returned below are those sent in
        // answer to MPI_JOIN_READY. The last of them carries the new id in byte 1; with no frames
        // at all the result is 0, which callers treat as a failure.
        Read(joiner);
        const Frames data = Say(joiner, Immediate({MPI_JOIN_READY, 0, 0, 0}));
        return data.empty() ? 0 : data.back()[1];
    }
    // The name starts at byte 4 and is cut to 23 bytes, with zeros after it. Control bytes are
    // copied as given, which the name tests need.
    static std::vector<uint8_t> JoinName(uint8_t id, const char* name) {
        std::vector<uint8_t> packet(kJoinNameSize, 0);
        packet[0] = MPI_JOIN_NAME;
        packet[1] = id;
        std::memcpy(packet.data() + 4, name, std::min<size_t>(std::strlen(name), 23));
        return Immediate(packet);
    }
    int32_t joiner = platform::kNoSocket;
};

// --- Admitted joiners (after the name) ---

TEST_F(SessionHardening, AnAdmittedJoinersOtherFramesAreIgnored) {
    const uint8_t id = AdmitToTheStart();
    ASSERT_NE(id, 0);
    // The strays are a type of 99, a MPI_JOIN_READY one byte longer than the four-byte one sent
    // before, and a packet of a single byte. The name sent after them must still be accepted,
    // which shows that they left the join where it was.
    for (const std::vector<uint8_t>& stray : {std::vector<uint8_t>{99, 0, 0, 0}, {MPI_JOIN_READY, 0, 0, 0, 0}, {1}})
        Say(joiner, Immediate(stray));
    EXPECT_EQ(g_netClients.established, 1);
    EXPECT_EQ(g_netTransport.joinState, JS_ADMITTED);
    EXPECT_EQ(g_storeBlock.offset, kStoreBlockHeader); // no MPS_CANCEL_JOIN
    Say(joiner, JoinName(id, "Visitor"));
    EXPECT_EQ(g_netTransport.joinState, JS_PROTECTED);
}

TEST_F(SessionHardening, OnceTheNewUserIsQueuedACancelOnlyFailsTheLink) {
    const uint8_t id = AdmitToTheStart();
    Say(joiner, JoinName(id, "Visitor"));
    ASSERT_EQ(g_netTransport.joinState, JS_PROTECTED);
    // The offset is taken with the new user's packet already in the block. An equal offset after
    // CancelJoin means nothing was removed and no further packet was added.
    const uint32_t queued = g_storeBlock.offset;
    CancelJoin();
    EXPECT_EQ(g_netClients.established, 1); // the link stays for the new connection to find
    EXPECT_EQ(g_netClients.slots[0].failed, 1);
    EXPECT_EQ(g_storeBlock.offset, queued); // MPS_NEW_USER is not undone by a cancel after it
}

TEST_F(SessionHardening, AConnectionWithoutLinkOrFramesLeavesAfter500Frames) {
    Conn& ghost = g_connections.connections[1];
    ghost.id = 7;
    g_connections.count = 2;
    // The wait is measured as the distance between the block counter and this value. At a distance
    // of exactly 500 nothing is queued; at 501 the leave packet is.
    ghost.storeFrameCount = g_storeBlock.blockCounter;
    g_storeBlock.blockCounter += 500;
    CheckFailedClients();
    EXPECT_EQ(g_storeBlock.offset, kStoreBlockHeader);
    g_storeBlock.blockCounter += 1;
    CheckFailedClients();
    ASSERT_GT(g_storeBlock.offset, kStoreBlockHeader);
    // The first byte after the block header is the packet's length, so its type is at offset 1,
    // the leaving id at 2 and the reason at 3.
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 1], MPS_CONN_LEAVE);
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 2], 7);
    EXPECT_EQ(g_storeBlock.bytes[kStoreBlockHeader + 3], CONN_LEAVE_TIMED_OUT);
}

// --- Blocks and requests ---

TEST_F(SessionHardening, StoreBlocksOver252BytesCloseTheirSenderOnHostAndGuest) {
    for (const bool onHost : {true, false}) {
        for (const int32_t size : {252, 253}) {
            // Each case starts from a fresh game with one link. On the host the sender is guest 4
            // at index 1; on the guest it is the host, id 0 at index 0, and the own connection is
            // id 3 at index 1. The link is made with isHost true in both, and the role under test
            // is set just before the block is handled.
            ResetNetGame(2, onHost ? 0 : 1);
            g_netTransport.isHost = true;
            CloseAllNetClients();
            g_connections.connections[onHost ? 1 : 0].id = onHost ? 4 : 0;
            g_connections.connections[onHost ? 0 : 1].id = onHost ? 0 : 3;
            EstablishPeer(g_connections.connections[onHost ? 1 : 0].id);
            g_netTransport.isHost = onHost;
            // Takes off the block header and the length byte, so the whole payload comes out at
            // exactly 252 bytes, which is accepted, or 253, which fails the link.
            const std::vector<uint8_t> block = StoreBlock(size - kStoreBlockHeaderSize - 1);
            ASSERT_EQ(block.size(), static_cast<size_t>(size));
            HandleLinkFrame(g_netClients.slots[0].connId, size, block.data());
            EXPECT_EQ(g_netClients.slots[0].failed, size > 252 ? 1 : 0) << (onHost ? "host " : "guest ") << size;
        }
    }
}

TEST_F(SessionHardening, AGuestGetsOneTrackOrSeedsRequestASecond) {
    const int32_t guest = AddGuest(4, "Guest");
    std::vector<uint8_t> request(36, 0);
    request[0] = MPI_TRACK_REQUEST;
    const auto refusals = [&] {
        Frames frames = Read(guest);
        // Byte 0 of a frame is its channel, so the message type is at byte 1. Reading the frames
        // here also empties the socket, so each call counts only the refusals since the last one.
        return std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f[1] == MPI_MESSAGE; });
    };
    PeerSend(guest, Framed(Immediate(request)));
    PeerSend(guest, Framed(Immediate({MPI_RACE_SEEDS_REQUEST, 0, 0, 0})));
    PeerSend(guest, Framed(Immediate(request)));
    Poll();
    EXPECT_EQ(refusals(), 1); // the guest may not choose the track: told once
    // The request at 999 ms gets no answer and does not start the second anew: 1 ms later, a full
    // second after the first answer, the next one is refused with a message again.
    nowMs += 999;
    PeerSend(guest, Framed(Immediate(request)));
    Poll();
    EXPECT_EQ(refusals(), 0);
    nowMs += 1;
    PeerSend(guest, Framed(Immediate(request)));
    Poll();
    EXPECT_EQ(refusals(), 1);
}

TEST_F(SessionHardening, TheHostsOwnRingOverflowingEndsTheSessionAsAnEmergencyRestart) {
    Conn& own = g_connections.connections[0];
    const std::vector<uint8_t> frame(200, 1);
    // Nothing empties the ring here, so it fills until the connection turns fatal. The bound of
    // 1000 frames, 200,000 bytes, only makes the loop end if that does not happen.
    for (int32_t i = 0; i < 1000 && own.fatalState == 0; ++i) PushStoreFrame(own, frame.data(), 200);
    EXPECT_EQ(g_sessionLinks.ended, SESSION_END_EMERGENCY_RESTART);
    EXPECT_NE(Log().find("OVERFLOW"), std::string::npos);
}

// --- Joiners in the socket handshake ---

TEST_F(SessionHardening, OnlyJoinStepsKeepAJoinerAndNeverPast300Seconds) {
    int32_t peer = Join();
    // The first joiner has asked for nothing but to be kept. Its alive request at 5 seconds does
    // not extend its time, and at 6.5 seconds it is closed.
    nowMs += 5000;
    Say(peer, RequestBytes(4, 12)); // alive before its track packet: no more time
    nowMs += 1500;
    Poll();
    EXPECT_TRUE(Closed(peer));
    Poll();

    peer = Join();
    ASSERT_EQ(Say(peer, RequestBytes(5, 52)).size(), 1u); // the track packet
    // Once it has the track packet, an alive request every ten seconds keeps the joiner. The 29
    // rounds reach 290 seconds with the socket still open; the step after them reaches 300.001,
    // where alive requests no longer help.
    for (int32_t s = 0; s < 290; s += 10) {
        nowMs += 10000;
        Say(peer, RequestBytes(4, 12));
    }
    EXPECT_FALSE(Closed(peer));
    nowMs += 10001;
    Say(peer, RequestBytes(4, 12));
    Poll();
    EXPECT_TRUE(Closed(peer));
}

TEST_F(SessionHardening, ARequestRepeatedWithinASecondClosesTheJoiner) {
    for (const uint8_t type : {JOINREQ_SEND_NAME, JOINREQ_SEND_PING, JOINREQ_ALIVE}) {
        int32_t peer = Join();
        PeerSend(peer, Framed(RequestBytes(type, 12)));
        nowMs += 999;
        PeerSend(peer, Framed(RequestBytes(type, 12)));
        Poll();
        Poll();
        EXPECT_LE(Read(peer).size(), 1u) << int(type); // the first one's reply at most
        EXPECT_TRUE(Closed(peer)) << int(type);
        // A second apart is fine.
        peer = Join();
        // Say polls after each request, so the host handles these two a full 1000 ms apart, which
        // is just enough.
        Say(peer, RequestBytes(type, 12));
        nowMs += 1000;
        Say(peer, RequestBytes(type, 12));
        EXPECT_FALSE(Closed(peer)) << int(type);
        // The host must notice this close before the next type is tried, or the joiners of this
        // address would add up towards their limit.
        net.Close(peer);
        Poll();
    }
}

TEST_F(SessionHardening, EightJoinersFromOneAddressTheNinthClosedAtOnce) {
    // Nobody leaves between the joins, so the ninth meets a full count of eight and is closed in
    // the Poll inside Join. The eighth stays open, and a joiner from another address still raises
    // the total to nine.
    std::vector<int32_t> peers;
    for (int i = 0; i < 9; ++i) peers.push_back(Join());
    EXPECT_EQ(g_netClients.joiners, 8);
    EXPECT_TRUE(Closed(peers[8]));
    EXPECT_FALSE(Closed(peers[7]));
    Join(0x0A000002); // another address is let in
    EXPECT_EQ(g_netClients.joiners, 9);
}

TEST_F(SessionHardening, AJoinersFramesStopOnceAHandlerClosedIt) {
    const int32_t peer = Join();
    std::vector<uint8_t> flood;
    // Puts a thousand small frames into one send, so the rest are already waiting when the first
    // is refused. A single log line shows that handling stopped there.
    for (int i = 0; i < 1000; ++i) flood.insert(flood.end(), {1, 0x55});
    PeerSend(peer, flood);
    Poll();
    EXPECT_TRUE(Closed(peer));
    EXPECT_EQ(Count(Log(), "Unknown protocol"), 1);
}

TEST_F(SessionHardening, OnlyThisVersionIsTakenWithoutAMastersList) {
    std::vector<uint8_t> older = RequestBytes(5, 52);
    // Bytes 2 and 3 hold the letter and number of the version. Y and 17 differ from the host's Z
    // and 18, so the reply is the host's own version text and not a track packet.
    older[2] = 'Y';
    older[3] = 17;
    const int32_t peer = Join();
    const Frames frames = Say(peer, older);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Text(frames[0]), "Quivra host 0.5Z18");
}

TEST_F(SessionHardening, FiveWrongAnswersCloseTheUserAtItsAddressThirtyCloseTheAddress) {
    g_joinHost.gamePassword = "race";
    // Runs one whole join attempt. The host answers the request with a 4-byte challenge and
    // JoinAnswer combines the password with that word; a 44-byte reply is the track packet and
    // anything else is read as a refusal text. No challenge at all means that the user or the
    // address is closed.
    const auto answer = [&](const char* user, const char* password) {
        const int32_t peer = Join();
        const Frames challenge = Say(peer, RequestBytes(5, 52, user));
        if (challenge.size() != 1 || challenge[0].size() != 4) {
            net.Close(peer);
            Poll();
            return std::string("closed");
        }
        const Frames reply = Say(peer, RequestBytes(3, 20, "", JoinAnswer(password, GetU32(challenge[0].data()))));
        // Each attempt gives its connection back before the next one, so the limit of eight
        // joiners from one address plays no part in the result.
        net.Close(peer);
        Poll();
        return reply.size() == 1 && reply[0].size() == 44 ? std::string("track") : Text(reply.at(0));
    };
    for (int i = 0; i < kWrongAnswersAllowed; ++i) EXPECT_EQ(answer("Mallory", "guess"), "Wrong password");
    // The right password no longer helps Mallory, while Carol gets in from the same address: at
    // this stage the name is closed and not the address. One minute later Mallory is let in again.
    EXPECT_EQ(answer("Mallory", "race"), "closed");
    EXPECT_EQ(answer("Carol", "race"), "track");
    nowMs += 60001;
    EXPECT_EQ(answer("Mallory", "race"), "track");

    // Thirty wrong answers from one address within ten minutes, whatever the names.
    for (int i = 0; i < 30; ++i) answer(("user" + std::to_string(i / 4)).c_str(), "guess");
    // Dividing by 4 spreads the thirty answers over user0 to user7, at most four each and so one
    // short of closing a name. Carol and Dave have given no wrong answer; it is the count of their
    // address that shuts them out.
    EXPECT_EQ(answer("Carol", "race"), "closed");
    EXPECT_EQ(answer("Dave", "race"), "closed");
    EXPECT_EQ(Count(Log(), "join requests closed"), 1);
    nowMs += 10 * 60000 + 1;
    EXPECT_EQ(answer("Carol", "race"), "track");
}

// --- Names and peer text ---

TEST_F(SessionHardening, APeersNameWithControlBytesOrNothingVisibleIsRefused) {
    struct Case {
        const char* name;
        const char* refusal; // empty: taken
    };
    // The fourth name is nothing but a space once its colour codes are gone, so it has no visible
    // character. The fifth passes that check and fails only against the host's name.
    const Case cases[] = {
        {"Bad\x01Name", "User name is not valid"},
        {"Tab\tName", "User name is not valid"},
        {"Del\x7F", "User name is not valid"},
        {"^7 ^3", "User name is not valid"},
        {"^7bARa", "Name is already used"}, // the host's "Bara" without colour codes or case
        {"Visitor", ""},
    };
    for (const Case& c : cases) {
        // An accepted name leaves the join protected and a packet in the store block, so every
        // case starts with a fresh game and no links, which also frees slot 0 for AdmitToTheStart.
        ResetNetGame(1, 0);
        std::strcpy(g_connections.connections[0].playerName, "Bara");
        CloseAllNetClients();
        const uint8_t id = AdmitToTheStart();
        const Frames reply = Say(joiner, JoinName(id, c.name));
        if (c.refusal[0] == 0) {
            EXPECT_TRUE(reply.empty()) << c.name;
            EXPECT_EQ(g_netTransport.joinState, JS_PROTECTED) << c.name;
            continue;
        }
        ASSERT_EQ(reply.size(), 1u) << c.name;
        // The text follows the channel byte and the four header bytes of the message packet.
        EXPECT_EQ(Text(reply[0], 5), c.refusal) << c.name;
        EXPECT_EQ(g_storeBlock.offset, kStoreBlockHeader) << c.name;
    }
    // The user name of a join request too.
    const int32_t peer = Join();
    const Frames frames = Say(peer, RequestBytes(5, 52, "Us\x1Br"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Text(frames[0]), "User name is not valid");
}

TEST_F(SessionHardening, ARenameToAnInvalidNameIsIgnoredEverywhere) {
    g_connections.count = 2;
    g_connections.connections[1].id = 4;
    std::strcpy(g_connections.connections[1].playerName, "Guest");
    // The packet is handed over as if it came from the connection at index 1, with the new name at
    // byte 4. The first name fails on its line break, the second on matching Bara without colour
    // code and case.
    uint8_t rename[36] = {MPS_RENAME};
    std::strcpy(reinterpret_cast<char*>(rename + 4), "Ev\nl");
    HandleStorePacket(1, rename, sizeof rename);
    EXPECT_STREQ(g_connections.connections[1].playerName, "Guest");
    std::strcpy(reinterpret_cast<char*>(rename + 4), "^1BARA");
    HandleStorePacket(1, rename, sizeof rename);
    EXPECT_STREQ(g_connections.connections[1].playerName, "Guest"); // the host's name
}

TEST_F(SessionHardening, ALogOrTerminalLineIsOneLineWithoutControlBytes) {
    // Each control byte turns into one question mark, the line break and the 0x7F included, so the
    // three in a row give three marks. The only line break left is the one that ends the log line.
    LogLine("first\nsecond\r\x01\x7F end");
    const std::string log = Log();
    EXPECT_NE(log.find("first?second??? end\n"), std::string::npos);
    EXPECT_EQ(log.find("\nsecond"), std::string::npos);
    // 0x85 and 0x9F are replaced while 0xA0, the first value past that range, stays. The literal
    // is split before the b because b is a hex digit and would otherwise be read as part of the
    // escape.
    char terminal[] = "a\x85\x9F\xA0" "b\x1B[2J";
    MakeTerminalSafe(terminal); // a terminal may take 0x80..0x9F as control codes too
    EXPECT_STREQ(terminal, "a??\xA0" "b?[2J");
}

// --- Ids and forwarded frames ---

TEST_F(SessionHardening, ChatFloodTimesFollowTheConnectionNotItsPlace) {
    AddGuest(4, "Bob");
    const int32_t carol = AddGuest(6, "Carol");
    const int32_t alice = AddGuest(5, "Alice");
    const std::vector<uint8_t> chat = Immediate({MPI_CHAT, 8, 0, 0, 'h', 'i', 0, 0});
    Say(alice, chat);
    EXPECT_EQ(Read(carol).size(), 1u);
    RemoveConn(1); // Bob leaves: Alice takes his place
    ASSERT_EQ(FindConnIndexById(5), 1);
    nowMs += 100;
    Say(alice, chat);
    EXPECT_TRUE(Read(carol).empty()); // still Alice's flood
    nowMs += 500;
    Say(alice, chat);
    EXPECT_EQ(Read(carol).size(), 1u);
}

TEST_F(SessionHardening, AFrameForwardedInTheHostsNameIsNotTheHosts) {
    // Here this side is a guest with id 3 at index 1, and the link belongs to the host, id 0.
    ResetNetGame(3, 1);
    g_connections.connections[1].id = 3;
    g_connections.connections[2].id = 4;
    g_netTransport.isHost = true;
    CloseAllNetClients();
    EstablishPeer(0);
    g_netTransport.isHost = false;
    // [2][sender id][1][message]: a host message as if forwarded from id 0, and from id 4.
    for (const uint8_t from : {uint8_t{0}, uint8_t{4}}) {
        std::vector<uint8_t> payload{NETCH_FORWARD, from, NETCH_IMMEDIATE, MPI_MESSAGE, 0, 0, 0};
        const char text[] = "Forged host text";
        payload.insert(payload.end(), text, text + sizeof text);
        // Three bytes of channels and sender id, then a message of 68 bytes: four of header and 64
        // of text, padded with zeros.
        payload.resize(3 + 68, 0);
        HandleLinkFrame(0, static_cast<int32_t>(payload.size()), payload.data());
    }
    EXPECT_EQ(CountLines("Forged host text"), 0);
}

// --- Network debug lines ---

TEST_F(SessionHardening, APeerCostsAtMostTenDebugLinesASecond) {
    const int32_t guest = AddGuest(4, "Guest");
    const std::vector<uint8_t> forward = Framed({NETCH_FORWARD, 99, NETCH_STORE, 0, 0, 0, 0});
    for (int i = 0; i < 30; ++i) PeerSend(guest, forward);
    Poll();
    // Thirty frames name an id that no connection has. Ten are logged and the other 20 only
    // counted; the count is written by a Poll after the second is over, and a new line then passes
    // again, the eleventh.
    EXPECT_EQ(Count(Log(), "No guest with UCID 99"), 10);
    nowMs += 1000;
    Poll();
    EXPECT_EQ(Count(Log(), "20 lines from 127.0.0.1 left out"), 1);
    PeerSend(guest, forward);
    Poll();
    EXPECT_EQ(Count(Log(), "No guest with UCID 99"), 11);
}

// --- UDP endpoints ---

TEST_F(SessionHardening, OnlyTheLinksChallengeFromItsAddressBindsItsUdpEndpointOnce) {
    AddGuest(4, "Guest");
    NetClient& link = g_netClients.slots[0];
    link.challenge = 0x5EED1234;
    const platform::NetEndpoint host{kLoopbackAddress, HostPort()};
    NetError error;
    platform::NetEndpoint bound;
    // A spray: the right word from another address, wrong words from the
    // link's own, and probes that ask for nothing here.
    const int32_t stranger = net.OpenUdp({0x0A000007, 0}, bound, error);
    const int32_t first = net.OpenUdp({kLoopbackAddress, 0}, bound, error);
    const platform::NetEndpoint firstEnd = bound;
    const int32_t second = net.OpenUdp({kLoopbackAddress, 0}, bound, error);
    const auto Send = [&](int32_t socket, uint32_t word) {
        uint8_t bytes[4];
        PutU32(bytes, word);
        net.SendTo(socket, host, bytes, 4, error);
    };
    // Empties the socket while counting, so each call gives the answers since the previous one.
    const auto Answered = [&](int32_t socket) {
        uint8_t bytes[8];
        platform::NetEndpoint from;
        int32_t answers = 0;
        while (net.ReceiveFrom(socket, from, bytes, sizeof bytes, error) > 0) ++answers;
        return answers;
    };
    Send(stranger, 0x5EED1234);
    for (const uint32_t word : {0x5EED1235u, 0u, kUdpProbeWord, 0xFFFFFFFFu}) Send(first, word);
    Poll();
    // Nothing is bound yet: the right word came from a foreign address, and the words from the
    // right address were wrong, one of them by only 1. None of them got an answer either.
    EXPECT_EQ(link.udpAddress, platform::NetEndpoint{});
    EXPECT_EQ(Answered(stranger) + Answered(first), 0);

    Send(first, 0x5EED1234);
    Poll();
    EXPECT_EQ(link.udpAddress, firstEnd);
    EXPECT_EQ(Answered(first), 1);
    // Another port of the same address cannot take the endpoint over.
    Send(second, 0x5EED1234);
    // The second socket has the right address and the right word, but the endpoint is already
    // bound. It is neither moved nor is the sender answered.
    Poll();
    EXPECT_EQ(link.udpAddress, firstEnd);
    EXPECT_EQ(Answered(second), 0);
    for (const int32_t socket : {stranger, first, second}) net.Close(socket);
}

// --- Car states ---

TEST_F(SessionHardening, AGuestsStatesArePassedOnForItsOwnPlayerOnlyAndAtMost25ASecond) {
    AddGuest(4, "Anna");
    AddGuest(5, "Bert");
    NetError error;
    platform::NetEndpoint anna, bert;
    const int32_t annaUdp = net.OpenUdp({kLoopbackAddress, 0}, anna, error);
    const int32_t bertUdp = net.OpenUdp({kLoopbackAddress, 0}, bert, error);
    for (int32_t i = 0; i < 2; ++i) {
        // The endpoints are set directly, without the challenge. Anna was added first and so has
        // slot 0, Bert slot 1.
        g_netClients.slots[static_cast<size_t>(i)].udpAddress = i == 0 ? anna : bert;
        g_netClients.slots[static_cast<size_t>(i)].sendEnabled = 1;
    }
    RaceState& race = CreateRaceState();
    // The frame numbers agree with the race: 6000 less the base of 5000 is step 1000, the same as
    // each car's step count. Both are moved on together below, so a state is always stamped for
    // the step the race is at.
    race.step = 1000;
    g_netFrames.sessionBaseFrame = 5000;
    g_netFrames.sendFrame = 6000;
    for (uint8_t i = 0; i < 3; ++i) {
        RacePlayer& player = race.players[static_cast<size_t>(race.playerCount++)];
        // Player ids run one ahead of the connection index: the host has player 1, Anna player 2
        // and Bert player 3.
        player.join.playerId = static_cast<uint8_t>(1 + i);
        player.join.connectionIndex = i;
        player.car = new CarObject;
        player.car->isRemote = i != 0;
        player.car->stepCount = 1000;
    }
    g_sessionState = SESSION_STATE_LIVE;
    ResetCarStates();
    const auto State = [](uint8_t playerId) {
        std::vector<uint8_t> record(kCarStateRecordSize, 0);
        // The record holds the low 16 bits of the current frame, then the player id at byte 2,
        // which is where Relayed looks for it.
        PutU16(record.data(), static_cast<uint16_t>(g_netFrames.sendFrame));
        record[2] = playerId;
        record[8] = 3;
        PutU16(record.data() + 24, 32767); // the x and y axes
        PutU16(record.data() + 32, 32767);
        return record;
    };
    // The players whose states reached `socket`, one entry a state.
    const auto Relayed = [&](int32_t socket) {
        // One datagram may hold several records back to back, so the inner loop steps through it
        // by the record size. The buffer has room for kMaxCarStateRecords of them.
        std::vector<uint8_t> ids;
        std::vector<uint8_t> bytes(kCarStateRecordSize * kMaxCarStateRecords);
        platform::NetEndpoint from;
        for (int32_t n; (n = net.ReceiveFrom(socket, from, bytes.data(), bytes.size(), error)) > 0;)
            for (int32_t at = 0; at + 2 < n; at += static_cast<int32_t>(kCarStateRecordSize)) ids.push_back(bytes[at + 2]);
        return ids;
    };
    const platform::NetEndpoint host{kLoopbackAddress, HostPort()};
    // Every frame Anna sends her own state twice and one of Bert's player.
    for (int32_t frame = 0; frame < 40; ++frame) {
        // Player 3 belongs to Bert's connection, so Anna's state for it must go nowhere. The
        // second copy of her own has the same frame stamp as the first.
        for (const uint8_t id : {uint8_t{2}, uint8_t{3}, uint8_t{2}}) {
            const std::vector<uint8_t> state = State(id);
            net.SendTo(annaUdp, host, state.data(), state.size(), error);
        }
        Poll();
        RelayCarStates();
        ++g_netFrames.sendFrame;
        ++race.step;
    }
    const std::vector<uint8_t> toBert = Relayed(bertUdp);
    // Forty frames lie within one second of 100 frames. With the copies dropped, 40 states of
    // Anna's would still be left, and the limit per second cuts them down. Nothing comes back to
    // Anna herself.
    EXPECT_EQ(std::count(toBert.begin(), toBert.end(), 2), kMaxCarStatesPerSecond);
    EXPECT_EQ(std::count(toBert.begin(), toBert.end(), 3), 0);
    EXPECT_TRUE(Relayed(annaUdp).empty());
    // The next second takes states again, one a frame.
    g_netFrames.sendFrame += 100;
    // The step moves by the same 100 as the frame, so the new state still fits the race. Of the
    // two equal copies sent below, one is passed on.
    race.step += 100;
    const std::vector<uint8_t> state = State(2);
    for (int i = 0; i < 2; ++i) net.SendTo(annaUdp, host, state.data(), state.size(), error);
    Poll();
    RelayCarStates();
    EXPECT_EQ(Relayed(bertUdp), std::vector<uint8_t>{2});

    ResetCarStates();
    DeleteRaceState();
    g_sessionState = SESSION_STATE_IDLE;
    for (const int32_t socket : {annaUdp, bertUdp}) net.Close(socket);
}

} // namespace
} // namespace qv
