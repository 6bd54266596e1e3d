/*
 * Turns a car's simulated state into the values its sound is made from: engine figures, combustion
 * cuts limited to 0 to 1, the cockpit and whether the car is heard. Separate helpers give wheel
 * slip and body scraping. Audibility also depends on the current physics list.
 */
#include "vehicle/car_sound_inputs.h"

#include "race/vehicle_class_table.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/car_object.h"
#include "vehicle/physics_object_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

bool ParkedOrUnlisted(const CarObject& car) {
    const PhysicsObjectList* list = g_currentPhysicsList;
    // Without a list, or outside it, a car counts the same as a parked one.
    if (list == nullptr || !list->Holds(&car)) return true;
    const auto parked = std::span(list->parked).first(static_cast<size_t>(list->parkedCount));
    return std::find(parked.begin(), parked.end(), &car) != parked.end();
}

} // namespace

bool CarHasOpenCockpit(int32_t vehicleClass, const char* carCode) {
    switch (vehicleClass) {
    case VCLASS_BUGGY:
    case VCLASS_FSAE:
    case VCLASS_FORMULA:
    case VCLASS_OPEN_WHEEL_V8:
        return true;
    default:
        // Comparing four characters takes in the closing zero, so only the exact code matches: ORO
        // passes, ORO1 does not.
        return carCode != nullptr && std::strncmp(carCode, "ORO", 4) == 0;
    }
}

CarSoundInputs GatherCarSoundInputs(const CarObject& car) {
    const EngineModel& engine = car.engine;
    CarSoundInputs in;
    in.referenceSpeed = engine.maxPowerSpeed;
    in.torqueReference = engine.maxTorque;
    in.deliveredPower = car.smoothPower;
    // Power is torque times angular speed: 200000 W at 500 rad/s gives 400 N m. At 1 rad/s or
    // below the result is 0, which keeps the division away from zero.
    in.engineTorque = engine.engineSpeed > 1 ? car.smoothPower / engine.engineSpeed : 0;
    in.combustion1 = 1 - std::clamp(car.limiterCut, 0.0f, 1.0f);
    in.combustion2 = std::clamp(car.tcState, 0.0f, 1.0f);
    in.twoBanks = engine.layout == ENGINE_V || engine.layout == ENGINE_FLAT;
    in.dumpThrottle = engine.throttle;
    in.dumpPressure = engine.boost;
    in.dumpReference = engine.maxBoost > 0 ? engine.maxBoost : 1;
    in.shaftSpeed = car.outputShaftSpeed;
    // The added zero ends the string even when all four characters are in use.
    const std::array<char, 5> code{car.fileCode[0], car.fileCode[1], car.fileCode[2], car.fileCode[3], 0};
    in.cockpitOpen = CarHasOpenCockpit(car.vehicleClass, code.data()) ? 1 : 0;
    in.audible = !ParkedOrUnlisted(car);
    return in;
}

float WheelSoundSlip(const CarWheel& wheel) {
    return WheelCurrentSlip(wheel);
}

float WheelSoundPeakSlip(const CarWheel& wheel) {
    return WheelPeakSlip(wheel);
}

float ContactSlideSpeed(const CarObject& car, const ContactPoint& point) {
    if (point.touching == TOUCH_NONE || point.state == CONTACT_FREE) return 0;
    // The point's velocity along the surface.
    const FloatVec3 arm = Mul(car.orientation, point.local);
    const FloatVec3 v = Add(car.velocity, Cross(car.AngularVelocity(), arm));
    // Taking out the part along the normal leaves the sliding: v (3, 0, -1) on normal (0, 0, 1)
    // leaves (3, 0, 0), so 3 m/s.
    const float normal = Dot(v, point.normal);
    const FloatVec3 along = Sub(v, Scale(point.normal, normal));
    return std::sqrt(Dot(along, along));
}

bool ContactOnHardMaterial(const ContactPoint& point) {
    // Flagged world materials (walls, barriers) scrape hard; the ground soft.
    return point.touching == TOUCH_FLAGGED_SURFACE;
}

} // namespace qv
