// RaceLink: up to eight outside programs watch and control the running game
// over TCP or UDP on one port (docs/racelink.md).
//
// The server is polled once per main-loop pass; every sender does nothing
// while it is closed. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

enum RaceLinkUserType : uint8_t {
    RACELINK_USER_SYSTEM = 0,
    RACELINK_USER_PLAYER = 1,
    RACELINK_USER_HIDDEN = 2, // a player line hidden because it addresses a program
    RACELINK_USER_OUT = 3,    // a text the user sent to the programs alone ("o")
};

// True while the server is open.
bool RaceLinkActive();
// Opens the server on `port` (0: the system picks), closing it first when
// open; false after showing why. Logs "racelink : listening on <address>:<port>".
bool OpenRaceLink(int32_t port);
// Closes every program's connection and both sockets.
void CloseRaceLink();
// Reads the programs, keeps them alive, times them out; once a main-loop pass.
void PollRaceLink();
// The same between race steps of one pass, while any program is connected
// (the state's frames are counted by the pass alone).
void PollRaceLinkBetweenSteps();
// The status line: "RaceLink : not initialised", or the port and the programs.
void ShowRaceLinkStatus();
// The port the server listens on; 0 when closed.
int32_t RaceLinkPort();
// The number of programs let in (their RLI accepted) since the server opened.
int32_t RaceLinkProgramsAccepted();

// True while a program has stopped game time.
bool RaceLinkStopsTime();
// Hands a message line to the connected programs.
void SendRaceLinkMessageOut(uint8_t connectionId, uint8_t playerId, RaceLinkUserType userType,
                            uint8_t prefixLength, const char* text);

} // namespace qv
