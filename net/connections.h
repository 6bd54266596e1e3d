// The connection table: one record per machine of the session, the same
// connections in the same order on every machine (slot 0 the host), and the
// store ring each connection's frames are run from (net/store_ring.h).
//
// Alone (single player, or a host before any guest), the table holds the own
// connection in slot 0. Connections are appended and removed only while a
// store frame is processed, so every machine changes its table at the same
// network frame. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

struct MessageLineSender;
struct RacePlayer;

inline constexpr int32_t kMaxConnections = 48;
inline constexpr size_t kPlayerNameSize = 24;
inline constexpr size_t kPlatePlayerSize = 8;
inline constexpr size_t kUserNameSize = 24;
// A connection's ring holds the frames between the processed frame and its
// blocks' StoreLead (50 frames), and the frames it runs ahead of the slowest
// connection. A full frame is 251 bytes ([length][250 bytes of packets]), so
// 32 KiB holds 130 of them: a guest that floods every frame may run 80 frames
// ahead before its ring overflows. A power of two, for the ring arithmetic.
inline constexpr uint32_t kConnStoreSize = 32768;

// ConnLeaveReason.
enum ConnLeaveReason : uint8_t {
    CONN_LEAVE_DISCONNECTED = 0,
    CONN_LEAVE_TIMED_OUT = 1,
    CONN_LEAVE_LOST = 2,
    CONN_LEAVE_KICKED = 3,
    CONN_LEAVE_BANNED = 4,
    CONN_LEAVE_OUT_OF_SYNC = 5,
};

// A connection's control label (its player's control flags).
inline constexpr char kControlLabelWheel[] = "W";
inline constexpr char kControlLabelMouse[] = "M";
inline constexpr char kControlLabelKeysPlain[] = "Kn";
inline constexpr char kControlLabelKeysHelped[] = "Ks";

struct Conn {
    uint8_t id = 0;         // 1..255, unique among connections, players and recent ids
    uint8_t fatalState = 0; // nonzero: the host closes the link
    uint8_t leaving = 0;    // its leave was announced: not waited for
    uint8_t leaveReason = 0;
    uint8_t gameVote = 0; // 0 none, 1 end race, 2 restart, 3 qualify
    uint8_t reportedLag = 0;
    uint8_t remove = 0; // removed at the end of the frame
    uint8_t sentSetup = 0;
    uint8_t ready = 0;
    uint8_t trackReady = 0;
    uint8_t admin = 0;
    uint8_t syncReplyPending = 0; // asked by the host's last sync check
    uint8_t synced = 0;           // a clean sync reply came; a mismatch before it is a join out of sync
    uint8_t resyncs = 0;          // race-state resyncs sent while joining
    uint8_t kickVote = 0;         // voted in the running kick or ban vote
    int16_t blockFrameLag = 0;    // own SendFrame minus the frame of its last block
    int16_t lagSeenByPeer = 0;    // its measure of this machine's lag, from its last block
    uint32_t firstFrame = 0;      // the frame of its first block (a guest's start)
    uint32_t masterId = 0;        // its user's id on the master server; 0: none
    uint32_t masterReportMs = 0;  // game time by which the master hears of it again
    uint32_t storeLag = 0;        // store frame count minus the processed frame
    uint32_t storeFrameCount = 0; // frames delivered, blank and dropped ones included
    uint32_t removalToldAt = 0;   // the host's block counter when it told this guest it was kicked or banned
    uint32_t readPosition = 0;
    uint32_t writePosition = 0;
    char playerName[kPlayerNameSize] = {}; // the driver name, then the plate: one 32-byte field
    char plate[kPlatePlayerSize] = {};
    char userName[kUserNameSize] = {};
    const char* controlLabel = kControlLabelWheel; // how its driver steers: "W", "M", "Kn" or "Ks"
    std::array<uint8_t, kConnStoreSize> ring{};
};

// The record is named for what it is in the session.
using Connection = Conn;

// A joining guest's own index until the host's start gives it its slot.
constexpr int32_t kNoOwnConnection = -1;

struct ConnectionTable {
    int32_t count = 0;    // connections in use, from index 0
    int32_t ownIndex = 0; // this machine's slot, or kNoOwnConnection
    std::array<Conn, kMaxConnections> connections;
    // The connection indexes in display order: slot 0 first, the others by
    // name (SortConnNames).
    std::array<uint8_t, kMaxConnections> order{};
};

extern ConnectionTable g_connections;

// The connection with that id (all slots), or null.
Conn* FindConnById(uint8_t id);
// The index of the connection with that id (all slots), or -1.
int32_t FindConnIndexById(uint8_t id);
// The guest connection (slot 1 and up) with that id: its index, 0 when none.
int32_t FindGuestConnIndex(uint8_t id);
// The own connection, null when the table is empty.
Conn* OwnConn();

// Rebuilds the display order: slot 0 first, then the other connections by
// driver name, colour codes left out and case ignored.
void SortConnNames();
// The connection index at `position` of the display order; one the table
// no longer holds shows connection 0.
int32_t ConnAtDisplayPosition(int32_t position);

// The control label of the human player's connection, from its control flags.
void SetConnControlLabel(const RacePlayer& player);

// A host drops every guest: only its own connection (index 0) stays.
void RemoveGuestConns();

// The player behind a message line from connection `source` (an index): its
// name, connection id and race player id (0 without one). False for an
// index outside the connections in use.
bool FindConnectionSender(int32_t source, MessageLineSender& sender);

} // namespace qv
