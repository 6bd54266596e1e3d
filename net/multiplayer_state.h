// How this copy takes part in a multiplayer game: the flags that other
// subsystems read.
//
// The multiplayer session does not exist yet, so nothing sets the first
// flags: no game is hosted or joined (tests set them to stand for one). The
// session's race setup below is set by store packets, alike on every machine.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// The host's session limits as its guests learn them.
struct HostLimits {
    uint8_t carsInRace = 0; // 0 until the host sent them
    uint8_t maxConnections = 0;
    uint32_t allowedCars = 0; // bit n car n
};

struct MultiplayerState {
    bool hosting = false;                // this copy hosts (the game may not be active yet)
    bool gameActive = false;             // a multiplayer game is active
    bool replayPlaying = false;          // a multiplayer replay is being played
    char joinedHostName[32] = {};        // a guest: the name of the host it joined
    bool hostAllowsTcpPositions = false; // a guest may ask for positions over TCP (Ctrl+T)
    // The session's race setup, set by store packets on every machine.
    uint32_t raceFlags = 0;         // MPS_RACE_FLAGS (race/race_rules.h names the bits)
    uint32_t carsAllowed = 0xFFFFF; // MPS_CARS_ALLOWED: bit n car n
    uint32_t positionRate = 4;      // MPS_POS_RATE, 3..12
    uint16_t masterFlags = 0;       // MPS_MASTER_FLAGS
    HostLimits hostLimits{};        // a guest: the host's limits (immediate 87)
};

extern MultiplayerState g_multiplayer;

// Hosting a live multiplayer game (not playing a replay).
bool IsActiveHost();
// A guest asks its host for position updates over TCP (immediate 44) and
// stops counting on the UDP path.
void RequestTcpPositions();

} // namespace qv
