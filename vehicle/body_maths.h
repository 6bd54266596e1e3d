// Small float vector operations of the rigid bodies, each written out in one
// fixed order of operations: with no contraction and no reassociation every
// build gets the same bits from them.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"
#include "world/world_units.h"

#include <cmath>
#include <cstdint>

namespace qv {

inline FloatVec3 Add(const FloatVec3& a, const FloatVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline FloatVec3 Sub(const FloatVec3& a, const FloatVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline FloatVec3 Scale(const FloatVec3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}
inline FloatVec3 Divide(const FloatVec3& v, float d) {
    return {v.x / d, v.y / d, v.z / d};
}
inline float Dot(const FloatVec3& a, const FloatVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline FloatVec3 Cross(const FloatVec3& a, const FloatVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSquared(const FloatVec3& v) {
    return Dot(v, v);
}
inline float Length(const FloatVec3& v) {
    return std::sqrt(Dot(v, v));
}

// m × v
inline FloatVec3 Mul(const FloatMat3& m, const FloatVec3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
// transpose(m) × v: a world vector in the axes whose columns m holds.
inline FloatVec3 MulTransposed(const FloatMat3& m, const FloatVec3& v) {
    return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
            m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
            m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

// A 16.16 vector in metres.
// An inertia tensor about the origin moved to the centre of mass `c` of a body
// of mass `mass` (the parallel-axis shift; products carry their minus sign).
inline void ShiftInertiaToCentre(FloatMat3& inertia, float mass, const FloatVec3& c) {
    auto& I = inertia.m;
    I[0][0] -= mass * (c.y * c.y + c.z * c.z);
    I[1][1] -= mass * (c.x * c.x + c.z * c.z);
    I[2][2] -= mass * (c.x * c.x + c.y * c.y);
    I[0][1] += mass * c.x * c.y;
    I[1][0] += mass * c.x * c.y;
    I[0][2] += mass * c.x * c.z;
    I[2][0] += mass * c.x * c.z;
    I[1][2] += mass * c.y * c.z;
    I[2][1] += mass * c.y * c.z;
}

inline FloatVec3 ToMetres(const FixedVec3& v) {
    return {static_cast<float>(v.x) * kFixedToMetres, static_cast<float>(v.y) * kFixedToMetres,
            static_cast<float>(v.z) * kFixedToMetres};
}
// Difference and sum of two 16.16 points, wrapping like the machine arithmetic of the world.
inline FixedVec3 FixedSub(const FixedVec3& a, const FixedVec3& b) {
    return {WrapSub(a.x, b.x), WrapSub(a.y, b.y), WrapSub(a.z, b.z)};
}
inline FixedVec3 FixedAdd(const FixedVec3& a, const FixedVec3& b) {
    return {WrapAdd(a.x, b.x), WrapAdd(a.y, b.y), WrapAdd(a.z, b.z)};
}
// Nearest integer, ties to even, of metres × 65536 per axis.
inline FixedVec3 RoundToFixed(const FloatVec3& metres) {
    return {MetresToFixed(metres.x), MetresToFixed(metres.y), MetresToFixed(metres.z)};
}
// The 16.16 dot product: the three 64-bit products summed, then shifted.
inline int64_t FixedDot64(const FixedVec3& a, const FixedVec3& b) {
    return (int64_t{a.x} * b.x + int64_t{a.y} * b.y + int64_t{a.z} * b.z) >> 16;
}

} // namespace qv
