// One simulated car: a rigid body of kind 1 with everything a car is made of.
//
// The car takes its definition (vehicle/car_definition.h): class, flags,
// dimensions, fuel tank, driver position, engine, axles and wheels, body
// points and links, aero surfaces; its current setup (vehicle/car_setup.h)
// turns into physical values when applied. The car's mass, centre of mass and
// inertia are not stored anywhere: they are summed from the parts the car is
// made of (vehicle/car_mass_properties.cpp, docs/car-definitions.md).
//
// Positions are 16.16 metres in the world; car-axis values are float metres
// (x right, y forward, z up) about the car origin; everything else SI.
//
// Main thread only.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"
#include "core/float_math.h"
#include "gfx/colour_config.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_setup.h"
#include "vehicle/engine_model.h"
#include "vehicle/rigid_body.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

struct CarWheel;

// A box of mass the mass properties sum: its centre and half extents in car axes.
struct MassBox {
    float mass = 0;
    FloatVec3 centre;
    FloatVec3 halfSize;

    void Set(float m, const FloatVec3& c, const FloatVec3& h) {
        mass = m;
        centre = c;
        halfSize = h;
    }
};

struct CarAxle {
    uint8_t present = 0;
    uint8_t lockedDrive = 0; // a driven axle with a locked differential
    CarWheel* leftWheel = nullptr;
    CarWheel* rightWheel = nullptr;
    float tyreWidth = 0;
    float tyreProfile = 0;
    float rimRadius = 0;
    float rimWidth = 0;
    uint8_t suspensionType = 0; // 0 rigid, 1 trailing arm, 2 front fork, 3 strut, 4 double wishbone, 5 trailing arm
    std::array<uint8_t, 5> tyreBytes{};
    float travelReference = 0;
    float caster = 0;
    float kingpinInclination = 0;
    float uprightAngle = 0;
    float hubOffset = 0;
    float trackWidth = 0;
    float lowerArmLength = 0;
    float upperArmLength = 0;
    float uprightHalfLength = 0;
    int32_t tyreType = 0;
    float brakeTorque = 0;
    std::array<FixedVec3, 3> suspensionPoints{};
    float tyreRadius = 0;
    float crownRadius = 0;
    float treadWidth = 0;
    float rimVolume = 0;
    float tyreAirVolume = 0;
    float bandArea = 0;
    float sidewallArea = 0;
    float contactStiffnessFactor = 0;
    float patchAreaFactor = 0;
    float treadDamping = 0;
};

struct CarWheel {
    float side = 0; // 1 right, -1 left
    float toe = 0;  // radians
    int32_t axleIndex = 0;
    FloatVec3 restMountPoint; // the definition's
    FloatVec3 mountPoint;
    float mass = 0;
    float spinInertia = 0;
    float lateralPosition = 0; // of the wheel's centre, car axes
    float rideHeight = 0;
    float pressure = 0; // Pa above atmosphere
    float airMass = 0;
    int32_t contactSurface = 13;
    float contactGrip = 0;
};

// The four aerodynamic surfaces: rear wing, front wing, underbody, body.
struct AeroSurface {
    uint32_t flags = 0; // bit 0 present
    float angle = 0;
    float baseLift = 0;
    float baseDrag = 0;
    float sideDrag = 0;
    float lift = 0;
    float drag = 0;
    float share = 0;
    FloatVec3 position;
};

// A dent: packed direction bytes, then its strength.
struct CarDent {
    std::array<uint8_t, 4> bytes{};
    uint8_t Strength() const { return bytes[1]; }
};

inline constexpr int32_t kMaxCarDents = 16;
inline constexpr float kFuelDensity = 0.74f; // kg per litre

// The dry mass properties: inertia about the car origin, centre, mass, sprung centre, sprung mass.
struct CarMassRecord {
    FloatMat3 inertia;
    FloatVec3 centreOfMass;
    float mass = 0;
    FloatVec3 sprungCentre;
    float sprungMass = 0;
};

class CarObject : public RigidBody {
public:
    CarObject();
    int32_t GetBodyKind() const override { return BODY_CAR; }

    // --- Mass properties --------------------------------------------------------------
    // Pass 1 sums masses and centres, pass 2 the inertia; pass 2 relies on the
    // pass 1 just before it.
    void ComputeMassProperties(int32_t pass);
    void AddMassBox(const MassBox& box, int32_t pass);
    void AddMassLink(const FixedVec3& first, const FixedVec3& second, BodyPointLink& link, int32_t pass);
    void AddSeatMass(float x, float y, float z, float halfWidth, int32_t pass);
    void AddPersonMass(float x, float y, float z, int32_t pass);
    // The dry record plus the fuel, shifted to the centre of mass and inverted.
    void UpdateMassProperties();
    void GetSeatLayout(bool& fiveSeat, bool& secondRow) const;

    // --- Small operations -------------------------------------------------------------
    // 1 when stored, 0 when dropped (16 stored, none weaker than it).
    int32_t AddDent(const CarDent& dent);
    void SetFuelPercent(int32_t percent);
    bool IsRoadCarType() const;

    // --- Definition and identity ------------------------------------------------------
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int32_t vehicleClass = 0;
    std::array<char, 4> modelCode{};
    std::array<char, 4> fileCode{};
    int32_t seatSide = 0;
    int32_t driverBody = -1;
    int32_t isRemote = 0;

    CarMassRecord base; // the definition's
    CarMassRecord dry;  // in use: with the added mass, without fuel
    FloatVec3 sprungCentreWithFuel;
    float bodyMass = 0; // without driver and fuel

    EngineModel engine;

    float fuel = 0; // litres
    FloatVec3 fuelBoxHalfSize;
    FloatVec3 enginePosition{0, 1.5f, 0};
    FloatVec3 seatOffset;
    FloatVec3 secondSeatOffset;
    FloatVec3 tankPoint{0, -1.5f, 0};
    FloatVec3 pointMassPosition;
    float pointMass = 0;
    FloatVec3 spareWheelPosition{0, -2, 0};
    std::array<FloatVec3, 4> passengerSeats{};
    FloatVec3 fuelTankPosition;
    float frontWheelOffsetY = 0;
    float fuelCapacity = 0;

    std::vector<BodyPointRecord> pointInfo;
    std::vector<BodyPointLink> links;

    const CarSetup* setup = nullptr;

    std::vector<CarWheel> wheels;
    std::array<CarAxle, 2> axles{};
    std::array<AeroSurface, 4> aero{};

    int32_t dentCount = 0;
    int32_t dentsChanged = 0;
    std::array<CarDent, kMaxCarDents> dents{};
};

} // namespace qv
