// The Tiny Encryption Algorithm (TEA) of Wheeler and Needham.
//
// Player records keep their setup block enciphered with it; the Parts that own
// such data form the keys at run time. A block is 8 bytes holding two 32-bit
// words, each stored little-endian: the first four bytes are the algorithm's
// first half. The key is four words taken in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

using TeaKey = std::array<uint32_t, 4>;

constexpr size_t kTeaBlockSize = 8;

// One 8-byte block in the standard 32 cycles. Source and destination may be
// the same block.
void TeaEncipherBlock(const void* source, void* destination, const TeaKey& key);
// The exact inverse of TeaEncipherBlock.
void TeaDecipherBlock(const void* source, void* destination, const TeaKey& key);

} // namespace qv
