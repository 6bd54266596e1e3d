// 32-bit checksums.
//
// The system's own checksum is the MSB-first CRC over the polynomial
// 0x04C11DB7, in a block form and in steps that callers chain over the fields
// of a record (race-state and car checks, join checks, file checks, names and
// passwords compared across the network). Peers compare these values, so every
// step below is part of the network contract. Beside it, Crc32OfString is the
// common reflected CRC-32 of a text (the one downloads are checked with).
//
// Both tables are computed at compile time: they exist before any code runs
// and no caller can use them unbuilt. Everything here is pure and may be used
// from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

constexpr uint32_t kCrcPolynomial = 0x04C11DB7;

// Entry i is i << 24 shifted left eight times, XORing the polynomial after
// every shift that pushed a 1 out of bit 31.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 0x80000000u) ? (entry << 1) ^ kCrcPolynomial : entry << 1;
        table[i] = entry;
    }
    return table;
}

inline constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

// One step: CrcTable[crc >> 24] ^ ((crc << 8) | byte).
constexpr uint32_t CrcAddByte(uint32_t crc, uint8_t byte) {
    return CrcTable[crc >> 24] ^ ((crc << 8) | byte);
}
// The low byte first.
uint32_t CrcAddU16(uint32_t crc, uint16_t value);
// The four bytes, lowest first.
uint32_t CrcAddU32(uint32_t crc, uint32_t value);
uint32_t CrcAddBytes(uint32_t crc, const void* data, size_t length);
// Each character up to the terminator, taken as a signed byte widened to 32
// bits: a character above 127 sets the upper 24 bits of the shifted register.
// Differs from CrcAddBytes for such characters, and peers rely on that.
uint32_t CrcAddString(uint32_t crc, const char* text);

// The checksum of a block of at least 4 bytes: the register starts as the
// complement of the first four bytes read big-endian, each further byte is
// added with CrcAddByte, the result is complemented. Callers that need a seed
// write it over the first four bytes. A shorter block is refused: the result
// is 0 and nothing is read.
uint32_t CrcOfBlock(const void* data, size_t length);

// The reflected CRC-32 (polynomial 0xEDB88320, initial 0xFFFFFFFF, final
// complement) of the text's bytes up to the terminator.
uint32_t Crc32OfString(const char* text);

} // namespace qv
