#include "net/session_immediates.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/messages.h"
#include "net/race_state_records.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "world/world.h"

#include <cstdio>

namespace qv {

namespace {

constexpr uint32_t kClockHeadroomMs = 8000;

void DebugInt(const char* format, int32_t n) {
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, format, n);
    AddNetDebugLine(line, kColourInfo);
}

// On the host a guest leaves; on a guest the host says which connection left.
void HandleBye(const uint8_t* packet, int32_t, int32_t connection) {
    if (g_netTransport.isHost) {
        const int32_t index = FindGuestConnIndex(static_cast<uint8_t>(connection));
        if (index > 0 && !g_connections.connections[index].leaving)
            AnnounceConnLeave(index, CONN_LEAVE_DISCONNECTED);
        return;
    }
    const int32_t index = FindConnIndexById(packet[1]);
    if (index < 0) {
        AddNetDebugLine(msg::CantSayBye, kColourError);
        return;
    }
    Conn& conn = g_connections.connections[index];
    if (conn.leaving) return;
    ShowConnLeave(index, packet[2]);
    conn.leaving = 1;
}

// A new guest's clock: its frames start where the host's numbering of its
// connection starts. Taken once, before the guest's own frames begin.
void HandleClockSync(const uint8_t* packet, int32_t, int32_t) {
    Conn* own = OwnConn();
    if (own == nullptr || own->firstFrame != 0) return;
    g_hostMessagePrefixes.fill(0);
    DebugInt(msg::ReceivedPacket, MPI_CLOCK_SYNC);
    const uint32_t frame = GetU32(packet + 4);
    if (frame == 0) return;
    if (g_gameClock.gameMs < frame * 10 + kClockHeadroomMs) g_gameClock.gameMs = frame * 10 + kClockHeadroomMs;
    g_netFrames.sessionStartTime = g_gameClock.gameMs - frame * 10;
    for (int32_t i = 0; i < g_connections.count; ++i) {
        Conn& conn = g_connections.connections[i];
        if (conn.readPosition != conn.writePosition && conn.firstFrame != 0) {
            const auto difference = static_cast<int32_t>(frame - conn.firstFrame);
            DebugInt(msg::FrameDifference, difference);
            conn.storeFrameCount += static_cast<uint32_t>(difference);
        } else if (conn.readPosition == conn.writePosition) {
            conn.storeFrameCount = frame;
        }
        conn.firstFrame = frame;
    }
    g_netFrames.processedFrame = frame;
    g_netFrames.sendFrame = frame;
    g_netFrames.sessionBaseFrame = GetU32(packet + 8);
    g_storeBlock.blockCounter = frame;
    g_storeBlock.lastSentFrame = frame;
}

void HandleTrackReady(const uint8_t*, int32_t, int32_t connection) {
    Conn* conn = FindConnById(static_cast<uint8_t>(connection));
    if (g_world != nullptr && conn != nullptr) conn->trackReady = 1;
}

void HandleUseTcp(const uint8_t*, int32_t, int32_t connection) {
    const int32_t link = FindNetClientByConn(connection);
    const Conn* conn = FindConnById(static_cast<uint8_t>(connection));
    if (link < 0 || conn == nullptr || g_netClients.slots[static_cast<size_t>(link)].tcpPositions) return;
    g_netClients.slots[static_cast<size_t>(link)].tcpPositions = 1;
    char name[kPlayerNameSize + 1] = {};
    std::snprintf(name, sizeof name, "%s", conn->playerName);
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, msg::UsingTcpTo, name);
    AddSystemLine(line, kColourInfo);
}

void HandleResync(const uint8_t* packet, int32_t, int32_t) {
    DebugInt(msg::ResyncPacket, (packet[1] >> 3) + 1);
    ApplyRaceStateRecords(packet);
}

} // namespace

void InstallSessionImmediateHandlers() {
    SetImmediateHandler(MPI_RESYNC, HandleResync);
    SetImmediateHandler(MPI_TRACK_READY, HandleTrackReady);
    SetImmediateHandler(MPI_BYE, HandleBye);
    SetImmediateHandler(MPI_CLOCK_SYNC, HandleClockSync);
    SetImmediateHandler(MPI_USE_TCP, HandleUseTcp);
}

} // namespace qv
