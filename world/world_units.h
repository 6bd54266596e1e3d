// Conversions between the floats of world records and the world's 16.16
// positions and 16-bit angles, and the checks that keep them in range.
//
// Positions are 16.16 metres within ±32768 m, so a length read from a file
// that is not finite or lies beyond that range cannot be right: readers refuse
// it rather than let a conversion overflow.
#pragma once

#include <cmath>
#include <cstdint>

namespace qv {

inline constexpr float kMaxWorldMetres = 32767.0f;
// Radians to 16-bit angles: the factor the system has always used, truncated.
inline constexpr float kRadiansToAngle = 10430.0f;
// Angles in radians beyond this many turns are no angle a file means.
inline constexpr float kMaxWorldRadians = 100000.0f;

// Sums of positions wrap like 32-bit machine arithmetic: data near the edge
// of the world must not make a result undefined.
inline int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(v);
}

inline bool IsFiniteFloat(float v) {
    return std::isfinite(v);
}
// A length or coordinate in metres that fits the world's 16.16 range.
inline bool IsWorldMetres(float m) {
    return std::isfinite(m) && std::fabs(m) <= kMaxWorldMetres;
}
// An angle whose 16-bit form does not overflow.
inline bool IsWorldRadians(float a) {
    return std::isfinite(a) && std::fabs(a) <= kMaxWorldRadians;
}

// Rounds to the nearest integer, ties to even, as every conversion of the world does.
inline int32_t RoundToInt(float v) {
    return static_cast<int32_t>(std::lrint(v));
}
inline int32_t RoundToInt(double v) {
    return static_cast<int32_t>(std::lrint(v));
}
inline int32_t MetresToFixed(float m) {
    return RoundToInt(m * 65536.0f);
}
inline int32_t RadiansToAngle(float a) {
    return static_cast<int32_t>(a * kRadiansToAngle);
}

} // namespace qv
