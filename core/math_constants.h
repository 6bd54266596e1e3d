#pragma once

#include <numbers>

namespace qv {

// Pi in single precision, as the engine's code uses it, and in double.
inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
inline constexpr double kPiDouble = std::numbers::pi;

// The gravity of the engine's world, m/s².
inline constexpr float kGravity = 9.81f;

} // namespace qv
