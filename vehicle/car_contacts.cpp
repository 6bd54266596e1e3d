// The car's overrides of the rigid body's contact and step slots: the
// prepare step (dents, mass properties, the wheels' probe anchors, the wind
// and the wake the slipstream reads), the position re-base with the
// odometer and fuel report, the three collide slots that also probe the
// wheels' tyre and shoulder points, and the contact surfaces of the wheels.
#include "gfx/track_materials.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_state.h"
#include "net/session_links.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/car_visual_listener.h"
#include "vehicle/physics_object_list.h"
#include "vehicle/tyre_grip_table.h"
#include "world/surface_kind.h"
#include "world/wind.h"
#include "world/world.h"
#include "world/world_object.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// How far below the tyre's lowest point the ground is still looked for, beyond the travel left, m.
constexpr float kGroundReach = 0.1f;
// How far above the wheel's centre the ground probe starts, m.
constexpr float kProbeAbove = 0.1f;
// Room for the effects of a step's first part: a few store packets and lines.
constexpr size_t kStepEffectBytes = 1024;
constexpr float kWakeReach = 0.24f;

// The wheel's lowest point and centre in car axes, at its present travel.
FloatVec3 WheelBottom(const CarWheel& wheel) {
    return Add(wheel.pivotPoint, wheel.hubOffset);
}

void ProbeGround(const WorldObject* object, WheelContact& contact) {
    if (object) {
        object->ProbeCollision(contact.probe.point, contact.probe.vector, contact.probe, nullptr);
    } else {
        ProbeGroundPlane(contact.probe);
    }
}

// Only a person driving on this machine reports, and only in a live multiplayer game.
bool ReportsOdometer(const CarObject& car) {
    if (!g_multiplayer.gameActive || g_multiplayer.replayPlaying) return false;
    const RacePlayer* player = FindRacePlayer(&car);
    return player && player->join.kind == PLAYER_LOCAL_HUMAN;
}

// The distance driven (metres) and fuel used (hundredths of a litre) since the last report.
void SendOdometer(int32_t fuelUnits, int32_t metres) {
    const uint8_t packet[4] = {MPI_MASTER_REPORT, static_cast<uint8_t>(fuelUnits), static_cast<uint8_t>(metres),
                               static_cast<uint8_t>(metres >> 8)};
    SendImmediateToHost(packet, sizeof packet);
}

} // namespace

void CarObject::PrepareStep(float dt) {
    // 1.
    if (!contactsEnabled) return;
    // 2. The shape is always rebuilt from the undamaged one.
    if (dentsChanged) {
        dentsChanged = 0;
        RestoreMesh(true);
        ApplyDents();
        // The batched body is built again from the dented trees at the next draw.
        GetCarVisualListener().BodyDented(*this);
    }
    // 3, 4.
    if (!isRemote) UpdateMassProperties();
    ReservePushes(points.size() + 2 * wheels.size());
    effects.Reserve(kStepEffectBytes);
    if (contactImpacts.capacity() < points.size()) contactImpacts.reserve(points.size());
    RigidBody::PrepareStep(dt);

    // 5. The wheels' probes at the predicted pose.
    const FloatVec3 up{predictedOrientation.m[0][2], predictedOrientation.m[1][2],
                       predictedOrientation.m[2][2]};
    for (CarWheel& wheel : wheels) {
        const CarAxle& axle = axles[wheel.axleIndex];
        const float reach = std::max(0.0f, wheel.maxTravel - wheel.compression) + kGroundReach;
        const FloatVec3 bottom = WheelBottom(wheel);
        const FloatVec3 below{bottom.x, bottom.y, bottom.z - reach};
        wheel.ground.probe = ProbeRecord{};
        predictedOrientation.TransformToFixed(below, predictedPosition, wheel.ground.probe.point);
        wheel.ground.probe.vector = RoundToFixed(Scale(up, -(reach + axle.tyreRadius + kProbeAbove)));
        wheel.shoulder.probe = ProbeRecord{};
        if (wheel.side != 0) {
            const float out = wheel.side * (0.5f * axle.tyreWidth + kShoulderOffset);
            const FloatVec3 axis = Mul(predictedOrientation, wheel.wheelAxis);
            predictedOrientation.TransformToFixed(wheel.pivotPoint, predictedPosition,
                                                  wheel.shoulder.probe.point);
            const FixedVec3 outward = RoundToFixed(Scale(axis, out));
            wheel.shoulder.probe.point = FixedAdd(wheel.shoulder.probe.point, outward);
            wheel.shoulder.probe.vector = outward;
        }
    }

    // 6. Wind.
    wind = g_world && g_world->IsLoaded() ? WindVelocity() : FloatVec3{};
    for (AeroSurface& surface : aero) surface.localAir = wind;

    // 7. The wake.
    if (g_catchingUp) return;
    wakeVelocity = velocity;
    const FloatVec3 air = Sub(wind, velocity);
    const float squared = LengthSquared(air);
    if (squared >= 0.0001f) {
        const float length = std::sqrt(squared);
        airDirection = Divide(air, length);
        wakeNear = -radius;
        wakeFar = radius + kWakeReach * length;
        wakeSide = radius;
    } else {
        airDirection = wakeVelocity = {};
        wakeNear = wakeFar = wakeSide = 0;
    }
}

void CarObject::RebasePosition() {
    if (resetWaiting) return;
    const FloatVec3 moved = offset;
    const float distance = Length(moved);
    stepDistance = static_cast<int32_t>(std::lrint(distance * 65536));
    odometer += distance;
    if (!isRemote) {
        odometerPending = static_cast<int32_t>(static_cast<uint32_t>(odometerPending) +
                                               static_cast<uint32_t>(stepDistance));
        fuelUsePending += static_cast<int32_t>(std::lrint(fuelUsed * 6553600));
        if (odometerPending > 0x7FFFFFF || fuelUsePending > 0xBFFFFF) {
            if (odometerPending > 0xFFFFFFF) odometerPending = 0;
            if (fuelUsePending > 0x17FFFFF) fuelUsePending = 0;
            const int32_t metres = std::min(odometerPending >> 16, 2048);
            const int32_t units = std::min(fuelUsePending >> 16, 192);
            odometerPending -= metres * 65536;
            fuelUsePending -= units * 65536;
            if (ReportsOdometer(*this)) {
                distancePacketPending = 1;
                odometerReportDue = 1;
                odometerReportFuel = units;
                odometerReportMetres = metres;
            }
        }
    }
    RigidBody::RebasePosition();
    for (CarWheel& wheel : wheels) {
        for (FloatVec3* v : {&wheel.lastCentre, &wheel.forcePoint, &wheel.softAnchor, &wheel.sideAnchor,
                             &wheel.contactCentre, &wheel.ground.point, &wheel.shoulder.point}) {
            *v = Sub(*v, moved);
        }
    }
    offset = {};
}

void CarObject::SendDueOdometerReport() {
    if (!odometerReportDue) return;
    odometerReportDue = 0;
    SendOdometer(odometerReportFuel, odometerReportMetres);
}

bool CarObject::StepWaitsForEarlierBodies() const {
    // A remote car's dead reckoning runs the race progress at once; a car
    // halted for a reset looks for a free place among the others; a car still
    // enough to rest looks for bodies within reach.
    return isRemote || resetWaiting || (!showroom && StillEnoughToRest()) || ReportsOdometer(*this);
}

bool CarObject::LaterBodiesWaitForStep() const {
    // A reporting car sends its odometer in the list's order; a car put back
    // on an open path moves where the slipstream of the cars after it looks.
    return ReportsOdometer(*this) || MayBePutBackOnPath();
}

void CarObject::OpenStep() {
    RigidBody::OpenStep();
    speedBeforeStep = speed;
    speedLimitAreaBeforeStep = race.speedLimitArea;
}

void CarObject::FlushOdometer() {
    if (!ReportsOdometer(*this)) return;
    int32_t metres = odometerPending >> 16;
    const int32_t units = fuelUsePending >> 16;
    odometerPending = fuelUsePending = 0;
    if (distancePacketPending || metres > 3 || units != 0) {
        if (metres > 0x7FF && metres != 0xFFFF) metres = 0xFFFE;
        SendOdometer(units, metres);
    }
    distancePacketPending = 0;
}

void CarObject::CollideWithObject(const WorldObject& object, bool upper, bool front, bool rear) {
    bool probeWheels = true;
    bool probeSecond = true;
    bool probeBody = true;
    if (collidesReduced) {
        const float upZ = orientation.m[2][2];
        if (upZ < -0.7071f) probeWheels = false;
        if (upZ > 0.7071f) {
            bool markFront = false, markRear = false;
            for (const CarWheel& wheel : wheels) {
                if (wheel.condition[0] == CONDITION_BROKEN || wheel.compression > wheel.maxTravel) {
                    (wheel.axleIndex == 1 ? markFront : markRear) = true;
                }
            }
            upper = false;
            front = markFront;
            rear = markRear;
            if (!markFront && !markRear) probeSecond = probeBody = false;
        }
    }
    if (probeBody) RigidBody::CollideWithObject(object, upper, front, rear);
    if (!probeWheels) return;
    for (CarWheel& wheel : wheels) {
        ProbeGround(&object, wheel.ground);
        if (probeSecond && wheel.side != 0) ProbeGround(&object, wheel.shoulder);
    }
}

void CarObject::CollideWithBody(RigidBody& other, const FixedVec3& relative) {
    if (g_catchingUp) return;
    RigidBody::CollideWithBody(other, relative);
    for (CarWheel& wheel : wheels) {
        if (!(wheel.ground.valid && wheel.ground.probe.fraction > 0))
            other.ProbeMesh(wheel.ground.probe.point, wheel.ground.probe.vector, wheel.ground.probe);
        if (wheel.side != 0 && FixedDot64(wheel.shoulder.probe.vector, relative) > 0)
            other.ProbeMesh(wheel.shoulder.probe.point, wheel.shoulder.probe.vector, wheel.shoulder.probe);
    }
}

void CarObject::CollideWithGround() {
    RigidBody::CollideWithGround();
    for (CarWheel& wheel : wheels) {
        ProbeGround(nullptr, wheel.ground);
        if (wheel.side != 0) ProbeGround(nullptr, wheel.shoulder);
    }
}

void CarObject::FinishContacts() {
    RigidBody::FinishContacts();
    for (CarWheel& wheel : wheels) {
        const int32_t type = std::clamp(axles[wheel.axleIndex].tyreType, 0, kTyreTypeCount - 1);
        for (int32_t which = 0; which < 2; ++which) {
            WheelContact& contact = which == 0 ? wheel.ground : wheel.shoulder;
            const ProbeRecord& probe = contact.probe;
            if (probe.fraction < 1) {
                contact.valid = 0;
                contact.contactByte = 0;
                continue;
            }
            const int32_t kind = ProbeSurfaceKind(probe);
            const FloatVec3 point = ToMetres(FixedSub(probe.hitPoint, position));
            const bool had = contact.valid != 0;
            const float friction =
                which == 0 ? TyreGrip(type, std::clamp(kind, 0, kSurfaceKindCount - 1)) : 1.0f;
            contact.lastPoint = had ? contact.point : point;
            contact.lastNormal = had ? contact.normal : probe.hitNormal;
            contact.lastFriction = had ? contact.friction : friction;
            contact.point = point;
            contact.normal = probe.hitNormal;
            contact.friction = friction;
            contact.valid = 1;
            if (which == 0) {
                wheel.contactSurface = kind;
                wheel.contactGrip = friction;
            } else {
                contact.contactByte = probe.surface && !probe.otherBody
                                          ? static_cast<uint8_t>(1 + (probe.surface->flags & 1))
                                          : 1;
            }
        }
    }
}

} // namespace qv
