// The designs of the 20 catalogue cars: what each car is, in plain data in
// its body's frame (tools/datagen/car_body_designs.h gives the body, its
// wheels and its seat) and in measurements. The car compiler
// (tools/datagen/car_compiler.h) turns a design into the car's definition.
#pragma once

#include "core/car_catalogue.h"

#include <array>
#include <cstdint>

namespace qv::datagen {

// One axle's suspension, tyres and setup.
struct AxleSetupDesign {
    uint8_t suspension;  // 1 trailing arm, 3 strut, 4 double wishbone
    float frequency;     // Hz: the corner's natural frequency sets the spring
    float damping;       // share of critical damping (rebound; bump is 0.6 of it)
    float antiRollShare; // anti-roll stiffness as a share of the spring
    float rimRadius;     // m (the tyre's radius and width are the body's)
    float rimWidth;      // m
    uint8_t tyreType;    // TyreType
    uint16_t pressure;   // kPa, cold
    uint8_t camber;      // setup bytes: 45 is none
    uint8_t toe;         // 9 is none
    uint8_t diffType;    // DiffType
};

struct CarDesign {
    const char* code; // the catalogue's
    int32_t vehicleClass;
    uint8_t drive; // DRIVE_REAR, DRIVE_FRONT, DRIVE_BOTH
    bool abs, tractionControl, pitLimiter;
    uint32_t seatFlags; // CARFLAG_FIVE_SEATS, CARFLAG_SECOND_SEAT
    float bodyMass;     // kg: the car without driver and fuel
    float frontPct;     // of the car with its driver on flat ground
    float cogHeight;    // m above the ground at static ride, with the driver
    float fuelLitres;   // the tank
    float engineY;      // the engine's place: y, and its height above the ground
    float engineHeight; //
    bool engineTurned;  // lies across the car
    float tankY;        // the tank's place: y and height above the ground
    float tankHeight;   //
    float frameShare;   // share of the body mass in the frame's links
    AxleSetupDesign rear;
    AxleSetupDesign front;
    int32_t forwardGears;
    float firstGear; // ratios of first and top gear; the others lie between
    float topGear;
    float topSpeedKmh;                // sets the body's drag with the engine's power
    float bodyLift;                   // base lift of the body and the underbody (kg/m)
    float underbodyLift;              //
    float downforce200;               // N at 200 km/h, with the wings at their default angles; 0 no wings
    float aeroFrontPct;               // the front axle's share of that downforce
    std::array<uint8_t, 3> rearWing;  // min, max, default (degrees); the offset is 0
    std::array<uint8_t, 3> frontWing; //
    float brakeShare;                 // the default brake torque as a share of the class's limit
    uint8_t brakeBalance;
    uint8_t maxLock;
    float dentSize; // the dent reference size, m
};

// In catalogue order.
const std::array<CarDesign, kCarCount>& CarDesigns();

// The steering wheel's turn at full lock (radians): saloons and touring cars
// turn theirs further than the others.
float SteeringWheelTurn(int32_t vehicleClass);

} // namespace qv::datagen
