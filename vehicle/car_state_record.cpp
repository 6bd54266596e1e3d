// Packing a car's state into its record, and a car following the records
// its owner sends: CarObject::ApplyStatePacket, the dead reckoning between
// records, and the hand-over of a car between remote and local control.
#include "vehicle/car_state_record.h"

#include "net/wire_bytes.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/physics_object_list.h"
#include "world/path_follower.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// Floor for the lengths sent with packed directions, so that a car at rest does not divide by
// zero. It lies below kMovingSpeed, so a floored speed does not count as moving.
constexpr float kLeastSize = 0.01f;
// 511 steps of 2^22, the largest multiple of that step an int32_t holds; a full component
// therefore fills the top ten bits, sign included.
constexpr float kDirectionScale = 2143289344.0f; // 0x7FC00000
// The full 16-bit range stands for 1000 pi rad/s, which is 30000 rev/min: 6000 rev/min is sent as
// 13107. Packing multiplies by these scales and unpacking divides by them, so both ends must use
// the same values.
constexpr float kEngineScale = 65535.0f / (1000.0f * 3.14159265f);
constexpr float kTurboScale = 65535.0f / (150000.0f * 2.0f * 3.14159265f / 60.0f);
constexpr float kWheelScale = 32767.0f / (1000.0f * 3.14159265f);
// Physics steps are 0.01 s, so this and kLateSteps are one second each.
constexpr int32_t kResetIgnoreSteps = 100;
constexpr int32_t kLateSteps = 100;
constexpr int32_t kSnapDistance = 4096; // 1/16 m
constexpr float kMovingSpeed = 0.1f;
constexpr float kNearDistanceSquared = 3600;  // 60 m
constexpr float kNearGap = 4;                 // m
constexpr float kNearSeconds = 1;
constexpr float kViewedDistanceSquared = 14400; // 120 m
constexpr float kPathRelocateDistance = 20;      // m from the node, along or across

void PutFloat(uint8_t* at, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PutU32(at, bits);
}
float GetFloat(const uint8_t* at) {
    const uint32_t bits = GetU32(at);
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}
// Clamped to the same size on both sides, so -32768 is not produced and -1 and 1 unpack
// symmetrically in ReadAxis.
int16_t Scaled16(float v, float scale) {
    return static_cast<int16_t>(std::clamp<long>(std::lround(v * scale), -32767, 32767));
}
uint16_t ScaledU16(float v, float scale) {
    return static_cast<uint16_t>(std::clamp<long>(std::lround(v * scale), 0, 65535));
}
FloatVec3 ReadAxis(const uint8_t* at) {
    return {static_cast<int16_t>(GetU16(at)) / 32767.0f, static_cast<int16_t>(GetU16(at + 2)) / 32767.0f,
            static_cast<int16_t>(GetU16(at + 4)) / 32767.0f};
}
// Metres to the fixed-point units of positions, 65536 to the metre.
int32_t Mps(float metres) {
    return static_cast<int32_t>(std::lrint(metres * 65536.0f));
}
// The two-bit top of a 16-bit channel, and back.
uint8_t TopBits(uint16_t channel) {
    return static_cast<uint8_t>(channel >> 14);
}
// Spreads the four values evenly over the channel: 0, 21845, 43690, 65535. Both ends survive the
// trip exactly, while a half-pressed 0x8000 becomes 2 and comes back as 43690.
uint16_t FromTopBits(uint32_t v) {
    return static_cast<uint16_t>(v * 65535 / 3);
}
bool InPitLane(const CarObject& car) {
    return car.race.pitLaneState != PIT_LANE_OUTSIDE && car.race.pitLaneState != PIT_LANE_STOP_DONE;
}

// A local car of the race close enough that the two may touch within a second.
bool NearLocalCar(const CarObject& car) {
    if (g_raceState == nullptr) return false;
    for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) {
        const CarObject* other = g_raceState->players[static_cast<size_t>(slot)].car;
        if (other == nullptr || other == &car || other->isRemote) continue;
        const FloatVec3 d = ToMetres(FixedSub(other->position, car.position));
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        // Written as a negated comparison so that a distance that is not a number is skipped too.
        if (!(squared < kNearDistanceSquared)) continue;
        const float gap = std::sqrt(squared) - car.radius - other->radius;
        // The sum of both speeds ignores heading, so it is the fastest the two could close.
        // Centres 30 m apart with radii of 2.5 m leave a gap of 25 m; at 40 m/s together that is
        // 0.625 s, so the car counts as near.
        const float closing = car.speed + other->speed;
        if (gap < kNearGap || (closing > 0 && gap / closing < kNearSeconds)) return true;
    }
    return false;
}

} // namespace

// Packs each component into ten signed bits: x in bits 31 to 22, y in 21 to 12, z in 11 to 2, the
// lowest two clear. The cut bits round downwards. For (3, 0, 4) with length 5, x becomes 306 of
// 511 steps and z 408, which UnpackDirection turns into about 2.99 and 3.99. The same length must
// be given to both functions.
uint32_t PackDirection(const FloatVec3& v, float length) {
    const float l = std::max(length, kLeastSize);
    const auto x = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v.x * kDirectionScale / l)));
    const auto y = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v.y * kDirectionScale / l)));
    const auto z = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v.z * kDirectionScale / l)));
    return (x & 0xFFC00000u) | ((y >> 10) & 0x003FF000u) | ((z >> 22) << 2);
}

FloatVec3 UnpackDirection(uint32_t word, float length) {
    const float scale = length / kDirectionScale;
    // Each field is moved to the top of the word before the conversion to signed, so its own top
    // bit becomes the sign.
    const auto x = static_cast<int32_t>(word & 0xFFC00000u);
    const auto y = static_cast<int32_t>((word & 0x003FF000u) << 10);
    const auto z = static_cast<int32_t>((word & 0x00000FFCu) << 20);
    return {static_cast<float>(x) * scale, static_cast<float>(y) * scale, static_cast<float>(z) * scale};
}

void PackCarStateFlags(const CarObject& car, uint8_t* flags) {
    // Bit 0x40 is set for a car that is not at a standstill, the reverse of the field. Bit 0x80
    // folds the pit lane states into inside or outside, so the receiver gets only PIT_LANE_IN or
    // PIT_LANE_OUTSIDE.
    flags[0] = static_cast<uint8_t>((car.gear & 0x0F) | (car.indicators & 3) << 4 | (car.standstill ? 0 : 0x40) |
                                    (InPitLane(car) ? 0x80 : 0));
    flags[1] = static_cast<uint8_t>((car.controls[CTRL_LOOK] & 7) | (car.tractionControlOn ? 0x80 : 0));
    flags[2] = static_cast<uint8_t>((car.resetWaiting ? 1 : 0) | (car.lightsOn ? 2 : 0) |
                                    (car.engine.running ? 4 : 0) | (car.pitLimiterSpeed != 0 ? 8 : 0) |
                                    TopBits(car.controls[CTRL_CLUTCH]) << 4 |
                                    TopBits(car.controls[CTRL_HANDBRAKE]) << 6);
}

void PackCarState(const CarObject& car, uint32_t frame, uint8_t playerId, uint8_t* record) {
    // Clears the bytes that nothing below writes, among them the wheel slots of a car with fewer
    // than four wheels.
    std::memset(record, 0, kCarStateRecordSize);
    PutU16(record, static_cast<uint16_t>(frame));
    record[2] = playerId;
    PutU16(record + 4, car.controls[CTRL_STEER]);
    PackCarStateFlags(car, record + 8);
    // Read back from the flags just packed, so the flags must be written first. With the pit
    // limiter on, the engine's own throttle is sent instead of the pedal.
    const bool limiter = (record[10] & 8) != 0;
    record[6] = limiter ? static_cast<uint8_t>(std::clamp<long>(std::lround(car.engine.throttle * 255), 0, 255))
                        : static_cast<uint8_t>(car.controls[CTRL_THROTTLE] >> 8);
    record[7] = static_cast<uint8_t>(car.controls[CTRL_BRAKE] >> 8);
    PutU32(record + 12, static_cast<uint32_t>(car.position.x));
    PutU32(record + 16, static_cast<uint32_t>(car.position.y));
    PutU32(record + 20, static_cast<uint32_t>(car.position.z));
    // Only the first two columns of the orientation are sent; ApplyStatePacket rebuilds the third
    // with a cross product.
    for (int r = 0; r < 3; ++r) {
        PutU16(record + 24 + 2 * r, static_cast<uint16_t>(Scaled16(car.orientation.m[r][0], 32767)));
        PutU16(record + 30 + 2 * r, static_cast<uint16_t>(Scaled16(car.orientation.m[r][1], 32767)));
    }
    const float speed = Length(car.velocity);
    // The floored length goes out, the same one PackDirection divides by, so that unpacking
    // restores the right size even for a nearly still car.
    PutFloat(record + 36, std::max(speed, kLeastSize));
    PutU32(record + 40, PackDirection(car.velocity, speed));
    const float spin = Length(car.angularMomentum);
    PutFloat(record + 44, std::max(spin, kLeastSize));
    PutU32(record + 48, PackDirection(car.angularMomentum, spin));
    PutU16(record + 52, ScaledU16(car.engine.engineSpeed, kEngineScale));
    PutU16(record + 54, ScaledU16(car.engine.turboSpeed, kTurboScale));
    const size_t wheels = std::min<size_t>(car.wheels.size(), 4);
    for (size_t i = 0; i < wheels; ++i) {
        const CarWheel& wheel = car.wheels[i];
        PutU16(record + 56 + 2 * i, static_cast<uint16_t>(Scaled16(wheel.spin, kWheelScale)));
        record[64 + i] = wheel.maxTravel > 0 ? static_cast<uint8_t>(std::clamp<long>(
                                                   std::lround(wheel.compression / wheel.maxTravel * 255), 0, 255))
                                             : 0;
    }
}

// Must pass before ApplyStatePacket gets the record, since that divides by axis lengths and takes
// the gear without testing either. The limits mean axes longer than 0.5 and a cross product longer
// than 0.25; for two unit axes that is an angle of more than about 14.5 degrees.
bool IsCarStateUsable(const CarObject& car, const uint8_t* record) {
    if ((record[8] & 0x0F) >= car.gearCount) return false;
    const float speed = GetFloat(record + 36), spin = GetFloat(record + 44);
    if (!std::isfinite(speed) || !std::isfinite(spin) || speed < 0 || spin < 0) return false;
    const FloatVec3 x = ReadAxis(record + 24), y = ReadAxis(record + 30);
    const FloatVec3 z = Cross(x, y);
    // Each axis long enough to stand for a direction, and the two apart.
    return LengthSquared(x) > 0.25f && LengthSquared(y) > 0.25f && LengthSquared(z) > 0.0625f;
}

// Takes over a record in a fixed order: contact and detail mode first, then controls and engine,
// then the pose, and last the motion from recordStep to the present. The order matters, because
// the mode chosen at the start decides how the last part moves the car.
void CarObject::ApplyStatePacket(const uint8_t* record, int32_t recordStep, const CarStateSituation& situation) {
    // 1. A state that left before the last reset asked is one of the old place.
    lastStateStep = stepCount;
    // The arrival has already been noted in lastStateStep, so even an ignored state keeps
    // ExtrapolateRemoteMotion from calling the car stale.
    if (static_cast<int32_t>(stepCount - resetStep) < kResetIgnoreSteps) return;
    // Zero or negative when the record is for this step or a later one; the car is then not moved
    // forward. Exactly 100 steps behind is still not late.
    const int32_t behind = static_cast<int32_t>(stepCount) - recordStep;
    const bool late = behind > kLateSteps;
    const bool ordinary = !situation.windowlessHost;

    // 2-4. Contacts: late, replayed and distant cars follow their states without.
    if (late) {
        stateLate = 1;
        stateSeconds = static_cast<float>(behind) * 0.01f;
        contactsEnabled = 0;
        contactsOnce = 0;
    } else {
        stateLate = 0;
        if (situation.replay) {
            contactsEnabled = 0;
            contactsOnce = 0;
        } else if (ordinary && situation.speedUp) {
            // contactsOnce is used up here: it grants contacts for this one state, after which
            // nearness to a local car decides again.
            const bool once = contactsOnce != 0;
            contactsOnce = 0;
            contactsEnabled = once || (!situation.freeView && NearLocalCar(*this)) ? 1 : 0;
        } else {
            contactsEnabled = 1;
        }
        // 5. The simple step far from the viewed car.
        if (situation.replay) {
            collidesReduced = 1;
        } else if (!ordinary) {
            collidesReduced = 0;
        } else if (!situation.freeView) {
            const CarObject* viewed = situation.viewedCar;
            // Only the viewed car gets the full step, or every car when there is none viewed.
            // Shortly after a reset, cars within 120 m of the viewed one get it too, measured on
            // the ground plane without height.
            bool reduced = viewed != nullptr && viewed != this;
            if (reduced && situation.recentlyReset) {
                const FloatVec3 d = ToMetres(FixedSub(viewed->position, position));
                if (d.x * d.x + d.y * d.y < kViewedDistanceSquared) reduced = false;
            }
            collidesReduced = reduced ? 1 : 0;
        } else {
            collidesReduced = situation.recentlyReset ? 0 : 1;
        }
        // The full step goes with contacts, so this overrules a refusal made above. Replays keep
        // contacts off because they set collidesReduced.
        if (!collidesReduced) contactsEnabled = 1;
    }

    // 6. Controls and switches.
    controls[CTRL_STEER] = GetU16(record + 4);
    // The same as multiplying by 257, so 255 gives the full 65535 and 128 gives 32896.
    controls[CTRL_THROTTLE] = static_cast<uint16_t>(record[6] * 65535 / 255);
    controls[CTRL_BRAKE] = static_cast<uint16_t>(record[7] * 65535 / 255);
    // Setting both leaves no gear change pending.
    gear = targetGear = record[8] & 0x0F;
    indicators = static_cast<uint8_t>(record[8] >> 4 & 3);
    standstill = (record[8] & 0x40) ? 0 : 1;
    race.pitLaneState = (record[8] & 0x80) ? PIT_LANE_IN : PIT_LANE_OUTSIDE;
    controls[CTRL_LOOK] = record[9] & 7;
    tractionControlOn = (record[9] & 0x80) ? 1 : 0;
    resetWaiting = record[10] & 1;
    lightsOn = (record[10] & 2) ? 1 : 0;
    const int32_t running = (record[10] & 4) ? 1 : 0;
    // Acts only on a change, so that repeated states do not run the starter again.
    if (running != (engine.running ? 1 : 0)) {
        if (running)
            StartEngineWithStarter();
        else
            engine.Stop();
    }
    // The record carries only on or off. The speed comes from this side's world, and one already
    // set is kept.
    if ((record[10] & 8) == 0)
        pitLimiterSpeed = 0;
    else if (pitLimiterSpeed == 0)
        pitLimiterSpeed = static_cast<uint8_t>(g_world != nullptr ? g_world->GetLowestSpeedLimit() : kNoCarSpeedLimit);
    controls[CTRL_CLUTCH] = FromTopBits(record[10] >> 4 & 3);
    controls[CTRL_HANDBRAKE] = FromTopBits(record[10] >> 6 & 3);

    // 7. Steering.
    if (ordinary) {
        const float a = SteerAngleFromInput(controls[CTRL_STEER]);
        // All stages of the steering get the same angle and a zero rate, so nothing is left to
        // interpolate. An unchanged angle or a sleeping car is left alone.
        if (awake && a != steerInputAngle) {
            steerTarget = steerPreviousTarget = steerInterpolated = a;
            steerInputAngle = steerAngle = a;
            steerRate = 0;
        }
    } else {
        steerTarget = steerPreviousTarget = steerInterpolated = 0;
        steerInputAngle = steerAngle = steerRate = 0;
    }

    // 8. The engine.
    engine.engineSpeed = GetU16(record + 52) / kEngineScale;
    engine.turboSpeed = GetU16(record + 54) / kTurboScale;

    // 9. The pose, unless a car at rest stands where the state says.
    const FixedVec3 at{static_cast<int32_t>(GetU32(record + 12)), static_cast<int32_t>(GetU32(record + 16)),
                       static_cast<int32_t>(GetU32(record + 20))};
    const float recordSpeed = GetFloat(record + 36);
    // A car at rest that is off by 0.05 m (3277 units) on an axis keeps its own pose, while 0.07 m
    // (4588 units) replaces it. Movement in either the record or the car replaces it at any
    // distance. The test needs the car's old speed, so it comes before speed is assigned.
    const bool snapped = std::abs(WrapSub(at.x, position.x)) > kSnapDistance ||
                         std::abs(WrapSub(at.y, position.y)) > kSnapDistance ||
                         std::abs(WrapSub(at.z, position.z)) > kSnapDistance || recordSpeed > kMovingSpeed ||
                         speed > kMovingSpeed;
    if (snapped) {
        const FloatVec3 x = ReadAxis(record + 24);
        FloatVec3 y = ReadAxis(record + 30);
        // The stored axes are rounded to 16 bits and no longer exactly square. The direction of y
        // is kept, z is made perpendicular to both, and x is rebuilt from y and z, which gives
        // unit axes at right angles.
        y = Scale(y, 1 / Length(y));
        FloatVec3 z = Cross(x, y);
        z = Scale(z, 1 / Length(z));
        const FloatVec3 xAxis = Cross(y, z);
        const FloatVec3 axes[3] = {xAxis, y, z};
        for (int c = 0; c < 3; ++c) {
            orientation.m[0][c] = axes[c].x;
            orientation.m[1][c] = axes[c].y;
            orientation.m[2][c] = axes[c].z;
        }
        position = at;
        predictedPosition = at;
        predictedOrientation = orientation;
        speed = recordSpeed;
        velocity = UnpackDirection(GetU32(record + 40), recordSpeed);
        angularMomentum = UnpackDirection(GetU32(record + 48), GetFloat(record + 44));
        const size_t count = std::min<size_t>(wheels.size(), 4);
        for (size_t i = 0; i < count; ++i) {
            CarWheel& wheel = wheels[i];
            wheel.spin = static_cast<int16_t>(GetU16(record + 56 + 2 * i)) / kWheelScale;
            wheel.compression = record[64 + i] / 255.0f * wheel.maxTravel;
            // Follows the new compression, since the geometry depends on it. The contact marks are
            // then cleared because they belong to the replaced pose.
            wheel.UpdateSuspensionGeometry(axles[static_cast<size_t>(wheel.axleIndex)]);
            wheel.inContact = wheel.sideContact = 0;
            wheel.ground.valid = wheel.shoulder.valid = 0;
            wheel.ground.contactByte = wheel.shoulder.contactByte = 0;
        }
    }

    // 10.
    std::memcpy(lastState.data(), record, kCarStateRecordSize);

    // 11. Forward to the present.
    if (behind < 1) {
        stateSeconds = 0;
    } else {
        stateSeconds = static_cast<float>(behind) * 0.01f;
        // Without contacts a straight line is enough: 12 steps behind at 30 m/s moves the car 3.6
        // m. A late car matches none of these branches and stays where the record put it.
        if (snapped && ordinary && !contactsEnabled && !late) {
            const float t = static_cast<float>(behind) * 0.01f;
            position = FixedAdd(position, {Mps(velocity.x * t), Mps(velocity.y * t), Mps(velocity.z * t)});
            predictedPosition = position;
        } else if (snapped && ordinary && contactsEnabled) {
            const float gravity = g_world != nullptr && g_world->IsLoaded() ? g_world->gravity : kNoWorldGravity;
            // With contacts the missed steps are simulated in full, at most 100 because late cars
            // have contacts off. The flag must cover exactly this loop, and the impulses are
            // cleared so that none gathered before the new pose enters it.
            g_catchingUp = true;
            impulse = {};
            angularImpulse = {};
            for (int32_t tick = 0; tick < behind; ++tick) {
                PrepareStep(0.01f);
                DetectContacts(0.01f, 0);
                StepPhysics(0.01f, gravity);
            }
            g_catchingUp = false;
        } else if (snapped && !ordinary && contactsEnabled) {
            // This works within the loop because stateLate is 0 and lastStateStep is the present
            // step, so neither early return is taken.
            for (int32_t tick = 0; tick < behind; ++tick) ExtrapolateRemoteMotion();
        }
    }

    // 12. The first state places the car on the path and starts the cameras' filters.
    if (!race.filtersReady) {
        if (pathFollower && g_world != nullptr) {
            const FollowerWorld context = g_world->FollowerContext();
            pathFollower->Reset(&context);
            pathFollower->Locate(&context, position, true);
            pathNode = pathFollower->node;
        }
        const FloatVec3 p = ToMetres(position);
        const float targets[3] = {p.x, p.y, p.z + dry.centreOfMass.z};
        const float rates[3] = {velocity.x, velocity.y, velocity.z};
        for (size_t i = 0; i < 3; ++i) race.positionFilters[i].Reset(targets[i], rates[i]);
        race.filtersReady = true;
    }
}

// Moves a remote car one step along its last velocity, leaving its orientation alone, and returns
// false when it stays put. Once states have been missing for more than kStaleCarSteps the car is
// marked late and loses contacts; it holds still until a state that is not late clears the mark.
bool CarObject::ExtrapolateRemoteMotion() {
    const auto since = static_cast<int32_t>(stepCount - lastStateStep);
    if (since > kStaleCarSteps) {
        stateLate = 1;
        stateSeconds = static_cast<float>(since) * 0.01f;
        contactsEnabled = 0;
        return false;
    }
    if (stateLate == 1) return false;
    // 655.36 is 65536 units per metre times 0.01 s, so 10 m/s moves 6554 units, about 0.1 m.
    position = FixedAdd(position, {static_cast<int32_t>(std::lrint(velocity.x * 655.36f)),
                                   static_cast<int32_t>(std::lrint(velocity.y * 655.36f)),
                                   static_cast<int32_t>(std::lrint(velocity.z * 655.36f))});
    predictedPosition = position;
    CheckStandstillAndFalseStart();
    return true;
}

// Makes a remote car local. The early return matters: a second call would divide the tyre areas
// again. Remote cars hold the areas of all segments together, local ones the area of one, and
// ReleaseLocalControl reverses exactly this.
void CarObject::TakeLocalControl() {
    if (!isRemote) return;
    isRemote = 0;
    for (CarAxle& axle : axles) {
        axle.bandArea /= kTyreSegmentCount;
        axle.sidewallArea /= kTyreSegmentCount;
    }
    for (CarWheel& wheel : wheels) wheel.SplitTyreSegments();
    stateLate = 0;
    contactsEnabled = 1;
    collidesReduced = 0;
    if (pitLimiterSpeed != 0 && g_world != nullptr) pitLimiterSpeed = static_cast<uint8_t>(g_world->GetLowestSpeedLimit());
    // The path follower goes on from where the car is when it lost its place.
    if (pathFollower && g_world != nullptr) {
        const FollowerWorld context = g_world->FollowerContext();
        bool lost = pathFollower->node < 0;
        if (!lost && pathFollower->path != nullptr &&
            pathFollower->node < static_cast<int32_t>(pathFollower->path->nodes.size())) {
            const PathNode& node = pathFollower->path->nodes[static_cast<size_t>(pathFollower->node)];
            const FloatVec3 d = ToMetres(FixedSub(position, node.position));
            // Splits the offset from the node into parts along and across its direction, positive
            // to the right. With direction (0, 1) and offset (12, 5), along is 5 and across 12. A
            // right limit of 5 allows across up to 25, so the follower keeps its place.
            const float along = d.x * node.direction.x + d.y * node.direction.y;
            const float across = d.x * node.direction.y - d.y * node.direction.x;
            lost = std::fabs(along) > kPathRelocateDistance || across < node.leftRoadLimit - kPathRelocateDistance ||
                   across > node.rightRoadLimit + kPathRelocateDistance;
        }
        if (lost) {
            pathFollower->Reset(&context);
            pathFollower->Locate(&context, position, true);
        }
        pathNode = pathFollower->node;
    }
}

// Reverses the tyre split and multiplies the areas back; the early return keeps them from being
// multiplied twice. The limiter is cleared and comes back with the first state that has its bit
// set. Restarting lastStateStep gives the new owner the full stale period before the car is
// stopped.
void CarObject::ReleaseLocalControl() {
    if (isRemote) return;
    isRemote = 1;
    for (CarAxle& axle : axles) {
        axle.bandArea *= kTyreSegmentCount;
        axle.sidewallArea *= kTyreSegmentCount;
    }
    for (CarWheel& wheel : wheels) wheel.MergeTyreSegments();
    pitLimiterSpeed = 0;
    lastStateStep = stepCount; // the new owner's states take it from here
}

} // namespace qv
