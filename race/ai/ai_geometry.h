// Small plane-geometry helpers the AI driver's files share: the driver works
// in metres on the ground plane, with 16.16 positions only where it reads
// the world.
#pragma once

#include "core/det_math.h"
#include "core/fixed_point.h"
#include "core/float_math.h"
#include "world/probe_record.h"

#include <cstdint>

namespace qv::ai {

// Column c of a rotation: 0 the car's right, 1 its forward, 2 its up axis.
inline FloatVec3 Column(const FloatMat3& m, int32_t c) {
    return {m.m[0][static_cast<size_t>(c)], m.m[1][static_cast<size_t>(c)], m.m[2][static_cast<size_t>(c)]};
}

// The 2D cross product a.x b.y - a.y b.x: positive when b turns left of a.
inline float Cross2(const FloatVec3& a, const FloatVec3& b) {
    return a.x * b.y - a.y * b.x;
}

// From `from` to `to` in metres, horizontally.
inline FloatVec3 Between(const FixedVec3& to, const FixedVec3& from) {
    return {MetresBetween(to.x, from.x), MetresBetween(to.y, from.y), 0};
}

inline float SafeAsin(float x) {
    return x >= -1 && x <= 1 ? dmath::Asin(x) : 0.0f;
}

inline FloatVec3 RotateZ(const FloatVec3& v, float angle) {
    const float c = dmath::Cos(angle), s = dmath::Sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// Node index arithmetic round a run of n nodes.
inline int32_t Wrap(int32_t i, int32_t n) {
    return ((i % n) + n) % n;
}

// A line's points, the racing line's and the pit lane's, keep 2048/65536 m above
// the probed ground so the line never sinks into it.
inline constexpr int32_t kLineLift = 2048;
// Ground kinds above the ones a line may cross count as kind 0.
inline constexpr int32_t kHighestLineKind = 11;

// The ground kind a line point records for a probe's hit.
inline uint8_t LineKind(const ProbeRecord& record) {
    const int32_t kind = ProbeSurfaceKind(record);
    return static_cast<uint8_t>(kind > kHighestLineKind || kind < 0 ? 0 : kind);
}

} // namespace qv::ai
