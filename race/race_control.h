// Race-control events and votes: MPS_RACE_CONTROL run on every machine at
// the same network frame, the game votes counted per connection and carried
// out after a countdown of processed frames (in single player too), the
// requests that queue these packets, the join requests the host answers
// with MPS_PLAYER_JOIN, and the idle frame clock of the race setup.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct PlayerJoinInfo;

enum RaceExitReason : uint8_t {
    RACE_EXIT_SILENT = 0,
    RACE_EXIT_DID_NOT_FINISH = 1,
    RACE_EXIT_WRONG_ROUTE = 2,
    RACE_EXIT_RESTRICTED_AREA = 3,
    RACE_EXIT_FALSE_START = 4,
};

void HandleRaceControl(int32_t connectionIndex, const uint8_t* packet);
void SetConnectionVote(int32_t connectionIndex, uint8_t vote, const char* text);
// Once per processed frame (nothing in the idle state).
void UpdateGameVotes();
// Every connection with a player in the race is ready: the race settings go
// into the race state and the game session is created, at this frame on
// every machine.
void StartRaceWhenAllReady();

bool RequestEndRace();
bool RequestRestart();
bool RequestQualify();

// Join requests (MPI_JOIN_REQUEST): the local player or an AI; the host
// handles its own at once.
bool SendJoinRequest();
bool SendAddAiRequest(const char* aiName, int32_t number, const char* carName = nullptr);
// The host's answer to a join request from connection `connectionIndex`.
void HandleJoinRequest(int32_t connectionIndex, const PlayerJoinInfo& request);

// The race setup frame: while no local slot waits for its car change, the
// first local slot without a choice sends one.
void SendPendingCarChange();
// The idle frame clock of single player (race setup and the race runner):
// the network frame from the game clock, the own block sent when due, every
// due frame processed with the vote update, then SendPendingCarChange.
void RunIdleFrameClock(uint32_t gameMilliseconds);
// The host draws the seed of the start delay (and the wind) of a race start
// and sends it in MPS_RACE_SEEDS, so every machine and every replay of the
// race draws the same; single player does the same for its replays.
void QueueRaceSeeds();
// Runs the store frames that are due; the race frame calls it between steps.
void ProcessDueStoreFrames();

// A movable object was knocked: the local human whose car is nearest within
// the object's radius plus its own gets a 2 s time penalty.
void PenaliseObjectHit(const struct FixedVec3& position, float radius);

} // namespace qv
