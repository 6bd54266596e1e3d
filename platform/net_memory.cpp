/*
 * Simulates TCP links and UDP sockets inside the process, with switches that let a test force
 * short sends, full buffers, errors, resets and slow connects. Sockets live in one numbered table
 * under mutex_. A connect makes two stream sockets that name each other as peer and queues the
 * server's half on the listener for Accept; Send then appends straight to the peer's inbox, and
 * Receive drains the socket's own. Add, Find, FindBound, FreePort and TakeFailure take no lock and
 * rely on their caller holding it.
 */
#include "platform/net_memory.h"

#include <algorithm>

namespace qv::platform {

// Numbers count upward and a closed one is not handed out again, so a stale number fails in Find
// instead of reaching a newer socket.
int32_t MemoryNetTransport::Add(Socket socket) {
    const int32_t id = nextSocket_++;
    sockets_.emplace(id, std::move(socket));
    return id;
}

MemoryNetTransport::Socket* MemoryNetTransport::Find(int32_t socket) {
    const auto found = sockets_.find(socket);
    return found == sockets_.end() ? nullptr : &found->second;
}

MemoryNetTransport::Socket* MemoryNetTransport::FindBound(Kind kind, const NetEndpoint& at) {
    for (auto& [id, socket] : sockets_)
        if (socket.kind == kind && socket.local.port == at.port &&
            (socket.local.address == at.address || socket.local.address == kAnyAddress))
            return &socket;
    return nullptr;
}

// Probing with the loopback address also finds sockets bound to kAnyAddress, so a port they hold
// is passed over.
uint16_t MemoryNetTransport::FreePort(Kind kind) {
    for (;;) {
        const uint16_t port = nextPort_++;
        if (!FindBound(kind, {kLoopbackAddress, port})) return port;
    }
}

// A reset is permanent and fails every later call, while failNext is cleared as it is reported and
// so fails just one. The reset is tested first, so a failNext set on a reset link stays pending.
bool MemoryNetTransport::TakeFailure(Socket& socket, NetError& error) {
    if (socket.reset) {
        error = NETERR_CONNRESET;
        return true;
    }
    if (socket.failNext != NETERR_NONE) {
        error = socket.failNext;
        socket.failNext = NETERR_NONE;
        return true;
    }
    return false;
}

int32_t MemoryNetTransport::Bind(Kind kind, const NetEndpoint& at, NetEndpoint& bound, NetError& error) {
    std::lock_guard lock(mutex_);
    Socket socket;
    socket.kind = kind;
    socket.local = at;
    // A port picked here is known to be free; only a port the caller chose needs the test for a
    // clash.
    if (socket.local.port == 0) socket.local.port = FreePort(kind);
    else if (FindBound(kind, at)) {
        error = NETERR_ADDRINUSE;
        return kNoSocket;
    }
    bound = socket.local;
    error = NETERR_NONE;
    return Add(std::move(socket));
}

int32_t MemoryNetTransport::Listen(const NetEndpoint& at, NetEndpoint& bound, NetError& error) {
    return Bind(Kind::Listener, at, bound, error);
}

int32_t MemoryNetTransport::Accept(int32_t listener, NetEndpoint& peer, NetError& error) {
    std::lock_guard lock(mutex_);
    Socket* socket = Find(listener);
    if (!socket || socket->kind != Kind::Listener) {
        error = NETERR_NOTSOCK;
        return kNoSocket;
    }
    // Skips queued numbers whose socket has been closed in the meantime. A client that closed
    // early does not cause this: its server half stays in the table, is accepted, and reads any
    // bytes sent before the end.
    while (!socket->waiting.empty()) {
        const int32_t id = socket->waiting.front();
        socket->waiting.pop_front();
        if (Socket* accepted = Find(id)) {
            peer = accepted->remote;
            error = NETERR_NONE;
            return id;
        }
    }
    error = NETERR_WOULDBLOCK;
    return kNoSocket;
}

int32_t MemoryNetTransport::Connect(const NetEndpoint& to, NetError& error) {
    return ConnectFrom({kLoopbackAddress, 0}, to, error);
}

int32_t MemoryNetTransport::ConnectFrom(const NetEndpoint& from, const NetEndpoint& to, NetError& error) {
    std::lock_guard lock(mutex_);
    Socket client;
    client.local = from;
    if (client.local.port == 0) client.local.port = FreePort(Kind::Stream);
    client.remote = to;
    Socket* listener = FindBound(Kind::Listener, to);
    // As with a real non-blocking connect, the caller gets a socket even when nobody listens, and
    // the refusal comes out in FinishConnect. A held connect whose listener exists is left
    // unrefused, so it can still complete later.
    if (!listener || holdConnects_) {
        client.refused = !listener;
        error = NETERR_NONE;
        return Add(std::move(client));
    }
    const int32_t clientId = Add(std::move(client));
    Socket server;
    server.local = to;
    server.remote = sockets_[clientId].local;
    server.peer = clientId;
    const int32_t serverId = Add(std::move(server));
    sockets_[clientId].peer = serverId;
    // Looked up afresh, as both Add calls have changed the table since the listener was first
    // found.
    FindBound(Kind::Listener, to)->waiting.push_back(serverId);
    error = NETERR_NONE;
    return clientId;
}

// Does not wait, whatever time it is given. The order of the tests matters: a linked socket is
// done, a refused one stays refused even if a listener has appeared since, and only the rest
// depend on holdConnects_.
int32_t MemoryNetTransport::FinishConnect(int32_t socket, uint32_t, NetError& error) {
    std::lock_guard lock(mutex_);
    Socket* found = Find(socket);
    if (!found) {
        error = NETERR_NOTSOCK;
        return -1;
    }
    if (found->peer != kNoSocket) return 1;
    if (found->refused) {
        error = NETERR_CONNREFUSED;
        return -1;
    }
    if (!holdConnects_) { // released: connect now, or be refused
        Socket* listener = FindBound(Kind::Listener, found->remote);
        if (!listener) {
            error = NETERR_CONNREFUSED;
            return -1;
        }
        // Builds the server's half just as ConnectFrom does, with local and remote swapped, so the
        // two ends mirror each other.
        Socket server;
        server.local = found->remote;
        server.remote = found->local;
        server.peer = socket;
        const int32_t serverId = Add(std::move(server));
        Find(socket)->peer = serverId;
        FindBound(Kind::Listener, Find(socket)->remote)->waiting.push_back(serverId);
        return 1;
    }
    return 0;
}

int32_t MemoryNetTransport::Send(int32_t socket, const uint8_t* data, size_t size, NetError& error) {
    std::lock_guard lock(mutex_);
    Socket* from = Find(socket);
    if (!from) {
        error = NETERR_NOTSOCK;
        return -1;
    }
    if (TakeFailure(*from, error)) return -1;
    if (from->peer == kNoSocket) {
        error = NETERR_NOTCONN;
        return -1;
    }
    Socket* to = Find(from->peer);
    if (!to) { // the peer closed its end
        error = NETERR_CONNRESET;
        return -1;
    }
    // The comparison guards an unsigned subtraction, since SetInboxCapacity can lower the capacity
    // below what is already queued. With capacity 100, 90 bytes queued and a send limit of 4, a
    // send of 20 has room for 10, is cut to 4 and returns 4. A sendLimit of 0 means no limit.
    size_t room = to->capacity > to->inbox.size() ? to->capacity - to->inbox.size() : 0;
    if (from->sendLimit) room = std::min(room, from->sendLimit);
    if (room == 0 && size > 0) {
        error = NETERR_WOULDBLOCK;
        return -1;
    }
    const size_t taken = std::min(room, size);
    to->inbox.insert(to->inbox.end(), data, data + taken);
    return static_cast<int32_t>(taken);
}

int32_t MemoryNetTransport::Receive(int32_t socket, uint8_t* data, size_t size, NetError& error) {
    std::lock_guard lock(mutex_);
    Socket* at = Find(socket);
    if (!at) {
        error = NETERR_NOTSOCK;
        return -1;
    }
    if (TakeFailure(*at, error)) return -1;
    // The end is reported only once the inbox is empty, so bytes sent before the peer closed are
    // still delivered. A reset differs: TakeFailure comes first, and queued bytes can no longer be
    // read.
    if (at->inbox.empty()) {
        if (at->peerEnded) return 0;
        error = at->peer == kNoSocket ? NETERR_NOTCONN : NETERR_WOULDBLOCK;
        return -1;
    }
    const size_t taken = std::min(size, at->inbox.size());
    std::copy_n(at->inbox.begin(), taken, data);
    at->inbox.erase(at->inbox.begin(), at->inbox.begin() + static_cast<std::ptrdiff_t>(taken));
    return static_cast<int32_t>(taken);
}

int32_t MemoryNetTransport::OpenUdp(const NetEndpoint& at, NetEndpoint& bound, NetError& error) {
    return Bind(Kind::Udp, at, bound, error);
}

bool MemoryNetTransport::SetSendBufferSize(int32_t socket, int32_t) {
    std::lock_guard lock(mutex_);
    return Find(socket) != nullptr;
}

int32_t MemoryNetTransport::SendTo(int32_t socket, const NetEndpoint& to, const uint8_t* data, size_t size,
                                   NetError& error) {
    std::lock_guard lock(mutex_);
    Socket* from = Find(socket);
    if (!from || from->kind != Kind::Udp) {
        error = NETERR_NOTSOCK;
        return -1;
    }
    if (TakeFailure(*from, error)) return -1;
    NetEndpoint source = from->local;
    if (source.address == kAnyAddress) source.address = kLoopbackAddress;
    if (Socket* target = FindBound(Kind::Udp, to))
        target->datagrams.push_back({source, std::vector<uint8_t>(data, data + size)});
    return static_cast<int32_t>(size); // nobody listening: lost, as datagrams are
}

int32_t MemoryNetTransport::ReceiveFrom(int32_t socket, NetEndpoint& from, uint8_t* data, size_t size,
                                        NetError& error) {
    std::lock_guard lock(mutex_);
    Socket* at = Find(socket);
    if (!at || at->kind != Kind::Udp) {
        error = NETERR_NOTSOCK;
        return -1;
    }
    if (TakeFailure(*at, error)) return -1;
    if (at->datagrams.empty()) {
        error = NETERR_WOULDBLOCK;
        return -1;
    }
    // Taken off the queue before its size is checked, so a datagram that is too long is dropped
    // and the next call moves on to the one behind it.
    Datagram datagram = std::move(at->datagrams.front());
    at->datagrams.pop_front();
    if (datagram.data.size() > size) {
        error = NETERR_MSGSIZE;
        return -1;
    }
    std::copy(datagram.data.begin(), datagram.data.end(), data);
    from = datagram.from;
    return static_cast<int32_t>(datagram.data.size());
}

// The peer stays open with peerEnded set: it can still drain its inbox, and its sends fail because
// Find no longer finds this end.
void MemoryNetTransport::Close(int32_t socket) {
    std::lock_guard lock(mutex_);
    Socket* at = Find(socket);
    if (!at) return;
    if (Socket* peer = Find(at->peer)) {
        peer->peerEnded = true;
        if (at->reset) peer->reset = true;
    }
    for (const int32_t waiting : at->waiting) // links nobody accepted end too
        if (Socket* link = Find(waiting))
            if (Socket* client = Find(link->peer)) client->peerEnded = true;
    // Erased only after the loop above, which needs these server halves to reach their clients.
    for (const int32_t waiting : at->waiting) sockets_.erase(waiting);
    // Comes last because `at` points into this entry.
    sockets_.erase(socket);
}

int32_t MemoryNetTransport::Poll(std::span<NetPollEntry> entries, NetError& error) {
    std::lock_guard lock(mutex_);
    int32_t count = 0;
    for (NetPollEntry& entry : entries) {
        uint8_t bits = 0;
        if (Socket* at = Find(entry.socket)) {
            switch (at->kind) {
            case Kind::Listener:
                if (!at->waiting.empty()) bits |= NETREADY_READ;
                break;
            case Kind::Udp:
                if (!at->datagrams.empty()) bits |= NETREADY_READ;
                // SendTo queues without a limit, so a UDP socket can always be written to.
                bits |= NETREADY_WRITE;
                break;
            case Kind::Stream:
                if (!at->inbox.empty() || at->peerEnded) bits |= NETREADY_READ;
                if (at->peerEnded) bits |= NETREADY_CLOSED;
                // Shows a failure set by FailNext without using it up; the next Send or Receive
                // takes it.
                if (at->reset || at->failNext != NETERR_NONE) bits |= NETREADY_ERROR;
                // Writable means the peer still exists and has room in its inbox, the same room
                // Send measures before it applies sendLimit.
                if (const Socket* peer = Find(at->peer); peer && peer->inbox.size() < peer->capacity)
                    bits |= NETREADY_WRITE;
                break;
            }
        } else {
            bits = NETREADY_ERROR;
        }
        // CLOSED and ERROR come through even when not asked for. A stream with data and room has
        // READ and WRITE, 3; with want READ the mask is 1 | 4 | 8 = 13, which leaves 1.
        entry.ready = bits & static_cast<uint8_t>(entry.want | NETREADY_CLOSED | NETREADY_ERROR);
        if (entry.ready) ++count;
    }
    error = NETERR_NONE;
    return count;
}

// Caps what each single Send takes, to force partial sends; 0 removes the cap.
void MemoryNetTransport::SetSendLimit(int32_t socket, size_t bytes) {
    std::lock_guard lock(mutex_);
    if (Socket* at = Find(socket)) at->sendLimit = bytes;
}

// Set on the receiving socket, and it holds back its peer's sends. Lowering it drops nothing
// already queued; Send reports WOULDBLOCK until Receive has made room.
void MemoryNetTransport::SetInboxCapacity(int32_t socket, size_t bytes) {
    std::lock_guard lock(mutex_);
    if (Socket* at = Find(socket)) at->capacity = bytes;
}

// Holds one error, so a second call before it is taken replaces the first, and NETERR_NONE cancels
// it.
void MemoryNetTransport::FailNext(int32_t socket, NetError error) {
    std::lock_guard lock(mutex_);
    if (Socket* at = Find(socket)) at->failNext = error;
}

// Marks both ends but leaves them in the table, so each still has to be closed.
void MemoryNetTransport::ResetLink(int32_t socket) {
    std::lock_guard lock(mutex_);
    if (Socket* at = Find(socket)) {
        at->reset = true;
        if (Socket* peer = Find(at->peer)) peer->reset = true;
    }
}

// Releasing completes nothing by itself: each held connect is linked, or refused, at its own next
// FinishConnect.
void MemoryNetTransport::HoldConnects(bool held) {
    std::lock_guard lock(mutex_);
    holdConnects_ = held;
}

// The source is whatever the test names and needs no socket behind it, so datagrams from strangers
// can be tried.
bool MemoryNetTransport::InjectDatagram(const NetEndpoint& to, const NetEndpoint& from,
                                        const std::vector<uint8_t>& data) {
    std::lock_guard lock(mutex_);
    Socket* target = FindBound(Kind::Udp, to);
    if (!target) return false;
    target->datagrams.push_back({from, data});
    return true;
}

// Counts whole datagrams for UDP and bytes for the other kinds; links waiting on a listener are
// not included.
size_t MemoryNetTransport::Pending(int32_t socket) {
    std::lock_guard lock(mutex_);
    Socket* at = Find(socket);
    if (!at) return 0;
    return at->kind == Kind::Udp ? at->datagrams.size() : at->inbox.size();
}

bool MemoryNetTransport::IsOpen(int32_t socket) {
    std::lock_guard lock(mutex_);
    return Find(socket) != nullptr;
}

NetEndpoint MemoryNetTransport::LocalEnd(int32_t socket) {
    std::lock_guard lock(mutex_);
    Socket* at = Find(socket);
    return at ? at->local : NetEndpoint{};
}

// Counts server halves that nobody has accepted yet: a listener and one completed connect make 3.
int32_t MemoryNetTransport::OpenSocketCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(sockets_.size());
}

} // namespace qv::platform
