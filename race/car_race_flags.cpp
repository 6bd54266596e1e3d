// The limits beyond which a car is lost, the blue and yellow flags a car's
// own machine raises for it, the dents of its hard impacts and the credit
// that paces its car-state packets. Main thread only.
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "race/car_race_fields.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qv {
namespace {

// Heights are 16.16 fixed point, so these limits are 20 m below and 80 m above zero.
constexpr int32_t kLowestZ = -20 * 65536;
constexpr int32_t kHighestZ = 80 * 65536;
constexpr float kFastest = 200; // m/s
constexpr int32_t kBlueReachRace = 8;       // nodes behind a car ahead with more laps
constexpr int32_t kBlueReachPractice = 12;
// A contact that slid further over the surface in its step than this share of
// the dent size was a scrape: the slide beyond it is taken off the dent.
constexpr float kDentSlideShare = 0.12f;
// 15 * 2048: a full component of 1 or -1 becomes 15 or -15 in the top five bits and still fits 16
// bits.
constexpr float kDentDirectionScale = 30720;

// One component of a dent's direction: its top 5 bits go in the packed word.
int32_t DentComponent(float v) {
    return static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * kDentDirectionScale));
}

// Bit 0x80 of the flag byte raises a flag and its absence lowers it; the low bits are 1 for blue
// and 2 for yellow. The last byte names the car behind for a raised blue flag and is 0 otherwise.
void SendFlag(uint8_t id, uint8_t flag, uint8_t other) {
    const uint8_t packet[4] = {MPS_FLAG, id, flag, other};
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
}

bool WithinRoad(const CarObject& car) {
    const DrivePath* path = g_world->FollowerContext().path;
    if (path == nullptr || car.pathNode < 0 || car.pathNode >= path->loopNodeCount) return false;
    const PathNode& node = path->nodes[static_cast<size_t>(car.pathNode)];
    return car.race.lateralOffset > node.leftRoadLimit && car.race.lateralOffset < node.rightRoadLimit;
}

// Another car's speed and pit-lane area as it stood before its own step,
// while that step is still to come.
bool IsRacing(const CarObject& car) {
    // The threshold is half the node spacing at the car's place, set by UpdateRaceProgress, so it
    // varies along the path.
    return car.SpeedLimitAreaSeenByOthers() == nullptr && car.SpeedSeenByOthers() > car.race.paceThreshold &&
           WithinRoad(car);
}

} // namespace

// The flag checks rely on this test: they use the path without a null check and divide by its node
// count.
bool FlagRulesApply() {
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    return path != nullptr && path->loopNodeCount > 0 && (g_multiplayer.raceFlags & kRaceFlagWrongWayAllowed) == 0;
}

void CarObject::MarkContactImpacts() {
    contactImpacts.clear();
    const float half = dentSize * 0.5f;
    for (size_t i = 0; i < points.size(); ++i) {
        ContactPoint& point = points[i];
        if (point.state != CONTACT_HOLDING) continue;
        // Taken before the size tests, so a contact in this state is not collected again on the
        // next pass, even if it dented nothing.
        point.state = CONTACT_IMPACT_TAKEN;
        // A zero dent size dents nothing (never a division by zero).
        if (!(half > 0) || i > UINT8_MAX) continue;
        const float slide = Length(Sub(point.surfacePoint, point.lastSurfacePoint));
        contactImpacts.push_back({static_cast<uint8_t>(i), slide});
    }
}

void CarObject::ApplyContactImpacts() {
    const float half = dentSize * 0.5f;
    // A damage strength of 0.5, for example, asks for a closing speed above 4.905 m/s.
    const float closingLimit = 9.81f * CarDamageStrength(vehicleClass);
    for (const ContactImpact& impact : contactImpacts) {
        const ContactPoint& point = points[impact.point];
        const RigidBody* other = point.probe.otherBody;
        const FloatVec3 otherVelocity = other != nullptr ? other->VelocitySeenByOthers() : FloatVec3{};
        // The minus sign makes an approach against the contact normal positive. Ground and other
        // fixed things count as standing still.
        const float closing = -Dot(Sub(stepStartVelocity, otherVelocity), point.normal);
        if (!(closing > closingLimit)) continue;
        float depth = std::clamp(point.lastDepth, 0.0f, half);
        // Each body takes the other's share of the total mass: a 1000 kg car hit by a 3000 kg one
        // keeps 0.75 of the depth, and equal masses halve it.
        if (other != nullptr && other->mass + mass > 0) depth *= other->mass / (other->mass + mass);
        // With a dent size of 0.5 the first 0.06 of slide is free. A slide of 0.10 then cuts a
        // depth of 0.10 to 0.06, which is strength 61 of 255. Dividing by half is possible because
        // MarkContactImpacts collects nothing for a zero dent size.
        depth = std::clamp(depth - std::max(0.0f, impact.slide - kDentSlideShare * dentSize), 0.0f, half);
        const auto strength = static_cast<int32_t>(std::lrint(depth * 255 / half));
        if (strength == 0) continue;
        // The normal is turned into the car's own axes, so the dent's direction does not depend on
        // how the car lies in the world.
        const FloatVec3 n = MulTransposed(orientation, point.normal);
        // x fills bits 11 to 15, y bits 6 to 10 and z bits 1 to 5; bit 0 stays clear. A full
        // positive x gives 0x7800, y 0x3C0 and z 0x1E. The low byte is stored first.
        const auto packed =
            static_cast<uint16_t>((DentComponent(n.x) & 0xF800) | ((DentComponent(n.y) >> 5) & 0x7C0) |
                                  ((DentComponent(n.z) >> 10) & 0x3E));
        CarDent dent;
        dent.bytes = {impact.point, static_cast<uint8_t>(strength), static_cast<uint8_t>(packed),
                      static_cast<uint8_t>(packed >> 8)};
        // The dent is added to this car first; the packet follows only if AddDent reports a
        // change, in a running multiplayer game and outside replays.
        if (AddDent(dent) == 0 || !g_multiplayer.gameActive || g_multiplayer.replayPlaying) continue;
        const int32_t slot = FindRacePlayer();
        if (slot < 0) continue;
        uint8_t packet[8] = {MPS_DENT, g_raceState->players[static_cast<size_t>(slot)].join.playerId, 0, 0};
        std::memcpy(packet + 4, dent.bytes.data(), 4);
        AddStorePacket(packet, sizeof packet);
    }
    contactImpacts.clear();
}

// The start velocity must be stored before the impacts are applied, since the closing speed is
// measured from it.
void CarObject::ApplyContactDents(const FloatVec3& velocityAtStart) {
    stepStartVelocity = velocityAtStart;
    MarkContactImpacts();
    ApplyContactImpacts();
}

void CarObject::CheckLimitsFlagsAndDamage(int32_t slot) {
    if (position.z < kLowestZ || position.z > kHighestZ || speed > kFastest) {
        HaltForReset();
        return;
    }
    if (FlagRulesApply()) {
        // Each check runs once in 32 steps (0.32 s), and the two are 16 steps apart: blue at step
        // 64, yellow at step 80. The flag counters count these checks, not steps.
        const int32_t phase = RaceStepCount() & 31;
        if (phase == 0) CheckBlueFlag(slot);
        if (phase == 16) CheckYellowFlag(slot);
    }
    // The damage-state packet follows with the damage record of the car.
}

// Looks for the nearest racing car behind that should be let past. If this car is not racing
// itself, the counter and any raised flag stay as they are.
void CarObject::CheckBlueFlag(int32_t slot) {
    if (!IsRacing(*this)) return;
    const RaceState& state = *g_raceState;
    const int32_t n = g_world->FollowerContext().path->loopNodeCount;
    const CarObject* candidate = nullptr;
    uint8_t candidateId = 0;
    int32_t nearest = 0;
    // Nodes from the other car forward to this one, across the loop's end: with 100 nodes, this
    // car at 3 and the other at 97 give 6. The same node gives 0, which is ignored.
    const auto behind = [this, n](const CarObject& other) { return (pathNode + n - other.pathNode) % n; };
    const auto consider = [&](const RacePlayer& player, int32_t reach) {
        const CarObject* other = player.car;
        if (other == nullptr || other == this || other->pathNode < 0) return;
        const int32_t f = behind(*other);
        if (f <= 0 || f > reach || (candidate != nullptr && f > nearest) || !IsRacing(*other)) return;
        candidate = other;
        candidateId = player.join.playerId;
        nearest = f;
    };
    if (IsLengthLimitedRace()) {
        for (int32_t place = 0; place < state.orderLength; ++place) {
            const int32_t at = state.raceOrder[static_cast<size_t>(place)];
            // Only cars placed ahead in the race order are looked at, so the walk ends at this
            // car's own place.
            if (at == slot) break;
            const RacePlayer& player = state.players[static_cast<size_t>(at)];
            if (player.car == nullptr || player.car->race.lapsDone <= race.lapsDone ||
                player.car->race.resultRecorded)
                continue;
            consider(player, kBlueReachRace);
        }
    } else if (race.lapsDone == 0) {
        // Outside a length-limited race, a car without a completed lap yields to cars that have
        // one.
        for (int32_t i = 0; i < state.playerCount; ++i) {
            const RacePlayer& player = state.players[static_cast<size_t>(i)];
            if (player.car != nullptr && player.car->race.lapsDone != 0) consider(player, kBlueReachPractice);
        }
    }
    const uint8_t id = state.players[static_cast<size_t>(slot)].join.playerId;
    if (candidate != nullptr) {
        if (race.blueCount < 7) {
            // The fifth check in a row with a candidate raises the flag, 1.28 s after the first.
            // The counter stops at 7, where a change of candidate is sent at once.
            if (++race.blueCount == 5) SendFlag(id, 0x81, candidateId);
        } else if (candidateId != race.blueCandidate) {
            SendFlag(id, 0x81, candidateId);
        }
        race.blueCandidate = candidateId;
    } else if (race.blueCount > 0 && --race.blueCount == 2) {
        // From a full count of 7, the fifth check without a candidate reaches 2 and lowers the
        // flag, so a short gap does not make it flicker.
        SendFlag(id, 0x01, 0);
    }
}

void CarObject::CheckYellowFlag(int32_t slot) {
    // No yellow flag in the pit-lane area or until 12 s after the start light, when slow cars are
    // normal: a light at 6 s holds it back through step 1800.
    if (race.speedLimitArea != nullptr || g_raceState == nullptr ||
        RaceStepCount() <= (g_raceState->startLightSeconds + 12) * 100)
        return;
    const DrivePath& path = *g_world->FollowerContext().path;
    if (pathNode < 0 || pathNode >= path.loopNodeCount) return;
    const PathNode& node = path.nodes[static_cast<size_t>(pathNode)];
    const float lateral = race.lateralOffset;
    bool trouble = false;
    bool headingTest = lateral > node.leftRoadLimit && lateral < node.rightRoadLimit;
    if (!headingTest && !standstill) {
        // Off the road: trouble only when the car is coming back onto it.
        const FloatVec3 across{node.direction.y, -node.direction.x, 0};
        // The across vector points right of the path, so positive values move the car rightwards,
        // as with the lateral offset.
        const float lateralVelocity = velocity.x * across.x + velocity.y * across.y;
        const float lateralAcceleration = filteredAcceleration.x * across.x + filteredAcceleration.y * across.y;
        // The offset expected in 3 s at constant acceleration: 3 * 1.5 is the 4.5 of half the time
        // squared. At 10 m with a right limit of 6, moving left at 1 m/s gives 7 and stays off; 2
        // m/s gives 4 and is tested.
        const float ahead = lateral + 3 * (lateralVelocity + 1.5f * lateralAcceleration);
        const bool staysOff = lateral < node.leftRoadLimit ? ahead < node.leftRoadLimit : ahead > node.rightRoadLimit;
        headingTest = !staysOff;
    }
    if (headingTest) {
        const float facing = orientation.m[0][1] * node.direction.x + orientation.m[1][1] * node.direction.y +
                             orientation.m[2][1] * node.direction.z;
        const float along = velocity.x * node.direction.x + velocity.y * node.direction.y + velocity.z * node.direction.z;
        // A facing below 0.5 is more than 60 degrees off the path's direction. A car pointing the
        // right way but too slow along it is trouble too.
        trouble = facing < 0.5f || along < race.paceThreshold;
    }
    const uint8_t id = g_raceState->players[static_cast<size_t>(slot)].join.playerId;
    if (trouble) {
        // The third troubled check raises the flag and the count stops at 4; from there the third
        // clear check reaches 1 and lowers it.
        if (race.yellowCount < 4 && ++race.yellowCount == 3) SendFlag(id, 0x82, 0);
    } else if (race.yellowCount > 0 && --race.yellowCount == 1) {
        SendFlag(id, 0x02, 0);
    }
}

// Charges the car for controls that differ from those last sent. The charge adds up over calls and
// is taken whole each time, so a lasting difference drains faster and faster: 1 per call takes a
// credit of 10 to 9, 7, 4 and 0.
void CarObject::UpdateStateSendCredit() {
    const float steering = controls[CTRL_STEER], throttle = controls[CTRL_THROTTLE] / 256.0f,
                brakeValue = controls[CTRL_BRAKE] / 256.0f;
    float charge = 0;
    if (steering != race.sentControls[0]) charge += std::fabs(steering - race.sentControls[0]) / 8;
    if (throttle != race.sentControls[1]) charge += 2 * std::fabs(throttle - race.sentControls[1]);
    if (brakeValue != race.sentControls[2]) charge += 2 * std::fabs(brakeValue - race.sentControls[2]);
    race.sendCharge += charge;
    race.sendCredit -= race.sendCharge;
    // Both go back to zero together, so the next charge starts small again.
    if (race.sendCredit <= 0) race.sendCredit = race.sendCharge = 0;
    // Counted afresh each call, so the number also falls when a wheel is no longer broken.
    uint8_t broken = 0;
    for (const CarWheel& wheel : wheels)
        if (wheel.condition[0] == CONDITION_BROKEN) ++broken;
    race.brokenWheels = broken;
}

} // namespace qv
