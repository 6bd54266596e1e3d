// The drivetrain: the engine's clutch torque split between the axles and the
// two wheels of each axle, every wheel's tyre sub-step, locked axles, and
// the driven wheels' rotation back to the drivetrain angle and the engine
// speed the wheels imply.
#include "core/det_math.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>

namespace qv {

// Inverts rolling without slip (road speed = spin x radius) and multiplies by the overall ratio.
// The rear axle's radius is used whichever axle is driven, and a radius that is not positive gives
// 0 instead of a division by zero.
float CarObject::EngineSpeedFromRoadSpeed() const {
    const float R = axles[0].tyreRadius;
    return R > 0 ? speed * overallRatio / R : 0;
}

// The order of the steps matters: drive torques are shared out from the spins and compressions as
// they stand on entry, the tyre step then uses those torques, and the wheel rotation it produces
// is fed back to the clutch angle. `h` must not be zero, as several terms divide by it. With
// `simple` the suspension is not moved and no steering torque is gathered.
void CarObject::UpdateWheels(float h, int32_t simple, float gravity) {
    // 1, 2.
    steerTorquePass = 0;
    const float T = drivetrainEfficiency * engine.clutchTorque * overallRatio;

    // 3. Axle torques.
    std::array<float, 2> axleTorque{};
    // A lone wheel has to sit in the left slot: an axle without a left wheel counts as standing
    // still.
    auto meanSpin = [&](const CarAxle& axle) {
        if (!axle.leftWheel) return 0.0f;
        if (!axle.rightWheel) return axle.leftWheel->spin;
        return (axle.leftWheel->spin + axle.rightWheel->spin) * 0.5f;
    };
    if (driveAxles != 0 && gear != 1) {
        if (driveAxles == DRIVE_REAR) {
            axleTorque[0] = T;
        } else if (driveAxles == DRIVE_FRONT) {
            axleTorque[1] = T;
        } else {
            // The two shares have to add up to 2 for the whole torque to arrive: 1.2 and 0.8 with
            // T = 1000 give 600 and 400.
            axleTorque[0] = 0.5f * T * axleDriveShare[0];
            axleTorque[1] = 0.5f * T * axleDriveShare[1];
            if (setup && setup->centreDiffType == 1) {
                // Moves torque towards the slower axle without changing the sum: a front axle
                // turning 5 faster with a coefficient of 20 gives d = 100, added at the rear and
                // taken from the front.
                const float d = (meanSpin(axles[1]) - meanSpin(axles[0])) * setup->centreViscousTorque;
                axleTorque[0] += d;
                axleTorque[1] -= d;
            }
        }
    }

    // 4. Each axle's differential.
    for (int32_t a = 0; a < 2; ++a) {
        CarAxle& axle = axles[a];
        CarWheel* left = axle.leftWheel;
        CarWheel* right = axle.rightWheel;
        const float A = axleTorque[a];
        if (!left) continue;
        if (!right) {
            left->driveTorque = A;
            continue;
        }
        const float antiRoll =
            (right->compression - left->compression) * (setup ? setup->axle[a].antiRoll : 0);
        // An equal and opposite pair, so the bar shifts load across the axle without adding any.
        left->antiRollForce = antiRoll;
        right->antiRollForce = -antiRoll;
        if (!left->driven) {
            left->driveTorque = right->driveTorque = 0;
            continue;
        }
        const float half = 0.5f * A;
        const CarSetupAxle& s = setup->axle[a];
        if (s.diffType == DIFF_VISCOUS) {
            const float lock = (right->spin - left->spin) * s.viscousTorque;
            left->driveTorque = half + lock;
            right->driveTorque = half - lock;
        } else if (s.diffType == DIFF_CLUTCH_PACK) {
            // The lock values are percentages. The minus sign keeps the ramp positive on the
            // overrun: half = -200 with lockCoast = 40 gives 80.
            float ramp = half >= 0 ? s.lockPower * half * 0.01f : s.lockCoast * half * -0.01f;
            if (s.preload > 0) {
                const bool leftSlower = left->spin <= right->spin;
                CarWheel* slower = leftSlower ? left : right;
                CarWheel* faster = leftSlower ? right : left;
                // The torque that takes half the spin difference off the faster wheel within one
                // step. As a cap it stops the preload from driving the wheels past equal speed,
                // which would make them swap roles step after step. A difference of 4, inertia 1
                // and h = 0.01 give 200.
                const float equalise = (faster->spin - slower->spin) * faster->spinInertia * 0.5f / h;
                ramp = std::min(ramp + 5.0f * s.preload, equalise);
                slower->driveTorque = half + ramp;
                faster->driveTorque = half - ramp;
            } else if (left->spin > right->spin) {
                left->driveTorque = half - ramp;
                right->driveTorque = half + ramp;
            } else {
                left->driveTorque = half + ramp;
                right->driveTorque = half - ramp;
            }
        } else {
            left->driveTorque = right->driveTorque = half;
        }
    }
    for (CarWheel& wheel : wheels) {
        // The loop above skips an axle without a left wheel, so a torque from an earlier step
        // would otherwise stay on its wheels.
        if (wheel.axleIndex >= 0 && wheel.axleIndex < 2 && !axles[wheel.axleIndex].leftWheel)
            wheel.driveTorque = 0;
    }

    // 5. Each wheel.
    float S = 0;
    int32_t drivenCount = 0;
    const float p = setup ? setup->parallelSteer * 0.01f : 0;
    for (size_t i = 0; i < wheels.size(); ++i) {
        CarWheel& wheel = wheels[i];
        const CarAxle& axle = axles[wheel.axleIndex];
        if (!simple && wheel.suspensionType != SUSPENSION_RIGID) {
            wheel.compression += h * wheel.compressionRate;
            // At either end stop the rate is cleared too, or the wheel would go on pressing into
            // the stop on the next step.
            if (wheel.compression < 0) {
                wheel.compression = 0;
                wheel.compressionRate = 0;
            } else if (wheel.compression > wheel.maxTravel) {
                wheel.compression = wheel.maxTravel;
                wheel.compressionRate = 0;
            }
            wheel.UpdateSuspensionGeometry(axle);
        }
        // Steering angle.
        float angle = 0;
        if (wheel.axleIndex == 1) {
            if (wheel.side == 0) {
                angle = steerAngle;
            } else if (turnSide != 0) {
                const float offset = wheel.lateralPosition;
                // The turn radius is shifted by the wheel's own lateral position, so the two front
                // wheels get different angles: wheelbase 2.5, radius 10 and turnSide 1 give about
                // 0.23 rad at offset 0.7 and 0.26 at -0.7. `p` then blends this with the plain
                // parallel angle.
                const float ackermann = turnSide == 1 ? dmath::Atan(wheelbase / (offset + turnRadius))
                                                      : -dmath::Atan(wheelbase / (turnRadius - offset));
                angle = p * steerAngle + (1 - p) * ackermann;
            } else {
                angle = p * steerAngle;
            }
        }
        wheel.steerAngle = angle + wheel.toe * wheel.side;
        // Brake torque.
        const uint8_t release = i < absRelease.size() ? absRelease[i] : 0;
        // `release` is the percentage of brake torque let go: 30 with brake 0.5 and brakeTorque
        // 2000 gives 700.1. The 0.1 keeps a trace of drag on a wheel that is not braked.
        float torque = release > 0
                           ? static_cast<float>(100 - release) * brake * axle.brakeTorque * 0.01f + 0.1f
                           : brake * axle.brakeTorque + 0.1f;
        // Added after the release is applied, so the handbrake on the rear axle is not reduced by
        // it.
        if (wheel.axleIndex == 0 && setup) torque += setup->maxBrakeTorque * handbrake;
        // The wing's vertical force through the wheels.
        FloatVec3 external{};
        if ((flags & CARFLAG_WINGS_THROUGH_WHEELS) && wheel.axleIndex < 2) {
            external = Scale(aero[static_cast<size_t>(wheel.axleIndex)].verticalForce, 0.5f);
        }
        const FloatVec3 pivot = Add(Mul(orientation, wheel.pivotPoint), offset);
        wheel.UpdateTyre(axle, orientation, pivot, torque, simple ? nullptr : &steerTorquePass, h, gravity,
                         *this, external);
        if (wheel.driven) {
            // Weighted with the same shares as the torque, so the mean below matches the way the
            // torque was split.
            S += axleDriveShare[static_cast<size_t>(wheel.axleIndex)] * wheel.spinStep;
            ++drivenCount;
        }
    }

    // 6.
    steerTorqueSum += steerTorquePass;

    // 7. Locked axles turn as one.
    for (CarAxle& axle : axles) {
        if (!axle.lockedDrive || !axle.leftWheel || !axle.rightWheel) continue;
        CarWheel& left = *axle.leftWheel;
        CarWheel& right = *axle.rightWheel;
        // Done after the tyre steps, which treat the two wheels separately; both then carry the
        // mean spin and the same rotation.
        left.spin = right.spin = (left.spin + right.spin) * 0.5f;
        left.spinStep = right.spinStep = (left.spinStep + right.spinStep) * 0.5f;
        left.rotation += left.spinStep;
        // 64 pi is 32 whole turns, so wrapping leaves the wheel's position unchanged while keeping
        // the float small enough to stay precise.
        if (left.rotation > 32 * 3.14159265f) left.rotation -= 64 * 3.14159265f;
        if (left.rotation < -32 * 3.14159265f) left.rotation += 64 * 3.14159265f;
        right.rotation = left.rotation;
    }

    // 8, 9.
    if (drivenCount == 0) {
        outputShaftSpeed = 0;
        // With no driven wheel, and likewise in gear 1, the clutch angle follows the crank, so no
        // twist builds up between them.
        engine.clutchAngle = engine.crankAngle;
        return;
    }
    const float perWheel = S / static_cast<float>(drivenCount);
    outputShaftSpeed = std::fabs(perWheel * finalDrive / h);
    if (gear == 1) {
        engine.clutchAngle = engine.crankAngle;
        return;
    }
    const float x = perWheel * overallRatio;
    engine.clutchAngle += x;
    wheelEngineSpeed = x / h;
    // In the simple step the engine is tied straight to the wheels while the clutch pedal is less
    // than half down; rolling backwards gives speed 0, not a negative one.
    if (simple && engine.clutchPedal < 0.5f) {
        engine.crankAngle += x;
        engine.engineSpeed = std::max(0.0f, x / h);
    }
}

} // namespace qv
