// Store blocks between the machines: ring numbering, forwarding, the
// guest's clock, the watch over links, and leaves; one engine against
// scripted peers on the in-memory network.
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_state.h"
#include "net/net_framing.h"
#include "net/net_session.h"
#include "net/payload_receive.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/sync_check.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "race/race_state.h"
#include "tests/support/net_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qv {
namespace {

using Frames = std::vector<std::vector<uint8_t>>;

// Builds a store block as it is on the wire: type byte, frame and lag as 16-bit words with the low
// byte first, then each packet behind its length byte. Block(300, -2) gives NETCH_STORE, 2C 01, FE
// FF. The frame wraps at 65536, and the length byte limits a packet to 255 bytes.
std::vector<uint8_t> Block(uint16_t frame, int16_t lag = 0,
                           const std::vector<std::vector<uint8_t>>& packets = {}) {
    std::vector<uint8_t> block = {NETCH_STORE, 0, 0, 0, 0};
    PutU16(block.data() + 1, frame);
    PutU16(block.data() + 3, static_cast<uint16_t>(lag));
    for (const auto& packet : packets) {
        block.push_back(static_cast<uint8_t>(packet.size()));
        block.insert(block.end(), packet.begin(), packet.end());
    }
    return block;
}

using test::Framed;

// The tests here make their links with EstablishPeer, so frames from peers that are still joining
// play no part.
void NoJoiners(int32_t, int32_t, const uint8_t*) {}

// Runs one engine as host or guest while scripted peers hold the other ends of its links. Under
// Host, peers[i] is on link slot i and is connection i + 1, because connection 0 is the host
// itself; under Guest, peers[0] is the host, on link 0 and connection 0. Ids are separate from
// these indices, so the guests get ids such as 3 and 4 that do not match them.
class PayloadReceive : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        g_multiplayer = {};
        g_gameClock = {};
    }
    // Puts the global game state back before the fixture ends, so that no connection or clock
    // value reaches the next test.
    void TearDown() override {
        ResetNetGame(0, 0);
        g_multiplayer = {};
        g_gameClock = {};
        MemoryNetTest::TearDown();
    }
    // A host with guests of the given ids, each on an established link.
    void Host(const std::vector<uint8_t>& guests) {
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        ResetNetGame(1 + static_cast<int32_t>(guests.size()), 0);
        g_netFrames.storeLead = kSessionStoreLead;
        g_multiplayer.gameActive = true;
        for (size_t i = 0; i < guests.size(); ++i) {
            Conn& conn = g_connections.connections[i + 1];
            conn.id = guests[i];
            std::snprintf(conn.playerName, sizeof conn.playerName, "Guest%u", guests[i]);
            peers.push_back(EstablishPeer(guests[i]));
        }
        // Runs after the last guest is linked, because established is final only then. A guest's
        // blocks reach links 0 to forwardCount - 1, here every link; tests lower the value to cut
        // some off.
        for (int32_t i = 0; i < g_netClients.established; ++i)
            g_netClients.slots[static_cast<size_t>(i)].forwardCount = g_netClients.established;
    }
    // A guest (own id 7) with the host (id 0) on link 0 and other connections.
    void Guest(const std::vector<uint8_t>& others = {}) {
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0")); // a listener stands in for the host's end
        peers.push_back(EstablishPeer(0));
        // EstablishPeer connects to a listening session, so the session starts as host and changes
        // its role once the link exists.
        g_netTransport.isHost = false;
        // The guest's own index is 1, behind the host at 0; the others follow from index 2.
        ResetNetGame(2 + static_cast<int32_t>(others.size()), 1);
        g_netFrames.storeLead = kSessionStoreLead;
        g_multiplayer.gameActive = true;
        g_connections.connections[1].id = 7;
        for (size_t i = 0; i < others.size(); ++i) g_connections.connections[i + 2].id = others[i];
    }
    void Poll() { PollHostSockets(HandleLinkFrame, NoJoiners); }
    // Frames the payload, sends it and polls once, so its effects can be checked on return.
    void From(size_t peer, const std::vector<uint8_t>& payload) {
        PeerSend(peers[peer], Framed(payload));
        Poll();
    }
    // Takes all that is waiting, so a second call shows only what was sent since the first.
    Frames Received(size_t peer) {
        Frames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(peers[peer]), frames));
        return frames;
    }
    std::vector<int32_t> peers;
};

TEST_F(PayloadReceive, BlocksTakeTheirSlotInTheSendersRing) {
    struct Case {
        uint32_t countBefore;
        uint16_t frame;
        uint32_t countAfter; // the block, then blanks up to StoreLead + its frame
    };
    // The lead is 50 here, so a block for frame 60 fills the ring up to 60 + 50 = 110. Frame 50
    // gives 100, which the block itself has already passed at 101. In the last case 2 stands for
    // 65536 + 2 = 65538, and 65538 + 50 = 65588.
    const Case cases[] = {
        {100, 50, 101},    // in step: the block alone
        {100, 60, 110},    // early: blanks fill the gap
        {100, 20, 101},    // from the past: no blanks
        {65580, 2, 65588}, // the 16-bit frame wrapped
    };
    for (const Case& c : cases) {
        Host({3});
        // Stays at 10 in all cases, so the upper bits of the wrapped frame cannot come from here;
        // they follow the ring's own count.
        g_netFrames.processedFrame = 10;
        Conn& guest = g_connections.connections[1];
        guest.storeFrameCount = c.countBefore;
        const std::vector<uint8_t> block = Block(c.frame, 0, {{MPS_LAG_REPORT, 9, 0, 0}});
        ReceiveStoreBlock(1, block.data(), static_cast<int32_t>(block.size())); // guest 3 sits at index 1
        EXPECT_EQ(guest.storeFrameCount, c.countAfter) << c.frame;
        EXPECT_EQ(guest.ring[guest.readPosition], 5); // the block's packets come first
        // Each case starts a session of its own, so the old one and its links must go first.
        StopNetSession();
        CloseAllNetClients();
        peers.clear();
    }
}

TEST_F(PayloadReceive, TheFirstBlockBeforeAnyFrameSetsTheRingStart) {
    Guest();
    // The five bytes are a bare header without packets. The temporary vector lives until the call
    // has returned, so its pointer stays valid throughout.
    ReceiveStoreBlock(0, Block(1234).data(), 5);
    const Conn& host = g_connections.connections[0];
    EXPECT_EQ(host.firstFrame, 1234u);
    // The count jumps straight to 1234 plus the lead, not just one past the block.
    EXPECT_EQ(host.storeFrameCount, 1234u + kSessionStoreLead);
}

TEST_F(PayloadReceive, TheHostForwardsAGuestsBlockToTheOtherGuestsItReaches) {
    Host({3, 4, 5});
    g_netClients.slots[0].forwardCount = 2; // guest 3's blocks reach links 0 and 1 only
    From(0, Block(40, 0, {{MPS_LAG_REPORT, 1, 0, 0}}));
    EXPECT_TRUE(Received(0).empty());
    // The wrapper puts NETCH_FORWARD and the sender's id, 3, in front of the unchanged block. Link
    // 0 is within the count as well, but the block is not sent back to its sender.
    EXPECT_EQ(Received(1),
              (Frames{{NETCH_FORWARD, 3, NETCH_STORE, 40, 0, 0, 0, 4, MPS_LAG_REPORT, 1, 0, 0}}));
    EXPECT_TRUE(Received(2).empty());
}

TEST_F(PayloadReceive, AForwardRequestIsHonouredOnlyForAConnectionNotYetReached) {
    Host({3, 4});
    g_netClients.slots[0].forwardCount = 1;
    // On the way in, the byte after NETCH_FORWARD is the target's id, 4; on the way out it is the
    // sender's id, 3, so that the receiver knows whose block it holds.
    const std::vector<uint8_t> request = {NETCH_FORWARD, 4, NETCH_STORE, 9, 0, 0, 0};
    From(0, request);
    EXPECT_EQ(Received(1), (Frames{{NETCH_FORWARD, 3, NETCH_STORE, 9, 0, 0, 0}}));
    // Honouring the request extends the count by one link, so guest 3's later blocks reach guest 4
    // by ordinary forwarding.
    EXPECT_EQ(g_netClients.slots[0].forwardCount, 2);
    From(0, request); // its blocks reach guest 4 now: a request to repeat them is refused
    EXPECT_TRUE(Received(1).empty());
    EXPECT_EQ(g_netClients.slots[0].failed, 1);
    EXPECT_EQ(CountLines("Invalid (2) - rejecting (1)"), 1); // the sender's index, not its id
}

TEST_F(PayloadReceive, HostileForwardsAndTruncatedBlocksCloseTheSender) {
    // In the fourth entry the length byte says 5 while one byte follows; the fifth has three bytes
    // of a five-byte header.
    const std::vector<std::vector<uint8_t>> hostile = {
        {NETCH_FORWARD, 4, NETCH_IMMEDIATE, MPI_MESSAGE, 0, 0, 0}, // a message passed off as another guest's
        {NETCH_FORWARD, 4, NETCH_STORE, 9, 0, 0, 0, 4, 13, 1, 0, 0}, // a block with packets
        {NETCH_FORWARD},                                             // no target
        {NETCH_STORE, 9, 0, 0, 0, 5, 13},                            // a packet past the block
        {NETCH_STORE, 9, 0},                                         // a header cut short
    };
    for (const auto& payload : hostile) {
        Host({3, 4});
        // Guest 4 is not yet reached, which is when a forward request can be honoured, so the
        // first two forwards are turned down for their content and not as repeats.
        g_netClients.slots[0].forwardCount = 1;
        From(0, payload);
        EXPECT_EQ(g_netClients.slots[0].failed, 1) << static_cast<int>(payload[0]);
        EXPECT_TRUE(Received(1).empty());
        StopNetSession();
        CloseAllNetClients();
        // Host appends to peers, so without the clear From(0) would send on the link of the case
        // before.
        peers.clear();
    }
}

TEST_F(PayloadReceive, AGuestUnwrapsForwardedFramesOfKnownConnections) {
    Guest({9});
    // The block arrives on the host's link but counts for the connection with id 9, at index 2.
    From(0, {NETCH_FORWARD, 9, NETCH_STORE, 30, 0, 0, 0, 4, MPS_LAG_REPORT, 2, 0, 0});
    EXPECT_EQ(g_connections.connections[2].storeFrameCount, 30u + kSessionStoreLead);
    From(0, {NETCH_FORWARD, 12, NETCH_STORE, 30, 0, 0, 0});
    EXPECT_EQ(CountLines("Packet for unknown connection"), 1);
    // A forwarded message is another guest's, never the host's.
    From(0, {NETCH_FORWARD, 9, NETCH_IMMEDIATE, MPI_MESSAGE, 0, 0, 0, 'h', 'i'});
    // This covers the unknown id as well: such a frame is reported, but the guest keeps its link
    // to the host.
    EXPECT_EQ(g_netClients.slots[0].failed, 0);
}

TEST_F(PayloadReceive, TheFifthSampleMovesTheClockWithoutTheLargest) {
    Guest();
    g_netFrames.sessionStartTime = 10000;
    const int16_t lags[] = {-5, -20, -7, -6, -8}; // the host ahead by these frames
    // A frame is 10 ms, so -5 against 0 makes a 50 ms sample. Leaving out the largest keeps a
    // single late packet from pulling the clock along.
    for (const int16_t lag : lags) AdjustClockFromHost(lag, 0);
    // Samples 50, 200, 70, 60, 80 ms: 200 dropped, (50 + 70 + 60 + 80) / 4 = 65.
    EXPECT_EQ(g_netFrames.sessionStartTime, 10000u - 65u);
    EXPECT_EQ(g_clockAdjust.sampleCounter, 20);
    EXPECT_EQ(g_gameClock.correction, 0); // still warming up
}

TEST_F(PayloadReceive, TheCorrectionStaysWithinFiftyAndFourAlikeRoundsNudgeIt) {
    Guest();
    g_netFrames.sessionStartTime = 1000000;
    // One round is nine calls: five that give the samples and four that finish the count, so the
    // next round starts afresh. Game time moves first, which puts the rounds a second apart.
    auto round = [](int16_t hostLag) {
        g_gameClock.gameMs += 1000;
        for (int i = 0; i < 5; ++i) AdjustClockFromHost(hostLag, 0);
        for (int i = 0; i < 4; ++i) AdjustClockFromHost(0, 0); // the rest of the round
    };
    for (int i = 0; i < 4; ++i) round(-3000); // warm-up: only the time is noted
    EXPECT_EQ(g_gameClock.correction, 0);
    round(-3000);
    // -3000 frames are 30000 ms of difference, far beyond what the limit lets through, so the
    // value stops at 50 and another such round leaves it there.
    EXPECT_EQ(g_gameClock.correction, 50);
    round(-3000);
    EXPECT_EQ(g_gameClock.correction, 50);
    // The rounds above may have left steps of their own; the four below must be the only ones
    // counted.
    g_clockAdjust.steps = {};
    g_gameClock.correction = 10;
    // Four steps of -1 raise the correction by one, from 10 to 11, and clear the history, so the
    // next nudge needs four new steps. Steps of 1 work the other way.
    for (int i = 0; i < 4; ++i) RecordClockStep(-1);
    EXPECT_EQ(g_gameClock.correction, 11);
    EXPECT_EQ(g_clockAdjust.steps[3], 0);
    // From the lower bound, four steps of 1 would lead to -51; the limit holds for nudges as well.
    g_gameClock.correction = -50;
    for (int i = 0; i < 4; ++i) RecordClockStep(1);
    EXPECT_EQ(g_gameClock.correction, -50);
}

TEST_F(PayloadReceive, TheBlockGoesToEveryGuestWithItsOwnLag) {
    Host({3, 4});
    g_connections.connections[1].blockFrameLag = 7;
    g_connections.connections[2].blockFrameLag = -2;
    // 300 is 0x012C, sent as 2C 01. The lags go out as 07 00 and FE FF; the rest of the block is
    // the same for both guests.
    g_netFrames.sendFrame = 300;
    AddStorePacket(std::vector<uint8_t>{MPS_LAG_REPORT, 1, 0, 0}.data(), 4);
    SendStoreFrame();
    EXPECT_EQ(Received(0), (Frames{{NETCH_STORE, 0x2C, 1, 7, 0, 4, MPS_LAG_REPORT, 1, 0, 0}}));
    EXPECT_EQ(Received(1), (Frames{{NETCH_STORE, 0x2C, 1, 0xFE, 0xFF, 4, MPS_LAG_REPORT, 1, 0, 0}}));
    // A leaving guest still has its connection here but gets no more blocks.
    g_connections.connections[1].leaving = 1;
    SendStoreFrame();
    EXPECT_TRUE(Received(0).empty());
}

TEST_F(PayloadReceive, AByeRemovesTheConnectionAtOneFrameEverywhere) {
    Host({3, 4});
    // The guest's own bye carries id 0; the host knows the sender from the link and puts in 3 when
    // it tells the others.
    From(0, {NETCH_IMMEDIATE, MPI_BYE, 0, 0, 0});
    EXPECT_EQ(g_connections.connections[1].leaving, 1);
    EXPECT_EQ(Received(1), (Frames{{NETCH_IMMEDIATE, MPI_BYE, 3, 0, 0}}));
    EXPECT_EQ(CountLines("Guest3^8 disconnected"), 1);
    // The leave packet runs at one frame on every machine, its link goes with it.
    const uint32_t frame = g_netFrames.processedFrame;
    SendStoreFrame();
    while (g_netFrames.processedFrame <= frame + kSessionStoreLead) ProcessStoreFrame();
    EXPECT_EQ(g_connections.count, 2);
    EXPECT_EQ(g_netClients.established, 1);
    // Link slots close up: guest 4 moves from slot 1 to slot 0, so a slot number must not be kept
    // across a removal.
    EXPECT_EQ(g_netClients.slots[0].connId, 4);
}

TEST_F(PayloadReceive, AGuestToldOfALeaveShowsItOnce) {
    Guest({9});
    std::snprintf(g_connections.connections[2].playerName, kPlayerNameSize, "Other");
    // Here the byte after MPI_BYE names who leaves, and the next gives the reason, which picks the
    // text. The repeat adds no line, so the player is not told twice.
    From(0, {NETCH_IMMEDIATE, MPI_BYE, 9, CONN_LEAVE_KICKED, 0});
    From(0, {NETCH_IMMEDIATE, MPI_BYE, 9, CONN_LEAVE_KICKED, 0});
    EXPECT_EQ(CountLines("Other^8 was kicked"), 1);
    From(0, {NETCH_IMMEDIATE, MPI_BYE, 33, 0, 0});
    EXPECT_EQ(CountLines("Can't say bye - Unknown!"), 1);
}

TEST_F(PayloadReceive, AStorePacketWithoutTheRightClosesItsSender) {
    Host({3});
    const uint8_t track[36] = {MPS_TRACK}; // the host's alone
    // The first number in the line is the packet type, the second the sender's connection index,
    // 1, not its id, 3.
    StoreRejectPacket(1, track[0]);
    EXPECT_EQ(g_netClients.slots[0].failed, 1);
    EXPECT_EQ(CountLines("Invalid (10) - rejecting (1)"), 1);
}

TEST_F(PayloadReceive, SilentAndFailedLinksAreAnnouncedAsLeaving) {
    Host({3, 4});
    // The rings are measured against blockCounter: guest 4 at 1990 is ten frames behind and stays,
    // while guest 3 is far enough back to be dropped.
    g_storeBlock.blockCounter = 2000;
    g_connections.connections[1].storeFrameCount = 999; // 1000 frames behind
    g_connections.connections[2].storeFrameCount = 1990;
    CheckFailedClients();
    EXPECT_EQ(g_netClients.slots[0].failed, 1);
    EXPECT_EQ(g_connections.connections[1].leaving, 1);
    EXPECT_EQ(CountLines("Guest3^8 timed out"), 1);
    EXPECT_EQ(Received(1), (Frames{{NETCH_IMMEDIATE, MPI_BYE, 3, CONN_LEAVE_TIMED_OUT, 0}}));
    g_connections.connections[2].fatalState = CONN_LEAVE_KICKED;
    CheckFailedClients(); // the kicked guest is told first; its link closes a second later
    EXPECT_EQ(CountLines("Guest4^8 was kicked"), 0);
    // 100 frames of 10 ms are the second that a kicked guest has before its leave is announced.
    g_storeBlock.blockCounter += 100;
    CheckFailedClients();
    EXPECT_EQ(CountLines("Guest4^8 was kicked"), 1);
    CheckFailedClients(); // announced once
    EXPECT_EQ(CountLines("Guest4^8 was kicked"), 1);
}

TEST_F(PayloadReceive, AGuestWhoseHostFallsSilentLosesIt) {
    Guest();
    // 2100 - 99 = 2001 frames without a block from the host, about twenty seconds.
    g_storeBlock.blockCounter = 2100;
    g_connections.connections[0].storeFrameCount = 99;
    CheckHostLink();
    EXPECT_TRUE(g_sessionLinks.hostLost);
    EXPECT_EQ(CountLines("Lost connection to host"), 1);
    // Only the guest's own connection is left. It moves from index 1 to 0, so ownIndex has to
    // change with it, while the id stays 7.
    DropConnectionsAfterHostLoss();
    EXPECT_EQ(g_connections.count, 1);
    EXPECT_EQ(g_connections.ownIndex, 0);
    EXPECT_EQ(g_connections.connections[0].id, 7);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The host judges a guest's sync reply against its own snapshot.
class PayloadReceiveSync : public PayloadReceive {
protected:
    // Takes the host's snapshot of one fixed state into own; the replies are copies of it with
    // chosen bytes changed. HandleSyncReply is given the guest's snapshot alone, so the host's has
    // to be computed beforehand.
    void SetUp() override {
        PayloadReceive::SetUp();
        Host({3});
        g_netFrames.processedFrame = 1000;
        ComputeSyncSnapshot(0x12345678, own.data());
    }
    void TearDown() override {
        ResetSyncCheck();
        PayloadReceive::TearDown();
    }
    Conn& Guest3() { return g_connections.connections[1]; }
    // The guest's reply: the host's snapshot with the byte of `part` (or MAIN) changed.
    void Reply(int32_t part) {
        std::array<uint8_t, kSyncSnapshotSize> reply = own;
        // The parts occupy the bytes from 1 on, so SYNC_CAR is changed at 1 + SYNC_CAR, while MAIN
        // is byte 16. A part of -1 changes nothing. XOR with a nonzero value is sure to make the
        // byte differ.
        if (part >= 0) reply[static_cast<size_t>(part < SYNC_PART_COUNT ? 1 + part : 16)] ^= 0x5A;
        // Without the pending mark the reply would be reported as unexpected and not judged.
        Guest3().syncReplyPending = 1;
        HandleSyncReply(1, reply.data());
    }
    std::array<uint8_t, kSyncSnapshotSize> own{};
};

TEST_F(PayloadReceiveSync, EachDifferingPartIsNamedAndDropsTheGuest) {
    struct Case {
        int32_t part; // -1 none; SYNC_PART_COUNT: MAIN alone
        bool synced;
        const char* line;
    };
    // The synced flag chooses the tag: a guest already synced gets OOS, one still joining gets
    // JOOS, and the reason sent to it differs in the same way.
    const Case cases[] = {
        {-1, false, nullptr},
        {SYNC_CAR, true, "Guest3^1 : OOS - CAR"},
        {SYNC_WHL, true, "Guest3^1 : OOS - WHL"},
        {SYNC_ENG, false, "Guest3^1 : JOOS - ENG"},
        {SYNC_WIND, true, "Guest3^1 : OOS - WIND"},
        {SYNC_PART_COUNT, true, "Guest3^1 : OOS - MAIN"},
    };
    for (const Case& c : cases) {
        Guest3().synced = c.synced;
        // The case before may have left CONN_LEAVE_OUT_OF_SYNC here, which would let this one pass
        // without a new verdict.
        Guest3().fatalState = 0;
        Reply(c.part);
        if (c.line == nullptr) {
            EXPECT_EQ(Guest3().synced, 1);
            EXPECT_EQ(Guest3().fatalState, 0);
            continue;
        }
        EXPECT_EQ(CountLines(c.line), 1) << c.line;
        EXPECT_EQ(Guest3().fatalState, CONN_LEAVE_OUT_OF_SYNC) << c.line;
        // Reading empties the link, so one frame in each case shows that the guest is told exactly
        // once.
        const Frames told = Received(0);
        ASSERT_EQ(told.size(), 1u) << c.line;
        EXPECT_EQ(told[0][1], MPI_MESSAGE);
        EXPECT_EQ(told[0][2], c.synced ? HOST_LEAVE_OOS : HOST_LEAVE_JOIN_OOS); // its own link learns why
    }
}

TEST_F(PayloadReceiveSync, AJoinerDifferingInResultsAloneIsResyncedFiveTimes) {
    for (int32_t i = 1; i <= 5; ++i) {
        Reply(SYNC_RES);
        EXPECT_EQ(Guest3().resyncs, i);
        EXPECT_EQ(Guest3().fatalState, 0);
    }
    // The sixth reply is one too many: after five resyncs a difference in results drops the joiner
    // like any other. The five before wrote no such line, hence the count of one.
    Reply(SYNC_RES);
    EXPECT_EQ(Guest3().fatalState, CONN_LEAVE_OUT_OF_SYNC);
    EXPECT_EQ(CountLines("JOOS - RES"), 1);

    // Results and another part: no resync.
    Guest3() = Conn{};
    // The fresh Conn has no resyncs and no verdict, but it has lost the id as well, so that is set
    // again.
    Guest3().id = 3;
    std::array<uint8_t, kSyncSnapshotSize> reply = own;
    reply[1 + SYNC_RES] ^= 1;
    reply[1 + SYNC_CAR] ^= 1;
    Guest3().syncReplyPending = 1;
    HandleSyncReply(1, reply.data());
    EXPECT_EQ(Guest3().resyncs, 0);
    EXPECT_EQ(Guest3().fatalState, CONN_LEAVE_OUT_OF_SYNC);
}

// Two copies of one race agree; a race value that differs is named, and the
// players' marks of a skin or helmet of their own are not checked.
TEST_F(PayloadReceiveSync, TwoCopiesAgreeAndEveryRaceValueThatDiffersIsNamed) {
    // Fills in the same values on each call, so two calls give equal copies and a difference can
    // only come from the change made by the case.
    const auto makeRace = [] {
        RaceState& race = CreateRaceState();
        race.playerCount = 2;
        for (uint8_t i = 0; i < 2; ++i) {
            RacePlayer& player = race.players[i];
            std::snprintf(player.join.name.data(), player.join.name.size(), "Driver%u", i);
            player.join.connectionIndex = i;
            player.join.playerId = static_cast<uint8_t>(10 + i);
            player.join.gridIndex = i;
            std::strcpy(player.carChoice.carName.data(), "Car");
            player.carChoice.setup.finalDrive = 40;
            player.carChoice.colour.first[0].red = 90;
        }
    };
    struct Case {
        const char* changed;
        void (*change)(RaceState&);
        const char* parts; // null: the copies still agree
    };
    // Grid place, car name and driver's flags all fall under PLY. The last case leaves one player
    // instead of two, so each part that covers the players differs along with RACE.
    const Case cases[] = {
        {"nothing", [](RaceState&) {}, nullptr},
        {"game speed", [](RaceState&) { g_gameSpeed.timeFactor = 2.0f; }, " RACE"},
        {"grid place", [](RaceState& r) { r.players[1].join.gridIndex = 5; }, " PLY"},
        {"car", [](RaceState& r) { r.players[0].carChoice.carName[0] = 'B'; }, " PLY"},
        {"driver's flags", [](RaceState& r) { r.players[0].join.flags ^= 4; }, " PLY"},
        {"colours", [](RaceState& r) { r.players[1].carChoice.colour.first[0].red = 91; }, " COL"},
        {"setup", [](RaceState& r) { r.players[0].carChoice.setup.finalDrive = 41; }, " SET"},
        {"skin mark", [](RaceState& r) { r.players[0].carChoice.skinPresent = 1; }, nullptr},
        {"helmet mark", [](RaceState& r) { r.players[1].join.helmetPresent = 1; }, nullptr},
        {"player count", [](RaceState& r) { r.playerCount = 1; }, " RACE PLY COL SET"},
    };
    for (const Case& c : cases) {
        makeRace();
        c.change(*g_raceState);
        std::array<uint8_t, kSyncSnapshotSize> other{};
        ComputeSyncSnapshot(0x12345678, other.data()); // the other copy
        // The game speed lives outside the race state, so makeRace would not undo the change of
        // that case.
        g_gameSpeed = {};
        makeRace();
        // The host's copy is computed last, so that the unchanged race is the one the reply is
        // judged against.
        ComputeSyncSnapshot(0x12345678, own.data());
        Guest3() = Conn{};
        Guest3().id = 3;
        std::strcpy(Guest3().playerName, "Guest3");
        Guest3().syncReplyPending = 1;
        // PLY is expected in three cases, so lines from an earlier one would be counted again.
        ClearMessageLines();
        HandleSyncReply(1, other.data());
        if (c.parts == nullptr) {
            EXPECT_EQ(other, own) << c.changed;
            EXPECT_EQ(Guest3().synced, 1) << c.changed;
            continue;
        }
        EXPECT_EQ(CountLines(std::string("Guest3^1 : JOOS -") + c.parts), 1) << c.changed;
        EXPECT_EQ(Guest3().fatalState, CONN_LEAVE_OUT_OF_SYNC) << c.changed;
    }
    DeleteRaceState();
}

TEST_F(PayloadReceiveSync, AReplyNotAskedForIsOnlyReported) {
    std::array<uint8_t, kSyncSnapshotSize> reply = own;
    reply[1 + SYNC_CAR] ^= 1;
    // The same CAR difference would drop the guest if a reply were pending; unasked, it changes
    // neither the verdict nor the synced flag.
    HandleSyncReply(1, reply.data());
    EXPECT_EQ(CountLines("Guest3^8 - Unexpected Sync Reply"), 1);
    EXPECT_EQ(Guest3().fatalState, 0);
    EXPECT_EQ(Guest3().synced, 0);
}

} // namespace
} // namespace qv
