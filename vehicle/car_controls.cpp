// The car's pedals, steering and driving aids, and its gears: the control
// channels become clutch, throttle, brake, handbrake and the steering target;
// the aids (automatic clutch, idle control, pit limiter, throttle cut,
// ignition cut, blip, rev matching, engine-braking reduction, traction
// control, brake help, ABS) act on them; gear requests from the gear channel,
// the shift buttons and the automatic gearbox change the gear.
#include "core/car_catalogue.h"
#include "core/det_math.h"
#include "core/colours.h"
#include "core/math_constants.h"
#include "core/message_lines.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/messages.h"
#include "world/interface_sound_listener.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Turns raw control channels into filtered pedal positions, a steering angle and a gear. Each
// pedal moves a limited amount per step, and then timers may hold or override it; the gear code
// starts several of those timers, so a shift shapes the clutch and throttle of the steps after it.
// Traction control works in two parts, a decision that stores the throttle and a cut taken from
// that stored value. Gear requests land in targetGear, and the shift is tried again until the gear
// matches. Gear 0 is reverse, 1 is neutral and forward gears start at 2.
constexpr float kChannel = 1.0f / 65535;
constexpr float kPedalStep = 0.2f; // the most a filtered pedal moves in a step

// Limits the change to kPedalStep either way, so a pedal going from 0 to 1 takes five calls and a
// smaller change arrives at once.
float Toward(float value, float target) {
    return value + std::clamp(target - value, -kPedalStep, kPedalStep);
}

// A toggle the car cannot follow. Only a driver who pressed the key is told:
// an AI driver presses the limiter wherever a pit lane begins, whatever its car has.
void RefuseToggle(CarObject& car, const char* why) {
    const int32_t slot = car.FindRacePlayer();
    if (slot < 0 || g_raceState->players[static_cast<size_t>(slot)].join.kind != PLAYER_LOCAL_HUMAN) return;
    AddSystemLine(why, kColourInfo);
    GetInterfaceSoundListener().Play(SMP_INVALID_KEY);
}

} // namespace

// Neutral and gears past the end of the table give 0, so a caller dividing by the result must rule
// those gears out first. Gear 2 reads the table's first entry.
float CarObject::GearRatioOf(int32_t gearIndex) const {
    if (gearIndex == 0) return -gearboxValue;
    if (gearIndex < 2 || gearIndex - 2 >= static_cast<int32_t>(gearRatio.size())) return 0;
    return gearRatio[static_cast<size_t>(gearIndex - 2)];
}

// Centre is 32768. An input of 0 gives plus full lock and 65535 falls one part in 32768 short of
// minus full lock. Without a setup the lock is 0 and so is the angle.
float CarObject::SteerAngleFromInput(uint16_t value) const {
    const float lock = (setup ? setup->maxLock : 0) * (kPi / 180);
    return -(static_cast<float>(value) - 32768) / 32768 * lock;
}

// --- Pedals ------------------------------------------------------------------------------------

void CarObject::UpdateClutchInput(float dt) {
    float pedal = controls[CTRL_CLUTCH] * kChannel;
    const bool engaged = gear != 1;
    // An engine about to stall in gear restarts the declutch timer, which frees it from the
    // wheels. This repeats while the revs stay under three quarters of idle.
    if (autoClutch && engaged && engine.engineSpeed < 0.75f * engine.idleSpeed)
        shiftClutchTimer = shiftTimes[0];
    // The pedal is held right down for the first half of the timer, then released evenly. With a
    // shift time of 0.4 s it stays at 1 down to 0.2 s left and is at 0.5 with 0.1 s left.
    if (shiftClutchTimer > 0) {
        const float half = shiftTimes[0] * 0.5f;
        const float f = shiftClutchTimer >= half ? 1.0f : shiftClutchTimer / half;
        pedal = std::max(pedal, f);
        shiftClutchTimer = std::max(0.0f, shiftClutchTimer - dt);
    }
    // The automatic clutch slips in from 1.25 × idle and is fully in at the target speed.
    if (autoClutch && engaged && wheelEngineSpeed < 1.1f * engine.engineSpeed) {
        const float idle = engine.idleSpeed;
        // The floor of 1.5 × idle keeps the target above the 1.25 × idle where the slip begins, so
        // the division below never meets a zero span.
        const float target =
            std::max(controls[CTRL_THROTTLE] * kChannel * engine.peakSpeed * 0.667f, 1.5f * idle);
        const float w = engine.engineSpeed;
        const float a = w - idle < 0.25f * idle
                            ? 1.0f
                            : std::clamp(1 - (w - 1.25f * idle) / (target - 1.25f * idle), 0.0f, 1.0f);
        // Taking the larger value lets the driver press the clutch further than the aid does, but
        // not hold it in against the aid.
        pedal = std::max(pedal, a);
    }
    engine.clutchPedal = Toward(engine.clutchPedal, pedal);
}

void CarObject::UpdateThrottleAndBrake(float dt) {
    // Throttle.
    float idle = 0;
    // Idle control opens the throttle by the share of idle speed that is lacking: at 80% of idle
    // it asks for 0.2.
    if (engine.running && engine.engineSpeed < engine.idleSpeed && engine.idleSpeed > 0)
        idle = 1 - engine.engineSpeed / engine.idleSpeed;
    float t = std::min(1.0f, std::max(idle, controls[CTRL_THROTTLE] * kChannel));
    if (pitLimiterSpeed) {
        const float limit = pitLimiterSpeed * 0.2777778f;
        const float band = limit * 0.125f;
        // The throttle fades over the last eighth below the limit. At 72 km/h the limit is 20 m/s
        // and the band 2.5, so 17.5 m/s leaves it whole, 18.75 halves it and 20 closes it.
        if (speed > limit - band) t *= std::max(0.0f, 1 - (speed - limit + band) / band);
    }
    engine.throttle = Toward(engine.throttle, t);
    // The cut comes after the filter and overwrites the stored throttle, so when it ends the pedal
    // climbs again from 0 by kPedalStep a step.
    if (throttleCutTimer > 0) {
        engine.throttle = 0;
        throttleCutTimer = std::max(0.0f, throttleCutTimer - dt);
    }
    // After an upshift the throttle stays shut until the revs have fallen to what the road speed
    // asks for.
    if (revMatchWait) {
        if (engine.engineSpeed <= EngineSpeedFromRoadSpeed())
            revMatchWait = 0;
        else
            engine.throttle = 0;
    }
    // The blip follows both cuts, so it can open a throttle they have just closed. It starts at
    // half throttle and fades evenly to nothing; the fallback length of 1 avoids dividing by a
    // zero shift time.
    if (blipTimer > 0) {
        const float length = shiftTimes[2] > 0 ? shiftTimes[2] : 1;
        engine.throttle = std::max(engine.throttle, blipTimer / length * 0.5f);
        blipTimer = std::max(0.0f, blipTimer - dt);
    }

    // Brake.
    float b = controls[CTRL_BRAKE] * kChannel;
    if (brakeHelp && !isRemote) {
        StartBrakeHelp();
        if (brakeHelpTimer > 0) {
            // The cap on the brake sinks from 1 with 0.2 s left, through about 0.67 at 0.1 s,
            // towards a third. Once the timer is at 0, StartBrakeHelp may begin another round.
            b = std::min(b, brakeHelpTimer * 0.667f / 0.2f + 0.333f);
            brakeHelpTimer = std::max(0.0f, brakeHelpTimer - dt);
        }
    }
    brake = Toward(brake, b);

    // Engine-braking reduction.
    const int32_t reduction = setup ? setup->engineBrakeReduction : 0;
    // Opens the throttle just enough to cancel the set percentage of engine friction. With a
    // friction torque of 60, a full torque of 300 and a reduction of 50, that is 0.1. It stands
    // back while traction control is cutting, which shows as tcState below 1.
    if ((aidFlags & 4) && tcState == 1 && reduction > 0 && gear > 1 && engine.clutchPedal < 0.05f) {
        const float full = engine.TorqueAt(engine.engineSpeed);
        const float friction = engine.FrictionTorqueAt(engine.engineSpeed);
        if (full > 1)
            engine.throttle = std::max(engine.throttle, std::fabs(friction * reduction * 0.01f / full));
    }

    if (absOn && (flags2 & CARFLAG2_ABS)) UpdateAbs(dt);
}

// A round starts only when the last one has run out. An axle counts as locked unless one of its
// wheels touches the ground with slip under twice its threshold, so an axle in the air counts as
// locked too.
void CarObject::StartBrakeHelp() {
    if (brakeHelpTimer != 0 || !(speed > 5)) return;
    bool locked[2] = {true, true};
    for (const CarWheel& wheel : wheels) {
        if (wheel.inContact && wheel.slip < 2 * wheel.spinThreshold) locked[wheel.axleIndex] = false;
    }
    if (wheels.empty() || locked[0] || locked[1]) brakeHelpTimer = 0.2f;
}

void CarObject::UpdateAbs(float dt) {
    if (brake == 0) {
        absReference = 0;
        absRelease = {};
        return;
    }
    if (absReference != 0) absReference = 2 * 9.81f * dt;
    for (const CarWheel& wheel : wheels) {
        absReference = std::max(absReference, std::fabs(wheel.spin * wheel.tyreRadius));
    }
    for (size_t i = 0; i < wheels.size() && i < absRelease.size(); ++i) {
        const float surface = std::fabs(wheels[i].spin * wheels[i].tyreRadius);
        // With a reference of 20 m/s, a wheel whose surface runs at 15 is below the 16 allowed and
        // gets a full release of 100. Below 5 m/s no new release starts.
        if (absReference > 5 && surface < 0.8f * absReference) {
            absRelease[i] = 100;
        } else if (absRelease[i] != 0) {
            // A recovered wheel gives its release back in steps of 20, so 100 is gone after five
            // calls.
            absRelease[i] = static_cast<uint8_t>(std::max(0, absRelease[i] - 20));
        }
    }
}

// --- Traction control --------------------------------------------------------------------------

void CarObject::UpdateTractionDecision() {
    const float minimum = setup ? setup->tcMinSpeed : 0;
    // Both the filtered throttle and the driver's own pedal must be open, so a blip or idle
    // control alone does not wake the aid.
    tcActing = (aidFlags & 1) && tractionControlOn && engine.throttle > 0.1f &&
               controls[CTRL_THROTTLE] * kChannel > 0.1f && overallRatio > 1 && engine.clutchPedal < 0.5f &&
               speed > minimum;
    // ApplyTractionCut scales this stored value rather than the current throttle, so repeated cuts
    // before the next decision do not multiply. This method therefore has to run first.
    savedThrottle = engine.throttle;
    tcState = 1;
}

void CarObject::ApplyTractionCut() {
    if (!tcActing) return;
    const float s = (setup ? setup->tcSlip : 0) * 0.001f;
    const float lo = 1 + s;
    const float hi = 1 + 1.5f * s;
    float w = 0;
    // The fastest undriven wheel stands for the road speed. A car that drives all its wheels has
    // none, w stays 0 and no cut is made.
    for (const CarWheel& wheel : wheels) {
        if (!wheel.driven) w = std::max(w, wheel.spin);
    }
    if (w <= 0.001f) return;
    const float ratio = (axles[0].tyreRadius / axles[1].tyreRadius) * engine.engineSpeed / (overallRatio * w);
    if (!(ratio > lo)) return;
    // With tcSlip at 100, lo is 1.1 and hi 1.15, so a ratio of 1.125 cuts half and a saved
    // throttle of 0.8 becomes 0.4. With tcSlip at 0 the two limits meet, and a ratio above them
    // takes the full cut without dividing.
    float cut = ratio > hi ? 1.0f : (ratio - lo) / (hi - lo);
    const float minimum = setup->tcMinSpeed;
    if (speed < 1.5f * minimum) cut *= (speed - minimum) / (0.5f * minimum);
    tcState = 1 - cut;
    engine.throttle = (1 - cut) * savedThrottle;
}

// --- Steering -----------------------------------------------------------------------------------

void CarObject::SetTurningGeometry() {
    if (steerAngle > 1e-5f) {
        turnSide = 1;
        turnRadius = wheelbase / dmath::Tan(steerAngle);
    } else if (steerAngle < -1e-5f) {
        turnSide = 2;
        turnRadius = wheelbase / dmath::Tan(-steerAngle);
    } else {
        // Near straight ahead the radius would grow without bound, so it is left at its old value.
        // It has a meaning only while turnSide is not 0.
        turnSide = 0;
    }
}

void CarObject::SubStepSteering(float h) {
    const float lock = (setup ? setup->maxLock : 0) * (kPi / 180);
    const FloatVec3 right{orientation.m[0][0], orientation.m[1][0], orientation.m[2][0]};
    const FloatVec3 forward{orientation.m[0][1], orientation.m[1][1], orientation.m[2][1]};
    // Class 0 steers by leaning: the angle is driven by the roll and its rate until the bank
    // answers the request. With no roll rate it settles where right.z is twice the requested share
    // of lock, so a quarter of lock gives 0.5, a lean of 30 degrees. The speed test also keeps the
    // divisions by speed away from zero.
    if (vehicleClass == 0 && speed > 2) {
        const float r = Dot(AngularVelocity(), forward);
        const float k = 2.5f / std::sqrt(speed);
        const float bank = right.z;
        steerAngle +=
            0.01f * k * (bank - k * r - 0.5f * k * k * (r - rollMemory) / h - 2 * steerTarget / lock) / speed;
        rollMemory = r;
        steerAngle = std::clamp(steerAngle, -lock, lock);
    } else {
        const float inertia = frontWheelSpinInertia > 0 ? frontWheelSpinInertia : 1;
        // The steering is a damped spring pulled towards the interpolated target, with
        // steerTorquePass added. The rate is advanced before the angle, and the angle uses the new
        // rate.
        steerRate += h *
                     ((steerInterpolated - steerAngle) * steerGain[0] -
                      (steerRate - steerTargetRate) * steerGain[1] + steerTorquePass) /
                     inertia;
        steerAngle += h * steerRate;
        // At the stop the rate is cleared as well, or it would keep building up and delay the
        // return.
        if (steerAngle > lock || steerAngle < -lock) {
            steerAngle = std::clamp(steerAngle, -lock, lock);
            steerRate = 0;
        }
    }
    SetTurningGeometry();
}

void CarObject::UpdateSteeringGeometry() {
    // Takes the target at once, without the spring, and clears the rate so that a later sub-step
    // starts from rest.
    steerAngle = steerTarget;
    steerRate = 0;
    SetTurningGeometry();
}

// --- Gears ---------------------------------------------------------------------------------------

int32_t CarObject::DecideAutoShift(float e) const {
    // Answers 0 for no change, 1 for a gear down and 2 for a gear up. A labouring engine under
    // throttle is dealt with first, before the clutch can veto the change.
    const float idle = engine.idleSpeed;
    if (e < 0.75f * idle && gear > 2 && engine.throttle > 0.5f) return 1;
    if (gear == 1) return 0;
    // The clutch out: while the driver's own pedal holds it, no change; out
    // only by the automatic clutch (at a crawl) the car may still go down a
    // gear, so that it stands in one it can pull away in.
    const bool clutchOut = engine.clutchPedal > 0.75f;
    if (clutchOut && controls[CTRL_CLUTCH] * kChannel > 0.75f) return 0;
    const float g = engine.IsTurbocharged() ? 1 + engine.maxBoost : 1.0f;
    auto power = [&](float x) { return (engine.TorqueAt(x) * g + engine.FrictionTorqueAt(x)) * x; };
    const float P0 = power(e);
    // The limiter cuts from 0.99 × the rev limit: a peak of power above that
    // is never reached, and counts as lying at the cut.
    const float peak = std::min(engine.maxPowerSpeed, 0.99f * engine.revLimit);
    if (!clutchOut && gear > 1 && gear < gearCount - 1 && e > peak) {
        if (engine.clutchPedal > 0.05f) return 0;
        // With a driven wheel spinning or off the ground the revs say nothing of the road speed,
        // and an upshift on them would leave the car in too high a gear.
        for (const CarWheel& wheel : wheels) {
            // Below the speed the tyre works out a slip for, a wheel spinning
            // at its friction limit counts as slipping too.
            const bool spinning = wheel.slip > wheel.spinThreshold || (wheel.slip == 0 && wheel.skid > 0);
            if (wheel.driven && (!wheel.inContact || spinning)) return 0;
        }
        if (e > 0.99f * engine.revLimit) return 2;
        // The revs after the change follow from the ratios: 700 in a ratio of 2.0 becomes 525 in
        // 1.5. The change is made only if the engine gives more power there.
        const float next = e * GearRatioOf(gear + 1) / GearRatioOf(gear);
        return power(next) > P0 ? 2 : 0;
    }
    if (gear > 2 && e < peak) {
        const float next = e * GearRatioOf(gear - 1) / GearRatioOf(gear);
        // The lower gear must also land below the peak, or the upshift rule could reverse the
        // change.
        return power(next) > P0 && next < peak ? 1 : 0;
    }
    return 0;
}

void CarObject::RequestAutoShift() {
    const int32_t answer = DecideAutoShift(std::max(EngineSpeedFromRoadSpeed(), engine.engineSpeed));
    if (answer == 1) {
        targetGear = static_cast<uint8_t>(gear - 1);
        // Counts calls of RequestGearChanges, not seconds: 20 after a downshift and 100 after an
        // upshift before the gearbox decides again.
        shiftDelay = 20;
    } else if (answer == 2) {
        targetGear = static_cast<uint8_t>(gear + 1);
        shiftDelay = 100;
    }
}

void CarObject::RequestGearChanges() {
    bool fromButton = false;
    const uint16_t direct = controls[CTRL_GEAR];
    // 255 on the gear channel means that no gear is chosen directly, and the shift buttons are
    // read instead.
    if (direct != 255) {
        targetGear = static_cast<uint8_t>(std::min<int32_t>(direct, gearCount - 1));
    } else {
        const bool up = controls[CTRL_SHIFT_UP] != 0;
        const bool down = controls[CTRL_SHIFT_DOWN] != 0;
        // Both buttons pressed in the same step cancel the request, and marking both as held keeps
        // either from acting before it is released.
        if (up && down && !shiftUpHeld && !shiftDownHeld) {
            targetGear = gear;
            shiftUpHeld = shiftDownHeld = 1;
        } else {
            if (down && !shiftDownHeld) {
                int32_t target = std::max(0, gear - 1);
                // A motorbike's lever goes from neutral down into gear 2 and stops there, while up
                // from gear 2 finds neutral below 2 m/s and gear 3 above.
                if (gearboxType == GEARBOX_MOTORBIKE)
                    target = gear <= 1 ? gear + 1 : gear == 2 ? 2 : gear - 1;
                targetGear = static_cast<uint8_t>(target);
                shiftDelay = 20;
                shiftDownHeld = 1;
                fromButton = true;
            } else if (!down && shiftDownHeld) {
                // Releasing the button drops a change that has not gone through yet, so a driver
                // working the clutch must hold it until the gear engages.
                targetGear = gear;
                shiftDownHeld = 0;
            }
            if (up && !shiftUpHeld) {
                int32_t target = std::min<int32_t>(gear + 1, gearCount - 1);
                if (gearboxType == GEARBOX_MOTORBIKE && gear <= 2)
                    target = gear < 2 ? 1 : (speed < 2.0f ? 1 : 3);
                targetGear = static_cast<uint8_t>(target);
                shiftDelay = 100;
                shiftUpHeld = 1;
                fromButton = true;
            } else if (!up && shiftUpHeld) {
                targetGear = gear;
                shiftUpHeld = 0;
            }
            fromButton = fromButton || shiftUpHeld || shiftDownHeld;
        }
    }
    if (autoGearsWanted) {
        if (shiftDelay > 0) --shiftDelay;
        if (shiftDelay == 0) {
            autoShiftFlag = 0;
            revMatchWait = 0;
            RequestAutoShift();
            fromButton = false;
        }
    }
    // Called again each step while the gears differ, which lets PerformShift decline and wait for
    // the clutch or the revs.
    if (targetGear != gear) PerformShift(fromButton);
}

void CarObject::PerformShift(bool fromHeldButton) {
    const int32_t target = targetGear;
    const bool up = target > gear;
    // Sets the pedal straight to 1, past the filter, so that the tests below can pass in this same
    // call.
    if (autoClutch && (gearboxType == GEARBOX_H_PATTERN || gearboxType == GEARBOX_PADDLE || gear == 1)) {
        shiftClutchTimer = shiftTimes[0];
        engine.clutchPedal = 1;
    }
    if (gear == 1) {
        // Out of neutral.
        float mean = 0, shares = 0;
        for (const CarWheel& wheel : wheels) {
            if (!wheel.driven) continue;
            mean += axleDriveShare[static_cast<size_t>(wheel.axleIndex)] * wheel.spin;
            shares += axleDriveShare[static_cast<size_t>(wheel.axleIndex)];
        }
        if (shares > 0) mean /= shares;
        const float w = engine.engineSpeed;
        const float wheelsImply = GearRatioOf(target) * finalDrive * mean;
        // Without the clutch the gear goes in only when engine and wheels agree within 2%: at 200,
        // wheels implying 197 pass and 190 do not. The test for a stopped engine comes before the
        // division by w.
        if (engine.clutchPedal > 0.9f || w < 1.0f || std::fabs(w - wheelsImply) / w < 0.02f)
            gear = static_cast<uint8_t>(target);
        return;
    }
    if (gearboxType == GEARBOX_H_PATTERN) {
        // A gear chosen directly passes through neutral: this call takes the old gear out, and
        // later calls engage the new one by the branch above.
        if (!fromHeldButton) {
            if (up && shiftHelp) autoShiftFlag = 1;
            if (!up && target > 1 && shiftHelp) blipTimer = shiftTimes[2];
            if (up && shiftHelp) revMatchWait = 1;
            gear = 1;
        } else if (engine.clutchPedal > 0.9f) {
            gear = static_cast<uint8_t>(target);
        }
        return;
    }
    if (up) {
        if (gearboxType == GEARBOX_SEQUENTIAL_CUT)
            ignitionCutTimer = shiftTimes[1];
        else if (shiftHelp)
            throttleCutTimer = shiftTimes[1];
    } else if (target > 1 && shiftHelp) {
        blipTimer = shiftTimes[2];
    }
    // The gear moves only when the clutch carries under 30% of peak torque, under 120 for a peak
    // of 400. The cuts and the blip above serve to bring that load down.
    if (std::fabs(engine.clutchTorque) < 0.3f * engine.peakTorque) gear = static_cast<uint8_t>(target);
}

// --- Toggles -------------------------------------------------------------------------------------

void CarObject::StartEngineWithStarter() {
    if (engine.StartWithStarter() && (engine.soundMask & (1u << SOUNDSRC_STARTER)) != 0) starterSound = 1;
}

void CarObject::ApplyToggleRequests() {
    CheckStartDistanceAndSendDelayed();
    if (controls[CTRL_IGNITION]) {
        // Clearing the channel makes one press act once; left set, it would toggle again at the
        // next call.
        controls[CTRL_IGNITION] = 0;
        if (engine.running)
            engine.Stop();
        else if (vehicleClass == 10)
            RefuseToggle(*this, msg::NoStarterMotor);
        else
            StartEngineWithStarter();
    }
    if (controls[CTRL_PIT_LIMITER]) {
        controls[CTRL_PIT_LIMITER] = 0;
        if (pitLimiterSpeed) {
            pitLimiterSpeed = 0;
        } else if (!(flags & CARFLAG_PIT_LIMITER)) {
            RefuseToggle(*this, msg::NoPitLimiter);
        } else if (!g_world || !g_world->IsLoaded() || g_world->speedLimitAreaCount == 0) {
            // The lowest limit of no areas would be 255 km/h.
            RefuseToggle(*this, msg::NoSpeedLimitZone);
        } else {
            // The limit is kept in one byte, hence the cap, and 0 there means the limiter is off.
            pitLimiterSpeed = static_cast<uint8_t>(std::min(g_world->GetLowestSpeedLimit(), 255));
            if (vehicleClass == 10) blinkMs = 0; // its lamps flash from the start
        }
    }
    if (controls[CTRL_TRACTION]) {
        controls[CTRL_TRACTION] = 0;
        if (tractionControlOn) {
            tractionControlOn = 0;
        } else if (aidFlags & 1) {
            tractionControlOn = 1;
            tcState = 1;
        } else {
            RefuseToggle(*this, msg::NoTractionControl);
        }
    }
}

void CarObject::AdvanceIndicatorBlink() {
    if (indicators != 0) {
        blinkMs += 10;
        if (blinkMs >= 1000) blinkMs = 0;
    }
    // A type-10 car's flashing lamps run on the same timer, indicators on or not.
    if (vehicleClass == 10 && pitLimiterSpeed) {
        blinkMs += 10;
        if (blinkMs >= 300) blinkMs = 0;
    }
}

uint32_t CarObject::SumControlInputs() const {
    // Widening the first channel makes the whole sum 32-bit; five full channels add up to 327675,
    // too much for 16 bits.
    return static_cast<uint32_t>(controls[CTRL_STEER]) + controls[CTRL_THROTTLE] + controls[CTRL_BRAKE] +
           controls[CTRL_CLUTCH] + controls[CTRL_HANDBRAKE];
}

} // namespace qv
