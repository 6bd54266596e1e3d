/*
 * Gives a new car its starting state and carries out small changes to it: dents, object lists,
 * fuel, halts, texts and the helmet name. Most methods touch only the car's own fields; sound and
 * visual state are reached through listeners. AddDent only stores a dent and raises dentsChanged,
 * leaving the shape to a later step. Both object-list methods share one test and keep plain
 * pointers, so the lists must be cleared before their objects go.
 */
#include "vehicle/car_object.h"

#include "race/vehicle_class_table.h"
#include "vehicle/car_visual_listener.h"
#include "world/world_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qv {

CarObject::CarObject() {
    InitBody(true, true, nullptr);
    mass = 1200;
    engine.SetDefaults();
    // Zero is not neutral for these two channels, so the cleared array is not enough.
    controls[CTRL_STEER] = 0x8000;
    controls[CTRL_GEAR] = 255;
    pathFollower = std::make_unique<PathFollower>();
    sound.reset(GetCarSoundListener().CreateSoundState());
    ResetRaceState();
}

CarObject::~CarObject() {
    // Called in the destructor's body, while the car's members still exist for the listener.
    GetCarVisualListener().CarReleased(*this);
}

float CarDamageStrength(int32_t vehicleClass) {
    // Road cars give way first; buggies and karts are built to be knocked about.
    static constexpr std::array<float, kVehicleClassCount> kStrength = {
        0.35f, 0.35f, 0.3f, 0.5f, 0.25f, 0.35f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.2f,
    };
    // A class outside the table gets 0.35, a dent threshold of about 3.43 m/s.
    return vehicleClass >= 0 && vehicleClass < kVehicleClassCount
               ? kStrength[static_cast<size_t>(vehicleClass)]
               : kStrength[0];
}

int32_t CarObject::AddDent(const CarDent& dent) {
    if (dentCount >= kMaxCarDents) {
        // The first of the weakest goes, unless the new dent is no stronger.
        int32_t weakest = 0;
        for (int32_t i = 1; i < dentCount; ++i) {
            if (dents[i].Strength() < dents[weakest].Strength()) weakest = i;
        }
        if (dents[weakest].Strength() >= dent.Strength()) return 0;
        // Closing the gap keeps the others in order, which matters because dents are applied in
        // list order.
        std::copy(dents.begin() + weakest + 1, dents.begin() + dentCount, dents.begin() + weakest);
        --dentCount;
    }
    dents[dentCount++] = dent;
    dentsChanged = 1;
    return 1;
}

void CarObject::ClearNearObjectLists() {
    nearObjects.count = 0;
    groundShadowObjects.count = 0;
    sunShadowObjects.count = 0;
}

void CarObject::AddNearObject(const WorldObject& object) {
    AddObjectBelowTop(nearObjects, object);
}

void CarObject::AddSunShadowObject(const WorldObject& object) {
    AddObjectBelowTop(sunShadowObjects, object);
}

void CarObject::AddObjectBelowTop(CarObjectList& list, const WorldObject& object) const {
    if (list.count >= kCarNearObjectCount || object.noShadow) return;
    // 64 bits keep the sum from wrapping at the edge of the 16.16 range.
    const int64_t top = int64_t{predictedPosition.z} + std::lround(boxMaxZ * 65536);
    if (object.LowestZ() >= top) return;
    list.objects[static_cast<size_t>(list.count++)] = &object;
}

void CarObject::SetFuelPercent(int32_t percent) {
    // Only the low byte counts: 150 is capped to a full tank, 256 becomes 0.
    const auto p = static_cast<uint8_t>(percent);
    fuel = std::min(static_cast<float>(p) / 100.0f, 1.0f) * fuelCapacity;
}

void CarObject::HaltForReset() {
    resetWaiting = 1;
    speed = 0;
    velocity = {};
    angularMomentum = {};
}

bool CarObject::CanRequestReset() const {
    return !resetPending && speed < 2.0f;
}

float CarObject::FuelAfterRefuel(std::optional<int32_t> refuelPercent) const {
    // A car without a tank takes no fuel (and divides by nothing).
    if (!refuelPercent || fuelCapacity <= 0) return fuelCapacity;
    // With 40 of 80 litres, 30 percent gives 64; 70 percent stops at 80.
    return std::min(1.0f, static_cast<float>(*refuelPercent) / 100.0f + fuel / fuelCapacity) * fuelCapacity;
}

void CarObject::ClearStatusTexts() {
    statusCode = 0;
    statusText = {};
    statusInfo = {};
}

void CarObject::ClearTakeOverRequest() {
    takeOverFrom = takeOverTo = 255;
}

void CarObject::SetHelmetName(const char* name, int32_t number) {
    helmetNumber = number;
    helmetSkin = {};
    // The cleared array supplies the terminator; a null name leaves it empty.
    if (name) std::memcpy(helmetSkin.data(), name, strnlen(name, helmetSkin.size() - 1));
}

void CarObject::FreeBodyLists() {
    pointInfo.clear();
    links.clear();
}

bool CarObject::IsRoadCarType() const {
    return vehicleClass != VCLASS_FORMULA && vehicleClass != VCLASS_OPEN_WHEEL_V8 &&
           vehicleClass != VCLASS_FSAE;
}

} // namespace qv
