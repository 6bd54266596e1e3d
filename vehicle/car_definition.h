// Car definitions: what a car model is made of, as stored.
//
// A definition holds the flags, class and drive layout, the engine, the setups
// and colour configurations the car comes with, body configurations, mass
// points, dashboard data, wing limits, gears, lights, the body's points and
// links, the wheels and axles, the car's rim model, a wheel-part table and the
// aerodynamic surfaces. The definitions of the 20 catalogue cars are data
// blocks inside the program (data-file images, version 251, zero magic), which
// the car loader reads into a `CarDefinition` and then into the car.
// docs/car-definitions.md gives the stream byte by byte.
//
// The reader trusts nothing: a definition whose counts do not fit, whose
// indices point outside what they index, whose floats are not finite or whose
// engine cannot run is refused whole.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"
#include "core/float_math.h"
#include "core/float_pair_table.h"
#include "gfx/colour_config.h"
#include "gfx/object_model.h"
#include "vehicle/car_setup.h"
#include "vehicle/engine_model.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

struct DataFile;

inline constexpr int32_t kCarDefinitionVersion = 251;
inline constexpr int32_t kMaxCarConfigurations = 16;
inline constexpr int32_t kCarDashboardDataSize = 144;
inline constexpr int32_t kMaxCarWheels = 4;
inline constexpr int32_t kCarLightCount = 8;
inline constexpr int32_t kAeroSurfaceCount = 4;

// Definition flag bits (CarObject::flags).
enum CarFlag : uint32_t {
    CARFLAG_CLOSED_BODY = 0x1,
    CARFLAG_NO_SEAT_SIDE = 0x2,
    CARFLAG_SPARE_WHEEL = 0x4,
    CARFLAG_SPARE_WHEEL_DRAWN = 0x8,
    CARFLAG_REAR_TAKES_FRONT_TYRES = 0x10,
    CARFLAG_TYRE_MODEL_0x20 = 0x20,
    CARFLAG_ENGINE_TURNED = 0x40,
    CARFLAG_SPIN_POSITIVE = 0x80,
    CARFLAG_FIVE_SEATS = 0x100,
    CARFLAG_SECOND_SEAT = 0x400,
    CARFLAG_WINGS_THROUGH_WHEELS = 0x2000,
    CARFLAG_FRONT_WHEEL_OFFSET = 0x4000,
    CARFLAG_NO_FRONT_ANTIROLL = 0x8000,
    CARFLAG_NO_REAR_ANTIROLL = 0x10000,
    CARFLAG_DASH_LIGHT_1 = 0x40000,
    CARFLAG_FUEL_CAPACITY = 0x80000,
    CARFLAG_ONE_DAMPER_VALUE = 0x100000,
    CARFLAG_NO_REAR_DIFF_SETTING = 0x200000,
    CARFLAG_ONE_LOCKING_VALUE = 0x400000,
    CARFLAG_OPEN_ROOF_DRAG = 0x800000,
    CARFLAG_PIT_LIMITER = 0x40000000,
    CARFLAG_FLAGS2 = 0x80000000,
};

enum CarFlag2 : uint32_t {
    CARFLAG2_ABS = 0x1,
    CARFLAG2_LIGHTS_CONVERTED = 0x1000000,
};

// A body point (20 bytes stored): a 16.16 position in car axes, its strength,
// flags (bit 0: marked by a link) and type (1, 2, 3: the suspension points).
struct BodyPointRecord {
    FixedVec3 position;
    float strength = 0;
    int16_t flags = 0;
    uint8_t type = 0;
    uint8_t spare = 0;

    void Read(DataFile& stream);
    void Write(DataFile& stream) const;
};

// A link between two body points: a rod whose mass per metre is its
// stiffness. A negative end is an end code, not a point; equal ends make a
// cross member. Stored: two 16-bit ends, a float and 32-bit flags (bit 1: the
// float is the strength, else the stiffness).
struct BodyPointLink {
    int16_t first = 0;
    int16_t second = 0;
    float stiffness = 0; // 0.5..40, kg/m
    float strength = 0;
    float mass = 0; // written by the mass properties' first pass
    int32_t flags = 0;

    static constexpr int32_t kValueIsStrength = 2;

    void Read(DataFile& stream);
    void Write(DataFile& stream) const;
    // Below 0.5 or not a number gives 0.5; above 40 gives 40.
    void SetStiffness(float value);
};

struct CarConfigurationName {
    std::array<char, 12> name{};
    int32_t value = 0;
};

// An axle as the definition gives it; axle 0 rear, 1 front.
struct CarAxleDefinition {
    float tyreWidth = 0;   // m
    float tyreProfile = 0; // sidewall height as a share of the width
    float rimRadius = 0;   // m
    float rimWidth = 0;    // m
    uint8_t suspensionType = 0;
    // The wheel model's description: tyre bytes 1..3 (lip width, lip groove,
    // bead style) and, after the caster, tyre bytes 4 and 5 (well depth, rim
    // shade), disc size and disc offset.
    std::array<uint8_t, 3> tyreBytes{};
    float travelReference = 0;
    float caster = 0; // radians
    std::array<uint8_t, 4> wheelBytes{};
    float kingpinInclination = 0; // radians
    float uprightAngle = 0;       // radians
    float hubOffset = 0;
    float trackWidth = 0;
    float unused = 0;
    float lowerArmLength = 0;
    float upperArmLength = 0;
    float uprightHalfLength = 0;
};

struct CarPartEntry {
    std::array<int32_t, 4> values{}; // the first two are wheel indices
};

// The car's wheel-part table.
struct CarPartTable {
    FloatPairTable pairs;
    ModelNameTable names;
    std::array<uint8_t, 4> header{}; // header[0] is the entry count
    std::vector<CarPartEntry> entries;

    void Clear();
    // False (the stream failed) for a table that does not fit.
    bool Read(DataFile& stream, int32_t version);
    void Write(DataFile& stream) const;
};

struct AeroSurfaceDefinition {
    float baseLift = 0;
    float baseDrag = 0;
    float sideDrag = 0;
};

struct CarDefinition {
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int32_t vehicleClass = 0;
    int32_t gearboxType = 1;
    uint8_t driveAxles = 0;
    std::array<uint8_t, 3> driveSpare{};
    int32_t driveUnused = 0;
    EngineModel engine; // as stored: its turbo inertia factor may be 0 (the class's)
    std::vector<NamedSetup> setups;
    std::vector<ColourConfig> colours;
    int32_t configurationUnused = 0;
    std::vector<CarConfigurationName> configurations;
    FloatVec3 enginePosition;
    FloatVec3 seatOffset;
    FloatVec3 secondSeatOffset; // stored only with CARFLAG_SECOND_SEAT
    FloatVec3 tankPoint;
    FloatVec3 pointMassPosition;
    float pointMass = 0;
    FloatVec3 spareWheelPosition;
    float dentSize = 0; // the dent reference size, m
    float steeringWheelTurn = 0;
    std::array<float, 2> drawingValues{};
    float frontWheelOffsetY = 0; // stored only with CARFLAG_FRONT_WHEEL_OFFSET
    float fuelCapacity = 0;      // stored only with CARFLAG_FUEL_CAPACITY
    std::array<float, 3> shiftTimes{};
    int32_t hasTractionControl = 0;
    std::array<int32_t, 2> tractionUnused{};
    uint8_t dashboardType = 0;
    std::array<uint8_t, 2> dashboardSpare{};
    std::vector<uint8_t> dashboardData; // at most 144 bytes
    std::array<int32_t, 2> unused16{};
    std::array<char, 4> fileCode{};
    // Rear min, max, offset, spare, front min, max, offset, spare (degrees).
    std::array<uint8_t, 8> wings{};
    int32_t gearCount = 0;
    float gearboxValue = 0; // reverse ratio = minus this
    std::array<char, 8> animationCode{};
    std::array<RgbColour, kCarLightCount> lights{};
    std::array<char, 4> modelCode{};
    std::vector<BodyPointRecord> points;
    std::vector<BodyPointLink> links;
    std::vector<FloatVec3> wheelMounts;
    std::array<CarAxleDefinition, 2> axles{};
    std::array<uint8_t, 4> modelBytes{}; // the last is the rim style
    ObjectModel rimModel;
    CarPartTable partTable;
    std::array<AeroSurfaceDefinition, kAeroSurfaceCount> aero{};

    // Reads the definition after the data-file header. False, the stream
    // failed and this record unusable, for a damaged definition. With
    // `headerOnly` the read stops after the wing limits.
    bool Read(DataFile& stream, int32_t version, bool headerOnly = false);
    // Writes the newest form.
    void Write(DataFile& stream) const;
};

} // namespace qv
