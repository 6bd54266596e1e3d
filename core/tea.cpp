/*
 * Enciphers and deciphers one 8-byte block: the bytes are loaded into two 32-bit halves, mixed in
 * 32 cycles with the four key words, and stored again. Both directions work on a local copy and
 * write only at the end. The arithmetic is unsigned and wraps modulo 2^32, which lets each
 * addition be undone by a subtraction.
 */
#include "core/tea.h"

namespace qv {

namespace {

constexpr uint32_t kTeaDelta = 0x9E3779B9;
constexpr int kTeaCycles = 32;

struct TeaHalves {
    uint32_t first;
    uint32_t second;
};

uint32_t LoadLittleEndian(const uint8_t* bytes) {
    // Each byte is widened before its shift, and the result does not depend on the host's byte
    // order.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void StoreLittleEndian(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

TeaHalves LoadBlock(const void* source) {
    const auto* bytes = static_cast<const uint8_t*>(source);
    return {LoadLittleEndian(bytes), LoadLittleEndian(bytes + 4)};
}

void StoreBlock(void* destination, TeaHalves block) {
    auto* bytes = static_cast<uint8_t*>(destination);
    StoreLittleEndian(bytes, block.first);
    StoreLittleEndian(bytes + 4, block.second);
}

} // namespace

void TeaEncipherBlock(const void* source, void* destination, const TeaKey& key) {
    TeaHalves v = LoadBlock(source);
    uint32_t sum = 0;
    for (int cycle = 0; cycle < kTeaCycles; ++cycle) {
        sum += kTeaDelta;
        v.first += ((v.second << 4) + key[0]) ^ (v.second + sum) ^ ((v.second >> 5) + key[1]);
        // This reads the first half just updated above, so deciphering has to undo the second half
        // before the first.
        v.second += ((v.first << 4) + key[2]) ^ (v.first + sum) ^ ((v.first >> 5) + key[3]);
    }
    StoreBlock(destination, v);
}

void TeaDecipherBlock(const void* source, void* destination, const TeaKey& key) {
    TeaHalves v = LoadBlock(source);
    uint32_t sum = kTeaDelta * kTeaCycles; // wraps to 0xC6EF3720, the sum after the last cycle
    for (int cycle = 0; cycle < kTeaCycles; ++cycle) {
        v.second -= ((v.first << 4) + key[2]) ^ (v.first + sum) ^ ((v.first >> 5) + key[3]);
        v.first -= ((v.second << 4) + key[0]) ^ (v.second + sum) ^ ((v.second >> 5) + key[1]);
        sum -= kTeaDelta;
    }
    StoreBlock(destination, v);
}

} // namespace qv
