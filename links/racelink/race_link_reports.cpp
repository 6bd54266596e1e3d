// What the programs hear unasked or ask for: message lines, where every car
// is on the path, and how it moves.
#include "links/racelink/race_link_reports.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "core/text_codes.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_server.h"
#include "net/connections.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/track_choice.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

constexpr size_t kNodeLapRecord = 6;
constexpr size_t kCarInfoRecord = 28;
// Eight records make 228 bytes; a ninth would make 256, more than a packet may hold.
constexpr int32_t kCarsPerCarInfo = 8;
// Counted in race steps of 10 ms, so 1.5 seconds.
constexpr uint32_t kStaleSteps = 150;

// The 1-based place of a slot in the race order, 0 when not placed.
uint8_t RacePlace(const RaceState& race, int32_t slot) {
    for (int32_t k = 0; k < race.orderLength; ++k)
        if (race.raceOrder[static_cast<size_t>(k)] == slot) return static_cast<uint8_t>(k + 1);
    return 0;
}

// Path node, lap being driven, player id and place: the first 6 bytes of
// both reports' records.
void WritePathRecord(uint8_t* out, const RaceState& race, int32_t slot) {
    const RacePlayer& player = race.players[static_cast<size_t>(slot)];
    const CarObject* car = player.car;
    // Node 0 stands for both no car and a car without a positive node.
    WriteRaceLinkU16(out, static_cast<uint16_t>(car && car->pathNode > 0 ? car->pathNode : 0));
    // A car on its first lap has 0 laps done and reports 1, so lap 0 tells that the slot has no
    // car.
    WriteRaceLinkU16(out + 2, static_cast<uint16_t>(car ? car->race.lapsDone + 1 : 0));
    out[4] = player.join.playerId;
    out[5] = RacePlace(race, slot);
}

bool SessionHasKind() {
    return g_sessionKind != SESSION_NONE;
}

// The factor is 65536 / 2 pi, so a full turn spans the 16 bits and a quarter turn gives 16384.
// Half a turn rounds to 32768, which does not fit an int16_t; going through int32_t lets it wrap
// to -32768, the same direction.
int16_t Angle16(float radians) {
    return static_cast<int16_t>(static_cast<int32_t>(std::lround(radians * 10430.378f)));
}

// Fills bytes 8..27 of an RL_CAR_INFO record and leaves the path record and the info byte before
// them alone.
void WriteMotion(uint8_t* out, const CarObject& car) {
    for (int32_t axis = 0; axis < 3; ++axis)
        WriteRaceLinkU32(out + 8 + 4 * axis, static_cast<uint32_t>(axis == 0   ? car.position.x
                                                                   : axis == 1 ? car.position.y
                                                                               : car.position.z));
    const FloatVec3& v = car.velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A speed of 100 gives 32768. The limit is reached just below 200; without the clamp a faster
    // car would wrap round to a small value.
    WriteRaceLinkU16(out + 20, static_cast<uint16_t>(std::clamp(std::lround(speed * 327.68f), 0L, 65535L)));
    // Direction of motion: 0 along +y, and a quarter turn (16384) along -x.
    WriteRaceLinkU16(out + 22, static_cast<uint16_t>(Angle16(dmath::Atan2(-v.x, v.y))));
    const auto& m = car.orientation.m;
    // The same formula on the orientation's second column, so heading and direction of motion
    // agree when the car moves the way that column points.
    WriteRaceLinkU16(out + 24, static_cast<uint16_t>(Angle16(dmath::Atan2(-m[0][1], m[1][1]))));
    const FloatVec3 spin = car.AngularVelocity();
    // The dot product with the orientation's third column keeps only the spin about the car's own
    // axis, also when the car is tilted.
    const float yawRate = spin.x * m[0][2] + spin.y * m[1][2] + spin.z * m[2][2];
    // The factor is 16384 / 2 pi: a rate of 2 pi gives 16384, and the limit comes just below 4 pi.
    // Clamping first keeps a fast spin from changing its sign in 16 bits.
    const long yaw = std::clamp(std::lround(yawRate * 2607.5945f), -32767L, 32767L);
    WriteRaceLinkU16(out + 26, static_cast<uint16_t>(static_cast<int16_t>(yaw)));
}

} // namespace

bool BuildNodeLap(RaceLinkPacketBuffer& packet, uint8_t requestId) {
    const RaceState* race = g_raceState;
    // All checks come before the first write, so on false the packet is untouched. Unlike
    // BuildCarInfo this also needs a path, as the report is about path nodes.
    if (!race || !g_gameSession || !SessionHasKind() || !g_world || g_racePath.nodeCount <= 0) return false;
    const int32_t n = std::min(race->playerCount, kMaxRaceLinkNodeLapCars);
    // Six-byte records need rounding up to a multiple of 4: one car makes 10 bytes, sent as 12,
    // and two make exactly 16. Programs must go by the count in byte 3, not by the size.
    const size_t size = (4 + kNodeLapRecord * static_cast<size_t>(n) + 3) / 4 * 4;
    packet.size = size;
    // Clears the bytes that will be sent, so the padding after an odd number of records is zero
    // even in a reused buffer.
    std::fill(packet.bytes.begin(), packet.bytes.begin() + static_cast<std::ptrdiff_t>(size), 0);
    packet.bytes[0] = static_cast<uint8_t>(size);
    packet.bytes[1] = RL_NODE_LAP;
    packet.bytes[2] = requestId;
    packet.bytes[3] = static_cast<uint8_t>(n);
    for (int32_t slot = 0; slot < n; ++slot)
        WritePathRecord(packet.bytes.data() + 4 + kNodeLapRecord * static_cast<size_t>(slot), *race, slot);
    return true;
}

int32_t BuildCarInfo(std::span<RaceLinkPacketBuffer> packets, uint8_t requestId) {
    const RaceState* race = g_raceState;
    if (!race || race->playerCount < 1 || !g_gameSession || !SessionHasKind() || !g_world) return 0;
    const int32_t total = std::min(race->playerCount, kMaxRaceLinkNodeLapCars);
    int32_t built = 0;
    // Twenty cars make packets of 8, 8 and 4. When the span is too short the remaining cars are
    // left out, and no record then carries the last-car bit.
    for (int32_t first = 0; first < total && built < static_cast<int32_t>(packets.size());
         first += kCarsPerCarInfo) {
        const int32_t n = std::min(kCarsPerCarInfo, total - first);
        RaceLinkPacketBuffer& packet = packets[static_cast<size_t>(built++)];
        // No rounding is needed here, as 28 is itself a multiple of 4.
        packet.size = 4 + kCarInfoRecord * static_cast<size_t>(n);
        std::fill(packet.bytes.begin(), packet.bytes.begin() + static_cast<std::ptrdiff_t>(packet.size), 0);
        packet.bytes[0] = static_cast<uint8_t>(packet.size);
        packet.bytes[1] = RL_CAR_INFO;
        packet.bytes[2] = requestId;
        packet.bytes[3] = static_cast<uint8_t>(n);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t slot = first + i;
            uint8_t* record = packet.bytes.data() + 4 + kCarInfoRecord * static_cast<size_t>(i);
            WritePathRecord(record, *race, slot);
            uint8_t info = 0;
            // A slot without a car still gets a record, with zero motion, so the count and the
            // first and last marks stay right.
            if (const CarObject* car = race->players[static_cast<size_t>(slot)].car) {
                info = car->race.flagBits & 3;
                // A remote car whose last state is more than 150 steps old is marked: at step 1000
                // a state of step 849 counts as stale, one of step 850 does not.
                if (car->isRemote && static_cast<uint32_t>(race->step) - car->lastStateStep > kStaleSteps)
                    info |= 0x20;
                WriteMotion(record, *car);
            }
            if (slot == 0) info |= 0x40;
            // The marks refer to the whole set and not to each packet, so a program can tell when
            // it has every car. A lone car carries both, 0xC0.
            if (slot == total - 1) info |= 0x80;
            record[6] = info;
        }
    }
    return built;
}

void SendNodeLap(uint8_t requestId, bool viaUdp) {
    RaceLinkPacketBuffer packet;
    // When nothing can be built nothing is sent, so a program that asked gets no reply.
    if (BuildNodeLap(packet, requestId)) SendRaceLink(std::span(packet.bytes.data(), packet.size), viaUdp);
}

void SendCarInfo(uint8_t requestId, bool viaUdp) {
    // 32 / 8 = 4 packets, enough for the largest set BuildCarInfo makes.
    std::array<RaceLinkPacketBuffer, kMaxRaceLinkNodeLapCars / kCarsPerCarInfo> packets;
    const int32_t count = BuildCarInfo(packets, requestId);
    for (int32_t i = 0; i < count; ++i)
        SendRaceLink(
            std::span(packets[static_cast<size_t>(i)].bytes.data(), packets[static_cast<size_t>(i)].size),
            viaUdp);
}

void SendRaceStart(uint8_t requestId) {
    const RaceState* race = g_raceState;
    if (!race) return;
    // The initialiser zeroes the bytes it does not name, so fields skipped below go out as 0.
    std::array<uint8_t, 28> packet{28, RL_RACE_START, requestId};
    const bool qualifying = g_sessionKind == SESSION_QUALIFY;
    // Bytes 4 and 5 exclude each other: qualifying sends its minutes and a zero race length, other
    // sessions the reverse.
    packet[4] = qualifying ? 0 : race->raceLength;
    packet[5] = qualifying ? race->qualifyMinutes : 0;
    packet[6] = static_cast<uint8_t>(race->playerCount);
    char code[8] = {};
    FormatCurrentTrackCode(code, sizeof code);
    std::memcpy(packet.data() + 8, code, 6);
    packet[15] = race->wind;
    // The lighting index is checked against the loaded world's schemes before use; without a match
    // the weather byte stays 0.
    if (g_world && race->lighting >= 0 && static_cast<size_t>(race->lighting) < g_world->lightSchemes.size())
        packet[14] = g_world->lightSchemes[static_cast<size_t>(race->lighting)].weather;
    WriteRaceLinkU16(packet.data() + 16, static_cast<uint16_t>(g_multiplayer.raceFlags));
    if (g_racePath.nodeCount > 0) {
        WriteRaceLinkU16(packet.data() + 18, static_cast<uint16_t>(g_racePath.nodeCount));
        // A negative node goes out as 0; cast directly, -1 would arrive as 65535.
        WriteRaceLinkU16(packet.data() + 20, static_cast<uint16_t>(std::max(g_racePath.finishNode, 0)));
        WriteRaceLinkU16(packet.data() + 22, static_cast<uint16_t>(std::max(g_racePath.markerNode, 0)));
    }
    SendRaceLink(packet);
}

void SendStartOrder(uint8_t requestId) {
    const RaceState* race = g_raceState;
    if (!race) return;
    std::array<uint8_t, 36> packet{36, RL_REO, requestId};
    const int32_t n = std::min(race->playerCount, 32);
    packet[3] = static_cast<uint8_t>(n);
    // The start order is the order of the player slots, not raceOrder, which RacePlace searches.
    // Bytes after the last player stay 0.
    for (int32_t i = 0; i < n; ++i)
        packet[4 + static_cast<size_t>(i)] = race->players[static_cast<size_t>(i)].join.playerId;
    SendRaceLink(packet);
}

void ReportRaceStart() {
    if (!RaceLinkActive()) return;
    SendStartOrder(0);
    SendRaceStart(0);
}

// Race times are hundredths of a second; the programs get milliseconds.
void ReportLap(const RacePlayer& player, const uint8_t* store) {
    // Penalty and pit stops are read from the car, so a player without one is not reported.
    if (!RaceLinkActive() || !player.car) return;
    const CarRaceFields& race = player.car->race;
    std::array<uint8_t, 20> packet{20, RL_LAP_TIME, 0, player.join.playerId};
    WriteRaceLinkU32(packet.data() + 4, ReadRaceLinkU32(store + 4) * 10);
    WriteRaceLinkU32(packet.data() + 8, ReadRaceLinkU32(store + 8) * 10);
    packet[12] = store[2];
    packet[13] = store[3];
    WriteRaceLinkU16(packet.data() + 14, player.join.flags);
    packet[17] = race.penaltyKind;
    // The count is capped before it is narrowed: 256 stops would otherwise read as 0.
    packet[18] = static_cast<uint8_t>(std::min(race.pitStops, 255));
    SendRaceLink(packet);
}

void ReportSplit(const RacePlayer& player, const uint8_t* store) {
    // Byte 2 of the store packet is the split number plus 2, so values below 3 have no split to
    // report; 3 is split 1.
    if (!RaceLinkActive() || !player.car || store[2] < 3) return;
    const CarRaceFields& race = player.car->race;
    const uint32_t split = ReadRaceLinkU32(store + 4);
    std::array<uint8_t, 16> packet{16, RL_SPLIT_TIME, 0, player.join.playerId};
    WriteRaceLinkU32(packet.data() + 4, split * 10);
    // Both parts are hundredths and are added before scaling: a race time of 6000 and a split of
    // 2500 give 85000 ms.
    WriteRaceLinkU32(packet.data() + 8, (static_cast<uint32_t>(race.raceTime) + split) * 10);
    packet[12] = static_cast<uint8_t>(store[2] - 2); // the line after timing line n + 1 (split n)
    packet[13] = race.penaltyKind;
    packet[14] = static_cast<uint8_t>(std::min(race.pitStops, 255));
    SendRaceLink(packet);
}

void SendResult(int32_t place, uint8_t requestId) {
    const RaceState* race = g_raceState;
    // A place without a result sends nothing, not even to a program that asked.
    if (!race || place < 0 || place >= race->resultCount) return;
    const RaceResult& result = race->results[static_cast<size_t>(place)];
    std::array<uint8_t, 84> packet{84, RL_RESULT, requestId, result.playerId};
    std::memcpy(packet.data() + 4, result.userName.data(), 24);
    // Ends the 24-byte user name inside its field, cutting it to 23 characters.
    packet[27] = 0;
    std::memcpy(packet.data() + 28, result.name.data(), 32);
    WriteRaceLinkU32(packet.data() + 60, result.carCode);
    WriteRaceLinkU32(packet.data() + 64, result.total * 10);
    WriteRaceLinkU32(packet.data() + 68, result.bestLap * 10);
    packet[73] = result.pitStops;
    packet[74] = result.flags;
    WriteRaceLinkU16(packet.data() + 76, result.laps);
    WriteRaceLinkU16(packet.data() + 78, result.playerFlags);
    // The place is the table index, so the winner's is 0.
    packet[80] = static_cast<uint8_t>(place);
    packet[81] = race->resultCount;
    WriteRaceLinkU16(packet.data() + 82, result.penaltySeconds);
    SendRaceLink(packet);
}

void SendResults(uint8_t requestId) {
    if (g_raceState)
        for (int32_t place = 0; place < g_raceState->resultCount; ++place) SendResult(place, requestId);
}

void ReportGameClosed() {
    if (!RaceLinkActive()) return;
    SendTiny(TINY_GAME_CLOSED);
}

void ReportFinish(int32_t place) {
    const RaceState* race = g_raceState;
    if (!RaceLinkActive() || !race || place < 0 || place >= race->resultCount) return;
    const RaceResult& result = race->results[static_cast<size_t>(place)];
    std::array<uint8_t, 20> finished{20, RL_PLAYER_FINISHED, 0, result.playerId};
    WriteRaceLinkU32(finished.data() + 4, result.total * 10);
    WriteRaceLinkU32(finished.data() + 8, result.bestLap * 10);
    finished[13] = result.pitStops;
    finished[14] = result.flags;
    WriteRaceLinkU16(finished.data() + 16, result.laps);
    WriteRaceLinkU16(finished.data() + 18, result.playerFlags);
    SendRaceLink(finished);

    // The full result, with names and place, follows the shorter finish event; request id 0 marks
    // it as unasked.
    SendResult(place, 0);
}

void SendRaceLinkPeriodic() {
    if (!RaceLinkActive() || !g_raceState) return;
    for (RaceLinkSlot& slot : g_raceLink.slots) {
        // The interval must be tested before the remainder, since 0 (reports off) would divide by
        // zero. An interval of 5 matches steps 5, 10, 15 and so on.
        if (!SlotReady(slot) || slot.interval <= 0 || g_raceState->step % slot.interval != 0) continue;
        AnswerSlot(slot, true, [&] {
            if (slot.flags & RLF_NODE_LAP) SendNodeLap(0, true);
            // The slot is checked again because sending the first report may have left it no
            // longer ready.
            if (SlotReady(slot) && (slot.flags & RLF_CAR_INFO)) SendCarInfo(0, true);
        });
    }
}

void SendRaceLinkMessageOut(uint8_t connectionId, uint8_t playerId, RaceLinkUserType userType,
                            uint8_t prefixLength, const char* text) {
    if (!RaceLinkActive() || text == nullptr) return;
    // Off a guest, a line for one program goes to that program alone.
    const bool forOneProgram = userType == RACELINK_USER_HIDDEN && CurrentSessionRole() != SESSION_ROLE_GUEST;
    // The character after the prefix picks the program: "Bob: !go" with a prefix length of 5 gives
    // '!'. The length check keeps the index inside the text.
    const char addressed = prefixLength < std::strlen(text) ? text[prefixLength] : 0;
    // With nothing after the prefix there is no program to pick, and 0 would match a slot whose
    // own prefix is 0.
    if (forOneProgram && addressed == 0) return;
    for (RaceLinkSlot& slot : g_raceLink.slots) {
        // On a guest a hidden line is not filtered, so every ready program gets it.
        if (!SlotReady(slot) || (forOneProgram && slot.prefix != addressed)) continue;
        std::array<uint8_t, kRaceLinkMessageOutSize> packet{kRaceLinkMessageOutSize, RL_MESSAGE_OUT};
        packet[4] = connectionId;
        packet[5] = playerId;
        packet[6] = userType;
        char* out = reinterpret_cast<char*>(packet.data() + 8);
        if (slot.flags & RLF_KEEP_COLOURS) {
            std::strncpy(out, text, kRaceLinkMessageOutText - 1);
            // Byte 7 tells where the text after the prefix starts, and is kept inside the field
            // even for a longer prefix.
            packet[7] = static_cast<uint8_t>(std::min<size_t>(prefixLength, kRaceLinkMessageOutText - 1));
        } else {
            // Removing colour codes can shorten the prefix, so byte 7 takes the returned length
            // instead of the one passed in.
            packet[7] =
                static_cast<uint8_t>(StripColourCodes(out, text, kRaceLinkMessageOutText, prefixLength));
        }
        out[kRaceLinkMessageOutText - 1] = '\0'; // a full field is cut, never left open
        GuestSend(slot, packet, false);
    }
}

} // namespace qv
