/*
 * Turns the current fields of a car and its wheels into the values the AI driver's law works with.
 * Nothing is stored or changed here, so a result is only as fresh as the fields it is read from.
 * Most functions pass one field on; the grid speeds, tread wear and toe offset are calculated.
 */
#include "vehicle/car_ai_figures.h"

#include "vehicle/car_object.h"

#include <algorithm>

namespace qv {

namespace {

// The launch speed lies this far from idle toward the speed of peak torque.
constexpr float kLaunchShare = 0.5f;
// The speed held before the launch, times idle.
constexpr float kHoldOverIdle = 2.0f;

} // namespace

float CarHalfTrack(const CarObject& car) {
    return 0.5f * std::max(car.axles[0].trackWidth, car.axles[1].trackWidth);
}

float EngineSecondGridSpeed(const CarObject& car) {
    return kHoldOverIdle * car.engine.idleSpeed;
}

float EngineFirstGridSpeed(const CarObject& car) {
    const EngineModel& e = car.engine;
    const float launch = e.idleSpeed + (e.maxTorqueSpeed - e.idleSpeed) * kLaunchShare;
    // The launch speed never falls below the held speed, which matters when peak torque lies under
    // three times idle. With idle 100 and peak torque at 500 the result is 300; with the peak at
    // 250 the midpoint is 175, so 200 is returned.
    return std::max(launch, EngineSecondGridSpeed(car));
}

float CarDriveFactor(const CarObject& car) {
    return car.drivetrainEfficiency;
}

float EngineTorqueFactor(const CarObject& car) {
    // Zero leaves the torque multiplier (factor + 1) at 1 for an engine without a turbo.
    return car.engine.IsTurbocharged() ? car.engine.boost : 0.0f;
}

float EnginePowerValue(const CarObject& car) {
    return car.engine.maxPower;
}

float CarDragCoefficient(const CarObject& car) {
    return car.aeroTotals[0];
}

float CarDecelerationValue(const CarObject& car) {
    return car.gForce.y;
}

float WheelPeakSlip(const CarWheel& wheel) {
    return wheel.slipLimit;
}

float WheelCurrentSlip(const CarWheel& wheel) {
    return wheel.slip;
}

float WheelSpinValue(const CarWheel& wheel) {
    return wheel.slip - wheel.spinThreshold;
}

float WheelTreadWorn(const CarWheel& wheel) {
    float kept = 0;
    for (const TyreSegment& segment : wheel.segments)
        kept += segment.thickness[0] + segment.thickness[1] + segment.thickness[2];
    // Each segment holds three thicknesses, hence the 3 in the mean. A radius of 0.3 m gives 0.009
    // m of new tread; a mean of 0.007 m left means 0.002 m worn.
    return kNewTreadShare * wheel.tyreRadius - kept / (3.0f * static_cast<float>(wheel.segments.size()));
}

float WheelMisalignment(const CarObject& car, const CarWheel& wheel) {
    // Without a setup there is no reference angle, so the wheel counts as aligned.
    if (car.setup == nullptr) return 0;
    constexpr float kToeStep = 3.14159265f / 1800; // a setup's toe unit, a tenth of a degree from 9
    // Setting 9 is zero toe: a setting of 12 stands for 0.3 degrees, about 0.0052 rad.
    return wheel.toe - (static_cast<float>(car.setup->axle[static_cast<size_t>(wheel.axleIndex)].toe) - 9) * kToeStep;
}

bool ShiftUpBlocked(const CarObject& car) {
    return car.shiftUpHeld != 0;
}

bool ShiftDownBlocked(const CarObject& car) {
    return car.shiftDownHeld != 0;
}

} // namespace qv
