// The lock-step of network frames: each connection's ring of received store
// frames, the frame counters, the rule that lets a frame advance and the
// processing of one frame.
//
// A ring frame is [length byte][length bytes of packets], each packet
// [length byte][packet]; length 0 is a blank frame. The frame numbered k (the
// connection's store frame count before it was added) runs when the processed
// frame is k, popped from every connection in slot order, so every machine
// runs the same packets in the same order at the same frame. Single player
// runs through the same loop with the own connection alone (docs/store-packets.md).
//
// Nothing here allocates. Main thread only.
#pragma once

#include "net/connections.h"

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr uint32_t kSessionStoreLead = 50;

// The frame counters of this machine (reset by ResetNetGame).
struct NetFrames {
    uint32_t processedFrame = 0; // the next network frame to process
    uint32_t sessionBaseFrame = 0; // the network frame of the running race's step 0 (a joiner learns it)
    uint32_t sessionStartTime = 0; // game ms at ResetNetGame
    uint32_t sendFrame = 0;        // the frame game time has reached
    uint32_t storeLead = 0;        // 50 in a session, 0 alone
    uint32_t minFrameDelay = 0;    // 0..100
    uint32_t nextSyncCheck = 0;    // postponed by handlers
    int32_t fastestLapCountdown = 0;
    uint8_t fastestLapPlayerId = 0;
    bool guestConnecting = false;
    bool trackChangeRunning = false; // MPS_TRACK ran; "track loaded" ends it
    bool hostTrackChange = false;    // the host queued MPS_TRACK and its change is not over
    uint32_t seedsSentFrame = ~0u;   // the send frame of the host's last MPS_RACE_SEEDS on request
};

extern NetFrames g_netFrames;

// Appends one frame of `length` packet bytes (0: a blank frame). A frame
// whose slot is already past is counted and dropped; an overflow ("SIZE",
// "STORE", "BLANK") is logged, the frame not counted and the connection
// marked failed (it has no link to close on one machine).
void PushStoreFrame(Conn& conn, const uint8_t* packets, uint32_t length);
void PushBlankStoreFrame(Conn& conn);
// (read - write - 1) mod the ring size.
uint32_t ConnStoreFreeBytes(const Conn& conn);
// Takes the oldest frame of connection `index` and runs its packets.
void PopStoreFrame(int32_t index);
// Every packet of one frame (the [length][packet] list) through HandleStorePacket.
void RunStoreFramePackets(int32_t index, uint32_t length, const uint8_t* bytes);

// True when every connection that is not leaving has a frame beyond the
// processed frame (also with no connections).
bool CanAdvanceGameFrame();
// Every frame starts from the same floating-point state on every machine:
// round to nearest, no flush-to-zero or denormals-are-zero, all exceptions
// masked (the SSE default).
void ResetFloatingPointState();
// Runs one network frame (the steps in docs/store-packets.md).
void ProcessStoreFrame();
// The frame's end, once its packets ran: the frame counts as processed, the
// connections marked for removal go, results due are announced (a
// multiplayer replay runs its recorded frames and then this).
void EndStoreFrame();

// Removes connection `index` with its players; the last connection fills
// its slot. An index past the count only postpones the sync check.
void RemoveConn(int32_t index);
// A new session: `count` empty connections, the own one at `ownIndex`, every
// counter, vote and the outgoing block cleared, the session state idle.
void ResetNetGame(int32_t count, int32_t ownIndex);
// ResetNetGame(1, 0) and the local driver name and plate in slot 0.
void SetOwnConnName();
// Puts off the next sync check by 200 frames.
void PostponeSyncCheck();

} // namespace qv
