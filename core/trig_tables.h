// Sine and cosine tables for 16-bit angles and signed byte angles.
//
// Rotations of the world, the objects and the physics are built from 16-bit
// angles (65536 per full turn) by table look-up, so no trigonometric call runs
// in a step. The tables are built once at start-up from the deterministic maths
// module and must hold the same bits on every machine and build: start-up
// compares them against a checksum computed apart from this code
// (scripts/trig-checksum.py).
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct FixedCosSin {
    int32_t cos = 0; // 16.16
    int32_t sin = 0; // 16.16
};

struct TrigTables {
    static constexpr int32_t kAngleCount = 65536;

    std::array<int32_t, kAngleCount> cosine{}; // entry i: cos(i turns / 65536), 16.16
    std::array<int32_t, kAngleCount> sine{};   // entry i: sin(i turns / 65536), 16.16
    // Indexed by a signed byte angle s in degrees taken as an unsigned byte:
    // {cos(-s°), sin(-s°)} for -90 <= s <= 90, zero beyond. The 3D object
    // models rotate their texture coordinates with it.
    std::array<FixedCosSin, 256> byteAngle{};
};

extern TrigTables g_trigTables;

// The checksum of correct tables, printed by scripts/trig-checksum.py.
inline constexpr uint64_t kTrigTablesChecksum = 0xe6688f9d2492b55eull;

// Fills g_trigTables. Start-up calls it before any world is loaded.
void BuildTrigTables();
// 64-bit FNV-1a over the little-endian bytes of the cosine table, the sine
// table and the byte-angle pairs (cos, sin), in that order.
uint64_t TrigTablesChecksum(const TrigTables& tables);
// True when g_trigTables match kTrigTablesChecksum.
bool VerifyTrigTables();

// Table look-ups of a 16-bit angle; only the low 16 bits of `angle` count.
inline int32_t FixedCos(int32_t angle) {
    return g_trigTables.cosine[static_cast<uint16_t>(angle)];
}
inline int32_t FixedSin(int32_t angle) {
    return g_trigTables.sine[static_cast<uint16_t>(angle)];
}

} // namespace qv
