// The car's own 10 ms physics step: controls into pedals and steering, the
// aerodynamics of the four surfaces, the engine, drivetrain and wheels, and
// the body integrated in 20 sub-steps (full mode) or one (simple mode, for
// remote cars in reduced detail); remote cars without a fresh state move by
// dead reckoning. After the step: tyre heat, skid marks and particles, the
// filtered accelerations, and the race progress.
#include "core/det_math.h"
#include "core/game_clock.h"
#include "net/multiplayer_state.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_marks.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_listener.h"
#include "vehicle/physics_object_list.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Runs one car forward in fixed 10 ms steps. RunToClock turns the frame's game time into whole
// steps and takes each through preparation, contact detection and physics. BeginStep settles the
// controls, lights and rest state and returns false when there is no motion to integrate;
// StepMotion adds up air, engine, wheel and contact forces and integrates them; EndStep refreshes
// derived values such as speed and race progress. They hand data on through members: stepSlot and
// the two steering targets are written in BeginStep and read later, so the order matters.
constexpr float kSubStepShare = 0.05f;
constexpr float kHalfPi = 1.57079633f;
constexpr uint32_t kInputSignatureChange = 512;
constexpr int32_t kWarmUpSteps = 100; // no gear requests before

FloatVec3 Column(const FloatMat3& m, int c) {
    return {m.m[0][c], m.m[1][c], m.m[2][c]};
}

// Lets the sub-steps see the contact glide from the previous step's plane to the new one; the
// weights a and b add up to 1. An invalid contact keeps its old blend, so readers test valid
// first.
void BlendContact(WheelContact& contact, float a, float b) {
    if (!contact.valid) return;
    contact.blendPoint = Add(Scale(contact.lastPoint, a), Scale(contact.point, b));
    contact.blendNormal = Add(Scale(contact.lastNormal, a), Scale(contact.normal, b));
    contact.blendFriction = a * contact.lastFriction + b * contact.friction;
}

void TakeContact(WheelContact& contact) {
    contact.blendPoint = contact.point;
    contact.blendNormal = contact.normal;
    contact.blendFriction = contact.friction;
}

} // namespace

// Projects the rotation on the body's own up axis, so a banked car's yaw is measured about its
// roof direction, not the world's vertical.
float CarObject::GetYawRate() const {
    return Dot(AngularVelocity(), Column(orientation, 2));
}

void CarObject::UpdateAtRest() {
    engine.CoolClutch();
    if (showroom) return;
    for (CarWheel& wheel : wheels) wheel.UpdateTyreThermal(axles[wheel.axleIndex], 0.01f, 1.0f, 0);
}

// True means that StepMotion has fresh inputs to work with. False ends in one of three ways: a
// remote car that waits or is dead-reckoned, a car put to rest, or one waiting for its reset.
bool CarObject::BeginStep(float dt) {
    // 1.
    if (countdownMs > 0) countdownMs -= 10;

    // 2. Remote cars move by dead reckoning until a state arrives.
    if (isRemote) {
        if (stateLate == -1) return false;
        // The signed difference survives the counter's wrap: a state at step 0xFFFFFFFE seen at
        // step 3 is 5 steps old.
        if (static_cast<int32_t>(stepCount - lastStateStep) > kStaleCarSteps) {
            ExtrapolateRemoteMotion(); // marks the car stale
        } else if (!contactsEnabled) {
            ExtrapolateRemoteMotion();
        }
        // The stale branch above does not look at contactsEnabled, so this test decides for both
        // branches whether the step ends here.
        if (!contactsEnabled) {
            UpdateRaceProgress(dt, 0);
            return false;
        }
    }

    // 3.
    const int32_t slot = !isRemote && g_world && g_world->IsLoaded() ? FindRacePlayer() : -1;
    stepSlot = slot;
    if (!g_catchingUp) AdvanceIndicatorBlink();
    const int32_t stoppedChanged = CheckStandstillAndFalseStart();
    if (slot >= 0) {
        UpdatePitLaneAndStop(slot, dt, stoppedChanged);
        if (standstillWarmUp >= kWarmUpSteps) RequestGearChanges();
    }

    // 4.
    UpdateClutchInput(dt);
    if (slot >= 0) ApplyToggleRequests();
    const float handbrakeChannel = controls[CTRL_HANDBRAKE] * (1.0f / 65535);
    // Latches the handbrake: once above 0.1 at a standstill, in neutral or with the clutch down,
    // it goes to 1 and holds itself there even with the channel back at 0. Moving off, or a gear
    // with the clutch released, hands it back to the channel.
    if (standstill && handbrake > 0.1f && (gear == 1 || engine.clutchPedal > 0.9f))
        handbrake = 1;
    else
        handbrake = handbrakeChannel;

    // 5.
    if (!showroom && CheckRestState()) {
        PutToRest();
        return false;
    }
    if (resetWaiting) {
        CheckAutoReset();
        return false;
    }

    // 6, 7.
    UpdateThrottleAndBrake(dt);
    if (vehicleClass != 10) brakeLight = brake >= 0.05f ? 1 : 0;
    reverseLight = gear == 0 ? 1 : 0;
    headlight = lightsOn ? 1 : 0;

    // 8.
    if (slot >= 0 && g_multiplayer.gameActive) UpdateStateSendCredit();

    // 9. Steering target.
    steerPreviousTarget = steerTarget;
    steerTarget = SteerAngleFromInput(controls[CTRL_STEER]);

    return true;
}

void CarObject::StepMotion(float dt, float gravity) {
    // 10. Aerodynamics.
    const FloatVec3 right = Column(orientation, 0);
    const FloatVec3 forward = Column(orientation, 1);
    const FloatVec3 up = Column(orientation, 2);
    FloatVec3 aeroForce{};
    FloatVec3 aeroTorque{};
    for (size_t i = 0; i < aero.size(); ++i) {
        AeroSurface& surface = aero[i];
        surface.force = surface.verticalForce = {};
        if (!(surface.flags & 1)) continue;
        const FloatVec3 v = Sub(velocity, surface.localAir);
        const float q = LengthSquared(v);
        if (q <= 0.001f) {
            if (i == 3) airspeed = 0;
            continue;
        }
        const float vLength = std::sqrt(q);
        const FloatVec3 u = Divide(v, vLength);
        const float along = Dot(u, forward);
        // The squared cosine between the motion and the car's nose. Moving backwards gives 0,
        // which removes the lift and leaves sideDrag as the whole drag coefficient.
        const float c = along > 0 ? along * along : 0;
        FloatVec3 liftDirection = Cross(right, u);
        const float liftLength = Length(liftDirection);
        if (liftLength > 0) liftDirection = Divide(liftDirection, liftLength);
        const float sine = Dot(liftDirection, forward);
        const float alpha = sine >= 1 ? kHalfPi : sine <= -1 ? -kHalfPi : dmath::Asin(sine);
        float liftCoefficient = surface.lift;
        float dragCoefficient = surface.drag;
        if (i < 2) {
            // The first two surfaces respond to their angle against the air. With no difference
            // lift and drag are 0.1 of their base values; at 45 degrees a is 90 degrees, giving
            // 1.139 of the lift and 1.9 of the drag.
            const float a = 2 * (surface.angle - alpha);
            liftCoefficient = (dmath::Sin(a) * 1.03923f + 0.1f) * surface.baseLift;
            dragCoefficient = ((1 - dmath::Cos(a)) * 1.8f + 0.1f) * surface.baseDrag;
        }
        const float lift = liftCoefficient * c * q;
        const float drag = -((dragCoefficient - surface.sideDrag) * c + surface.sideDrag) * q;
        FloatVec3 force = Add(Scale(u, drag), Scale(liftDirection, lift));
        // The part along the car's up axis is set aside in verticalForce, so neither aeroForce nor
        // aeroTorque contains it.
        if (surface.flags & 6) {
            surface.verticalForce = Scale(up, Dot(force, up));
            force = Sub(force, surface.verticalForce);
        }
        surface.force = force;
        aeroForce = Add(aeroForce, force);
        aeroTorque = Add(aeroTorque, Cross(Mul(orientation, surface.position), force));
        if (i == 3) airspeed = vLength;
    }

    // 11, 12.
    if (engine.running && fuelCapacity > 0 && fuel <= 0) engine.Stop();
    bool ignitionCut = false;
    // The engine is switched off just for this integration and back on after it. The local flag
    // records that it was running, so a stopped engine, including one that has just run dry, is
    // not started by the cut's end.
    if (ignitionCutTimer > 0) {
        ignitionCutTimer = std::max(0.0f, ignitionCutTimer - dt);
        if (engine.running) {
            ignitionCut = true;
            engine.running = 0;
        }
    }

    // 13, 14.
    if (gear != lastGear) {
        lastGear = gear;
        // Counted only while the race is heard: a silent stretch stores up no shift sounds.
        if (gear != 1 && CarSoundStreamRunning()) ++gearChangeCount;
    }
    overallRatio = GearRatioOf(gear) * finalDrive;
    UpdateTractionDecision();

    // 15. Integration.
    float sprungMass = mass;
    // Each wheel adds its own weight in UpdateTyre, so the body's weight leaves the wheels out;
    // counting them here too would weigh them twice. The acceleration still divides by the full
    // mass.
    for (const CarWheel& wheel : wheels) sprungMass -= wheel.mass;
    const FloatVec3 crankAxis = Mul(orientation, spinAxis);
    float used = 0;
    FloatVec3 lastForce{};
    // Adds to the torque member, so the caller must first assign the engine and air torque, and
    // the wheel and contact forces must be up to date. The moment is then moved to the centre of
    // mass before it changes the angular momentum.
    auto assemble = [&](float h) {
        FloatVec3 total = aeroForce;
        for (const CarWheel& wheel : wheels) {
            total = Add(total, wheel.wheelForce);
            torque = Add(torque, Cross(Sub(wheel.forcePoint, offset), wheel.wheelForce));
        }
        for (const ContactPoint& point : points) {
            if (point.state == CONTACT_FREE) continue;
            total = Add(total, point.force);
            torque = Add(torque, Cross(Sub(point.anchor, offset), point.force));
        }
        const FloatVec3 weight{0, 0, sprungMass * gravity};
        total.z += weight.z;
        torque = Add(torque, Cross(Mul(orientation, sprungCentreWithFuel), weight));
        force = total;
        velocity = Add(velocity, Scale(total, h / mass));
        angularMomentum =
            Add(angularMomentum, Scale(Sub(torque, Cross(Mul(orientation, centreOfMass), total)), h));
        // Runs once per sub-step: after the 20 of a full step about 12% of the old value is left
        // (0.9 to the 20th), against 90% after a simple step.
        filteredForce = Add(Scale(filteredForce, 0.9f), Scale(total, 0.1f));
        lastForce = total;
    };
    FloatVec3 spin;
    stepStartVelocity = velocity;
    float stepPower = 0; // the engine's output at the step's last sub-step
    float stepCut = 0;   // and the rev limiter's share of it
    if (!collidesReduced) {
        const float h = dt * kSubStepShare;
        steerInterpolated = steerPreviousTarget;
        const float increment = (steerTarget - steerPreviousTarget) * kSubStepShare;
        steerTargetRate = increment / h;
        steerTorqueSum = 0;
        for (int32_t k = 0; k < kSubStepsPerStep; ++k) {
            steerInterpolated += increment;
            SubStepSteering(h);
            ApplyTractionCut();
            engine.StepClutch();
            const float before = engine.engineSpeed;
            float power = 0, cut = 0;
            engine.StepFree(h, power, cut);
            // The torque that sped up the crank acts on the body about the crank's axis. A gain of
            // 0.05 rad/s in 0.0005 s with an inertia of 0.2 gives 20. The assignment below also
            // clears the previous sub-step's torque.
            const float net = (engine.engineSpeed - before) / h * engine.engineInertia;
            torque = Scale(crankAxis, net);
            used += h * power * 1.75f * 3.3333333e-8f;
            stepPower = power;
            stepCut = cut;
            torque = Add(torque, aeroTorque);
            // Levels a slow class 0 car: a pull against the bank and a damping of the roll, fading
            // out at speed 4 and absent beyond a bank of 30 degrees. At speed 2 and bank 0.2 with
            // no roll it is 0.5 x 500 = 250.
            if (vehicleClass == 0 && speed < 4) {
                const float bank = right.z;
                if (bank >= -0.5f && bank <= 0.5f) {
                    const float roll = Dot(AngularVelocity(), forward);
                    torque = Add(torque, Scale(forward, (1 - speed * 0.25f) * (bank * 2500 - roll * 500)));
                }
            }
            Integrate(h, spin);
            // The first sub-step uses the last contact alone (1 and 0); the final one has 0.05 of
            // it and 0.95 of the new.
            const float a = static_cast<float>(kSubStepsPerStep - k) * kSubStepShare;
            const float b = static_cast<float>(k) * kSubStepShare;
            for (CarWheel& wheel : wheels) {
                BlendContact(wheel.ground, a, b);
                BlendContact(wheel.shoulder, a, b);
            }
            for (ContactPoint& point : points) {
                if (!point.touching) continue;
                point.blendNormal = Add(Scale(point.lastNormal, a), Scale(point.normal, b));
                point.blendSurfacePoint = Add(Scale(point.lastSurfacePoint, a), Scale(point.surfacePoint, b));
                point.blendGrip = a * point.lastGrip + b * point.grip;
            }
            UpdateWheels(h, 0, gravity);
            ApplyContactForces(h, k == 0 || k == kSubStepsPerStep - 1);
            assemble(h);
        }
        if (stepSlot >= 0) MarkContactImpacts();
        fuel = std::max(0.0f, fuel - used);
        fuelUsed = used;
        // Smoothed over the steps for the sound and the dashboards, not set in every sub-step.
        smoothPower = 0.95f * smoothPower + 0.05f * stepPower;
        limiterCut = stepCut;
        steerTorque = steerTorqueSum * kSubStepShare;
    } else {
        // One step has no ramp: the steering jumps to its target and contacts are taken as just
        // detected. This branch burns no fuel and leaves steerTorque alone.
        steerInterpolated = steerTarget;
        steerTargetRate = (steerTarget - steerPreviousTarget) / dt;
        UpdateSteeringGeometry();
        ApplyTractionCut();
        engine.StepClutch();
        float power = 0, cut = 0;
        const float before = engine.engineSpeed;
        // With the drive open the clutch angle follows the crank, so no twist is stored for the
        // moment it closes.
        if (gear == 1 || engine.clutchPedal >= 0.5f) {
            engine.StepFree(dt, power, cut);
            engine.clutchAngle = engine.crankAngle;
        } else {
            engine.StepCoupled(dt, power, cut);
        }
        torque = Add(Scale(crankAxis, (engine.engineSpeed - before) / dt * engine.engineInertia), aeroTorque);
        Integrate(dt, spin);
        for (CarWheel& wheel : wheels) {
            TakeContact(wheel.ground);
            TakeContact(wheel.shoulder);
        }
        for (ContactPoint& point : points) {
            if (!point.touching) continue;
            point.blendNormal = point.normal;
            point.blendSurfacePoint = point.surfacePoint;
            point.blendGrip = point.grip;
        }
        UpdateWheels(dt, 1, gravity);
        ApplyContactForces(dt);
        assemble(dt);
        smoothPower = std::max(0.0f, power);
        limiterCut = cut;
    }

    // 16, 17.
    if (ignitionCut) engine.running = 1;
    if (!(aidFlags & 2)) {
        if (tcState != 1) tcState = 2;
    } else {
        engine.throttle = savedThrottle;
    }
    RebasePosition();

    // The tyres' heat exchange and the filtered acceleration close the motion.
    if (g_catchingUp) return;
    if (!showroom) {
        const float airflow = std::sqrt(airspeed + 1);
        for (CarWheel& wheel : wheels) wheel.UpdateTyreThermal(axles[wheel.axleIndex], dt, airflow, isRemote);
    }
    filteredAcceleration = Add(Scale(filteredAcceleration, 0.9f), Scale(lastForce, 0.1f / mass));
}

void CarObject::EndStep(float dt) {
    // 18. After the step.
    SendDueOdometerReport();
    if (stepSlot >= 0) ApplyContactImpacts();
    // Catch-up steps stop here: the impacts above still count, but speed, the axes and race
    // progress are not refreshed.
    if (g_catchingUp) return;
    // Unsigned arithmetic tests both directions at once: a change of -511 to 511 maps to 0 to 1022
    // and is ignored as jitter, while 512 gives 1023 and -512 wraps to a huge number, so both
    // count as the driver's input.
    if (standstill && (SumControlInputs() - controlSignature + kInputSignatureChange - 1) >=
                          2 * kInputSignatureChange - 1) {
        controlSignature = SumControlInputs();
        lastInputStep = stepCount;
        idleWarning = 0;
    }
    contactsTouching = 0;
    if (!showroom) {
        for (CarWheel& wheel : wheels) {
            if (wheel.inContact) ++contactsTouching;
            LayWheelMarks(*this, wheel);
        }
    }
    speed = Length(velocity);
    // Integration lets the axes drift from square. The forward axis keeps its direction, up is
    // made perpendicular to it, and right follows from the two.
    if (!isRemote) {
        FloatVec3 y = Column(orientation, 1);
        y = Scale(y, 1 / Length(y));
        FloatVec3 z = Cross(Column(orientation, 0), y);
        z = Scale(z, 1 / Length(z));
        const FloatVec3 x = Cross(y, z);
        for (int r = 0; r < 3; ++r) {
            orientation.m[r][0] = r == 0 ? x.x : r == 1 ? x.y : x.z;
            orientation.m[r][1] = r == 0 ? y.x : r == 1 ? y.y : y.z;
            orientation.m[r][2] = r == 0 ? z.x : r == 1 ? z.y : z.z;
        }
        if (stepSlot >= 0) CheckLimitsFlagsAndDamage(stepSlot);
    }
    // In body axes and in units of the car's weight. The summed force includes gravity, so a car
    // resting on its wheels reads about 0, not 1.
    gForce = Scale(MulTransposed(orientation, filteredForce), 1 / (mass * 9.81f));
    UpdateRaceProgress(dt, collidesReduced ? 0 : 1);
    if (HotLapCheckRunning() && !IsOnTrack()) InvalidateHotLap(HOTLAP_INVALID_GROUND);
    if (!collidesReduced) UpdateDrivenDistance(dt);
}

void CarObject::RunToClock() {
    dmath::SetFloatControl();
    wallClockTarget += static_cast<uint32_t>(std::max(0, g_gameClock.frameGameMs));
    // A car more than 100 ms behind drops the excess, which bounds a call to 10 steps. Otherwise a
    // 16 ms frame from zero runs two steps and ends at 20 ms, and the next frames run fewer or
    // more to stay level with the clock.
    if (static_cast<int32_t>(wallClockTarget - 100 - simulatedTime) > 0)
        simulatedTime = wallClockTarget - 100;
    const float gravity = g_world && g_world->IsLoaded() ? g_world->gravity : kNoWorldGravity;
    while (static_cast<int32_t>(simulatedTime - wallClockTarget) < 0) {
        PrepareStep(0.01f);
        DetectContacts(0.01f, 0);
        StepPhysics(0.01f, gravity);
        simulatedTime += 10;
        ++stepCount;
    }
}

} // namespace qv
