// A small PNG writer for pictures the tests make, so that a person can look
// at them: build/test-images/<name>.png.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// 8-bit grey (channels 1) or RGBA (channels 4) pixels, row by row. False when
// the file cannot be written.
bool WritePng(const std::string& path, int32_t width, int32_t height, int32_t channels,
              const std::vector<uint8_t>& pixels);

// The folder the tests save their pictures in (created on demand).
std::string TestImagePath(const std::string& name);

} // namespace qv::test
