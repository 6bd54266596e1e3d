// The lobby on the quiet recording device: one frame of a host's race setup
// screen (its frame function with the session's frame clock, then
// DrawInterface) with Cobalt Park loaded, 32 drivers on the grid from 16
// connections (a driver and an AI driver each) and the connections panel,
// the host's car turning in the preview. Figures only; docs/interface.md
// keeps them.
#include "bench/quiet_interface.h"
#include "core/game_clock.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "ui/control_list.h"
#include "ui/interface_drawing.h"
#include "ui/race_setup_screen.h"
#include "ui/selected_track.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace qv;

constexpr int32_t kLobbyConnections = 16;
constexpr int32_t kLobbyDrivers = 2 * kLobbyConnections;

Screen g_lobbyParent;

Screen* RunLobbyFrame(Screen* screen) {
    g_gameClock.gameMs += 10;
    g_gameClock.frameGameMs = 10;
    ResetControlList();
    return screen->frame(screen);
}

// Sixteen connections, the host's first, as the store leaves them.
void JoinLobbyConnections() {
    g_connections = {};
    g_connections.count = kLobbyConnections;
    for (int32_t i = 0; i < kLobbyConnections; ++i) {
        Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        conn.id = static_cast<uint8_t>(i + 1);
        conn.admin = i == 0 ? 1 : 0;
        conn.ready = i % 3 == 1 ? 1 : 0;
        std::snprintf(conn.playerName, sizeof conn.playerName, "^%dDriver %d", i % 8, kLobbyConnections - i);
        std::snprintf(conn.userName, sizeof conn.userName, "user%d", i);
    }
    SortConnNames();
    g_multiplayer.gameActive = true;
    g_multiplayer.hosting = true;
}

// A driver and an AI driver of each connection, their cars chosen.
bool FillLobbyGrid(RaceState& race) {
    for (int32_t i = 0; i < kLobbyDrivers; ++i) {
        const int32_t conn = i / 2;
        const bool ai = i % 2 == 1;
        PlayerJoinInfo join;
        std::snprintf(join.name.data(), join.name.size(), ai ? "Robot %d" : "Driver %d", conn);
        join.connectionIndex = static_cast<uint8_t>(conn);
        join.kind = static_cast<uint8_t>(conn == 0 ? (ai ? PLAYER_LOCAL_AI : PLAYER_LOCAL_HUMAN)
                                                   : (ai ? PLAYER_REMOTE_AI : PLAYER_REMOTE_HUMAN));
        join.playerId = static_cast<uint8_t>(i + 1);
        RacePlayer* player = race.AddPlayer(join);
        if (player == nullptr) return false;
        player->carChoice.Fill("Vortex V8");
        player->hasChoice = 1;
    }
    return race.playerCount == kLobbyDrivers;
}

// The lobby over Cobalt Park with its grid full; null when something is missing.
Screen* OpenFullLobby() {
    g_settings = {};
    CopyStringPadded(g_settings.mapName, "Cobalt Park", sizeof g_settings.mapName);
    g_settings.config = 3;
    CopyStringPadded(g_settings.selectedCar, "Vortex V8", sizeof g_settings.selectedCar);
    CopyStringPadded(g_settings.plyName, "Bench", sizeof g_settings.plyName);
    CopyStringPadded(g_settings.gameName, "Bench Host", sizeof g_settings.gameName);
    g_settings.carsInRace = kLobbyDrivers;
    g_raceSetup = {};
    if (LoadSelectedTrackToEnd() == nullptr) return nullptr;
    JoinLobbyConnections();
    if (!FillLobbyGrid(CreateRaceState())) return nullptr;
    Screen* screen = CreateRaceSetupScreen(&g_lobbyParent);
    for (int32_t frame = 0; frame < 10 && screen != nullptr; ++frame) screen = RunLobbyFrame(screen);
    return screen;
}

void BM_LobbyFrame(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    g_noDrawThisFrame = 0;
    g_settings.updatePath = 0;
    Screen* screen = OpenFullLobby();
    if (screen == nullptr || state.range(0) != kLobbyDrivers) {
        state.SkipWithError("the track or the lobby could not be set up");
    } else {
        for (auto _ : state) {
            screen = RunLobbyFrame(screen);
            DrawInterface();
        }
        state.SetItemsProcessed(state.iterations());
    }
    g_multiplayer = {}; // the lobby closes with its session
    if (screen != nullptr) RunLobbyFrame(RunLobbyFrame(screen));
    if (g_raceState != nullptr) DeleteRaceState();
    g_connections = {};
    FreeSelectedTrack();
}
BENCHMARK(BM_LobbyFrame)->Arg(kLobbyDrivers)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
