/*
 * Checks the vehicle class table in two ways: against figures written out here, and by what its
 * rows do to an engine. The first test walks the table and the expected rows side by side by class
 * number and compares names, ranges and factors exactly, then a few columns that have no expected
 * row. The second feeds each real class into an engine model at the ends of its cylinder and
 * displacement ranges and checks that the configured engine is plausible. A changed table value
 * can thus pass one test and fail the other.
 */
#include "race/vehicle_class_table.h"

#include "vehicle/engine_model.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The columns the race rules fix for every class.
struct GivenRow {
    const char* name;
    // Lowest then highest, as in displacement below.
    int32_t cylinders[2];
    float displacement[2];
    float hubMassRatio;
    int32_t driveAxles;
    float speedFactor;
    float turboInertiaFactor;
    float refuelRate;
};

// Matched to the table by position alone, so a class added in the middle needs its row at the same
// place here. A list that is too short still compiles and leaves null names and zeros at the end.
const GivenRow kGivenRows[kVehicleClassCount] = {
    {"", {0, 0}, {0, 0}, 0, 0, 0, 0, 2.0f},
    {"touring car", {1, 12}, {1000, 12000}, 0.15f, 4, 1.6f, 0.6f, 2.0f},
    {"saloon", {1, 4}, {1000, 2000}, 0.15f, 4, 1.6f, 0.4f, 2.0f},
    {"buggy", {1, 4}, {400, 2000}, 0.15f, 4, 1.6f, 0.4f, 2.0f},
    {"formula", {1, 12}, {1000, 3000}, 0.1f, 1, 2.225f, 0.6f, 8.0f},
    {"GT", {1, 12}, {1000, 8000}, 0.15f, 4, 2.225f, 0.6f, 6.0f},
    {"hire kart", {1, 1}, {50, 250}, 0, 1, 1.6f, 0.2f, 2.0f},
    {"100cc kart", {1, 1}, {50, 100}, 0, 1, 1.6f, 0.2f, 2.0f},
    {"125cc kart", {1, 1}, {50, 125}, 0, 1, 1.6f, 0.2f, 2.0f},
    {"250cc kart", {1, 2}, {50, 250}, 0, 1, 1.6f, 0.2f, 2.0f},
    {"open wheel V8", {8, 8}, {2000, 2400}, 0.1f, 1, 2.225f, 0.6f, 12.1f},
    {"fsae", {1, 4}, {400, 1000}, 0.15f, 1, 1.6f, 0.2f, 2.0f},
};

TEST(VehicleClassTable, RowsHoldTheRaceRulesColumns) {
    for (int32_t i = 0; i < kVehicleClassCount; ++i) {
        const VehicleClass& row = VehicleClassTable()[i];
        const GivenRow& given = kGivenRows[i];
        SCOPED_TRACE(given.name);
        EXPECT_STREQ(row.Name(), given.name);
        EXPECT_EQ(row.lowestCylinders, given.cylinders[0]);
        EXPECT_EQ(row.highestCylinders, given.cylinders[1]);
        EXPECT_EQ(row.lowestDisplacement, given.displacement[0]);
        EXPECT_EQ(row.highestDisplacement, given.displacement[1]);
        EXPECT_EQ(row.hubMassRatio, given.hubMassRatio);
        EXPECT_EQ(row.driveAxles, given.driveAxles);
        EXPECT_EQ(row.speedFactor, given.speedFactor);
        EXPECT_EQ(row.turboInertiaFactor, given.turboInertiaFactor);
        EXPECT_EQ(row.refuelRate, given.refuelRate);
        // The row for no class is exempt from the gear minimum, but its range must still not be
        // reversed.
        if (i != VCLASS_NONE) {
            EXPECT_GE(row.lowestGearCount, 3) << "reverse, neutral and one gear at least";
        }
        EXPECT_LE(row.lowestGearCount, row.highestGearCount);
    }
    EXPECT_EQ(VehicleClassTable()[VCLASS_NONE].tankSizeFactor, 1.0f);
    for (int32_t i : {VCLASS_NONE, VCLASS_TOURING_CAR, VCLASS_SALOON}) {
        EXPECT_EQ(VehicleClassTable()[i].idleSpeed, 104.71f);
    }
}

// Every class turns the engines at the corners of its ranges into ones that
// run, with the torque per litre and inertia of real engines (cylinders of
// 40 to 1000 cm³: no engine is built with bigger or smaller ones).
TEST(VehicleClassTable, EveryClassShapesTheEnginesItAllows) {
    // Starts after row 0, whose 0 displacement over 0 cylinders would be NaN, which the size check
    // below lets through.
    for (int32_t i = 1; i < kVehicleClassCount; ++i) {
        const VehicleClass& row = VehicleClassTable()[i];
        for (int32_t cylinders : {int32_t(row.lowestCylinders), int32_t(row.highestCylinders)}) {
            for (float displacement : {row.lowestDisplacement, row.highestDisplacement}) {
                const float perCylinder = displacement / cylinders;
                // A touring car with 12 cylinders gives 83 cm³ each at 1000 cc and exactly 1000 at
                // 12000 cc, so both run; one cylinder of 12000 cc is skipped.
                if (perCylinder < 40 || perCylinder > 1000) continue;
                SCOPED_TRACE(std::string(row.Name()) + ", " + std::to_string(cylinders) + " cylinders, " +
                             std::to_string(int(displacement)) + " cc");
                EngineModel e;
                e.SetDefaults();
                e.displacement = displacement;
                e.cylinders = cylinders;
                e.revLimit = 2500; // above every peak: the curve's own maximum is found
                ASSERT_TRUE(e.Configure(row));
                // Displacement is in cm³, hence the 1000: a 2000 cc engine passes with a torque
                // between 100 and 400.
                const float perLitre = e.maxTorque / displacement * 1000;
                EXPECT_GT(perLitre, 50);
                EXPECT_LT(perLitre, 200);
                EXPECT_GT(e.engineInertia, 0.0005f);
                EXPECT_LT(e.engineInertia, 2.0f);
                EXPECT_GT(e.peakSpeed, e.idleSpeed * 3);
            }
        }
    }
}

} // namespace
} // namespace qv
