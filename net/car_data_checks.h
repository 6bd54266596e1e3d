// The check that a guest's built-in car data equals the host's: the CRC of
// three of the built-in car definition blocks under a seed (the host's
// challenge), and whether this program's own blocks are unmodified.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// The catalogue cars whose blocks are checked, in check order.
inline constexpr std::array<int32_t, 3> kCheckedCars = {0, 1, 19};

// The check word of a block: the block's checksum with the seed in place of
// its first four bytes (little-endian). The block itself is never written.
uint32_t CarDataCheckWord(uint32_t seed, const uint8_t* block, size_t size);
// The three check words of the built-in blocks under `seed`.
void ComputeCarDataChecks(uint32_t seed, std::array<uint32_t, 3>& words);
// True when the built-in blocks do not give the check words the program holds for them.
bool IsCarDataModified();
// Block n (0..2) of the checked cars; null and 0 for another n.
void GetCheckedCarBlock(int32_t n, const uint8_t*& data, size_t& size);

} // namespace qv
