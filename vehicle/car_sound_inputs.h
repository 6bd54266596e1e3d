// What a car's sound is made from, as the car simulation defines it: the
// engine's references and loads, the aids that cut combustion, the exhaust
// layout, the turbo's dump valve, the cockpit and whether the car is heard at
// all. The sound system reads these once per mixed block (sound/car_sound_sources.cpp).
#pragma once

#include <cstdint>

namespace qv {

class CarObject;
struct CarWheel;
struct ContactPoint;

struct CarSoundInputs {
    float referenceSpeed = 0;  // the engine's maximum-power speed, rad/s
    float torqueReference = 0; // its maximum torque, N m
    float deliveredPower = 0;  // the car's smoothed power, W
    float engineTorque = 0;    // delivered power / engine speed, N m
    float combustion1 = 1;     // 1 - the rev limiter's cut share
    float combustion2 = 1;     // the traction control's throttle factor
    bool twoBanks = false;     // V and flat engines
    bool firingEveryTurn = false; // two-stroke firing; clear for every car (four-stroke)
    float dumpThrottle = 0;    // the dump valve: throttle, boost pressure and its reference
    float dumpPressure = 0;
    float dumpReference = 1;
    float shaftSpeed = 0;      // the gearbox output shaft, rad/s
    uint8_t cockpitOpen = 0;   // 1 open cockpit, 0 closed
    uint8_t exhaustSide = 0;   // exhaust on the other side (no kit car)
    uint8_t silent = 0;        // never heard (no kit car)
    bool audible = false;      // active and present: in the race's physics list, not parked
    bool hidden = false;       // not drawn by the race
};

CarSoundInputs GatherCarSoundInputs(const CarObject& car);

// Open cockpits: buggy, FSAE, formula and open-wheel V8 classes, and the roadster.
bool CarHasOpenCockpit(int32_t vehicleClass, const char* carCode);

// A wheel's slip and the slip of its peak grip.
float WheelSoundSlip(const CarWheel& wheel);
float WheelSoundPeakSlip(const CarWheel& wheel);

// A body contact's sliding speed (m/s, 0 when it does not touch), and whether
// it scrapes on hard material.
float ContactSlideSpeed(const CarObject& car, const ContactPoint& point);
bool ContactOnHardMaterial(const ContactPoint& point);

} // namespace qv
