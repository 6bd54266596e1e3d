// Race-control events and votes: MPS_RACE_CONTROL run on every machine at
// the same network frame, the game votes counted per connection and carried
// out after a countdown of processed frames (in single player too), the
// requests that queue these packets, the join requests the host answers
// with MPS_PLAYER_JOIN, and the idle frame clock of the race setup.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

struct PlayerJoinInfo;
struct RacePlayer;
struct Screen;

// MPS_RACE_CONTROL subtypes named here: the replay's speed (only while a
// replay plays), and the one this program adds to the ones it shares.
enum RaceControlSubtype : uint8_t {
    RACE_CONTROL_SLOWER_REPLAY = 5,
    RACE_CONTROL_FASTER_REPLAY = 6,
    RACE_CONTROL_RETIRE = 13, // the player retires unfinished; its car stays where it stands
};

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
void TryStartRace();
// The race setup's qualifying, length and wind go into the race state and the
// live game session is created (joinInProgress: entering a race under way).
void GoLiveWithRaceSetup(int32_t joinInProgress);

// The host's race-control packets for one player (every player: id 0).
// To the spectators: in the race setup it leaves the grid, in a race it leaves the race.
void SendSpectate(uint8_t playerId);
// The host's race-control message text (rcm), or its clear when none is set.
void SendRaceControlMessage(uint8_t playerId);
void ClearRaceControlMessage(uint8_t playerId);
// A penalty kind (PenaltyKind; 0 clears) given by the host.
void SendPenalty(uint8_t playerId, uint8_t kind);
// The host's race-control message text, at most 63 characters (empty: none).
extern char g_raceControlMessage[64];

// Local requests for the whole race; each queues its store packet and
// returns true, or shows why not and returns false. A guest asks to end,
// restart or qualify at most once per 4000 ms of game time.
bool RequestEndRace();
// A layout run with more than one player: the own driver spectates first.
bool RequestRestart();
bool RequestQualify();
bool RequestSpectate();
// Esc on the host of a live race stops a vote before any menu opens: a game
// vote's counted result (race control 8, on every machine), else a running
// kick or ban vote. False when neither runs.
bool CancelVoteOnHost();
// The sender's players to the pits (MPS_TO_PITS); a car that is not the
// driver's own (another number plate) leaves the race instead.
bool RequestPits();
// The local driver asks to join the running race.
bool TryJoinRace();
extern bool g_restartAfterSpectate;

bool IsQualifyingEnabled();
// The selected car must be one the host allows, and a host without a window
// drives none; otherwise the selection is cleared.
bool IsSelectedCarAllowed();
// A layout run: a car within 6 m of the start position (horizontally).
bool IsStartBlocked();
// During the first 12 s after green of a lap race, "text (seconds left)".
bool FormatJoinWaitText(const char* text, char* out, size_t size);

// Requests from keys: guarded ones closer than 1000 ms to the last accepted
// one are dropped; while a guest is connecting the action waits and the
// race frame runs it (RunPendingHostAction) once the guest is in.
enum HostAction : int32_t {
    HOST_ACTION_NONE = 0,
    HOST_ACTION_JOIN = 1,
    HOST_ACTION_PITS = 2,
    HOST_ACTION_SPECTATE = 3,
    HOST_ACTION_RESTART = 4,
    HOST_ACTION_QUALIFY = 5,
    HOST_ACTION_END_RACE = 6,
};
bool RequestHostAction(int32_t action, bool guarded);
// While a guest connects: shows "Can't <action> - a guest is connecting" and gives true.
bool RefuseWhileGuestConnecting(const char* action);
// The race keys' restart, qualify and end race: a guarded host action when this
// machine is the host or has a driver in the race, else "No vote" is shown.
bool RequestRaceAction(int32_t action);
bool HostActionPending();
// The action waiting for a guest to finish connecting (HOST_ACTION_NONE: none).
int32_t PendingHostAction();
void RunPendingHostAction();
void ResetHostActions();

// Join requests (MPI_JOIN_REQUEST): the local player or an AI; the host
// handles its own at once.
bool SendJoinRequest();
bool SendAddAiRequest(const char* aiName, int32_t number, const char* carName = nullptr);
// The host's answer to a join request from connection `connectionIndex`.
void HandleJoinRequest(int32_t connectionIndex, const PlayerJoinInfo& request);

// A player's control flags (the 0x22D8 bits of its join record) from the
// driver's control options and its car's gearbox, the selected car's while
// it has none. SetPlayerControlFlags stores them; SendCarFlags sends them to
// every machine (MPS_CAR_FLAGS) when they differ from the stored ones.
uint16_t ComputeControlFlags(const RacePlayer& player);
void SetPlayerControlFlags(RacePlayer& player);
void SendCarFlags(const RacePlayer& player);
// SendCarFlags for the local human driver, if one races.
void SendLocalCarFlags();

// True when the driver name of a connection other than `skippedIndex` (-1:
// none) matches `name`, colour codes dropped and case ignored.
bool IsNameUsedByConn(const char* name, int32_t skippedIndex);

// What the local driver was before a change of driver or profile.
struct DriverIdentity {
    char namePlate[32] = {}; // name 24, number plate 8
    uint8_t body = 0;
    bool swapSide = false;
    // The local driver as the settings and the profile hold it now.
    static DriverIdentity Current();
};
// Sends what changed to every machine: a new name or plate (MPS_RENAME),
// then for the local driver in the race its body, helmet, driving side and
// control flags. False, with nothing sent, while a guest is connecting or
// when another driver has the name ("Can't have the same name as another
// driver", over `screen` when given).
bool SendDriverChanges(Screen* screen, const DriverIdentity& previous, bool helmetChanged, bool takeOver);

// The local driver's player record sent again after its controls changed
// (the flags follow the control type, gear shift and aids): with a race
// state and a local human in it, in the menus or a running game, never in a
// replay (a running game keeps the records of the players it knows, so the
// other machines take it only in the menus). HELD_BACK, with
// nothing sent, while a guest is being admitted or the store has no room:
// the caller asks again next frame.
enum class LocalPlayerChange { SENT, NOT_TAKEN, HELD_BACK };
LocalPlayerChange SendLocalPlayerChange();

// The host's start order for the next race (at least 2 players): by the
// last results' finish (also after a qualifying session), reversed, or at
// random from the frame seed; "fixed" sends none (MPS_START_ORDER).
void BuildStartOrder();
// A qualifying session started; the next start order follows its finish.
extern bool g_qualifyingStart;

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
// A guest's request for the race seeds (immediate packet 41): the host sends
// them again with a new start-delay seed and the race's base wind.
void HandleRaceSeedsRequest(const uint8_t* packet, int32_t size, int32_t connection);
// Runs the store frames that are due; the race frame calls it between steps.
void ProcessDueStoreFrames();

// A movable object was knocked: the local human whose car is nearest within
// the object's radius plus its own gets a 2 s time penalty.
void PenaliseObjectHit(const struct FixedVec3& position, float radius);

} // namespace qv
