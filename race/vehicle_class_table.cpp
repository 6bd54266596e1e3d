/*
 * Supplies the constant rows that turn a class index into car rules and engine factors. The rows
 * are built at compile time and handed out by reference through one accessor, so nothing has to be
 * loaded first and callers get them read-only. A row is found by its position alone: row n must
 * describe the class whose VehicleClassIndex value is n, and a row put in the middle would shift
 * the later ones to other classes. The name column holds the address of a message pointer, not the
 * text, so Name() reads whatever text that pointer holds at the time of the call.
 */
#include "race/vehicle_class_table.h"

#include "race/messages.h"

namespace qv {

namespace {

// The engine columns in the units EngineModel::Configure works in (V the
// displacement and v the displacement per cylinder, cm³; speeds rad/s): the
// torque curve peaks at speed factor × 4654 / v^(1/3) for an engine whose own
// speed factor is 1 (a racing engine; road engines run near half of it); the
// friction torque is friction factor × V × v × w², the crank inertia inertia
// factor × v^(2/3) × V (kg m²) and the peak torque torque factor × V (N m).
// docs/vehicle-classes.md gives the reasons for the values.
// clang-format off
constexpr std::array<VehicleClass, kVehicleClassCount> kVehicleClasses = {{
    // 0: an unnamed record without engine columns.
    {.name = nullptr, .hubMassRatio = 0, .driveAxles = 0,
     .solidAxle = 0, .brakeBalanceAdjustable = 0, .lowestGearCount = 0, .highestGearCount = 0, .spare = {},
     .lowestCylinders = 0, .highestCylinders = 0, .lowestDisplacement = 0, .highestDisplacement = 0,
     .speedFactor = 0, .frictionFactor = 0, .inertiaFactor = 0, .torqueFactor = 0,
     .turboInertiaFactor = 0, .refuelRate = 2.0f, .tankSizeFactor = 1.0f, .idleSpeed = 104.71f},
    {.name = &msg::ClassTouringCar, .hubMassRatio = 0.15f, .driveAxles = DRIVE_AS_DEFINED,
     .solidAxle = 0, .brakeBalanceAdjustable = 1, .lowestGearCount = 6, .highestGearCount = 9, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 12, .lowestDisplacement = 1000, .highestDisplacement = 12000,
     .speedFactor = 1.6f, .frictionFactor = 8.0e-11f, .inertiaFactor = 1.5e-6f, .torqueFactor = 0.108f,
     .turboInertiaFactor = 0.6f, .refuelRate = 2.0f, .tankSizeFactor = 1.0f, .idleSpeed = 104.71f},
    {.name = &msg::ClassSaloon, .hubMassRatio = 0.15f, .driveAxles = DRIVE_AS_DEFINED,
     .solidAxle = 0, .brakeBalanceAdjustable = 1, .lowestGearCount = 6, .highestGearCount = 8, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 4, .lowestDisplacement = 1000, .highestDisplacement = 2000,
     .speedFactor = 1.6f, .frictionFactor = 8.0e-11f, .inertiaFactor = 1.6e-6f, .torqueFactor = 0.104f,
     .turboInertiaFactor = 0.4f, .refuelRate = 2.0f, .tankSizeFactor = 1.0f, .idleSpeed = 104.71f},
    {.name = &msg::ClassBuggy, .hubMassRatio = 0.15f, .driveAxles = DRIVE_AS_DEFINED,
     .solidAxle = 0, .brakeBalanceAdjustable = 1, .lowestGearCount = 6, .highestGearCount = 8, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 4, .lowestDisplacement = 400, .highestDisplacement = 2000,
     .speedFactor = 1.6f, .frictionFactor = 8.5e-11f, .inertiaFactor = 1.6e-6f, .torqueFactor = 0.100f,
     .turboInertiaFactor = 0.4f, .refuelRate = 2.0f, .tankSizeFactor = 0.9f, .idleSpeed = 94.25f},
    {.name = &msg::ClassFormula, .hubMassRatio = 0.1f, .driveAxles = DRIVE_REAR,
     .solidAxle = 0, .brakeBalanceAdjustable = 1, .lowestGearCount = 6, .highestGearCount = 8, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 12, .lowestDisplacement = 1000, .highestDisplacement = 3000,
     .speedFactor = 2.225f, .frictionFactor = 4.5e-11f, .inertiaFactor = 0.9e-6f, .torqueFactor = 0.118f,
     .turboInertiaFactor = 0.6f, .refuelRate = 8.0f, .tankSizeFactor = 0.9f, .idleSpeed = 157.08f},
    {.name = &msg::ClassGt, .hubMassRatio = 0.15f, .driveAxles = DRIVE_AS_DEFINED,
     .solidAxle = 0, .brakeBalanceAdjustable = 1, .lowestGearCount = 7, .highestGearCount = 9, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 12, .lowestDisplacement = 1000, .highestDisplacement = 8000,
     .speedFactor = 2.225f, .frictionFactor = 4.5e-11f, .inertiaFactor = 1.2e-6f, .torqueFactor = 0.114f,
     .turboInertiaFactor = 0.6f, .refuelRate = 6.0f, .tankSizeFactor = 0.9f, .idleSpeed = 125.66f},
    {.name = &msg::ClassHireKart, .hubMassRatio = 0, .driveAxles = DRIVE_REAR,
     .solidAxle = 1, .brakeBalanceAdjustable = 0, .lowestGearCount = 3, .highestGearCount = 3, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 1, .lowestDisplacement = 50, .highestDisplacement = 250,
     .speedFactor = 1.6f, .frictionFactor = 8.0e-11f, .inertiaFactor = 1.0e-6f, .torqueFactor = 0.085f,
     .turboInertiaFactor = 0.2f, .refuelRate = 2.0f, .tankSizeFactor = 1.0f, .idleSpeed = 188.5f},
    {.name = &msg::Class100ccKart, .hubMassRatio = 0, .driveAxles = DRIVE_REAR,
     .solidAxle = 1, .brakeBalanceAdjustable = 0, .lowestGearCount = 3, .highestGearCount = 3, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 1, .lowestDisplacement = 50, .highestDisplacement = 100,
     .speedFactor = 1.6f, .frictionFactor = 5.0e-11f, .inertiaFactor = 0.8e-6f, .torqueFactor = 0.12f,
     .turboInertiaFactor = 0.2f, .refuelRate = 2.0f, .tankSizeFactor = 1.2f, .idleSpeed = 261.8f},
    {.name = &msg::Class125ccKart, .hubMassRatio = 0, .driveAxles = DRIVE_REAR,
     .solidAxle = 1, .brakeBalanceAdjustable = 1, .lowestGearCount = 8, .highestGearCount = 8, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 1, .lowestDisplacement = 50, .highestDisplacement = 125,
     .speedFactor = 1.6f, .frictionFactor = 5.0e-11f, .inertiaFactor = 0.8e-6f, .torqueFactor = 0.13f,
     .turboInertiaFactor = 0.2f, .refuelRate = 2.0f, .tankSizeFactor = 1.2f, .idleSpeed = 314.16f},
    {.name = &msg::Class250ccKart, .hubMassRatio = 0, .driveAxles = DRIVE_REAR,
     .solidAxle = 1, .brakeBalanceAdjustable = 1, .lowestGearCount = 7, .highestGearCount = 8, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 2, .lowestDisplacement = 50, .highestDisplacement = 250,
     .speedFactor = 1.6f, .frictionFactor = 5.0e-11f, .inertiaFactor = 0.8e-6f, .torqueFactor = 0.17f,
     .turboInertiaFactor = 0.2f, .refuelRate = 2.0f, .tankSizeFactor = 1.2f, .idleSpeed = 314.16f},
    {.name = &msg::ClassOpenWheelV8, .hubMassRatio = 0.1f, .driveAxles = DRIVE_REAR,
     .solidAxle = 0, .brakeBalanceAdjustable = 1, .lowestGearCount = 8, .highestGearCount = 9, .spare = {},
     .lowestCylinders = 8, .highestCylinders = 8, .lowestDisplacement = 2000, .highestDisplacement = 2400,
     .speedFactor = 2.225f, .frictionFactor = 1.6e-11f, .inertiaFactor = 0.5e-6f, .torqueFactor = 0.128f,
     .turboInertiaFactor = 0.6f, .refuelRate = 12.1f, .tankSizeFactor = 1.25f, .idleSpeed = 418.88f},
    {.name = &msg::ClassFsae, .hubMassRatio = 0.15f, .driveAxles = DRIVE_REAR,
     .solidAxle = 0, .brakeBalanceAdjustable = 1, .lowestGearCount = 6, .highestGearCount = 8, .spare = {},
     .lowestCylinders = 1, .highestCylinders = 4, .lowestDisplacement = 400, .highestDisplacement = 1000,
     .speedFactor = 1.6f, .frictionFactor = 8.0e-11f, .inertiaFactor = 1.2e-6f, .torqueFactor = 0.11f,
     .turboInertiaFactor = 0.2f, .refuelRate = 2.0f, .tankSizeFactor = 0.7f, .idleSpeed = 157.08f},
}};
// clang-format on

} // namespace

// By the formulas above the table, a touring car engine of four 500 cm³ cylinders (V 2000, v 500)
// has a peak torque of 0.108 × 2000 = 216 N m and a crank inertia of 1.5e-6 × 63 × 2000 = 0.19 kg
// m². Its friction at 500 rad/s is 8.0e-11 × 2000 × 500 × 250000 = 20 N m. Friction grows with V ×
// v, so the same volume split over eight cylinders has half of that. Gear counts include reverse
// and neutral: 6 to 9 means four to seven forward gears, and a hire kart's 3 means one.
const std::array<VehicleClass, kVehicleClassCount>& VehicleClassTable() {
    // The reference stays valid for the whole run. Indexing it with [] checks nothing, so a class
    // number must be known to lie in 0..11 first. Row 0 can be indexed too, but its name is null
    // and its engine factors are 0, so a torque or inertia worked out from them is 0; its
    // refuelling rate, tank scale and idle speed are not. A new class needs kVehicleClassCount and
    // the enum to grow with the table: a row too many fails to compile, but a missing last row is
    // silently filled with zeros.
    return kVehicleClasses;
}

} // namespace qv
