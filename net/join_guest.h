// A guest's way into a host's session, without drawing: the state machine
// that the join screen runs once a frame, from the connect to "Ready...".
//
// A local join connects (state 8), sends the join request by local address,
// answers the password challenge, takes the track packet (loading the track
// when it is not the loaded one, with alive requests every 4 s so the host
// waits), asks its queue position every 3 s until it is first, probes the
// host's UDP port every 200 ms until the check packet comes (and asks for
// positions over TCP when no UDP answer ever came), answers the car-data
// check, takes the session info and the join data, sends its name, and
// waits until every other connection's frames pass its own start frame.
// Every wait ends after 8 s (20 s for the first frames); a failure ends the
// join with its text.
//
// A join by name first asks the master server (states 3..6): it answers with
// the host's address, port and a ticket, and the join connects there with
// the ticket request (states 9, 10) rather than the join request by address.
// A user search (states 1, 2, 5) learns the host the user races on.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

enum JoinMode : uint8_t {
    JOIN_MODE_HOST = 0,      // a specific host
    JOIN_MODE_USER = 1,      // a user search (the master server)
    JOIN_MODE_RECONNECT = 2, // an automatic reconnection, started 2 s after it was asked
};

enum JoinOutcome : uint8_t {
    JOIN_RUNNING = 0,
    JOIN_READY = 1,  // "Ready...": the game runs
    JOIN_FAILED = 2, // the join ended before; the session is stopped
    JOIN_USER_FOUND = 3, // a user search found the user on `foundHost`; the session is stopped
};

// The master's frames to a join: where the host is (with the ticket), and where a user is.
inline constexpr int32_t kMasterHostInfoSize = 20;
inline constexpr int32_t kMasterUserFoundSize = 40;

struct JoinProgress {
    int32_t state = 0;
    JoinMode mode = JOIN_MODE_HOST;
    JoinOutcome outcome = JOIN_RUNNING;
    bool leaving = false;
    bool answered = false; // the host's check packet came
    bool welcomeShown = false;
    int32_t queuePosition = 0;
    int32_t connections = 0; // the other connections + 1, from the session info
    uint32_t stepMs = 0;
    uint32_t startMs = 0; // reconnect mode: when it was asked
    uint32_t lastProbeMs = 0;
    uint32_t welcomeEndMs = 0;
    int32_t connectSlot = -1;
    uint8_t hostVisibility = 0;
    uint8_t trackFlags = 0;
    uint8_t lighting = 0;
    uint8_t config = 0;
    uint8_t reversed = 0;
    uint8_t lastLighting = 0xFF;
    char address[16] = {};
    char port[8] = {};
    std::string password; // the host password setting; never shown
    char masterQuery[32] = {}; // the host's name to join, or the user's to find
    char foundHost[32] = {};   // where the user searched for is
    char trackName[32] = {};
    char status[64] = {};
    char error[128] = {}; // the text that ended the join
    char welcome[200] = {};
};
extern JoinProgress g_joinProgress;

// What the join asks of the game core; absent members answer as a guest
// whose world is the host's track, loaded.
struct JoinGuestHooks {
    bool (*trackLoaded)(const char* name) = nullptr;
    // Starts loading the host's track; false when it cannot be loaded.
    bool (*loadTrack)(const char* name, int32_t config, int32_t reversed) = nullptr;
    // One load stage; true once the load has ended (the track loaded, or not).
    bool (*loadStep)() = nullptr;
};
extern JoinGuestHooks g_joinGuestHooks;

// Starts a join of a host on the local network (`mode` host or reconnect):
// false ("You must enter a valid local network IP address") for another address.
bool StartJoin(const char* address, const char* port, const std::string& password, JoinMode mode);
// A join through the master server: of the host `name` (mode host), or of
// the host that the user `name` is on (mode user; it ends with
// JOIN_USER_FOUND for the screen to ask). False at once without a master.
bool StartMasterJoin(JoinMode mode, const char* name);
// The person gives up the join (the queue's cancel): it ends without a text.
void CancelGuestJoin();
// One frame of the join.
JoinOutcome RunJoinFrame();

// The frame handlers while joining: the host's replies by size, then the join data by type.
void HandleHostReply(int32_t key, int32_t size, const uint8_t* packet);
void HandleJoinData(int32_t key, int32_t size, const uint8_t* packet);

// One packet of the join data (players 4, car choices 5, damage 2, dents 58,
// results 49, layout blocks 46, connections 7, race-state records 59) into
// the race state, each of its exact size; a joining guest and a multiplayer
// replay's start block take them alike. The game-state packet (19) is not
// among them.
enum JoinDataOutcome : uint8_t {
    JOIN_DATA_APPLIED = 0,
    JOIN_DATA_ACKNOWLEDGED = 1, // applied; a joining guest answers that it is ready for more
    JOIN_DATA_UNEXPECTED = 2,   // another type or size: nothing applied
};
JoinDataOutcome ApplyJoinDataPacket(const uint8_t* packet, int32_t size);
// The game-state packet's settings: the session kind, race length, wind,
// qualifying minutes, position rate, frame delay and results step; the
// session becomes a multiplayer game whose connections start at frame 0.
void ApplyGameStatePacket(const uint8_t* packet);
void HandleMasterReply(int32_t size, const uint8_t* packet);

} // namespace qv
