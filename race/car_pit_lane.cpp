// The pit lane inside a car's step: the speed limit and its penalties, the
// drive-through and stop-go served in the lane, and the pit stop in a box, a
// timed run of work items (tyres, wheel and body repair, setup change,
// refuelling). The work items' bits and durations are the pit-stop display's
// too. Main thread only.
#include "core/message_lines.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/lessons/lesson_state.h"
#include "race/messages.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "race/race_step_profile.h"
#include "race/vehicle_class_table.h"
#include "vehicle/car_object.h"
#include "world/area_object.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {
namespace {

constexpr float kKmhToMs = 0.2777778f;
constexpr float kMinorSpeedingMargin = 5.555556f; // 20 km/h over the limit
constexpr int32_t kNoBoxStopBefore = 2000;        // steps after the race start
constexpr float kPitBoxReachSquared = 6.25f;      // 2.5 m
constexpr uint8_t kPitLanePacketSteps = 250;
constexpr int32_t kStopGoSteps = 1000; // 10 s standing serves a stop-go
// 40 s, at 100 steps a second.
constexpr int32_t kStallSteps = 4000;

// Seconds of each work item, by index.
constexpr std::array<uint8_t, 18> kWorkSeconds = {0, 1, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 12, 3, 0};
// How serious each penalty kind is, for speeding that repeats.
constexpr std::array<uint8_t, 7> kSeverity = {0, 1, 0, 2, 0, 1, 2};

// The kind a speeding penalty sends, by the new kind and the car's current
// kind (0: nothing sent).
uint8_t SpeedingKind(uint8_t fresh, uint8_t current) {
    // Rows are the new kind, columns the current one. A new kind 1 sends 1 when the current kind
    // is 0, nothing when it is already 1, and 3 when it is 4. The rows left empty send nothing.
    static constexpr uint8_t kTable[7][7] = {
        {}, {1, 0, 1, 0, 3, 0, 0}, {}, {3, 3, 3, 0, 3, 3, 3}, {}, {5, 0, 1, 0, 3, 0, 0}, {6, 3, 3, 0, 3, 6, 0},
    };
    return fresh < 7 && current < 7 ? kTable[fresh][current] : 0;
}

// Sends the frame at once, along with packets that AddStorePacket alone had queued before it.
void SendNow(const void* packet, uint32_t length) {
    AddStorePacket(packet, length);
    SendStoreFrame();
}

// The next set work bit above `index`, at most the refuelling item.
uint8_t NextWorkItem(uint32_t work, uint8_t index) {
    // The search starts above the current item, so the index only rises and no item runs twice.
    // Refuelling is returned even when its bit is clear; RunPitWork then decides from the fuel
    // target whether there is anything to fill.
    for (uint8_t i = index + 1; i < kPitWorkRefuel; ++i)
        if ((work >> i) & 1) return i;
    return kPitWorkRefuel;
}

// Pit-stop lines are the own driver's, not the AI's.
void ShowDriverInfo(const CarObject& car, const char* text) {
    const RacePlayer* player = FindRacePlayer(&car);
    if (player != nullptr && player->join.kind == PLAYER_LOCAL_HUMAN) ShowInfoMessage(text);
}

// The wheel's repair bit: both wheels of an axle share one on single-seaters.
uint8_t RepairBitOf(const CarWheel& wheel, int32_t vehicleType) {
    // The returned bit is the repair; the tyre change of the same wheel is the bit above it. A
    // single-seater uses bits 2 and 3 in front and 8 and 9 behind, other classes 4 to 7 and 10 to
    // 13. Since an axle shares its bits, four new tyres take 2 x 3 s on a single-seater and 4 x 3
    // s on other cars.
    const bool front = wheel.axleIndex == 1;
    if (vehicleType == VCLASS_FORMULA || vehicleType == VCLASS_OPEN_WHEEL_V8) return front ? 2 : 8;
    const bool right = wheel.side == 1.0f;
    return front ? (right ? 6 : 4) : (right ? 12 : 10);
}

} // namespace

bool InPitBox(const FixedVec3& position) {
    if (g_world == nullptr) return false;
    for (int32_t i = 0; i < g_world->pitBoxCount; ++i) {
        const PlacedObject& box = *g_world->pitBoxes[static_cast<size_t>(i)];
        // The difference is taken in fixed point before the conversion to float, which keeps
        // precision far from the origin. Height is ignored, and a distance of exactly 2.5 m counts
        // as outside.
        const float dx = static_cast<float>(WrapSub(position.x, box.x)) * kFixedToMetres;
        const float dy = static_cast<float>(WrapSub(position.y, box.y)) * kFixedToMetres;
        if (dx * dx + dy * dy < kPitBoxReachSquared) return true;
    }
    return false;
}

// strategy[1] is a percentage of the tank added to what is in it now, capped at full. With a
// capacity of 80, 20 in the tank and a strategy of 50, the target is 80 x (0.25 + 0.5) = 60.
// Because it builds on the current fuel, the result rises as the tank fills. Without a race player
// the target is a full tank; a capacity of zero or less is returned before the division.
float CarObject::PitFuelTarget() const {
    const RacePlayer* player = qv::FindRacePlayer(this);
    if (player == nullptr || fuelCapacity <= 0) return fuelCapacity;
    return fuelCapacity * std::min(1.0f, fuel / fuelCapacity + player->join.strategy[1] * 0.01f);
}

// Records the work a requested setup needs and leaves *setup itself unchanged. The setup pointer
// must not be null, and workBytes must have been reset before the call, as only the axles with a
// new tyre type are written.
uint32_t CarObject::ApplyRequestedSetup(const CarSetup& requested) {
    uint32_t work = 0;
    CarSetup current = *setup;
    for (int32_t axle = 0; axle < 2; ++axle) {
        const uint8_t type = requested.axle[axle].tyreType;
        if (type == setup->axle[axle].tyreType) continue;
        race.workBytes[static_cast<size_t>(axle * 2)] = race.workBytes[static_cast<size_t>(axle * 2 + 1)] = type;
        // Copying the tyre type over keeps it out of the comparison below, so a change of tyres
        // alone does not add the setup work item. New front tyres of type 3 give workBytes 3, 3,
        // 255, 255 and no setup bit.
        current.axle[axle].tyreType = type;
    }
    if (std::memcmp(&current, &requested, sizeof current) != 0) {
        race.pitWork |= 1u << kPitWorkSetup;
        work = 1;
    }
    return work;
}

// Carries the work bits in bytes 4 to 7 and the four tyre types in 8 to 11, so both must be final
// before the call. The packet is only queued; the caller sends the frame.
void CarObject::SendPitStop(uint8_t id) {
    uint8_t packet[12] = {MPS_PIT_STOP, id};
    std::memcpy(packet + 4, &race.pitWork, 4);
    std::memcpy(packet + 8, race.workBytes.data(), 4);
    AddStorePacket(packet, sizeof packet);
}

// Queues the length of the stop, in steps; stopDuration must be set first.
void CarObject::SendPitDone(uint8_t id) {
    uint8_t packet[8] = {MPS_PIT_DONE, id};
    std::memcpy(packet + 4, &race.stopDuration, 4);
    AddStorePacket(packet, sizeof packet);
}

void CarObject::SendPitLane(uint8_t id) {
    const uint8_t packet[4] = {MPS_PIT_LANE, id, race.pitLaneStatus, 0};
    SendNow(packet, sizeof packet);
}

// The order of the parts matters: the area is found before the speed check uses it, the lane is
// entered before a stop can start, and work runs before the test for driving off. The packet
// countdown falls by one on each call, so this expects one call a step.
void CarObject::UpdatePitLaneAndStop(int32_t slot, float dt, int32_t stoppedChanged) {
    const RaceProfileScope profile(g_raceStepProfile.rulesSeconds);
    RacePlayer& player = g_raceState->players[slot];
    const uint8_t id = player.join.playerId;
    const int32_t step = RaceStepCount();

    // 1. Driving off cancels a take-over.
    if (stoppedChanged && !standstill && (takeOverFrom != 255 || takeOverTo != 255)) {
        const uint8_t packet[4] = {MPS_TAKE_OVER, 0, 0, 0};
        AddStorePacket(packet, sizeof packet);
    }

    // 2, 3. Inside the lane.
    race.speedLimitArea = g_world != nullptr ? g_world->FindSpeedLimitArea(position.x, position.y) : nullptr;
    if (race.speedLimitArea != nullptr) {
        if (race.pitLaneState == PIT_LANE_OUTSIDE) EnterPitLane();
        CheckPitLaneSpeed(id);
        // A car whose race is over parks in its garage, which on many tracks
        // is a box: no stop starts there (it ran its work and counted a stop).
        if (stoppedChanged && standstill && race.pitWorkIndex == 0 && race.pitLaneState != PIT_LANE_WORKING &&
            race.pitLaneState != PIT_LANE_STOP_DONE && step > kNoBoxStopBefore && race.finished == 0 &&
            InPitBox(position))
            StartPitStop(player);
    } else if (race.pitLaneState != PIT_LANE_OUTSIDE) {
        // 4. Leaving the lane serves a drive-through.
        race.pitLaneStatus = PIT_STATUS_LEFT;
        // Resetting the state lets the next entry run EnterPitLane again and allows a new stop.
        race.pitLaneState = PIT_LANE_OUTSIDE;
        // Restarts the delay. A car that leaves within 250 steps of entering therefore sends only
        // the leaving status, because SendPitLane reads the status when the countdown ends.
        race.pitLaneCountdown = kPitLanePacketSteps;
        if (race.penaltyKind == PENALTY_DRIVE_THROUGH_VALID) {
            // Only issuedPenaltyKind changes here. penaltyKind, which the checks in this function
            // read, is left as it is while the packet goes out.
            race.issuedPenaltyKind = PENALTY_NONE;
            const uint8_t packet[4] = {MPS_PENALTY, id, PENALTY_NONE, 0};
            SendNow(packet, sizeof packet);
        }
    }

    // 5. The work items.
    if (race.pitWorkIndex != 0 && race.penaltyKind != PENALTY_DRIVE_THROUGH_VALID &&
        race.penaltyKind != PENALTY_STOP_GO_VALID && race.pitLaneState != PIT_LANE_PENALTY_VISIT &&
        race.pitLaneState != PIT_LANE_STOP_DONE)
        RunPitWork(dt);

    // 6. Driving off after the stop.
    if (!standstill && race.pitLaneState == PIT_LANE_STOP_DONE && race.pitWorkIndex != 0) {
        // The duration must be taken before firstStopStep is moved on to the current step.
        race.stopDuration = step - race.firstStopStep;
        race.firstStopStep = race.lastStopStep = step;
        race.restCounter = 0;
        // Ends the stop, but pitLaneState stays at PIT_LANE_STOP_DONE, so stopping in a box again
        // starts no second stop until the car has left the lane.
        race.pitWorkIndex = 0;
        SendPitDone(id);
        if (race.penaltyKind == PENALTY_STOP_GO_VALID) {
            // A stop of 940 steps is 9.4 s and too short, so the stop-go is issued again; 1000
            // steps clear it.
            const bool served = race.stopDuration >= kStopGoSteps;
            race.issuedPenaltyKind = served ? PENALTY_NONE : PENALTY_STOP_GO;
            const uint8_t packet[4] = {MPS_PENALTY, id, race.issuedPenaltyKind, static_cast<uint8_t>(served ? 0 : 5)};
            SendNow(packet, sizeof packet);
        }
    }

    // 7.
    if (standstill && race.pitWorkIndex == 0) StallAfterLongStop();

    // 8. The lane status follows 2.5 s after entering or leaving.
    if (race.pitLaneCountdown > 0 && --race.pitLaneCountdown == 0) SendPitLane(id);
}

// Chooses status and state from the penalty held at the moment of entry. Any of the four penalty
// kinds makes this a penalty visit, in which StartPitStop does no work on the car, even if the
// penalty cannot be served yet.
void CarObject::EnterPitLane() {
    const char* purpose = nullptr;
    switch (race.penaltyKind) {
    case PENALTY_DRIVE_THROUGH:
    case PENALTY_STOP_GO:
        race.pitLaneStatus = PIT_STATUS_PENALTY_NOT_SERVABLE;
        purpose = msg::NoPurpose;
        break;
    case PENALTY_DRIVE_THROUGH_VALID:
        race.pitLaneStatus = PIT_STATUS_DRIVE_THROUGH;
        purpose = msg::DriveThroughPenalty;
        break;
    case PENALTY_STOP_GO_VALID:
        race.pitLaneStatus = PIT_STATUS_STOP_GO;
        purpose = msg::StopGoPenalty;
        break;
    default:
        race.pitLaneStatus = PIT_STATUS_ENTERED;
        break;
    }
    // A purpose doubles as the mark of a penalty visit.
    race.pitLaneState = purpose != nullptr ? PIT_LANE_PENALTY_VISIT : PIT_LANE_IN;
    if (purpose != nullptr) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %s", msg::EnteredPitLaneFor, purpose);
        AddSystemLine(line, kColourLightOrange);
    }
    race.pitLaneCountdown = kPitLanePacketSteps;
}

// Needs a speed limit area that is not null. For a limit of 80 km/h the threshold is 22.2 m/s, and
// up to 27.8 m/s (100 km/h) the offence is minor.
void CarObject::CheckPitLaneSpeed(uint8_t id) {
    const float limit = static_cast<float>(race.speedLimitArea->speedLimit) * kKmhToMs;
    if (speed <= limit) return;
    if (HotLapCheckRunning()) InvalidateHotLap(HOTLAP_INVALID_SPEEDING);
    const int32_t laps = IsLengthLimitedRace() ? GetRaceLaps() : 0;
    // In the closing laps a time penalty replaces one served in the lane. In a 20-lap race this
    // starts once 17 laps are done; races not limited by length have laps at 0 and are never late.
    const bool late = laps > 0 && race.lapsDone >= laps - 3;
    const bool minor = speed <= limit + kMinorSpeedingMargin;
    const uint8_t fresh = minor ? (late ? PENALTY_30_SECONDS : PENALTY_DRIVE_THROUGH)
                                : (late ? PENALTY_45_SECONDS : PENALTY_STOP_GO);
    // This runs on every step above the limit, so only an offence more serious than the penalty
    // already issued gets through. A severity of 1 can still rise to 2 when the car speeds up
    // further, while a repeat at the same level sends nothing.
    if (kSeverity[fresh] <= kSeverity[std::min<uint8_t>(race.issuedPenaltyKind, 6)]) return;
    const uint8_t kind = SpeedingKind(fresh, race.penaltyKind);
    if (kind == PENALTY_NONE) return;
    race.issuedPenaltyKind = kind;
    const uint8_t packet[4] = {MPS_PENALTY, id, kind, 4};
    SendNow(packet, sizeof packet);
}

void CarObject::StartPitStop(RacePlayer& player) {
    // Index 1 is the stop itself. Being nonzero, it also marks a stop in progress, which blocks
    // another start and lets the drive-off test see this one.
    race.pitWorkIndex = 1;
    if (race.penaltyKind == PENALTY_DRIVE_THROUGH_VALID || race.penaltyKind == PENALTY_STOP_GO_VALID ||
        race.pitLaneState == PIT_LANE_PENALTY_VISIT) {
        // No work is due, so the stop counts as done at once; the time standing is judged when the
        // car drives off.
        race.pitLaneState = PIT_LANE_STOP_DONE;
        return;
    }
    race.pitWork = 1u << kPitWorkStop;
    // 255 means that the wheel keeps its tyre. It must be set before ApplyRequestedSetup writes
    // new types, and the wheel loop below tests for it.
    race.workBytes = {255, 255, 255, 255};
    const CarSetup& requested = player.carChoice.setup;
    // A null setup counts as unchanged, which keeps ApplyRequestedSetup from dereferencing it.
    const bool setupChanged = setup != nullptr && std::memcmp(&requested, setup, sizeof requested) != 0;
    if (setupChanged) ApplyRequestedSetup(requested);
    // Bit 0 of strategy[3] asks for wheel and body repairs; a setup change brings them along
    // regardless. Tyre changes and fuel do not depend on it.
    const bool tyreChecks = setupChanged || (player.join.strategy[3] & 1) != 0;
    for (const CarWheel& wheel : wheels) {
        const uint8_t repairBit = RepairBitOf(wheel, vehicleClass);
        const auto slot = static_cast<size_t>(std::clamp(wheel.positionCode, 0, 3));
        if (tyreChecks && WheelNeedsRepair(wheel)) race.pitWork |= 1u << repairBit;
        // A tyre type already chosen by the setup change takes precedence. Otherwise a tyre that
        // fails the strategy[2] test is replaced with the type now fitted.
        if (race.workBytes[slot] != 255) {
            race.pitWork |= 1u << (repairBit + 1);
        } else if (wheel.NeedsRepair(player.join.strategy[2])) {
            race.pitWork |= 1u << (repairBit + 1);
            if (setup != nullptr) race.workBytes[slot] = setup->axle[wheel.axleIndex].tyreType;
        }
    }
    if (PitFuelTarget() > fuel) race.pitWork |= 1u << kPitWorkRefuel;
    // Nine dents or more need the heavy repair, three to eight the light one, and up to two are
    // left alone.
    if (tyreChecks && dentCount > 8)
        race.pitWork |= 1u << kPitWorkHeavyBody;
    else if (tyreChecks && dentCount > 2)
        race.pitWork |= 1u << kPitWorkLightBody;
    if (g_sessionState == SESSION_STATE_LIVE) {
        const uint8_t id = player.join.playerId;
        race.pitRequest = 1;
        const uint8_t pitted[4] = {MPS_PITTED, id, static_cast<uint8_t>(setupChanged ? 0 : 1), 0};
        AddStorePacket(pitted, sizeof pitted);
        SendPitStop(id);
        if (setupChanged) {
            // The setup follows a 4-byte head, so CarSetup may take up to 120 bytes here.
            uint8_t packet[124] = {MPS_SETUP, id};
            std::memcpy(packet + 4, &requested, sizeof requested);
            AddStorePacket(packet, sizeof packet);
        }
        SendStoreFrame();
    }
    race.pitLaneState = PIT_LANE_WORKING;
    race.workEndStep = RaceStepCount() + kWorkSeconds[1] * 100;
}

// Damage limits scale with the tyre radius: at 0.3 they are 0.00018 for travel and about 0.002 for
// either arm. Without a setup there is no reference for the toe, so damage alone decides.
bool CarObject::WheelNeedsRepair(const CarWheel& wheel) const {
    const float s = wheel.tyreRadius;
    if (wheel.travelDamage > 0.0006f * s || wheel.upperArmDamage > 0.00666f * s ||
        wheel.lowerArmDamage > 0.00666f * s)
        return true;
    if (setup == nullptr) return false;
    constexpr float kToeStep = 3.14159265f / 1800; // a tenth of a degree
    constexpr float kToeTolerance = 0.02f * 22.5f * 3.14159265f / 180;
    // The stored toe is in tenths of a degree with 9 as zero, so 14 means 0.5 degrees. The wheel
    // may stray 0.45 degrees from it either way.
    const float set = (static_cast<float>(setup->axle[wheel.axleIndex].toe) - 9) * kToeStep;
    return std::fabs(wheel.toe - set) > kToeTolerance;
}

// Timed items wait for their end step and then hand over to the next set bit; refuelling comes
// last and runs by amount, not time. With bits 1, 3 and 9 set, the index goes 1, 3, 9 and then to
// refuelling.
void CarObject::RunPitWork(float dt) {
    if (race.pitWorkIndex == kPitWorkRefuel) {
        if (fuel >= race.fuelTarget) return;
        race.fuelReference = 0;
        const int32_t type = std::clamp(vehicleClass, 0, kVehicleClassCount - 1);
        fuel += dt * VehicleClassTable()[static_cast<size_t>(type)].refuelRate;
        if (fuel < race.fuelTarget) return;
        // The last step usually overshoots, so the fuel is cut back to the target.
        fuel = race.fuelTarget;
        if (!InTrainingLesson()) { // a lesson says nothing of the fuel its pit stop takes
            char line[64];
            std::snprintf(line, sizeof line, msg::FinishedRefuelling, static_cast<double>(fuel));
            ShowDriverInfo(*this, line);
        }
        race.pitLaneState = PIT_LANE_STOP_DONE;
        return;
    }
    const int32_t step = RaceStepCount();
    if (step < race.workEndStep) return;
    race.pitWorkIndex = NextWorkItem(race.pitWork, race.pitWorkIndex);
    if (race.pitWorkIndex == kPitWorkRefuel) {
        // Fixed once on reaching this item, because PitFuelTarget adds to the current fuel and
        // would move away as the tank fills.
        race.fuelTarget = PitFuelTarget();
        if (race.fuelTarget <= fuel) {
            ShowDriverInfo(*this, msg::FinishedPitStop);
            race.pitLaneState = PIT_LANE_STOP_DONE;
        }
        return;
    }
    // A 3 s item ends 300 steps from now.
    race.workEndStep = step + kWorkSeconds[race.pitWorkIndex] * 100;
}

void CarObject::StallAfterLongStop() {
    // Both conditions are needed: more than 4000 steps since lastStopStep and an engine turning
    // below idle. The caller has already checked that the car stands still with no pit work
    // running.
    if (RaceStepCount() - race.lastStopStep <= kStallSteps || engine.engineSpeed >= engine.idleSpeed) return;
    // The V8 open-wheeler keeps its engine running but can still get the handbrake below.
    if (vehicleClass != VCLASS_OPEN_WHEEL_V8) engine.Stop();
    if (gear == 1 || engine.clutchPedal > 0.9f) handbrake = 1;
}

} // namespace qv
