#include "race/race_control.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/settings.h"
#include "core/screen.h"
#include "core/string_helpers.h"
#include "net/connections.h"
#include "net/multiplayer_options.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/store_packets.h"
#include "net/payload_receive.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/wire_bytes.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/wind.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

const char* ConnName(int32_t index) {
    return index >= 0 && index < g_connections.count ? g_connections.connections[index].playerName : "";
}

void ShowPlayerLine(const char* format, const char* name) {
    char line[128];
    std::snprintf(line, sizeof line, format, name);
    AddSystemLine(line, kColourInfo);
}

bool IsHostMachine() {
    return g_connections.ownIndex == 0;
}

// Connections with at least one player in the race.
int32_t CountVoters() {
    int32_t voters = 0;
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (CountConnPlayers(i) > 0) ++voters;
    return voters;
}

void RefuseRestartVote(int32_t connectionIndex, int32_t numberedMessage) {
    const uint8_t packet[4] = {MPS_RACE_CONTROL, 8, 0, 0};
    AddStorePacket(packet, sizeof packet);
    // The refusal text goes to that guest as an immediate message once links exist.
    LogF("Restart vote of connection %d refused: %s", connectionIndex, GetNumberedText(numberedMessage));
}

void CheckRestartVote(int32_t connectionIndex) {
    if (!IsActiveHost() || connectionIndex == 0 || g_gameVotes.result != 0 || g_sessionKind != SESSION_RACE)
        return;
    if (g_raceState == nullptr || CountVoters() < 2) return;
    const RaceState& race = *g_raceState;
    if (race.resultCount == 0) {
        if (race.step - race.startLightSeconds * 100 < g_multiplayerOptions.restartMinSeconds * 100)
            RefuseRestartVote(connectionIndex, MSGNUM_TOO_EARLY_TO_RESTART);
        return;
    }
    if (race.step <
        static_cast<int32_t>(race.results[0].total) + g_multiplayerOptions.restartEndSeconds * 100) {
        RefuseRestartVote(connectionIndex, MSGNUM_TOO_EARLY_TO_RESTART);
        return;
    }
    int32_t racing = 0;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* car = race.players[i].car;
        if (car != nullptr && !car->race.finished && car->speed > 1.0f) ++racing;
    }
    if (racing >= 2) RefuseRestartVote(connectionIndex, MSGNUM_PEOPLE_STILL_RACING);
}

void RemovePlayerFromRace(uint8_t playerId, const char* format, const char* detail) {
    if (g_raceState == nullptr) return;
    const int32_t slot = g_raceState->FindSlotIndexById(playerId);
    if (slot < 0) return;
    char line[128];
    std::snprintf(line, sizeof line, format, g_raceState->players[slot].join.name.data(), detail, "");
    AddSystemLine(line, kColourInfo);
    g_raceState->RemovePlayer(slot);
}

void CarryOutVote(uint8_t result) {
    Unpause();
    if (result == 1) {
        g_sessionKind = SESSION_NONE;
        g_sessionState = SESSION_STATE_IDLE;
        if (g_gameSession != nullptr) g_gameSession->running = false;
        ClearGameVotes();
        return;
    }
    g_sessionKind = result == 2 ? SESSION_RACE : SESSION_QUALIFY;
    if (g_raceState != nullptr) g_raceState->started = 1;
    ClearGameVotes();
    if (g_gameSession != nullptr) StartRaceSession(*g_gameSession, false, 0, 0);
}

} // namespace

void SetConnectionVote(int32_t connectionIndex, uint8_t vote, const char* text) {
    if (g_netFrames.guestConnecting || connectionIndex < 0 || connectionIndex >= g_connections.count) return;
    Conn& conn = g_connections.connections[connectionIndex];
    conn.gameVote = conn.gameVote == vote ? 0 : vote;
    if (connectionIndex != g_connections.ownIndex) ShowPlayerLine(text, conn.playerName);
}

void HandleRaceControl(int32_t connectionIndex, const uint8_t* packet) {
    PostponeSyncCheck();
    switch (packet[1]) {
    case 0:
        SetConnectionVote(connectionIndex, 1, msg::VotedEndRace);
        break;
    case 1:
        SetConnectionVote(connectionIndex, 2, msg::VotedRestart);
        CheckRestartVote(connectionIndex);
        break;
    case 2:
        SetConnectionVote(connectionIndex, 3, msg::VotedQualify);
        break;
    case 7:
        RemovePlayerFromRace(packet[2], msg::JoinedSpectators, "");
        break;
    case 8:
        AddSystemLine(msg::VoteCancelled, kColourInfo);
        ClearGameVotes();
        break;
    case 9: {
        const char* format = msg::DidNotFinish;
        if (packet[3] == RACE_EXIT_SILENT)
            format = nullptr;
        else if (packet[3] == RACE_EXIT_WRONG_ROUTE)
            format = msg::WrongRoute;
        else if (packet[3] == RACE_EXIT_RESTRICTED_AREA)
            format = msg::RestrictedArea;
        else if (packet[3] == RACE_EXIT_FALSE_START)
            format = msg::FalseStartSpectate;
        if (format == nullptr) {
            if (g_raceState != nullptr) g_raceState->RemovePlayer(g_raceState->FindSlotIndexById(packet[2]));
        } else {
            RemovePlayerFromRace(packet[2], format, msg::FalseStart);
        }
        break;
    }
    case 10: {
        if (g_raceState == nullptr || g_gameSession == nullptr) break;
        const int32_t slot = g_raceState->FindSlotIndexById(packet[2]);
        if (slot < 0) break;
        ReturnCarToPits(*g_gameSession, slot);
        if (packet[3] != 0) ShowPlayerLine(msg::ReturnedToPits, g_raceState->players[slot].join.name.data());
        break;
    }
    case 11:
        if (g_raceState == nullptr || g_gameSession == nullptr) break;
        for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) ReturnCarToPits(*g_gameSession, slot);
        if (packet[3] != 0) AddSystemLine(msg::AllReturnedToPits, kColourInfo);
        break;
    case 12:
        if (g_raceState == nullptr) break;
        for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
            RacePlayer& player = g_raceState->players[i];
            if (player.car != nullptr && (packet[2] == 0 || player.join.playerId == packet[2]))
                player.car->race.raceControlMessage = {};
        }
        break;
    default:
        break; // 3, 4 ignored; 5, 6 (replay speed) come with the replays
    }
}

void UpdateGameVotes() {
    if (g_sessionState == SESSION_STATE_IDLE) return;
    const int32_t players = g_raceState != nullptr ? g_raceState->playerCount : 0;
    if (players == 0 && !g_netFrames.guestConnecting && g_connections.count <= 1) {
        g_gameVotes.result = 1;
        g_gameVotes.countdown = 0;
    }
    if (g_gameVotes.hold) return;
    if (g_gameVotes.result != 0) {
        if (--g_gameVotes.countdown <= 0) {
            const uint8_t result = g_gameVotes.result;
            g_gameVotes.result = 0;
            CarryOutVote(result);
            PostponeSyncCheck();
        }
        return;
    }
    const Conn* host = g_connections.count > 0 ? &g_connections.connections[0] : nullptr;
    if (players == 0) {
        if (host != nullptr && host->gameVote != 0 && IsHostMachine() && !g_gameVotes.broadcast) {
            uint8_t packet[52] = {MPS_GAME_VOTES, 1, host->gameVote, 4};
            AddStorePacket(packet, sizeof packet);
            SendStoreFrame();
            g_gameVotes.broadcast = true;
        }
        return;
    }
    uint8_t winner = host != nullptr ? host->gameVote : 0;
    if (winner == 0) {
        const int32_t voters = CountVoters();
        const int32_t needed = (voters + 1) / 2;
        for (uint8_t kind = 1; kind <= 3; ++kind) {
            int32_t votes = 0;
            for (int32_t i = 0; i < g_connections.count; ++i)
                if (CountConnPlayers(i) > 0 && g_connections.connections[i].gameVote == kind) ++votes;
            if (voters > 0 && votes >= needed) winner = kind;
        }
    }
    if (winner == 0) return;
    PostponeSyncCheck();
    int32_t countdown = 100;
    if (g_multiplayer.gameActive)
        countdown = g_connections.count < 2 ? 100 : 300;
    else if (winner == 1)
        countdown = 0;
    g_gameVotes.result = winner;
    g_gameVotes.countdown = countdown;
    if (countdown == 0) {
        g_gameVotes.result = 0;
        CarryOutVote(winner);
    }
}

void StartRaceWhenAllReady() {
    // A race under way is not started a second time over it.
    if (g_raceState == nullptr || g_raceState->playerCount == 0 || g_gameSession != nullptr) return;
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (CountConnPlayers(i) > 0 && !g_connections.connections[i].ready) return;
    const bool qualifying =
        g_raceSetup.qualifyingMinutes != 0 && g_raceSetup.raceLength != 0 && g_racePath.closedLap;
    g_sessionKind = qualifying ? SESSION_QUALIFY : SESSION_RACE;
    ClearReadyFlags();
    if (!g_racePath.worldLoaded) {
        g_sessionKind = SESSION_RACE;
        return;
    }
    RaceState& race = *g_raceState;
    race.qualifyMinutes = static_cast<uint8_t>(g_raceSetup.qualifyingMinutes);
    race.raceLength = static_cast<uint8_t>(g_raceSetup.raceLength);
    race.wind = static_cast<uint8_t>(g_raceSetup.wind);
    g_sessionState = SESSION_STATE_LIVE;
    CreateGameSession(g_currentScreen, GAME_SESSION_NORMAL, 0);
}

namespace {

bool RequestVote(uint8_t subtype) {
    if (g_raceState == nullptr) return false;
    const uint8_t packet[4] = {MPS_RACE_CONTROL, subtype, 0, 0};
    AddStorePacket(packet, sizeof packet);
    return true;
}

} // namespace

bool RequestEndRace() {
    return RequestVote(0);
}

bool RequestRestart() {
    return RequestVote(1);
}

bool RequestQualify() {
    return RequestVote(2);
}

void HandleJoinRequest(int32_t connectionIndex, const PlayerJoinInfo& request) {
    if (g_raceState == nullptr || !IsHostMachine()) return;
    PlayerJoinInfo join = request;
    join.name.back() = '\0';
    join.TerminateTexts();
    RaceState& race = *g_raceState;
    const bool fromHost = connectionIndex == 0;
    if (!fromHost && g_multiplayer.gameActive) {
        if (CountConnPlayers(connectionIndex) >= g_settings.carsPerGuest) return;
    }
    if (race.IsRaceFull()) {
        if (fromHost) AddSystemLine(GetNumberedText(MSGNUM_RACE_FULL), kColourInfo);
        return;
    }
    char name[25] = {};
    std::memcpy(name, join.name.data(), 24);
    if (race.FindPlayerByExactName(name) != nullptr) {
        if (fromHost) AddSystemLine(GetNumberedText(MSGNUM_NAME_USED), kColourInfo);
        return;
    }
    if (g_netFrames.guestConnecting && !fromHost) return;
    // The requester's index as the host knows it, never its claim.
    join.connectionIndex = static_cast<uint8_t>(connectionIndex);
    join.playerId = AllocatePlayerId();
    uint8_t packet[68] = {MPS_PLAYER_JOIN};
    std::memcpy(packet + 4, &join, sizeof join);
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
}

bool SendJoinRequest() {
    PlayerJoinInfo join;
    join.FillLocal();
    if (IsStoreTooFull(68)) {
        AddSystemLine(msg::AvoidingOverflow, kColourError);
        return false;
    }
    // The host runs its own request at once (SendImmediateToHost).
    HandleJoinRequest(g_connections.ownIndex, join);
    return true;
}

bool SendAddAiRequest(const char* aiName, int32_t number) {
    if (g_raceState == nullptr) return false;
    if (g_multiplayer.gameActive && CountConnPlayers(g_connections.ownIndex) >= g_settings.carsPerHost) {
        char line[64];
        std::snprintf(line, sizeof line, msg::MaxHostCars, g_settings.carsPerHost);
        AddSystemLine(line, kColourInfo);
        return false;
    }
    if (g_raceState->playerCount >= std::min(g_worldStartPlaces, kMaxRacePlayers)) {
        AddSystemLine(GetNumberedText(MSGNUM_RACE_FULL), kColourInfo);
        return false;
    }
    if (IsStoreTooFull(68)) {
        AddSystemLine(msg::AvoidingOverflow, kColourError);
        return false;
    }
    if (EqualsNoCase(aiName, ConnName(g_connections.ownIndex))) {
        AddSystemLine(GetNumberedText(MSGNUM_NAME_USED), kColourInfo);
        return false;
    }
    PlayerJoinInfo join;
    join.FillAi(aiName, number);
    HandleJoinRequest(g_connections.ownIndex, join);
    return true;
}

void SendPendingCarChange() {
    if (g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    for (int32_t i = 0; i < race.playerCount; ++i)
        if (race.players[i].carChangeSent) return;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        RacePlayer& player = race.players[i];
        if (player.join.connectionIndex != g_connections.ownIndex || player.hasChoice) continue;
        if (IsStoreTooFull(kCarInfoSize)) return;
        const char* car =
            player.carChoice.carName[0] != '\0' ? player.carChoice.carName.data() : g_settings.selectedCar;
        player.SendCarChange(car);
        return;
    }
}

void QueueRaceSeeds() {
    g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
    uint8_t packet[12] = {MPS_RACE_SEEDS, 0};
    PutU16(packet + 2, static_cast<uint16_t>(g_gameClock.seed));
    // Every machine takes the wind from here; a race without wind sends still air.
    if (g_raceState != nullptr && g_raceState->wind != kWindSettingNone) {
        float strength = 0, direction = 0;
        PickRandomWind(g_raceState->wind, strength, direction);
        PutU32(packet + 4, std::bit_cast<uint32_t>(strength));
        PutU32(packet + 8, std::bit_cast<uint32_t>(direction));
    }
    AddRecordedStorePacket(packet, sizeof packet);
}

void ProcessDueStoreFrames() {
    while (g_netFrames.processedFrame + g_netFrames.minFrameDelay < g_netFrames.sendFrame &&
           CanAdvanceGameFrame()) {
        ProcessStoreFrame();
        UpdateGameVotes();
        SendLagReport();
    }
    UpdateStoreLag();
}

void RunIdleFrameClock(uint32_t gameMilliseconds) {
    SetNetFrameNumber(gameMilliseconds);
    PollMultiplayer(g_storeBlock.sendNow);
    g_storeBlock.sendNow = false;
    ProcessDueStoreFrames();
    SendPendingCarChange();
}

void PenaliseObjectHit(const FixedVec3& position, float radius) {
    if (g_raceState == nullptr || !std::isfinite(radius)) return;
    RaceState& race = *g_raceState;
    int32_t nearest = -1;
    double best = 0;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* car = race.players[i].car;
        if (car == nullptr) continue;
        const double dx = (car->position.x - static_cast<double>(position.x)) / 65536.0;
        const double dy = (car->position.y - static_cast<double>(position.y)) / 65536.0;
        const double dz = (car->position.z - static_cast<double>(position.z)) / 65536.0;
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance >= radius + car->radius) continue;
        if (nearest < 0 || distance < best) nearest = i, best = distance;
    }
    if (nearest < 0 || race.players[nearest].join.kind != PLAYER_LOCAL_HUMAN || g_multiplayer.replayPlaying)
        return;
    const uint8_t packet[4] = {MPS_TIME_PENALTY, race.players[nearest].join.playerId, 2, 0};
    AddStorePacket(packet, sizeof packet);
}

} // namespace qv
