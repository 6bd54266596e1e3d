// The built-in cars: the compiler rebuilds them byte for byte in every build
// variant, they load as the program loads them, and the car-data check holds.
#include "core/car_catalogue.h"
#include "core/crc32.h"
#include "core/data_file.h"
#include "core/message_lines.h"
#include "net/car_data_checks.h"
#include "tools/datagen/car_bodies.h"
#include "tools/datagen/car_compiler.h"
#include "tools/datagen/engine_set.h"
#include "vehicle/car_data_blocks.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_setup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

using datagen::BuildCarBody;
using datagen::CompileAllCars;
using datagen::FindCarBodyDesign;

// The collision hull (the lowest level) of a body as a checksum of its points.
uint32_t HullChecksum(const ObjectModel& model) {
    // An empty model gives 0. Points go in one after another in the model's order, x then y then
    // z, so swapping two points changes the checksum just as moving one does.
    uint32_t crc = 0;
    for (const ModelPoint& p : model.points) {
        crc = CrcAddU32(crc, static_cast<uint32_t>(p.position.x));
        crc = CrcAddU32(crc, static_cast<uint32_t>(p.position.y));
        crc = CrcAddU32(crc, static_cast<uint32_t>(p.position.z));
    }
    return crc;
}

// Gathers the four checksums HashPhysicsValues hands back through its arguments into one array, so
// a single comparison with a row of kPhysicsHashes covers them all.
std::array<uint32_t, 4> PhysicsHashes(const CarObject& car) {
    std::array<uint32_t, 4> crc{};
    car.HashPhysicsValues(crc[0], crc[1], crc[2], crc[3]);
    return crc;
}

// Recorded from a build of this program; every build variant must give them.
constexpr std::array<uint32_t, kCarBodyModelCount> kHullChecksums = {{
#include "tests/vehicle/car_data_hulls.inc"
}};
// One row per car in catalogue order: the test uses the same index here as in CarCatalogue. Adding
// or moving a car there means moving its row here as well.
constexpr std::array<std::array<uint32_t, 4>, kCarCount> kPhysicsHashes = {{
#include "tests/vehicle/car_data_hashes.inc"
}};

// The order matters: the bodies are built first and kept in an array that outlives the loop over
// the cars, because each car is then loaded on the body its catalogue entry names by pointer.
TEST(CarData, CarDataDeterminism) {
    // The bodies.
    std::array<ObjectModel, kCarBodyModelCount> bodies;
    for (int32_t i = 0; i < kCarBodyModelCount; ++i) {
        const auto* design = FindCarBodyDesign(CarBodyModelCodes()[static_cast<size_t>(i)]);
        // Stops the test here, since the design is dereferenced on the next line.
        ASSERT_NE(design, nullptr);
        ASSERT_EQ(BuildCarBody(*design, bodies[static_cast<size_t>(i)]), "");
        EXPECT_EQ(HullChecksum(bodies[static_cast<size_t>(i)]), kHullChecksums[static_cast<size_t>(i)])
            << CarBodyModelCodes()[static_cast<size_t>(i)];
    }
    // The cars: the compiler's blocks are the built-in ones.
    std::array<std::vector<uint8_t>, kCarCount> blocks;
    std::string error;
    // All the blocks are compiled in one call. A failure ends the test with the compiler's own
    // message instead of twenty confusing byte mismatches below.
    ASSERT_TRUE(CompileAllCars(blocks, error)) << error;
    for (int32_t i = 0; i < kCarCount; ++i) {
        SCOPED_TRACE(CarCatalogue()[static_cast<size_t>(i)].code);
        const uint8_t* data = nullptr;
        size_t size = 0;
        GetCarDataBlock(i, data, size);
        ASSERT_NE(data, nullptr);
        // Comparing whole vectors checks the length too, so a block that is right but too long or
        // short also fails. The pointer has been checked for null by now, which this copy needs.
        EXPECT_EQ(blocks[static_cast<size_t>(i)], std::vector<uint8_t>(data, data + size));
        // Loaded on its body, the car hashes its physics values as recorded.
        auto car = std::make_unique<CarObject>();
        CarDefinition definition;
        ASSERT_TRUE(ReadBuiltInDefinition(i, definition));
        // The body passed last is the one built above, so the hashes below rest on a hull whose
        // checksum has already been compared.
        ASSERT_TRUE(car->TakeDefinition(definition, 0, 0, 0, nullptr, 0, nullptr, 0, false,
                                        &bodies[CarCatalogue()[static_cast<size_t>(i)].bodyModel]));
        EXPECT_EQ(PhysicsHashes(*car), kPhysicsHashes[static_cast<size_t>(i)]);
    }
}

TEST(CarData, EveryBuiltInCarLoadsAsDefined) {
    for (int32_t i = 0; i < kCarCount; ++i) {
        const CarCatalogueEntry& entry = CarCatalogue()[static_cast<size_t>(i)];
        SCOPED_TRACE(entry.code);
        // Emptied for each car, so that the zero line count expected after loading speaks for this
        // car alone and not for messages left by an earlier one.
        ClearMessageLines();
        auto car = std::make_unique<CarObject>();
        ASSERT_TRUE(LoadCarDefinition(*car, entry.fullName, 0, 0, 0, nullptr, 0, nullptr, 0, "QV 1", false));
        EXPECT_EQ(g_messageArea.lineCount, 0);
        EXPECT_EQ(car->gearboxType, entry.gearboxKind);
        EXPECT_STREQ(car->fileCode.data(), entry.code);
        // The engine is the one of the car's default engine file.
        EngineModel expected;
        // The expected engine is made from the same catalogue index, and the values are compared
        // exactly: loading has to carry them over without rounding.
        ASSERT_TRUE(datagen::MakeDefaultEngine(i, expected));
        EXPECT_EQ(car->engine.displacement, expected.displacement);
        EXPECT_EQ(car->engine.cylinders, expected.cylinders);
        EXPECT_EQ(car->engine.torqueFactor, expected.torqueFactor);
        EXPECT_EQ(car->engine.revLimit, expected.revLimit);
        EXPECT_EQ(car->engine.maxBoost, expected.maxBoost);
        // Applying the default setup again changes nothing in it.
        const CarSetup before = *car->setup;
        // The copy taken just before holds the setup by value. Comparing through the car's pointer
        // alone would set the setup against itself and never show a change.
        car->ApplySetup(false);
        EXPECT_FALSE(SetupsDiffer(*car->setup, before));
        EXPECT_GT(car->fuelCapacity, 0);
        EXPECT_NE(car->vehicleClass, 0);

        // Read and written again, the block gives its own bytes.
        const uint8_t* data = nullptr;
        size_t size = 0;
        GetCarDataBlock(i, data, size);
        CarDefinition definition;
        ASSERT_TRUE(ReadBuiltInDefinition(i, definition));
        // The definition is read afresh from the block, not taken from the loaded car. A field the
        // reader drops or the writer puts elsewhere shows up as a difference in bytes.
        EXPECT_EQ(datagen::CarBlockImage(definition), std::vector<uint8_t>(data, data + size));
    }
}

// Only the bodies listed here are built; the other array entries stay as default models, which the
// loop over the catalogue passes over.
TEST(CarData, WingedCarsHaveWingSurfaces) {
    std::array<ObjectModel, kCarBodyModelCount> bodies;
    for (const char* code : {"CRF", "OGT", "FGR", "ARW", "TFO", "VV8"}) {
        SCOPED_TRACE(code);
        // Finds the body's index by comparing text. The search has no end of its own, so a code
        // added to the list must be one of CarBodyModelCodes.
        int32_t body = 0;
        while (std::string(CarBodyModelCodes()[static_cast<size_t>(body)]) != code) ++body;
        ASSERT_EQ(BuildCarBody(*FindCarBodyDesign(code), bodies[static_cast<size_t>(body)]), "");
    }
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        const std::string body = CarBodyModelCodes()[entry.bodyModel];
        // A body that was not built above has no sub-models, so cars standing on it leave here.
        if (bodies[entry.bodyModel].subModels.empty()) continue;
        SCOPED_TRACE(entry.code);
        CarDefinition definition;
        ASSERT_TRUE(ReadBuiltInDefinition(CarIndexForCode(entry.code), definition));
        auto car = std::make_unique<CarObject>();
        ASSERT_TRUE(car->TakeDefinition(definition, 0, 0, 0, nullptr, 0, nullptr, 0, false,
                                        &bodies[entry.bodyModel]));
        // Both wings carry down force, ahead of and behind the axles.
        EXPECT_TRUE(car->aero[0].flags & 1);
        EXPECT_TRUE(car->aero[1].flags & 1);
        // Negative lift is down force.
        EXPECT_LT(car->aero[0].lift, 0);
        EXPECT_LT(car->aero[1].lift, 0);
        // y grows towards the front of the car, so slot 0 is the wing behind the rear axle and
        // slot 1 the one ahead of the front axle.
        EXPECT_LT(car->aero[0].position.y, car->rearAxleY);
        EXPECT_GT(car->aero[1].position.y, car->frontAxleY);
        // The surfaces come from the level-0 tree, which keeps every marker of the body.
        const ObjectModel& model = bodies[entry.bodyModel];
        // A node must exist for exactly the levels the model has: with a lodCount of 2, levels 0
        // and 1 give a node and the higher ones null.
        for (int32_t level = 0; level < kMaxModelLods; ++level)
            EXPECT_EQ(car->LodNode(level) != nullptr, level < model.lodCount);
        size_t markers = 0;
        // Markers are the sub-models of types 6 to 9. The condition counts as 1 or 0, so adding it
        // up gives their number.
        for (const ObjectModel& sub : model.subModels) markers += sub.type >= 6 && sub.type <= 9;
        size_t markerChildren = 0;
        for (const auto& child : car->LodNode(0)->children) {
            if (child->modelType < 6 || child->modelType > 9) continue;
            ++markerChildren;
            EXPECT_EQ(child->transform.position.x, 0);
            // The type less 6 is the aero slot, so a marker of type 7 is compared with aero[1].
            // The underbody's marker and slots whose flag bit 0 is clear are left out. The node
            // holds fixed point and the slot metres, hence the factor.
            if (child->modelType != kModelTypeUnderbody && (car->aero[child->modelType - 6].flags & 1)) {
                EXPECT_EQ(car->aero[child->modelType - 6].position.z, child->transform.position.z * kFixedToMetres);
            }
        }
        // Equal counts show that building the tree neither lost a marker nor added one twice.
        EXPECT_EQ(markerChildren, markers);
    }
}

// The check word by the definition of the check: the block's checksum with
// the seed written over its first four bytes, computed here on a copy.
uint32_t IndependentCheckWord(uint32_t seed, const uint8_t* data, size_t size) {
    // Working on a copy leaves the block as it was. It must hold at least four bytes, as the seed
    // replaces the first four.
    std::vector<uint8_t> copy(data, data + size);
    // The seed goes in lowest byte first: 0x12345678 becomes 78 56 34 12.
    for (int b = 0; b < 4; ++b) copy[static_cast<size_t>(b)] = static_cast<uint8_t>(seed >> (8 * b));
    // The first four bytes fill the register highest byte first and are inverted. With the seed
    // 0x12345678 it starts as ~0x78563412, which is 0x87A9CBED.
    uint32_t crc = ~(uint32_t{copy[0]} << 24 | uint32_t{copy[1]} << 16 | uint32_t{copy[2]} << 8 | copy[3]);
    // The top byte picks the table entry while the next data byte comes in at the bottom. That is
    // why the loop starts at byte 4: the first four are already in the register.
    for (size_t k = 4; k < copy.size(); ++k) crc = CrcTable[crc >> 24] ^ ((crc << 8) | copy[k]);
    return ~crc;
}

TEST(CarData, ChecksOfTheBuiltInCarData) {
    EXPECT_FALSE(IsCarDataModified());
    std::vector<std::vector<uint8_t>> before;
    for (int32_t n = 0; n < 3; ++n) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        GetCheckedCarBlock(n, data, size);
        ASSERT_NE(data, nullptr);
        // Keeps the bytes and not the pointer, so the comparison at the end of the test can show a
        // block altered in the meantime.
        before.emplace_back(data, data + size);
    }
    // The seeds 0 and 0xFFFFFFFF read the same in either byte order; only 0x12345678 can show the
    // seed being written the wrong way round.
    for (uint32_t seed : {0u, 0x12345678u, 0xFFFFFFFFu}) {
        std::array<uint32_t, 3> words{};
        ComputeCarDataChecks(seed, words);
        for (int32_t n = 0; n < 3; ++n) {
            const std::vector<uint8_t>& block = before[static_cast<size_t>(n)];
            EXPECT_EQ(words[static_cast<size_t>(n)], IndependentCheckWord(seed, block.data(), block.size()));
        }
    }
    // Computing the checks for all three seeds must leave the blocks as they were.
    for (int32_t n = 0; n < 3; ++n) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        GetCheckedCarBlock(n, data, size);
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), before[static_cast<size_t>(n)]);
    }
    // Both start with values that are not the expected ones, so a call that leaves its outputs
    // untouched for an index out of range fails here.
    const uint8_t* data = &before[0][0];
    size_t size = 1;
    GetCarDataBlock(20, data, size);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    // The checked blocks are numbered 0 to 2, so 3 is the first to be refused.
    GetCheckedCarBlock(3, data, size);
    EXPECT_EQ(data, nullptr);
}

TEST(CarData, EachCarHasThreeSetupsWithinItsLimitsAndAColourConfigurationPerLivery) {
    // The limits hang on the body's wings: the cars stand on their bodies.
    std::array<ObjectModel, kCarBodyModelCount> bodies;
    for (int32_t i = 0; i < kCarBodyModelCount; ++i)
        ASSERT_EQ(BuildCarBody(*FindCarBodyDesign(CarBodyModelCodes()[static_cast<size_t>(i)]),
                               bodies[static_cast<size_t>(i)]),
                  "");
    for (int32_t i = 0; i < kCarCount; ++i) {
        const CarCatalogueEntry& entry = CarCatalogue()[static_cast<size_t>(i)];
        SCOPED_TRACE(entry.code);
        CarDefinition definition;
        ASSERT_TRUE(ReadBuiltInDefinition(i, definition));
        // Has to stop the test on failure, because setups 1 and 2 are indexed below.
        ASSERT_EQ(definition.setups.size(), 3u);
        const CarSetup& base = definition.setups[0].setup;
        for (size_t k = 1; k < 3; ++k) {
            const NamedSetup& named = definition.setups[k];
            EXPECT_STRNE(named.name.data(), definition.setups[0].name.data());
            EXPECT_NE(named.setup.finalDrive, base.finalDrive) << named.name.data();
            // Both the spring and the anti-roll value of axle 0 must differ from the first
            // setup's; a change in one of them is not enough.
            EXPECT_TRUE(named.setup.axle[0].spring != base.axle[0].spring &&
                        named.setup.axle[0].antiRoll != base.axle[0].antiRoll)
                << named.name.data();
            // Taken as a driver's own setup, the car's limits leave it as it is.
            CarSetup own = named.setup;
            auto car = std::make_unique<CarObject>();
            // The setup goes in by pointer, so the car can change it. The definition's own copy
            // stays apart to be compared with afterwards.
            ASSERT_TRUE(car->TakeDefinition(definition, 0, 0, -1, &own, 0, nullptr, 0, false,
                                            &bodies[entry.bodyModel]));
            EXPECT_FALSE(SetupsDiffer(own, named.setup)) << named.name.data();
        }
        // Short gears for twisty tracks, long ones for fast tracks.
        EXPECT_GT(GearRatioFromWord(definition.setups[1].setup.finalDrive), GearRatioFromWord(base.finalDrive));
        EXPECT_LT(GearRatioFromWord(definition.setups[2].setup.finalDrive), GearRatioFromWord(base.finalDrive));

        ASSERT_EQ(definition.colours.size(), 3u);
        EXPECT_STREQ(definition.colours[0].name.data(), "Default");
        for (const ColourConfig& colours : definition.colours) {
            // Both ends of the range are allowed: 10 and 160 pass, 9 and 161 fail.
            for (const RgbColour& c : colours.first)
                for (uint8_t channel : {c.red, c.green, c.blue}) EXPECT_TRUE(channel >= 10 && channel <= 160);
            for (const RgbColour& c : colours.second)
                for (uint8_t channel : {c.red, c.green, c.blue}) EXPECT_TRUE(channel >= 10 && channel <= 160);
        }
        EXPECT_STRNE(definition.colours[1].name.data(), definition.colours[2].name.data());
    }
}

} // namespace
} // namespace qv
