#include "core/trig_tables.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

namespace qv {
namespace {

class TrigTablesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { BuildTrigTables(); }
};

// Runs in the unoptimised g++ and clang++ builds too: the tables must come out
// bit for bit the same from every compiler and optimisation level.
TEST_F(TrigTablesTest, DeterminismMatchesStoredChecksum) {
    EXPECT_EQ(TrigTablesChecksum(g_trigTables), kTrigTablesChecksum)
        << std::hex << "built 0x" << TrigTablesChecksum(g_trigTables);
    EXPECT_TRUE(VerifyTrigTables());
}

TEST_F(TrigTablesTest, StoredChecksumIsTheScriptsOwn) {
    const std::string command = "python3 " QV_SOURCE_DIR "/scripts/trig-checksum.py";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    const bool gotLine = std::fgets(line, sizeof line, pipe) != nullptr;
    ASSERT_EQ(pclose(pipe), 0) << command;
    ASSERT_TRUE(gotLine);
    char stored[32];
    std::snprintf(stored, sizeof stored, "0x%016" PRIx64 "\n", kTrigTablesChecksum);
    EXPECT_STREQ(line, stored);
}

TEST_F(TrigTablesTest, VerifyNoticesOneChangedEntry) {
    const int32_t saved = g_trigTables.sine[12345];
    g_trigTables.sine[12345] += 1;
    EXPECT_FALSE(VerifyTrigTables());
    g_trigTables.sine[12345] = saved;
    EXPECT_TRUE(VerifyTrigTables());
}

TEST_F(TrigTablesTest, QuarterTurns) {
    EXPECT_EQ(g_trigTables.cosine[0], 65536);
    EXPECT_EQ(g_trigTables.sine[0], 0);
    EXPECT_EQ(g_trigTables.sine[16384], 65536);
    EXPECT_EQ(g_trigTables.cosine[16384], 0);
    EXPECT_LE(std::abs(g_trigTables.sine[32768]), 1);
    EXPECT_EQ(g_trigTables.cosine[32768], -65536);
    EXPECT_EQ(g_trigTables.sine[49152], -65536);
}

// Every entry lies within one unit of the true value: a gross error in the
// angle scale or the rounding would show here even before the checksum.
TEST_F(TrigTablesTest, EveryEntryIsWithinOneUnit) {
    for (int32_t i = 0; i < TrigTables::kAngleCount; ++i) {
        const double angle = i * (2.0 * std::numbers::pi / 65536.0);
        ASSERT_NEAR(g_trigTables.sine[i], 65536.0 * std::sin(angle), 1.0) << "sine " << i;
        ASSERT_NEAR(g_trigTables.cosine[i], 65536.0 * std::cos(angle), 1.0) << "cosine " << i;
    }
}

TEST_F(TrigTablesTest, ByteAngleTableHoldsTheNegatedAngle) {
    struct Case {
        int index;
        int32_t cos;
        int32_t sin;
    };
    // cos 30° × 65536 = 56755.8, sin 30° × 65536 = 32768, sin 1° × 65536 = 1143.8
    const Case cases[] = {
        {0, 65536, 0},       // 0 degrees
        {30, 56756, -32768}, // 30: the pair of -30 degrees
        {226, 56756, 32768}, // -30
        {255, 65526, 1144},  // -1
        {90, 0, -65536},     // 90
        {166, 0, 65536},     // -90
        {91, 0, 0},          // 91: beyond a right angle either way, zero
        {100, 0, 0},         // 100
        {127, 0, 0},         // 127
        {128, 0, 0},         // -128
        {165, 0, 0},         // -91
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g_trigTables.byteAngle[c.index].cos, c.cos) << "index " << c.index;
        EXPECT_EQ(g_trigTables.byteAngle[c.index].sin, c.sin) << "index " << c.index;
    }
}

TEST_F(TrigTablesTest, LookUpsTakeTheLow16Bits) {
    for (int32_t angle : {0, 1000, 16384, 40000, 65535}) {
        EXPECT_EQ(FixedSin(angle + 65536), FixedSin(angle));
        EXPECT_EQ(FixedCos(angle - 65536), FixedCos(angle));
    }
    EXPECT_EQ(FixedSin(-16384), -65536);
}

} // namespace
} // namespace qv
