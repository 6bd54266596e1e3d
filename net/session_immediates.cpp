/*
 * Carries out the immediate packets that steer a running session, on the host and on its guests.
 * InstallSessionImmediateHandlers ties packet types to the handlers here and to a few defined
 * elsewhere; a handler then gets the raw bytes and the index of the sending connection, where 0 is
 * the host itself. Several handlers first check g_netTransport.isHost, because the same packet
 * type asks for different work on the two sides or concerns one side alone. Requests from guests
 * are checked against the connection's rights and the race state before they change anything, and
 * results meant for all machines go out as store packets. The host limits travel the other way,
 * built by the senders at the end and read back by HandleHostLimits.
 */
#include "net/session_immediates.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/car_catalogue.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/kick_votes.h"
#include "net/master_reports.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/player_ids.h"
#include "net/race_state_records.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "net/track_change.h"
#include "net/wire_bytes.h"
#include "platform/clock.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_actions.h"
#include "race/car_race_fields.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/interface_sound_listener.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace qv {

// Stays null until it is filled in, so AskSkinServer tests the pointer before it calls through it.
SkinRequestHooks g_skinRequestHooks;

namespace {

// Least value the session start time gets on a guest's game clock, see HandleClockSync.
constexpr uint32_t kClockHeadroomMs = 8000;
constexpr uint32_t kSkinAskGapMs = 6000;
constexpr int32_t kSkinPacketSize = 24;
constexpr const char* kHelmetSkinPrefix = "HEL";

// By connection id: when each owner was last asked for a skin.
std::array<uint32_t, 256> g_skinAskMs{};
// Tells an owner never asked from one asked at clock value 0, which the time alone could not.
std::array<bool, 256> g_skinAsked{};

void DebugInt(const char* format, int32_t n) {
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, format, n);
    AddNetDebugLine(line, kColourInfo);
}

// On the host a guest leaves; on a guest the host says which connection left.
void HandleBye(const uint8_t* packet, int32_t, int32_t connection) {
    if (g_netTransport.isHost) {
        // Connection 0 is the host's own and cannot leave this way. The leaving test makes a
        // repeated bye harmless, since AnnounceConnLeave sets that flag.
        if (connection > 0 && !g_connections.connections[static_cast<size_t>(connection)].leaving)
            AnnounceConnLeave(connection, CONN_LEAVE_DISCONNECTED);
        return;
    }
    // Byte 1 is a connection id, not an index: positions in the table can differ from ids, so it
    // is looked up first.
    const int32_t index = FindConnIndexById(packet[1]);
    if (index < 0) {
        AddNetDebugLine(msg::CantSayBye, kColourError);
        return;
    }
    Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    if (conn.leaving) return;
    ShowConnLeave(index, packet[2]);
    conn.leaving = 1;
    // This guest itself was kicked or banned: the line said why, and it closes its link.
    if (index == g_connections.ownIndex && (packet[2] == CONN_LEAVE_KICKED || packet[2] == CONN_LEAVE_BANNED) &&
        g_netClients.established >= 1) {
        // The kind is set before the link fails, because CheckHostLink chooses its line by it once
        // it sees the failed link. With HOST_LEAVE_REMOVED it adds no "lost connection" line to
        // the one already shown.
        g_sessionLinks.leaveKind = HOST_LEAVE_REMOVED;
        FailNetClient(ClientSlot(0));
    }
}

// A new guest's clock: its frames start where the host's numbering of its
// connection starts. Taken once, before the guest's own frames begin.
void HandleClockSync(const uint8_t* packet, int32_t, int32_t) {
    Conn* own = OwnConn();
    // A non-zero firstFrame marks the clock as taken. The loop below sets it, so a second packet
    // changes nothing.
    if (g_netTransport.isHost || own == nullptr || own->firstFrame != 0) return;
    g_hostMessagePrefixes.fill(0);
    DebugInt(msg::ReceivedPacket, MPI_CLOCK_SYNC);
    const uint32_t frame = GetU32(packet + 4);
    // Frame 0 cannot be taken, since a firstFrame of 0 means that no clock has arrived yet.
    if (frame == 0) return;
    // A frame lasts 10 ms. The clock is only moved forward, far enough that the subtraction below
    // cannot go under zero. With frame 500 and gameMs 3000, gameMs becomes 13000 and the session
    // start 8000; with gameMs 20000 it stays and the start is 15000.
    if (g_gameClock.gameMs < frame * 10 + kClockHeadroomMs)
        g_gameClock.gameMs = frame * 10 + kClockHeadroomMs;
    g_netFrames.sessionStartTime = g_gameClock.gameMs - frame * 10;
    for (int32_t i = 0; i < g_connections.count; ++i) {
        Conn& conn = g_connections.connections[i];
        // Blocks already waiting in a connection's ring were counted from its old first frame, so
        // its count is shifted by the difference and keeps its progress. With firstFrame 100,
        // storeFrameCount 103 and frame 500, the difference is 400 and the count becomes 503. The
        // unsigned addition also works for a negative difference.
        if (conn.readPosition != conn.writePosition && conn.firstFrame != 0) {
            const auto difference = static_cast<int32_t>(frame - conn.firstFrame);
            DebugInt(msg::FrameDifference, difference);
            conn.storeFrameCount += static_cast<uint32_t>(difference);
        } else if (conn.readPosition == conn.writePosition) {
            // Nothing is waiting, so the count simply starts at the host's frame.
            conn.storeFrameCount = frame;
        }
        conn.firstFrame = frame;
    }
    // The frame counters and the store block's counters must start from the same number as the
    // connections' counts: the link watches compare storeFrameCount with blockCounter, and a gap
    // between them would look like a link that stopped delivering.
    g_netFrames.processedFrame = frame;
    g_netFrames.sendFrame = frame;
    g_netFrames.sessionBaseFrame = GetU32(packet + 8);
    g_storeBlock.blockCounter = frame;
    g_storeBlock.lastSentFrame = frame;
}

// Without a world the packet is dropped and the flag stays as it was.
void HandleTrackReady(const uint8_t*, int32_t, int32_t connection) {
    if (g_world != nullptr) g_connections.connections[static_cast<size_t>(connection)].trackReady = 1;
}

// Switches one guest's link to positions over TCP. The host's own connection has no such link, and
// a link already switched returns early, so the line is shown once per link.
void HandleUseTcp(const uint8_t*, int32_t, int32_t connection) {
    const int32_t link = FindClientForConn(connection, msg::TagUseTcp);
    if (link < 0 || connection == 0 || g_netClients.slots[static_cast<size_t>(link)].tcpPositions) return;
    g_netClients.slots[static_cast<size_t>(link)].tcpPositions = 1;
    char name[kPlayerNameSize + 1] = {};
    std::snprintf(name, sizeof name, "%s", g_connections.connections[static_cast<size_t>(connection)].playerName);
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, msg::UsingTcpTo, name);
    AddSystemLine(line, kColourInfo);
}

void HandleResync(const uint8_t* packet, int32_t, int32_t) {
    // Shows the upper five bits of byte 1, counted from 1: a byte of 17 gives 17 >> 3 = 2 and is
    // shown as 3.
    DebugInt(msg::ResyncPacket, (packet[1] >> 3) + 1);
    ApplyRaceStateRecords(packet);
}

// A place in the race for one of the sender's players (race/race_control.h answers it).
void HandleJoinRequestPacket(const uint8_t* packet, int32_t, int32_t connection) {
    // These are offsets 23 and 63 of the PlayerJoinInfo that starts at byte 4. If either is not
    // zero the request is dropped without an answer.
    if (packet[27] != 0 || packet[67] != 0) return;
    PlayerJoinInfo join;
    std::memcpy(&join, packet + 4, sizeof join);
    HandleJoinRequest(connection, join);
}

// A track change asked by a guest that may choose the track, or by an admin.
void HandleTrackRequest(const uint8_t* packet, int32_t, int32_t connection) {
    if (packet[35] != 0) return;
    const Conn& conn = g_connections.connections[static_cast<size_t>(connection)];
    // The host's own connection passes without the admin flag. The tests run from rights to race
    // state to the request's content, and the sender is told about the first one that fails.
    if (connection != 0 && !conn.admin && (g_multiplayer.raceFlags & kRaceFlagGuestsChooseTrack) == 0)
        return ReportNumberedToUser(MSGNUM_NO_ADMIN_RIGHTS, connection);
    if (g_multiplayer.gameActive && g_sessionState != SESSION_STATE_IDLE)
        return ReportToUser(msg::CantChangeTrackInRace, connection);
    if (IsTrackChangeBusy()) return ReportToUser(msg::ChangingTrack, connection);
    uint8_t request[kTrackChangePacketSize];
    // The packet is read-only here, so a local copy is checked, and that same copy is queued.
    std::memcpy(request, packet, sizeof request);
    if (char refusal[kMessagePacketTextSize]; !CheckTrackRequest(request, refusal, sizeof refusal))
        return ReportToUser(refusal, connection);
    QueueTrackChange(request);
}

// The host's automatic action against a player: this machine's own car keeps
// it for the display (a warning, or the action it takes next) with the error
// sound; an action is reported on every machine.
void HandleAutoAction(const uint8_t* packet, int32_t, int32_t) {
    const RacePlayer* player = g_raceState != nullptr ? g_raceState->FindPlayerById(packet[1]) : nullptr;
    if (player == nullptr) return;
    const bool own = player->join.kind == PLAYER_LOCAL_HUMAN || player->join.kind == PLAYER_LOCAL_AI;
    if (own && player->car != nullptr) {
        // The first four bytes go to the car as they came, type byte included, so whoever reads
        // wrongWayNotice sees the packet's layout. This happens before the action text is looked
        // up, so a packet without one still reaches the car.
        std::memcpy(player->car->race.wrongWayNotice.data(), packet, 4);
        GetInterfaceSoundListener().Play(SMP_ERROR);
    }
    const char* action = AutoActionText(packet[2]);
    if (action == nullptr) return;
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, "%s^8 - %s - %s", player->join.name.data(), AutoActionReasonText(packet[3]),
                  action);
    AddSystemLine(line, kColourError);
}

// A guest keeps its host's limits; values past what a session can hold are brought within it.
void HandleHostLimits(const uint8_t* packet, int32_t, int32_t) {
    if (g_netTransport.isHost) return;
    HostLimits& limits = g_multiplayer.hostLimits;
    // Widened to int32_t before clamping, so that the limits are compared as plain numbers. A
    // received 0 becomes 1 car, and 0 or 1 connections become 2, which leaves room for the host
    // and one guest.
    limits.carsInRace = static_cast<uint8_t>(std::clamp<int32_t>(packet[1], 1, kMaxRacePlayers));
    limits.maxConnections = static_cast<uint8_t>(std::clamp<int32_t>(packet[2], 2, kMaxConnections));
    limits.allowedCars = GetU32(packet + 4);
}

// Writes the layout that HandleHostLimits reads. All eight bytes are set, because both callers
// pass an uninitialised buffer.
void BuildHostLimits(uint8_t* packet) {
    packet[0] = MPI_HOST_LIMITS;
    packet[1] = static_cast<uint8_t>(g_settings.carsInRace);
    packet[2] = static_cast<uint8_t>(g_settings.maxConns);
    packet[3] = 0;
    PutU32(packet + 4, static_cast<uint32_t>(g_settings.mpRules));
}

// A player's car put back on the road: the host checks the place and sends
// the reset, or why not, to every machine.
void HandleCarResetRequest(const uint8_t* packet, int32_t, int32_t connection) {
    if (g_raceState == nullptr || (g_multiplayer.raceFlags & kRaceFlagResetsAllowed) == 0) return;
    const int32_t slot = g_raceState->FindSlotIndexById(packet[1]);
    if (slot < 0) return;
    RacePlayer& player = g_raceState->players[static_cast<size_t>(slot)];
    if (player.car == nullptr || player.join.connectionIndex != connection) return; // its own cars alone
    CarResetRequest request;
    std::memcpy(&request, packet, sizeof request);
    // The request goes on as the reset itself: only its type changes, from the immediate's to the
    // store packet's.
    request.type = MPS_CAR_RESET;
    const ResetRefusal refusal = player.car->CheckResetPlace(request, slot);
    if (refusal == RESET_FREE) {
        // Sent through the store rather than as an immediate, so that the reset is part of the
        // frames the machines run. RESET_BAD_NODE is the one refusal that queues no answer.
        AddStorePacket(&request, sizeof request);
    } else if (refusal != RESET_BAD_NODE) {
        const uint8_t refused[4] = {MPS_RESET_REFUSED, packet[1], static_cast<uint8_t>(refusal), 0};
        AddStorePacket(refused, sizeof refused);
    }
    SendStoreFrame();
}

// An admin guest kicks or bans the user of a connection.
void HandleAdminBan(const uint8_t* packet, int32_t, int32_t connection) {
    if (!g_connections.connections[static_cast<size_t>(connection)].admin) return;
    const int32_t target = FindGuestConnIndex(packet[1]);
    // A target of 0 or less skips the lookup, so neither the host nor an unknown id can be named,
    // and no debug line about a missing link appears for them.
    const int32_t link = target > 0 ? FindClientForConn(target, msg::TagAdminBan) : -1;
    if (link < 0) return;
    const Conn& named = g_connections.connections[static_cast<size_t>(target)];
    KickOrBanUser(named.userName, packet[2] != 0, packet[3], link);
}

// A guest's distance and fuel since its last report, for the master's statistics.
void HandleDistanceReport(const uint8_t* packet, int32_t, int32_t connection) {
    if (g_netTransport.isHost) ReportDistanceToMaster(connection, packet);
}

void AskSkinServer(const char* prefix, const char* skin) {
    if (g_skinRequestHooks.askSkinServer != nullptr) g_skinRequestHooks.askSkinServer(prefix, skin);
}

// A skin a guest lacks: its owner is asked for it, each owner at most once in
// 6 s; an owner (a guest the host asked, or the host itself) asks the skin server.
void HandleSkinRequest(const uint8_t* packet, int32_t, int32_t) {
    // Each buffer is one byte longer than its field, so a name that fills all 4 or 16 bytes still
    // ends in a zero.
    char prefix[5] = {}, skin[17] = {};
    std::memcpy(prefix, packet + 4, 4);
    std::memcpy(skin, packet + 8, 16);
    MakePeerTextPrintable(prefix, sizeof prefix);
    MakePeerTextPrintable(skin, sizeof skin);
    // On a guest the packet means that the host picked it as the owner, so it goes straight to the
    // skin server hook.
    if (!g_netTransport.isHost) return AskSkinServer(prefix, skin);
    if (g_raceState == nullptr) return;
    const bool helmet = EqualsNoCase(prefix, kHelmetSkinPrefix);
    const uint32_t now = platform::Milliseconds();
    for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
        const RacePlayer& player = g_raceState->players[static_cast<size_t>(i)];
        const int32_t owner = player.join.connectionIndex;
        if (owner < 0 || owner >= g_connections.count) continue;
        const char* code = CarCodeForName(player.carChoice.carName.data());
        // A helmet skin is compared with the player's helmet. Otherwise both the car's code and
        // the colour's name must match, and a car without a code matches nothing.
        const bool match = helmet ? EqualsNoCase(player.join.helmet.data(), skin)
                                  : code != nullptr && EqualsNoCase(prefix, code) &&
                                        EqualsNoCase(player.carChoice.colour.name.data(), skin);
        if (!match) continue;
        const uint8_t id = g_connections.connections[static_cast<size_t>(owner)].id;
        // The gap counts per owner, not per skin, so a request for another skin of the same owner
        // also waits. Asked at 10000, an owner is skipped at 16000 and asked again from 16001. The
        // unsigned difference stays right when the clock wraps.
        if (g_skinAsked[id] && now - g_skinAskMs[id] <= kSkinAskGapMs) continue;
        g_skinAsked[id] = true;
        // Noted before the link is looked up, so a missing link uses up the gap too. It also keeps
        // an owner with two matching players from being asked twice in this loop.
        g_skinAskMs[id] = now;
        if (owner == 0) {
            AskSkinServer(prefix, skin);
            continue;
        }
        const int32_t link = FindClientForConn(owner, msg::TagSkin);
        if (link >= 0) SendImmediatePacket(link, packet, kSkinPacketSize);
    }
}

} // namespace

void SendHostLimits() {
    if (!g_netTransport.started || !g_netTransport.isHost) return;
    uint8_t packet[kHostLimitsSize];
    BuildHostLimits(packet);
    SendImmediateToGuestLinks(packet, sizeof packet);
}

// Does not test the host role or the link as SendHostLimits does, so the caller must be the host
// and pass an established link.
void SendHostLimitsTo(int32_t link) {
    uint8_t packet[kHostLimitsSize];
    BuildHostLimits(packet);
    SendImmediatePacket(link, packet, sizeof packet);
}

void InstallSessionImmediateHandlers() {
    SetImmediateHandler(MPI_JOIN_REQUEST, HandleJoinRequestPacket);
    SetImmediateHandler(MPI_TRACK_REQUEST, HandleTrackRequest);
    SetImmediateHandler(MPI_AUTO_ACTION, HandleAutoAction);
    SetImmediateHandler(MPI_RESYNC, HandleResync);
    SetImmediateHandler(MPI_TRACK_READY, HandleTrackReady);
    SetImmediateHandler(MPI_BYE, HandleBye);
    SetImmediateHandler(MPI_CLOCK_SYNC, HandleClockSync);
    SetImmediateHandler(MPI_USE_TCP, HandleUseTcp);
    SetImmediateHandler(MPI_RACE_SEEDS_REQUEST, HandleRaceSeedsRequest);
    SetImmediateHandler(MPI_HOST_LIMITS, HandleHostLimits);
    SetImmediateHandler(MPI_KICK_VOTE, HandleKickVotePacket);
    SetImmediateHandler(MPI_KICK_VOTE_STATE, HandleKickVoteState);
    SetImmediateHandler(MPI_CAR_RESET, HandleCarResetRequest);
    SetImmediateHandler(MPI_ADMIN_BAN, HandleAdminBan);
    SetImmediateHandler(MPI_SKIN, HandleSkinRequest);
    SetImmediateHandler(MPI_MASTER_REPORT, HandleDistanceReport);
}

} // namespace qv
