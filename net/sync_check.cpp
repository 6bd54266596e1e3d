/*
 * Reduces the session state to fifteen part checks and one combined value, and lets the host
 * compare its own result with each guest's. HostSyncAndChecks, called while the host closes its
 * block, queues the check and marks the other connections as owing a reply. HandleSyncCheck takes
 * the snapshot when that packet is processed, and HandleSyncReply clears the mark and judges the
 * reply against the snapshot kept in g_syncCheck. The verdict lands in the connection, as synced
 * or as a fatal state, and nextSyncCheck paces the whole cycle.
 */
#include "net/sync_check.h"

#include "core/colours.h"
#include "core/crc32.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/player_ids.h"
#include "net/race_state_records.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "vehicle/tyre_grip_table.h"
#include "world/surface_kind.h"
#include "world/wind.h"
#include "world/world.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace qv {

SyncCheckState g_syncCheck;

namespace {

// These three count processed frames; at 10 ms a frame they are 12 s, 20 s and 2 s.
constexpr uint32_t kCheckInterval = 1200;
constexpr uint32_t kLateFrames = 2000;
constexpr uint32_t kPostpone = 200;
constexpr uint32_t kSmallBlock = 64;
constexpr int32_t kMaxResyncs = 5;
constexpr char kMessageMark = static_cast<char>(155);
constexpr float kNoWorldGravity = -9.81f;
// Indexed by SyncPart, so the order must follow the enum. The leading blanks separate the names
// when they are strung together; all fifteen take 72 characters, which fits the 128 of the parts
// buffer.
constexpr const char* kPartNames[SYNC_PART_COUNT] = {" COUNT", " MPSYS", " CONNS", " VOTE", " READY",
                                                     " RACE",  " PLY",   " COL",   " SET",  " WIND",
                                                     " OBJS",  " CAR",   " WHL",   " ENG",  " RES"};

bool Live() {
    return g_sessionState == SESSION_STATE_LIVE;
}

// What the physics of every machine must share: gravity, the game speed,
// the surface kinds and the tyre grip table.
uint32_t HashRaceConstants(uint32_t playerCount) {
    const float gravity = g_world != nullptr ? g_world->gravity : kNoWorldGravity;
    // The player count starts the chain, and floats go in as their bits, so even a difference in
    // the last bit of gravity or game speed shows.
    uint32_t crc = CrcAddU32(playerCount, std::bit_cast<uint32_t>(gravity));
    crc = CrcAddU32(crc, std::bit_cast<uint32_t>(g_gameSpeed.timeFactor));
    const auto& surfaces = SurfaceKinds();
    crc = CrcAddBytes(crc, surfaces.data(), sizeof surfaces);
    const auto& grip = TyreGripTable();
    return CrcAddBytes(crc, grip.data(), sizeof grip);
}

// Every part's full check, in snapshot order.
std::array<uint32_t, SYNC_PART_COUNT> ComputeParts() {
    std::array<uint32_t, SYNC_PART_COUNT> part{};
    part[SYNC_COUNT] = CrcAddU32(g_netFrames.processedFrame, g_netFrames.sessionBaseFrame);

    const RaceState* race = g_raceState;
    uint32_t mpsys = g_gameVotes.result;
    mpsys = CrcAddU32(mpsys, static_cast<uint32_t>(g_gameVotes.countdown));
    mpsys = CrcAddU32(mpsys, static_cast<uint32_t>(g_sessionState));
    mpsys = CrcAddByte(mpsys, g_netFrames.trackChangeRunning ? 1 : 0);
    mpsys = CrcAddU32(mpsys, static_cast<uint32_t>(g_sessionKind));
    if (race != nullptr) {
        mpsys = CrcAddU32(mpsys, static_cast<uint32_t>(race->config));
        mpsys = CrcAddU32(mpsys, static_cast<uint32_t>(race->reversed));
        mpsys = CrcAddU32(mpsys, static_cast<uint32_t>(race->lighting));
    }
    mpsys = CrcAddU32(mpsys, static_cast<uint32_t>(g_raceSetup.qualifyingMinutes));
    mpsys = CrcAddU32(mpsys, static_cast<uint32_t>(g_raceSetup.raceLength));
    mpsys = CrcAddU32(mpsys, static_cast<uint32_t>(g_raceSetup.wind));
    part[SYNC_MPSYS] = CrcAddU32(mpsys, static_cast<uint32_t>(g_connections.count));

    uint32_t ready = 0;
    // The connection checks are chained, so the same connections in another slot order give
    // another CONNS. The ready flags are a plain sum, which the order does not affect.
    for (int32_t i = 0; i < g_connections.count; ++i) {
        const Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        part[SYNC_CONNS] = CrcAddByte(part[SYNC_CONNS], conn.id);
        part[SYNC_CONNS] = CrcAddByte(part[SYNC_CONNS], conn.admin);
        part[SYNC_CONNS] = CrcAddBytes(part[SYNC_CONNS], conn.playerName, kPlayerNameSize);
        part[SYNC_VOTE] = CrcAddByte(part[SYNC_VOTE], conn.gameVote);
        ready += conn.ready;
    }
    part[SYNC_READY] = ready & 0xFF;

    // Without a race the count is 0, which also keeps the player loop below from touching the null
    // race.
    const int32_t players = race != nullptr ? race->playerCount : 0;
    part[SYNC_RACE] = HashRaceConstants(static_cast<uint32_t>(players));
    if (Live() && g_world != nullptr) {
        // The race's wind, as the race seeds set it on every machine.
        const uint32_t wind = CrcAddU32(std::bit_cast<uint32_t>(g_wind.baseStrength),
                                        std::bit_cast<uint32_t>(g_wind.baseDirection));
        // The wind enters two parts, so a wind difference is reported as both RACE and WIND.
        // Outside a live session it is left out and WIND stays 0.
        part[SYNC_RACE] = CrcAddU32(part[SYNC_RACE], wind);
        part[SYNC_WIND] = wind;
    }
    for (int32_t i = 0; i < players; ++i) {
        const RacePlayer& player = race->players[static_cast<size_t>(i)];
        player.AddToSyncSums(part[SYNC_PLY], part[SYNC_COL], part[SYNC_SET]);
        if (Live() && player.car != nullptr)
            player.car->HashPhysicsValues(part[SYNC_CAR], part[SYNC_WHL], part[SYNC_ENG], part[SYNC_RES]);
    }
    part[SYNC_OBJS] = g_world != nullptr ? static_cast<uint32_t>(g_world->layoutObjectCount) : 0;
    return part;
}

void ShowSyncFailure(int32_t index, const char* parts, bool joining) {
    Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    // The fatal state marks the connection as leaving; HostSyncAndChecks no longer waits for a
    // reply from it.
    conn.fatalState = CONN_LEAVE_OUT_OF_SYNC;
    // The extra byte ends the text when the stored name fills its whole field.
    char name[kPlayerNameSize + 1] = {};
    std::memcpy(name, conn.playerName, kPlayerNameSize);
    char text[kMessageLineSize];
    std::snprintf(text, sizeof text, joining ? msg::JoinOutOfSync : msg::OutOfSync, kMessageMark, name,
                  parts);
    AddSystemLine(text, kColourError);
    SendMessageToLinks(text, FindNetClientByConn(conn.id), joining ? HOST_LEAVE_JOIN_OOS : HOST_LEAVE_OOS);
}

} // namespace

void ComputeSyncSnapshot(uint32_t checkValue, uint8_t* snapshot) {
    const std::array<uint32_t, SYNC_PART_COUNT> part = ComputeParts();
    snapshot[0] = MPS_SYNC_REPLY;
    // Starting from the check value ties MAIN to this one check, so equal states hashed for
    // different values do not pass for the same answer.
    uint32_t main = checkValue;
    for (size_t i = 0; i < part.size(); ++i) {
        // Only the low byte travels: checks 0x11223356 and 0x99223356 both show 0x56 here, and it
        // is MAIN, fed with the full values, that tells them apart.
        snapshot[1 + i] = static_cast<uint8_t>(part[i]);
        main = CrcAddU32(main, part[i]);
    }
    std::memcpy(snapshot + 16, &main, 4);
    std::memcpy(g_syncCheck.own.data(), snapshot, kSyncSnapshotSize);
    g_syncCheck.ownValid = true;
}

void HandleSyncCheck(int32_t, const uint8_t* packet) {
    // Replaces the frame noted when the check was queued, so the time allowed for replies counts
    // from the frame in which the check ran.
    if (g_netTransport.isHost) g_syncCheck.lastCheckFrame = g_netFrames.processedFrame;
    uint32_t value = 0;
    std::memcpy(&value, packet + 4, 4);
    uint8_t snapshot[kSyncSnapshotSize];
    ComputeSyncSnapshot(value, snapshot);
    if (!g_netTransport.isHost) AddStorePacket(snapshot, kSyncSnapshotSize);
}

void HandleSyncReply(int32_t index, const uint8_t* packet) {
    // Slot 0 is the host's own, so a reply counts only from slot 1 upwards.
    if (!g_netTransport.started || !g_netTransport.isHost || !g_multiplayer.gameActive || index <= 0 ||
        index >= g_connections.count)
        return;
    Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    char name[kPlayerNameSize + 1] = {};
    std::memcpy(name, conn.playerName, kPlayerNameSize);
    if (!conn.syncReplyPending) {
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::UnexpectedSyncReply, name);
        AddSystemLine(line, kColourError);
        return;
    }
    // Cleared before the reasons not to judge, so a guest whose reply is passed over is not
    // dropped later as late.
    conn.syncReplyPending = 0;
    if (!g_syncCheck.ownValid || g_netFrames.processedFrame <= g_syncCheck.noCheckBefore ||
        g_syncCheck.suspended)
        return;
    const std::array<uint8_t, kSyncSnapshotSize>& own = g_syncCheck.own;
    char parts[128] = {};
    int32_t differing = 0;
    bool onlyResults = true;
    for (int32_t i = 0; i < SYNC_PART_COUNT; ++i)
        if (packet[1 + i] != own[static_cast<size_t>(1 + i)]) {
            std::strncat(parts, kPartNames[i], sizeof parts - std::strlen(parts) - 1);
            ++differing;
            // Together with a count of one difference this means that the single differing part is
            // RES.
            onlyResults = onlyResults && i == SYNC_RES;
        }
    // MAIN is named only when the low bytes all agree; otherwise the parts already say where the
    // states differ.
    if (differing == 0 && std::memcmp(packet + 16, own.data() + 16, 4) != 0) std::strcat(parts, " MAIN");
    if (parts[0] == 0) {
        // From the first clean reply on, a difference no longer counts as a joining failure and
        // earns no resync.
        conn.synced = 1;
        char shown[kPlayerNameSize + 1];
        StripColourCodes(shown, name, sizeof shown - 1, 0);
        shown[kPlayerNameSize] = 0;
        LogF(msg::SyncInStep, shown, g_netFrames.processedFrame);
        return;
    }
    // The counter rises before the records go out, so the guest gets resyncs 1 to 5 and the next
    // difference in RES drops it.
    if (!conn.synced && differing == 1 && onlyResults && conn.resyncs < kMaxResyncs) {
        ++conn.resyncs;
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::ResyncResults, conn.resyncs);
        AddNetDebugLine(line, kColourInfo);
        SendRaceStateRecords(FindNetClientByConn(conn.id));
        PostponeSyncCheck();
        return;
    }
    ShowSyncFailure(index, parts, !conn.synced);
}

void HostSyncAndChecks() {
    const uint32_t processed = g_netFrames.processedFrame;
    // The signed difference keeps the order right when the frame counter wraps: processed 5
    // against 4294967290 gives 11, so the check is due.
    const bool due = static_cast<int32_t>(processed - g_netFrames.nextSyncCheck) >= 0;
    if (due && g_netFrames.guestConnecting) PostponeSyncCheck();
    // The due time is read again because the postponement above may have moved it. The block must
    // also be small: from offset 63 the check's 9 bytes reach 72, far below the limit, so queuing
    // it cannot start another send inside the one that called this.
    if (g_storeBlock.offset >= kSmallBlock || static_cast<int32_t>(processed - g_netFrames.nextSyncCheck) < 0)
        return;
    for (int32_t i = 1; i < g_connections.count; ++i) {
        Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        if (conn.fatalState != 0 || !conn.syncReplyPending) continue;
        // For a check that ran at frame 10000, a missing reply is tolerated up to frame 12000 and
        // ends the connection at 12001.
        if (processed - g_syncCheck.lastCheckFrame > kLateFrames) {
            conn.syncReplyPending = 0;
            char name[kPlayerNameSize + 1] = {};
            std::memcpy(name, conn.playerName, kPlayerNameSize);
            char text[kMessageLineSize];
            std::snprintf(text, sizeof text, msg::SyncLate, kMessageMark, name);
            SendMessageToLinks(text, -1, 0);
            conn.fatalState = CONN_LEAVE_OUT_OF_SYNC;
        }
        // While a reply is owed the next check moves on by 200 frames, so a new snapshot does not
        // replace the one that reply is judged against.
        g_netFrames.nextSyncCheck = processed + kPostpone;
    }
    if (static_cast<int32_t>(processed - g_netFrames.nextSyncCheck) < 0 ||
        processed <= g_syncCheck.noCheckBefore || g_syncCheck.suspended)
        return;
    g_gameClock.seed = NextFrameSeed(NextFrameSeed(g_gameClock.seed));
    // The shift binds before the or: seed 0x1234 gives 0x12341234.
    const uint32_t value = g_gameClock.seed << 16 | g_gameClock.seed;
    uint8_t packet[8] = {MPS_SYNC_CHECK, 0, 0, 0};
    std::memcpy(packet + 4, &value, 4);
    // Replies are owed only if the check was really queued; otherwise guests would be dropped as
    // late for a check they never got. A refused check waits the full interval as well.
    if (AddStorePacketChecked(packet, sizeof packet)) {
        g_syncCheck.lastCheckFrame = processed;
        for (int32_t i = 1; i < g_connections.count; ++i)
            g_connections.connections[static_cast<size_t>(i)].syncReplyPending = 1;
    }
    g_netFrames.nextSyncCheck = processed + kCheckInterval;
}

void ResetSyncCheck() {
    // Also makes the own snapshot invalid, so no reply is judged until the next check has run.
    g_syncCheck = SyncCheckState{};
}

} // namespace qv
