// The race state of every car in records of 16 bytes, eight to a packet
// (type 59): what a joiner or a resynchronised guest takes over from the
// host.
//
// Record: finished, penalty kind, penalty reason, pit stops, laps done
// (u16), the take-over marks as the car holds them (connection ids asked
// and offered, 255 none; the sync check compares them), best lap (s32,
// hundredths, -1 none), race time (s32, hundredths). A record past the
// players, or of a player without a car, is zero.
#pragma once

#include <cstdint>

namespace qv {

struct RacePlayer;

inline constexpr int32_t kRaceStateRecordSize = 16;
inline constexpr int32_t kRaceStatePacketSize = 132;

void WriteRaceStateRecord(const RacePlayer& player, uint8_t* record);
// The packets 59 that hold every player's record (0 without a race).
int32_t RaceStatePacketCount();
// Packet `n` of them: {59, index of its first player, 0, 0, 8 records}.
void BuildRaceStatePacket(int32_t n, uint8_t* packet);
// Every player's records as immediate packets 59 on link `link`.
void SendRaceStateRecords(int32_t link);
// The records of one packet 59 onto the cars of the players they name; a
// player without a car yet keeps its record for the car (a joiner's).
void ApplyRaceStateRecords(const uint8_t* packet);
// What a joiner kept of a player's car, onto the car just loaded.
void ApplyKeptCarData(RacePlayer& player);

} // namespace qv
