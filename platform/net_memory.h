// An in-memory network for tests: the NetTransport interface without the
// system, so a test can run one engine against scripted peers that use the
// same interface, and make the network misbehave on purpose.
//
// Every end point is on 127.0.0.1 (any address given is kept as given, so a
// peer may pose as another machine); port 0 takes the next free port from
// 40000. A TCP link is a pair of sockets, each with an inbox of bytes that
// holds at most its capacity (64 KiB unless set): a send takes what fits and
// reports WOULDBLOCK when nothing does. Nothing waits and nothing reads the
// clock. All members may be called from any thread.
#pragma once

#include "platform/net.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace qv::platform {

class MemoryNetTransport final : public NetTransport {
public:
    int32_t Listen(const NetEndpoint& at, NetEndpoint& bound, NetError& error) override;
    int32_t Accept(int32_t listener, NetEndpoint& peer, NetError& error) override;
    int32_t Connect(const NetEndpoint& to, NetError& error) override;
    int32_t FinishConnect(int32_t socket, uint32_t waitMs, NetError& error) override;
    int32_t Send(int32_t socket, const uint8_t* data, size_t size, NetError& error) override;
    int32_t Receive(int32_t socket, uint8_t* data, size_t size, NetError& error) override;
    int32_t OpenUdp(const NetEndpoint& at, NetEndpoint& bound, NetError& error) override;
    bool SetSendBufferSize(int32_t socket, int32_t bytes) override;
    int32_t SendTo(int32_t socket, const NetEndpoint& to, const uint8_t* data, size_t size, NetError& error) override;
    int32_t ReceiveFrom(int32_t socket, NetEndpoint& from, uint8_t* data, size_t size, NetError& error) override;
    void Close(int32_t socket) override;
    int32_t Poll(std::span<NetPollEntry> entries, NetError& error) override;

    // --- what tests do to the network ---
    // A connect from `from` (the address the accepting side sees; port 0: a
    // fresh one). Connect() itself connects from 127.0.0.1.
    int32_t ConnectFrom(const NetEndpoint& from, const NetEndpoint& to, NetError& error);
    // Sends to this socket take at most `bytes` a call (short writes); 0: no limit.
    void SetSendLimit(int32_t socket, size_t bytes);
    // The most bytes the socket's inbox holds before its peer's sends would block.
    void SetInboxCapacity(int32_t socket, size_t bytes);
    // The next Send or Receive on the socket fails with `error` (the link
    // stays as it is unless the error is a reset).
    void FailNext(int32_t socket, NetError error);
    // The link is reset: both ends' next Send or Receive fails with CONNRESET.
    void ResetLink(int32_t socket);
    // Connects to `to` stay pending (FinishConnect answers 0) while held.
    void HoldConnects(bool held);
    // A datagram to the UDP socket bound at `to`, from any source.
    bool InjectDatagram(const NetEndpoint& to, const NetEndpoint& from, const std::vector<uint8_t>& data);
    // Bytes waiting in the socket's inbox; datagrams waiting for a UDP socket.
    size_t Pending(int32_t socket);
    bool IsOpen(int32_t socket);
    // The end points of a socket.
    NetEndpoint LocalEnd(int32_t socket);
    int32_t OpenSocketCount();

private:
    enum class Kind { Listener, Stream, Udp };
    struct Datagram {
        NetEndpoint from;
        std::vector<uint8_t> data;
    };
    struct Socket {
        Kind kind = Kind::Stream;
        NetEndpoint local;
        NetEndpoint remote;
        int32_t peer = kNoSocket; // the other end of a link
        std::deque<uint8_t> inbox;
        size_t capacity = 65536;
        size_t sendLimit = 0;
        bool peerEnded = false;
        bool reset = false;
        bool refused = false; // a connect that found no listener
        NetError failNext = NETERR_NONE;
        std::deque<int32_t> waiting; // a listener's accepted-to-be links
        std::deque<Datagram> datagrams;
    };

    int32_t Add(Socket socket);
    int32_t Bind(Kind kind, const NetEndpoint& at, NetEndpoint& bound, NetError& error);
    Socket* Find(int32_t socket);
    Socket* FindBound(Kind kind, const NetEndpoint& at);
    uint16_t FreePort(Kind kind);
    bool TakeFailure(Socket& socket, NetError& error);

    std::recursive_mutex mutex_;
    std::map<int32_t, Socket> sockets_;
    int32_t nextSocket_ = 1000;
    uint16_t nextPort_ = 40000;
    bool holdConnects_ = false;
};

} // namespace qv::platform
