// What the programs hear unasked or ask for: message lines, where every car
// is on the path, and how it moves.
#include "links/racelink/race_link_reports.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "core/text_codes.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_server.h"
#include "net/multiplayer_session.h"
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
constexpr int32_t kCarsPerCarInfo = 8;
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
    WriteRaceLinkU16(out, static_cast<uint16_t>(car && car->pathNode > 0 ? car->pathNode : 0));
    WriteRaceLinkU16(out + 2, static_cast<uint16_t>(car ? car->race.lapsDone + 1 : 0));
    out[4] = player.join.playerId;
    out[5] = RacePlace(race, slot);
}

bool SessionHasKind() {
    return g_sessionKind != SESSION_NONE;
}

int16_t Angle16(float radians) {
    return static_cast<int16_t>(static_cast<int32_t>(std::lround(radians * 10430.378f)));
}

void WriteMotion(uint8_t* out, const CarObject& car) {
    for (int32_t axis = 0; axis < 3; ++axis)
        WriteRaceLinkU32(out + 8 + 4 * axis, static_cast<uint32_t>(axis == 0   ? car.position.x
                                                                   : axis == 1 ? car.position.y
                                                                               : car.position.z));
    const FloatVec3& v = car.velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    WriteRaceLinkU16(out + 20, static_cast<uint16_t>(std::clamp(std::lround(speed * 327.68f), 0L, 65535L)));
    WriteRaceLinkU16(out + 22, static_cast<uint16_t>(Angle16(dmath::Atan2(-v.x, v.y))));
    const auto& m = car.orientation.m;
    WriteRaceLinkU16(out + 24, static_cast<uint16_t>(Angle16(dmath::Atan2(-m[0][1], m[1][1]))));
    const FloatVec3 spin = car.AngularVelocity();
    const float yawRate = spin.x * m[0][2] + spin.y * m[1][2] + spin.z * m[2][2];
    const long yaw = std::clamp(std::lround(yawRate * 2607.5945f), -32767L, 32767L);
    WriteRaceLinkU16(out + 26, static_cast<uint16_t>(static_cast<int16_t>(yaw)));
}

} // namespace

bool BuildNodeLap(RaceLinkPacketBuffer& packet, uint8_t requestId) {
    const RaceState* race = g_raceState;
    if (!race || !g_gameSession || !SessionHasKind() || !g_world || g_racePath.nodeCount <= 0) return false;
    const int32_t n = std::min(race->playerCount, kMaxRaceLinkNodeLapCars);
    const size_t size = (4 + kNodeLapRecord * static_cast<size_t>(n) + 3) / 4 * 4;
    packet.size = size;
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
    for (int32_t first = 0; first < total && built < static_cast<int32_t>(packets.size());
         first += kCarsPerCarInfo) {
        const int32_t n = std::min(kCarsPerCarInfo, total - first);
        RaceLinkPacketBuffer& packet = packets[static_cast<size_t>(built++)];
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
            if (const CarObject* car = race->players[static_cast<size_t>(slot)].car) {
                info = car->race.flagBits & 3;
                if (car->isRemote && static_cast<uint32_t>(race->step) - car->lastStateStep > kStaleSteps)
                    info |= 0x20;
                WriteMotion(record, *car);
            }
            if (slot == 0) info |= 0x40;
            if (slot == total - 1) info |= 0x80;
            record[6] = info;
        }
    }
    return built;
}

void SendNodeLap(uint8_t requestId, bool viaUdp) {
    RaceLinkPacketBuffer packet;
    if (BuildNodeLap(packet, requestId)) SendRaceLink(std::span(packet.bytes.data(), packet.size), viaUdp);
}

void SendCarInfo(uint8_t requestId, bool viaUdp) {
    std::array<RaceLinkPacketBuffer, kMaxRaceLinkNodeLapCars / kCarsPerCarInfo> packets;
    const int32_t count = BuildCarInfo(packets, requestId);
    for (int32_t i = 0; i < count; ++i)
        SendRaceLink(
            std::span(packets[static_cast<size_t>(i)].bytes.data(), packets[static_cast<size_t>(i)].size),
            viaUdp);
}

void SendRaceLinkPeriodic() {
    if (!RaceLinkActive() || !g_raceState) return;
    for (RaceLinkSlot& slot : g_raceLink.slots) {
        if (!SlotReady(slot) || slot.interval <= 0 || g_raceState->step % slot.interval != 0) continue;
        AnswerSlot(slot, true, [&] {
            if (slot.flags & RLF_NODE_LAP) SendNodeLap(0, true);
            if (SlotReady(slot) && (slot.flags & RLF_CAR_INFO)) SendCarInfo(0, true);
        });
    }
}

void SendRaceLinkMessageOut(uint8_t connectionId, uint8_t playerId, RaceLinkUserType userType,
                            uint8_t prefixLength, const char* text) {
    if (!RaceLinkActive() || text == nullptr) return;
    // Off a guest, a line for one program goes to that program alone.
    const bool forOneProgram = userType == RACELINK_USER_HIDDEN && CurrentSessionRole() != SESSION_ROLE_GUEST;
    const char addressed = prefixLength < std::strlen(text) ? text[prefixLength] : 0;
    if (forOneProgram && addressed == 0) return;
    for (RaceLinkSlot& slot : g_raceLink.slots) {
        if (!SlotReady(slot) || (forOneProgram && slot.prefix != addressed)) continue;
        std::array<uint8_t, kRaceLinkMessageOutSize> packet{kRaceLinkMessageOutSize, RL_MESSAGE_OUT};
        packet[4] = connectionId;
        packet[5] = playerId;
        packet[6] = userType;
        char* out = reinterpret_cast<char*>(packet.data() + 8);
        if (slot.flags & RLF_KEEP_COLOURS) {
            std::strncpy(out, text, kRaceLinkMessageOutText - 1);
            packet[7] = static_cast<uint8_t>(std::min<size_t>(prefixLength, kRaceLinkMessageOutText - 1));
        } else {
            packet[7] =
                static_cast<uint8_t>(StripColourCodes(out, text, kRaceLinkMessageOutText, prefixLength));
        }
        out[kRaceLinkMessageOutText - 1] = '\0'; // a full field is cut, never left open
        GuestSend(slot, packet, false);
    }
}

} // namespace qv
