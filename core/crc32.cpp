/*
 * Computes two kinds of checksum that are not interchangeable. The chained steps share CrcTable
 * and shift the register left, and the caller carries the running value from one call to the next.
 * CrcOfBlock adds its own start and end around them, while Crc32OfString shifts right through a
 * private table.
 */
#include "core/crc32.h"

namespace qv {

namespace {

constexpr std::array<uint32_t, 256> MakeReflectedCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit) entry = (entry & 1) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        table[i] = entry;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kReflectedCrcTable = MakeReflectedCrcTable();

} // namespace

uint32_t CrcAddU16(uint32_t crc, uint16_t value) {
    crc = CrcAddByte(crc, static_cast<uint8_t>(value));
    return CrcAddByte(crc, static_cast<uint8_t>(value >> 8));
}

// Shifting the value instead of reading its memory gives the same result on machines of either
// byte order.
uint32_t CrcAddU32(uint32_t crc, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) crc = CrcAddByte(crc, static_cast<uint8_t>(value >> shift));
    return crc;
}

uint32_t CrcAddBytes(uint32_t crc, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) crc = CrcAddByte(crc, bytes[i]);
    return crc;
}

uint32_t CrcAddString(uint32_t crc, const char* text) {
    for (; *text != 0; ++text) {
        // The int8_t cast comes first so that the sign is kept even where plain char is unsigned:
        // 0xE9 becomes 0xFFFFFFE9.
        const auto widened = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*text)));
        crc = ((crc << 8) | widened) ^ CrcTable[crc >> 24];
    }
    return crc;
}

uint32_t CrcOfBlock(const void* data, size_t length) {
    if (length < 4) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc =
        ~(uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3]);
    // With exactly four bytes nothing is added and the two complements cancel: 01 02 03 04 gives
    // 0x01020304.
    crc = CrcAddBytes(crc, bytes + 4, length - 4);
    return ~crc;
}

uint32_t Crc32OfString(const char* text) {
    uint32_t crc = 0xFFFFFFFFu;
    for (; *text != 0; ++text)
        crc = kReflectedCrcTable[(crc ^ static_cast<uint8_t>(*text)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace qv
