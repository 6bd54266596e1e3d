// Single-precision vectors and the 3×3 float matrix of the physics and cameras.
//
// The physics turns bodies with float matrices and moves them by float offsets
// in metres, folding those into 16.16 world positions (core/fixed_point.h) at
// the end of each step. Angles are radians; sines and cosines come from the
// deterministic maths module so every build turns bodies by the same bits.
#pragma once

#include "core/fixed_point.h"

#include <array>

namespace qv {

struct FloatVec2 {
    float x = 0;
    float y = 0;

    // Square root of x² + y², formed in double precision.
    float Length() const;
    float LengthSquared() const { return x * x + y * y; }
    // Scales the vector to length L. A zero vector has no direction and becomes non-finite.
    void SetLength(float L);
    // Scales the vector to length 1 and returns the length it had (a zero vector becomes non-finite).
    float Normalise();
};

// An offset or direction in metres, world or body axes.
struct FloatVec3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

// Rows first: m[row][column], laid out and meaning the same as FixedMat3. A
// rotation maps body coordinates to world coordinates as M × v.
// The output of every operation may be one of its inputs.
struct FloatMat3 {
    std::array<std::array<float, 3>, 3> m{};

    // out = this × other
    void Multiply(const FloatMat3& other, FloatMat3& out) const;
    // Right-handed rotation about z.
    void SetRotationZ(float angle);
    // Rx(a) × Ry(b), written out.
    void SetRotationXY(float a, float b);
    // Right-handed rotation by `angle` about the unit axis (x, y, z).
    void SetAxisAngle(float x, float y, float z, float angle);
    // The same rotation from the angle's cosine and sine.
    void SetAxisCosSin(float x, float y, float z, float c, float s);
    // The inverse by cofactors. The source must be invertible (rotations and inertia tensors are).
    void SetInverse(const FloatMat3& source);
    // out = round(this × vector in 16.16) + offset: a float offset in metres, turned and added to a position.
    void TransformToFixed(const FloatVec3& vector, const FixedVec3& offset, FixedVec3& out) const;
    // Each element × 65536, rounded to the nearest integer (ties to even).
    void ToFixed(FixedMat3& out) const;
    // Each element × 1/65536.
    void FromFixed(const FixedMat3& source);

    friend bool operator==(const FloatMat3&, const FloatMat3&) = default;
};

} // namespace qv
