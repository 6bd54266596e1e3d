/*
 * Keeps the shared multiplayer state and lets a guest move its car positions to TCP.
 */
#include "net/multiplayer_state.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "net/immediate_packets.h"
#include "net/messages.h"
#include "net/net_session.h"
#include "net/session_links.h"

namespace qv {

MultiplayerState g_multiplayer;

bool IsActiveHost() {
    return g_multiplayer.hosting && g_multiplayer.gameActive && !g_multiplayer.replayPlaying;
}

void RequestTcpPositions() {
    // A host, or a copy whose transport has not started, sends nothing, shows no line and keeps
    // its flag.
    if (!g_netTransport.started || g_netTransport.isHost) return;
    const uint8_t packet[4] = {MPI_USE_TCP, 0, 0, 0};
    SendImmediateToHost(packet, sizeof packet);
    AddSystemLine(msg::RequestedTcpPositions, kColourInfo);
    g_guestUdp.tcpPositions = true; // car states go both ways over TCP now
}

} // namespace qv
