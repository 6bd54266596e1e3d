// The players' and connections' events, and the reports of every player and
// connection a program asks for.
#include "links/racelink/race_link_events.h"

#include "core/car_catalogue.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_protocol.h"
#include "links/racelink/race_link_server.h"
#include "net/connections.h"
#include "net/host_handicaps.h"
#include "net/store_packets.h"
#include "race/car_race_fields.h"
#include "race/race_state.h"
#include "scene/driver_bodies.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv {

namespace {

// Both lengths also go out as byte 0 of their packets, so they have to fit in a uint8_t; a value
// above 255 would not compile in the braced initialisers below.
constexpr size_t kNewPlayerSize = 76;
constexpr size_t kNewConnectionSize = 56;

// The player kind as the programs see it: 2 an AI, 4 another machine's.
uint8_t PlayerTypeBits(const PlayerJoinInfo& join) {
    // A remote AI sets both bits, 2 + 4 = 6, and a local human sets none.
    const uint8_t kindBits = join.kind == PLAYER_REMOTE_HUMAN ? 4
                             : join.kind == PLAYER_LOCAL_AI   ? 2
                             : join.kind == PLAYER_REMOTE_AI  ? 6
                                                              : 0;
    // Bit 0 comes from the driver body's flags, so a remote human whose body has that flag set is
    // reported as 4 | 1 = 5.
    return static_cast<uint8_t>(kindBits | (g_driverBodies.GetBodyFlags(join.body) & 1));
}

// A 4-byte event about one player: RL_PLAYER_PITTED, RL_PLAYER_LEFT, RL_CAR_RESET, RL_TIME_PENALTY.
void SendPlayerEvent(uint8_t type, uint8_t playerId) {
    // Byte 2 is the request id in the packets a program asks for; 0 marks an event sent unasked.
    const std::array<uint8_t, 4> packet{4, type, 0, playerId};
    SendRaceLink(packet);
}

// An 8-byte event about one player with its bytes from 4 on.
void SendPlayerEvent8(uint8_t type, uint8_t playerId, uint8_t b4, uint8_t b5 = 0, uint8_t b6 = 0) {
    const std::array<uint8_t, 8> packet{8, type, 0, playerId, b4, b5, b6, 0};
    SendRaceLink(packet);
}

// Reads the store packet up to byte 11, so `store` must hold at least 12 bytes. The fields not
// written here stay 0 from the array's initialisation.
void SendPitStop(const RacePlayer& player, const CarObject& car, const uint8_t* store) {
    std::array<uint8_t, 24> packet{24, RL_PIT_STOP, 0, player.join.playerId};
    WriteRaceLinkU16(packet.data() + 4, car.race.lapsDone);
    WriteRaceLinkU16(packet.data() + 6, player.join.flags);
    packet[9] = car.race.penaltyKind;
    // Capped before the cast, so 300 stops are reported as 255 instead of wrapping to 44.
    packet[10] = static_cast<uint8_t>(std::min(car.race.pitStops, 255));
    std::memcpy(packet.data() + 12, store + 8, 4); // the new tyre type of every wheel, 255 unchanged
    std::memcpy(packet.data() + 16, store + 4, 4); // the work ordered
    SendRaceLink(packet);
}

// Does not check `index`; the callers keep it within ConnectionCount().
void SendConnection(int32_t index, int32_t count, uint8_t requestId) {
    const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    std::array<uint8_t, kNewConnectionSize> packet{kNewConnectionSize, RL_NEW_CONNECTION, requestId, conn.id};
    // The array starts zeroed and at most one byte less than the source field is copied, so a
    // shorter name is padded with zeros.
    std::memcpy(packet.data() + 4, conn.userName, strnlen(conn.userName, sizeof conn.userName - 1));
    std::memcpy(packet.data() + 28, conn.playerName, strnlen(conn.playerName, sizeof conn.playerName - 1));
    packet[52] = conn.admin;
    packet[53] = static_cast<uint8_t>(count);
    packet[54] = index == g_connections.ownIndex ? 0 : 4;
    SendRaceLink(packet);
}

// Bounds every loop and index check on connections in this file, so a larger count never leads
// past kMaxConnections.
int32_t ConnectionCount() {
    return std::min<int32_t>(g_connections.count, kMaxConnections);
}

} // namespace

// Sends nothing without a race, or when the player's connection index is not below the current
// count, because the connection's id is looked up with it.
void SendNewPlayer(const RacePlayer& player, uint8_t requestId) {
    const RaceState* race = g_raceState;
    const PlayerJoinInfo& join = player.join;
    if (race == nullptr || join.connectionIndex >= ConnectionCount()) return;
    const CarSetup& setup = player.carChoice.setup;
    std::array<uint8_t, kNewPlayerSize> packet{kNewPlayerSize, RL_NEW_PLAYER, requestId, join.playerId};
    packet[4] = g_connections.connections[join.connectionIndex].id;
    packet[5] = PlayerTypeBits(join);
    WriteRaceLinkU16(packet.data() + 6, join.flags);
    std::memcpy(packet.data() + 8, join.name.data(), join.name.size());
    // The name field is bytes 8 to 31. Clearing its last byte after the copy keeps the name
    // terminated even when it fills the field.
    packet[31] = 0;
    std::memcpy(packet.data() + 32, join.plate.data(), join.plate.size());
    // A car without a code leaves bytes 40 to 43 zero; with one, byte 43 stays 0 and ends the
    // three characters.
    if (const char* code = CarCodeForName(player.carChoice.carName.data()))
        std::memcpy(packet.data() + 40, code, 3);
    // Limited to bytes 44 to 59, so a longer colour name cannot run into the tyres at 60. A name
    // that fills all 16 bytes has no terminator.
    std::memcpy(packet.data() + 44, player.carChoice.colour.name.data(),
                std::min<size_t>(16, player.carChoice.colour.name.size()));
    // Each axle has one tyre type, written for both of its wheels: axle 0 in bytes 60 and 61, axle
    // 1 in 62 and 63.
    packet[60] = packet[61] = setup.axle[0].tyreType;
    packet[62] = packet[63] = setup.axle[1].tyreType;
    if (const CarObject* car = player.car) {
        packet[64] = car->appliedMass;
        packet[65] = car->appliedRestriction;
    } else {
        // Without a car: the setup's value, raised to the host's least for this car.
        const int32_t model = CarIndexForName(player.carChoice.carName.data());
        // An unknown car gets a zero handicap, which leaves the setup's values as they are. With a
        // least mass of 50, a setup's 20 is reported as 50 and its 80 stays 80.
        const CarHandicap least = model >= 0 ? g_hostHandicaps[static_cast<size_t>(model)] : CarHandicap{};
        packet[64] = std::max(setup.addedMass, least.addedMass);
        packet[65] = std::max(setup.restriction, least.restriction);
    }
    packet[66] = join.body;
    packet[67] = setup.passengers;
    packet[72] = setup.flags & 0x7F;
    packet[73] = static_cast<uint8_t>(race->playerCount);
    SendRaceLink(packet);
}

// Every packet carries the same request id. Players that SendNewPlayer turns down are skipped, so
// fewer packets than playerCount may go out.
void SendNewPlayers(uint8_t requestId) {
    if (g_raceState == nullptr) return;
    for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot)
        SendNewPlayer(g_raceState->players[static_cast<size_t>(slot)], requestId);
}

void ReportPlayerLeaving(const RacePlayer& player) {
    if (RaceLinkActive()) SendPlayerEvent(RL_PLAYER_LEFT, player.join.playerId);
}

void ReportPlayerPitted(const RacePlayer& player) {
    if (RaceLinkActive()) SendPlayerEvent(RL_PLAYER_PITTED, player.join.playerId);
}

void ReportPlayersCleared() {
    if (RaceLinkActive()) SendTiny(TINY_PLAYERS_CLEARED);
}

void ReportLayoutCleared() {
    if (RaceLinkActive()) SendTiny(TINY_LAYOUT_CLEARED);
}

// Has to run before the store packet is applied to the player: the old penalty kind is read from
// the car as it stands now.
void ReportPlayerPacket(const RacePlayer& player, const uint8_t* store) {
    if (!RaceLinkActive()) return;
    const uint8_t id = player.join.playerId;
    const CarObject* car = player.car;
    switch (store[0]) {
    case MPS_PENALTY: // old kind, new kind, reason
        if (car) SendPlayerEvent8(RL_PENALTY, id, car->race.penaltyKind, store[2], store[3]);
        break;
    case MPS_TIME_PENALTY: // the drive-through's and stop-go's stand-ins are penalties
        // Values 3 and 2 go out as a change from no penalty to the 30 or 45 second one, with the
        // same number repeated as the reason; other values become a plain time penalty event.
        if (store[3] == 3)
            SendPlayerEvent8(RL_PENALTY, id, PENALTY_NONE, PENALTY_30_SECONDS, 3);
        else if (store[3] == 2)
            SendPlayerEvent8(RL_PENALTY, id, PENALTY_NONE, PENALTY_45_SECONDS, 2);
        else
            SendPlayerEvent(RL_TIME_PENALTY, id);
        break;
    case MPS_FLAG:
        // Bit 7 tells on from off and the low four bits name the flag: 0x82 gives 1 and 2.
        SendPlayerEvent8(RL_RACE_FLAG, id, (store[2] & 0x80) ? 1 : 0, store[2] & 0x0F, store[3]);
        break;
    case MPS_CAR_FLAGS: {
        // Only the bits in the mask come from the packet; the rest keep the player's current
        // value. Were the mask 0x0600, flags 0x0241 and a packet with 0x0400 would give 0x0441.
        const uint16_t flags = static_cast<uint16_t>((player.join.flags & ~kPlayerControlFlagMask) |
                                                     (ReadRaceLinkU16(store + 2) & kPlayerControlFlagMask));
        // Low byte first: 0x0441 goes out as 0x41, 0x04.
        SendPlayerEvent8(RL_PLAYER_FLAGS, id, static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8));
        break;
    }
    case MPS_VIEW:
        SendPlayerEvent8(RL_PLAYER_VIEW, id, store[2]);
        break;
    case MPS_PIT_STOP:
        // Laps, penalty and stop count come from the car, so a player without one produces no
        // event.
        if (car) SendPitStop(player, *car, store);
        break;
    case MPS_PIT_DONE: { // the stop's length in race steps
        std::array<uint8_t, 12> packet{12, RL_PIT_STOP_TIME, 0, id};
        // The packet's value is scaled by ten: 2500 becomes 25000.
        WriteRaceLinkU32(packet.data() + 4, ReadRaceLinkU32(store + 4) * 10);
        SendRaceLink(packet);
        break;
    }
    case MPS_CAR_RESET:
        SendPlayerEvent(RL_CAR_RESET, id);
        break;
    default:
        break;
    }
}

// The count is taken once, so every packet of the series states the same total.
void SendConnections(uint8_t requestId) {
    const int32_t count = ConnectionCount();
    for (int32_t i = 0; i < count; ++i) SendConnection(i, count, requestId);
}

void ReportConnectionAdded(int32_t index) {
    if (RaceLinkActive() && index >= 0 && index < ConnectionCount())
        SendConnection(index, ConnectionCount(), 0);
}

// Takes the id and the remaining count from the caller and reads nothing from the connection
// table, so it does not depend on the entry still being there.
void ReportConnectionRemoved(uint8_t id, uint8_t reason, int32_t remaining) {
    if (!RaceLinkActive()) return;
    const std::array<uint8_t, 8> packet{
        8, RL_CONNECTION_LEFT, 0, id, reason, static_cast<uint8_t>(remaining)};
    SendRaceLink(packet);
}

void ReportConnectionRenamed(int32_t index) {
    if (!RaceLinkActive() || index < 0 || index >= ConnectionCount()) return;
    const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    std::array<uint8_t, 36> packet{36, RL_CONNECTION_RENAME, 0, conn.id};
    std::memcpy(packet.data() + 4, conn.playerName, strnlen(conn.playerName, sizeof conn.playerName - 1));
    // The plate fills the last 8 bytes, 28 to 35, and has no terminator when it uses them all.
    std::memcpy(packet.data() + 28, conn.plate, std::min<size_t>(8, sizeof conn.plate));
    SendRaceLink(packet);
}

void ReportCarTakenOver(const RacePlayer& player, uint8_t from, uint8_t to) {
    if (RaceLinkActive()) SendPlayerEvent8(RL_TAKE_OVER, player.join.playerId, from, to);
}

void ReportVote(int32_t index) {
    if (!RaceLinkActive() || index < 0 || index >= ConnectionCount()) return;
    const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    const std::array<uint8_t, 8> packet{8, RL_VOTE, 0, 0, conn.id, conn.gameVote};
    SendRaceLink(packet);
}

void ReportVotePassed(uint8_t kind) {
    if (RaceLinkActive()) SendSmall(0, SMALL_VOTE_ACTION, kind);
}

void ReportVotesCancelled() {
    if (RaceLinkActive()) SendTiny(TINY_VOTE_CANCEL);
}

void ReportUserCommand(int32_t index, const char* text) {
    if (!RaceLinkActive() || index < 0 || index >= ConnectionCount() || text == nullptr) return;
    constexpr size_t kText = 64;
    // 72 bytes in all, zeroed, so byte 5 stays 0 when the connection has no human player in the
    // race.
    std::array<uint8_t, 8 + kText> packet{8 + kText, RL_USER_COMMAND};
    packet[4] = g_connections.connections[static_cast<size_t>(index)].id;
    if (const RaceState* race = g_raceState)
        for (int32_t slot = 0; slot < race->playerCount; ++slot) {
            const PlayerJoinInfo& join = race->players[static_cast<size_t>(slot)].join;
            // One connection can also own AI players; the first human one in slot order is taken.
            if (join.connectionIndex == index &&
                (join.kind == PLAYER_LOCAL_HUMAN || join.kind == PLAYER_REMOTE_HUMAN)) {
                packet[5] = join.playerId;
                break;
            }
        }
    // At most 63 bytes are copied, so longer text is cut and the last byte of the field stays 0.
    std::memcpy(packet.data() + 8, text, strnlen(text, kText - 1)); // always terminated
    SendRaceLink(packet);
}

void ReportMultiplayerStarted() {
    if (RaceLinkActive()) SendRaceLink(BuildMultiplayerInfo(0));
}

void ReportMultiplayerEnded() {
    if (RaceLinkActive()) SendTiny(TINY_MULTIPLAYER_END);
}

} // namespace qv
