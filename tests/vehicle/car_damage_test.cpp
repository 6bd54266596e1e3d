// A car's condition carried to another machine in the damage record, and
// the dents that push its contact points and wheels in.
#include "vehicle/car_object.h"

#include "tests/support/test_cars.h"
#include "vehicle/body_maths.h"
#include "vehicle/physics_object_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv {
namespace {

// The tyres' temperature, wear and dirt levels worked out from their heat and tread.
void TakeLevels(CarObject& car) {
    for (CarWheel& wheel : car.wheels) wheel.UpdateTyreThermal(car.axles[wheel.axleIndex], 0, 1, car.isRemote);
}

// Sets every tread segment's band to a temperature (K) and thickness.
void SetBand(CarObject& car, CarWheel& wheel, int b, float T, float thickness) {
    const CarAxle& axle = car.axles[wheel.axleIndex];
    for (TyreSegment& segment : wheel.segments) {
        segment.thickness[b] = thickness;
        segment.bulkHeat[b] = thickness * axle.bandArea * kRubberDensity * kRubberHeat * T;
    }
}

TEST(CarDamage, ARecordFromOneCarGivesAnotherTheSameCondition) {
    auto a = test::LoadTestCar("FGR");
    auto b = test::LoadTestCar("FGR");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    b->isRemote = 1;
    for (CarWheel& wheel : b->wheels) wheel.InitTyreState(b->axles[wheel.axleIndex], 1);
    ASSERT_GE(a->wheels.size(), 4u);

    a->engine.condition = 0.6f;
    a->engine.clutchHeat = 0.25f;
    a->fuel = a->fuelCapacity * 0.4f;
    const float R = a->axles[0].tyreRadius;
    // Wheel 0: a bent spring and lower arm, toe pushed out; hot, worn and dirty.
    CarWheel& w0 = a->wheels[0];
    w0.condition = {CONDITION_DAMAGED, CONDITION_SOUND, CONDITION_DAMAGED, CONDITION_DAMAGED};
    w0.travelDamage = 0.4f * 0.03f * R;
    w0.lowerArmDamage = 0.5f * 0.333f * a->axles[0].lowerArmLength;
    w0.toe = -0.2f;
    SetBand(*a, w0, 0, 380, 0.03f * R * 0.5f);
    SetBand(*a, w0, 2, 350, 0.03f * R * 0.8f);
    for (TyreSegment& segment : w0.segments) segment.dirt = 0.1f;
    w0.airHeat = w0.airMass * kAirHeat * 330;
    w0.marker = 1;
    // Wheel 1: a broken spring, and a bend so slight it rounds to nothing.
    a->wheels[1].BreakSpring();
    a->wheels[1].travelDamage = 0.03f * R;
    a->wheels[1].condition[2] = CONDITION_DAMAGED;
    a->wheels[1].lowerArmDamage = 1e-6f;
    // Wheel 3: a broken toe.
    a->wheels[3].condition[3] = CONDITION_BROKEN;
    a->wheels[3].toe = 3.14159265f / 8;
    TakeLevels(*a);

    std::array<uint8_t, kDamagePacketSize> packet{};
    a->BuildDamagePacket(packet.data(), 7);
    EXPECT_EQ(packet[0], kDamagePacketType);
    EXPECT_EQ(packet[1], 7);
    b->ApplyDamagePacket(packet.data());
    TakeLevels(*b);

    EXPECT_NEAR(b->engine.condition, 0.6f, 1.0f / 255);
    EXPECT_NEAR(b->engine.clutchHeat, 0.25f, 1.0f / 255);
    EXPECT_NEAR(b->fuel, a->fuel, b->fuelCapacity / 255);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CarWheel& from = a->wheels[i];
        const CarWheel& to = b->wheels[i];
        EXPECT_EQ(to.condition[0] != 0, from.condition[0] != 0);
        EXPECT_EQ(to.condition[0] == CONDITION_BROKEN, from.condition[0] == CONDITION_BROKEN);
        for (size_t c = 1; c < 4; ++c) EXPECT_EQ(to.condition[c], from.condition[c]);
        const float R0 = a->axles[from.axleIndex].tyreRadius;
        EXPECT_NEAR(to.travelDamage, from.travelDamage, 0.03f * R0 / 255);
        EXPECT_NEAR(to.toe, from.toe, 0.4f / 127) << "restored or carried";
        EXPECT_EQ(to.marker, from.marker);
        for (size_t k = 0; k < 7; ++k) EXPECT_LE(std::abs(to.temperatureBytes[k] - from.temperatureBytes[k]), 1);
        for (size_t k = 0; k < 3; ++k) EXPECT_LE(std::abs(to.wearBytes[k] - from.wearBytes[k]), 1);
        EXPECT_LE(std::abs(to.dirtByte - from.dirtByte), 1);
    }
    EXPECT_EQ(b->wheels[1].springStiffness, 0);
    EXPECT_GT(b->wheels[1].lowerArmDamage, 0) << "a damaged part never arrives sound";
    EXPECT_NE(w0.wearBytes[0], 7);

    // A repaired car's record mends the other one: springs, arms and toe from its setup.
    a->Repair(0, true);
    TakeLevels(*a);
    a->BuildDamagePacket(packet.data(), 7);
    b->ApplyDamagePacket(packet.data());
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CarWheel& wheel = b->wheels[i];
        EXPECT_EQ(wheel.condition, (std::array<uint8_t, 4>{}));
        EXPECT_EQ(wheel.travelDamage, 0);
        EXPECT_EQ(wheel.toe, a->wheels[i].toe);
        EXPECT_EQ(wheel.springStiffness, a->wheels[i].springStiffness);
    }
}

TEST(CarDamage, ATemperatureOneLevelAwayIsLeftAlone) {
    auto car = test::LoadTestCar("FGR");
    ASSERT_NE(car, nullptr);
    car->isRemote = 1;
    CarWheel& wheel = car->wheels[0];
    wheel.InitTyreState(car->axles[0], 1);
    TakeLevels(*car);
    std::array<uint8_t, kDamagePacketSize> packet{};
    car->BuildDamagePacket(packet.data(), 1);
    const float heat = wheel.segments[0].bulkHeat[0];
    const auto level = wheel.temperatureBytes[0];
    for (const int32_t step : {1, 2}) {
        SCOPED_TRACE(step);
        uint32_t word = 0;
        std::memcpy(&word, &packet[12], 4);
        word = (word & ~(63u << 18)) | static_cast<uint32_t>(level + step) << 18;
        std::memcpy(&packet[12], &word, 4);
        car->ApplyDamagePacket(packet.data());
        if (step == 1) {
            EXPECT_EQ(wheel.segments[0].bulkHeat[0], heat);
            EXPECT_EQ(wheel.temperatureBytes[0], level);
        } else {
            EXPECT_GT(wheel.segments[0].bulkHeat[0], heat);
            EXPECT_EQ(wheel.temperatureBytes[0], level + 2);
        }
    }
}

// A dent's 16-bit direction word of three signed 5-bit fifteenths.
CarDent Dent(uint8_t point, uint8_t strength, int x, int y, int z) {
    const auto word = static_cast<uint16_t>((x & 31) << 11 | (y & 31) << 6 | (z & 31) << 1);
    return CarDent{{point, strength, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)}};
}

// A car of one contact point at the origin and wheels where the cases put
// them; dents 2 m across (R = 1, the depth limit 0.333 m).
struct DentCar {
    CarObject car;

    explicit DentCar(std::initializer_list<FloatVec3> wheelPlaces) {
        car.dentSize = 2;
        car.points.resize(1);
        car.undamagedPoints = {FixedVec3{}};
        car.wheels.resize(wheelPlaces.size());
        size_t i = 0;
        for (const FloatVec3& place : wheelPlaces) car.wheels[i++].designMountPoint = place;
        car.RestoreMesh();
    }
    FloatVec3 Wheel(size_t i) const { return car.wheels[i].mountPoint; }
};

TEST(CarDamage, DentsPushInOnlyWhatLiesWithinThemAndRebuildAlike) {
    // Straight down (0, 0, -1): in front of the dent is below it.
    DentCar d({{0, 0, -0.333f}, {1, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.1f}, {0.5f, 0, 0}});
    d.car.AddDent(Dent(0, 0, 0, 0, -15));
    d.car.RestoreMesh();
    d.car.ApplyDents();
    for (size_t i = 0; i < d.car.wheels.size(); ++i)
        EXPECT_EQ(LengthSquared(Sub(d.Wheel(i), d.car.wheels[i].designMountPoint)), 0) << i;

    d.car.dentCount = 0;
    d.car.AddDent(Dent(0, 255, 0, 0, -15));
    d.car.RestoreMesh();
    d.car.ApplyDents();
    EXPECT_EQ(d.Wheel(0).z, -0.333f) << "exactly the depth limit in front";
    EXPECT_EQ(d.Wheel(1).x, 1.0f) << "exactly R away";
    EXPECT_NEAR(d.Wheel(2).z, 0.5f - 0.75f, 1e-6f) << "behind the centre: the full depth";
    EXPECT_NEAR(d.Wheel(3).z, -0.1f - (1 - 0.01f) * (1 - 0.1f / 0.333f), 1e-6f);
    EXPECT_NEAR(d.Wheel(4).z, -0.75f, 1e-6f);
    EXPECT_NEAR(d.car.points[0].local.z, -1, 1e-6f) << "the point itself goes in by the depth";

    // A second dent at the moved point; rebuilt from the undamaged shape, the result is the same bits.
    d.car.AddDent(Dent(0, 128, 15, 0, 0));
    d.car.RestoreMesh();
    d.car.ApplyDents();
    std::vector<FloatVec3> first;
    for (const CarWheel& wheel : d.car.wheels) first.push_back(wheel.mountPoint);
    const FloatVec3 point = d.car.points[0].local;
    d.car.RestoreMesh();
    d.car.ApplyDents();
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(std::memcmp(&first[i], &d.car.wheels[i].mountPoint, sizeof(FloatVec3)), 0) << i;
    EXPECT_EQ(std::memcmp(&point, &d.car.points[0].local, sizeof point), 0);
}

TEST(CarDamage, TheStepTakesNewDentsAndARepairTakesThemAway) {
    auto car = test::LoadTestCar("TA2");
    ASSERT_NE(car, nullptr);
    ASSERT_FALSE(car->points.empty());
    const FloatVec3 before = car->points[0].local;
    ASSERT_EQ(car->AddDent(Dent(0, 255, 0, 0, -15)), 1);
    car->PrepareStep(kPhysicsStepSeconds);
    EXPECT_EQ(car->dentsChanged, 0);
    EXPECT_NEAR(car->points[0].local.z, before.z - car->dentSize * 0.5f, 1e-5f);
    car->Repair(0, false);
    EXPECT_EQ(car->dentCount, 0);
    EXPECT_EQ(LengthSquared(Sub(car->points[0].local, before)), 0);
}

} // namespace
} // namespace qv
