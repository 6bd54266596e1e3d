// The vehicle classes: the rules and engine-design factors a car's class gives it.
//
// A car definition names its class by `vehicleClass` (0..11), the row of this
// table. The class decides which axles may drive, whether the rear axle is
// solid, whether the brake balance can be set and the range of gear counts; its
// engine columns turn an engine's few design values into a torque curve,
// friction and inertia (`EngineModel::Configure`); the mass properties take the
// hub mass and the fuel tank size from it, and pit stops the refuelling rate.
// Row 0 is an unnamed record without engine columns. docs/vehicle-classes.md
// explains the columns and the values.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kVehicleClassCount = 12;

enum VehicleClassIndex : int32_t {
    VCLASS_NONE = 0,
    VCLASS_TOURING_CAR = 1,
    VCLASS_SALOON = 2,
    VCLASS_BUGGY = 3,
    VCLASS_FORMULA = 4,
    VCLASS_GT = 5,
    VCLASS_HIRE_KART = 6,
    VCLASS_100CC_KART = 7,
    VCLASS_125CC_KART = 8,
    VCLASS_250CC_KART = 9,
    VCLASS_OPEN_WHEEL_V8 = 10,
    VCLASS_FSAE = 11,
};

// Which axles drive the car.
enum DriveAxles : int32_t {
    DRIVE_REAR = 1,
    DRIVE_FRONT = 2,
    DRIVE_BOTH = 3,
    DRIVE_AS_DEFINED = 4, // the car definition's choice stands
};

// One row, in the record's order.
struct VehicleClass {
    const char* const* name;        // the class name's message text, null for row 0
    float hubMassRatio;             // hub mass per wheel as a share of the engine mass
    int32_t driveAxles;             // DriveAxles
    uint8_t solidAxle;              // 1: locked rear differential, no rear toe or camber
    uint8_t brakeBalanceAdjustable; // 0: all braking on the rear axle
    uint8_t lowestGearCount;        // gear counts include reverse and neutral
    uint8_t highestGearCount;
    uint8_t spare[2];
    uint8_t lowestCylinders;
    uint8_t highestCylinders;
    float lowestDisplacement; // cm³
    float highestDisplacement;
    float speedFactor;        // engine speeds scale with it
    float frictionFactor;     // friction torque coefficient per cm³ and cm³ per cylinder
    float inertiaFactor;      // crank inertia per cm³ and squared cylinder size
    float torqueFactor;       // peak torque per cm³, N m
    float turboInertiaFactor; // taken by a car whose engine leaves its own at 0
    float refuelRate;         // litres per second at a pit stop
    float tankSizeFactor;     // scale of the fuel box from the engine size
    float idleSpeed;          // rad/s

    // The class name in the current language; empty for row 0.
    const char* Name() const { return name ? *name : ""; }
};

const std::array<VehicleClass, kVehicleClassCount>& VehicleClassTable();

} // namespace qv
