/*
 * Plays the network store loop on one machine, without sockets. The constructor resets the session
 * globals, names the connections and creates the race state. Tests then either advance the clock
 * with RunFrame, or use Receive to push packets into a connection's ring and process that frame at
 * once. Receive also delivers what Queue put in the store block, so queued packets wait there
 * until a frame takes them. All of this works on global state, so one loop can exist at a time.
 */
#include "tests/support/store_loop.h"

#include "core/string_helpers.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "vehicle/car_object.h"

#include <cstring>

namespace qv::test {

StoreLoop::StoreLoop(int32_t connections, int32_t ownIndex) {
    g_multiplayer = {};
    g_multiplayer.gameActive = connections > 1;
    g_racePath = {};
    g_raceSetup = {};
    g_sessionKind = SESSION_NONE;
    g_singlePlayerLimit = kSinglePlayerLimit;
    g_worldStartPlaces = kMaxRacePlayers;
    ResetNetGame(connections, ownIndex);
    for (int32_t i = 0; i < connections; ++i) {
        Conn& conn = g_connections.connections[i];
        // Connection 2 gets id 102, so an id never equals its slot index.
        conn.id = static_cast<uint8_t>(100 + i);
        char name[24]; // room for "Driver " and any int32_t
        std::snprintf(name, sizeof name, "Driver %d", i);
        CopyStringPadded(conn.playerName, name, kPlayerNameSize);
    }
    CreateRaceState();
}

StoreLoop::~StoreLoop() {
    DeleteRaceState();
    ResetNetGame(0, 0);
    g_multiplayer = {};
    g_racePath = {};
    g_raceSetup = {};
    g_sessionKind = SESSION_NONE;
    g_worldStartPlaces = kMaxRacePlayers;
}

void StoreLoop::RunFrame() {
    // The clock takes the running total, not the step: the first frame passes 10, the second 20.
    gameMs += 10;
    RunIdleFrameClock(gameMs);
}

void StoreLoop::RunFrames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) RunFrame();
}

void StoreLoop::Queue(std::vector<uint8_t> packet) {
    AddStorePacket(packet.data(), static_cast<uint32_t>(packet.size()));
}

void StoreLoop::Receive(int32_t index, const std::vector<std::vector<uint8_t>>& packets) {
    // Frames this machine has sent at once (a handler's SendStoreFrame) run first.
    Conn& ownConn = g_connections.connections[g_connections.ownIndex];
    // A ring holds the frame to process once its count is above processedFrame: with
    // processedFrame 5 it needs a count of 6. Each ring is padded to that before processing.
    while (ownConn.storeFrameCount > g_netFrames.processedFrame) {
        for (int32_t i = 0; i < g_connections.count; ++i) {
            Conn& conn = g_connections.connections[i];
            while (conn.storeFrameCount <= g_netFrames.processedFrame) PushBlankStoreFrame(conn);
        }
        ProcessStoreFrame();
        UpdateGameVotes();
    }
    std::vector<uint8_t> frame;
    for (const auto& packet : packets) {
        // Each packet is preceded by its size in one byte, so it can be at most 255 bytes long.
        frame.push_back(static_cast<uint8_t>(packet.size()));
        frame.insert(frame.end(), packet.begin(), packet.end());
    }
    // What this machine queued goes into its own ring at this frame.
    std::vector<uint8_t> own(g_storeBlock.bytes.begin() + kStoreBlockHeader,
                             g_storeBlock.bytes.begin() + g_storeBlock.offset);
    // Empties the block after the copy; otherwise the same packets would go out again with the
    // next frame.
    g_storeBlock.offset = kStoreBlockHeader;
    // Every ring gets a frame for the processed frame: these packets in the
    // sender's, blank ones elsewhere.
    for (int32_t i = 0; i < g_connections.count; ++i) {
        Conn& conn = g_connections.connections[i];
        while (conn.storeFrameCount < g_netFrames.processedFrame) PushBlankStoreFrame(conn);
        if (conn.storeFrameCount > g_netFrames.processedFrame) continue;
        std::vector<uint8_t> bytes = i == index ? frame : std::vector<uint8_t>{};
        // When `index` is the own connection, the given packets come before the queued ones.
        if (i == g_connections.ownIndex) bytes.insert(bytes.end(), own.begin(), own.end());
        PushStoreFrame(conn, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    ProcessStoreFrame();
    UpdateGameVotes();
}

// The join travels in connection 0's ring, while connectionIndex names the connection the player
// belongs to. The returned id is the one put in the packet, whether or not the join was accepted.
uint8_t StoreLoop::AddPlayer(int32_t index, const char* name, uint8_t kind) {
    PlayerJoinInfo join;
    CopyStringPadded(join.name.data(), name, join.name.size());
    join.connectionIndex = static_cast<uint8_t>(index);
    join.kind = kind;
    join.playerId = AllocatePlayerId();
    std::vector<uint8_t> packet(68, 0);
    packet[0] = MPS_PLAYER_JOIN;
    std::memcpy(packet.data() + 4, &join, sizeof join);
    Receive(0, {packet});
    return join.playerId;
}

// The id must belong to a player already in the race state.
CarObject& StoreLoop::GiveCar(uint8_t playerId) {
    RacePlayer* player = g_raceState->FindPlayerById(playerId);
    player->car = new CarObject;
    player->car->race.Reset();
    return *player->car;
}

} // namespace qv::test
