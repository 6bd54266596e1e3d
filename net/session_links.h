// The session's links seen from the store loop: the block sent to every
// guest with its per-receiver lag, the immediate senders, forwarding through
// the host, and the watch over links that stop delivering or failed.
//
// A link belongs to the connection whose id it carries. The link of a guest
// being admitted carries kJoinerConnId until the store packet that makes it a
// connection is processed; until then it has no connection and gets only
// its join data.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

// The id a joiner's link carries while it is admitted: never given out,
// since at most 144 ids are ever in use (players, connections, recent ids).
inline constexpr uint8_t kJoinerConnId = 255;

// How the session ended, or 0 while it runs.
enum SessionEnd : uint8_t {
    SESSION_END_NONE = 0,
    SESSION_END_LEFT = 1,
    SESSION_END_EMERGENCY_RESTART = 4,
};

// Why a guest lost its host (the leave kind).
enum HostLeaveKind : uint8_t {
    HOST_LEAVE_NONE = 0,
    HOST_LEAVE_SELF = 1,     // the guest said bye
    HOST_LEAVE_JOIN_OOS = 2, // the host found it out of sync while joining
    HOST_LEAVE_OOS = 3,      // out of sync later
    HOST_LEAVE_REMOVED = 4,  // the host kicked or banned it, and said so
};

struct SessionLinkState {
    uint8_t ended = SESSION_END_NONE;
    bool hostLost = false; // a guest lost its host link: the connections go next frame
    uint8_t leaveKind = HOST_LEAVE_NONE;
    int32_t reconnects = 0;      // automatic reconnections since the user last joined
    bool reconnectAsked = false; // an automatic reconnection is wanted
};
extern SessionLinkState g_sessionLinks;

// The established link of connection `index`, or -1; with a tag, a miss
// shows "%s : Could not find client for connection %d".
int32_t FindClientForConn(int32_t index, const char* tag);
// [size + 2][2][sender id][payload] on link `link`: false when refused (past
// 255 bytes) or not sent.
bool ForwardToClient(int32_t link, uint8_t senderId, const uint8_t* payload, int32_t size);

// A guest: on the host link. The host: handled at once as from connection 0.
void SendImmediateToHost(const uint8_t* packet, int32_t size);
// The host: id 0 handled at once, else to the link of that connection id.
void SendImmediateToConn(const uint8_t* packet, int32_t size, uint8_t connId);
// The host: handled at once, then to every guest link.
void SendImmediateToGuests(const uint8_t* packet, int32_t size);
// The host: to every guest link only, not handled here.
void SendImmediateToGuestLinks(const uint8_t* packet, int32_t size);
// A text message (immediate 43) to every link; byte 1 `sound` for link `special`, 0 for the others.
void SendMessageToLinks(const char* text, int32_t special, uint8_t sound);

// A text for connection `index`: an info line here for connection 0, else a
// message (immediate 43) to that guest's link.
void ReportToUser(const char* text, int32_t index);
// A numbered message: translated here, its default text to a guest (whose
// copy translates it).
void ReportNumberedToUser(int32_t number, int32_t index);

// The closed block of `size` bytes (length byte first) to every guest link,
// each with its own lag in bytes 4..5; leaving and failed ones are skipped.
void SendStoreBlockToLinks(uint8_t* block, int32_t size);

// The host's watch over its guests' links: a link 1000 frames behind times
// out, a connection with a fatal state is closed, a failed joiner ends its
// join, every other failed link's connection is announced as leaving, and
// so is a connection without a link 500 frames behind.
void CheckFailedClients();
// A guest's watch over its host link: 2000 frames behind closes it; a failed
// link shows why and marks the host lost.
void CheckHostLink();
// After the host was lost: every connection removed, the own index 0.
void DropConnectionsAfterHostLoss();

// Tells every machine that guest connection `index` leaves: its line, immediate
// 25 to the other links, MPS_CONN_LEAVE; it goes when that packet runs.
void AnnounceConnLeave(int32_t index, uint8_t reason);
// A connection's leave line by reason; the reason is kept in the connection.
void ShowConnLeave(int32_t index, uint8_t reason);
// The host ends the join of the admitted link (MPS_CANCEL_JOIN, the link
// closed); once MPS_NEW_USER is queued the link is only marked failed.
void CancelJoin();
// A guest leaves: immediate 25 to the host.
void SendBye();

// A new session: nothing ended, no host lost, no leave kind.
void ResetSessionLinks();

} // namespace qv
