// Arbitrary admin lines on a host with an admin guest and a plain guest:
// byte 0 picks the sender (bits 0-1: this copy from RaceLink, the admin guest
// or the plain guest) and bit 2 a race running; the rest, after a slash, is
// the line. Every word and argument must be refused or run without reading
// past the line, and never leave a setting outside its range.
#include "core/settings.h"
#include "net/admin_commands.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/join_handshake.h"
#include "net/multiplayer_options.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/store_ring.h"
#include "platform/clock.h"
#include "platform/net_memory.h"
#include "race/race_state.h"

#include <cstring>
#include <string>

namespace {

qv::platform::MemoryNetTransport g_net;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using namespace qv;
    platform::SetNetTransport(&g_net);
    uint32_t now = 100000;
    platform::SetClockSource([&now] { return now; });
    const ConfigSettings savedSettings = g_settings;
    const MultiplayerOptions savedOptions = g_multiplayerOptions;
    g_settings.maxConns = kMaxConnections;
    g_settings.carsInRace = kMaxRacePlayers;
    ResetJoinHandshake();
    if (!StartNetSession(true, "127.0.0.1", "0")) __builtin_trap();
    ResetNetGame(3, 0);
    g_connections.connections[1].id = 4;
    g_connections.connections[1].admin = 1;
    std::strcpy(g_connections.connections[1].playerName, "Admin");
    g_connections.connections[2].id = 5;
    std::strcpy(g_connections.connections[2].playerName, "Guest");
    g_multiplayer.gameActive = true;
    static RaceState race;
    race = {};
    if (data[0] & 4) g_raceState = &race;

    const int32_t connection = (data[0] & 3) % 3;
    const CommandOrigin origin = connection == 0 ? ORIGIN_RACELINK : ORIGIN_NETWORK_PEER;
    const std::string line = "/" + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    const AdminCommandResult result = RunAdminCommand(line.c_str(), connection, origin);
    if (result != ADMIN_NOT_A_COMMAND && result != ADMIN_DONE && result != ADMIN_FAILED) __builtin_trap();
    if (result == ADMIN_FAILED && AdminErrorText()[0] == '\0') __builtin_trap();
    if (g_settings.maxConns < 2 || g_settings.maxConns > kMaxConnections) __builtin_trap();
    if (g_settings.carsInRace < 1 || g_settings.carsInRace > kMaxRacePlayers) __builtin_trap();

    g_raceState = nullptr;
    while (!Bans().empty()) RemoveBanAt(0);
    ResetNetGame(0, 0);
    StopNetSession();
    g_multiplayer = {};
    g_settings = savedSettings;
    g_multiplayerOptions = savedOptions;
    ResetJoinHandshake();
    platform::SetClockSource({});
    platform::SetNetTransport(nullptr);
    return 0;
}
