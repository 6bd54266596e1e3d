// The built-in car definitions: one data-file image per catalogue car
// (vehicle/car_data_blocks.cpp, written by `quivra-datagen --car-blocks`,
// never edited by hand), and the check words of the car data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// The block of catalogue car `index` and its size; null and 0 for an index outside 0..19.
void GetCarDataBlock(int32_t index, const uint8_t*& data, size_t& size);

// The three check words the built-in car data must give (ComputeCarDataChecks).
const std::array<uint32_t, 3>& ExpectedCarDataChecks();

} // namespace qv
