// 16.16 fixed-point vectors, matrices and transforms.
//
// World positions are signed 32-bit 16.16 metres (one unit = 1/65536 m) with z
// up; rotations come from 16-bit angles through the trig tables. Everything
// here is integer arithmetic unless a float is named, so every machine gets
// the same bits. A product of two 16.16 values is formed in 64 bits; a dot
// product adds its three 64-bit products before one arithmetic shift right by
// 16 (rounding toward minus infinity) and keeps the low 32 bits. Nothing
// saturates: the world's size keeps values within ±32768 m, and sums beyond
// that wrap.
//
// The output of every operation may be one of its inputs.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct DataFile;

struct FixedVec3 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    friend bool operator==(const FixedVec3&, const FixedVec3&) = default;
};

// Rows first: m[row][column]. A rotation maps object coordinates to world
// coordinates as M × v, so its columns are the object's axes in the world.
struct FixedMat3 {
    std::array<std::array<int32_t, 3>, 3> m{};

    friend bool operator==(const FixedMat3&, const FixedMat3&) = default;
};

// world = matrix × local + position
struct FixedTransform {
    FixedMat3 matrix;
    FixedVec3 position;

    friend bool operator==(const FixedTransform&, const FixedTransform&) = default;
};

inline constexpr int32_t kFixedOne = 65536;
// Turns a 16.16 value into metres wherever a float is needed.
inline constexpr float kFixedToMetres = 1.0f / 65536.0f;

inline constexpr FixedVec3 kZeroFixedVec{};
inline constexpr FixedVec3 kFixedUnitX{kFixedOne, 0, 0};
inline constexpr FixedVec3 kFixedUnitY{0, kFixedOne, 0};
inline constexpr FixedVec3 kFixedUnitZ{0, 0, kFixedOne};
inline constexpr FixedMat3 kIdentityFixedMat3{{{{kFixedOne, 0, 0}, {0, kFixedOne, 0}, {0, 0, kFixedOne}}}};
inline constexpr FixedTransform kIdentityFixedTransform{kIdentityFixedMat3, kZeroFixedVec};

// 32-bit sums and differences wrap as the hardware's do; unsigned arithmetic
// keeps that defined.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The wrapped difference of two 16.16 coordinates, in metres.
inline float MetresBetween(int32_t to, int32_t from) {
    return static_cast<float>(WrapSub(to, from)) * kFixedToMetres;
}

// (a × b) >> 16 with a 64-bit product, low 32 bits kept.
inline int32_t FixedMul(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// Lengths of integer vectors: the sum of squares in double precision, its
// square root rounded to single precision and then to the nearest integer
// (ties to even). Exact to the unit up to 256 m in 16.16; lengths beyond the
// 32-bit range give INT32_MAX.
int32_t IntLength2D(int32_t x, int32_t y);
int32_t IntLength3D(int32_t x, int32_t y, int32_t z);

// Scales v to length 65536 in place (64-bit division, truncating toward zero)
// and returns true; a zero vector is left as it is and gives false.
bool NormaliseFixedVec(FixedVec3& v);
// out = in scaled to length 65536, or straight up (0, 0, 65536) when in is
// shorter than 256 units (1/256 m).
void NormalisedFixedVec(const FixedVec3& in, FixedVec3& out);
// out = a × b scaled to length 65536 through single-precision floats; the zero
// vector when a and b are parallel or one of them is zero.
void FixedCrossNormalised(const FixedVec3& a, const FixedVec3& b, FixedVec3& out);

// Distance in metres between two 16.16 points; the component differences wrap
// at 32 bits.
float FixedDistance(const FixedVec3& a, const FixedVec3& b);
float FixedDistance2D(const FixedVec3& a, const FixedVec3& b);
// Raises `maximum` to the squared length of v in square metres when that is larger.
void MaxSquaredLength(float& maximum, const FixedVec3& v);

// x, y, z as 32-bit little-endian values.
void ReadFixedVec(FixedVec3& v, DataFile& stream);
void WriteFixedVec(const FixedVec3& v, DataFile& stream);

void SetFixedMat3(FixedMat3& m, int32_t m00, int32_t m01, int32_t m02, int32_t m10, int32_t m11, int32_t m12,
                  int32_t m20, int32_t m21, int32_t m22);
// The matrix whose columns are x, y and z.
void FixedMat3FromColumns(FixedMat3& m, const FixedVec3& x, const FixedVec3& y, const FixedVec3& z);
// d on the diagonal, 0 elsewhere.
void SetFixedMat3Scale(FixedMat3& m, int32_t d);
// out = a × b
void MulFixedMat3(const FixedMat3& a, const FixedMat3& b, FixedMat3& out);
// out = m × v
void MulFixedMat3Vec(const FixedMat3& m, const FixedVec3& v, FixedVec3& out);

// Rotations by 16-bit angles (65536 per turn; only the low 16 bits count),
// right-handed about the named axis. The trig tables must be built.
void FixedRotationX(FixedMat3& m, int32_t angle);
void FixedRotationY(FixedMat3& m, int32_t angle);
void FixedRotationZ(FixedMat3& m, int32_t angle);
// Rx(a) × Ry(b), written out with each product shifted on its own.
void FixedRotationXY(FixedMat3& m, int32_t a, int32_t b);
// Rz(a) × Rx(b)
void FixedRotationZX(FixedMat3& m, int32_t a, int32_t b);
// Rz(heading) × (Rx(pitch) × Ry(roll)): a vector is rolled, then pitched, then turned.
void FixedRotationZXY(FixedMat3& m, int32_t heading, int32_t pitch, int32_t roll);

// Nine 32-bit little-endian values in row order.
void ReadFixedMat3(FixedMat3& m, DataFile& stream);

void SetFixedTransform(FixedTransform& t, const FixedMat3& matrix, const FixedVec3& position);
// out = a ∘ b: b's local frame placed inside a's.
void ComposeFixedTransforms(const FixedTransform& a, const FixedTransform& b, FixedTransform& out);
// Object space to world space: out = t.matrix × v + t.position.
void TransformFixedPoint(const FixedTransform& t, const FixedVec3& v, FixedVec3& out);
// World space to object space for a rotation: out = transpose(t.matrix) × (v - t.position).
void InverseTransformFixedPoint(const FixedTransform& t, const FixedVec3& v, FixedVec3& out);
// The matrix, then the position.
void ReadFixedTransform(FixedTransform& t, DataFile& stream);

} // namespace qv
