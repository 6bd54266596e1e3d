/*
 * Hands out one-byte ids and keeps the votes and ready marks of the session. AllocatePlayerId
 * checks an id against players, connections and the recent list, then enters it in that list
 * through RememberUsedId. Votes and ready marks share one packet: BuildGameVotesPacket picks one
 * of the two by session state, and HandleGameVotesPacket accepts marks only in the idle state and
 * votes only in the live one.
 */
#include "net/player_ids.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "net/connections.h"
#include "net/master_host.h"
#include "net/store_packets.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_report_listener.h"
#include "race/race_state.h"

#include <algorithm>
#include <cstring>

namespace qv {

GameVoteState g_gameVotes;

namespace {

bool IdInUse(uint8_t id) {
    if (g_raceState != nullptr && g_raceState->FindSlotIndexById(id) >= 0) return true;
    if (FindConnById(id) != nullptr) return true;
    return std::find(g_gameVotes.recentIds.begin(), g_gameVotes.recentIds.end(), id) !=
           g_gameVotes.recentIds.end();
}

} // namespace

uint8_t AllocatePlayerId() {
    for (int32_t id = 1; id <= 255; ++id) {
        if (IdInUse(static_cast<uint8_t>(id))) continue;
        // Entered at once, so a second call gives another id even before the caller has stored
        // this one.
        RememberUsedId(static_cast<uint8_t>(id));
        return static_cast<uint8_t>(id);
    }
    return 0; // never: at most 32 + 48 + 64 ids are taken
}

void RememberUsedId(uint8_t id) {
    auto& ids = g_gameVotes.recentIds;
    // The ids move toward the end, so the copy must run from the back; a forward copy could
    // overwrite ids not yet moved. The oldest id drops out.
    std::copy_backward(ids.begin(), ids.end() - 1, ids.end());
    ids[0] = id;
}

bool AnyGameVote() {
    if (g_gameVotes.result != 0) return true;
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (g_connections.connections[i].gameVote != 0) return true;
    return false;
}

void ClearGameVotes() {
    g_gameVotes.result = 0;
    g_gameVotes.countdown = 0;
    for (Conn& conn : g_connections.connections) conn.gameVote = 0;
}

void ClearReadyFlags() {
    for (Conn& conn : g_connections.connections) conn.ready = 0;
}

void ClearRacePlayers() {
    if (g_raceState == nullptr) return;
    while (g_raceState->playerCount > 0) g_raceState->RemovePlayer(g_raceState->playerCount - 1);
    ReportPlayersClearedToMaster();
    GetRaceReportListener().PlayersCleared();
}

int32_t CountConnPlayers(int32_t connectionIndex) {
    if (g_raceState == nullptr) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < g_raceState->playerCount; ++i)
        if (g_raceState->players[i].join.connectionIndex == connectionIndex) ++count;
    return count;
}

void BuildGameVotesPacket(uint8_t* packet) {
    std::memset(packet, 0, 52);
    packet[0] = MPS_GAME_VOTES;
    const bool live = g_sessionState == SESSION_STATE_LIVE;
    packet[1] = live ? 1 : 0;
    if (live && g_gameVotes.result != 0) {
        packet[2] = g_gameVotes.result;
        // Sent in hundreds, one above the whole ones: 250 goes out as 3 and is read back as 300.
        // The cap keeps it in a byte.
        packet[3] = static_cast<uint8_t>(std::min(g_gameVotes.countdown / 100 + 1, 255));
    }
    for (int32_t i = 0; i < g_connections.count && i < kMaxConnections; ++i)
        packet[4 + i] = live ? g_connections.connections[i].gameVote : g_connections.connections[i].ready;
}

void HandleGameVotesPacket(const uint8_t* packet) {
    // Cleared before the mode checks, so a packet dropped for the wrong mode clears it too.
    g_gameVotes.broadcast = false;
    if (packet[1] == 0) {
        if (g_sessionState != SESSION_STATE_IDLE) {
            LogLine("Received entry screen votes in wrong mode");
            return;
        }
        for (int32_t i = 0; i < g_connections.count; ++i)
            g_connections.connections[i].ready = packet[4 + i] != 0;
        // Comes after the loop, so that the ready marks of all connections are in place.
        TryStartRace();
        return;
    }
    if (g_sessionState != SESSION_STATE_LIVE) {
        LogLine("Received game vote packets in wrong mode");
        return;
    }
    g_gameVotes.result = packet[2] <= 3 ? packet[2] : 0;
    g_gameVotes.countdown = packet[3] * 100;
    for (int32_t i = 0; i < g_connections.count; ++i)
        g_connections.connections[i].gameVote = packet[4 + i] <= 3 ? packet[4 + i] : 0;
}

} // namespace qv
