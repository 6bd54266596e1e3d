// The running game and its race slots, as the core runtime sees them.
//
// No game runs yet: no connection has a player in a race slot, and the game
// never hides the message lines.
#pragma once

#include <cstdint>

namespace qv {

struct Connection;

struct RacePlayer {
    uint8_t playerId = 0; // the player's id in the race
    uint8_t connectionIndex = 0;
};

// The race slot of a connection's player (same connection id and name), or null.
const RacePlayer* FindConnectionPlayer(const Connection& connection);

// The game's hide-text flag: while set, no message line is added.
bool GameHidesText();

} // namespace qv
