/*
 * Turns requests of the driver and the host into packets, and carries out race decisions when
 * packets are handled. Request functions check whether an action is possible and then queue a
 * packet or ask the host; HandleRaceControl applies race control packets to the votes, players and
 * cars. Votes sit on the connections, and UpdateGameVotes, run after each processed store frame,
 * turns them into one result with a countdown that ends or restarts the session. The host alone
 * answers join requests and builds the start order. Most functions share the global race, session
 * and connection state.
 */
#include "race/race_control.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/kick_votes.h"
#include "net/master_reports.h"
#include "net/messages.h"
#include "net/multiplayer_options.h"
#include "net/multiplayer_state.h"
#include "net/payload_receive.h"
#include "net/player_ids.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/wire_bytes.h"
#include "race/car_race_fields.h"
#include "race/driver_profile.h"
#include "race/lessons/lesson_state.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_report_listener.h"
#include "race/race_rules.h"
#include "race/race_setup_actions.h"
#include "race/race_setup_listener.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "race/replay_control.h"
#include "race/slot_drivers.h"
#include "vehicle/car_object.h"
#include "world/interface_sound_listener.h"
#include "world/layout.h"
#include "world/wind.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// An index outside the list gives an empty string, so the result can be compared or printed
// without a check.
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
    // The refusal is the general cancel, subtype 8, the same one CancelVoteOnHost sends. It is
    // therefore handled as a cancelled vote and not as an answer to one connection.
    const uint8_t packet[4] = {MPS_RACE_CONTROL, 8, 0, 0};
    AddStorePacket(packet, sizeof packet);
    // The refusal text goes to that guest as an immediate message once links exist.
    LogF("Restart vote of connection %d refused: %s", connectionIndex, GetNumberedText(numberedMessage));
}

// Judges a guest's restart vote after it has been entered. The host's own vote (connection 0), a
// vote that has already passed and a race with fewer than two voting connections are let through.
void CheckRestartVote(int32_t connectionIndex) {
    if (!IsActiveHost() || connectionIndex == 0 || g_gameVotes.result != 0 || g_sessionKind != SESSION_RACE)
        return;
    if (g_raceState == nullptr || CountVoters() < 2) return;
    const RaceState& race = *g_raceState;
    if (race.resultCount == 0) {
        // While nobody has finished, time counts from the start lights: with 10 light seconds and
        // a minimum of 30, a restart is refused below step 4000.
        if (race.step - race.startLightSeconds * 100 < g_multiplayerOptions.restartMinSeconds * 100)
            RefuseRestartVote(connectionIndex, MSGNUM_TOO_EARLY_TO_RESTART);
        return;
    }
    // After the first result the wait counts from the winner's total: a total of 9000 and 20 end
    // seconds refuse a restart below step 11000.
    if (race.step <
        static_cast<int32_t>(race.results[0].total) + g_multiplayerOptions.restartEndSeconds * 100) {
        RefuseRestartVote(connectionIndex, MSGNUM_TOO_EARLY_TO_RESTART);
        return;
    }
    int32_t racing = 0;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* car = race.players[i].car;
        // Parked and finished cars do not hold up a restart; it takes two that are still moving.
        if (car != nullptr && !car->race.finished && car->speed > 1.0f) ++racing;
    }
    if (racing >= 2) RefuseRestartVote(connectionIndex, MSGNUM_PEOPLE_STILL_RACING);
}

void RemovePlayerFromRace(uint8_t playerId, const char* format, const char* detail) {
    if (g_raceState == nullptr) return;
    const int32_t slot = g_raceState->FindSlotIndexById(playerId);
    if (slot < 0) return;
    char line[128];
    // Formats with fewer placeholders ignore the surplus arguments, so one call serves texts with
    // and without a detail.
    std::snprintf(line, sizeof line, format, g_raceState->players[slot].join.name.data(), detail, "");
    AddSystemLine(line, kColourInfo);
    // The report and the line above need the slot's player, so both come before the removal.
    ReportSpectatorToMaster(g_raceState->players[slot]);
    g_raceState->RemovePlayer(slot);
}

// A restart ends a qualifying session: the master hears its places.
void ReportEndingQualifying(uint8_t vote) {
    if (vote == 2 && g_sessionKind == SESSION_QUALIFY && IsQualifyingEnabled()) ReportQualifyingResultsToMaster();
}

// Result 1 ends the session and stops the game; 2 starts a race and 3 qualifying within the
// existing game session. The votes are cleared before the new session starts, so none carries over
// into it.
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
    // Voting the same way twice withdraws the vote: 2 after 2 gives 0, while 3 after 2 gives 3.
    conn.gameVote = conn.gameVote == vote ? 0 : vote;
    GetRaceReportListener().VoteChanged(connectionIndex);
    if (connectionIndex != g_connections.ownIndex) ShowPlayerLine(text, conn.playerName);
}

// Byte 1 selects the action. Where a player is meant, byte 2 holds the player id, and byte 3 holds
// an exit reason or whether to show a line. Ids not found in the race are ignored.
void HandleRaceControl(int32_t connectionIndex, const uint8_t* packet) {
    PostponeSyncCheck();
    switch (packet[1]) {
    case 0:
        SetConnectionVote(connectionIndex, 1, msg::VotedEndRace);
        break;
    case 1:
        SetConnectionVote(connectionIndex, 2, msg::VotedRestart);
        // The vote is entered first, so a refusal cancels a vote that already counts.
        CheckRestartVote(connectionIndex);
        break;
    case 2:
        SetConnectionVote(connectionIndex, 3, msg::VotedQualify);
        break;
    case 7:
        RemovePlayerFromRace(packet[2], msg::JoinedSpectators, "");
        break;
    case 8:
        // Also the host's notice while it edits or sends a layout, once a
        // second: without a vote there is nothing to cancel or announce.
        if (AnyGameVote()) {
            AddSystemLine(msg::VoteCancelled, kColourInfo);
            GetRaceReportListener().VotesCancelled();
        }
        ClearGameVotes();
        break;
    case 9: {
        // Exit reasons not listed below get this text; a silent exit still removes the player, but
        // without a line.
        const char* format = msg::DidNotFinish;
        if (packet[3] == RACE_EXIT_SILENT)
            format = nullptr;
        else if (packet[3] == RACE_EXIT_WRONG_ROUTE)
            format = msg::WrongRoute;
        else if (packet[3] == RACE_EXIT_RESTRICTED_AREA)
            format = msg::RestrictedArea;
        else if (packet[3] == RACE_EXIT_FALSE_START)
            format = msg::FalseStartSpectate;
        // The sound comes before the removal below, after which the player could no longer be
        // looked up by id.
        if (g_raceState != nullptr) {
            // The own machine's drivers hear their own exit as an error.
            const RacePlayer* player = g_raceState->FindPlayerById(packet[2]);
            if (player != nullptr && player->car != nullptr)
                GetInterfaceSoundListener().Play(player->join.kind == PLAYER_LOCAL_HUMAN ||
                                                         player->join.kind == PLAYER_LOCAL_AI
                                                     ? SMP_ERROR
                                                     : SMP_SYS_MESSAGE);
        }
        if (format == nullptr) {
            const int32_t slot = g_raceState != nullptr ? g_raceState->FindSlotIndexById(packet[2]) : -1;
            if (slot >= 0) {
                ReportSpectatorToMaster(g_raceState->players[slot]);
                g_raceState->RemovePlayer(slot);
            }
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
    case RACE_CONTROL_RETIRE: {
        if (g_raceState == nullptr) break;
        const int32_t slot = g_raceState->FindSlotIndexById(packet[2]);
        if (slot < 0) break;
        RacePlayer& player = g_raceState->players[slot];
        // A car that has finished keeps its result and cannot be retired afterwards.
        if (player.car == nullptr || player.car->race.finished != 0) break;
        MarkRetired(*player.car, g_raceState->step);
        ShowPlayerLine(msg::DidNotFinish, player.join.name.data());
        break;
    }
    case 12:
        if (g_raceState == nullptr) break;
        for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
            RacePlayer& player = g_raceState->players[i];
            // Player id 0 clears the message on all cars; another id clears that player's alone.
            if (player.car != nullptr && (packet[2] == 0 || player.join.playerId == packet[2]))
                player.car->race.raceControlMessage = {};
        }
        break;
    case RACE_CONTROL_SLOWER_REPLAY:
    case RACE_CONTROL_FASTER_REPLAY:
        if (!IsReplayPlayback()) break;
        if (packet[1] == RACE_CONTROL_SLOWER_REPLAY)
            HalveReplaySpeed();
        else
            DoubleReplaySpeed();
        break;
    default:
        break; // 3, 4 ignored
    }
}

// Works through the cases in order: an abandoned game, a countdown under way, a grid without
// players, then the count of votes. ProcessDueStoreFrames calls it once per processed frame, so
// the countdown is measured in frames.
void UpdateGameVotes() {
    if (g_sessionState == SESSION_STATE_IDLE) return;
    const int32_t players = g_raceState != nullptr ? g_raceState->playerCount : 0;
    // With no players and no other connection there is nobody left to vote. Ending is set with a
    // countdown of 0, which the block below carries out in this same call unless votes are on
    // hold.
    if (players == 0 && !g_netFrames.guestConnecting && g_connections.count <= 1) {
        g_gameVotes.result = 1;
        g_gameVotes.countdown = 0;
    }
    if (g_gameVotes.hold) return;
    if (g_gameVotes.result != 0) {
        if (--g_gameVotes.countdown <= 0) {
            const uint8_t result = g_gameVotes.result;
            // Cleared before the result is carried out, so the session that starts does not find a
            // vote still pending.
            g_gameVotes.result = 0;
            CarryOutVote(result);
            PostponeSyncCheck();
        }
        return;
    }
    const Conn* host = g_connections.count > 0 ? &g_connections.connections[0] : nullptr;
    if (players == 0) {
        // With guests connected but nobody in the race, the host's vote decides by itself. The
        // broadcast flag keeps the packet from going out again on every following frame.
        if (host != nullptr && host->gameVote != 0 && IsHostMachine() && !g_gameVotes.broadcast) {
            uint8_t packet[52] = {MPS_GAME_VOTES, 1, host->gameVote, 4};
            AddStorePacket(packet, sizeof packet);
            SendStoreFrame();
            g_gameVotes.broadcast = true;
            ReportEndingQualifying(host->gameVote);
        }
        return;
    }
    // The host's vote wins at once, without a majority.
    uint8_t winner = host != nullptr ? host->gameVote : 0;
    if (winner == 0) {
        const int32_t voters = CountVoters();
        // Half the voters rounded up: 4 voters need 2 votes and 5 need 3.
        const int32_t needed = (voters + 1) / 2;
        for (uint8_t kind = 1; kind <= 3; ++kind) {
            int32_t votes = 0;
            for (int32_t i = 0; i < g_connections.count; ++i)
                if (CountConnPlayers(i) > 0 && g_connections.connections[i].gameVote == kind) ++votes;
            // The loop does not stop at a winner, so on a tie the higher kind stands: with 4
            // voters, 2 for restart and 2 for qualifying give qualifying. Without voters `needed`
            // is 0, and the first test keeps zero votes from winning.
            if (voters > 0 && votes >= needed) winner = kind;
        }
    }
    if (winner == 0) return;
    PostponeSyncCheck();
    if (winner == 2 || winner == 3) {
        // Every AI driver of this machine plans its fuel for the coming session.
        RaceState& race = *g_raceState;
        for (int32_t slot = 0; slot < race.playerCount; ++slot) {
            RacePlayer& player = race.players[static_cast<size_t>(slot)];
            // AI drivers of other connections are left to their own machines.
            if (player.ai != nullptr && player.join.connectionIndex == g_connections.ownIndex)
                player.ai->ReportStartFuel(slot, winner == 3);
        }
    }
    // A multiplayer game with guests waits 300 frames and other cases 100, except that ending a
    // game outside multiplayer happens at once.
    int32_t countdown = 100;
    if (g_multiplayer.gameActive)
        countdown = g_connections.count < 2 ? 100 : 300;
    else if (winner == 1)
        countdown = 0;
    g_gameVotes.result = winner;
    g_gameVotes.countdown = countdown;
    GetRaceReportListener().VotePassed(winner);
    ReportEndingQualifying(winner);
    // A zero countdown is carried out here and does not wait for the countdown branch of the next
    // call.
    if (countdown == 0) {
        g_gameVotes.result = 0;
        CarryOutVote(winner);
    }
}

// Starts the session once every connection with a player in the race is ready; connections that
// only watch do not hold it up. The ready flags are cleared as soon as the start is decided.
void TryStartRace() {
    // A race under way is not started a second time over it.
    if (g_raceState == nullptr || g_raceState->playerCount == 0 || g_gameSession != nullptr) return;
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (CountConnPlayers(i) > 0 && !g_connections.connections[i].ready) return;
    // Qualifying needs minutes set, a race length and a closed lap; if one is missing, the session
    // is a race.
    const bool qualifying =
        g_raceSetup.qualifyingMinutes != 0 && g_raceSetup.raceLength != 0 && g_racePath.closedLap;
    g_sessionKind = qualifying ? SESSION_QUALIFY : SESSION_RACE;
    ClearReadyFlags();
    // Without a loaded world the kind falls back to a race and no session is created.
    if (!g_racePath.worldLoaded) {
        g_sessionKind = SESSION_RACE;
        return;
    }
    GoLiveWithRaceSetup(0);
}

// Copies the chosen setup into the race state before the session is created, so that the session
// starts from these values. g_raceState must exist. The listener hears of the start before it is
// asked for a screen, and the current screen serves if it has none.
void GoLiveWithRaceSetup(int32_t joinInProgress) {
    RaceState& race = *g_raceState;
    race.qualifyMinutes = static_cast<uint8_t>(g_raceSetup.qualifyingMinutes);
    race.raceLength = static_cast<uint8_t>(g_raceSetup.raceLength);
    race.wind = static_cast<uint8_t>(g_raceSetup.wind);
    race.hotLapMode = g_raceSetup.hotLapping != 0 ? 1 : 0;
    CopyStringPadded(race.trackName.data(), g_settings.mapName, race.trackName.size());
    RaceSetupListener& setup = GetRaceSetupListener();
    setup.RaceStarting();
    Screen* screen = setup.RaceScreen();
    g_sessionState = SESSION_STATE_LIVE;
    CreateGameSession(screen != nullptr ? screen : g_currentScreen, GAME_SESSION_NORMAL, joinInProgress);
}

namespace {

constexpr uint32_t kGuestRequestGapMs = 4000;  // a guest's end, restart and qualify requests
constexpr uint32_t kHostActionGuardMs = 1000;  // guarded key requests
constexpr int32_t kStartBlockRadius = 0x60000; // 6 m, 16.16
constexpr int32_t kJoinWaitSteps = 1200;

// Remembers an action held back while a guest connects, and when requests were last let through.
// The two `any` flags mark the times as real: without them a guest's first request at 500 ms would
// look like one made 500 ms after another and be refused.
struct HostActionState {
    int32_t pending = HOST_ACTION_NONE;
    uint32_t lastAcceptedMs = 0;
    bool anyAccepted = false;
    uint32_t lastGuestRequestMs = 0;
    bool anyGuestRequest = false;
};
HostActionState g_hostActions;

bool IsGuestMachine() {
    return g_multiplayer.gameActive && !IsHostMachine();
}

// A guest's requests share one timestamp: one per 4000 ms of game time.
bool GuestMayRequest() {
    // The host and single player are not limited, and their requests leave the shared time
    // untouched.
    if (!IsGuestMachine()) return true;
    HostActionState& h = g_hostActions;
    if (h.anyGuestRequest && g_gameClock.gameMs - h.lastGuestRequestMs < kGuestRequestGapMs) return false;
    h.anyGuestRequest = true;
    h.lastGuestRequestMs = g_gameClock.gameMs;
    return true;
}

// Queued without being recorded, unlike the moves out of the race below.
void QueueRaceControl(uint8_t subtype, uint8_t playerId) {
    const uint8_t packet[4] = {MPS_RACE_CONTROL, subtype, playerId, 0};
    AddStorePacket(packet, sizeof packet);
}

// The driver's own moves out of the race are made between steps by the
// interface: a replay holds them, since playback has no interface to make
// them again.
void QueueToPits() {
    const uint8_t packet[4] = {MPS_TO_PITS, 0, 0, 0};
    AddRecordedStorePacket(packet, sizeof packet);
}

void QueueToSpectators(uint8_t playerId) {
    const uint8_t packet[4] = {MPS_RACE_CONTROL, 7, playerId, 0};
    AddRecordedStorePacket(packet, sizeof packet);
}

// Subtypes 0, 1 and 2 become votes 1, 2 and 3 in HandleRaceControl. False means that a guest asked
// too soon and nothing was queued.
bool RequestVote(uint8_t subtype) {
    if (!GuestMayRequest()) return false;
    QueueRaceControl(subtype, 0);
    return true;
}

void ShowCantQualify(const char* reason) {
    ShowPlayerLine(msg::CantQualify, reason);
}

bool InReplayPlayback() {
    return g_multiplayer.replayPlaying || g_sessionState == SESSION_STATE_REPLAY;
}

} // namespace

// Set when a layout restart has first sent the own driver to the spectators; a new attempt to join
// or a reset drops it.
bool g_restartAfterSpectate = false;
char g_raceControlMessage[64] = {};

void SendSpectate(uint8_t playerId) {
    // On the grid a player is taken off by a grid edit; in a running session the same wish goes
    // out as race control subtype 9.
    const bool onGrid = g_sessionState == SESSION_STATE_IDLE;
    const uint8_t packet[4] = {onGrid ? MPS_GRID_EDIT : MPS_RACE_CONTROL, static_cast<uint8_t>(onGrid ? 0 : 9),
                               playerId, 0};
    AddRecordedStorePacket(packet, sizeof packet);
}

void SendRaceControlMessage(uint8_t playerId) {
    // An empty text means clearing, so it goes out as the clear packet.
    if (g_raceControlMessage[0] == '\0') return ClearRaceControlMessage(playerId);
    uint8_t packet[68] = {MPS_RC_MESSAGE, playerId};
    // 63 bytes from byte 4 end at byte 66, so byte 67 keeps its zero and the text is terminated
    // even when the buffer is full.
    std::memcpy(packet + 4, g_raceControlMessage, 63);
    AddRecordedStorePacket(packet, sizeof packet);
}

// Player id 0 clears the message for all cars.
void ClearRaceControlMessage(uint8_t playerId) {
    const uint8_t packet[4] = {MPS_RACE_CONTROL, 12, playerId, 0};
    AddRecordedStorePacket(packet, sizeof packet);
}

void SendPenalty(uint8_t playerId, uint8_t kind) {
    const uint8_t packet[4] = {MPS_PENALTY, playerId, kind, 1};
    AddRecordedStorePacket(packet, sizeof packet);
}

// True means refused: the user has been told which action must wait, and the caller stops.
bool RefuseWhileGuestConnecting(const char* action) {
    if (!g_netFrames.guestConnecting) return false;
    ShowPlayerLine(msg::CantGuestConnecting, action);
    return true;
}

bool RequestEndRace() {
    if (g_raceState == nullptr) return false;
    // During playback there is nobody to vote, so the request leaves the game directly.
    if (InReplayPlayback()) {
        RequestGameExit();
        return true;
    }
    return RequestVote(0);
}

bool RequestRestart() {
    if (g_raceState == nullptr) return false;
    // A layout run restarts from its start position: the own driver leaves the race first.
    if (g_sessionState != SESSION_STATE_IDLE && g_racePath.layoutStart && g_raceState->playerCount > 1) {
        if (RefuseWhileGuestConnecting(msg::ActionStartRace)) return false;
        if (const RacePlayer* own = g_raceState->FindLocalHuman()) {
            QueueToSpectators(own->join.playerId);
            g_restartAfterSpectate = true;
        }
        return true;
    }
    return RequestVote(1);
}

// The checks run from the track to the race length to the general setting, so the user is shown
// the most specific reason.
bool RequestQualify() {
    if (g_raceState == nullptr) return false;
    if (g_racePath.layoutStart) {
        ShowCantQualify(msg::QualifyAutocross);
        return false;
    }
    if (g_raceState->raceLength == 0) {
        ShowCantQualify(msg::QualifyPractice);
        return false;
    }
    if (!IsQualifyingEnabled()) {
        ShowCantQualify(msg::QualifyNotEnabled);
        return false;
    }
    return RequestVote(2);
}

bool IsQualifyingEnabled() {
    return g_raceSetup.qualifyingMinutes != 0 && g_raceSetup.raceLength != 0 && g_racePath.closedLap;
}

// A passed vote in its countdown comes before a kick vote. Votes that are still being gathered are
// not cancelled here and give false.
bool CancelVoteOnHost() {
    if (!IsActiveHost()) return false;
    if (g_gameVotes.result != 0) {
        QueueRaceControl(8, 0);
        return true;
    }
    if (g_kickVote.kind == KICK_VOTE_NONE) return false;
    CancelKickVote();
    return true;
}

bool RequestSpectate() {
    if (RefuseWhileGuestConnecting(msg::ActionSpectate)) return false;
    const RacePlayer* own = g_raceState != nullptr ? g_raceState->FindLocalHuman() : nullptr;
    if (own == nullptr) return false;
    QueueToSpectators(own->join.playerId);
    return true;
}

bool RequestPits() {
    if (RefuseWhileGuestConnecting(msg::ActionEnterPits)) return false;
    // With no own driver or car in the race, the pits packet still goes out below.
    const RacePlayer* own = g_raceState != nullptr ? g_raceState->FindLocalHuman() : nullptr;
    // A car that is not the driver's own choice (another plate) leaves the race instead.
    if (own != nullptr && own->car != nullptr &&
        std::memcmp(own->join.plate.data(), g_driverProfile.plate.data(), own->join.plate.size()) != 0)
        QueueToSpectators(own->join.playerId);
    else
        QueueToPits();
    return true;
}

bool IsSelectedCarAllowed() {
    // A host without a window drives no car; a guest without one may (a test's driver).
    const int32_t model = CarIndexForName(g_settings.selectedCar);
    const bool mayDrive = g_hostLevel == HOST_LEVEL_ORDINARY || !g_multiplayer.hosting;
    // Each car model has one bit: model 5 is allowed when carsAllowed has 0x20 set. The bound of
    // 32 keeps the shift inside the mask.
    if (mayDrive && model >= 0 && model < 32 && (g_multiplayer.carsAllowed >> model & 1) != 0)
        return true;
    // Refusing also clears the selection, and TryJoinRace relies on that to send the driver to the
    // pits.
    g_settings.selectedCar[0] = '\0';
    return false;
}

// Applies to layout starts alone and ignores height. A car exactly 6 m away does not block.
bool IsStartBlocked() {
    if (g_raceState == nullptr || !g_racePath.layoutStart) return false;
    const FixedVec3& start = g_layout.markers.startPosition;
    for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
        const CarObject* car = g_raceState->players[i].car;
        if (car == nullptr) continue;
        // Widened to 64 bits before squaring: the radius alone is 393216, and its square is far
        // beyond 32 bits.
        const int64_t dx = int64_t{car->position.x} - start.x, dy = int64_t{car->position.y} - start.y;
        if (dx * dx + dy * dy < int64_t{kStartBlockRadius} * kStartBlockRadius) return true;
    }
    return false;
}

int32_t JoinWaitSecondsLeft() {
    if (g_gameSession == nullptr || g_world == nullptr || g_raceState == nullptr) return 0;
    if (g_world->startLightPhase != kStartLightGreen || g_racePath.layoutStart || !IsLengthLimitedRace() ||
        g_sessionState != SESSION_STATE_LIVE || InReplayPlayback())
        return 0;
    const int32_t steps = g_raceState->step - g_raceState->startLightSeconds * 100;
    // Counts 12 seconds down from the green light: 0 steps after it give 12, 150 give 11 and 1199
    // give 1. From 1200 steps on, or before the start, the answer is 0.
    return steps >= 0 && steps < kJoinWaitSteps ? 12 - steps / 100 : 0;
}

// `out` is written only when there is a wait to show; on false it keeps its old content.
bool FormatJoinWaitText(const char* text, char* out, size_t size) {
    const int32_t seconds = JoinWaitSecondsLeft();
    if (seconds <= 0) return false;
    std::snprintf(out, size, msg::JoinWait, text, seconds);
    return true;
}

// Runs the local checks in order, showing a reason for most refusals, before the host is asked.
// HandleJoinRequest judges the request again on the host, so passing here does not promise a
// place.
bool TryJoinRace() {
    g_restartAfterSpectate = false;
    if (g_raceState == nullptr) return false;
    if (g_raceState->FindLocalHuman() != nullptr) {
        AddSystemLine(msg::DriverAlreadyInRace, kColourInfo);
        return false;
    }
    // Called for its effect: a car that is not allowed is deselected, and the next line then goes
    // to the pits without asking to join.
    IsSelectedCarAllowed();
    if (g_settings.selectedCar[0] == '\0') return RequestPits();
    if (IsStartBlocked()) {
        AddSystemLine(msg::StartBlocked, kColourInfo);
        return false;
    }
    if (RefuseWhileGuestConnecting(msg::ActionJoin)) return false;
    if (g_falseStartFlag) {
        AddSystemLine(msg::FalseStart, kColourInfo);
        return false;
    }
    if (g_raceState->IsRaceFull()) {
        AddSystemLine(GetNumberedText(MSGNUM_RACE_FULL), kColourInfo);
        return false;
    }
    if (JoinWaitSecondsLeft() > 0) return false; // the join button shows the wait
    return SendJoinRequest();
}

// Single entry for the host-level actions. While a guest connects the action is stored, a later
// one replacing it, and true is returned; RunPendingHostAction makes it good afterwards.
bool RequestHostAction(int32_t action, bool guarded) {
    HostActionState& h = g_hostActions;
    const uint32_t now = g_gameClock.gameMs;
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFF00 to 0x100 is 512 ms,
    // which is still inside the guard.
    if (guarded && h.anyAccepted && now - h.lastAcceptedMs < kHostActionGuardMs) return false;
    h.anyAccepted = true;
    // Stamped before the action runs, so one that is then refused still starts the 1000 ms guard.
    h.lastAcceptedMs = now;
    if (g_netFrames.guestConnecting) {
        h.pending = action;
        return true;
    }
    // Cleared before the action runs, so a stored action is not run a second time.
    h.pending = HOST_ACTION_NONE;
    switch (action) {
    case HOST_ACTION_JOIN:
        return TryJoinRace();
    case HOST_ACTION_PITS:
        return RequestPits();
    case HOST_ACTION_SPECTATE:
        return RequestSpectate();
    case HOST_ACTION_RESTART:
        return RequestRestart();
    case HOST_ACTION_QUALIFY:
        return RequestQualify();
    case HOST_ACTION_END_RACE:
        return RequestEndRace();
    default:
        return false;
    }
}

bool RequestRaceAction(int32_t action) {
    // A training lesson ends its attempt instead.
    if (g_lessonState == LESSON_STATE_RUNNING && g_gameSession != nullptr) {
        EndLessonAttempt(*g_gameSession);
        return true;
    }
    const Conn* own = OwnConn();
    const bool hasDriver = g_raceState != nullptr && own != nullptr && FindConnectionPlayer(*own) != nullptr;
    // The host may ask without a driver in the race; another machine needs one of its own there.
    if (!IsHostMachine() && !hasDriver) {
        AddSystemLine(msg::NoVoteNoLocalDrivers, kColourInfo);
        return false;
    }
    return RequestHostAction(action, true);
}

bool HostActionPending() {
    return g_hostActions.pending != HOST_ACTION_NONE;
}

int32_t PendingHostAction() {
    return g_hostActions.pending;
}

void RunPendingHostAction() {
    // Unguarded, because the action was accepted when it was stored and the guard could drop it
    // now.
    if (HostActionPending() && !g_netFrames.guestConnecting) RequestHostAction(g_hostActions.pending, false);
}

// Forgets the request times too, so the first request afterwards is not held back by an old one.
void ResetHostActions() {
    g_hostActions = {};
    g_restartAfterSpectate = false;
}

namespace {

// A refusal of a join: shown here for the host's own request, sent to a guest.
void RefuseJoin(int32_t index, int32_t number) {
    ReportNumberedToUser(number, index);
}

// A running race that does not take late drivers: mid-race joins are off,
// no results yet, and more than one car on the track.
bool MidRaceJoinRefused(const RaceState& race) {
    // The flag allows late joins when set, so the refusal applies when it is missing.
    if ((g_multiplayer.raceFlags & kRaceFlagMidRaceJoin) != 0 || g_sessionState != SESSION_STATE_LIVE ||
        race.resultCount != 0 || !g_racePath.worldLoaded)
        return false;
    int32_t withCars = 0;
    for (int32_t i = 0; i < race.playerCount; ++i) withCars += race.players[static_cast<size_t>(i)].car != nullptr;
    // A single car on the track does not keep others out.
    return withCars > 1;
}

// Another player of the race has the name (colour codes and case aside); a
// connection's own human may ask again with new controls.
bool JoinNameTaken(const RaceState& race, const PlayerJoinInfo& join) {
    const bool human = join.kind == PLAYER_LOCAL_HUMAN;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const PlayerJoinInfo& other = race.players[static_cast<size_t>(i)].join;
        const bool otherHuman = other.kind == PLAYER_LOCAL_HUMAN || other.kind == PLAYER_REMOTE_HUMAN;
        // Skipping the connection's own human lets that driver ask again under the same name.
        if (human && otherHuman && other.connectionIndex == join.connectionIndex) continue;
        // One byte longer than the copied 24, so a name that fills its whole field is still
        // terminated.
        char a[25] = {}, b[25] = {};
        std::memcpy(a, other.name.data(), 24);
        std::memcpy(b, join.name.data(), 24);
        if (IsNameMatch(a, b)) return true;
    }
    return false;
}

} // namespace

// The host's answer to a request. It works on a copy, replaces what the sender may not decide,
// runs the checks and then queues the accepted record as a join packet. Refusals go back to the
// connection that asked.
void HandleJoinRequest(int32_t connectionIndex, const PlayerJoinInfo& request) {
    if (g_raceState == nullptr || !IsHostMachine() || connectionIndex < 0 || connectionIndex >= g_connections.count)
        return;
    RaceState& race = *g_raceState;
    PlayerJoinInfo join = request;
    join.TerminateTexts();
    // A human or an AI of the sender's, in the slot the host knows it by, never its claim.
    join.kind = join.kind == PLAYER_LOCAL_AI || join.kind == PLAYER_REMOTE_AI ? PLAYER_LOCAL_AI : PLAYER_LOCAL_HUMAN;
    join.connectionIndex = static_cast<uint8_t>(connectionIndex);
    if (!IsPeerNameValid(join.name.data())) return RefuseJoin(connectionIndex, MSGNUM_USER_NAME_INVALID);
    const bool fromHost = connectionIndex == 0;
    if (g_multiplayer.gameActive) {
        if (IsTrackChangeBusy()) {
            if (fromHost) return static_cast<void>(AddSystemLine(msg::LoadingTrack, kColourInfo));
            return RefuseJoin(connectionIndex, MSGNUM_HOST_LOADING);
        }
        if (MidRaceJoinRefused(race)) return RefuseJoin(connectionIndex, MSGNUM_NO_MID_RACE_JOIN);
        // Guests are held to their car limit here; the host's own limit is checked in HostCarsFull
        // before its request is sent.
        if (!fromHost && CountConnPlayers(connectionIndex) >= g_settings.carsPerGuest) {
            char line[64];
            std::snprintf(line, sizeof line, msg::MaxGuestCars, g_settings.carsPerGuest);
            return ReportToUser(line, connectionIndex);
        }
        if (race.playerCount >= g_settings.carsInRace || (fromHost && race.IsRaceFull()))
            return RefuseJoin(connectionIndex, MSGNUM_RACE_FULL);
    } else if (race.IsRaceFull()) {
        return RefuseJoin(connectionIndex, MSGNUM_RACE_FULL);
    }
    if (JoinNameTaken(race, join)) return RefuseJoin(connectionIndex, MSGNUM_NAME_USED);
    if (g_netFrames.guestConnecting && g_multiplayer.gameActive) return; // asked again later
    // Allocated after the last check, so a refused request uses up no id.
    join.playerId = AllocatePlayerId();
    uint8_t packet[68] = {MPS_PLAYER_JOIN};
    std::memcpy(packet + 4, &join, sizeof join);
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
}

namespace {

bool SendJoinPacket(const PlayerJoinInfo& join) {
    // The request goes straight to the host and not through the store, but an accepted join
    // becomes a 68-byte store packet, so a store without that room stops it here.
    if (IsStoreTooFull(68)) {
        AddSystemLine(msg::AvoidingOverflow, kColourError);
        return false;
    }
    uint8_t packet[68] = {MPI_JOIN_REQUEST};
    std::memcpy(packet + 4, &join, sizeof join);
    SendImmediateToHost(packet, sizeof packet);
    return true;
}

// A host's own drivers stay within "Cars Per Host ".
bool HostCarsFull() {
    // On a guest this is false, since the host applies the guest limit when the request arrives.
    if (!g_multiplayer.gameActive || !IsHostMachine() || CountConnPlayers(g_connections.ownIndex) < g_settings.carsPerHost)
        return false;
    char line[64];
    std::snprintf(line, sizeof line, msg::MaxHostCars, g_settings.carsPerHost);
    AddSystemLine(line, kColourInfo);
    return true;
}

} // namespace

bool SendJoinRequest() {
    if (g_raceState == nullptr || HostCarsFull()) return false;
    // The track's start places and the program's own maximum both limit the field, and the smaller
    // one counts.
    if (g_raceState->playerCount >= std::min(g_worldStartPlaces, kMaxRacePlayers)) {
        AddSystemLine(GetNumberedText(MSGNUM_RACE_FULL), kColourInfo);
        return false;
    }
    PlayerJoinInfo join;
    join.FillLocal();
    return SendJoinPacket(join);
}

bool SendAddAiRequest(const char* aiName, int32_t number, const char* carName) {
    if (g_raceState == nullptr || HostCarsFull()) return false;
    if (g_raceState->playerCount >= std::min(g_worldStartPlaces, kMaxRacePlayers)) {
        AddSystemLine(GetNumberedText(MSGNUM_RACE_FULL), kColourInfo);
        return false;
    }
    // The host compares names with players in the race only, so an AI named like this machine's
    // user would slip through while that user is not driving.
    if (IsNameMatch(aiName, ConnName(g_connections.ownIndex))) {
        AddSystemLine(GetNumberedText(MSGNUM_NAME_USED), kColourInfo);
        return false;
    }
    PlayerJoinInfo join;
    join.FillAi(aiName, number, carName);
    return SendJoinPacket(join);
}

uint16_t ComputeControlFlags(const RacePlayer& player) {
    // The gearbox of the car being driven counts; the selected car stands in until there is one.
    const int32_t gearbox =
        player.car != nullptr ? player.car->gearboxType : CarGearboxKind(g_settings.selectedCar);
    return ComputePlayerFlags(gearbox) & kPlayerControlFlagMask;
}

void SetPlayerControlFlags(RacePlayer& player) {
    // Only the control bits are replaced; flag bits outside the mask keep their values.
    player.join.flags =
        static_cast<uint16_t>((player.join.flags & ~kPlayerControlFlagMask) | ComputeControlFlags(player));
}

// Sends only when the computed flags differ from the player's record. The record is not changed
// here, so the difference remains until it is updated elsewhere. The low byte goes first: 0x0123
// is sent as 0x23, 0x01.
void SendCarFlags(const RacePlayer& player) {
    const uint16_t flags = ComputeControlFlags(player);
    if ((player.join.flags & kPlayerControlFlagMask) == flags) return;
    const uint8_t packet[4] = {MPS_CAR_FLAGS, player.join.playerId, static_cast<uint8_t>(flags & 0xFF),
                               static_cast<uint8_t>(flags >> 8)};
    AddRecordedStorePacket(packet, sizeof packet);
}

void SendLocalCarFlags() {
    if (const RacePlayer* player = g_raceState != nullptr ? g_raceState->FindLocalHuman() : nullptr)
        SendCarFlags(*player);
}

bool IsNameUsedByConn(const char* name, int32_t skippedIndex) {
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (i != skippedIndex && IsNameMatch(name, g_connections.connections[i].playerName)) return true;
    return false;
}

// Takes a snapshot to compare with a later one. The plate follows the name in one block, so
// SendDriverChanges can compare both at once and copy them into the rename packet unchanged.
DriverIdentity DriverIdentity::Current() {
    DriverIdentity identity;
    CopyStringPadded(identity.namePlate, g_settings.plyName, kPlayerNameSize);
    std::memcpy(identity.namePlate + kPlayerNameSize, g_driverProfile.plate.data(),
                g_driverProfile.plate.size());
    identity.body = static_cast<uint8_t>(g_driverProfile.profileValue);
    identity.swapSide = g_driverProfile.driverPosition != 0;
    return identity;
}

// Sends one packet for each thing that differs from `previous`. The name comes first because it
// can be refused, and a refusal returns before the other changes are sent.
bool SendDriverChanges(Screen* screen, const DriverIdentity& previous, bool helmetChanged, bool takeOver) {
    if (g_netFrames.guestConnecting) {
        AddSystemLine(msg::WaitGuestConnecting, kColourInfo);
        return false;
    }
    const DriverIdentity now = DriverIdentity::Current();
    RacePlayer* own = g_raceState != nullptr ? g_raceState->FindLocalHuman() : nullptr;
    if (std::memcmp(now.namePlate, previous.namePlate, sizeof now.namePlate) != 0) {
        char name[kPlayerNameSize + 1] = {};
        std::memcpy(name, now.namePlate, kPlayerNameSize - 1);
        const RacePlayer* holder =
            g_raceState != nullptr ? g_raceState->FindPlayerByExactName(name) : nullptr;
        // The own player and the own connection are left out, or a driver who changes just the
        // plate would be refused for using the own name.
        if ((holder != nullptr && holder != own) || IsNameUsedByConn(name, g_connections.ownIndex)) {
            if (screen != nullptr)
                ShowScreenMessage(screen, msg::SameNameAsOther);
            else
                AddSystemLine(msg::SameNameAsOther, kColourError);
            return false;
        }
        uint8_t rename[36] = {MPS_RENAME, static_cast<uint8_t>(takeOver ? 1 : 0)};
        std::memcpy(rename + 4, now.namePlate, sizeof now.namePlate);
        AddStorePacket(rename, sizeof rename);
    }
    // A rename also makes sense for a user who is not driving; the changes below need a player in
    // the race.
    if (own == nullptr) return true;
    if (now.body != previous.body) {
        const uint8_t body[4] = {MPS_DRIVER_BODY, own->join.playerId, now.body, 0};
        AddStorePacket(body, sizeof body);
    }
    // The caller reports a helmet change, since DriverIdentity does not hold the helmet.
    if (helmetChanged) {
        uint8_t helmet[24] = {MPS_HELMET, own->join.playerId};
        PutU32(helmet + 4, g_driverProfile.helmet[0] != '\0' ? 1 : 0);
        std::memcpy(helmet + 8, g_driverProfile.helmet.data(),
                    std::min<size_t>(16, g_driverProfile.helmet.size()));
        // The text fills bytes 8 to 23, so its last byte is given up for the terminator.
        helmet[23] = '\0';
        AddStorePacket(helmet, sizeof helmet);
    }
    if (now.swapSide != previous.swapSide) {
        const uint8_t side[4] = {MPS_SWAP_SIDE, static_cast<uint8_t>(now.swapSide ? 1 : 0), 0, 0};
        AddStorePacket(side, sizeof side);
    }
    SendCarFlags(*own);
    return true;
}

// Sends the local driver's record again with the present settings. NOT_TAKEN means there is no
// driver to change or a replay is shown; HELD_BACK means a guest is connecting or the store lacks
// room, so a later call can succeed.
LocalPlayerChange SendLocalPlayerChange() {
    const RacePlayer* own = g_raceState != nullptr ? g_raceState->FindLocalHuman() : nullptr;
    // A replay's players are the recording's.
    if (own == nullptr || g_sessionState == SESSION_STATE_REPLAY || g_multiplayer.replayPlaying)
        return LocalPlayerChange::NOT_TAKEN;
    if (g_netFrames.guestConnecting || IsStoreTooFull(4 + sizeof(PlayerJoinInfo)))
        return LocalPlayerChange::HELD_BACK;
    PlayerJoinInfo join;
    join.FillLocal();
    // FillLocal resets the id, so the current one is put back for the packet to name the same
    // player.
    join.playerId = own->join.playerId;
    uint8_t packet[4 + sizeof join] = {MPS_PLAYER_JOIN};
    std::memcpy(packet + 4, &join, sizeof join);
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
    return LocalPlayerChange::SENT;
}

// While set, and with qualifying enabled, BuildStartOrder uses the finish order in place of the
// configured one.
bool g_qualifyingStart = false;

namespace {

enum StartOrderMode : int32_t {
    START_ORDER_FIXED = 0,
    START_ORDER_FINISH = 1,
    START_ORDER_REVERSE = 2,
    START_ORDER_RANDOM = 3,
};

// Looks at the first `count` entries only; the zeros behind them are unused places, not ids.
bool IdListed(const std::array<uint8_t, kMaxRacePlayers>& ids, int32_t count, uint8_t id) {
    return std::find(ids.begin(), ids.begin() + count, id) != ids.begin() + count;
}

} // namespace

// The host lists the player ids in starting order and sends them in one packet. The fixed mode,
// and the finish modes without results, send nothing and leave the order as it is.
void BuildStartOrder() {
    if (!IsActiveHost() || g_raceState == nullptr || g_raceState->playerCount < 2) return;
    const RaceState& race = *g_raceState;
    const int32_t mode = g_qualifyingStart && IsQualifyingEnabled() ? START_ORDER_FINISH : g_settings.raceStart;
    std::array<uint8_t, kMaxRacePlayers> ids{};
    int32_t count = 0;
    if (mode == START_ORDER_RANDOM) {
        // Draws slots until each player has come up, skipping repeats. The loop ends only because
        // no two players share an id.
        while (count < race.playerCount) {
            g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
            // Dividing by 256 drops the seed's low 8 bits: seed 1300 with 3 players gives 5, and 5
            // % 3 picks slot 2.
            const uint8_t id = race.players[static_cast<size_t>((g_gameClock.seed / 256) % race.playerCount)].join.playerId;
            if (!IdListed(ids, count, id)) ids[static_cast<size_t>(count++)] = id;
        }
    } else if (mode == START_ORDER_FINISH || mode == START_ORDER_REVERSE) {
        if (race.resultCount == 0) return;
        for (int32_t r = 0; r < race.resultCount; ++r)
            for (int32_t i = 0; i < race.playerCount; ++i) {
                const RacePlayer& player = race.players[static_cast<size_t>(i)];
                // Results are tied to players by the exact name, so one whose player has left is
                // passed over.
                if (std::strncmp(player.join.name.data(), race.results[static_cast<size_t>(r)].name.data(), 24) != 0)
                    continue;
                if (!IdListed(ids, count, player.join.playerId)) ids[static_cast<size_t>(count++)] = player.join.playerId;
                break;
            }
        // Players without a result follow in slot order, so that everyone gets a place.
        for (int32_t i = 0; i < race.playerCount; ++i)
            if (!IdListed(ids, count, race.players[static_cast<size_t>(i)].join.playerId))
                ids[static_cast<size_t>(count++)] = race.players[static_cast<size_t>(i)].join.playerId;
        // Reversing comes after the newcomers are added: results A, B and newcomer C give A B C,
        // and reversed C B A, with the newcomer in front.
        if (mode == START_ORDER_REVERSE) std::reverse(ids.begin(), ids.begin() + count);
    } else {
        return;
    }
    uint8_t packet[36] = {MPS_START_ORDER, static_cast<uint8_t>(count)};
    std::memcpy(packet + 4, ids.data(), static_cast<size_t>(count));
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
}

// Sends one car choice per call for this machine's players that have none, and waits while a
// change is still marked as sent. A slot's remembered car name comes before the selected car.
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

namespace {

// MPS_RACE_SEEDS with a new seed of the start delay and the given wind.
std::array<uint8_t, 12> RaceSeedsPacket(float strength, float direction) {
    g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
    std::array<uint8_t, 12> packet{MPS_RACE_SEEDS, 0};
    // The packet carries the low 16 bits of the new seed, and the two wind values travel as the
    // raw bits of their floats.
    PutU16(packet.data() + 2, static_cast<uint16_t>(g_gameClock.seed));
    PutU32(packet.data() + 4, std::bit_cast<uint32_t>(strength));
    PutU32(packet.data() + 8, std::bit_cast<uint32_t>(direction));
    return packet;
}

} // namespace

void QueueRaceSeeds() {
    // Every machine takes the wind from here; a race without wind sends still air.
    float strength = 0, direction = 0;
    if (g_raceState != nullptr && g_raceState->wind != kWindSettingNone)
        PickRandomWind(g_raceState->wind, strength, direction);
    const auto packet = RaceSeedsPacket(strength, direction);
    AddRecordedStorePacket(packet.data(), packet.size());
}

void HandleRaceSeedsRequest(const uint8_t* /*packet*/, int32_t /*size*/, int32_t /*connection*/) {
    if (g_world == nullptr || !g_world->IsLoaded() || g_sessionState != SESSION_STATE_LIVE ||
        !IsHostMachine())
        return;
    // Guests asking in the same frame all get the one packet.
    if (g_netFrames.seedsSentFrame == g_netFrames.sendFrame) return;
    g_netFrames.seedsSentFrame = g_netFrames.sendFrame;
    // Sends the base wind already in force and not a new pick, so that a late guest gets the
    // race's own wind; the seed is new each time.
    const auto packet = RaceSeedsPacket(g_wind.baseStrength, g_wind.baseDirection);
    AddStorePacket(packet.data(), packet.size());
    SendStoreFrame();
    PostponeSyncCheck();
}

// Catches up with the frames that are due, staying minFrameDelay behind: with sendFrame 110 and a
// delay of 5, frame count 104 is advanced to 105 and the loop stops. Votes are handled after each
// frame, so they move with the frames and not with the clock.
void ProcessDueStoreFrames() {
    while (g_netFrames.processedFrame + g_netFrames.minFrameDelay < g_netFrames.sendFrame &&
           CanAdvanceGameFrame()) {
        ProcessStoreFrame();
        UpdateGameVotes();
        SendLagReport();
    }
    UpdateStoreLag();
}

// The order matters: the frame number is set first, polling uses up the request to send now, due
// frames are processed, and a car change is then judged by the state they leave.
void RunIdleFrameClock(uint32_t gameMilliseconds) {
    SetNetFrameNumber(gameMilliseconds);
    PollMultiplayer(g_storeBlock.sendNow);
    g_storeBlock.sendNow = false;
    ProcessDueStoreFrames();
    SendPendingCarChange();
}

// Finds the nearest car whose radius reaches the object and penalises its driver if that is this
// machine's human. When an AI or another machine's car is nearest, nothing is sent, even if the
// own car also touches the object.
void PenaliseObjectHit(const FixedVec3& position, float radius) {
    if (g_raceState == nullptr || !std::isfinite(radius)) return;
    RaceState& race = *g_raceState;
    int32_t nearest = -1;
    double best = 0;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* car = race.players[i].car;
        if (car == nullptr) continue;
        // The subtraction is done in double, which cannot overflow as fixed-point integers could,
        // and dividing by 65536 turns 16.16 into metres.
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
