// RaceLink's reports of every car: RL_NODE_LAP (where each car is on the
// driving path) and RL_CAR_INFO (how each moves, eight cars a packet), asked
// for or sent every program's interval after the race steps.
#pragma once

#include "links/racelink/race_link_protocol.h"

#include <array>
#include <cstdint>
#include <span>

namespace qv {

struct RacePlayer;

inline constexpr int32_t kMaxRaceLinkNodeLapCars = 32;

struct RaceLinkPacketBuffer {
    size_t size = 0;
    std::array<uint8_t, kRaceLinkMaxPacket> bytes{};
};

// False without a race in progress of a session kind on a world with a path.
bool BuildNodeLap(RaceLinkPacketBuffer& packet, uint8_t requestId);
// The packets built (0 without a race with players); the first car has info
// bit 0x40, the last 0x80.
int32_t BuildCarInfo(std::span<RaceLinkPacketBuffer> packets, uint8_t requestId);
void SendNodeLap(uint8_t requestId, bool viaUdp);
void SendCarInfo(uint8_t requestId, bool viaUdp);
// RL_RACE_START and RL_REO, with a request id or as the race-start event
// (start order first).
void SendRaceStart(uint8_t requestId);
void SendStartOrder(uint8_t requestId);
void ReportRaceStart();
// The race's events, sent to every program as each is applied: RL_LAP_TIME,
// RL_SPLIT_TIME (from the store packets), RL_PLAYER_FINISHED and RL_RESULT
// (the result at `place` in the results table). Times go out in ms.
void ReportLap(const RacePlayer& player, const uint8_t* storePacket);
void ReportSplit(const RacePlayer& player, const uint8_t* storePacket);
void ReportFinish(int32_t place);
// RL_RESULT of the result at `place` (the table's index), or of every result.
void SendResult(int32_t place, uint8_t requestId);
void SendResults(uint8_t requestId);
// TINY_GAME_CLOSED: the game session ended.
void ReportGameClosed();
// After each race step: every program whose interval divides the step count
// gets the reports its flags ask for, by UDP when it gave a UDP port.
void SendRaceLinkPeriodic();

} // namespace qv
