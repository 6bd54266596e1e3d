// A car's race state, repair, reset onto the ground and the CRC of its
// physics values that the host's sync check compares.
#include "core/colours.h"
#include "core/crc32.h"
#include "core/det_math.h"
#include "core/message_lines.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_listener.h"
#include "vehicle/messages.h"
#include "vehicle/tyre_grip_table.h"
#include "world/world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {
namespace {

// How many path nodes behind a reset place a racing car raises the yellow flag.
constexpr int32_t kYellowFlagReach = 30;

uint32_t AddFloat(uint32_t crc, float v) {
    return CrcAddU32(crc, std::bit_cast<uint32_t>(v));
}

// The body's z axis along the ground's normal under the car, the heading kept.
void TiltToGround(CarObject& car, float heading) {
    ProbeRecord probe;
    probe.point = {car.position.x, car.position.y, WrapAdd(car.position.z, -2 * 65536)};
    probe.vector = {0, 0, -4 * 65536}; // from 2 m above straight down
    if (!ProbeWorldObjects(probe.point, probe.vector, probe)) return;
    const FloatVec3 n = probe.hitNormal;
    FloatVec3 forward{-dmath::Sin(heading), dmath::Cos(heading), 0};
    const float along = forward.x * n.x + forward.y * n.y + forward.z * n.z;
    forward = {forward.x - along * n.x, forward.y - along * n.y, forward.z - along * n.z};
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (length <= 0.001f) return;
    forward = {forward.x / length, forward.y / length, forward.z / length};
    const FloatVec3 right{forward.y * n.z - forward.z * n.y, forward.z * n.x - forward.x * n.z,
                          forward.x * n.y - forward.y * n.x};
    car.orientation.m = {{{right.x, forward.x, n.x}, {right.y, forward.y, n.y}, {right.z, forward.z, n.z}}};
}

// Puts the car on the ground under its position, its origin high enough for
// every wheel to hang free by 5 cm, then looks along rays from its centre of
// mass to the corners of its box: where a ray meets something, the car moves
// back along that ray by the part of the ray beyond the hit and a margin.
// Another pass, with a smaller box and a larger margin, follows only when a
// ray met something, up to `passes` passes.
void PlaceOnGround(CarObject& car, float heading, bool ground, int32_t passes) {
    static constexpr float kBoxScale[] = {1.0f, 0.75f, 0.5f};
    static constexpr float kMargin[] = {1.0f / 16, 1.0f / 3, 1.0f};
    float c = 0;
    for (const CarWheel& wheel : car.wheels)
        c = std::max(c, car.axles[wheel.axleIndex].tyreRadius - wheel.rideHeight);
    c += 0.05f;
    const auto lift = static_cast<int32_t>(std::lround(c * 65536));
    const float comHeight = car.dry.centreOfMass.z;
    const auto comFixed = static_cast<int32_t>(std::lround(comHeight * 65536));
    for (int32_t pass = 0; pass < passes; ++pass) {
        const int32_t groundZ = ProbeGroundHeight(car.position.x, car.position.y,
                                                  WrapAdd(WrapAdd(car.position.z, comFixed), lift), ground);
        car.position.z = WrapAdd(groundZ, lift);
        TiltToGround(car, heading);

        const float s = kBoxScale[pass];
        const FloatVec3 corners[] = {{car.boxMaxX * s, car.boxMaxY * s, 0},
                                     {car.boxMinX * s, car.boxMaxY * s, 0},
                                     {car.boxMaxX * s, car.boxMinY * s, 0},
                                     {car.boxMinX * s, car.boxMinY * s, 0}};
        bool met = false;
        for (const FloatVec3& corner : corners) {
            FixedVec3 centre;
            car.orientation.TransformToFixed({0, 0, comHeight}, car.position, centre);
            ProbeRecord probe;
            car.orientation.TransformToFixed({corner.x, corner.y, comHeight}, car.position, probe.point);
            probe.vector = {WrapAdd(probe.point.x, -centre.x), WrapAdd(probe.point.y, -centre.y),
                            WrapAdd(probe.point.z, -centre.z)};
            if (!ProbeWorldObjects(probe.point, probe.vector, probe)) continue;
            met = true;
            const float back = probe.fraction / 65536.0f * (1 + kMargin[pass]);
            car.position.x =
                WrapAdd(car.position.x, -static_cast<int32_t>(std::lround(probe.vector.x * back)));
            car.position.y =
                WrapAdd(car.position.y, -static_cast<int32_t>(std::lround(probe.vector.y * back)));
        }
        if (!met) break;
    }
}

// The horizontal distance between two 16.16 points, metres.
float HorizontalDistance(const FixedVec3& a, const FixedVec3& b) {
    const FloatVec3 d = ToMetres(FixedSub(a, b));
    return std::sqrt(d.x * d.x + d.y * d.y);
}

} // namespace

bool CarObject::DefaultTractionControl() const {
    return hasTractionControl != 0 && setup && !(setup->flags & SETUP_TC_OFF);
}

void CarObject::ClearSteeringState() {
    steerState = {};
}

void CarObject::MarkAxleWheels(int32_t axle) {
    for (CarWheel& wheel : wheels) {
        if (wheel.axleIndex == axle) wheel.marker = 1;
    }
}

void CarObject::RenewWornTyres(int32_t level) {
    for (CarWheel& wheel : wheels) {
        if (wheel.NeedsRepair(level)) wheel.InitTyreState(axles[wheel.axleIndex], isRemote);
    }
}

void CarObject::ResetRaceState() {
    race.Reset();
    tractionControlOn = DefaultTractionControl() ? 1 : 0;
    takeOverFrom = takeOverTo = 255;
    stateLate = isRemote ? -1 : 0;
    wrongWayCounter = 0;
    pitLimiterSpeed = 0;
    Repair(0, true);
    fuel = 0;
    fuelUsed = 0;
    fuelUseRate = 0;
    TakeLiveSettingsFromSetup();
}

void CarObject::TakeLiveSettingsFromSetup() {
    if (setup == nullptr) return;
    liveSettings.brakeBalance = setup->brakeBalance;
    liveSettings.rearAntiRoll = setup->axle[0].antiRoll;
    liveSettings.frontAntiRoll = setup->axle[1].antiRoll;
}

void CarObject::Repair(int32_t level, bool repairEngine) {
    dentsChanged = 0;
    dentCount = 0;
    for (size_t i = 0; i < points.size() && i < undamagedPoints.size(); ++i) {
        const FixedVec3& p = undamagedPoints[i];
        points[i].local = {p.x * kFixedToMetres, p.y * kFixedToMetres, p.z * kFixedToMetres};
    }
    if (repairEngine) engine.ResetCondition();
    for (CarWheel& wheel : wheels) {
        const bool worn = wheel.NeedsRepair(level) != 0;
        wheel.ResetDamage();
        if (worn) wheel.InitTyreState(axles[wheel.axleIndex], isRemote);
        if (setup) wheel.toe = SetupToe(wheel.axleIndex);
    }
    if (setup) ApplySuspensionToWheels();
}

void CarObject::Reset(uint16_t heading, bool keepTyres, bool ground) {
    // 1. The remaining state.
    ClearSteeringState();
    speed = 0;
    contactsEnabled = 1;
    awake = 1;
    resetWaiting = 0;
    resetPending = 0;
    resetPosition = position;
    gear = targetGear = 1;

    // 2. Turned by the heading about z.
    const float h = static_cast<float>(heading) * (6.28318531f / 65536.0f);
    orientation = {};
    orientation.SetRotationZ(h);
    ResetMotion();
    engine.ResetState();
    if (sound) GetCarSoundListener().ResetSoundState(*sound);

    // 3. On the ground, clear of walls: a reset during a race tries harder.
    PlaceOnGround(*this, h, ground, keepTyres ? 3 : 1);

    // 4.
    predictedPosition = position;
    predictedOrientation = orientation;

    // 6. Wheels.
    for (CarWheel& wheel : wheels) {
        wheel.Reset();
        wheel.UpdateSuspensionGeometry(axles[wheel.axleIndex]);
        if (!keepTyres) wheel.InitTyreState(axles[wheel.axleIndex], isRemote);
    }

    // 7.
    collidesReduced = static_cast<uint8_t>(isRemote);
    lastStateStep = 0;
    if (stateLate == -1)
        contactsEnabled = 0;
    else
        stateLate = 0;
    ClearNearObjectLists();
    resetStep = stepCount;
}

ResetRefusal CarObject::CheckResetPlace(CarResetRequest& request, int32_t ownSlot) const {
    // 1. Only a node of the driven loop gives a place; the pit lane's are no reset places.
    const DrivePath* path = pathFollower ? pathFollower->path : nullptr;
    const int32_t count = path ? path->loopNodeCount : 0;
    if (request.node < 0 || request.node >= count || path->nodes[static_cast<size_t>(request.node)].IsPitLane() ||
        !std::isfinite(request.lateral))
        return RESET_BAD_NODE;

    // 2. Halfway to the next node, round the loop.
    PathNode node;
    PathNode::Interpolate(node, path->nodes[static_cast<size_t>(request.node)],
                          path->nodes[static_cast<size_t>((request.node + 1) % count)], 0.5f, false);

    // 3. Off the road, or asked onto its surface: inside the run-off.
    if (request.onSurface || request.lateral < node.leftRoadLimit + halfWidth ||
        request.lateral > node.rightRoadLimit - halfWidth) {
        request.lateral = std::max(node.leftOuterLimit + halfWidth,
                                   std::min(request.lateral, node.rightOuterLimit - halfWidth));
        request.adjusted = 1;
    }
    const float lateral = request.lateral;
    request.position = {WrapAdd(node.position.x, MetresToFixed(lateral * node.direction.y)),
                        WrapAdd(node.position.y, MetresToFixed(-lateral * node.direction.x)), node.position.z};

    // 4. The other race cars: near the place, coming towards it, reset near
    // it, or racing up to it from a few nodes behind, where a car put down
    // would raise a yellow flag.
    const bool flagRules = FlagRulesApply();
    ResetRefusal result = RESET_FREE;
    for (int32_t slot = 0; slot < kMaxRacePlayers; ++slot) {
        const CarObject* other = RaceSlotCar(slot);
        if (slot == ownSlot || !other || other == this) continue;
        const float d = HorizontalDistance(other->position, request.position);
        float closing = 0;
        if (d > 0.1f) {
            const FloatVec3 towards = ToMetres(FixedSub(request.position, other->position));
            closing = std::max(0.0f, 4 * (other->velocity.x * towards.x + other->velocity.y * towards.y) / d);
        }
        // A car halted for its own reset does not hold another's back: two
        // wrecks side by side would wait for each other for good. The one
        // put down first keeps the other off its place till it has landed.
        if (d < radius + other->radius + closing && other->resetWaiting != 1) {
            result = RESET_NEAR_CAR;
        } else if (other->resetPending &&
                   HorizontalDistance(other->resetPosition, request.position) < radius + other->radius + 1.0f) {
            result = RESET_NEAR_RESET_CAR;
        }
        if (flagRules && other->speed > other->race.paceThreshold && other->pathNode >= 0 &&
            other->pathNode < count) {
            const int32_t behind = (request.node - other->pathNode + count) % count;
            if (behind >= 1 && behind <= kYellowFlagReach) result = RESET_YELLOW_FLAG;
        }
    }
    return result;
}

bool CarObject::ResetPlaceClearOfCars(const CarResetRequest& request, int32_t ownSlot) const {
    for (int32_t slot = 0; slot < kMaxRacePlayers; ++slot) {
        const CarObject* other = RaceSlotCar(slot);
        if (slot == ownSlot || !other || other == this) continue;
        const float room = radius + other->radius;
        if (HorizontalDistance(other->position, request.position) < room) return false;
        if (other->resetPending && HorizontalDistance(other->resetPosition, request.position) < room + 1.0f)
            return false;
    }
    return true;
}

void ShowResetRefusal(int32_t reason) {
    const char* why = reason == RESET_NEAR_CAR         ? msg::ResetCouldHitCar
                      : reason == RESET_NEAR_RESET_CAR ? msg::ResetCouldHitResetCar
                      : reason == RESET_YELLOW_FLAG    ? msg::ResetYellowFlag
                                                       : msg::ResetTooDangerous;
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, msg::CantReset, why);
    AddSystemLine(line, kColourInfo);
}

void CarObject::ApplyRaceStateRecord(const uint8_t* record) {
    race.finished = record[0];
    race.penaltyKind = record[1];
    race.penaltyReason = record[2];
    race.pitStops = record[3];
    std::memcpy(&race.lapsDone, record + 4, 2);
    takeOverFrom = record[6];
    takeOverTo = record[7];
    std::memcpy(&race.bestLap, record + 8, 4);
    std::memcpy(&race.raceTime, record + 12, 4);
    // The lap under way started when the last one ended, counted from the start lights.
    const int32_t lights = g_raceState != nullptr ? g_raceState->startLightSeconds : 0;
    race.lapStart = race.raceTime + lights * 100;
    race.TakeStoreState();
}

void CarObject::HashPhysicsValues(uint32_t& crcCar, uint32_t& crcWheels, uint32_t& crcEngine,
                                  uint32_t& crcRace) const {
    crcCar = AddFloat(crcCar, dry.mass);
    crcCar = AddFloat(crcCar, static_cast<float>(driveAxles));
    crcCar = AddFloat(crcCar, drivetrainEfficiency);
    crcCar = AddFloat(crcCar, aeroTotals[0]);
    crcCar = AddFloat(crcCar, aeroTotals[1]);
    crcCar = CrcAddU32(crcCar, static_cast<uint32_t>(hasTractionControl));
    for (int a = 0; a < 2; ++a) {
        const CarAxle& axle = axles[a];
        crcWheels = AddFloat(crcWheels, axleDriveShare[a]);
        crcWheels = AddFloat(crcWheels, axle.tyreWidth);
        crcWheels = AddFloat(crcWheels, axle.tyreProfile);
        crcWheels = AddFloat(crcWheels, axle.rimRadius);
        crcWheels = AddFloat(crcWheels, axle.treadDamping);
        const int32_t type = std::clamp(axle.tyreType, 0, kTyreTypeCount - 1);
        for (int32_t kind = 0; kind < kSurfaceKindCount; ++kind)
            crcWheels = AddFloat(crcWheels, TyreGrip(type, kind));
    }
    crcEngine = AddFloat(crcEngine, engine.peakTorque);
    crcEngine = AddFloat(crcEngine, engine.peakSpeed);
    crcEngine = AddFloat(crcEngine, engine.curveWidth);
    crcEngine = AddFloat(crcEngine, engine.frictionCoeff);
    crcEngine = AddFloat(crcEngine, engine.engineInertia);
    if (engine.IsTurbocharged()) crcEngine = AddFloat(crcEngine, engine.maxBoost);
    // The values a resynchronisation's race-state record carries: best lap,
    // race time, laps done, then the bytes pit stops, penalty kind and reason,
    // the take-over marks and the finished flag, as the store set them.
    crcRace = CrcAddU32(crcRace, static_cast<uint32_t>(race.bestLap));
    crcRace = CrcAddU32(crcRace, static_cast<uint32_t>(race.storeRaceTime));
    crcRace = CrcAddU16(crcRace, race.storeLapsDone);
    for (uint8_t b : {static_cast<uint8_t>(race.pitStops), race.penaltyKind, race.penaltyReason, takeOverFrom,
                      takeOverTo, race.storeFinished})
        crcRace = CrcAddByte(crcRace, b);
}

} // namespace qv
