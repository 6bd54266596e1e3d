// Arbitrary bytes from a host to a guest that joins it by local address, in
// pieces of the size byte 0 gives, one join frame after each: the guest's
// parsing of the host's replies and of the join data must end the join or go
// on without reading outside a frame, and never hold more connections,
// players or results than a session has.
#include "core/settings.h"
#include "net/connections.h"
#include "net/join_guest.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/store_ring.h"
#include "platform/clock.h"
#include "platform/net_memory.h"
#include "race/race_state.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace {

qv::platform::MemoryNetTransport g_net;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using qv::platform::kLoopbackAddress;
    qv::platform::SetNetTransport(&g_net);
    uint32_t now = 1000;
    qv::platform::SetClockSource([&now] { return now; });
    std::strcpy(qv::g_settings.plyName, "fuzz");
    qv::platform::NetError error;
    qv::platform::NetEndpoint bound;
    const int32_t listener = g_net.Listen({kLoopbackAddress, 0}, bound, error);
    qv::platform::NetEndpoint udpBound;
    const int32_t udp = g_net.OpenUdp({kLoopbackAddress, bound.port}, udpBound, error);
    qv::CreateRaceState();
    const std::string port = std::to_string(bound.port);
    qv::StartJoin("127.0.0.1", port.c_str(), "race", qv::JOIN_MODE_HOST);
    while (qv::g_joinProgress.state != 11 && qv::RunJoinFrame() == qv::JOIN_RUNNING)
        std::this_thread::yield();
    qv::platform::NetEndpoint from;
    const int32_t host = g_net.Accept(listener, from, error);
    const size_t piece = std::max<size_t>(1, data[0]);
    for (size_t at = 1; at < size && host != qv::platform::kNoSocket; at += piece) {
        g_net.Send(host, data + at, std::min(piece, size - at), error);
        now += 100;
        if (qv::RunJoinFrame() != qv::JOIN_RUNNING) break;
        if (qv::g_connections.count > qv::kMaxConnections) __builtin_trap();
        if (qv::g_raceState != nullptr &&
            (qv::g_raceState->playerCount > qv::kMaxRacePlayers || qv::g_raceState->resultCount > 32))
            __builtin_trap();
        uint8_t sink[4096];
        while (g_net.Receive(host, sink, sizeof sink, error) > 0) {
        }
        while (g_net.ReceiveFrom(udp, from, sink, sizeof sink, error) >= 0) {
        }
    }
    qv::CloseConnectThreads();
    qv::StopNetSession();
    qv::ResetNetGame(0, 0);
    qv::DeleteRaceState();
    qv::g_multiplayer = {};
    g_net.Close(host);
    g_net.Close(listener);
    g_net.Close(udp);
    qv::platform::SetClockSource({});
    qv::platform::SetNetTransport(nullptr);
    return 0;
}
