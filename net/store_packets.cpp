/*
 * Checks the packets of the store and carries them out on the shared session state: connections,
 * race players, race setup and multiplayer settings. HandleStorePacket is the way in. It compares
 * the size with a compile-time catalogue, asks StorePacketAllowed whether the sending connection
 * has the right, and then either rejects the packet or passes it to one handler and afterwards to
 * the watcher. A sender is known by its connection index, and index 0 is the host. Handlers that
 * change what machines must agree on also postpone the sync check.
 */
#include "net/store_packets.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/immediate_packets.h"
#include "net/master_reports.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/player_ids.h"
#include "net/replay/spr_recorder.h"
#include "net/session_links.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/sync_check.h"
#include "net/take_over.h"
#include "net/track_change.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_report_listener.h"
#include "race/race_setup_listener.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/layout.h"
#include "world/layout_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// One packet type's exact byte count and who may send it. A size of 0 marks a type that does not
// exist, which is how unlisted types are refused.
struct CatalogueEntry {
    uint8_t size;
    uint8_t authority;
};

// Fills the table in two passes. The first gives each type its authority with a size of 1 as a
// placeholder, the second puts in the real size: type 11 is set with 1 and then becomes 4. A new
// type needs an entry in both, since with an authority alone only a one-byte packet would match.
// Sizes are stored in a byte, so none may pass 255; the largest here is 212.
constexpr std::array<CatalogueEntry, kMaxStorePacketType + 1> MakeCatalogue() {
    std::array<CatalogueEntry, kMaxStorePacketType + 1> c{};
    const auto set = [&c](uint32_t type, uint32_t size, StoreAuthority authority) {
        c[type] = {static_cast<uint8_t>(size), authority};
    };
    // Host only.
    for (uint32_t t :
         {4u, 10u, 12u, 20u, 32u, 33u, 36u, 40u, 42u, 53u, 54u, 63u, 72u, 73u, 78u, 79u, 80u, 85u})
        set(t, 1, STORE_AUTH_HOST);
    // Admin.
    for (uint32_t t : {15u, 23u, 27u, 28u, 29u, 45u, 46u, 52u}) set(t, 1, STORE_AUTH_ADMIN);
    // About the player in byte 1.
    for (uint32_t t : {2u,  5u,  8u,  26u, 38u, 39u, 50u, 55u, 56u, 57u, 60u,
                       66u, 67u, 69u, 70u, 74u, 75u, 76u, 77u, 81u, 86u})
        set(t, 1, STORE_AUTH_PLAYER);
    // The sender's own.
    for (uint32_t t : {6u, 9u, 13u, 14u, 18u, 30u, 31u, 35u, 47u, 64u, 71u}) set(t, 1, STORE_AUTH_OWN);
    // Race control and grid edits depend on their subtype (StorePacketAllowed).
    set(11, 1, STORE_AUTH_PLAYER);
    set(17, 1, STORE_AUTH_OWN);
    // Sizes.
    const std::array<std::array<uint32_t, 2>, 59> sizes{{
        {2, 56},  {4, 68},   {5, 212}, {6, 36}, {8, 4},    {9, 4},   {10, 36}, {11, 4},  {12, 4},  {13, 4},
        {14, 4},  {15, 36},  {17, 4},  {18, 4}, {20, 60},  {23, 4},  {26, 4},  {27, 4},  {28, 4},  {29, 4},
        {30, 4},  {31, 4},   {32, 4},  {33, 4}, {35, 4},   {36, 8},  {38, 8},  {39, 12}, {40, 12}, {42, 4},
        {45, 12}, {46, 132}, {47, 20}, {50, 4}, {52, 4},   {53, 8},  {54, 8},  {55, 24}, {56, 8},  {57, 8},
        {60, 4},  {63, 4},   {64, 4},  {66, 4}, {67, 124}, {69, 16}, {70, 4},  {71, 4},  {72, 4},  {73, 68},
        {74, 20}, {75, 12},  {76, 8},  {77, 4}, {78, 60},  {79, 4},  {80, 24}, {81, 4},  {85, 52},
    }};
    for (const auto& [type, size] : sizes) c[type].size = static_cast<uint8_t>(size);
    set(86, 4, STORE_AUTH_PLAYER);
    return c;
}

constexpr auto kCatalogue = MakeCatalogue();

bool IsAdmin(int32_t index) {
    return index >= 0 && index < g_connections.count && g_connections.connections[index].admin != 0;
}

// The named player's connection sent it, or the host did. An unknown player
// passes: its handler does nothing.
bool FromPlayerOrHost(int32_t index, uint8_t playerId) {
    // The host may act for every player, so its packets skip the lookup.
    if (index == 0) return true;
    // Without a race state there is no player to compare with, so the packet passes and its
    // handler has to cope with the missing state.
    if (g_raceState == nullptr) return true;
    const RacePlayer* player = g_raceState->FindPlayerById(playerId);
    return player == nullptr || player->join.connectionIndex == index;
}

Conn* Sender(int32_t index) {
    return index >= 0 && index < g_connections.count ? &g_connections.connections[index] : nullptr;
}

bool IsOwnIndex(int32_t index) {
    return index == g_connections.ownIndex;
}

void ShowNamed(const char* format, const char* name) {
    char line[128];
    std::snprintf(line, sizeof line, format, name);
    AddSystemLine(line, kColourInfo);
}

// MPS_PLAYER_JOIN.
void HandlePlayerJoin(const uint8_t* packet) {
    PlayerJoinInfo join;
    std::memcpy(&join, packet + 4, sizeof join);
    join.TerminateTexts();
    PostponeSyncCheck();
    // The connection must already be in the table when its player arrives, so the packet that adds
    // the connection has to be handled first. Player id 0 is refused.
    if (g_raceState == nullptr || join.connectionIndex >= g_connections.count || join.playerId == 0) return;
    if (!IsPeerNameValid(join.name.data())) return; // the host never sends one; no machine takes it
    if (g_sessionState == SESSION_STATE_IDLE) {
        g_raceState->AddOrUpdatePlayer(join);
        if (const RacePlayer* player = g_raceState->FindPlayerById(join.playerId)) SetConnControlLabel(*player);
    } else if (g_sessionState == SESSION_STATE_LIVE) {
        // Ids are looked up: a second player under a taken id would shadow the first.
        if (g_raceState->FindSlotIndexById(join.playerId) >= 0) return;
        // A single-player replay holds the players its race started with: it ends where one joins.
        StopReplayRecording();
        g_raceState->AddJoiningPlayer(join);
    }
}

// Renames the sender's connection and its matching race player together. The name lies in bytes 4
// to 27 of the packet and the plate from byte 28. An invalid name, or one that matches another
// connection's, changes nothing, and only the sender's own machine shows why.
void HandleRename(int32_t index, const uint8_t* packet) {
    PostponeSyncCheck();
    Conn* conn = Sender(index);
    if (conn == nullptr) return;
    char name[kPlayerNameSize + 1] = {};
    std::memcpy(name, packet + 4, kPlayerNameSize - 1);
    if (!IsPeerNameValid(name)) {
        if (IsOwnIndex(index)) AddSystemLine(GetNumberedText(MSGNUM_USER_NAME_INVALID), kColourError);
        return;
    }
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (i != index && IsNameMatch(name, g_connections.connections[i].playerName)) {
            if (IsOwnIndex(index)) AddSystemLine(msg::SameNameAsOther, kColourError);
            return;
        }
    // The old name is copied out because the connection's is overwritten below, while the message
    // and the search through the race players still need it.
    char old[kPlayerNameSize + 1] = {};
    std::memcpy(old, conn->playerName, kPlayerNameSize);
    // A new plate under the same name counts as a change too: no line is shown for it, but the
    // listener is told.
    const bool changed =
        std::strcmp(old, name) != 0 || std::memcmp(conn->plate, packet + 28, kPlatePlayerSize) != 0;
    if (std::strcmp(old, name) != 0) {
        char line[128];
        // A byte 1 other than zero words the change as one player taking over from another.
        if (packet[1] != 0)
            std::snprintf(line, sizeof line, msg::TookOverFrom, name, old);
        else
            std::snprintf(line, sizeof line, msg::RenamedTo, old, name);
        AddSystemLine(line, kColourInfo);
    }
    if (g_raceState != nullptr)
        for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
            PlayerJoinInfo& join = g_raceState->players[i].join;
            // One connection can own several race players, so the index alone is not enough: only
            // those that carry the old name are renamed.
            if (join.connectionIndex == index && std::strncmp(join.name.data(), old, 24) == 0) {
                std::memcpy(join.name.data(), packet + 4, 24);
                join.name.back() = '\0';
                std::memcpy(join.plate.data(), packet + 28, 8);
            }
        }
    CopyStringPadded(conn->playerName, name, kPlayerNameSize);
    std::memcpy(conn->plate, packet + 28, kPlatePlayerSize);
    SortConnNames();
    if (changed) GetRaceReportListener().ConnectionRenamed(index);
}

// Removes a player (0, id in byte 2), swaps two (1, ids in bytes 2 and 3) or clears the grid (2),
// in the idle session only. Ids that are not found change nothing, yet the start of the race is
// tried again after every case.
void HandleGridEdit(int32_t index, const uint8_t* packet) {
    if (g_sessionState != SESSION_STATE_IDLE || g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    switch (packet[1]) {
    case 0: {
        const int32_t slot = race.FindSlotIndexById(packet[2]);
        if (slot < 0) break;
        // Shown only when someone else's player is removed; leaving the grid oneself is silent.
        if (race.players[slot].join.connectionIndex != index) {
            char line[128], sender[kPlayerNameSize + 1] = {};
            if (Conn* conn = Sender(index)) std::memcpy(sender, conn->playerName, kPlayerNameSize);
            std::snprintf(line, sizeof line, msg::RemovedFromGrid, sender,
                          race.players[slot].join.name.data());
            AddSystemLine(line, kColourInfo);
        }
        // Reported while the slot still holds the player, so this must stay ahead of RemovePlayer.
        ReportSpectatorToMaster(race.players[slot]);
        race.RemovePlayer(slot);
        break;
    }
    case 1: {
        const int32_t a = race.FindSlotIndexById(packet[2]), b = race.FindSlotIndexById(packet[3]);
        if (a >= 0 && b >= 0) race.SwapSlots(a, b);
        break;
    }
    case 2:
        ClearRacePlayers();
        break;
    default:
        break;
    }
    TryStartRace();
    PostponeSyncCheck();
}

// Puts the grid into the order of the ids listed from byte 4, by swaps from the front. With ids 1,
// 2, 3 in the slots and the order 3, 1, 2, the first swap gives 3, 2, 1 and the second 3, 1, 2.
// Players that are not listed end up behind the placed ones.
void HandleStartOrder(const uint8_t* packet) {
    if (g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    // Bounded by the sender's count, the grid's capacity and the players present, so a large byte
    // 1 cannot run on.
    const int32_t count = std::min<int32_t>({packet[1], kMaxRacePlayers, race.playerCount});
    int32_t place = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = race.FindSlotIndexById(packet[4 + i]);
        // A slot in front of place was already filled by this packet, so a repeated id is skipped,
        // as is an unknown one. Neither uses up a place.
        if (slot < 0 || slot < place) continue;
        race.SwapSlots(place, slot);
        ++place;
    }
}

// Takes the sender's human players out of the race, or in the idle session takes back its ready
// mark. While a guest connects the request is dropped, and only the sender's own machine says so.
void HandleToPits(int32_t index) {
    if (g_netFrames.guestConnecting) {
        if (IsOwnIndex(index)) ShowNamed(msg::CantGuestConnecting, msg::ActionPit);
        return;
    }
    Conn* conn = Sender(index);
    if (conn == nullptr) return;
    // A replay pits the driver as the recorded race did.
    const bool replay = g_sessionState == SESSION_STATE_REPLAY;
    if ((g_sessionState == SESSION_STATE_LIVE || replay) && g_raceState != nullptr) {
        PostponeSyncCheck();
        bool pitted = false;
        for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
            RacePlayer& player = g_raceState->players[i];
            if (player.join.connectionIndex != index) continue;
            // A connection may also own players of other kinds; those keep their cars.
            if (player.join.kind != PLAYER_LOCAL_HUMAN && player.join.kind != PLAYER_REMOTE_HUMAN) continue;
            if (player.car != nullptr) {
                ShowNamed(msg::Pitted, player.join.name.data());
                GetRaceReportListener().PlayerPitted(player);
                ReportConnToMaster(index, MASTER_REPORT_PITTED);
                // Needs the car, so it comes before the removal, as do the message and the reports
                // above.
                player.car->FlushOdometer();
                // Out of the physics list and the view first: nothing may step or show a freed car.
                RemovePlayerCar(i);
                pitted = true;
            }
            // Set with or without a car, so a driver who had none is marked as in the pits as
            // well.
            player.join.flags |= kPlayerFlagInPits;
        }
        // A spectator's "Garage": the own driver had no car to take out.
        if (!pitted && IsOwnIndex(index) && !replay) GetRaceSetupListener().OpenGarage();
    } else if (g_sessionState == SESSION_STATE_IDLE) {
        conn->ready = 0;
        ReportConnToMaster(index, MASTER_REPORT_PITTED);
        // The own driver was sent to the garage from the race setup.
        if (IsOwnIndex(index)) GetRaceSetupListener().OpenGarage();
    }
}

void HandleRaceLength(const uint8_t* packet) {
    if (!g_racePath.worldLoaded) return;
    uint16_t code = 0;
    // The code is a 16-bit value in bytes 2 and 3, copied out because a packet pointer need not be
    // aligned for it.
    std::memcpy(&code, packet + 2, 2);
    SetRaceLengthSetting(code);
}

// Sets a race by laps without qualifying, and clears the old results. The setup and the running
// race state each keep a copy of these values, so both are written.
void HandleRaceLaps(const uint8_t* packet) {
    PostponeSyncCheck();
    g_raceSetup.qualifyingMinutes = 0;
    // A closed lap allows up to 190 laps and an open track 1: a byte of 250 becomes 190 or 1. The
    // limit also keeps the value within the race state's single byte.
    const int32_t value = std::min<int32_t>(packet[1], g_racePath.closedLap ? 190 : 1);
    g_raceSetup.raceLength = value;
    if (g_raceState != nullptr) {
        g_raceState->ClearResults();
        g_raceState->qualifyMinutes = 0;
        g_raceState->raceLength = static_cast<uint8_t>(value);
    }
}

// Adds a connection at the end of the table. A full table, an id of 0 or an id already present
// leaves everything as it was, so a repeated packet does no harm.
void HandleNewUser(const uint8_t* packet) {
    if (g_connections.count >= kMaxConnections || FindConnById(packet[1]) != nullptr || packet[1] == 0)
        return;
    // The entry is filled completely while it still lies past the count, which goes up only
    // afterwards. The sort and the listener below need the raised count.
    Conn& conn = g_connections.connections[g_connections.count];
    conn = Conn{};
    conn.id = packet[1];
    conn.admin = packet[2] != 0;
    std::memcpy(conn.playerName, packet + 4, kPlayerNameSize);
    // The copied field may arrive without an end, so its last byte is forced to zero before the
    // name is used as text. The user name gets the same.
    conn.playerName[kPlayerNameSize - 1] = '\0';
    std::memcpy(conn.plate, packet + 28, kPlatePlayerSize);
    std::memcpy(conn.userName, packet + 36, kUserNameSize);
    conn.userName[kUserNameSize - 1] = '\0';
    conn.storeFrameCount = g_netFrames.processedFrame + 1;
    char line[128];
    std::snprintf(line, sizeof line, msg::Connected, conn.playerName, conn.userName);
    AddSystemLine(line, kColourInfo);
    ++g_connections.count;
    SortConnNames();
    GetRaceReportListener().ConnectionAdded(g_connections.count - 1);
    // Ends the pause that MPS_NEW_GUEST began; settings packets and race starts work again from
    // here.
    g_netFrames.guestConnecting = false;
    PostponeSyncCheck();
    // Only a live host finishes the join. Guests and a replay just add the connection to their
    // table.
    if (g_netTransport.started && g_netTransport.isHost && !g_multiplayer.replayPlaying)
        CompleteJoin(conn.id, g_connections.count - 1);
}

void HandleConnLeave(const uint8_t* packet) {
    // Index 0 stands for "not found" here and is also the host's place, so the host cannot be
    // removed this way.
    const int32_t index = FindGuestConnIndex(packet[1]);
    if (index == 0) {
        AddSystemLine(msg::CantRemoveUnknown, kColourError);
        return;
    }
    // The connection is only marked here, with its reason; the entry stays in the table, so the
    // indexes of the others hold while packets are being handled.
    g_connections.connections[index].leaveReason = packet[2];
    g_connections.connections[index].remove = 1;
}

// A connection stops or starts taking chat.
void HandleBlockMessages(int32_t index, const uint8_t* packet) {
    const Conn* conn = Sender(index);
    if (conn == nullptr) return;
    // This only shows the line; no blocking state is kept here.
    ShowNamed(packet[1] != 0 ? msg::BlockedMessages : msg::UnblockedMessages, PlayerNameForDisplay(conn->playerName));
}

} // namespace

uint32_t StorePacketSize(uint32_t type) {
    return type <= kMaxStorePacketType ? kCatalogue[type].size : 0;
}

// Decides by type, and for some types by subtype or session state, before it falls back on the
// catalogue's authority. It reads up to byte 3 and indexes the catalogue without a check, so type
// and size must have been verified first, as HandleStorePacket does.
bool StorePacketAllowed(int32_t index, const uint8_t* packet) {
    const uint32_t type = packet[0];
    switch (type) {
    case MPS_RACE_CONTROL: {
        const uint8_t subtype = packet[1];
        if (subtype == 8 || subtype == 10 || subtype == 11 || subtype == 12) return index == 0;
        // These subtypes name the player concerned in byte 2, not in byte 1, which holds the
        // subtype.
        if (subtype == 7 || subtype == 9 || subtype == 13) return FromPlayerOrHost(index, packet[2]);
        return true; // 0..6: the sender's own vote or replay speed
    }
    case MPS_GRID_EDIT:
        if (packet[1] == 2) return IsAdmin(index);
        if (packet[1] == 0 && IsAdmin(index)) return true;
        // A swap moves two players, so the sender must own both. A guest may exchange two of its
        // own, but not one of its own with another connection's; being an admin does not change
        // that, though the host may swap any two.
        return FromPlayerOrHost(index, packet[2]) && (packet[1] != 1 || FromPlayerOrHost(index, packet[3]));
    case MPS_QUAL_TIME:
    case MPS_RACE_LENGTH:
    case MPS_WIND:
        // Qualifying time, race length and wind are decided here and never reach the catalogue's
        // authority. An admin may change them at any time, others only before the race and when
        // the race flags let guests choose.
        if (IsAdmin(index)) return true;
        return g_sessionState == SESSION_STATE_IDLE &&
               (g_multiplayer.raceFlags & kRaceFlagGuestsChooseTrack) != 0;
    default:
        break;
    }
    switch (kCatalogue[type].authority) {
    case STORE_AUTH_HOST:
        return index == 0;
    case STORE_AUTH_ADMIN:
        return IsAdmin(index);
    case STORE_AUTH_PLAYER:
        return FromPlayerOrHost(index, packet[1]);
    case STORE_AUTH_OWN:
        return true;
    default:
        return false;
    }
}

void StoreRejectPacket(int32_t index, uint32_t type) {
    // A connection without a client has no link to act on, so the packet is only logged.
    if (FindClientForConn(index, nullptr) < 0) {
        LogF("Invalid (%u) - could not find connection", type);
        return;
    }
    RejectInvalidPacket(index, static_cast<int32_t>(type));
}

namespace {

// Null while nobody watches.
StorePacketWatcher g_storePacketWatcher = nullptr;

} // namespace

void HandleStorePacket(int32_t index, const uint8_t* packet, uint32_t size) {
    // An empty packet counts as type 0, so its first byte is never read.
    const uint32_t type = size > 0 ? packet[0] : 0;
    // The order matters: the size is proved before StorePacketAllowed reads into the packet. A
    // size of 0 from the catalogue covers types that are unlisted or past its end.
    if (type == 0 || StorePacketSize(type) == 0 || size != StorePacketSize(type) ||
        !StorePacketAllowed(index, packet)) {
        StoreRejectPacket(index, type);
        return;
    }
    // Null when the index is not in the table, which is why the cases below test it before use.
    Conn* sender = Sender(index);
    switch (type) {
    case MPS_PLAYER_JOIN:
        HandlePlayerJoin(packet);
        break;
    case MPS_RENAME:
        HandleRename(index, packet);
        break;
    case MPS_TRACK:
        HandleTrackPacket(packet);
        break;
    case MPS_GRID_EDIT:
        HandleGridEdit(index, packet);
        break;
    case MPS_FRAME_DELAY:
        // While a guest connects, a new frame delay is ignored, as are the position rate, the
        // allowed cars and the race flags further down. A byte of 150 is held to 100.
        if (!g_netFrames.guestConnecting) g_netFrames.minFrameDelay = std::min<uint32_t>(packet[1], 100);
        break;
    case MPS_LAG_REPORT:
        if (sender != nullptr) sender->reportedLag = packet[1];
        break;
    case MPS_READY:
        if (g_sessionState != SESSION_STATE_IDLE || sender == nullptr) break;
        sender->ready = packet[1] != 0;
        // The ready mark is kept even while a guest connects, but the race may not start until the
        // join is over.
        if (!g_netFrames.guestConnecting) TryStartRace();
        PostponeSyncCheck();
        break;
    case MPS_START_ORDER:
        HandleStartOrder(packet);
        break;
    case MPS_RACE_CONTROL:
        if (g_sessionState == SESSION_STATE_IDLE) {
            // With no race running, only subtype 0 has an effect; votes and the other controls are
            // dropped.
            if (packet[1] == 0) g_sessionKind = SESSION_NONE;
        } else {
            HandleRaceControl(index, packet);
        }
        break;
    case MPS_TO_PITS:
        HandleToPits(index);
        break;
    case MPS_NEW_USER:
        HandleNewUser(packet);
        break;
    case MPS_TRACK_LOADED:
        HandleTrackLoaded();
        break;
    case MPS_QUAL_TIME:
        PostponeSyncCheck();
        // Held to 60 minutes, so a byte of 75 gives 60, which also fits the race state's one-byte
        // copy.
        g_raceSetup.qualifyingMinutes = std::min<int32_t>(packet[1], 60);
        if (g_raceState != nullptr)
            g_raceState->qualifyMinutes = static_cast<uint8_t>(g_raceSetup.qualifyingMinutes);
        break;
    case MPS_RACE_LENGTH:
        PostponeSyncCheck();
        HandleRaceLength(packet);
        break;
    case MPS_WIND:
        PostponeSyncCheck();
        g_raceSetup.wind = std::min<int32_t>(packet[1], 2);
        if (g_raceState != nullptr) g_raceState->wind = static_cast<uint8_t>(g_raceSetup.wind);
        break;
    case MPS_SETUP_SENT: // the offer is to one connection: only its machine marks the sender
        if (sender != nullptr && packet[1] == g_connections.ownIndex) sender->sentSetup = 1;
        break;
    case MPS_POS_RATE:
        // Kept within 3 to 12: a byte of 1 gives 3 and one of 20 gives 12.
        if (!g_netFrames.guestConnecting) g_multiplayer.positionRate = std::clamp<uint32_t>(packet[1], 3, 12);
        break;
    case MPS_LAYOUT_OBJECT:
    case MPS_LAYOUT_CHUNK:
        PostponeSyncCheck();
        DispatchLayoutPacket(packet, size, index);
        break;
    case MPS_RACE_LAPS:
        HandleRaceLaps(packet);
        break;
    case MPS_CARS_ALLOWED:
    case MPS_RACE_FLAGS: {
        if (g_netFrames.guestConnecting) break;
        uint32_t value = 0;
        // Both types carry a 32-bit value in bytes 4 to 7, so they share this code and differ only
        // in where it goes.
        std::memcpy(&value, packet + 4, 4);
        (type == MPS_CARS_ALLOWED ? g_multiplayer.carsAllowed : g_multiplayer.raceFlags) = value;
        break;
    }
    case MPS_CONN_LEAVE:
        HandleConnLeave(packet);
        break;
    case MPS_MASTER_FLAGS:
        std::memcpy(&g_multiplayer.masterFlags, packet + 2, 2);
        break;
    case MPS_GAME_VOTES:
        HandleGameVotesPacket(packet);
        break;
    case MPS_NEW_GUEST:
        AddSystemLine(msg::NewGuestConnecting, kColourInfo);
        // Stays set until MPS_NEW_USER or MPS_CANCEL_JOIN clears it. Until then pit requests, race
        // starts and several settings are held back.
        g_netFrames.guestConnecting = true;
        PostponeSyncCheck();
        if (g_netTransport.started && g_netTransport.isHost && !g_multiplayer.replayPlaying) SendSessionInfo();
        break;
    case MPS_CANCEL_JOIN:
        AddSystemLine(msg::NewGuestFailed, kColourInfo);
        // The host also drops its join state, so that the failed join is not continued.
        if (g_netTransport.isHost) g_netTransport.joinState = JS_NONE;
        g_netFrames.guestConnecting = false;
        PostponeSyncCheck();
        break;
    case MPS_SYNC_CHECK:
        HandleSyncCheck(index, packet);
        break;
    case MPS_SYNC_REPLY:
        HandleSyncReply(index, packet);
        break;
    case MPS_TAKE_OVER:
        HandleTakeOver(index, packet);
        break;
    case MPS_BLOCK_MESSAGES:
        HandleBlockMessages(index, packet);
        break;
    default:
        // Types that the catalogue knows but no case above names belong to the race; size and
        // sender are already checked.
        HandleRaceStorePacket(index, packet);
        break;
    }
    // Called after the handler, so the watcher sees the state as the packet left it. Rejected
    // packets never get here, but accepted ones do even when their handler ignored them.
    if (g_storePacketWatcher != nullptr) g_storePacketWatcher(index, packet, size);
}

// There is room for one watcher: a new one replaces the last, and null turns watching off.
void SetStorePacketWatcher(StorePacketWatcher watcher) {
    g_storePacketWatcher = watcher;
}

} // namespace qv
