// Figures of a car that its AI driver reads and that the car step keeps under
// other names (docs/car-step.md, "Figures the AI driver reads"). Each is
// worked out here once, so the driver's law and its tests read the same
// values.
//
// Main thread only; everything here feeds the simulation.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;
struct CarWheel;

// Half the wider axle's track, m: how far the tyres reach to each side of
// the line the car follows.
float CarHalfTrack(const CarObject& car);
// The engine speeds (rad/s) a driver holds on the grid: the first from the
// third red light on (the launch), the second before it.
float EngineFirstGridSpeed(const CarObject& car);
float EngineSecondGridSpeed(const CarObject& car);
// The share of the engine's power that reaches the driven wheels.
float CarDriveFactor(const CarObject& car);
// The turbo's boost over the full-load torque: torque × (factor + 1).
float EngineTorqueFactor(const CarObject& car);
// The engine's peak power, W.
float EnginePowerValue(const CarObject& car);
// The aerodynamic drag force over speed squared, N s²/m².
float CarDragCoefficient(const CarObject& car);
// The car's own filtered acceleration along its forward axis, in g (negative
// while it slows): what another car may expect of it over the next seconds.
float CarDecelerationValue(const CarObject& car);
// The tyre's slip at its peak grip, its slip now, and by how much the slip
// exceeds the threshold of wheelspin (positive while the wheel spins).
float WheelPeakSlip(const CarWheel& wheel);
float WheelCurrentSlip(const CarWheel& wheel);
float WheelSpinValue(const CarWheel& wheel);
// A new tyre's tread, per metre of tyre radius.
inline constexpr float kNewTreadShare = 0.03f;
// Metres of tread worn off the tyre: the new tread less the mean of what its
// segments keep.
float WheelTreadWorn(const CarWheel& wheel);
// The wheel's toe off its setup's, radians.
float WheelMisalignment(const CarObject& car, const CarWheel& wheel);
// A shift button is still held from its last press: the car takes no new
// shift that way until the button is released.
bool ShiftUpBlocked(const CarObject& car);
bool ShiftDownBlocked(const CarObject& car);

} // namespace qv
