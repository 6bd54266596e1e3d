// The tyre grip table: every entry's bits, since the multiplayer car check
// hashes each axle's row and peers must agree on every bit.
#include "vehicle/tyre_grip_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace qv {
namespace {

// The table as decimals, a row per tyre type; "-" marks the entries held as
// single-precision differences.
constexpr const char* kDecimalRows[kTyreTypeCount] = {
    "1.52 1.48 0.60 0.50 0.55 0.55 1.36 1.36 0.60 1.36 1.36 0.60 1.52 0.10 1.52 1.52 1.52",
    "1.50 1.46 0.60 0.50 0.55 0.55 1.34 1.34 0.60 1.34 1.34 0.60 1.50 0.10 1.50 1.50 1.50",
    "1.48 1.44 0.60 0.50 0.55 0.55 1.32 1.32 0.60 1.32 1.32 0.60 1.48 0.10 1.48 1.48 1.48",
    "1.46 -    0.60 0.50 0.55 0.55 -    -    0.60 -    -    0.60 1.46 0.10 1.46 1.46 1.46",
    "1.15 1.10 0.70 0.60 0.65 0.65 1.05 1.05 0.70 1.05 1.05 0.70 1.15 0.10 1.15 1.15 1.15",
    "1.05 1.00 0.70 0.60 0.65 0.65 0.95 0.95 0.70 0.95 0.95 0.70 1.05 0.10 1.05 1.05 1.05",
    "1.05 1.00 0.85 0.75 0.80 0.80 0.95 0.95 0.85 0.95 0.95 0.85 1.05 0.10 1.05 1.05 1.05",
    "0.90 0.90 0.95 0.85 0.90 0.90 0.80 0.80 0.95 0.80 0.80 0.95 0.90 0.10 0.90 0.90 0.90",
};

uint32_t Bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

TEST(TyreGripTable, EveryEntryIsTheNearestFloatOfItsDecimalButTheFiveDifferences) {
    int32_t differences = 0;
    for (int32_t tyre = 0; tyre < kTyreTypeCount; ++tyre) {
        std::istringstream row(kDecimalRows[tyre]);
        for (int32_t kind = 0; kind < kSurfaceKindCount; ++kind) {
            std::string decimal;
            ASSERT_TRUE(row >> decimal);
            const float entry = TyreGrip(tyre, kind);
            if (decimal == "-") {
                // Computed once in single precision: one unit above the nearest floats of 1.42 and 1.30.
                const uint32_t expected = kind == 1 ? 0x3FB5C290u : 0x3FA66667u;
                EXPECT_EQ(Bits(entry), expected) << tyre << "," << kind;
                EXPECT_EQ(Bits(entry), Bits(kind == 1 ? 1.42f : 1.30f) + 1) << tyre << "," << kind;
                ++differences;
            } else {
                EXPECT_EQ(Bits(entry), Bits(std::strtof(decimal.c_str(), nullptr))) << tyre << "," << kind;
            }
        }
    }
    EXPECT_EQ(differences, 5);
    EXPECT_EQ(Bits(TyreGrip(TYRE_SLICK_R4, 1)), Bits(1.48f - 0.06f));
    EXPECT_EQ(Bits(TyreGrip(TYRE_SLICK_R4, 6)), Bits(1.36f - 0.06f));
}

TEST(TyreGripTable, NoSurfaceGripsEveryTyreAlikeAndTheKnobblyTyreLeadsOnTheLooseKinds) {
    for (int32_t tyre = 0; tyre < kTyreTypeCount; ++tyre) {
        EXPECT_EQ(TyreGrip(tyre, kSurfaceKindNone), 0.10f) << tyre;
    }
    for (int32_t kind : {2, 8, 11}) {
        for (int32_t tyre = 0; tyre < TYRE_KNOBBLY; ++tyre) {
            EXPECT_GT(TyreGrip(TYRE_KNOBBLY, kind), TyreGrip(tyre, kind)) << tyre << "," << kind;
        }
    }
}

} // namespace
} // namespace qv
