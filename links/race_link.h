// RaceLink: outside programs connected to the running game.
//
// RaceLink does not listen yet, so no program is ever connected: it is never
// active, a message sent out reaches nobody, nothing needs closing and no
// program stops game time. A program's message prefix is net/race_link_prefix.h.
#pragma once

#include <cstdint>

namespace qv {

enum RaceLinkUserType : uint8_t {
    RACELINK_USER_SYSTEM = 0,
    RACELINK_USER_PLAYER = 1,
    RACELINK_USER_HIDDEN = 2, // a player line hidden because it addresses a program
    RACELINK_USER_OUT = 3,    // a text the user sent to the programs alone ("o")
};

bool RaceLinkActive();
// Hands a message line to the connected programs.
// Closes the listener and every program's connection.
void CloseRaceLink();
// True while a program has stopped game time.
bool RaceLinkStopsTime();
void SendRaceLinkMessageOut(uint8_t connectionId, uint8_t playerId, RaceLinkUserType userType,
                            uint8_t prefixLength, const char* text);

} // namespace qv
