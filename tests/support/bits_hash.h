// FNV-1a (64-bit) over the bits of computed values, byte by byte from the low
// end: the hash the determinism tests store and compare in every build; and
// the hostile floating-point control word they leave between frames.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"

#include <bit>
#include <cstdint>

namespace qv::test {

// The SSE control word's flush-to-zero, denormals-are-zero and rounding toward zero.
inline constexpr unsigned kHostileFloatControl = 0x8000 | 0x0040 | 0x6000;

struct BitsHash {
    uint64_t value = 0xcbf29ce484222325ull;

    void Add(uint32_t word) {
        for (int b = 0; b < 4; ++b) value = (value ^ ((word >> (8 * b)) & 0xFF)) * 0x100000001b3ull;
    }
    void Add(int32_t v) { Add(static_cast<uint32_t>(v)); }
    void Add(float v) { Add(std::bit_cast<uint32_t>(v)); }
    void Add(const FixedVec3& v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    void Add(const FloatVec3& v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    void Add(const FloatMat3& m) {
        for (const auto& row : m.m) {
            for (float element : row) Add(element);
        }
    }
};

} // namespace qv::test
