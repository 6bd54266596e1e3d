// quivra-datagen --car-dynamics: the built-in cars driven by the test driver
// and measured: 0-100 km/h, top speed, 100-0 km/h braking distance and the
// skid pad's lateral grip with the body's roll there.
#pragma once

#include "vehicle/car_object.h"

namespace qv::datagen {

struct CarDynamics {
    float zeroTo100 = 0;   // s; 0 when 100 km/h was not reached
    float topSpeed = 0;    // km/h
    float brake100 = 0;    // m
    float skidPadG = 0;    // v² / (r g) of the highest speed held for 5 s on the ring
    float skidPadRoll = 0; // degrees the body leans at the end of that hold
};

// The straight-line figures, on the loaded world, the car reset at `start`
// facing along +x: 0-100 km/h and the top speed, then 100-0 km/h braking.
void MeasureStraight(CarObject& car, const FixedVec3& start, CarDynamics& out);
// The skid pad: the circle of `radius` m round `centre`, driven anticlockwise
// while the speed rises slowly.
void MeasureSkidPad(CarObject& car, const FixedVec3& centre, float radius, CarDynamics& out);

// Prints the figures of the 20 built-in cars, run in the game folder; 0 when every car loads.
int RunCarDynamics();

} // namespace qv::datagen
