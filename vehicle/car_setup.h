// A car setup: everything a driver tunes in the garage, and its files.
//
// The record is 120 bytes and is compared, copied and sent whole, so its byte
// offsets are fixed. Car definitions carry named setups; the garage saves
// setups as data\setups\<car>_<name>.set (magic "KXSETT", version 251), the
// player's choice carries one over the network and into replays and grids, and
// `CarObject::ApplySetup` turns one into the car's physical values. Every value
// read is clamped into its range, so no range error reaches the car.
// docs/car-definitions.md gives the stored form.
#pragma once

#include "vehicle/tyre_grip_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

struct DataFile;
struct Screen;

inline constexpr const char* kSetupFileMagic = "KXSETT";
inline constexpr int32_t kSetupFileVersion = 251;
// Older setup files are refused.
inline constexpr int32_t kOldestSetupFileVersion = 248;
// The current format byte of a stored setup.
inline constexpr int32_t kSetupFormat = 2;
// Bytes of a stored setup after the data-file header (a .set file is 8 more).
inline constexpr size_t kStoredSetupSize = 124;
inline constexpr size_t kSetupNameSize = 16;

enum SetupFlag : uint8_t {
    SETUP_SYMMETRIC = 0x1, // the right-hand camber and pressure follow the left
    SETUP_TC_OFF = 0x2,    // traction control switched off
    SETUP_ABS_ON = 0x4,    // anti-lock brakes on
    SETUP_CURRENT_FORMAT = 0x80,
};

enum DiffType : uint8_t {
    DIFF_OPEN = 0,
    DIFF_LOCKED = 1,
    DIFF_VISCOUS = 2,
    DIFF_CLUTCH_PACK = 3,
};

// One axle's part of the setup (40 bytes); axle 0 rear, axle 1 front.
struct CarSetupAxle {
    float rideHeight = 0; // ride height reduction, m
    float spring = 0;     // N/m
    float bump = 0;       // N s/m
    float rebound = 0;    // N s/m
    float antiRoll = 0;   // N/m
    float spare = 0;      // stored as 0
    uint8_t toe = 9;      // (v - 9) tenths of a degree toe-in, 0..18
    uint8_t caster = 0;   // tenths of a degree, 0..240
    uint8_t tyreType = 0; // TyreType (vehicle/tyre_grip_table.h)
    uint8_t reserved27 = 0;
    uint8_t camberLeft = 45; // (v - 45) tenths of a degree, 0..90
    uint8_t camberRight = 45;
    uint8_t reserved30 = 0;
    uint8_t preload = 0;       // clutch-pack preload, tens of N m, 0..80
    uint8_t diffType = 0;      // DiffType
    uint8_t viscousTorque = 1; // N m s/rad, 1..20
    uint8_t lockPower = 10;    // clutch-pack locking under power, percent 10..80
    uint8_t lockCoast = 10;    // on the coast
    uint16_t pressureLeft = 0; // kPa
    uint16_t pressureRight = 0;
};

struct CarSetup {
    uint8_t flags = SETUP_CURRENT_FORMAT; // SetupFlag
    uint8_t reserved1 = 0;                // saved and compared, not used
    uint8_t massPosition = 50;            // added mass position, percent towards the front
    uint8_t tyreMaker = 0;                // 0..6
    float maxBrakeTorque = 0;             // per wheel, N m
    uint8_t rearWing = 0;                 // degrees 0..30
    uint8_t frontWing = 0;
    uint8_t addedMass = 0;   // kg 0..200
    uint8_t restriction = 0; // intake restriction, percent 0..50
    uint8_t maxLock = 9;     // degrees 9..45
    uint8_t parallelSteer = 0;
    uint8_t brakeBalance = 50; // front share, percent 5..95
    uint8_t engineBrakeReduction = 0;
    uint8_t centreDiffType = 0; // 0 open, 1 viscous
    uint8_t centreViscousTorque = 1;
    uint8_t reserved18 = 0;
    uint8_t frontTorqueSplit = 50; // percent 5..95
    // First to seventh gear and the final drive: ratio = 0.5 + v × 7 / 65534.
    std::array<uint16_t, 7> gearRatio{};
    uint16_t finalDrive = 0;
    uint8_t passengers = 0;    // four two-bit fields, one per passenger place
    uint8_t configuration = 0; // body configuration, 0..16
    uint8_t tcSlip = 20;       // traction control slip, tenths of a percent, 20..100
    uint8_t tcMinSpeed = 5;    // m/s 5..20
    std::array<CarSetupAxle, 2> axle{};

    // Every value forced into its range; a symmetric setup copies left to right.
    void Clamp();
    void MirrorLeftToRight();
    // Axles (0..2) whose tyres are hybrid or knobbly.
    int32_t CountRallycrossTyreAxles() const;

    // The stored form (docs/car-definitions.md) at the stream's position.
    // Reading takes the stream's version; it refuses (false, the setup
    // unchanged) a format byte above 2 or a stream that runs out, and clamps.
    bool Read(DataFile& stream, int32_t version);
    void Write(DataFile& stream) const;

    // data\setups files. LoadFile refuses files older than version 248 with the
    // load-failure line; both report open and create failures through the
    // data-file layer. A failed load leaves the setup unchanged.
    bool LoadFile(const char* path, Screen* screen);
    bool SaveFile(const char* path, Screen* screen) const;
};

static_assert(sizeof(CarSetupAxle) == 40);
static_assert(sizeof(CarSetup) == 120);
static_assert(offsetof(CarSetup, gearRatio) == 20 && offsetof(CarSetup, finalDrive) == 34 &&
              offsetof(CarSetup, passengers) == 36 && offsetof(CarSetup, axle) == 40);
static_assert(offsetof(CarSetupAxle, toe) == 24 && offsetof(CarSetupAxle, pressureLeft) == 36);

// data\setups\<car>_<name>.set for a setup name from outside; empty when the
// name is not a plain file name (the central name check).
std::string SetupFilePath(const char* carCode, const char* setupName);

// 1 when any of the 120 bytes differ.
bool SetupsDiffer(const CarSetup& a, const CarSetup& b);

// A gear or final-drive word as a ratio, 0.5..7.5.
float GearRatioFromWord(uint16_t word);

// A setup as a car definition lists it: a name and the setup.
struct NamedSetup {
    std::array<char, kSetupNameSize> name{};
    CarSetup setup;
};

// The 16-character name, then the stored setup.
bool ReadDefinitionSetup(NamedSetup& record, DataFile& stream, int32_t version);
void WriteDefinitionSetup(const NamedSetup& record, DataFile& stream);

} // namespace qv
