#include "core/float_pair_table.h"

#include "core/data_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace qv {
namespace {

constexpr char kMagic[] = "QVPAIR";
constexpr int32_t kVersion = 1;

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// Tables go through real files, read whole from memory (false) or streamed from the open file (true).
class FloatPairTableFile : public testing::TestWithParam<bool> {
protected:
    // Writes a file whose body is the given 32-bit words.
    void WriteWords(std::initializer_list<uint32_t> words) {
        DataFile stream;
        ASSERT_TRUE(CreateDataFile(stream, nullptr, path.c_str(), kMagic, kVersion));
        for (uint32_t word : words) WriteDataU32(stream, word);
        ASSERT_TRUE(CloseDataFile(stream));
    }

    void Open(DataFile& stream) {
        int32_t version = 0;
        ASSERT_TRUE(OpenDataFile(stream, nullptr, path.c_str(), kMagic, version, kVersion, GetParam()));
    }

    // A table of two pairs, read through the stream like any other.
    void LoadKnownTable(FloatPairTable& table) {
        WriteWords({2, Bits(1.5f), Bits(-2), Bits(3), Bits(0.25f)});
        DataFile stream;
        Open(stream);
        ASSERT_TRUE(table.Read(stream));
    }

    static void ExpectKnownTable(const FloatPairTable& table) {
        ASSERT_EQ(table.count, 2);
        EXPECT_EQ(table.pairs[0].first, 1.5f);
        EXPECT_EQ(table.pairs[0].second, -2);
        EXPECT_EQ(table.pairs[1].first, 3);
        EXPECT_EQ(table.pairs[1].second, 0.25f);
    }

    test::TempFolder folder;
    const std::string path = folder / "pairs.dat";
};

TEST_P(FloatPairTableFile, WrittenTableReadsBackBitForBit) {
    FloatPairTable written;
    written.count = 3;
    written.pairs = std::make_unique<FloatPair[]>(3);
    written.pairs[0] = {0.1f, -7.5f};
    written.pairs[1] = {-0.0f, 1e-40f}; // signed zero and a subnormal keep their bits
    written.pairs[2] = {32768.25f, std::numeric_limits<float>::max()};
    {
        DataFile stream;
        ASSERT_TRUE(CreateDataFile(stream, nullptr, path.c_str(), kMagic, kVersion));
        written.Write(stream);
        WriteDataU32(stream, 0xC0FFEE); // what follows the table must still line up
        ASSERT_TRUE(CloseDataFile(stream));
    }
    DataFile stream;
    Open(stream);
    FloatPairTable table;
    ASSERT_TRUE(table.Read(stream));
    ASSERT_EQ(table.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Bits(table.pairs[i].first), Bits(written.pairs[i].first)) << i;
        EXPECT_EQ(Bits(table.pairs[i].second), Bits(written.pairs[i].second)) << i;
    }
    EXPECT_EQ(ReadDataI32(stream), 0xC0FFEE);
    EXPECT_FALSE(DataFileFailed(stream));
}

TEST_P(FloatPairTableFile, CountOfZeroGivesAnEmptyTable) {
    FloatPairTable table;
    LoadKnownTable(table);
    WriteWords({0});
    DataFile stream;
    Open(stream);
    ASSERT_TRUE(table.Read(stream));
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.pairs, nullptr);
    EXPECT_FALSE(DataFileFailed(stream));
}

// A damaged count is refused before anything is allocated: the table keeps what it
// held and the stream is marked failed, so the file as a whole is refused.
TEST_P(FloatPairTableFile, CountsThatCannotFitAreRefused) {
    struct Case {
        const char* what;
        std::initializer_list<uint32_t> body;
    };
    const Case cases[] = {
        {"negative", {0xFFFFFFFF, Bits(1), Bits(2)}},
        {"most negative", {0x80000000, Bits(1), Bits(2)}},
        {"one pair more than stored", {3, Bits(1), Bits(2), Bits(3), Bits(4)}},
        {"one float short", {2, Bits(1), Bits(2), Bits(3)}},
        {"largest", {0x7FFFFFFF, Bits(1), Bits(2)}},
        {"count cut off", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FloatPairTable table;
        LoadKnownTable(table);
        WriteWords(k.body);
        DataFile stream;
        Open(stream);
        EXPECT_FALSE(table.Read(stream));
        EXPECT_TRUE(DataFileFailed(stream));
        ExpectKnownTable(table);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FloatPairTableFile, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Streamed" : "InMemory";
                         });

TEST(FloatPairTable, ClearEmptiesTheTable) {
    FloatPairTable table;
    table.count = 1;
    table.pairs = std::make_unique<FloatPair[]>(1);
    table.Clear();
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.pairs, nullptr);
}

} // namespace
} // namespace qv
