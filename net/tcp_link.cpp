#include "net/tcp_link.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "net/messages.h"
#include "net/socket_errors.h"

#include <algorithm>
#include <cstring>

namespace qv {

using platform::Net;
using platform::NetError;

NetClientTable g_netClients;
NetTransportState g_netTransport;
NetFrame* g_frameInDispatch = nullptr;

namespace {

constexpr RgbColour kLightGreen = NamedColour(11);

bool g_sendBatchOpen = false;

bool ValidLink(int32_t link) { return link >= 0 && link < g_netClients.established; }

// One send of `size` bytes: the count taken, or -1 with the error.
int32_t SendSome(int32_t socket, const uint8_t* data, int32_t size, NetError& error) {
    if (socket == platform::kNoSocket) {
        error = platform::NETERR_NOTSOCK;
        return -1;
    }
    return Net().Send(socket, data, static_cast<size_t>(size), error);
}

// A frame of up to 255 payload bytes behind a header.
int32_t SendWithHeader(int32_t link, const uint8_t* header, int32_t headerSize, const uint8_t* data, int32_t size) {
    if (size < 0 || headerSize + size > kMaxFrameBytes) return 0;
    std::array<uint8_t, kMaxFrameBytes> frame;
    std::memcpy(frame.data(), header, static_cast<size_t>(headerSize));
    if (size > 0) std::memcpy(frame.data() + headerSize, data, static_cast<size_t>(size));
    return SendNetFrame(link, frame.data(), headerSize + size, false);
}

} // namespace

bool FeedNetFrame(NetFrame& frame, int32_t key, int32_t count, NetFrameHandler handler) {
    g_frameInDispatch = &frame;
    frame.count += count;
    int32_t at = 0;
    bool zeroLength = false;
    while (at < frame.count) {
        const int32_t n = frame.buffer[static_cast<size_t>(at)];
        if (n == 0) {
            zeroLength = true;
            break;
        }
        if (at + n + 1 > frame.count) break;
        handler(key, n, frame.buffer.data() + at + 1);
        if (g_frameInDispatch == nullptr) return false; // the handler closed or moved this link
        at += n + 1;
    }
    if (at > 0) {
        std::memmove(frame.buffer.data(), frame.buffer.data() + at, static_cast<size_t>(frame.count - at));
        frame.count -= at;
    }
    g_frameInDispatch = nullptr;
    return zeroLength;
}

bool ReceiveIntoFrame(NetClient& client, int32_t key, NetFrameHandler handler) {
    NetFrame& frame = client.frame;
    if (frame.count >= kNetFrameBufferSize) return true; // stalled until the peer's time-out or close
    NetError error = platform::NETERR_NONE;
    const int32_t got = Net().Receive(client.socket, frame.buffer.data() + frame.count,
                                      static_cast<size_t>(kNetFrameBufferSize - frame.count), error);
    if (got < 0) return DescribeSocketError(error).grade == SOCKERR_TRANSIENT;
    if (got == 0) return false;
    return !FeedNetFrame(frame, key, got, handler);
}

bool AppendSendQueue(EmergencyStore& queue, const uint8_t* frame, int32_t size) {
    const bool full = queue.count >= kEmergencyStoreLimit;
    auto node = std::make_unique<EmergencyStoreNode>();
    node->size = static_cast<uint16_t>(std::clamp(size, 0, kMaxFrameBytes));
    std::memcpy(node->bytes.data(), frame, node->size);
    EmergencyStoreNode* added = node.get();
    if (queue.tail) queue.tail->next = std::move(node);
    else queue.head = std::move(node);
    queue.tail = added;
    ++queue.count;
    return full;
}

void PopSendQueue(EmergencyStore& queue) {
    if (!queue.head) return;
    queue.head = std::move(queue.head->next);
    if (!queue.head) queue.tail = nullptr;
    --queue.count;
}

EmergencyStore& EmergencyStore::operator=(EmergencyStore&& other) noexcept {
    if (this == &other) return *this;
    FreeSendQueue(*this);
    head = std::move(other.head);
    tail = other.tail;
    count = other.count;
    other.tail = nullptr;
    other.count = 0;
    return *this;
}

EmergencyStore::~EmergencyStore() { FreeSendQueue(*this); }

void FreeSendQueue(EmergencyStore& queue) {
    while (queue.head) PopSendQueue(queue); // one by one: no deep recursion of destructors
}

void FailNetClient(NetClient& client) {
    CloseNetClient(client, false);
    client.failed = 1;
}

namespace {

// Sends what waits in the link's emergency store, in order: true once it is
// empty, false (with the error) when the socket took no more.
bool SendEmergencyStore(NetClient& client, NetError& error) {
    const bool hadQueue = client.sendQueue.count > 0;
    while (client.sendQueue.head) {
        EmergencyStoreNode& node = *client.sendQueue.head;
        const int32_t rest = node.size - node.sent;
        const int32_t sent = SendSome(client.socket, node.bytes.data() + node.sent, rest, error);
        if (sent == rest) {
            PopSendQueue(client.sendQueue);
            continue;
        }
        if (sent > 0) { // part of it went: the rest waits as if the socket had blocked
            node.sent = static_cast<uint16_t>(node.sent + sent);
            error = platform::NETERR_WOULDBLOCK;
        }
        return false;
    }
    if (hadQueue) AddSystemLine(msg::ClearedEmergencyStore, kLightGreen);
    return true;
}

// The gathered frames from byte `sent` on go to the emergency store, one node
// a frame (the first perhaps only its unsent rest).
void QueueBatchRest(NetClient& client, const NetSendBatch& batch, int32_t count, int32_t sent) {
    for (int32_t at = 0; at < count;) {
        const int32_t end = at + 1 + batch.bytes[static_cast<size_t>(at)];
        const int32_t from = std::max(at, sent);
        if (from < end) AppendSendQueue(client.sendQueue, batch.bytes.data() + from, end - from);
        at = end;
    }
}

// One send of the link's gathered frames, behind its emergency store. What
// the socket does not take waits in the store, as frames sent one by one
// would; the link fails on a fatal error or once the store passes 64 frames.
void FlushSendBatch(NetClient& client) {
    NetSendBatch& batch = client.sendBatch;
    const int32_t count = batch.count;
    if (count == 0) return;
    batch.count = 0; // before any failure below closes the link and flushes again
    if (client.socket == platform::kNoSocket) return;
    NetError error = platform::NETERR_NONE;
    int32_t sent = 0;
    if (SendEmergencyStore(client, error)) {
        sent = SendSome(client.socket, batch.bytes.data(), count, error);
        if (sent == count) return;
        if (sent > 0) return QueueBatchRest(client, batch, count, sent); // a short write
        sent = 0;
    }
    QueueBatchRest(client, batch, count, sent);
    const bool fatal = ReportSocketError(-1, error, client.lastError, false, msg::TcpErrorPrefix);
    if (fatal || client.sendQueue.count > kEmergencyStoreLimit) FailNetClient(client);
}

// Gathers a frame for the link's next flush (sending early when it is full);
// false when that early send closed the link.
bool GatherFrame(NetClient& client, const uint8_t* frame, int32_t size) {
    NetSendBatch& batch = client.sendBatch;
    if (batch.count + size > kNetSendBatchSize) FlushSendBatch(client);
    if (client.socket == platform::kNoSocket) return false;
    std::memcpy(batch.bytes.data() + batch.count, frame, static_cast<size_t>(size));
    batch.count += size;
    return true;
}

} // namespace

void OpenNetSendBatch() {
    g_sendBatchOpen = true;
}

void FlushNetSendBatch() {
    g_sendBatchOpen = false;
    for (int32_t i = 0; i < g_netClients.established; ++i)
        FlushSendBatch(g_netClients.slots[static_cast<size_t>(i)]);
}

int32_t SendNetFrame(int32_t link, const uint8_t* frame, int32_t size, bool noQueue) {
    if (!ValidLink(link) || size <= 0 || size > kMaxFrameBytes) return 0;
    NetClient& client = g_netClients.slots[static_cast<size_t>(link)];
    if (!client.sendEnabled) return 0;
    if (g_sendBatchOpen && !noQueue) return GatherFrame(client, frame, size) ? size : 0;
    FlushSendBatch(client); // what was gathered goes first
    if (client.socket == platform::kNoSocket) return 0;
    NetError error = platform::NETERR_NONE;

    // The store goes first, in order.
    if (!SendEmergencyStore(client, error)) {
        const bool wasFull = client.sendQueue.count >= kEmergencyStoreLimit;
        if (!noQueue) AppendSendQueue(client.sendQueue, frame, size);
        const bool fatal = ReportSocketError(-1, error, client.lastError, false, msg::TcpErrorPrefix);
        if (fatal || wasFull) FailNetClient(client);
        return 0;
    }

    const int32_t sent = SendSome(client.socket, frame, size, error);
    if (sent == size) return sent;
    if (sent > 0) {
        // A short write: the rest must follow before any other frame, whatever noQueue says.
        AppendSendQueue(client.sendQueue, frame + sent, size - sent);
        return size;
    }
    if (!noQueue) AppendSendQueue(client.sendQueue, frame, size);
    if (ReportSocketError(-1, error, client.lastError, false, msg::TcpErrorPrefix)) FailNetClient(client);
    return 0;
}

int32_t SendImmediatePacket(int32_t link, const uint8_t* packet, int32_t size) {
    if (link == -1) return -1;
    const uint8_t header[2] = {static_cast<uint8_t>(size + 1), NETCH_IMMEDIATE};
    return SendWithHeader(link, header, 2, packet, size);
}

int32_t SendPositionsTcp(int32_t link, const uint8_t* records, int32_t size) {
    const uint8_t header[2] = {static_cast<uint8_t>(size + 1), NETCH_POSITIONS};
    return SendWithHeader(link, header, 2, records, size);
}

int32_t SendFrameToClient(int32_t link, const uint8_t* data, int32_t size) {
    const uint8_t header[1] = {static_cast<uint8_t>(size)};
    return SendWithHeader(link, header, 1, data, size);
}

bool SendHandshakeToHost(const uint8_t* data, int32_t size) {
    if (g_netClients.established < 1) return false;
    NetClient& host = g_netClients.slots[0];
    if (host.socket == platform::kNoSocket) return false;
    host.sendEnabled = 1;
    SendFrameToClient(0, data, size);
    if (host.socket == platform::kNoSocket) return false;
    host.sendEnabled = 0;
    return true;
}

bool SendJoinerFrame(NetClient& client, const uint8_t* data, int32_t size) {
    if (!client.sendEnabled || size <= 0 || size >= kMaxFrameBytes) return false;
    FlushSendBatch(client);
    if (client.socket == platform::kNoSocket) return false;
    std::array<uint8_t, kMaxFrameBytes> frame;
    frame[0] = static_cast<uint8_t>(size);
    std::memcpy(frame.data() + 1, data, static_cast<size_t>(size));
    NetError error = platform::NETERR_NONE;
    const int32_t sent = SendSome(client.socket, frame.data(), size + 1, error);
    if (sent == size + 1) return true;
    if (sent >= 0) error = platform::NETERR_WOULDBLOCK; // a partial frame would garble the stream
    ReportSocketError(-1, error, client.lastError, false, msg::NetErrorPrefix);
    FailNetClient(client);
    return false;
}

void CloseNetClientSocket(NetClient& client) {
    if (g_frameInDispatch == &client.frame) g_frameInDispatch = nullptr; // nothing more of its buffer
    if (client.socket != platform::kNoSocket) Net().Close(client.socket);
    client.socket = platform::kNoSocket;
    if (g_netTransport.joinState != 0 && client.udpState != 0) {
        g_netTransport.joinState = 0;
        client.udpState = 0;
    }
}

void CloseNetClient(NetClient& client, bool freeQueue) {
    FlushSendBatch(client); // what the link was sent this frame still leaves
    if (g_frameInDispatch == &client.frame) AddSystemLine(msg::AvoidingBufferCrash, kColourError);
    CloseNetClientSocket(client);
    if (freeQueue) FreeSendQueue(client.sendQueue);
    client.sendEnabled = 0;
    client.lastError = 0;
}

void ClearNetClient(NetClient& client) {
    FreeSendQueue(client.sendQueue);
    client = NetClient{};
}

void AcceptNetClient(NetClient& client, int32_t socket, const platform::NetEndpoint& address) {
    ClearNetClient(client);
    client.socket = socket;
    client.tcpAddress = address;
    client.sendEnabled = 1;
    platform::FormatDottedAddress(address.address, client.addressText);
}

int32_t FindNetClientByConn(int32_t connId) {
    for (int32_t i = 0; i < g_netClients.established; ++i)
        if (g_netClients.slots[static_cast<size_t>(i)].connId == connId) return i;
    return -1;
}

void RemoveNetClient(int32_t link) {
    if (!ValidLink(link)) return;
    auto& slots = g_netClients.slots;
    CloseNetClient(slots[static_cast<size_t>(link)], true);
    for (int32_t i = link; i + 1 < g_netClients.established; ++i)
        slots[static_cast<size_t>(i)] = std::move(slots[static_cast<size_t>(i + 1)]);
    ClearNetClient(slots[static_cast<size_t>(g_netClients.established - 1)]);
    --g_netClients.established;
}

void CloseAllNetClients() {
    for (int32_t i = 0; i < g_netClients.established; ++i) CloseNetClient(g_netClients.slots[static_cast<size_t>(i)], true);
    for (int32_t j = 0; j < g_netClients.joiners; ++j)
        CloseNetClient(g_netClients.slots[static_cast<size_t>(kNetClientSlots - 1 - j)], true);
    g_netClients.established = 0;
    g_netClients.joiners = 0;
}

int32_t CountReadyClients() {
    return g_netClients.established - (g_netTransport.joinState >= 2 && g_netClients.established > 0 ? 1 : 0);
}

} // namespace qv
