/*
 * Gathers packets into one outgoing block, then closes it, sends it to the session links and puts
 * the same packets on this machine's own ring, followed by blank frames up to the store lead.
 * PollMultiplayer drives this: it reads the sockets first, then sends when the frames counted into
 * the ring fall short of the send frame, which SetNetFrameNumber derives from the clock. The
 * shared g_storeBlock carries the state between calls.
 */
#include "net/store_send.h"

#include "core/debug_log.h"
#include "core/deferred_effects.h"
#include "core/message_lines.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/sync_check.h"
#include "net/tcp_link.h"
#include "net/store_ring.h"
#include "net/join_handshake.h"
#include "net/net_framing.h"
#include "net/replay/spr_recorder.h"
#include "race/game_session.h"
#include "race/messages.h"

#include <cstring>

namespace qv {

StoreBlock g_storeBlock;

void ResetStoreBlock() {
    g_storeBlock = StoreBlock{};
}

void AddStorePacket(const void* packet, uint32_t length) {
    if (DeferEffect([](const uint8_t* bytes, uint32_t size) { AddStorePacket(bytes, size); }, packet, length)) return;
    if (g_multiplayer.replayPlaying) return;
    if (length == 0 || length + 1 + kStoreBlockHeader > kStoreBlockLimit) {
        LogF("Store packet of %u bytes dropped", length);
        return;
    }
    // The length byte counts too: at offset 200 a packet of 52 bytes still fits (200 + 52 + 1 =
    // 253), while one of 53 sends the block first and opens the next.
    if (g_storeBlock.offset + length + 1 > kStoreBlockLimit) {
        LogLine("Emergency send");
        SendStoreFrame();
    }
    g_storeBlock.bytes[g_storeBlock.offset] = static_cast<uint8_t>(length);
    std::memcpy(&g_storeBlock.bytes[g_storeBlock.offset + 1], packet, length);
    g_storeBlock.offset += length + 1;
}

void AddRecordedStorePacket(const void* packet, uint32_t length) {
    if (DeferEffect([](const uint8_t* bytes, uint32_t size) { AddRecordedStorePacket(bytes, size); }, packet,
                    length))
        return;
    // A replay's file holds these packets: playback queues them from there.
    if (g_sessionState == SESSION_STATE_REPLAY) return;
    WriteSprGamePacket(packet, length);
    AddStorePacket(packet, length);
}

bool IsStoreTooFull(uint32_t length) {
    const Conn* own = OwnConn();
    if (own == nullptr) return true;
    // Signed 64-bit, so a ring with less room than the block needs gives a negative number, not a
    // huge one. With 2150 bytes free, offset 106 and length 8 the result is 2035: too full.
    const int64_t free = static_cast<int64_t>(ConnStoreFreeBytes(*own)) - g_storeBlock.offset - length - 1;
    return free < 2048;
}

bool AddStorePacketChecked(const void* packet, uint32_t length) {
    if (g_multiplayer.replayPlaying) return false;
    if (IsStoreTooFull(length)) {
        AddSystemLine(msg::AvoidingOverflow, kColourError);
        return false;
    }
    AddStorePacket(packet, length);
    return true;
}

void SetNetFrameNumber(uint32_t gameMilliseconds) {
    // The signed difference turns a clock before the session start into frame 0; 1239 ms after the
    // start is frame 123.
    const int32_t elapsed = static_cast<int32_t>(gameMilliseconds - g_netFrames.sessionStartTime);
    g_netFrames.sendFrame = elapsed > 0 ? static_cast<uint32_t>(elapsed) / 10 : 0;
}

void SendStoreFrame() {
    if (DeferEffect([](const uint8_t*, uint32_t) { SendStoreFrame(); }, nullptr, 0)) return;
    StoreBlock& block = g_storeBlock;
    const uint32_t frame = g_netFrames.sendFrame;
    block.bytes[1] = 0;
    block.bytes[2] = static_cast<uint8_t>(frame);
    block.bytes[3] = static_cast<uint8_t>(frame >> 8);
    block.lastSentFrame = frame;
    // The length byte does not count itself: an empty block, offset 6, carries 5.
    block.bytes[0] = static_cast<uint8_t>(block.offset - 1);
    if (g_multiplayer.gameActive && g_netClients.established > 0 && g_sessionLinks.ended == SESSION_END_NONE &&
        !g_sessionLinks.hostLost) {
        if (g_netTransport.isHost) {
            HostSyncAndChecks();
            // A sync check may just have been appended, so the length is taken again.
            block.bytes[0] = static_cast<uint8_t>(block.offset - 1);
        }
        SendStoreBlockToLinks(block.bytes.data(), static_cast<int32_t>(block.offset));
    }
    Conn* own = OwnConn();
    if (own != nullptr) {
        // The ring gets the packets without the six header bytes; an empty block goes in as length
        // 0, a blank frame.
        PushStoreFrame(*own, &block.bytes[kStoreBlockHeader], block.offset - kStoreBlockHeader);
        ++block.blockCounter;
        // With a lead of 50, a send at frame 10 fills up to counter 60, so the next unforced send
        // falls due at frame 61. With no lead, frame 11 is due already.
        while (block.blockCounter < g_netFrames.storeLead + frame) {
            PushBlankStoreFrame(*own);
            ++block.blockCounter;
        }
    }
    block.offset = kStoreBlockHeader;
    if (g_multiplayer.gameActive && !g_multiplayer.replayPlaying && g_netTransport.isHost) CheckFailedClients();
}

void PollMultiplayer(bool sendNow) {
    // A host sends each link what the pass brings it (the guests' blocks
    // forwarded, its own block) in one send.
    const bool batched = g_netTransport.started && g_netTransport.isHost;
    if (batched) OpenNetSendBatch();
    BeginLogPass(); // what peers cause is logged in one write
    if (g_netTransport.started) PollHostSockets(HandleLinkFrame, HandleJoinerPacket);
    if (g_storeBlock.blockCounter < g_netFrames.sendFrame || sendNow) SendStoreFrame();
    if (batched) FlushNetSendBatch();
    if (g_netTransport.started && !g_netTransport.isHost) {
        CheckHostLink();
        if (g_sessionLinks.hostLost && g_sessionLinks.ended == SESSION_END_NONE) DropConnectionsAfterHostLoss();
    }
    PollUdp();
    EndLogPass();
}

} // namespace qv
