/*
 * Feeds raw immediate packets to the receiving code and checks what it does with them on a host
 * and on a guest: the verdict, the message lines shown, the frames sent and the state kept. The
 * fixture names four connections, then can open a host session with two peers as connections 2 and
 * 3. Tests hand a packet and a claimed sender straight to the handler, then read back what each
 * peer received. The role is the global g_netTransport.isHost, so a test can play either side.
 * Settings, hooks and the store block are global too, so tests that change them put them back.
 */
#include "core/message_lines.h"
#include "core/settings.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/join_handshake.h"
#include "net/multiplayer_state.h"
#include "net/net_framing.h"
#include "net/net_session.h"
#include "net/session_immediates.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "tests/support/net_fixture.h"
#include "world/track_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

// Builds a chat packet of exactly `size` bytes: type, size byte, then the text from byte 4, cut to
// fit. `size` must be at least 4, or the subtraction wraps around. The terminating zero comes from
// the zero fill, so a text that takes up the whole rest has none: "unterminated" is 12 characters
// and fills bytes 4 to 15 of a 16-byte packet.
std::vector<uint8_t> Chat(const std::string& text, size_t size) {
    std::vector<uint8_t> packet(size, 0);
    packet[0] = MPI_CHAT;
    packet[1] = static_cast<uint8_t>(size);
    std::memcpy(packet.data() + 4, text.data(), std::min(text.size(), size - 4));
    return packet;
}

// Builds a zero-filled packet of any size, even empty, so that wrong sizes can be tried. A button
// packet also carries its size in byte 1, which still fits at the 252 bytes used below.
std::vector<uint8_t> Packet(uint8_t type, size_t size) {
    std::vector<uint8_t> packet(size, 0);
    if (size > 0) packet[0] = type;
    if (size > 1 && type == MPI_BUTTON) packet[1] = static_cast<uint8_t>(size);
    return packet;
}

// Chat lines name their players from the connections, as the program's
// message-line listener has them.
class ConnectionSenders final : public MessageLineListener {
public:
    bool TextHidden() override { return false; }
    bool FindSender(int32_t source, MessageLineSender& sender) override {
        return FindConnectionSender(source, sender);
    }
    bool AddressesProgram(char) override { return false; }
    void LineAdded(const MessageLine&, const MessageLineSender*) override {}
    void LinesChanged() override {}
    void PlaySound(int32_t) override {}
};

class ImmediatePackets : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        // The listener is a member of this fixture and is registered by pointer, so TearDown has
        // to unregister it before the fixture is destroyed.
        SetMessageLineListener(&senders);
        // The connections whose players write the chat lines.
        g_connections.count = 4;
        for (int32_t i = 0; i < 4; ++i) {
            // The id equals the index here, so the connection number a test passes to Send also
            // names the player: connection 2 is "P2".
            g_connections.connections[static_cast<size_t>(i)].id = static_cast<uint8_t>(i);
            std::snprintf(g_connections.connections[static_cast<size_t>(i)].playerName, kPlayerNameSize, "P%d", i);
        }
    }
    void TearDown() override {
        SetMessageLineListener(nullptr);
        g_connections = {};
        MemoryNetTest::TearDown();
    }
    // Opens the host session and links two peers as connections 2 and 3. A failed ASSERT leaves
    // just this helper, not the calling test, so the sockets would then still be kNoSocket.
    void StartHost() {
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        guestA = EstablishPeer(2);
        guestB = EstablishPeer(3);
    }
    // Goes past framing and the sockets: `connection` is simply the sender the handler is told
    // about. That lets a guest-side test claim a packet came from the host (0) or from another
    // guest.
    void Send(const std::vector<uint8_t>& packet, int32_t connection) {
        HandleImmediatePacket(packet.data(), connection, static_cast<int32_t>(packet.size()));
    }
    // Reading empties what the peer has received, so a second call shows just the frames sent
    // since the first. A frame begins with its channel byte; the packet follows from byte 1, and a
    // text at packet byte 4 is therefore at frame byte 5.
    std::vector<std::vector<uint8_t>> FramesFor(int32_t peer) {
        std::vector<std::vector<uint8_t>> frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(peer), frames));
        return frames;
    }
    // A connection without a link slot counts as closed, as does one whose slot is marked failed.
    // The index test has to come first, because a negative result cannot index the slots.
    bool LinkOpen(int32_t connId) {
        const int32_t link = FindNetClientByConn(connId);
        return link >= 0 && !g_netClients.slots[static_cast<size_t>(link)].failed;
    }

    ConnectionSenders senders;
    int32_t guestA = platform::kNoSocket;
    int32_t guestB = platform::kNoSocket;
};

TEST_F(ImmediatePackets, EveryTypeHasItsSize) {
    // Literal type numbers and sizes, kept apart from the program's own table, so that changing a
    // size there by accident fails here.
    const std::pair<uint8_t, uint8_t> sizes[] = {
        {3, 68},  {10, 36}, {21, 4},  {22, 4},   {23, 4},  {24, 36}, {25, 4},  {34, 12}, {37, 56},
        {41, 4},  {42, 8},  {43, 68}, {44, 4},   {46, 8},  {47, 104}, {48, 4}, {59, 132}, {61, 36},
        {62, 36}, {65, 24}, {68, 4},  {80, 24},  {83, 4},  {84, 12}, {87, 8},
    };
    for (const auto& [type, size] : sizes) {
        const ImmediateTypeInfo* info = FindImmediateType(type);
        // Stops the test on a missing type, since the next lines read through the pointer.
        ASSERT_NE(info, nullptr) << int(type);
        EXPECT_EQ(info->sizeRule, IMSIZE_FIXED) << int(type);
        EXPECT_EQ(info->size, size) << int(type);
    }
    // Chat and button packets vary in length, so they have rules of their own in place of a fixed
    // size.
    EXPECT_EQ(FindImmediateType(MPI_CHAT)->sizeRule, IMSIZE_CHAT);
    EXPECT_EQ(FindImmediateType(MPI_BUTTON)->sizeRule, IMSIZE_RACELINK);
    for (const uint8_t unknown : {0, 2, 4, 20, 60, 100, 255}) EXPECT_EQ(FindImmediateType(unknown), nullptr);
}

// Runs the check by itself, with the role passed as an argument, so no session is needed. The
// table separates two refusals: IMM_IGNORE drops the packet, while IMM_REJECT also costs the
// sender its link.
TEST_F(ImmediatePackets, SizeAndSenderRulesOnHostAndGuest) {
    struct Case {
        std::vector<uint8_t> packet;
        int32_t connection;
        bool isHost;
        ImmediateVerdict verdict;
    };
    // Direction is judged before size: a 35-byte track request is rejected on the host but merely
    // ignored on a guest, which does not take that type at all. Misshapen chat is ignored and not
    // rejected, unlike a wrong fixed size.
    const Case cases[] = {
        {Packet(MPI_TRACK_REQUEST, 36), 2, true, IMM_HANDLE},
        {Packet(MPI_TRACK_REQUEST, 35), 2, true, IMM_REJECT},   // wrong size closes the sender
        {Packet(MPI_TRACK_REQUEST, 36), 0, false, IMM_IGNORE},  // a guest-to-host type on a guest
        {Packet(MPI_TRACK_REQUEST, 35), 0, false, IMM_IGNORE},
        {Packet(MPI_MESSAGE, 68), 0, false, IMM_HANDLE},        // from the host link
        {Packet(MPI_MESSAGE, 68), 4, false, IMM_IGNORE},        // forwarded from another guest
        {Packet(MPI_MESSAGE, 68), 2, true, IMM_IGNORE},         // from a guest to the host
        {Packet(MPI_MESSAGE, 67), 0, false, IMM_REJECT},        // every receiver checks sizes
        {Packet(MPI_CLOCK_SYNC, 12), 0, false, IMM_HANDLE},
        {Packet(MPI_CLOCK_SYNC, 12), 3, false, IMM_IGNORE},
        {Packet(MPI_HOST_LIMITS, 8), 0, false, IMM_HANDLE},
        {Packet(MPI_AUTO_ACTION, 4), 5, false, IMM_IGNORE},
        {Packet(MPI_RESYNC, 132), 2, true, IMM_IGNORE},
        {Packet(MPI_RESYNC, 132), 0, true, IMM_HANDLE},          // the host's own send
        {Packet(MPI_BYE, 4), 2, true, IMM_HANDLE},              // a guest leaves
        {Packet(MPI_BYE, 4), 2, false, IMM_IGNORE},             // a leave line comes from the host only
        {Packet(MPI_BYE, 4), 0, false, IMM_HANDLE},
        {Packet(MPI_BYE, 5), 2, true, IMM_REJECT},
        {Packet(MPI_KICK_VOTE, 4), 2, true, IMM_HANDLE},
        {Packet(MPI_BUTTON, 12), 0, false, IMM_HANDLE},
        {Packet(MPI_BUTTON, 14), 0, false, IMM_REJECT},
        {Packet(MPI_BUTTON, 256 - 4), 0, false, IMM_HANDLE},
        {Packet(MPI_SKIN, 24), 2, true, IMM_HANDLE},
        {Packet(MPI_SKIN, 24), 3, false, IMM_HANDLE},
        {Packet(99, 4), 2, true, IMM_IGNORE},                   // unknown types are ignored
        {Packet(0, 0), 2, true, IMM_REJECT},                    // no bytes at all
        {Chat("hello", 12), 2, true, IMM_HANDLE},
        {Chat("hello", 12), 2, false, IMM_HANDLE},
        {Chat("hi", 6), 2, true, IMM_IGNORE},                   // under 8
        {Chat(std::string(99, 'x'), 104), 2, true, IMM_IGNORE}, // over 100
        {Chat("hello", 10), 2, true, IMM_IGNORE},               // not a multiple of 4
        {Chat("unterminated", 16), 2, true, IMM_IGNORE},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> packet = c.packet;
        // The case of no bytes passes size 0 and perhaps a null pointer, so the check must look at
        // the size before it reads the type.
        EXPECT_EQ(CheckImmediatePacket(packet.data(), static_cast<int32_t>(packet.size()), c.connection, c.isHost),
                  c.verdict)
            << "type " << (packet.empty() ? -1 : packet[0]) << " size " << packet.size() << " from "
            << c.connection << (c.isHost ? " on the host" : " on a guest");
    }
    // 16 is itself a good chat size, a multiple of 4 between 8 and 100, so the mismatch with the
    // 12 bytes received is the one thing wrong with this packet.
    std::vector<uint8_t> lying = Chat("hello", 12);
    lying[1] = 16; // the size byte must equal the size received
    EXPECT_EQ(CheckImmediatePacket(lying.data(), 12, 2, true), IMM_IGNORE);
}

TEST_F(ImmediatePackets, AWrongSizeClosesTheSendersLink) {
    StartHost();
    // The type has a fixed size of 36 bytes; 40 is a multiple of 4 as well, so this fails on the
    // exact size.
    Send(Packet(MPI_TRACK_REQUEST, 40), 2);
    EXPECT_FALSE(LinkOpen(2));
    EXPECT_TRUE(LinkOpen(3));
    // The line carries the packet's type and the connection that sent it.
    EXPECT_EQ(CountLines("Invalid (10) - rejecting (2)"), 1);
}

TEST_F(ImmediatePackets, TheHostShowsAGuestsChatAndForwardsItToTheOthers) {
    StartHost();
    const std::vector<uint8_t> chat = Chat("hello", 12);
    Send(chat, 2);
    EXPECT_EQ(CountLines("hello"), 1);
    // The sender gets no copy back; its own line is not echoed by the host.
    EXPECT_TRUE(FramesFor(guestA).empty());
    const auto frames = FramesFor(guestB);
    ASSERT_EQ(frames.size(), 1u);
    // The forwarded frame puts the sender's connection before the untouched packet, so the
    // receiving guest can tell who wrote it: 3 bytes of prefix and 12 of chat make 15.
    std::vector<uint8_t> expected = {NETCH_FORWARD, 2, NETCH_IMMEDIATE};
    expected.insert(expected.end(), chat.begin(), chat.end());
    EXPECT_EQ(frames[0], expected);
    EXPECT_TRUE(CheckChannelPayload(frames[0].data(), static_cast<int32_t>(frames[0].size()), false));

    // Out of shape: neither shown nor forwarded, and the link stays.
    for (size_t size : {6, 104}) Send(Chat("xx", size), 3);
    Send(Chat("unterminated", 16), 3);
    // Connection 3 is the sender here, so guestA is the peer a forwarded line would have reached.
    EXPECT_TRUE(FramesFor(guestA).empty());
    EXPECT_TRUE(LinkOpen(3));
    EXPECT_EQ(CountLines("xx"), 0);
}

// Follows one connection at 0, 499 and 500 ms. The line at 499 is dropped and the one at 500 is
// shown, so exactly 500 ms is enough. The dropped line does not restart the wait, or "three", just
// 1 ms after "two", would be lost as well.
TEST_F(ImmediatePackets, ChatLinesCloserThan500MsAreDropped) {
    StartHost();
    Send(Chat("one", 8), 2);
    nowMs += 499;
    Send(Chat("two", 8), 2);
    Send(Chat("other", 12), 3); // another connection has its own time
    nowMs += 1;
    Send(Chat("three", 12), 2);
    EXPECT_EQ(CountLines("one"), 1);
    EXPECT_EQ(CountLines("two"), 0);
    EXPECT_EQ(CountLines("other"), 1);
    EXPECT_EQ(CountLines("three"), 1);
}

TEST_F(ImmediatePackets, AFailedAdminCommandAnswersTheSenderOnly) {
    StartHost();
    // Without the mark the answer would be about missing rights, and the unknown word would not be
    // reached.
    g_connections.connections[2].admin = 1; // past the admin check
    Send(Chat("/nosuchword", 16), 2);
    // A line taken as a command is not shown as chat, even when the command fails.
    EXPECT_EQ(CountLines("/nosuchword"), 0);
    EXPECT_TRUE(FramesFor(guestB).empty());
    const auto frames = FramesFor(guestA);
    ASSERT_EQ(frames.size(), 1u);
    // One channel byte and the 68 bytes of a message packet. Checking the size first keeps the
    // reads below inside the frame.
    ASSERT_EQ(frames[0].size(), 69u);
    EXPECT_EQ(frames[0][0], NETCH_IMMEDIATE);
    EXPECT_EQ(frames[0][1], MPI_MESSAGE);
    EXPECT_STREQ(reinterpret_cast<const char*>(frames[0].data() + 5), "Unknown command");
}

TEST_F(ImmediatePackets, AGuestTakesMessagesAndPrefixesFromTheHostOnly) {
    // No session is started: the handler takes its role from this flag, and that is enough for
    // packets which are just received.
    g_netTransport.isHost = false;
    std::vector<uint8_t> message = Packet(MPI_MESSAGE, 68);
    std::strcpy(reinterpret_cast<char*>(message.data() + 4), "Race is full");
    // Connection 4 stands for another guest. The same bytes from connection 0, the host link, are
    // shown two lines on, so the sender alone decides.
    Send(message, 4);
    EXPECT_EQ(CountLines("Race is full"), 0);
    Send(message, 0);
    EXPECT_EQ(CountLines("Race is full"), 1);

    std::vector<uint8_t> prefixes = Packet(MPI_PREFIXES, 12);
    prefixes[4] = '!';
    Send(prefixes, 3);
    // Still zero after the packet from connection 3, which shows that it was dropped before
    // anything was stored.
    EXPECT_EQ(g_hostMessagePrefixes[0], 0);
    Send(prefixes, 0);
    EXPECT_EQ(g_hostMessagePrefixes[0], '!');
    g_netTransport.isHost = true;
}

// A guest asked for its skin asks the skin server whether it holds it; the
// names reach the question printable.
TEST_F(ImmediatePackets, AGuestAskedForItsSkinAsksTheSkinServer) {
    // Static because the hook is a lambda without captures, which can reach variables of static
    // storage but no locals. It outlives the test body, so it is cleared before use in case the
    // test runs again.
    static std::vector<std::string> asked;
    asked.clear();
    g_skinRequestHooks.askSkinServer = [](const char* prefix, const char* skin) {
        asked.push_back(std::string(prefix) + "_" + skin);
    };
    std::vector<uint8_t> request = Packet(MPI_SKIN, 24);
    std::memcpy(request.data() + 4, "OGT", 3);
    // Six bytes are the five characters and the terminating zero. The prefix at byte 4 gets its
    // zero from the packet's fill, at byte 7.
    std::memcpy(request.data() + 8, "blue\n", 6);
    g_netTransport.isHost = false;
    Send(request, 0);
    g_netTransport.isHost = true;
    Send(request, 2); // a host without a race has no owner to ask
    g_skinRequestHooks = {};
    // The line feed in the name has become '?'. A single entry also shows that the second request,
    // handled as a host, asked nothing.
    EXPECT_EQ(asked, std::vector<std::string>{"OGT_blue?"});
}

TEST_F(ImmediatePackets, AGuestsTrackRequestNeedsTheRuleOrTheAdminMark) {
    StartHost();
    std::vector<uint8_t> request = Packet(MPI_TRACK_REQUEST, 36);
    // Uses a name from the track table itself, so that the refusal below can come from the missing
    // right and not from an unknown track.
    std::strcpy(reinterpret_cast<char*>(request.data() + 4), TrackTable()[0].name);
    g_multiplayer.raceFlags = 0;
    Send(request, 2);
    const auto refused = FramesFor(guestA);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0][1], MPI_MESSAGE);
    EXPECT_STREQ(reinterpret_cast<const char*>(refused[0].data() + 5), "You do not have admin rights");
    // Remembers the block count after the refusal; the accepted request must raise it by exactly
    // one.
    const uint32_t sent = g_storeBlock.blockCounter;
    EXPECT_EQ(g_storeBlock.offset, kStoreBlockHeader); // nothing queued
    g_multiplayer.raceFlags = kRaceFlagGuestsChooseTrack;
    nowMs += 1000; // a guest's requests come a second apart at most
    Send(request, 2);
    // No second refusal reaches the guest once the race flag lets guests choose.
    EXPECT_TRUE(FramesFor(guestA).empty());
    EXPECT_EQ(g_storeBlock.blockCounter, sent + 1); // the track packet went out at once
    g_multiplayer = {};
    ResetStoreBlock();
}

TEST_F(ImmediatePackets, AGrantedPlaceIsTheSendersWhateverItClaims) {
    struct Case {
        uint8_t claimedKind;
        uint8_t grantedKind; // a guest's own human or AI, seen from its machine
    };
    // The grant is written from the guest's point of view, so a remote kind turns into the local
    // one. An unlisted kind such as 9 is granted as a human.
    const Case cases[] = {{PLAYER_LOCAL_AI, PLAYER_LOCAL_AI},
                          {PLAYER_REMOTE_HUMAN, PLAYER_LOCAL_HUMAN},
                          {PLAYER_REMOTE_AI, PLAYER_LOCAL_AI},
                          {9, PLAYER_LOCAL_HUMAN}};
    StartHost();
    for (const Case& c : cases) {
        // Each case begins with a new race state, because carsPerGuest is 1 and a place granted in
        // the round before would count against the sender.
        CreateRaceState();
        g_netFrames = NetFrames{};
        ResetStoreBlock();
        Conn& own = g_connections.connections[0];
        // Empties the host's own ring, so that readPosition points at the grant of this round.
        own.readPosition = own.writePosition = 0;
        g_settings.carsPerGuest = 1;
        g_settings.carsInRace = 8;
        std::vector<uint8_t> request = Packet(MPI_JOIN_REQUEST, 68);
        std::strcpy(reinterpret_cast<char*>(request.data() + 4), "Racer");
        request[4 + 32] = 0; // it claims the host's slot
        request[4 + 33] = c.claimedKind;
        Send(request, 2);
        // An empty ring means that nothing was granted, and the bytes read below would be stale.
        ASSERT_NE(own.readPosition, own.writePosition);
        const uint8_t* grant = &own.ring[own.readPosition + 2]; // [frame length][packet length][packet]
        EXPECT_EQ(grant[0], MPS_PLAYER_JOIN);
        EXPECT_EQ(grant[4 + 32], 2); // the sender's slot
        EXPECT_EQ(grant[4 + 33], c.grantedKind) << int{c.claimedKind};
        EXPECT_NE(grant[4 + 37], 0); // a new player id
    }
    DeleteRaceState();
    ResetStoreBlock();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ImmediatePackets, TheHostsLimitsReachItsGuestsWhoKeepThemWithinASession) {
    StartHost();
    const ConfigSettings saved = g_settings;
    g_settings.carsInRace = 12;
    g_settings.maxConns = 9;
    // Travels as four bytes with the low one first: 0x00F0F becomes 0F 0F 00 00 at the end of the
    // frame below.
    g_settings.mpRules = 0x00F0F;
    SendHostLimits();
    for (const int32_t guest : {guestA, guestB}) {
        const auto frames = FramesFor(guest);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0],
                  (std::vector<uint8_t>{NETCH_IMMEDIATE, MPI_HOST_LIMITS, 12, 9, 0, 0x0F, 0x0F, 0, 0}));
    }

    // The second half plays the receiving guest, using the packet layout the host has just sent.
    g_netTransport.isHost = false;
    struct Case {
        std::vector<uint8_t> packet;
        int32_t connection;
        HostLimits kept;
    };
    // Values outside a session's range are brought to its edge: 200 cars become 32, 255
    // connections 48, and zeros become 1 car and 2 connections. A packet from another guest, or
    // one byte short, leaves the limits untouched.
    const Case cases[] = {
        {{MPI_HOST_LIMITS, 12, 9, 0, 0x0F, 0x0F, 0, 0}, 0, {12, 9, 0xF0F}},
        {{MPI_HOST_LIMITS, 200, 255, 0, 1, 0, 0, 0}, 0, {32, 48, 1}}, // past a session's size
        {{MPI_HOST_LIMITS, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 2, 1}},
        {{MPI_HOST_LIMITS, 5, 5, 0, 1, 0, 0, 0}, 2, {}}, // not from the host
        {{MPI_HOST_LIMITS, 5, 5, 0, 1, 0, 0}, 0, {}},    // short
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an ignored packet shows up as the default values and not as
        // those of the case before.
        g_multiplayer.hostLimits = {};
        Send(c.packet, c.connection);
        EXPECT_EQ(g_multiplayer.hostLimits.carsInRace, c.kept.carsInRace) << c.packet.size();
        EXPECT_EQ(g_multiplayer.hostLimits.maxConnections, c.kept.maxConnections);
        EXPECT_EQ(g_multiplayer.hostLimits.allowedCars, c.kept.allowedCars);
    }
    g_netTransport.isHost = true;
    g_multiplayer = {};
    g_settings = saved;
}

// The admin commands that change the host's limits: the handshake takes
// them at once and every guest is sent the ones it keeps.
TEST_F(ImmediatePackets, TheAdminLimitCommandsSendTheNewLimitsToEveryGuest) {
    StartHost();
    const ConfigSettings saved = g_settings;
    g_connections.connections[3].admin = 1;
    struct Case {
        const char* line;
        int32_t connection;
        int32_t maxConns, adminSlots, carsInRace; // afterwards
        bool sent;
        const char* error;
    };
    // "/maxguests" counts guests, so the host is added: 3 gives 4 connections, and 0 gives 1,
    // raised to the least of 2. Admin slots are held to two below the connections: 4 connections
    // cut 5 slots to 2, and 10 cut 20 to 8. Connection 0 and the marked connection 3 may give
    // commands; 1 and 2 may not. A change of admin slots alone sends nothing.
    const Case cases[] = {
        {"/maxguests 0", 0, 2, 0, 12, true, nullptr},
        {"/maxguests 100", 0, 48, 5, 12, true, nullptr},
        {"/maxguests=3", 3, 4, 2, 12, true, nullptr}, // an admin guest; the admin slots follow
        {"/carsmax 40", 0, 10, 5, 32, true, nullptr},
        {"/carsmax 0", 0, 10, 5, 1, true, nullptr},
        {"/adminslots 20", 0, 10, 8, 12, false, nullptr},
        {"/adminslots -2", 0, 10, 0, 12, false, nullptr},
        {"/maxguests", 0, 10, 5, 12, false, "This command needs a parameter"},
        {"/maxguests 5", 2, 10, 5, 12, false, "You do not have admin rights"},
        {"/carsmax 5", 1, 10, 5, 12, false, "You do not have admin rights"},
    };
    for (const Case& c : cases) {
        // Every row starts from the same settings, so the expected numbers do not depend on the
        // order of the rows.
        g_settings.maxConns = 10;
        g_settings.adminSlots = 5;
        g_settings.carsInRace = 12;
        g_settings.mpRules = 0x00F0F;
        const AdminCommandResult result = RunAdminCommand(c.line, c.connection);
        EXPECT_EQ(result, c.error ? ADMIN_FAILED : ADMIN_DONE) << c.line;
        if (c.error) {
            EXPECT_STREQ(AdminErrorText(), c.error) << c.line;
        }
        EXPECT_EQ(g_settings.maxConns, c.maxConns) << c.line;
        EXPECT_EQ(g_settings.adminSlots, c.adminSlots) << c.line;
        EXPECT_EQ(g_settings.carsInRace, c.carsInRace) << c.line;
        // The handshake's copy is not reset between rows, so it is compared just after a command
        // that worked. "/carsmax 40" follows a row that left 4 connections there and must bring
        // back 10.
        if (!c.error) {
            EXPECT_EQ(g_joinHost.maxConnections, c.maxConns) << c.line;
            EXPECT_EQ(g_joinHost.adminSlots, c.adminSlots) << c.line;
        }
        using Frames = std::vector<std::vector<uint8_t>>;
        const auto cars = static_cast<uint8_t>(c.carsInRace);
        const auto conns = static_cast<uint8_t>(c.maxConns);
        const Frames limits = {{NETCH_IMMEDIATE, MPI_HOST_LIMITS, cars, conns, 0, 0x0F, 0x0F, 0, 0}};
        // Reading both peers in each row also empties them, so frames of one command are not
        // counted for the next.
        for (const int32_t guest : {guestA, guestB})
            EXPECT_EQ(FramesFor(guest), c.sent ? limits : Frames{}) << c.line;
    }
    g_settings = saved;
    g_joinHost = {};
}

TEST_F(ImmediatePackets, AGuestAsksForPositionsOverTcpAndSendsItsOwnThatWay) {
    StartHost(); // a listener stands in for the host's end: link 0 is the host link
    g_netTransport.isHost = false;
    g_guestUdp.answered = true;
    RequestTcpPositions();
    const auto frames = FramesFor(guestA);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<uint8_t>{NETCH_IMMEDIATE, MPI_USE_TCP, 0, 0, 0}));
    EXPECT_TRUE(g_guestUdp.tcpPositions); // its own states go over TCP from now on
    EXPECT_EQ(CountLines("Requested TCP for position updates"), 1);

    g_netTransport.isHost = true; // a host asks nobody
    // The peers are still linked, so the empty results come from the role and not from a lack of
    // links.
    RequestTcpPositions();
    EXPECT_TRUE(FramesFor(guestA).empty());
    EXPECT_TRUE(FramesFor(guestB).empty());
}

} // namespace
} // namespace qv
