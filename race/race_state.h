// The running game and its race slots, as the core runtime sees them.
//
// No game runs yet: no connection has a player in a race slot, the game
// never hides the message lines and no hot-lap check runs. The step count is
// the race's clock of physics steps; the game session advances it after each
// step.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

class CarObject;
struct Connection;

// The race's slots: each slot's car (null when empty), in slot order.
inline constexpr int32_t kMaxRaceSlots = 32;
struct RaceSlot {
    CarObject* car = nullptr;
};
struct RaceSlots {
    std::array<RaceSlot, kMaxRaceSlots> slots{};
    int32_t playerCount = 0;
};
extern RaceSlots g_raceSlots;

struct RacePlayer {
    uint8_t playerId = 0; // the player's id in the race
    uint8_t connectionIndex = 0;
};

// The race slot of a connection's player (same connection id and name), or null.
const RacePlayer* FindConnectionPlayer(const Connection& connection);

// The game's hide-text flag: while set, no message line is added.
bool GameHidesText();

// Physics steps of 10 ms since the race record was set up.
extern int32_t g_raceStepCount;
inline int32_t RaceStepCount() {
    return g_raceStepCount;
}

// Why a hot lap no longer counts.
enum HotLapInvalidReason : int32_t {
    HOTLAP_INVALID_OFF_TRACK = 0, // "off track": the car left the track
    HOTLAP_INVALID_WALL = 1,      // "wall": a body hit a wall
    HOTLAP_INVALID_OBJECT = 2,    // "object": a movable object was knocked
};
bool HotLapCheckRunning();
void InvalidateHotLap(HotLapInvalidReason reason);

} // namespace qv
