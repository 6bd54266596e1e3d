/*
 * Checks the block cipher in both directions against known word pairs, then against literal bytes,
 * and finally over a longer record. BlockOf turns the word pairs into the byte layout that the
 * cipher functions read and write, so the vectors can stay in word form. The later tests pass the
 * same pointer as input and output, which the cipher has to allow.
 */
#include "core/tea.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv {
namespace {

struct Words {
    uint32_t first;
    uint32_t second;
};

// A block as the cipher stores it: two little-endian words.
std::array<uint8_t, kTeaBlockSize> BlockOf(Words words) {
    std::array<uint8_t, kTeaBlockSize> block{};
    // The lowest byte goes first whatever the host's byte order: 0x41EA3A0A is stored as 0A 3A EA
    // 41.
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<uint8_t>(words.first >> (8 * i));
        block[4 + i] = static_cast<uint8_t>(words.second >> (8 * i));
    }
    return block;
}

struct TeaVector {
    TeaKey key;
    Words plain;
    Words cipher;
};

// Published test vectors of the algorithm, given as words.
const TeaVector kPublishedVectors[] = {
    {{0, 0, 0, 0}, {0, 0}, {0x41EA3A0A, 0x94BAA940}},
    {{0, 0, 0, 0}, {0x01020304, 0x05060708}, {0x6A2F9CF3, 0xFCCF3C55}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789A}, {0, 0}, {0x34E943B0, 0x900F5DCB}},
};

TEST(Tea, PublishedVectorsBothWays) {
    for (const TeaVector& v : kPublishedVectors) {
        std::array<uint8_t, kTeaBlockSize> out{};
        // The temporary block lives until the end of the full expression, so its data pointer
        // stays valid throughout the call.
        TeaEncipherBlock(BlockOf(v.plain).data(), out.data(), v.key);
        EXPECT_EQ(out, BlockOf(v.cipher)) << std::hex << v.cipher.first;
        TeaDecipherBlock(BlockOf(v.cipher).data(), out.data(), v.key);
        EXPECT_EQ(out, BlockOf(v.plain)) << std::hex << v.cipher.first;
    }
}

TEST(Tea, ZeroBlockUnderZeroKeyGivesTheseBytes) {
    const uint8_t expected[kTeaBlockSize] = {0x0A, 0x3A, 0xEA, 0x41, 0x40, 0xA9, 0xBA, 0x94};
    uint8_t block[kTeaBlockSize] = {};
    TeaEncipherBlock(block, block, TeaKey{});
    EXPECT_EQ(std::memcmp(block, expected, sizeof block), 0);
}

TEST(Tea, InPlaceRoundTripOfARecord) {
    // A record enciphered block by block in place, as the player records do.
    uint8_t record[24];
    // 24 bytes make three whole blocks, as the loops below need; the values wrap at 256, so index
    // 7 gives 270 - 256 = 14.
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(i * 37 + 11);
    uint8_t original[sizeof record];
    std::memcpy(original, record, sizeof record);
    const TeaKey key = {0xDEADBEEF, 0x00C0FFEE, 0x12345678, 0x9ABCDEF0};

    for (size_t at = 0; at < sizeof record; at += kTeaBlockSize)
        TeaEncipherBlock(record + at, record + at, key);
    // Without this check, a cipher that changed nothing would pass the round trip.
    EXPECT_NE(std::memcmp(record, original, sizeof record), 0);
    for (size_t at = 0; at < sizeof record; at += kTeaBlockSize)
        TeaDecipherBlock(record + at, record + at, key);
    EXPECT_EQ(std::memcmp(record, original, sizeof record), 0);
}

} // namespace
} // namespace qv
