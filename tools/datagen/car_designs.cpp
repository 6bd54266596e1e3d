/*
 * Holds the design figures of twenty cars as one compile-time table, a row per car, and hands it
 * out by reference. Four small builders expand the few values that differ between axles into a
 * complete axle set-up, so a row passes two builder results, rear axle first, among its plain
 * numbers. The builders are constexpr because the table is, and nothing here is computed or
 * changed at run time. Rows are filled by position, so the order of values must follow the
 * struct's field order. The steering wheel's turn is kept outside the table, since it depends on
 * the vehicle class alone.
 */
#include "tools/datagen/car_designs.h"

#include "race/vehicle_class_table.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"

namespace qv::datagen {

namespace {

// Axle set-ups by kind: {suspension, Hz, damping, anti-roll share, rim radius,
// rim width, tyre, kPa, camber, toe, differential}.
constexpr AxleSetupDesign RoadFront(float rim, uint8_t tyre, uint16_t kPa, uint8_t diff) {
    // Rim width, damping and spring frequency are the same for each road front axle; the row
    // chooses the rim radius, tyre, pressure and differential. Spring stiffness per kilogram
    // carried goes with the square of the frequency, so the rear's 1.7 Hz against 1.5 Hz here
    // means about 1.28 times the stiffness for the same load.
    return {SUSPENSION_STRUT, 1.5f, 0.35f, 0.5f, rim, 0.15f, tyre, kPa, 40, 9, diff};
}
// Takes the same parameters as RoadFront and returns the same type, so swapping the two calls in a
// row still compiles; only their position tells rear from front.
constexpr AxleSetupDesign RoadRear(float rim, uint8_t tyre, uint16_t kPa, uint8_t diff) {
    // Differs from the front in more than the suspension kind: a lower anti-roll share (0.3
    // against 0.5), a higher frequency, and camber and toe values of 42 and 10 against 40 and 9.
    return {SUSPENSION_TRAILING_ARM, 1.7f, 0.35f, 0.3f, rim, 0.15f, tyre, kPa, 42, 10, diff};
}
// Unlike the road builders, this one leaves frequency, rim width and camber to the row.
// Neighbouring parameters share types, so swapped rim and rimWidth, or camber and diff, compile
// without an error. Arguments are also converted to a byte before the braces see them: a camber of
// 300 would arrive as 44.
constexpr AxleSetupDesign Racing(float hz, float rim, float rimWidth, uint8_t tyre, uint16_t kPa,
                                 uint8_t camber, uint8_t diff) {
    // Damping, anti-roll share and toe stay fixed. Each row using this builder gives both axles
    // the same frequency, from 1.9 Hz (OCO) to 4.5 Hz (VV8). It does not imply slicks: TCU passes
    // a road tyre.
    return {SUSPENSION_DOUBLE_WISHBONE, hz, 0.4f, 0.6f, rim, rimWidth, tyre, kPa, camber, 9, diff};
}
// A buggy's anti-roll share is 0.2 unless its centre of mass sits high over a
// narrow track: the Dune Buggy's 0.6 keeps its roll per g of cornering near
// the other buggies' (at 0.2 it rolled twice as far and went over when
// sliding into a bend).
constexpr AxleSetupDesign Buggy(float hz, float rim, uint8_t tyre, uint16_t kPa, uint8_t diff,
                                float antiRollShare = 0.2f) {
    // Both axles of a buggy come from here, with the same 0.18 rim width and camber of 45. The
    // default share applies unless a row passes a sixth argument; DUB passes 0.6 for its rear and
    // its front, and giving it to one axle only would leave the other at 0.2.
    return {SUSPENSION_DOUBLE_WISHBONE, hz, 0.3f, antiRollShare, rim, 0.18f, tyre, kPa, 45, 9, diff};
}

// Rows using this for both wings also have zero downforce and zero aero front share. A zero first
// value alone does not mean no wing: OGT's front wing is {0, 10, 5}. In the rows with wings the
// third value lies between the first two.
constexpr std::array<uint8_t, 3> kNoWing = {0, 0, 0};
// Both flags are set together, so a five-seat car also carries the second-seat bit.
constexpr uint32_t kFiveSeats = CARFLAG_FIVE_SEATS | CARFLAG_SECOND_SEAT;
// Zero sets no seat bits at all; the formula, FSAE and open-wheel V8 rows use it too.
constexpr uint32_t kTwoSeats = 0;

// clang-format off
// code, class, drive, abs, tc, limiter, seats,
// body mass, front %, cog height, fuel,
// engine y, height, turned, tank y, height, frame share,
// rear axle, front axle,
// gears, first, top, top speed,
// body lift, underbody lift, downforce at 200, aero front %, rear wing, front wing,
// brake share, balance, lock, dent size
constexpr std::array<CarDesign, kCarCount> kCarDesigns = {{
    {"MHA", VCLASS_SALOON, DRIVE_FRONT, false, false, false, kFiveSeats,
     930, 62, 0.52f, 45,
     1.35f, 0.45f, true, -1.2f, 0.35f, 0.3f,
     RoadRear(0.165f, TYRE_ROAD_NORMAL, 220, DIFF_OPEN), RoadFront(0.165f, TYRE_ROAD_NORMAL, 230, DIFF_OPEN),
     5, 3.5f, 0.9f, 170,
     0.06f, 0, 0, 0, kNoWing, kNoWing,
     0.7f, 68, 35, 0.35f},
    {"MHR", VCLASS_SALOON, DRIVE_FRONT, true, false, false, kFiveSeats,
     960, 61, 0.51f, 45,
     1.35f, 0.45f, true, -1.2f, 0.35f, 0.3f,
     RoadRear(0.19f, TYRE_ROAD_NORMAL, 220, DIFF_OPEN), RoadFront(0.19f, TYRE_ROAD_NORMAL, 230, DIFF_CLUTCH_PACK),
     5, 3.3f, 0.85f, 195,
     0.04f, 0, 0, 0, kNoWing, kNoWing,
     0.75f, 68, 35, 0.35f},
    {"TA2", VCLASS_TOURING_CAR, DRIVE_FRONT, true, false, false, kFiveSeats,
     1250, 57, 0.50f, 60,
     1.45f, 0.5f, true, -1.4f, 0.35f, 0.3f,
     RoadRear(0.19f, TYRE_ROAD_NORMAL, 230, DIFF_OPEN), RoadFront(0.19f, TYRE_ROAD_NORMAL, 240, DIFF_OPEN),
     5, 3.4f, 0.8f, 200,
     0.05f, 0, 0, 0, kNoWing, kNoWing,
     0.75f, 66, 33, 0.35f},
    {"TAT", VCLASS_TOURING_CAR, DRIVE_FRONT, true, true, false, kFiveSeats,
     1290, 59, 0.50f, 60,
     1.45f, 0.5f, true, -1.4f, 0.35f, 0.3f,
     RoadRear(0.19f, TYRE_ROAD_SUPER, 230, DIFF_OPEN), RoadFront(0.19f, TYRE_ROAD_SUPER, 240, DIFF_CLUTCH_PACK),
     6, 3.3f, 0.75f, 235,
     0.02f, 0, 0, 0, kNoWing, kNoWing,
     0.8f, 66, 33, 0.35f},
    {"TA6", VCLASS_TOURING_CAR, DRIVE_REAR, true, true, false, kFiveSeats,
     1340, 55, 0.51f, 65,
     1.25f, 0.52f, false, -1.45f, 0.35f, 0.3f,
     RoadRear(0.19f, TYRE_ROAD_SUPER, 230, DIFF_CLUTCH_PACK), RoadFront(0.19f, TYRE_ROAD_SUPER, 230, DIFF_OPEN),
     6, 3.6f, 0.8f, 230,
     0.03f, 0, 0, 0, kNoWing, kNoWing,
     0.8f, 64, 33, 0.35f},
    {"ORO", VCLASS_TOURING_CAR, DRIVE_REAR, true, false, false, kTwoSeats,
     1000, 51, 0.45f, 45,
     1.0f, 0.42f, false, -1.3f, 0.3f, 0.3f,
     RoadRear(0.19f, TYRE_ROAD_SUPER, 210, DIFF_VISCOUS), RoadFront(0.19f, TYRE_ROAD_SUPER, 210, DIFF_OPEN),
     5, 3.2f, 0.8f, 200,
     0.08f, 0, 0, 0, kNoWing, kNoWing,
     0.8f, 60, 35, 0.35f},
    // Its centre of mass sits as low over its narrow track as the other
    // buggies' over theirs: at 0.55 m it went over sliding on loose ground.
    {"DUB", VCLASS_BUGGY, DRIVE_REAR, false, false, false, kTwoSeats,
     650, 40, 0.48f, 40,
     -1.3f, 0.6f, false, 0.9f, 0.55f, 0.35f,
     Buggy(1.3f, 0.19f, TYRE_KNOBBLY, 150, DIFF_OPEN, 0.6f), Buggy(1.2f, 0.19f, TYRE_KNOBBLY, 140, DIFF_OPEN, 0.6f),
     4, 3.8f, 1.0f, 145,
     0.05f, 0, 0, 0, kNoWing, kNoWing,
     0.7f, 60, 35, 0.3f},
    {"CRF", VCLASS_FSAE, DRIVE_REAR, false, false, false, kTwoSeats,
     230, 43, 0.29f, 7,
     -0.45f, 0.3f, false, -0.2f, 0.25f, 0.3f,
     Racing(3.0f, 0.127f, 0.18f, TYRE_SLICK_R3, 120, 40, DIFF_CLUTCH_PACK),
     Racing(3.0f, 0.127f, 0.18f, TYRE_SLICK_R3, 120, 40, DIFF_OPEN),
     5, 2.8f, 1.3f, 150,
     0.05f, -0.05f, 800, 38, {5, 25, 15}, {5, 25, 12},
     0.8f, 55, 30, 0.2f},
    // Double wishbones at both ends, as a GT car has: on a road strut its
    // outer front wheel leaned about 11 degrees out at the limit and held 1.04 g.
    {"OCO", VCLASS_GT, DRIVE_REAR, true, true, false, kTwoSeats,
     1230, 40, 0.47f, 65,
     -1.55f, 0.45f, false, 0.9f, 0.3f, 0.3f,
     Racing(1.9f, 0.203f, 0.2f, TYRE_SLICK_R4, 220, 42, DIFF_CLUTCH_PACK),
     Racing(1.9f, 0.203f, 0.2f, TYRE_SLICK_R4, 220, 42, DIFF_OPEN),
     6, 3.4f, 0.78f, 255,
     0.03f, 0, 0, 0, kNoWing, kNoWing,
     0.8f, 62, 32, 0.35f},
    {"DUR", VCLASS_BUGGY, DRIVE_REAR, false, false, false, kTwoSeats,
     880, 45, 0.58f, 50,
     -0.55f, 0.6f, false, -1.2f, 0.5f, 0.35f,
     Buggy(1.5f, 0.19f, TYRE_HYBRID, 170, DIFF_CLUTCH_PACK), Buggy(1.5f, 0.19f, TYRE_HYBRID, 170, DIFF_OPEN),
     5, 3.2f, 0.95f, 180,
     0.04f, 0, 0, 0, kNoWing, kNoWing,
     0.75f, 58, 35, 0.3f},
    {"DU4", VCLASS_BUGGY, DRIVE_BOTH, false, true, false, kTwoSeats,
     980, 47, 0.58f, 60,
     -0.55f, 0.6f, false, -1.2f, 0.5f, 0.35f,
     Buggy(1.5f, 0.19f, TYRE_HYBRID, 170, DIFF_CLUTCH_PACK), Buggy(1.5f, 0.19f, TYRE_HYBRID, 170, DIFF_VISCOUS),
     5, 3.2f, 0.95f, 190,
     0.04f, 0, 0, 0, kNoWing, kNoWing,
     0.75f, 58, 35, 0.3f},
    {"TCU", VCLASS_TOURING_CAR, DRIVE_FRONT, false, false, true, kTwoSeats,
     1060, 56, 0.46f, 80,
     1.45f, 0.45f, true, -1.4f, 0.3f, 0.3f,
     Racing(2.4f, 0.19f, 0.2f, TYRE_ROAD_SUPER, 220, 40, DIFF_OPEN),
     Racing(2.4f, 0.19f, 0.2f, TYRE_ROAD_SUPER, 220, 38, DIFF_CLUTCH_PACK),
     6, 3.0f, 0.9f, 215,
     0.02f, 0, 0, 0, kNoWing, kNoWing,
     0.85f, 64, 30, 0.3f},
    {"OGT", VCLASS_GT, DRIVE_REAR, true, true, true, kTwoSeats,
     1150, 50, 0.40f, 100,
     0.9f, 0.38f, false, -1.0f, 0.3f, 0.3f,
     Racing(2.8f, 0.229f, 0.28f, TYRE_SLICK_R3, 180, 38, DIFF_CLUTCH_PACK),
     Racing(2.8f, 0.229f, 0.25f, TYRE_SLICK_R3, 180, 36, DIFF_OPEN),
     6, 3.0f, 0.85f, 285,
     0.02f, -0.1f, 1500, 44, {2, 14, 8}, {0, 10, 5},
     0.85f, 60, 26, 0.3f},
    {"FGT", VCLASS_GT, DRIVE_REAR, true, true, true, kTwoSeats,
     1350, 43, 0.42f, 80,
     -0.7f, 0.4f, false, 0.85f, 0.3f, 0.3f,
     Racing(2.0f, 0.241f, 0.28f, TYRE_SLICK_R4, 170, 42, DIFF_CLUTCH_PACK),
     Racing(2.0f, 0.229f, 0.23f, TYRE_SLICK_R4, 180, 41, DIFF_OPEN),
     6, 3.0f, 0.75f, 320,
     0.02f, 0, 0, 0, kNoWing, kNoWing,
     0.85f, 62, 30, 0.35f},
    {"FGR", VCLASS_GT, DRIVE_REAR, true, true, true, kTwoSeats,
     1250, 44, 0.38f, 100,
     -0.7f, 0.36f, false, 0.8f, 0.25f, 0.3f,
     Racing(3.0f, 0.241f, 0.31f, TYRE_SLICK_R2, 170, 36, DIFF_CLUTCH_PACK),
     Racing(3.0f, 0.229f, 0.28f, TYRE_SLICK_R2, 170, 35, DIFF_OPEN),
     7, 3.0f, 0.8f, 325,
     0.02f, -0.15f, 2500, 40, {2, 16, 9}, {0, 10, 5},
     0.85f, 58, 24, 0.3f},
    {"AF6", VCLASS_FORMULA, DRIVE_REAR, false, false, true, kTwoSeats,
     500, 41, 0.28f, 40,
     -0.75f, 0.28f, false, -0.1f, 0.22f, 0.3f,
     Racing(3.0f, 0.165f, 0.24f, TYRE_SLICK_R3, 150, 40, DIFF_CLUTCH_PACK),
     Racing(3.0f, 0.165f, 0.19f, TYRE_SLICK_R3, 150, 40, DIFF_OPEN),
     5, 3.0f, 1.0f, 215,
     0.02f, -0.05f, 1500, 36, {4, 20, 10}, {4, 20, 10},
     0.85f, 56, 20, 0.2f},
    {"AF8", VCLASS_FORMULA, DRIVE_REAR, false, false, true, kTwoSeats,
     520, 41, 0.28f, 40,
     -0.75f, 0.28f, false, -0.1f, 0.22f, 0.3f,
     Racing(3.2f, 0.165f, 0.24f, TYRE_SLICK_R3, 150, 40, DIFF_CLUTCH_PACK),
     Racing(3.2f, 0.165f, 0.19f, TYRE_SLICK_R3, 150, 40, DIFF_OPEN),
     5, 3.0f, 1.0f, 235,
     0.02f, -0.08f, 2200, 36, {4, 22, 11}, {4, 22, 11},
     0.85f, 56, 20, 0.2f},
    {"AF2", VCLASS_FORMULA, DRIVE_REAR, false, false, true, kTwoSeats,
     540, 41, 0.28f, 45,
     -0.75f, 0.28f, false, -0.1f, 0.22f, 0.3f,
     Racing(3.4f, 0.165f, 0.24f, TYRE_SLICK_R2, 140, 38, DIFF_CLUTCH_PACK),
     Racing(3.4f, 0.165f, 0.19f, TYRE_SLICK_R2, 140, 38, DIFF_OPEN),
     6, 3.0f, 1.0f, 250,
     0.02f, -0.1f, 3000, 36, {4, 24, 12}, {4, 24, 12},
     0.85f, 56, 20, 0.2f},
    {"TFO", VCLASS_FORMULA, DRIVE_REAR, false, false, true, kTwoSeats,
     600, 41, 0.28f, 60,
     -0.85f, 0.28f, false, -0.05f, 0.22f, 0.3f,
     Racing(4.0f, 0.165f, 0.3f, TYRE_SLICK_R1, 140, 36, DIFF_CLUTCH_PACK),
     Racing(4.0f, 0.165f, 0.24f, TYRE_SLICK_R1, 140, 36, DIFF_OPEN),
     6, 2.8f, 0.95f, 285,
     0.02f, -0.2f, 4000, 37, {4, 26, 14}, {4, 26, 13},
     0.85f, 56, 18, 0.2f},
    {"VV8", VCLASS_OPEN_WHEEL_V8, DRIVE_REAR, false, false, true, kTwoSeats,
     530, 43, 0.265f, 100,
     -0.95f, 0.27f, false, -0.05f, 0.22f, 0.3f,
     Racing(4.5f, 0.165f, 0.3f, TYRE_SLICK_R1, 140, 35, DIFF_CLUTCH_PACK),
     Racing(4.5f, 0.165f, 0.24f, TYRE_SLICK_R1, 140, 35, DIFF_OPEN),
     7, 2.6f, 1.0f, 315,
     0.02f, -0.4f, 8000, 38, {6, 30, 16}, {6, 30, 15},
     0.85f, 56, 18, 0.2f},
}};
// clang-format on

} // namespace

// The returned reference stays valid for the whole run, so callers need no copy. One row too many
// fails to compile, but one too few leaves a default-filled last row. A new code also needs an
// entry in the dashboard table, because LayDashboard leaves type 0 and an empty block for a code
// it cannot find.
const std::array<CarDesign, kCarCount>& CarDesigns() {
    // Shares are written in two ways within a row: MHA's front share is 62, in per cent, while its
    // brake share is 0.7, a fraction. An undriven axle still names a differential, which is
    // DIFF_OPEN in each two-wheel-drive row.
    return kCarDesigns;
}

// The class decides, not the axle set-up: TCU has racing axles but is a touring car, so it gets
// 7.85.
float SteeringWheelTurn(int32_t vehicleClass) {
    // Buggies and GT cars fall to 4.7 with the single-seaters, as would any class added later.
    // This grouping is narrower than the road test in LayDashboard, which counts buggies and GT
    // cars as road cars.
    return vehicleClass == VCLASS_SALOON || vehicleClass == VCLASS_TOURING_CAR ? 7.85f : 4.7f;
}

} // namespace qv::datagen
