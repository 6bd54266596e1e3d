#include "net/car_data_checks.h"

#include "core/crc32.h"
#include "vehicle/car_data_blocks.h"

namespace qv {

uint32_t CarDataCheckWord(uint32_t seed, const uint8_t* block, size_t size) {
    if (!block || size < 4) return 0;
    // The checksum's register starts as the complement of the first four
    // bytes read high byte first: here the seed's bytes, lowest first.
    const uint32_t first =
        (seed & 0xFF) << 24 | ((seed >> 8) & 0xFF) << 16 | ((seed >> 16) & 0xFF) << 8 | seed >> 24;
    return ~CrcAddBytes(~first, block + 4, size - 4);
}

void GetCheckedCarBlock(int32_t n, const uint8_t*& data, size_t& size) {
    data = nullptr;
    size = 0;
    if (n < 0 || n >= static_cast<int32_t>(kCheckedCars.size())) return;
    GetCarDataBlock(kCheckedCars[static_cast<size_t>(n)], data, size);
}

void ComputeCarDataChecks(uint32_t seed, std::array<uint32_t, 3>& words) {
    for (int32_t n = 0; n < 3; ++n) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        GetCheckedCarBlock(n, data, size);
        words[static_cast<size_t>(n)] = CarDataCheckWord(seed, data, size);
    }
}

bool IsCarDataModified() {
    std::array<uint32_t, 3> words{};
    ComputeCarDataChecks(0, words);
    return words != ExpectedCarDataChecks();
}

} // namespace qv
