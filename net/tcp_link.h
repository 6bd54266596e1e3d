// TCP links of a multiplayer session: the table of peer links, the framing
// of a byte stream into packets, and sending with the emergency store.
//
// On the wire every packet is one frame: a length byte n (1..255) and n
// bytes. A link's receive buffer holds at most 2048 bytes; complete frames
// are handed to a handler in order. A send that the socket cannot take at
// once (a full buffer, or only part of the frame taken) leaves the rest in
// the link's emergency store, sent first next time, so frames keep their
// order; a link whose store already holds 64 frames when a send fails again
// is closed.
//
// While a send batch is open (the host's network pass of a frame), the
// frames for each established link are gathered and leave in one send when
// the batch is flushed; the bytes on the wire are the same frames in the same
// order. A direct send on a link, or its close, flushes what it gathered first.
//
// Established links fill the table from slot 0 up; a host's joiners (links
// still in the join handshake) fill it from slot 55 down, joiner j in slot
// 55 - j. Main thread only, except that the connect threads add a link
// under the network lock (net/net_session.h).
#pragma once

#include "core/message_lines.h"
#include "platform/net.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

inline constexpr int32_t kNetFrameBufferSize = 2048;
inline constexpr int32_t kMaxFrameBytes = 256; // length byte and 255 bytes
inline constexpr int32_t kNetClientSlots = 56;
inline constexpr int32_t kEmergencyStoreLimit = 64;
// A frame's sends to one link: the host's block and every guest's block
// forwarded, 47 flooding guests included (about 12 KB); a fuller batch is
// sent early.
inline constexpr int32_t kNetSendBatchSize = 16384;

// The channels of an established link's frames (payload byte 0).
enum NetChannel : uint8_t {
    NETCH_STORE = 0,     // a store block of the sender
    NETCH_IMMEDIATE = 1, // an immediate packet of the sender
    NETCH_FORWARD = 2,   // a frame forwarded through the host
    NETCH_POSITIONS = 3, // car states over TCP
};

struct NetFrame {
    int32_t count = 0; // buffered bytes
    std::array<uint8_t, kNetFrameBufferSize> buffer{};
};

// One frame that waits in a link's emergency store; `sent` bytes of it have gone.
struct EmergencyStoreNode {
    std::unique_ptr<EmergencyStoreNode> next;
    uint16_t size = 0;
    uint16_t sent = 0;
    std::array<uint8_t, kMaxFrameBytes> bytes{};
};

// Whole frames gathered for one send.
struct NetSendBatch {
    int32_t count = 0;
    std::array<uint8_t, kNetSendBatchSize> bytes{};
};

struct EmergencyStore {
    std::unique_ptr<EmergencyStoreNode> head;
    EmergencyStoreNode* tail = nullptr;
    int32_t count = 0;

    EmergencyStore() = default;
    EmergencyStore(EmergencyStore&& other) noexcept { *this = std::move(other); }
    EmergencyStore& operator=(EmergencyStore&& other) noexcept;
    ~EmergencyStore();
};

struct NetClient {
    uint8_t sendEnabled = 0;
    uint8_t connId = 0;
    uint8_t failed = 0;
    int32_t socket = platform::kNoSocket;
    platform::NetEndpoint tcpAddress;
    platform::NetEndpoint udpAddress; // zero until the peer's UDP probe was seen
    char addressText[16] = {};
    EmergencyStore sendQueue;
    NetSendBatch sendBatch;
    uint32_t lastError = 0; // the last transient error shown for this link
    uint32_t challenge = 0;
    uint16_t versionWord = 0;
    uint8_t joinerState = 0;
    uint8_t welcomeState = 0;
    uint8_t verifyStage = 0;
    uint8_t authRequestId = 0;
    uint8_t udpState = 0;
    uint8_t tcpPositions = 0;
    int32_t forwardCount = 0; // the host forwards this guest's store blocks to links below it
    uint8_t isAdmin = 0;
    uint8_t beganLocally = 0; // a joiner that began with the join request by local address
    uint32_t masterTicket = 0;
    char userName[24] = {};
    uint32_t timeStamp = 0;
    uint32_t acceptedMs = 0;      // a joiner's accept: its handshake ends within 300 s
    uint32_t requestMs[5] = {};   // a joiner's last request of types 0..4
    uint8_t requestsSeen = 0;     // bit n: a request of type n came
    NetDebugBudget debugBudget;   // the network debug lines it causes
    NetFrame frame;
};

struct NetClientTable {
    std::atomic<int32_t> established = 0; // a connect thread adds a link under the network lock
    int32_t joiners = 0;
    std::array<NetClient, kNetClientSlots> slots;
};

extern NetClientTable g_netClients;

// The connection record in slot i.
inline NetClient& ClientSlot(int32_t i) { return g_netClients.slots[static_cast<size_t>(i)]; }
// Joiner j of a host lives in slot 55 - j.
inline NetClient& JoinerSlot(int32_t j) { return g_netClients.slots[static_cast<size_t>(kNetClientSlots - 1 - j)]; }

// The session's transport state.
struct NetTransportState {
    int32_t listenSocket = platform::kNoSocket; // a host's TCP socket
    int32_t udpSocket = platform::kNoSocket;
    bool isHost = true; // true on a host and offline: selects the host or guest branch
    bool started = false;
    int32_t joinState = 0; // JS_ values of the join handshake
};

extern NetTransportState g_netTransport;

// The frame whose packets are being handed out, null otherwise: a handler
// that closes (even only its socket) or moves its link clears it, and the
// walk stops.
extern NetFrame* g_frameInDispatch;

// Handler of complete frames: key (a link's connId, a joiner's number), size, payload.
using NetFrameHandler = void (*)(int32_t key, int32_t size, const uint8_t* payload);

// After a receive appended `count` bytes: hands every complete frame to the
// handler. True when a length byte of 0 was met (the caller closes the link).
bool FeedNetFrame(NetFrame& frame, int32_t key, int32_t count, NetFrameHandler handler);

// Receives what fits into the link's frame buffer (nothing while it is full)
// and feeds it. False when the link must be closed: the peer ended it, a
// fatal receive error, or a length byte of 0. A would-block is no failure.
bool ReceiveIntoFrame(NetClient& client, int32_t key, NetFrameHandler handler);

// Sends one complete frame ([n][n bytes]) on established link i with the
// emergency store: the byte count sent (or gathered in an open batch), or 0
// (queued, or the link closed). A frame that may be dropped (`noQueue`) is
// never gathered.
int32_t SendNetFrame(int32_t link, const uint8_t* frame, int32_t size, bool noQueue);
// Opens the send batch; FlushNetSendBatch sends every link's gathered frames
// and closes it.
void OpenNetSendBatch();
void FlushNetSendBatch();
// [n+1][1][packet] on link i; -1 without sending for link -1.
int32_t SendImmediatePacket(int32_t link, const uint8_t* packet, int32_t size);
// [n+1][3][records] on link i.
int32_t SendPositionsTcp(int32_t link, const uint8_t* records, int32_t size);
// [n][data] on link i.
int32_t SendFrameToClient(int32_t link, const uint8_t* data, int32_t size);
// A guest's handshake send on slot 0; true when the link survived.
bool SendHandshakeToHost(const uint8_t* data, int32_t size);
// [n][data] straight on the client's socket, only while its sendEnabled is
// set; any failure (a partial send included) closes it. True when sent whole.
bool SendJoinerFrame(NetClient& client, const uint8_t* data, int32_t size);

// Appends a copy of a frame (or its unsent rest); true when the store already
// held 64 frames before it.
bool AppendSendQueue(EmergencyStore& queue, const uint8_t* frame, int32_t size);
void PopSendQueue(EmergencyStore& queue);
void FreeSendQueue(EmergencyStore& queue);

void CloseNetClientSocket(NetClient& client);
void CloseNetClient(NetClient& client, bool freeQueue);
void ClearNetClient(NetClient& client);
// Closes the link keeping its queue and marks it failed.
void FailNetClient(NetClient& client);
void AcceptNetClient(NetClient& client, int32_t socket, const platform::NetEndpoint& address);
// The established link whose connId matches, or -1.
int32_t FindNetClientByConn(int32_t connId);
// Closes established link i with its queue and moves the links above it down.
void RemoveNetClient(int32_t link);
void CloseAllNetClients();
// The established count, less the newest link while the host's join state is 2 or more.
int32_t CountReadyClients();

} // namespace qv
