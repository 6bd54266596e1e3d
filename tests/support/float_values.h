// Values the tests feed in where a file or a peer could: one definition for
// every test file, so files compiled in one batch never define them twice.
#pragma once

#include <limits>

namespace qv::test {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace qv::test
