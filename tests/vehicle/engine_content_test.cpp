// The engines the content kit made for the cars, from the main build's game folder.
#include "vehicle/engine_model.h"

#include "core/car_catalogue.h"
#include "race/vehicle_class_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv {
namespace {

const std::string kEngineFolder = std::string(QV_BUILD_DIR) + "/game/data/engine/";

// Each car's class (the catalogue's design), its garage engine text and the
// power a car of its kind has.
struct CarEngine {
    const char* code;
    int32_t vehicleClass;
    const char* engineText;
    float lowestKw;
    float highestKw;
};

const CarEngine kCarEngines[kCarCount] = {
    {"MHA", VCLASS_SALOON, "Engine : 1.2 litre inline 4", 55, 70},
    {"MHR", VCLASS_SALOON, "Engine : 1.6 litre inline 4", 80, 100},
    {"TA2", VCLASS_TOURING_CAR, "Engine : 2.0 litre inline 4", 95, 115},
    {"TAT", VCLASS_TOURING_CAR, "Engine : 2.0 litre turbocharged inline 4", 150, 185},
    {"TA6", VCLASS_TOURING_CAR, "Engine : 3.0 litre V 6", 140, 175},
    {"ORO", VCLASS_TOURING_CAR, "Engine : 1.8 litre inline 4", 85, 105},
    {"DUB", VCLASS_BUGGY, "Engine : 1.6 litre flat 4", 40, 60},
    {"CRF", VCLASS_FSAE, "Engine : 599 cc inline 4", 50, 70},
    {"OCO", VCLASS_GT, "Engine : 2.7 litre flat 6", 150, 190},
    {"DUR", VCLASS_BUGGY, "Engine : 2.0 litre inline 4", 110, 135},
    {"DU4", VCLASS_BUGGY, "Engine : 2.0 litre turbocharged inline 4", 170, 210},
    {"TCU", VCLASS_TOURING_CAR, "Engine : 2.0 litre inline 4", 135, 165},
    {"OGT", VCLASS_GT, "Engine : 3.6 litre flat 6", 270, 320},
    {"FGT", VCLASS_GT, "Engine : 3.5 litre turbocharged V 8", 350, 420},
    {"FGR", VCLASS_GT, "Engine : 5.5 litre V 12", 400, 470},
    {"AF6", VCLASS_FORMULA, "Engine : 1.6 litre inline 4", 75, 95},
    {"AF8", VCLASS_FORMULA, "Engine : 1.8 litre inline 4", 110, 140},
    {"AF2", VCLASS_FORMULA, "Engine : 2.0 litre inline 4", 140, 170},
    {"TFO", VCLASS_FORMULA, "Engine : 3.0 litre V 6", 260, 320},
    {"VV8", VCLASS_OPEN_WHEEL_V8, "Engine : 2.4 litre V 8", 480, 560},
};

// Each car's default engine is read as the car reads it, lies inside its
// class (configuring it clamps nothing) and gives a plausible engine.
TEST(EngineContent, EachCarsEngineDescribesWithinItsClass) {
    if (!std::filesystem::is_directory(kEngineFolder)) GTEST_SKIP() << "only the main build makes the content";
    for (int32_t i = 0; i < kCarCount; ++i) {
        const CarEngine& car = kCarEngines[i];
        SCOPED_TRACE(car.code);
        ASSERT_STREQ(car.code, CarCatalogue()[i].code);
        EngineModel e;
        e.SetDefaults();
        ASSERT_TRUE(e.ReadEngineFile((kEngineFolder + car.code + "_default.eng").c_str(), nullptr, e));
        const float displacement = e.displacement;
        const int32_t cylinders = e.cylinders;
        ASSERT_TRUE(e.Configure(VehicleClassTable()[car.vehicleClass]));
        EXPECT_EQ(e.displacement, displacement);
        EXPECT_EQ(e.cylinders, cylinders);

        char engine[kEngineTextSize], torque[kEngineTextSize], power[kEngineTextSize];
        e.Describe(engine, torque, power);
        EXPECT_STREQ(engine, car.engineText);
        EXPECT_GE(e.maxPower * 0.001f, car.lowestKw) << power;
        EXPECT_LE(e.maxPower * 0.001f, car.highestKw) << power;
        // Torque peaks below the power, both inside the rev range.
        EXPECT_LT(e.maxTorqueSpeed, e.maxPowerSpeed) << torque;
        EXPECT_LT(e.maxPowerSpeed, e.revLimit) << power;
        EXPECT_GT(e.maxTorqueSpeed, 2 * e.idleSpeed) << torque;
    }
}

} // namespace
} // namespace qv
