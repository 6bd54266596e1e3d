// The designs of the 13 car body models: the measurements the body models are
// generated from, and that the cars built on them (definitions, wheels, seats,
// cameras) must agree with. See docs/car-models.md.
//
// Car axes and units: metres, x to the right, y forward, z up. The origin lies
// on the centre line in the middle of the wheelbase, `originHeight` above the
// ground (about where the centre of mass is); the ground is at z = -originHeight.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qv::datagen {

enum class BodyStyle : uint8_t {
    Hatchback,
    Saloon,
    Coupe,
    Roadster,
    GtRacer,        // a front-engined coupe built for racing
    MidEngineGt,    // a mid-engined road sports car
    MidEngineRacer, // its racing version
    DuneBuggy,
    RallyBuggy,
    StudentFormula,
    Formula,
    OpenWheelV8,
};

struct AxleDesign {
    float y = 0;          // of the hubs
    float halfTrack = 0;  // hub x of the right wheel (the left one is at -x)
    float tyreRadius = 0; // the hub stands this high above the ground
    float tyreWidth = 0;
};

struct CarBodyDesign {
    const char* code;
    BodyStyle style;
    float frontTip;     // y of the front of the body (the nose, or the front wing)
    float rearTip;      // y of the back of it
    float width;        // the widest part of the body (the wings of a single-seater)
    float height;       // roof, roll bar or airbox above the ground
    float originHeight; // the model's origin above the ground
    AxleDesign front;
    AxleDesign rear;
    // The driver's hip point (where the driver body's origin sits), in car axes.
    float seatX, seatY, seatZ;
    // The steering wheel: its hub in car axes (x is always the seat's), the
    // rim's radius, and the column tilt that stands the wheel up from lying flat
    // (radians about x; the rim is modelled in the x-y plane).
    float steeringY, steeringZ, steeringRadius, columnTilt;

    float Length() const { return frontTip - rearTip; }
    float Ground() const { return -originHeight; }
    float Wheelbase() const { return front.y - rear.y; }
};

inline constexpr float kRoadColumnTilt = 1.13f;    // a road car's wheel leans back 25 degrees
inline constexpr float kRacingColumnTilt = 1.27f;  // 17 degrees
inline constexpr float kFormulaColumnTilt = 1.40f; // 10 degrees

// In the order of the car catalogue's body model list.
inline constexpr std::array<CarBodyDesign, 13> kCarBodyDesigns = {{
    {"MHA",
     BodyStyle::Hatchback,
     1.97f,
     -1.81f,
     1.64f,
     1.42f,
     0.50f,
     {1.21f, 0.70f, 0.285f, 0.165f},
     {-1.21f, 0.69f, 0.285f, 0.165f},
     -0.36f,
     -0.15f,
     -0.15f,
     0.30f,
     0.35f,
     0.185f,
     kRoadColumnTilt},
    {"TAM",
     BodyStyle::Saloon,
     2.18f,
     -2.30f,
     1.75f,
     1.41f,
     0.50f,
     {1.32f, 0.75f, 0.315f, 0.205f},
     {-1.32f, 0.745f, 0.315f, 0.205f},
     -0.38f,
     -0.25f,
     -0.16f,
     0.22f,
     0.34f,
     0.185f,
     kRoadColumnTilt},
    {"ORO",
     BodyStyle::Roadster,
     2.03f,
     -1.95f,
     1.69f,
     1.24f,
     0.44f,
     {1.15f, 0.71f, 0.29f, 0.195f},
     {-1.15f, 0.72f, 0.29f, 0.195f},
     -0.30f,
     -0.55f,
     -0.18f,
     -0.13f,
     0.28f,
     0.180f,
     kRoadColumnTilt},
    {"DUB",
     BodyStyle::DuneBuggy,
     1.775f,
     -1.775f,
     1.72f,
     1.50f,
     0.62f,
     {1.075f, 0.70f, 0.33f, 0.20f},
     {-1.075f, 0.73f, 0.36f, 0.28f},
     -0.30f,
     -0.30f,
     -0.17f,
     0.15f,
     0.28f,
     0.175f,
     kRoadColumnTilt},
    {"CRF",
     BodyStyle::StudentFormula,
     1.55f,
     -1.35f,
     1.42f,
     1.18f,
     0.30f,
     {0.80f, 0.62f, 0.26f, 0.18f},
     {-0.80f, 0.60f, 0.26f, 0.18f},
     0.0f,
     -0.05f,
     -0.18f,
     0.40f,
     0.18f,
     0.130f,
     kFormulaColumnTilt},
    {"OCO",
     BodyStyle::Coupe,
     2.10f,
     -2.08f,
     1.73f,
     1.33f,
     0.47f,
     {1.25f, 0.735f, 0.305f, 0.205f},
     {-1.25f, 0.735f, 0.305f, 0.205f},
     -0.37f,
     -0.30f,
     -0.17f,
     0.15f,
     0.31f,
     0.180f,
     kRoadColumnTilt},
    {"DUR",
     BodyStyle::RallyBuggy,
     2.075f,
     -2.025f,
     1.95f,
     1.70f,
     0.70f,
     {1.375f, 0.85f, 0.39f, 0.25f},
     {-1.375f, 0.85f, 0.39f, 0.25f},
     -0.35f,
     -0.05f,
     -0.18f,
     0.40f,
     0.28f,
     0.175f,
     kRacingColumnTilt},
    {"OGT",
     BodyStyle::GtRacer,
     2.20f,
     -2.15f,
     1.92f,
     1.25f,
     0.40f,
     {1.25f, 0.82f, 0.33f, 0.28f},
     {-1.25f, 0.81f, 0.33f, 0.31f},
     -0.33f,
     -0.40f,
     -0.16f,
     0.05f,
     0.30f,
     0.165f,
     kRacingColumnTilt},
    {"FGT",
     BodyStyle::MidEngineGt,
     2.33f,
     -2.07f,
     1.96f,
     1.16f,
     0.42f,
     {1.31f, 0.83f, 0.325f, 0.245f},
     {-1.31f, 0.81f, 0.34f, 0.305f},
     -0.36f,
     0.35f,
     -0.20f,
     0.78f,
     0.24f,
     0.175f,
     kRoadColumnTilt},
    {"FGR",
     BodyStyle::MidEngineRacer,
     2.41f,
     -2.19f,
     2.02f,
     1.13f,
     0.38f,
     {1.31f, 0.85f, 0.34f, 0.30f},
     {-1.31f, 0.83f, 0.35f, 0.33f},
     -0.34f,
     0.30f,
     -0.19f,
     0.72f,
     0.24f,
     0.160f,
     kRacingColumnTilt},
    {"ARW",
     BodyStyle::Formula,
     2.20f,
     -2.00f,
     1.75f,
     0.95f,
     0.28f,
     {1.30f, 0.75f, 0.28f, 0.20f},
     {-1.30f, 0.73f, 0.295f, 0.25f},
     0.0f,
     0.05f,
     -0.18f,
     0.55f,
     0.15f,
     0.130f,
     kFormulaColumnTilt},
    {"TFO",
     BodyStyle::Formula,
     2.55f,
     -2.40f,
     1.85f,
     0.98f,
     0.28f,
     {1.50f, 0.775f, 0.31f, 0.27f},
     {-1.50f, 0.75f, 0.32f, 0.34f},
     0.0f,
     0.20f,
     -0.19f,
     0.75f,
     0.14f,
     0.130f,
     kFormulaColumnTilt},
    {"VV8",
     BodyStyle::OpenWheelV8,
     2.55f,
     -2.25f,
     1.80f,
     0.95f,
     0.27f,
     {1.55f, 0.73f, 0.33f, 0.27f},
     {-1.55f, 0.71f, 0.33f, 0.34f},
     0.0f,
     0.25f,
     -0.19f,
     0.80f,
     0.13f,
     0.130f,
     kFormulaColumnTilt},
}};

// The design of a body model code; null when there is none.
inline const CarBodyDesign* FindCarBodyDesign(std::string_view code) {
    for (const CarBodyDesign& design : kCarBodyDesigns) {
        if (code == design.code) return &design;
    }
    return nullptr;
}

} // namespace qv::datagen
