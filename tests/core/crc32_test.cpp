#include "core/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv {
namespace {

TEST(Crc32, TableIsTheMsbFirstTableOfThePolynomial) {
    EXPECT_EQ(CrcTable[0], 0u);
    EXPECT_EQ(CrcTable[1], kCrcPolynomial);
    EXPECT_EQ(CrcTable[2], 0x09823B6Eu);
    EXPECT_EQ(CrcTable[0x80], 0x690CE0EEu);
    EXPECT_EQ(CrcTable[255], 0xB1F740B4u);
}

TEST(Crc32, BlockChecksums) {
    struct Case {
        std::string block;
        uint32_t expected;
    };
    const Case cases[] = {
        {"abcd", 0x61626364},                               // four bytes: read big-endian
        {"123456789", 0x74527081},                          // no zero augmentation
        {std::string("123456789\0\0\0\0", 13), 0xFC891918}, // the common MSB-first CRC of the digits
    };
    for (const Case& c : cases) EXPECT_EQ(CrcOfBlock(c.block.data(), c.block.size()), c.expected) << c.block;
}

TEST(Crc32, BlockShorterThanFourBytesIsRefusedWithoutReading) {
    // The bytes sit at the very end of an allocation so that the sanitizer build
    // catches any read past them.
    for (size_t length = 0; length < 4; ++length) {
        auto* bytes = new uint8_t[length == 0 ? 1 : length];
        std::memset(bytes, 0x5A, length);
        EXPECT_EQ(CrcOfBlock(bytes, length), 0u) << length;
        delete[] bytes;
    }
}

TEST(Crc32, SeedWrittenOverTheFirstBytesChangesTheChecksum) {
    uint8_t block[12] = {0, 0, 0, 0, 'r', 'e', 'c', 'o', 'r', 'd', 1, 2};
    const uint32_t unseeded = CrcOfBlock(block, sizeof block);
    block[0] = 0x2A;
    EXPECT_NE(CrcOfBlock(block, sizeof block), unseeded);
}

TEST(Crc32, IncrementalStepsMatchTheirByteForms) {
    const uint32_t start = 0x12345678;
    EXPECT_EQ(CrcAddU16(start, 0x1234), CrcAddByte(CrcAddByte(start, 0x34), 0x12));
    EXPECT_EQ(CrcAddU32(start, 0xA1B2C3D4), CrcAddBytes(start, "\xD4\xC3\xB2\xA1", 4));
    EXPECT_EQ(CrcAddBytes(start, "", 0), start);
    EXPECT_EQ(CrcAddString(start, ""), start);
    // The block form is the complement of the register started from the
    // complement of the first four bytes and fed the rest.
    EXPECT_EQ(CrcOfBlock("123456789", 9), ~CrcAddBytes(~0x31323334u, "56789", 5));
}

TEST(Crc32, AddStringWidensHighCharactersWithTheirSign) {
    const char* plain = "Driver 7 ^1fast";
    EXPECT_EQ(CrcAddString(0, plain), CrcAddBytes(0, plain, std::strlen(plain)));
    EXPECT_EQ(CrcAddString(0xFFFFFFFF, plain), CrcAddBytes(0xFFFFFFFF, plain, std::strlen(plain)));

    const char* accented = "Jos\xE9";
    EXPECT_NE(CrcAddString(0, accented), CrcAddBytes(0, accented, 4));
    // 0xE9 widens to 0xFFFFFFE9: the OR sets the upper 24 bits of the shifted register.
    const uint32_t beforeLast = CrcAddString(0, "Jos");
    EXPECT_EQ(CrcAddString(0, accented), ((beforeLast << 8) | 0xFFFFFFE9u) ^ CrcTable[beforeLast >> 24]);
}

TEST(Crc32, ReflectedChecksumOfTexts) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0x352441C2},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const Case& c : cases) EXPECT_EQ(Crc32OfString(c.text), c.expected) << c.text;
}

} // namespace
} // namespace qv
