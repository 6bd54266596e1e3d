/*
 * Follows store packets from the queue into a block, from the block into a connection's ring as a
 * numbered frame, and from the ring into the race state. The tests cover when blocks are sent,
 * what happens to late, oversized or malformed input, and the floating-point state and allocations
 * while a frame runs. StoreLoop provides the globals; several tests then set frame counters or
 * ring positions by hand, so sending and processing can be driven apart.
 */
#include "net/store_ring.h"

#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "race/race_state.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/store_loop.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <vector>

namespace qv {
namespace {

using test::StoreLoop;

Conn& Own() {
    return g_connections.connections[g_connections.ownIndex];
}

TEST(StoreRing, APacketQueuedBeforeAFrameRunsInIt) {
    StoreLoop loop;
    loop.Queue({MPS_WIND, 2, 0, 0});
    EXPECT_EQ(g_raceState->wind, 1);
    loop.RunFrame();
    EXPECT_EQ(g_netFrames.processedFrame, 1u);
    EXPECT_EQ(g_raceState->wind, 2);
}

// A send is recognised by the block counter moving during a poll. From frame 1, steps of 51 give
// 52, 103 and 154; the next would be 205, past the 160 frames polled.
TEST(StoreRing, WithTheSessionLeadARegularBlockGoesEvery51Frames) {
    StoreLoop loop;
    g_netFrames.storeLead = kSessionStoreLead;
    std::vector<uint32_t> sends;
    for (uint32_t frame = 1; frame <= 160; ++frame) {
        const uint32_t before = g_storeBlock.blockCounter;
        g_netFrames.sendFrame = frame;
        PollMultiplayer(false);
        if (g_storeBlock.blockCounter != before) sends.push_back(frame);
    }
    EXPECT_EQ(sends, (std::vector<uint32_t>{1, 52, 103, 154}));
}

TEST(StoreRing, TwoLargestPacketsForceAnEmergencySend) {
    StoreLoop loop;
    g_netFrames.sendFrame = 1;
    std::vector<uint8_t> packet(kLargestStorePacket, 0);
    packet[0] = MPS_CAR_INFO;
    loop.Queue(packet);
    // Queueing alone only fills the pending block; no ring frame exists yet.
    EXPECT_EQ(Own().storeFrameCount, 0u);
    loop.Queue(packet); // does not fit: the first block goes at once
    EXPECT_EQ(Own().storeFrameCount, 1u);
    // The second packet is still pending after the forced send, and this poll sends it although
    // the send frame has not moved on.
    PollMultiplayer(true);
    EXPECT_EQ(Own().storeFrameCount, 2u) << "two ring frames for one send frame";
    EXPECT_EQ(g_storeBlock.lastSentFrame, 1u);
}

TEST(StoreRing, AFrameOfAPastSlotIsCountedNeverRun) {
    StoreLoop loop;
    // The connection has 3 frames, so the pushed one is number 4, which is behind processed frame
    // 5. It has to be counted all the same, or later frames would get the wrong numbers.
    g_netFrames.processedFrame = 5;
    Own().storeFrameCount = 3;
    // The leading 4 is the size of the wind packet that follows it.
    const uint8_t frame[] = {4, MPS_WIND, 2, 0, 0};
    PushStoreFrame(Own(), frame, sizeof frame);
    EXPECT_EQ(Own().storeFrameCount, 4u);
    EXPECT_EQ(Own().writePosition, 0u);
    EXPECT_EQ(g_raceState->wind, 1);
}

TEST(StoreRing, OverflowsAreNotCounted) {
    struct Case {
        const char* name;
        uint32_t freeBytes;
        uint32_t length; // 0: blank frame
    };
    // A five-byte frame takes six bytes in the ring, so 3 free bytes are too few and 6 are exactly
    // enough.
    const Case cases[] = {{"SIZE", 0, 5}, {"STORE", 3, 5}, {"BLANK", 0, 0}, {"fits", 6, 5}};
    for (const Case& c : cases) {
        StoreLoop loop;
        Conn& own = Own();
        own.writePosition = 100;
        // One byte always stays unused, so a full ring differs from an empty one: with 0 free
        // bytes the read position is 101, with 6 it is 107.
        own.readPosition = (100 + c.freeBytes + 1) % kConnStoreSize;
        ASSERT_EQ(ConnStoreFreeBytes(own), c.freeBytes);
        const uint8_t frame[] = {4, MPS_WIND, 2, 0, 0};
        if (c.length == 0)
            PushBlankStoreFrame(own);
        else
            PushStoreFrame(own, frame, c.length);
        const bool fits = std::string(c.name) == "fits";
        EXPECT_EQ(own.storeFrameCount, fits ? 1u : 0u) << c.name;
        EXPECT_EQ(own.writePosition, fits ? 106u : 100u) << c.name;
        EXPECT_EQ(own.fatalState != 0, !fits) << c.name;
    }
}

TEST(StoreRing, WrongTypesAndSizesAreRefused) {
    const std::vector<std::vector<uint8_t>> refused = {
        {0, 2, 0, 0},           // type 0
        {3, 2, 0, 0},           // not on this channel
        {87, 2, 0, 0},          // past the catalogue
        {MPS_WIND, 2, 0, 0, 0}, // one byte long
        {MPS_WIND, 2, 0},       // one byte short
    };
    for (const auto& packet : refused) {
        StoreLoop loop;
        loop.Queue(packet);
        // Queued behind the bad packet, so it also proves that a refusal does not lose the packets
        // after it.
        loop.Queue({MPS_QUAL_TIME, 7, 0, 0}); // the rest of the frame still runs
        loop.RunFrame();
        EXPECT_EQ(g_raceState->wind, 1) << int(packet[0]) << " of " << packet.size();
        EXPECT_EQ(g_raceState->qualifyMinutes, 7);
    }
    for (uint32_t type = 0; type <= kMaxStorePacketType; ++type) {
        // Size 0 marks a type this channel does not carry.
        if (StorePacketSize(type) != 0) {
            EXPECT_LE(StorePacketSize(type), kLargestStorePacket) << type;
        }
    }
    EXPECT_EQ(StorePacketSize(MPS_CAR_INFO), 212u);
    EXPECT_EQ(StorePacketSize(MPS_GAME_VOTES), 52u);
}

TEST(StoreRing, AFrameRunsWithTheDefaultFloatingPointState) {
    StoreLoop loop;
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(0x1F80 | 0x8000 | 0x0040 | 0x6000); // flush to zero, denormals are zero, round toward zero
    loop.Queue({MPS_WIND, 2, 0, 0});
    loop.RunFrame();
    const unsigned after = _mm_getcsr();
    // Restored before the checks, so a failing one does not leave the altered rounding to later
    // tests.
    _mm_setcsr(saved);
    EXPECT_EQ(after, 0x1F80u);
    EXPECT_EQ(g_raceState->wind, 2);
}

TEST(StoreRing, ProcessingAFrameAllocatesNothing) {
    StoreLoop loop;
    loop.Queue({MPS_WIND, 2, 0, 0});
    g_netFrames.sendFrame = 1;
    PollMultiplayer(false);
    // Counting begins after queueing and sending, so only the processing of the frame is measured.
    test::AllocationCounter counter;
    ProcessStoreFrame();
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
} // namespace qv
