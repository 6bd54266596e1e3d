/*
 * Looks after the links between the host and its guests: it sends packets over them and turns
 * links that fail or fall silent into announced leaves. A guest is known by three numbers, its
 * index in g_connections, its connection id, and its link's slot in g_netClients, and the id joins
 * the other two. Both watches compare a connection's storeFrameCount with
 * g_storeBlock.blockCounter to see how far it is behind. On the host, CheckFailedClients closes
 * links and passes their connections to AnnounceConnLeave. On a guest, CheckHostLink marks the
 * host lost and DropConnectionsAfterHostLoss then ends the session, after which both watches do
 * nothing.
 */
#include "net/session_links.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/join_handshake.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

SessionLinkState g_sessionLinks;

namespace {

// A frame is 10 ms, so the three limits are 10, 20 and 5 seconds. A guest waits twice as long for
// its host as the host waits for a guest.
constexpr uint32_t kHostLinkTimeOutFrames = 1000;
constexpr uint32_t kGuestLinkTimeOutFrames = 2000;
constexpr uint32_t kLinklessTimeOutFrames = 500;
// A kicked or banned guest is told so, and its link is closed a second later
// unless it closed it first: closed at once, the guest's unread frames turn
// the close into a reset that can drop the notice before it is read.
constexpr uint32_t kRemovalNoticeFrames = 100;
constexpr int32_t kMaxReconnects = 2;
constexpr RgbColour kGrey = NamedColour(9);


// Does nothing for a link that is already failed and has no socket. A failed link whose socket is
// still open is failed again.
void CloseAndFail(NetClient& link) {
    if (link.socket != platform::kNoSocket || !link.failed) FailNetClient(link);
}

// A kicked or banned guest hears why on its link first; true while its
// notice is on its way (the link stays open).
bool TellingRemovedGuest(Conn& conn, int32_t link) {
    if (conn.removalToldAt == 0) {
        // The bye carries the guest's own id, by which HandleBye on that guest knows that it is
        // the one removed and closes its link.
        const uint8_t bye[4] = {MPI_BYE, conn.id, conn.fatalState, 0};
        SendImmediatePacket(link, bye, sizeof bye);
        // Zero means "not told yet", so a block counter of 0 is stored as 1; otherwise the notice
        // would go out again. Told at frame 5000, the guest keeps its link through frame 5099, and
        // from 5100 the caller may close it.
        conn.removalToldAt = std::max<uint32_t>(g_storeBlock.blockCounter, 1);
        return true;
    }
    return g_storeBlock.blockCounter < conn.removalToldAt + kRemovalNoticeFrames;
}

} // namespace

void AnnounceConnLeave(int32_t index, uint8_t reason) {
    Conn& conn = g_connections.connections[index];
    ShowConnLeave(index, reason);
    const uint8_t bye[4] = {MPI_BYE, conn.id, reason, 0};
    for (int32_t i = 0; i < g_netClients.established; ++i)
        if (ClientSlot(i).connId != conn.id) SendImmediatePacket(i, bye, sizeof bye);
    // The leaving flag keeps CheckFailedClients and HandleBye from announcing this connection
    // again. The fatal state makes the next check close a link that is still open.
    conn.leaving = 1;
    conn.fatalState = 1;
    const uint8_t leave[4] = {MPS_CONN_LEAVE, conn.id, reason, 0};
    AddStorePacket(leave, sizeof leave);
}

namespace {

// A failed joiner link; true when it was removed (the same index is looked at again).
bool EndFailedJoiner() {
    switch (g_netTransport.joinState) {
    case JS_NONE:
        LogLine(msg::JoinerFatalWhileNone);
        return false;
    case JS_PROTECTED:
        LogLine(msg::JoinerFatalWhileProtected);
        // The join can't be cancelled while MPS_NEW_USER is on its way. If the link is still
        // without a connection at the next check, JS_ERROR leads to the default case and the join
        // is cancelled then.
        g_netTransport.joinState = JS_ERROR;
        return false;
    default:
        LogLine(msg::JoinerFatal);
        CancelJoin();
        return true;
    }
}

} // namespace

int32_t FindClientForConn(int32_t index, const char* tag) {
    const int32_t link = index >= 0 && index < g_connections.count
                             ? FindNetClientByConn(g_connections.connections[index].id)
                             : -1;
    // Callers for whom a miss is normal pass no tag and get -1 without a debug line.
    if (link < 0 && tag != nullptr) {
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::CouldNotFindClient, tag, index);
        AddNetDebugLine(line, kColourError);
    }
    return link;
}

bool ForwardToClient(int32_t link, uint8_t senderId, const uint8_t* payload, int32_t size) {
    // The length byte counts what follows it: channel, sender id and payload. A payload of 10
    // bytes gives length 12 and 13 bytes sent; 253 is the largest that fits.
    if (size < 1 || size + 2 > 255) return false;
    uint8_t frame[kMaxFrameBytes];
    frame[0] = static_cast<uint8_t>(size + 2);
    frame[1] = NETCH_FORWARD;
    frame[2] = senderId;
    std::memcpy(frame + 3, payload, static_cast<size_t>(size));
    // The payload's top bit is masked off before its channel is compared, so positions are
    // recognised whether it is set or not.
    const bool positions = (payload[0] & 0x7F) == NETCH_POSITIONS;
    return SendNetFrame(link, frame, size + 3, positions) > 0;
}

void SendImmediateToHost(const uint8_t* packet, int32_t size) {
    if (g_netTransport.isHost)
        HandleImmediatePacket(packet, 0, size);
    else
        SendImmediatePacket(0, packet, size);
}

void SendImmediateToConn(const uint8_t* packet, int32_t size, uint8_t connId) {
    if (connId == 0) return HandleImmediatePacket(packet, 0, size);
    const int32_t link = FindNetClientByConn(connId);
    if (link >= 0) SendImmediatePacket(link, packet, size);
}

void SendImmediateToGuests(const uint8_t* packet, int32_t size) {
    HandleImmediatePacket(packet, 0, size);
    SendImmediateToGuestLinks(packet, size);
}

void SendImmediateToGuestLinks(const uint8_t* packet, int32_t size) {
    for (int32_t i = 0; i < g_netClients.established; ++i) SendImmediatePacket(i, packet, size);
}

void SendMessageToLinks(const char* text, int32_t special, uint8_t sound) {
    uint8_t packet[kMessagePacketSize] = {MPI_MESSAGE};
    // The packet starts out zeroed and the copy stops one byte short of the text field, so a
    // longer text is cut and still ends in a zero.
    std::strncpy(reinterpret_cast<char*>(packet + 4), text, kMessagePacketTextSize - 1);
    for (int32_t i = 0; i < g_netClients.established; ++i) {
        // One buffer serves all links and only this byte changes between them. A `special` that is
        // no link's slot, such as -1, gives the sound to none.
        packet[1] = i == special ? sound : 0;
        SendImmediatePacket(i, packet, kMessagePacketSize);
    }
}

void ReportToUser(const char* text, int32_t index) {
    if (index == 0) {
        AddSystemLine(text, kColourInfo);
        return;
    }
    uint8_t packet[kMessagePacketSize] = {MPI_MESSAGE};
    std::strncpy(reinterpret_cast<char*>(packet + 4), text, kMessagePacketTextSize - 1);
    // A guest without a link misses the message; the lookup leaves a debug line under this tag.
    const int32_t link = FindClientForConn(index, msg::TagReport);
    if (link >= 0) SendImmediatePacket(link, packet, kMessagePacketSize);
}

void ReportNumberedToUser(int32_t number, int32_t index) {
    ReportToUser(index == 0 ? GetNumberedText(number) : GetNumberedDefaultText(number), index);
}

void SendStoreBlockToLinks(uint8_t* block, int32_t size) {
    for (int32_t i = 0; i < g_netClients.established; ++i) {
        NetClient& link = ClientSlot(i);
        if (!link.sendEnabled) continue;
        const Conn* conn = FindConnById(link.connId);
        if (conn != nullptr && conn->leaving) {
            LogLine(msg::WontSendToLeaving);
        } else if (link.failed) {
            LogLine(msg::WontSendToFailed);
        } else {
            // The lag is written into the caller's own block just before each send, which is why
            // the block is not const. It holds the last receiver's lag afterwards. A link without
            // a connection gets 0.
            PutU16(block + 4, static_cast<uint16_t>(conn != nullptr ? conn->blockFrameLag : 0));
            SendNetFrame(i, block, size, false);
        }
    }
}

void CheckFailedClients() {
    if (g_sessionLinks.ended != SESSION_END_NONE) return;
    // The index is advanced by hand, because ending a failed join removes a link and the same slot
    // must then be looked at again.
    for (int32_t i = 0; i < g_netClients.established;) {
        NetClient& link = ClientSlot(i);
        const int32_t index = FindConnIndexById(link.connId);
        uint8_t reason = CONN_LEAVE_LOST;
        if (index > 0) {
            Conn& conn = g_connections.connections[index];
            // With a count of 4000 the link still stands at block 5000 and times out at 5001. A
            // link that is not yet enabled for sending is not timed.
            if (conn.storeFrameCount + kHostLinkTimeOutFrames < g_storeBlock.blockCounter &&
                link.sendEnabled && !link.failed) {
                CloseAndFail(link);
                reason = CONN_LEAVE_TIMED_OUT;
            }
            const bool removed = conn.fatalState == CONN_LEAVE_KICKED || conn.fatalState == CONN_LEAVE_BANNED;
            // The order of these tests matters: TellingRemovedGuest sends the notice, so it must
            // run only for a link that still works and while no guest is being admitted. While it
            // returns true the link is left open.
            if (conn.fatalState != 0 && !g_netFrames.guestConnecting && !link.failed &&
                !(removed && TellingRemovedGuest(conn, i))) {
                CloseAndFail(link);
                // Fatal states 3 to 5 are passed on as the leave reason. Others, such as the 1 set
                // by AnnounceConnLeave, count as a plain disconnect.
                reason = conn.fatalState >= 3 && conn.fatalState <= 5
                             ? conn.fatalState
                             : static_cast<uint8_t>(CONN_LEAVE_DISCONNECTED);
            } else if (removed && link.failed) {
                // This also replaces a time-out found above, so a removed guest that fell silent
                // is still announced as kicked or banned.
                reason = conn.fatalState; // the guest closed its link once told
            }
        }
        if (!link.failed) {
            ++i;
            continue;
        }
        if (index < 0) { // no connection yet: the joiner
            if (link.connId == kJoinerConnId && EndFailedJoiner()) continue;
            ++i;
            continue;
        }
        // A failed link can stay in the table over several checks; the leaving flag limits the
        // announcement to the first.
        if (index > 0 && !g_connections.connections[index].leaving) AnnounceConnLeave(index, reason);
        ++i;
    }
    // A connection whose link is gone (its join failed after MPS_NEW_USER) sends nothing ever again.
    for (int32_t index = 1; index < g_connections.count; ++index) {
        const Conn& conn = g_connections.connections[index];
        if (!conn.leaving && FindNetClientByConn(conn.id) < 0 &&
            conn.storeFrameCount + kLinklessTimeOutFrames < g_storeBlock.blockCounter)
            AnnounceConnLeave(index, CONN_LEAVE_TIMED_OUT);
    }
}

// Runs its ending once: hostLost is set at the bottom and stops later calls at the top.
void CheckHostLink() {
    if (g_sessionLinks.ended != SESSION_END_NONE || g_sessionLinks.hostLost || g_netClients.established != 1)
        return;
    NetClient& link = ClientSlot(0);
    const Conn* host = FindConnById(0);
    if (host != nullptr && host->storeFrameCount + kGuestLinkTimeOutFrames < g_storeBlock.blockCounter &&
        link.sendEnabled && !link.failed)
        CloseAndFail(link);
    if (!link.failed) return;
    // The leave kind must be set before the link fails. A guest that said bye or was removed gets
    // no further line here.
    switch (g_sessionLinks.leaveKind) {
    case HOST_LEAVE_SELF:
    case HOST_LEAVE_REMOVED:
        break;
    case HOST_LEAVE_JOIN_OOS:
        AddSystemLine(msg::InitialSyncFailed, kColourInfo);
        // At most two automatic attempts are asked for; a third failed sync only shows its line.
        if (g_sessionLinks.reconnects < kMaxReconnects) {
            ++g_sessionLinks.reconnects;
            g_sessionLinks.reconnectAsked = true;
        }
        break;
    case HOST_LEAVE_OOS:
        AddSystemLine(msg::LostSyncWithHost, kColourError);
        break;
    default:
        AddSystemLine(msg::LostConnectionToHost, kColourError);
        break;
    }
    g_sessionLinks.hostLost = true;
}

void DropConnectionsAfterHostLoss() {
    // Goes from the end down, so that a removal does not move entries still to be visited. Only
    // the guest's own connection is left, hence index 0 below.
    for (int32_t i = g_connections.count - 1; i >= 0; --i)
        if (i != g_connections.ownIndex) RemoveConn(i);
    g_connections.ownIndex = 0;
    g_sessionLinks.ended = SESSION_END_LEFT;
}

void ShowConnLeave(int32_t index, uint8_t reason) {
    if (index < 0 || index >= g_connections.count) return;
    Conn& conn = g_connections.connections[index];
    // Kept for each reason, including CONN_LEAVE_OUT_OF_SYNC, which shows no line here.
    conn.leaveReason = reason;
    char name[kPlayerNameSize + 1] = {};
    // Copied into a buffer one byte longer, since a name may fill its field without an ending
    // zero.
    std::memcpy(name, conn.playerName, kPlayerNameSize);
    const char* shown = PlayerNameForDisplay(name);
    char line[kMessageLineSize];
    switch (reason) {
    case CONN_LEAVE_TIMED_OUT:
        std::snprintf(line, sizeof line, msg::ConnTimedOut, shown);
        break;
    case CONN_LEAVE_LOST:
        std::snprintf(line, sizeof line, msg::LostConnectionTo, shown);
        break;
    case CONN_LEAVE_KICKED:
        std::snprintf(line, sizeof line, msg::ConnKicked, shown);
        break;
    case CONN_LEAVE_BANNED:
        std::snprintf(line, sizeof line, msg::ConnBanned, shown);
        break;
    case CONN_LEAVE_OUT_OF_SYNC:
        return;
    default:
        std::snprintf(line, sizeof line, msg::ConnDisconnected, shown);
        AddSystemLine(line, kGrey);
        return;
    }
    AddSystemLine(line, kColourError);
}

void CancelJoin() {
    if (g_multiplayer.replayPlaying) return;
    const int32_t last = g_netClients.established - 1;
    // Only the last slot is looked at for the joiner's link.
    const bool joinerLink = last >= 0 && ClientSlot(last).connId == kJoinerConnId;
    if (g_netTransport.joinState == JS_PROTECTED) {
        // MPS_NEW_USER is on its way to every machine: the new connection
        // comes and finds its link failed, and leaves the usual way.
        if (joinerLink) CloseAndFail(ClientSlot(last));
        return;
    }
    const uint8_t packet[4] = {MPS_CANCEL_JOIN, 0, 0, 0};
    AddStorePacket(packet, sizeof packet);
    LogLine(msg::CancelledJoinLog);
    if (joinerLink) RemoveNetClient(last);
    g_netTransport.joinState = JS_NONE;
    // Cleared so that CheckFailedClients can again close connections with a fatal state, which it
    // puts off during a join.
    g_netFrames.guestConnecting = false;
    NoteJoinEnded();
}

void SendBye() {
    if (g_netTransport.isHost || g_netClients.established < 1) return;
    const uint8_t bye[4] = {MPI_BYE, 0, 0, 0};
    SendImmediatePacket(0, bye, sizeof bye);
    // Lets CheckHostLink take the coming loss of the link as the guest's own choice. The link
    // itself is not closed here.
    g_sessionLinks.leaveKind = HOST_LEAVE_SELF;
}

void ResetSessionLinks() {
    // The count outlives the reset because an automatic reconnection starts a new session too;
    // starting again from 0 would undo the limit in CheckHostLink.
    const int32_t reconnects = g_sessionLinks.reconnects;
    g_sessionLinks = SessionLinkState{};
    g_sessionLinks.reconnects = reconnects; // counted until the user starts a join
}

} // namespace qv
