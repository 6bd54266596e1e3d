// TCP and UDP over IPv4 for the multiplayer session, behind one small
// transport interface.
//
// Every socket is non-blocking: nothing here waits except FinishConnect, for
// at most the time it is given, and only the connect threads call it. The
// game polls all of its sockets once a frame with one Poll call. Two
// transports exist: the system's sockets (the default) and an in-memory
// network for tests (platform/net_memory.h), chosen with SetNetTransport
// before any session starts.
//
// Sockets are small integers, kNoSocket when closed. Failures report a
// NetError, the system's error code sorted into the names the session
// shows; a receive that the peer ended returns 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::platform {

inline constexpr int32_t kNoSocket = -1;
inline constexpr uint32_t kLoopbackAddress = 0x7F000001; // 127.0.0.1
inline constexpr uint32_t kAnyAddress = 0;

// An IPv4 address and port in host byte order.
struct NetEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;
    bool operator==(const NetEndpoint&) const = default;
};

// Strict dotted form "a.b.c.d" (each part 0..255, digits only); false otherwise.
bool ParseDottedAddress(std::string_view text, uint32_t& address);
// The IPv4 address of a dotted address, else of a name through the system's
// resolver (which may wait on the network: call it off the main thread).
bool ResolveIPv4(const char* name, uint32_t& address);
// The dotted form, terminated (at most 15 characters).
void FormatDottedAddress(uint32_t address, char (&text)[16]);

enum NetError : int32_t {
    NETERR_NONE = 0,
    NETERR_INTR,
    NETERR_ACCES,
    NETERR_FAULT,
    NETERR_INVAL,
    NETERR_WOULDBLOCK,
    NETERR_INPROGRESS,
    NETERR_NOTSOCK,
    NETERR_MSGSIZE,
    NETERR_OPNOTSUPP,
    NETERR_NETDOWN,
    NETERR_NETRESET,
    NETERR_CONNABORTED,
    NETERR_CONNRESET,
    NETERR_NOBUFS,
    NETERR_NOTCONN,
    NETERR_SHUTDOWN,
    NETERR_TIMEDOUT,
    NETERR_HOSTUNREACH,
    NETERR_NOTINITIALISED,
    NETERR_CONNREFUSED,  // a TCP connect that found nobody listening
    NETERR_ADDRINUSE,    // a bind to a port that is taken
    NETERR_ADDRNOTAVAIL, // a bind to an address that is not this machine's
    NETERR_UNKNOWN,
};

// The NetError of a system error number. `udp`: the error came from a UDP
// socket, where a refused port (an ICMP answer to an earlier datagram) is
// nothing the sender can act on, so it is UNKNOWN.
NetError NetErrorFromErrno(int code, bool udp);

// Readiness bits of a Poll entry.
enum NetReady : uint8_t {
    NETREADY_READ = 1,   // data, a waiting connection, or the peer's end
    NETREADY_WRITE = 2,  // a send would take bytes
    NETREADY_CLOSED = 4, // the peer ended or reset the link
    NETREADY_ERROR = 8,  // an error is pending on the socket
};

struct NetPollEntry {
    int32_t socket = kNoSocket;
    uint8_t want = NETREADY_READ; // READ and/or WRITE
    uint8_t ready = 0;            // filled by Poll
};

class NetTransport {
public:
    virtual ~NetTransport() = default;

    // A TCP socket listening on `at` (port 0: the system picks) with a backlog
    // of 64 (a burst of joiners is not turned away before the host sees it);
    // `bound` receives the end point it got.
    virtual int32_t Listen(const NetEndpoint& at, NetEndpoint& bound, NetError& error) = 0;
    // The next waiting connection, or kNoSocket (WOULDBLOCK when none waits).
    // New sockets are non-blocking and send without delay (TCP_NODELAY).
    virtual int32_t Accept(int32_t listener, NetEndpoint& peer, NetError& error) = 0;
    // Starts a connect without waiting for it; kNoSocket when the socket
    // cannot be made.
    virtual int32_t Connect(const NetEndpoint& to, NetError& error) = 0;
    // Waits at most waitMs for a started connect: 1 connected, 0 not yet,
    // -1 failed (error set).
    virtual int32_t FinishConnect(int32_t socket, uint32_t waitMs, NetError& error) = 0;
    // Bytes taken (possibly fewer than `size`), or -1.
    virtual int32_t Send(int32_t socket, const uint8_t* data, size_t size, NetError& error) = 0;
    // Bytes read, 0 when the peer ended the link, -1 (WOULDBLOCK when nothing waits).
    virtual int32_t Receive(int32_t socket, uint8_t* data, size_t size, NetError& error) = 0;

    // A UDP socket bound to `at` (port 0: the system picks).
    virtual int32_t OpenUdp(const NetEndpoint& at, NetEndpoint& bound, NetError& error) = 0;
    virtual bool SetSendBufferSize(int32_t socket, int32_t bytes) = 0;
    // One datagram: its size, or -1.
    virtual int32_t SendTo(int32_t socket, const NetEndpoint& to, const uint8_t* data, size_t size,
                           NetError& error) = 0;
    // One datagram and its source: its size, or -1 (WOULDBLOCK when none
    // waits; MSGSIZE, the datagram dropped, when it is longer than `size`).
    virtual int32_t ReceiveFrom(int32_t socket, NetEndpoint& from, uint8_t* data, size_t size, NetError& error) = 0;

    virtual void Close(int32_t socket) = 0;
    // The readiness of every entry, without waiting: the number of entries
    // with a bit set, or -1.
    virtual int32_t Poll(std::span<NetPollEntry> entries, NetError& error) = 0;
};

// The transport in use; the system's sockets unless a test chose another.
// Safe to call from the connect threads.
NetTransport& Net();
// Chooses the transport (null: the system's sockets). Only while no socket is open.
void SetNetTransport(NetTransport* transport);

} // namespace qv::platform
