// Arbitrary bytes from a new connection to a host on the local network,
// with a game password (byte 0 bit 0) and a welcome text (bit 1), in pieces
// of the size byte 1 gives, with the UDP probe sent after each piece when
// bit 2 is set: the handshake must refuse, close or admit without reading
// outside a frame, and never admit more than one guest.
#include "net/join_handshake.h"
#include "net/net_session.h"
#include "net/tcp_link.h"
#include "platform/clock.h"
#include "platform/net_memory.h"

#include <algorithm>
#include <cstring>

namespace {

qv::platform::MemoryNetTransport g_net;

void NoFrames(int32_t, int32_t, const uint8_t*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    using qv::platform::kLoopbackAddress;
    qv::platform::SetNetTransport(&g_net);
    uint32_t now = 1000;
    qv::platform::SetClockSource([&now] { return now; });
    qv::ResetJoinHandshake();
    qv::g_joinHost = {};
    if (data[0] & 1) qv::g_joinHost.gamePassword = "race";
    if (data[0] & 2) std::strcpy(qv::g_joinHost.welcome, "welcome");
    if (!qv::StartNetSession(true, "127.0.0.1", "0")) __builtin_trap();
    qv::platform::NetError error;
    const int32_t peer = g_net.Connect({kLoopbackAddress, qv::HostPort()}, error);
    qv::platform::NetEndpoint udpEnd;
    const int32_t udp = g_net.OpenUdp({kLoopbackAddress, 0}, udpEnd, error);
    const size_t piece = std::max<size_t>(1, data[1]);
    const uint8_t probe[4] = {};
    for (size_t at = 2; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        g_net.Send(peer, data + at, n, error);
        if (data[0] & 4) g_net.SendTo(udp, {kLoopbackAddress, qv::HostPort()}, probe, 4, error);
        now += 500;
        qv::PollHostSockets(NoFrames, qv::HandleJoinerPacket);
        qv::PollUdp();
        if (qv::g_netClients.established > 1) __builtin_trap();
        uint8_t sink[4096];
        while (g_net.Receive(peer, sink, sizeof sink, error) > 0) {}
    }
    qv::StopNetSession();
    g_net.Close(peer);
    g_net.Close(udp);
    qv::g_joinHost = {};
    qv::platform::SetClockSource({});
    qv::platform::SetNetTransport(nullptr);
    return 0;
}
