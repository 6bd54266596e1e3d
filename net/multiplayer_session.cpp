#include "net/multiplayer_session.h"

#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/host_console.h"
#include "net/join_guest.h"
#include "net/join_handshake.h"
#include "net/kick_votes.h"
#include "net/master_host.h"
#include "net/messages.h"
#include "net/multiplayer_options.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/status_file.h"
#include "net/store_ring.h"
#include "net/track_change.h"
#include "net/wire_bytes.h"
#include "race/messages.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_report_listener.h"
#include "race/race_setup_listener.h"
#include "race/race_state.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

namespace {

SessionRole g_role = SESSION_ROLE_NONE;
std::array<uint8_t, kMaxConnections> g_statusFileIds{}; // the connections the status file names
int32_t g_statusFileCount = -1;
constexpr int32_t kStatusCheckPasses = 100; // about a second
int32_t g_statusFilePasses = 0;

bool Windowless() {
    return IsHostWithoutScreens();
}

bool AnyConnLeavingOrFailed() {
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (g_connections.connections[static_cast<size_t>(i)].leaving) return true;
    for (int32_t i = 0; i < g_netClients.established; ++i)
        if (g_netClients.slots[static_cast<size_t>(i)].failed) return true;
    return false;
}

bool GuestConnecting() {
    return g_netFrames.guestConnecting;
}

// The status file names every connection: it is written again when one came
// or went, and when anything else it tells (the race length, the session
// running, the track) changed, which a look about once a second finds.
void RefreshStatusFile() {
    const ConnectionTable& table = g_connections;
    const int32_t count = std::clamp(table.count, 0, kMaxConnections);
    std::array<uint8_t, kMaxConnections> ids{};
    for (int32_t i = 0; i < count; ++i)
        ids[static_cast<size_t>(i)] = table.connections[static_cast<size_t>(i)].id;
    if (count == g_statusFileCount && ids == g_statusFileIds) {
        if (++g_statusFilePasses < kStatusCheckPasses) return;
        g_statusFilePasses = 0;
        if (StatusFileOutOfDate()) WriteStatusFile();
        return;
    }
    g_statusFileCount = count;
    g_statusFileIds = ids;
    WriteStatusFile();
}

void EndSession() {
    const bool ended = g_role == SESSION_ROLE_HOST || g_role == SESSION_ROLE_GUEST;
    StopHostListing();
    StopNetSession();
    g_multiplayer.hosting = false;
    g_multiplayer.gameActive = false;
    g_role = SESSION_ROLE_NONE;
    g_statusFileCount = -1;
    SetOwnConnName();
    if (ended) GetRaceReportListener().MultiplayerEnded();
}

// The race setup's part of the frame, unless the lobby screen runs it: the
// race of the session, or the lobby's frame clock, its track change and a
// race to enter.
void RunSessionFrame() {
    UpdateKickVote(g_gameClock.frameGameMs);
    if (GetRaceSetupListener().RaceScreen() != nullptr) return;
    EnterRunningRace();
    if (g_gameSession != nullptr) {
        RunGameSessionFrame();
        // Back in the lobby: the host sets the grid of the next race.
        if (g_gameSession == nullptr) BuildStartOrder();
        return;
    }
    RunIdleFrameClock(g_gameClock.gameMs);
    RunTrackChangeStep();
}

} // namespace

SessionRole CurrentSessionRole() {
    return g_role;
}

void EnterRunningRace() {
    const auto worldReady = [] { return g_world != nullptr && g_world->IsLoaded(); };
    if (g_gameSession != nullptr || g_sessionKind == SESSION_NONE || g_raceState == nullptr || !worldReady())
        return;
    // The race is the session's track choice: another track loads first, and
    // the race is entered once it is ready.
    ApplyTrackSelection();
    if (worldReady()) GoLiveWithRaceSetup(1);
}

namespace {

struct ConfiguredHostAddress {
    std::string ip;
    std::string port;
};
ConfiguredHostAddress g_configuredHost;

} // namespace

void KeepConfiguredHostAddress() {
    g_configuredHost = {g_settings.gameIp, g_settings.gamePort};
}

void StartHostAfterIntro() {
    if (CurrentSessionRole() != SESSION_ROLE_NONE) return;
    if (StartHosting()) return AnnounceHostStart();
    char text[160];
    std::snprintf(text, sizeof text, "Could not host on %s port %s : %s", g_settings.gameIp, g_settings.gamePort,
                  HostSocketFailure());
    CopyStringPadded(g_settings.gameIp, g_configuredHost.ip.c_str(), sizeof g_settings.gameIp);
    CopyStringPadded(g_settings.gamePort, g_configuredHost.port.c_str(), sizeof g_settings.gamePort);
    if (IsHostWithoutScreens()) {
        ShowErrorBox(text); // the terminal, and deb.log
        QuitWithExitCode(kExitStartupFailure);
        return;
    }
    LogLine(text); // the window shows the socket's own line
}

bool StartHosting() {
    if (g_role != SESSION_ROLE_NONE) return false;
    const ConfigSettings& s = g_settings;
    g_joinHost = JoinHostSettings{};
    g_joinHost.gamePassword = s.gamePass;
    g_joinHost.adminPassword = s.gameAdmin;
    g_joinHost.maxConnections = s.maxConns;
    g_joinHost.adminSlots = s.adminSlots;
    g_joinHost.dedicated = g_hostLevel != HOST_LEVEL_ORDINARY;
    CopyStringPadded(g_joinHost.hostName, s.gameName, sizeof g_joinHost.hostName);
    g_joinHost.hostName[sizeof g_joinHost.hostName - 1] = 0;
    g_joinHost.allowedCars = static_cast<uint32_t>(s.mpRules);
    std::memcpy(g_joinHost.welcome, g_multiplayerOptions.welcomeText, sizeof g_joinHost.welcome - 1);
    g_joinHost.raceFlags = static_cast<uint32_t>(s.mpFlags);
    g_joinHostHooks = JoinHostHooks{};
    g_joinHostHooks.fillTrackPacket = FillTrackPacket;
    g_joinHostHooks.connLeavingOrFailed = AnyConnLeavingOrFailed;
    g_joinHostHooks.guestConnecting = GuestConnecting;
    g_joinHostHooks.userBanned = IsUserBanned;
    g_hostCheckValues = HostCheckValues{};
    g_hostCheckValues.allowedCars = g_joinHost.allowedCars;
    g_hostCheckValues.raceFlags = g_joinHost.raceFlags;
    ResetJoinHandshake();
    g_netHooks = NetSessionHooks{};
    g_netHooks.cancelJoin = CancelJoin;
    // The host's track, loaded to its end before any guest can ask for it.
    if (g_world == nullptr) ApplyTrackSelection();
    if (!StartNetSession(true, s.gameIp, s.gamePort)) return false;

    SetOwnConnName();
    CopyStringPadded(g_connections.connections[0].playerName, s.gameName, kPlayerNameSize);
    g_connections.connections[0].playerName[kPlayerNameSize - 1] = 0;
    g_netFrames.storeLead = kSessionStoreLead;
    g_netFrames.sessionStartTime = g_gameClock.gameMs;
    g_multiplayer.hosting = true;
    g_multiplayer.gameActive = true;
    g_multiplayer.raceFlags = g_joinHost.raceFlags;
    g_multiplayer.carsAllowed = g_joinHost.allowedCars;
    RaceState& race = g_raceState != nullptr ? *g_raceState : CreateRaceState();
    CopyStringPadded(race.trackName.data(), s.mapName, race.trackName.size());
    race.trackName.back() = 0;
    race.config = s.config;
    race.reversed = s.flip;
    race.lighting = s.lighting;
    g_role = SESSION_ROLE_HOST;
    WriteStatusFile();
    StartHostListing();
    GetRaceReportListener().MultiplayerStarted();
    return true;
}

void FillTrackPacket(uint8_t* packet) {
    const RaceState* race = g_raceState;
    packet[0] = race != nullptr ? 1 : 0;
    PutU32(packet + 4, g_hostMaster.gameSettings);
    if (race == nullptr) return;
    // The master's word may forbid downloads; a host on the local network gives no leave.
    if (g_hostMaster.listed && (g_hostMaster.gameSettings & 1) == 0) packet[0] |= 2;
    packet[1] = static_cast<uint8_t>(race->config);
    packet[2] = static_cast<uint8_t>(race->reversed);
    packet[3] = static_cast<uint8_t>(race->lighting);
    PutU32(packet + 8, g_multiplayer.raceFlags);
    std::memcpy(packet + 12, race->trackName.data(), 31);
}

namespace {

// The session's side of a join its link has just started, or failed to start.
bool TakeStartedJoin(bool started) {
    if (!started) {
        LogF(msg::JoinFailedLog, g_joinProgress.error);
        if (Windowless()) QuitWithExitCode(kExitJoinFailed);
        return false;
    }
    if (g_raceState == nullptr) CreateRaceState();
    g_role = SESSION_ROLE_JOINING;
    return true;
}

} // namespace

bool StartGuestJoin(const char* address, const char* port) {
    if (g_role != SESSION_ROLE_NONE) return false;
    return TakeStartedJoin(StartJoin(address, port, g_settings.serverPass, JOIN_MODE_HOST));
}

bool StartMasterGuestJoin(JoinMode mode, const char* name) {
    if (g_role != SESSION_ROLE_NONE) return false;
    return TakeStartedJoin(StartMasterJoin(mode, name));
}

void StartJoinByHostName() {
    StartMasterGuestJoin(JOIN_MODE_HOST, g_settings.serverName);
}

void RunMultiplayerFrame() {
    switch (g_role) {
    case SESSION_ROLE_NONE:
        return;
    case SESSION_ROLE_JOINING:
        switch (RunJoinFrame()) {
        case JOIN_RUNNING:
            return;
        case JOIN_READY: {
            g_role = SESSION_ROLE_GUEST;
            WriteStatusFile();
            GetRaceReportListener().MultiplayerStarted();
            char line[96];
            std::snprintf(line, sizeof line, msg::ConnectedToHostName,
                          PlayerNameWithReset(g_multiplayer.joinedHostName));
            AddSystemLine(line, kColourInfo);
            return;
        }
        case JOIN_USER_FOUND:
            g_role = SESSION_ROLE_NONE;
            return;
        case JOIN_FAILED:
            g_role = SESSION_ROLE_NONE;
            LogF(msg::JoinFailedLog, g_joinProgress.error);
            if (Windowless()) QuitWithExitCode(kExitJoinFailed);
            return;
        }
        return;
    case SESSION_ROLE_HOST:
    case SESSION_ROLE_GUEST:
        if (g_role == SESSION_ROLE_HOST) RunHostMasterDuties(g_gameClock.gameMs, g_gameClock.frameGameMs);
        RunSessionFrame();
        RefreshStatusFile();
        if (g_sessionLinks.ended != SESSION_END_NONE) {
            const bool restart =
                g_sessionLinks.ended == SESSION_END_EMERGENCY_RESTART && g_role == SESSION_ROLE_HOST;
            // A guest its host kicked or banned ends as a refused join does.
            const bool removed = g_sessionLinks.leaveKind == HOST_LEAVE_REMOVED;
            DeleteStatusFile();
            EndSession();
            if (restart)
                StartHosting(); // a windowless host opens again rather than close
            else if (Windowless())
                QuitWithExitCode(removed ? kExitJoinFailed : kExitOk);
        }
        return;
    }
}

bool LeaveHost() {
    if (g_role != SESSION_ROLE_GUEST || g_raceState == nullptr) return false;
    if (RefuseWhileGuestConnecting(msg::ActionLeave)) return false;
    LeaveMultiplayer();
    return true;
}

void LeaveMultiplayer() {
    if (g_role == SESSION_ROLE_NONE) return;
    if (g_role == SESSION_ROLE_GUEST) SendBye();
    DeleteStatusFile(); // while the session still tells which file is this copy's
    EndSession();
}

} // namespace qv
