// Store packets: the catalogue of types and sizes, the one gate every packet
// passes (type, size, then who may send it) and the handlers that run it on
// every machine at the same network frame.
//
// Authority is decided from replicated data only (the ring's sender index,
// that connection's admin mark, the named player's connection index), so a
// refused packet is refused alike everywhere; docs/store-packets.md has the
// table. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

struct Conn;

enum StorePacketType : uint8_t {
    MPS_CAR_DAMAGE = 2,
    MPS_PLAYER_JOIN = 4,
    MPS_CAR_INFO = 5,
    MPS_RENAME = 6,
    MPS_DRIVER_BODY = 8,
    MPS_SWAP_SIDE = 9,
    MPS_TRACK = 10,
    MPS_GRID_EDIT = 11,
    MPS_FRAME_DELAY = 12,
    MPS_LAG_REPORT = 13,
    MPS_READY = 14,
    MPS_START_ORDER = 15,
    MPS_RACE_CONTROL = 17,
    MPS_TO_PITS = 18,
    MPS_NEW_USER = 20,
    MPS_TRACK_LOADED = 23,
    MPS_CAR_FLAGS = 26,
    MPS_QUAL_TIME = 27,
    MPS_RACE_LENGTH = 28,
    MPS_WIND = 29,
    MPS_HORN = 30,
    MPS_FLASH = 31,
    MPS_NEW_GUEST = 32,
    MPS_CANCEL_JOIN = 33,
    MPS_SETUP_SENT = 35,
    MPS_SYNC_CHECK = 36,
    MPS_SPLIT = 38,
    MPS_LAP = 39,
    MPS_RACE_SEEDS = 40,
    MPS_POS_RATE = 42,
    MPS_LAYOUT_OBJECT = 45,
    MPS_LAYOUT_CHUNK = 46,
    MPS_SYNC_REPLY = 47,
    MPS_TIME_PENALTY = 50,
    MPS_RACE_LAPS = 52,
    MPS_CARS_ALLOWED = 53,
    MPS_RACE_FLAGS = 54,
    MPS_HELMET = 55,
    MPS_STRATEGY = 56,
    MPS_DENT = 57,
    MPS_PITTED = 60,
    MPS_CONN_LEAVE = 63,
    MPS_BLOCK_MESSAGES = 64,
    MPS_PENALTY = 66,
    MPS_SETUP = 67,
    MPS_BRAKE_ADJUST = 69,
    MPS_FLAG = 70,
    MPS_TAKE_OVER = 71,
    MPS_MASTER_FLAGS = 72,
    MPS_RC_MESSAGE = 73,
    MPS_LAP_STATE = 74,
    MPS_PIT_STOP = 75,
    MPS_PIT_DONE = 76,
    MPS_PIT_LANE = 77,
    MPS_HANDICAPS = 78,
    MPS_RESET_REFUSED = 79,
    MPS_CAR_RESET = 80,
    MPS_VIEW = 81,
    MPS_GAME_VOTES = 85,
    MPS_CLEAR_CAR = 86,
};

inline constexpr uint32_t kMaxStorePacketType = 86;
inline constexpr uint32_t kLargestStorePacket = 212;

// The catalogue size of a type, 0 for a type that is invalid on this channel.
uint32_t StorePacketSize(uint32_t type);

// Who may send a packet (docs/store-packets.md).
enum StoreAuthority : uint8_t {
    STORE_AUTH_INVALID = 0,
    STORE_AUTH_HOST,   // connection 0 only
    STORE_AUTH_ADMIN,  // a connection with the admin mark
    STORE_AUTH_PLAYER, // the named player's connection, or the host
    STORE_AUTH_OWN,    // acts on the sender's own records
};

// True when the packet (type and size already checked) may come from the
// connection at `index`; evaluated alike on every machine.
bool StorePacketAllowed(int32_t index, const uint8_t* packet);

// Checks and runs one packet from the ring of connection `index`.
void HandleStorePacket(int32_t index, const uint8_t* packet, uint32_t size);
// Sees every packet the gate let through, once its handler has run (the race
// runner keeps the laps and penalties so); null: none.
using StorePacketWatcher = void (*)(int32_t index, const uint8_t* packet, uint32_t size);
void SetStorePacketWatcher(StorePacketWatcher watcher);

// A packet refused by type, size or authority: the line, and the sender's
// link closed when it has one (none on one machine).
void StoreRejectPacket(int32_t index, uint32_t type);

// The handlers of the race and car events (net/store_race_packets.cpp).
void HandleRaceStorePacket(int32_t index, const uint8_t* packet);

} // namespace qv
