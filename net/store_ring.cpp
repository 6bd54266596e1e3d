/*
 * Keeps the packets of each connection in a byte ring and runs them in numbered frames, so that
 * machines apply the same changes in the same order. The push functions store a frame as a length
 * byte and its packets. CanAdvanceGameFrame tells whether the next frame has come from the
 * connections that are not leaving; ProcessStoreFrame then pops one frame per connection, in index
 * order, and passes its packets to HandleStorePacket. EndStoreFrame moves the shared counter
 * processedFrame on and removes connections and players that are due to go.
 */
#include "net/store_ring.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/guest_admission.h"
#include "net/immediate_packets.h"
#include "net/kick_votes.h"
#include "net/master_joins.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/payload_receive.h"
#include "net/player_ids.h"
#include "net/replay/mpr_recorder.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "net/sync_check.h"
#include "net/tcp_link.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_report_listener.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace qv {

NetFrames g_netFrames;

namespace {

void ReportOverflow(Conn& conn, const char* part) {
    // One byte longer than the field and zero-filled, so a name that uses the whole field still
    // ends.
    char name[kPlayerNameSize + 1] = {};
    std::memcpy(name, conn.playerName, kPlayerNameSize);
    LogF("%s : OVERFLOW - %s", part, name);
    // The connection's link is closed; its leave follows through the normal path.
    conn.fatalState = CONN_LEAVE_OUT_OF_SYNC;
    if (g_netTransport.started && g_netTransport.isHost && &conn == OwnConn()) {
        // The host's own frames are every machine's: without them the session cannot go on.
        LogLine(msg::OwnStoreOverflow);
        g_sessionLinks.ended = SESSION_END_EMERGENCY_RESTART;
    }
}

bool WriteRingByte(Conn& conn, uint8_t byte) {
    conn.ring[conn.writePosition] = byte;
    conn.writePosition = (conn.writePosition + 1) % kConnStoreSize;
    // Equal positions mean an empty ring, so a write that catches up with the reader has failed.
    // The byte is already stored by then; the callers put writePosition back.
    return conn.writePosition != conn.readPosition;
}

} // namespace

uint32_t ConnStoreFreeBytes(const Conn& conn) {
    // The 1 taken off is the slot that stays unused to tell a full ring from an empty one.
    return (conn.readPosition - conn.writePosition - 1) % kConnStoreSize;
}

void PushStoreFrame(Conn& conn, const uint8_t* packets, uint32_t length) {
    if (length == 0) {
        PushBlankStoreFrame(conn);
        return;
    }
    // A connection behind processedFrame is sending frames whose turn has passed. They are counted
    // but not stored; stored, they would run under a later frame number.
    if (conn.storeFrameCount < g_netFrames.processedFrame) {
        ++conn.storeFrameCount;
        return;
    }
    const uint32_t start = conn.writePosition;
    // The length has to fit in its one byte. On any failure the write position returns to the
    // start, so no half frame stays in the ring, and the frame is not counted.
    if (length > 255 || !WriteRingByte(conn, static_cast<uint8_t>(length))) {
        conn.writePosition = start;
        ReportOverflow(conn, "SIZE");
        return;
    }
    for (uint32_t i = 0; i < length; ++i)
        if (!WriteRingByte(conn, packets[i])) {
            conn.writePosition = start;
            ReportOverflow(conn, "STORE");
            return;
        }
    ++conn.storeFrameCount;
}

void PushBlankStoreFrame(Conn& conn) {
    if (conn.storeFrameCount < g_netFrames.processedFrame) {
        ++conn.storeFrameCount;
        return;
    }
    const uint32_t start = conn.writePosition;
    if (!WriteRingByte(conn, 0)) {
        conn.writePosition = start;
        ReportOverflow(conn, "BLANK");
        return;
    }
    ++conn.storeFrameCount;
}

void RunStoreFramePackets(int32_t index, uint32_t length, const uint8_t* bytes) {
    uint32_t at = 0;
    while (at < length) {
        const uint32_t size = bytes[at];
        // A size of 0 would name no packet, and a size past the end would read beyond the frame.
        // In a frame of 9 bytes, a packet at 4 may have size 4 (4 + 1 + 4 = 9) but not 5. The rest
        // of the frame is dropped.
        if (size == 0 || at + 1 + size > length) {
            StoreRejectPacket(index, size == 0 ? 0 : bytes[std::min(at + 1, length - 1)]);
            return;
        }
        HandleStorePacket(index, bytes + at + 1, size);
        // A handler may remove connections; the frame was copied, so it still runs whole.
        at += 1 + size;
    }
}

void PopStoreFrame(int32_t index) {
    Conn& conn = g_connections.connections[index];
    if (conn.readPosition == conn.writePosition) return;
    const uint32_t length = conn.ring[conn.readPosition];
    conn.readPosition = (conn.readPosition + 1) % kConnStoreSize;
    // The length byte is at most 255, so the frame fits. It is taken out of the ring whole before
    // any packet runs.
    uint8_t frame[256];
    for (uint32_t i = 0; i < length; ++i) {
        frame[i] = conn.ring[conn.readPosition];
        conn.readPosition = (conn.readPosition + 1) % kConnStoreSize;
    }
    if (length == 0) return;
    if (g_netFrames.processedFrame >= g_netFrames.sessionBaseFrame)
        StashStorePacket(g_netFrames.processedFrame - g_netFrames.sessionBaseFrame, index, length, frame);
    RunStoreFramePackets(index, length, frame);
}

bool CanAdvanceGameFrame() {
    for (int32_t i = 0; i < g_connections.count; ++i) {
        const Conn& conn = g_connections.connections[i];
        // A count equal to processedFrame means that the next frame is still awaited. Leaving
        // connections are not waited for.
        if (!conn.leaving && conn.storeFrameCount <= g_netFrames.processedFrame) return false;
    }
    return true;
}

void PostponeSyncCheck() {
    g_netFrames.nextSyncCheck = g_netFrames.processedFrame + 200;
}

void ResetFloatingPointState() {
#if defined(__x86_64__) || defined(__i386__)
    // Sets the SSE control register to its default: round to nearest, exceptions masked, denormals
    // kept. Another setting left by other code could make float results differ between machines.
    _mm_setcsr(0x1F80);
#endif
}

void ProcessStoreFrame() {
    ResetFloatingPointState();
    const uint32_t frame = g_netFrames.processedFrame;
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (g_connections.connections[i].storeFrameCount > frame) PopStoreFrame(i);
    EndStoreFrame();
}

void EndStoreFrame() {
    // Counted first, so everything below, including the delays set in RemoveConn, works from the
    // new frame number.
    ++g_netFrames.processedFrame;
    if (g_netFrames.processedFrame > g_netFrames.sessionBaseFrame)
        WriteMprStashFrames(g_netFrames.processedFrame - g_netFrames.sessionBaseFrame);
    for (int32_t i = 0; i < g_connections.count;) {
        // No step forward after a removal, because the last connection has moved into this place
        // and must be looked at too.
        if (i != g_connections.ownIndex && g_connections.connections[i].remove)
            RemoveConn(i);
        else
            ++i;
    }
    RaceState* race = g_raceState;
    if (race != nullptr) {
        for (int32_t i = 0; i < race->playerCount;) {
            if (race->players[i].join.connectionIndex < g_connections.count) {
                ++i;
                continue;
            }
            char line[128];
            std::snprintf(line, sizeof line, msg::RemovedBadConnection, race->players[i].join.name.data());
            AddSystemLine(line, kColourError);
            race->RemovePlayer(i);
        }
        // Results announced once every machine has run the frame they changed in.
        if (race->resultsCheckStep != 0 &&
            race->resultsCheckStep + g_netFrames.storeLead < g_netFrames.processedFrame)
            race->AnnounceResults();
    }
    if (g_netFrames.fastestLapCountdown > 0 && --g_netFrames.fastestLapCountdown == 0 && race != nullptr) {
        const RacePlayer* player = race->FindPlayerById(g_netFrames.fastestLapPlayerId);
        // The driver may have left or lost the car during the countdown; then nothing is
        // announced.
        if (player != nullptr && player->car != nullptr && player->car->race.bestLap > 0) {
            char time[32], line[128];
            FormatRaceTime(time, sizeof time, "", false, player->car->race.bestLap, 0);
            std::snprintf(line, sizeof line, msg::FastestLap, time, player->join.name.data(),
                          player->carChoice.carName.data());
            AddSystemLine(line, kColourInfo);
        }
    }
}

void RemoveConn(int32_t index) {
    PostponeSyncCheck();
    g_syncCheck.noCheckBefore = g_netFrames.processedFrame + 800;
    ConnectionTable& table = g_connections;
    if (index < 0 || index >= table.count) return;
    const uint8_t id = table.connections[index].id;
    const uint8_t reason = table.connections[index].leaveReason; // before the last takes its place
    if (table.ownIndex == 0) RememberUsedId(id);
    ForgetConnectionTimes(id); // the id's next holder starts afresh
    if (g_kickVote.kind != KICK_VOTE_NONE && g_kickVote.targetId == id) CancelKickVote();
    if (g_netTransport.isHost && index != table.ownIndex) {
        ReportLeaveToMaster(table.connections[index].masterId);
        const int32_t link = FindNetClientByConn(id);
        if (link >= 0) RemoveNetClient(link);
    }
    if (g_raceState != nullptr) {
        // Players go before the last connection is renumbered to this index, or its players would
        // be removed as well. Counting down keeps a removal from making the loop skip one.
        for (int32_t i = g_raceState->playerCount - 1; i >= 0; --i)
            if (g_raceState->players[i].join.connectionIndex == index) g_raceState->RemovePlayer(i);
    }
    const int32_t last = table.count - 1;
    // The last connection fills the gap. With 4 connections and index 1 removed, connection 3
    // becomes 1, its players' connectionIndex changes from 3 to 1, and slot 3 is blanked.
    if (index != last) {
        table.connections[index] = table.connections[last];
        if (table.ownIndex == last) table.ownIndex = index;
        if (g_raceState != nullptr)
            for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
                uint8_t& conn = g_raceState->players[i].join.connectionIndex;
                if (conn == last) conn = static_cast<uint8_t>(index);
            }
    }
    --table.count;
    table.connections[table.count] = Conn{};
    g_netFrames.guestConnecting = false;
    SortConnNames();
    GetRaceReportListener().ConnectionRemoved(id, reason, table.count);
}

void ResetNetGame(int32_t count, int32_t ownIndex) {
    ClearGameVotes();
    g_gameVotes = GameVoteState{};
    g_connections.count = std::clamp(count, 0, kMaxConnections);
    g_connections.ownIndex = ownIndex;
    for (Conn& conn : g_connections.connections) conn = Conn{};
    g_netFrames = NetFrames{};
    g_sessionState = SESSION_STATE_IDLE;
    ResetStoreBlock();
    ResetPayloadReceive();
    ResetSessionLinks();
    ResetGuestAdmission();
    ResetSyncCheck();
    ResetHostActions();
    // Must follow the blanking of the connections above, which would wipe the mark.
    g_connections.connections[0].admin = 1;
    SortConnNames();
}

void SetOwnConnName() {
    // The reset comes first because it blanks the connection that is filled in below.
    ResetNetGame(1, 0);
    Conn& own = g_connections.connections[0];
    CopyStringPadded(own.playerName, g_settings.plyName, kPlayerNameSize);
    std::memcpy(own.plate, g_driverProfile.plate.data(), kPlatePlayerSize);
}

} // namespace qv
