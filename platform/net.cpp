/*
 * Carries TCP and UDP over IPv4 on the system's non-blocking sockets, together with the helpers
 * that parse, resolve and print addresses. A TCP link starts with Connect and is settled by
 * FinishConnect, or comes from Listen and Accept; after that Poll tells which sockets are ready
 * for Send and Receive. Addresses stay in host byte order up to the two sockaddr converters, and
 * failures pass from errno through NetErrorFromErrno. Callers reach the transport through Net(),
 * which reads an atomic pointer that SetNetTransport can redirect.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace qv::platform {

bool ParseDottedAddress(std::string_view text, uint32_t& address) {
    uint32_t value = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        uint32_t number = 0;
        size_t digits = 0;
        // Takes up to four digits so that a part which is too long is seen and refused below. The
        // cap also keeps number at 9999 or less, so it cannot overflow.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            number = number * 10 + static_cast<uint32_t>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3 || number > 255) return false;
        value = value << 8 | number;
    }
    if (at != text.size()) return false;
    address = value;
    return true;
}

bool ResolveIPv4(const char* name, uint32_t& address) {
    if (name == nullptr || name[0] == 0) return false;
    if (ParseDottedAddress(name, address)) return true;
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid. Only the first
    // result is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    address = ntohl(ipv4->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

void FormatDottedAddress(uint32_t address, char (&text)[16]) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF,
                  address & 0xFF);
}

// Several system codes share one name where the caller would act alike: EPIPE and ECONNRESET both
// mean the link is gone. EWOULDBLOCK has its own label only where its value differs from EAGAIN,
// since a repeated case value does not compile.
NetError NetErrorFromErrno(int code, bool udp) {
    switch (code) {
    case EINTR: return NETERR_INTR;
    case EACCES: return NETERR_ACCES;
    case EFAULT: return NETERR_FAULT;
    case EINVAL: return NETERR_INVAL;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return NETERR_WOULDBLOCK;
    case EINPROGRESS:
    case EALREADY: return NETERR_INPROGRESS;
    case EBADF:
    case ENOTSOCK: return NETERR_NOTSOCK;
    case EMSGSIZE: return NETERR_MSGSIZE;
    case EOPNOTSUPP: return NETERR_OPNOTSUPP;
    case ENETDOWN: return NETERR_NETDOWN;
    case ENETRESET: return NETERR_NETRESET;
    case ECONNABORTED: return NETERR_CONNABORTED;
    case EPIPE:
    case ECONNRESET: return NETERR_CONNRESET;
    case ENOBUFS:
    case ENOMEM: return NETERR_NOBUFS;
    case ENOTCONN: return NETERR_NOTCONN;
    case ESHUTDOWN: return NETERR_SHUTDOWN;
    case ETIMEDOUT: return NETERR_TIMEDOUT;
    case EHOSTUNREACH:
    case ENETUNREACH: return NETERR_HOSTUNREACH;
    case ECONNREFUSED: return udp ? NETERR_UNKNOWN : NETERR_CONNREFUSED;
    case EADDRINUSE: return NETERR_ADDRINUSE;
    case EADDRNOTAVAIL: return NETERR_ADDRNOTAVAIL;
    default: return NETERR_UNKNOWN;
    }
}

namespace {

constexpr int kListenBacklog = 64;

// Together with FromSockaddr the place where byte order changes for socket calls: host order in
// NetEndpoint, network order in sockaddr_in.
sockaddr_in ToSockaddr(const NetEndpoint& end) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(end.address);
    address.sin_port = htons(end.port);
    return address;
}

NetEndpoint FromSockaddr(const sockaddr_in& address) {
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

// The failure's NetError; the socket, when given, is closed.
int32_t Fail(NetError& error, bool udp, int fd = -1) {
    // errno is read before close, which may overwrite it.
    error = NetErrorFromErrno(errno, udp);
    if (fd >= 0) close(fd);
    return kNoSocket;
}

// Turns off Nagle's algorithm, which would hold back small writes while earlier data is
// unacknowledged. The result is ignored: a link without the option still works, only with more
// delay.
void SetNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Shared by Listen and OpenUdp; the type decides whether the socket is given SO_REUSEADDR and put
// into listening. Each failure after the socket is made goes through Fail with the descriptor, so
// nothing stays open.
int32_t BoundSocket(int type, const NetEndpoint& at, NetEndpoint& bound, NetError& error) {
    const bool udp = type == SOCK_DGRAM;
    const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(error, udp);
    if (!udp) {
        // A restarted host takes its port back while old links linger in TIME_WAIT.
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    const sockaddr_in address = ToSockaddr(at);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Fail(error, udp, fd);
    if (!udp && listen(fd, kListenBacklog) != 0) return Fail(error, udp, fd);
    sockaddr_in got{};
    socklen_t length = sizeof got;
    // Asks the system for the real end point, because a request for port 0 learns its port only
    // here.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&got), &length) != 0) return Fail(error, udp, fd);
    bound = FromSockaddr(got);
    error = NETERR_NONE;
    return fd;
}

// A failed query counts as not UDP, so Poll then leaves the error bit as it is.
bool IsUdp(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

class PosixNetTransport final : public NetTransport {
public:
    int32_t Listen(const NetEndpoint& at, NetEndpoint& bound, NetError& error) override {
        return BoundSocket(SOCK_STREAM, at, bound, error);
    }

    int32_t Accept(int32_t listener, NetEndpoint& peer, NetError& error) override {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the
        // flags are given again here.
        const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return Fail(error, false);
        SetNoDelay(fd);
        peer = FromSockaddr(address);
        error = NETERR_NONE;
        return fd;
    }

    int32_t Connect(const NetEndpoint& to, NetError& error) override {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return Fail(error, false);
        SetNoDelay(fd);
        const sockaddr_in address = ToSockaddr(to);
        // EINPROGRESS is the usual result of a non-blocking connect and counts as started;
        // FinishConnect reports how it ended.
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
            return Fail(error, false, fd);
        error = NETERR_NONE;
        return fd;
    }

    int32_t FinishConnect(int32_t socket, uint32_t waitMs, NetError& error) override {
        pollfd entry{socket, POLLOUT, 0};
        // The socket becomes writable when the connect ends, whether it succeeded or failed, so
        // readiness alone proves nothing and SO_ERROR is read below.
        const int ready = poll(&entry, 1, static_cast<int>(waitMs));
        if (ready < 0) {
            // A signal cut the wait short; the connect itself goes on, so the answer is "not yet"
            // and the caller can ask again.
            if (errno == EINTR) return 0;
            error = NetErrorFromErrno(errno, false);
            return -1;
        }
        if (ready == 0) return 0;
        int code = 0;
        socklen_t length = sizeof code;
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
        if (code != 0) {
            error = NetErrorFromErrno(code, false);
            return -1;
        }
        error = NETERR_NONE;
        return 1;
    }

    int32_t Send(int32_t socket, const uint8_t* data, size_t size, NetError& error) override {
        // Without MSG_NOSIGNAL, writing to a link the peer has closed raises SIGPIPE, which ends
        // the process by default. With it the call fails with EPIPE, reported as CONNRESET.
        const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            error = NetErrorFromErrno(errno, false);
            return -1;
        }
        return static_cast<int32_t>(sent);
    }

    int32_t Receive(int32_t socket, uint8_t* data, size_t size, NetError& error) override {
        const ssize_t got = recv(socket, data, size, 0);
        if (got < 0) {
            error = NetErrorFromErrno(errno, false);
            return -1;
        }
        return static_cast<int32_t>(got);
    }

    int32_t OpenUdp(const NetEndpoint& at, NetEndpoint& bound, NetError& error) override {
        return BoundSocket(SOCK_DGRAM, at, bound, error);
    }

    bool SetSendBufferSize(int32_t socket, int32_t bytes) override {
        return setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
    }

    int32_t SendTo(int32_t socket, const NetEndpoint& to, const uint8_t* data, size_t size, NetError& error) override {
        const sockaddr_in address = ToSockaddr(to);
        const ssize_t sent =
            sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent < 0) {
            error = NetErrorFromErrno(errno, true);
            return -1;
        }
        return static_cast<int32_t>(sent);
    }

    int32_t ReceiveFrom(int32_t socket, NetEndpoint& from, uint8_t* data, size_t size, NetError& error) override {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // MSG_TRUNC makes recvfrom return the datagram's full length even when the buffer is
        // shorter. A 1500-byte datagram read into 1200 bytes returns 1500, and the check below
        // reports it; the system has already removed it from the queue.
        const ssize_t got = recvfrom(socket, data, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &length);
        if (got < 0) {
            error = NetErrorFromErrno(errno, true);
            return -1;
        }
        if (static_cast<size_t>(got) > size) {
            error = NETERR_MSGSIZE;
            return -1;
        }
        from = FromSockaddr(address);
        return static_cast<int32_t>(got);
    }

    void Close(int32_t socket) override {
        if (socket >= 0) close(socket);
    }

    int32_t Poll(std::span<NetPollEntry> entries, NetError& error) override {
        // Kept for each thread between calls, so polling every frame does not allocate once the
        // vector has grown enough.
        thread_local std::vector<pollfd> fds;
        fds.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            short events = 0;
            if (entries[i].want & NETREADY_READ) events |= POLLIN;
            if (entries[i].want & NETREADY_WRITE) events |= POLLOUT;
            // The system skips negative descriptors and leaves revents at 0, so an entry holding
            // kNoSocket comes back with no bits and is not counted.
            fds[i] = {entries[i].socket, events, 0};
        }
        int ready;
        // With a timeout of 0 the call does not wait, so repeating it after a signal costs no
        // frame time.
        do ready = poll(fds.data(), fds.size(), 0);
        while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            error = NetErrorFromErrno(errno, false);
            return -1;
        }
        int32_t count = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            uint8_t bits = 0;
            const short got = fds[i].revents;
            if (got & POLLIN) bits |= NETREADY_READ;
            if (got & POLLOUT) bits |= NETREADY_WRITE;
            // READ is set too, so a caller that only looks for READ still goes on to Receive and
            // learns of the end there.
            if (got & (POLLHUP | POLLRDHUP)) bits |= NETREADY_CLOSED | NETREADY_READ;
            if (got & (POLLERR | POLLNVAL)) bits |= NETREADY_ERROR;
            // A UDP socket's pending ICMP error is no reason to drop the session.
            if ((got & POLLERR) && IsUdp(fds[i].fd)) bits = static_cast<uint8_t>((bits & ~NETREADY_ERROR) | NETREADY_READ);
            entries[i].ready = bits;
            if (bits) ++count;
        }
        return count;
    }
};

PosixNetTransport g_posix;
// Does not own what it points to: a transport set by a test must outlive its use. The release
// store in SetNetTransport pairs with the acquire load in Net(), so a thread that sees the new
// pointer also sees the finished object behind it.
std::atomic<NetTransport*> g_transport{&g_posix};

} // namespace

NetTransport& Net() { return *g_transport.load(std::memory_order_acquire); }

void SetNetTransport(NetTransport* transport) {
    g_transport.store(transport ? transport : &g_posix, std::memory_order_release);
}

} // namespace qv::platform
