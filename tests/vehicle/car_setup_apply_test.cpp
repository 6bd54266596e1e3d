/*
 * These tests load built-in car definitions, bend one value or a few, and check what loading a car
 * makes of the setup. Most go through two helpers: one reads a definition by car code, the other
 * builds a heap car from it with TakeDefinition. A setup comes either from the definition's own
 * list or through a caller's pointer, and corrections then show in the caller's record too. The
 * table tests skip loading and fill in bare cars by hand. Axle 0 is the rear and axle 1 the front
 * throughout.
 */
#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "net/host_handicaps.h"
#include "vehicle/car_data_blocks.h"
#include "vehicle/car_loading.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv {
namespace {

// EXPECT is used because GoogleTest's ASSERT macros need a function returning void. A failed read
// is therefore recorded, and the test carries on with whatever the definition holds.
CarDefinition BuiltInDefinition(const char* code) {
    CarDefinition definition;
    EXPECT_TRUE(ReadBuiltInDefinition(CarIndexForCode(code), definition));
    return definition;
}

// With the defaults the car takes setup 0 of the definition. The tests that hand in their own
// record pass -1 with a pointer to it; the car goes on reading that record, so it must outlive the
// car.
std::unique_ptr<CarObject> CarOf(const CarDefinition& definition, int32_t setupIndex = 0,
                                 CarSetup* setup = nullptr) {
    auto car = std::make_unique<CarObject>();
    EXPECT_TRUE(car->TakeDefinition(definition, 0, 0, setupIndex, setup, 0, nullptr, 0, false));
    return car;
}

TEST(ApplySetup, AHigherGearNeverHasAHigherRatio) {
    const CarDefinition definition = BuiltInDefinition("TA2");
    CarSetup setup = definition.setups[0].setup;
    // Raises the fourth ratio 1000 above the third, which breaks the rule that ratios fall or stay
    // level going up the gears.
    setup.gearRatio[3] = static_cast<uint16_t>(setup.gearRatio[2] + 1000);
    auto car = CarOf(definition, -1, &setup);
    // The correction lands in the caller's record as well as in the car, so both must agree.
    EXPECT_EQ(setup.gearRatio[3], setup.gearRatio[2]);
    EXPECT_EQ(car->gearRatio[3], car->gearRatio[2]);
}

TEST(ApplySetup, FourWheelDriveWithOneWholeAxleDrivesTheRear) {
    CarDefinition definition = BuiltInDefinition("DU4");
    definition.wheelMounts.pop_back(); // the front right wheel
    for (CarPartEntry& entry : definition.partTable.entries) {
        // Values above 2 drop to 2 to match the shortened mount list; smaller ones stay as they
        // are.
        for (int i = 0; i < 2; ++i) entry.values[i] = std::min(entry.values[i], 2);
    }
    auto car = CarOf(definition);
    EXPECT_EQ(car->driveAxles, DRIVE_REAR);
    EXPECT_EQ(car->axleDriveShare[0], 1.0f);
    // The absent front axle keeps a share of 1 too, so code that drives wheels has to look at
    // driveAxles or present, not at the share alone.
    EXPECT_EQ(car->axleDriveShare[1], 1.0f);
    EXPECT_EQ(car->axles[1].present, 0);

    auto whole = CarOf(BuiltInDefinition("DU4"));
    EXPECT_EQ(whole->driveAxles, DRIVE_BOTH);
    // With both axles driven the shares add up to 2, not 1. The test fixes the sum and leaves the
    // split to the car.
    EXPECT_FLOAT_EQ(whole->axleDriveShare[0] + whole->axleDriveShare[1], 2.0f);
}

TEST(ApplySetup, AClassWithoutBrakeBalanceBrakesTheRearOnly) {
    CarDefinition definition = BuiltInDefinition("DUB");
    definition.vehicleClass = VCLASS_HIRE_KART;
    definition.engine.cylinders = 1;
    definition.engine.displacement = 200;
    definition.gearCount = 3;
    auto car = CarOf(definition);
    // A balance of 0 lies below the 5 that the setup clamp enforces, so here it is the class that
    // decides it. The front axle then gets no torque and the rear keeps its own.
    EXPECT_EQ(car->setup->brakeBalance, 0);
    EXPECT_EQ(car->axles[1].brakeTorque, 0);
    EXPECT_GT(car->axles[0].brakeTorque, 0);
}

TEST(ApplySetup, AddedMassIsAppliedAgainWhenOnlyItsPlaceChanges) {
    const CarDefinition definition = BuiltInDefinition("TA2");
    CarSetup setup = definition.setups[0].setup;
    auto car = CarOf(definition, -1, &setup);
    const float baseMass = car->base.mass;
    // A false mass that cannot pass for a real result: the base mass can come back only if the
    // call works it out again, though the added mass itself has not changed.
    car->dry.mass = 1;
    setup.massPosition = 80;
    car->ApplyAddedMassAndRestriction();
    EXPECT_EQ(car->dry.mass, baseMass);
    EXPECT_EQ(car->appliedMassPosition, 80);

    // The host's handicap for the model wins where it is above the setup's
    // value, without changing the setup; another model's handicap does nothing.
    setup.addedMass = 20;
    setup.restriction = 30;
    // Mass and restriction are compared separately. Mass 50 beats the setup's 20, while
    // restriction 10 loses to the setup's 30, so the car ends with 50 and 30.
    g_hostHandicaps[static_cast<size_t>(CarIndexForCode("TA2"))] = {50, 10};
    g_hostHandicaps[static_cast<size_t>(CarIndexForCode("TAT"))] = {100, 40};
    car->ApplyAddedMassAndRestriction();
    // The table is global, so it is emptied before the checks and later tests start without
    // handicaps.
    g_hostHandicaps = {};
    EXPECT_EQ(car->appliedMass, 50);
    EXPECT_EQ(car->appliedRestriction, 30);
    EXPECT_EQ(setup.addedMass, 20);
    // The host's 50 replaces the setup's 20; adding them would give 70.
    EXPECT_FLOAT_EQ(car->dry.mass, baseMass + 50);
}

TEST(ApplySetup, OnlySetupsFromOutsideTheDefinitionAreHeldToItsLimits) {
    CarDefinition definition = BuiltInDefinition("MHA");
    definition.setups[0].setup.rearWing = 25; // the car has no wing: its limits are 0
    auto own = CarOf(definition);
    EXPECT_EQ(own->setup->rearWing, 25);

    CarSetup outside = definition.setups[0].setup;
    // The same values now arrive by pointer, so the wing of 25 is cut to the limit of 0 in the
    // caller's record.
    auto car = CarOf(definition, -1, &outside);
    EXPECT_EQ(outside.rearWing, 0);
}

TEST(ApplySetup, TyreTypesByClass) {
    struct Case {
        int32_t vehicleClass;
        uint8_t rearTyre;
        int32_t lowest, highest;
    };
    // Each row gives a class, the rear tyre of the first setup and the range expected. For the
    // formula class the tyre matters: 0 and 1 give 0 to 2, while 2 gives 1 to 3.
    const Case cases[] = {
        {VCLASS_NONE, 5, 0, 7},    {VCLASS_TOURING_CAR, 5, 4, 7}, {VCLASS_SALOON, 5, 5, 7},
        {VCLASS_BUGGY, 7, 6, 7},   {VCLASS_GT, 2, 1, 3},          {VCLASS_FORMULA, 0, 0, 2},
        {VCLASS_FORMULA, 1, 0, 2}, {VCLASS_FORMULA, 2, 1, 3},     {VCLASS_OPEN_WHEEL_V8, 7, 1, 3},
        {VCLASS_FSAE, 1, 0, 2},    {VCLASS_HIRE_KART, 3, 1, 3},
    };
    for (const Case& c : cases) {
        CarObject car;
        car.vehicleClass = c.vehicleClass;
        car.definitionSetups.resize(1);
        car.definitionSetups[0].setup.axle[0].tyreType = c.rearTyre;
        // No row expects -1, so an output left unwritten fails the test.
        int32_t lowest = -1, highest = -1;
        car.GetTyreTypeRange(lowest, highest);
        EXPECT_EQ(lowest, c.lowest) << c.vehicleClass << " " << int(c.rearTyre);
        EXPECT_EQ(highest, c.highest) << c.vehicleClass << " " << int(c.rearTyre);
    }
}

TEST(ApplySetup, PlayerFlagsByGearbox) {
    struct Case {
        int32_t gearbox;
        uint32_t playerFlags;
        int32_t autoShift, shiftHelp, autoClutch;
    };
    // Flag 0x8 turns on shifting, shift help and clutch for gearbox 1, but leaves out shift help
    // for 2 and 3, and shifting as well for 4. Gearbox 5 has the three on without any flag.
    const Case cases[] = {
        {1, 0x8, 1, 1, 1},       {1, 0, 0, 0, 0},   {2, 0x8, 1, 0, 1},       {3, 0x8, 1, 0, 1},
        {3, 0x200, 0, 0, 0x200}, {4, 0x8, 0, 0, 1}, {4, 0x200, 0, 0, 0x200}, {5, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        CarObject car;
        car.dry.mass = 1000;
        car.gearboxType = c.gearbox;
        // Bit 0x40 is added to each row to show that it is carried over whatever the gearbox. It
        // is stored as the bit's value, 0x40, not as 1; autoClutch does the same with 0x200.
        car.ApplyPlayerFlags(c.playerFlags | 0x40);
        EXPECT_EQ(car.autoShift, c.autoShift) << c.gearbox << " " << c.playerFlags;
        EXPECT_EQ(car.shiftHelp, c.shiftHelp) << c.gearbox << " " << c.playerFlags;
        EXPECT_EQ(car.autoClutch, c.autoClutch) << c.gearbox << " " << c.playerFlags;
        EXPECT_EQ(car.autoGearsWanted, static_cast<int32_t>(c.playerFlags & 0x8));
        EXPECT_EQ(car.flag40, 0x40);
    }
}

TEST(ApplySetup, ATyreChangeOfOneAxle) {
    auto car = CarOf(BuiltInDefinition("TAT")); // touring car: road super to knobbly
    for (CarWheel& wheel : car->wheels) wheel.wearBytes = {2, 2, 2};
    const float stiffness = car->axles[1].contactStiffnessFactor;
    // The change must reach the setup, the axle and the figures derived from the tyre, and reset
    // the wear of that axle's wheels alone.
    car->ChangeAxleTyres(1, TYRE_KNOBBLY);
    EXPECT_EQ(car->setup->axle[1].tyreType, TYRE_KNOBBLY);
    EXPECT_EQ(car->axles[1].tyreType, TYRE_KNOBBLY);
    EXPECT_NE(car->axles[1].contactStiffnessFactor, stiffness);
    for (const CarWheel& wheel : car->wheels) {
        const uint8_t wear = wheel.axleIndex == 1 ? 7 : 2;
        EXPECT_EQ(wheel.wearBytes[0], wear);
    }
    car->ChangeAxleTyres(0, TYRE_SLICK_R1); // outside the class's range
    EXPECT_EQ(car->setup->axle[0].tyreType, TYRE_ROAD_SUPER);
}

TEST(CarLoading, IndicesPastTheListsTakeTheFirst) {
    auto car = std::make_unique<CarObject>();
    // Setup 3 is the first index past a list of three, and colour 5 lies further out. Both fall
    // back to 0 and the load still succeeds.
    ASSERT_TRUE(LoadCarDefinition(*car, "Tamber 2.0", 0, 0, 3, nullptr, 5, nullptr, 0, "", false)); // three of each
    EXPECT_EQ(car->setupIndex, 0);
    EXPECT_EQ(car->colourIndex, 0);
    // The car points into its own list of setups here, not at a separate copy.
    EXPECT_EQ(car->setup, &car->definitionSetups[0].setup);
    EXPECT_FALSE(LoadCarDefinition(*car, "No Such Car", 0, 0, 0, nullptr, 0, nullptr, 0, "", false));
}

} // namespace
} // namespace qv
