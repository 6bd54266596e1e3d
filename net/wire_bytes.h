// Little-endian fields of the multiplayer packets.
#pragma once

#include <cstdint>

namespace qv {

// Writes and reads packet integers one byte at a time, lowest first, so the result depends neither
// on the machine's byte order nor on alignment. The caller must provide two or four bytes at the
// pointer.
inline void PutU16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

inline uint32_t GetU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

inline int32_t GetI32(const uint8_t* at) { return static_cast<int32_t>(GetU32(at)); }

} // namespace qv
