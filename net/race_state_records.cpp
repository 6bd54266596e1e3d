/*
 * Carries the race state of the cars from one machine to another in fixed-size records.
 * SendRaceStateRecords builds and sends one packet for each eight players; ApplyRaceStateRecords
 * puts the records onto the cars, or into the player's kept data while the car is missing.
 * ApplyKeptCarData hands the kept data over once the car exists. Records are matched by player
 * index alone, so both machines must hold the players in the same order.
 */
#include "net/race_state_records.h"

#include "net/immediate_packets.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kRecordsPerPacket = 8;

} // namespace

void WriteRaceStateRecord(const RacePlayer& player, uint8_t* record) {
    std::memset(record, 0, kRaceStateRecordSize);
    if (player.car == nullptr) return;
    const CarRaceFields& race = player.car->race;
    record[0] = race.finished;
    record[1] = race.penaltyKind;
    record[2] = race.penaltyReason;
    // Held to one byte: 300 stops would be sent as 255.
    record[3] = static_cast<uint8_t>(std::clamp(race.pitStops, 0, 255));
    PutU16(record + 4, race.lapsDone);
    record[6] = player.car->takeOverFrom;
    record[7] = player.car->takeOverTo;
    PutU32(record + 8, static_cast<uint32_t>(race.bestLap));
    PutU32(record + 12, static_cast<uint32_t>(race.raceTime));
}

int32_t RaceStatePacketCount() {
    const RaceState* state = g_raceState;
    // Rounds up: 9 players give (9 + 7) / 8 = 2 packets.
    return state != nullptr ? (state->playerCount + kRecordsPerPacket - 1) / kRecordsPerPacket : 0;
}

void BuildRaceStatePacket(int32_t n, uint8_t* packet) {
    // Needs a race state; SendRaceStateRecords gets here only with a packet count above 0, which
    // implies one.
    const RaceState& state = *g_raceState;
    const int32_t first = n * kRecordsPerPacket;
    std::memset(packet, 0, kRaceStatePacketSize);
    packet[0] = MPI_RESYNC;
    packet[1] = static_cast<uint8_t>(first);
    for (int32_t i = 0; i < kRecordsPerPacket && first + i < state.playerCount; ++i)
        WriteRaceStateRecord(state.players[static_cast<size_t>(first + i)],
                             packet + 4 + i * kRaceStateRecordSize);
}

void SendRaceStateRecords(int32_t link) {
    if (link < 0) return;
    for (int32_t n = 0; n < RaceStatePacketCount(); ++n) {
        uint8_t packet[kRaceStatePacketSize];
        BuildRaceStatePacket(n, packet);
        SendImmediatePacket(link, packet, kRaceStatePacketSize);
    }
}

void ApplyRaceStateRecords(const uint8_t* packet) {
    RaceState* state = g_raceState;
    if (state == nullptr) return;
    for (int32_t i = 0; i < kRecordsPerPacket; ++i) {
        const int32_t slot = packet[1] + i;
        // The slots rise, so the first one past the players ends the work; what follows is
        // padding.
        if (slot >= state->playerCount) return;
        RacePlayer& player = state->players[static_cast<size_t>(slot)];
        const uint8_t* record = packet + 4 + i * kRaceStateRecordSize;
        if (player.car != nullptr) {
            player.car->ApplyRaceStateRecord(record);
        } else {
            std::memcpy(player.kept.raceState.data(), record, kRaceStateRecordSize);
            player.kept.hasRaceState = true;
        }
    }
}

void ApplyKeptCarData(RacePlayer& player) {
    CarObject* car = player.car;
    if (car == nullptr) return;
    KeptCarData& kept = player.kept;
    if (kept.hasDamage) car->ApplyDamagePacket(kept.damage.data());
    for (int32_t i = 0; i < kept.dentCount; ++i) {
        CarDent dent;
        dent.bytes = kept.dents[static_cast<size_t>(i)];
        car->AddDent(dent);
    }
    if (kept.hasRaceState) car->ApplyRaceStateRecord(kept.raceState.data());
    // Emptied, so that a second call does not add the same dents again.
    kept = KeptCarData{};
}

} // namespace qv
