/*
 * Checks that the car table is consistent and that the lookups over it agree, whether a car is
 * asked for by full name, three-letter code, body model or group word. A car's index ties these
 * together: the name and code lookups return it, the table is read with it, and it is the number
 * of the car's bit in a group mask.
 */
#include "core/car_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <string>

namespace qv {
namespace {

TEST(CarCatalogue, RowsAreConsistent) {
    // Inserting into a set reports false for a value it already holds, which is how a repeated
    // name, code or position is caught.
    std::set<std::string> names, codes;
    std::set<int> positions;
    std::set<int> bodyModelsUsed;
    for (const CarCatalogueEntry& car : CarCatalogue()) {
        EXPECT_TRUE(names.insert(car.fullName).second) << car.fullName;
        EXPECT_EQ(std::strlen(car.code), 3u) << car.fullName;
        EXPECT_TRUE(codes.insert(car.code).second) << car.code;
        EXPECT_TRUE(positions.insert(car.listPosition).second) << car.fullName;
        EXPECT_GE(car.gearboxKind, GEARBOX_H_PATTERN);
        EXPECT_LE(car.gearboxKind, GEARBOX_PADDLE);
        EXPECT_LE(car.aiCanDriveOnDirt, 1);
        // Ends the test at the first bad row, because an out-of-range body model would also spoil
        // the count of used models after the loop.
        ASSERT_LT(car.bodyModel, kCarBodyModelCount) << car.fullName;
        bodyModelsUsed.insert(car.bodyModel);
    }
    EXPECT_EQ(*positions.rbegin(), kCarCount - 1); // positions are 0..19, each once
    EXPECT_EQ(bodyModelsUsed.size(), size_t{kCarBodyModelCount}) << "a body model no car uses";
}

TEST(CarCatalogue, LookupsIgnoreCase) {
    struct Case {
        const char* name;
        const char* code;
        int index;
        int gearbox;
        int onDirt;
    };
    const Case cases[] = {
        {"Moray Hatch", "MHA", 0, GEARBOX_H_PATTERN, 0},
        {"moray hatch r", "mhr", 1, GEARBOX_H_PATTERN, 0},
        {"DUNE RALLY 4X4", "Du4", 10, GEARBOX_SEQUENTIAL, 1},
        {"Falco GT", "fgt", 13, GEARBOX_SEQUENTIAL_CUT, 0},
        {"vortex v8", "VV8", 19, GEARBOX_PADDLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CarIndexForName(c.name), c.index);
        EXPECT_EQ(CarIndexForCode(c.code), c.index);
        // Whatever case the name is typed in, the code comes back as the table spells it.
        EXPECT_STREQ(CarCodeForName(c.name), CarCatalogue()[c.index].code);
        EXPECT_EQ(CarGearboxKind(c.name), c.gearbox);
        EXPECT_EQ(AiCanDriveCarOnDirt(c.name), c.onDirt);
    }
}

TEST(CarCatalogue, UnknownNamesAndCodes) {
    // Prefixes and longer texts of a real name or code are not that car.
    const char* const unknownNames[] = {"", "Moray", "Moray Hatch RR", "MHA", "Falco GT ", nullptr};
    for (const char* name : unknownNames) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_EQ(CarIndexForName(name), -1);
        EXPECT_EQ(CarCodeForName(name), nullptr);
        EXPECT_EQ(CarGearboxKind(name), 0);
        // A known car can give 0 too, as Moray Hatch does, so this answer alone does not show that
        // a name is unknown.
        EXPECT_EQ(AiCanDriveCarOnDirt(name), 0);
    }
    const char* const unknownCodes[] = {"", "MH", "MHAX", "Moray Hatch", "XYZ", nullptr};
    for (const char* code : unknownCodes) {
        EXPECT_EQ(CarIndexForCode(code), -1) << (code ? code : "(null)");
    }
}

TEST(CarCatalogue, BodyModelsSharedByFamilies) {
    const auto& codes = CarBodyModelCodes();
    auto bodyOf = [&](const char* carCode) {
        // The code must be in the table, since an unknown one gives index -1, which lies before
        // the first row.
        return std::string(codes[CarCatalogue()[CarIndexForCode(carCode)].bodyModel]);
    };
    EXPECT_EQ(bodyOf("MHR"), "MHA");
    EXPECT_EQ(bodyOf("TCU"), "TAM");
    EXPECT_EQ(bodyOf("DU4"), "DUR");
    EXPECT_EQ(bodyOf("DUB"), "DUB");
    EXPECT_EQ(bodyOf("AF2"), "ARW");
    EXPECT_EQ(bodyOf("VV8"), "VV8");
}

// Sets one bit per car at its index, so MHA (0) and DU4 (10) together give 0x401. Pass known codes
// only: an unknown one gives -1, and shifting by a negative count is undefined.
uint32_t MaskOfCodes(std::initializer_list<const char*> carCodes) {
    uint32_t mask = 0;
    for (const char* code : carCodes) mask |= 1u << CarIndexForCode(code);
    return mask;
}

TEST(CarCatalogue, GroupWordMasks) {
    EXPECT_EQ(CarGroupMask("all"), kCarMaskAll);
    EXPECT_EQ(kCarMaskAll, (1u << kCarCount) - 1);
    EXPECT_EQ(CarGroupMask("Tamber"), MaskOfCodes({"TA2", "TAT", "TA6"}));
    EXPECT_EQ(CarGroupMask("DUNE"), MaskOfCodes({"DUB", "DUR", "DU4"}));
    EXPECT_EQ(CarGroupMask("arrow"), MaskOfCodes({"AF6", "AF8", "AF2"}));
    EXPECT_EQ(CarGroupMask("RACE"),
              MaskOfCodes({"TCU", "OGT", "FGT", "FGR", "AF6", "AF8", "AF2", "TFO", "VV8"}));
    // Road and race cars split the catalogue, with the student racer in neither.
    EXPECT_EQ(CarGroupMask("road") & CarGroupMask("race"), 0u);
    EXPECT_EQ(CarGroupMask("road") | CarGroupMask("race"), kCarMaskAll & ~MaskOfCodes({"CRF"}));
    // The parser's own example: everything but the racing cars.
    EXPECT_EQ(CarGroupMask("ALL") & ~CarGroupMask("RACE"), 0x007FFu);

    // A group word must match as a whole, and a car's code or name is no group even when it begins
    // with a group word. An empty mask is the answer for all of these.
    const char* const notGroups[] = {"", "ROA", "ROADS", "MHA", "Tamber Cup", nullptr};
    for (const char* word : notGroups) {
        EXPECT_EQ(CarGroupMask(word), 0u) << (word ? word : "(null)");
    }
}

} // namespace
} // namespace qv
