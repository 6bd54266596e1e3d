/*
 * Does the 16.16 vector, matrix and transform arithmetic. Matrix products and turned points go
 * through FixedDot3, while integer lengths go through RoundedLength in floating point and come
 * back as whole units. Results are worked out in full before the output is assigned, which is what
 * lets an output be one of the inputs. The transform functions build on the matrix ones, so a
 * change in rounding there reaches the transforms too.
 */
#include "core/fixed_point.h"

#include "core/data_file.h"
#include "core/trig_tables.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// a0·b0 + a1·b1 + a2·b2 in 16.16. Three full-range products can exceed the
// signed 64-bit range, so the sum wraps in unsigned arithmetic before the
// arithmetic shift.
int32_t FixedDot3(int32_t a0, int32_t a1, int32_t a2, int32_t b0, int32_t b1, int32_t b2) {
    const uint64_t sum = static_cast<uint64_t>(static_cast<int64_t>(a0) * b0) +
                         static_cast<uint64_t>(static_cast<int64_t>(a1) * b1) +
                         static_cast<uint64_t>(static_cast<int64_t>(a2) * b2);
    // One shift for the whole sum keeps fractions that separate shifts would drop: three products
    // of 32768 add up to 98304 and give 1, not 0. A sum of -1 gives -1, since the shift rounds
    // down.
    return static_cast<int32_t>(static_cast<int64_t>(sum) >> 16);
}

// The length rule: the square root rounded to single precision, then to the
// nearest integer (ties to even). Kept in 64 bits because a vector spanning
// more than the world can be longer than any int32.
int64_t RoundedLength(double sumOfSquares) {
    // Single precision holds 24 bits, so lengths above 16777216 units lose their lowest bits:
    // 16777217 becomes 16777216.
    const float length = static_cast<float>(std::sqrt(sumOfSquares));
    // nearbyint follows the current rounding mode, so ties go to even only while that mode is
    // round to nearest.
    return static_cast<int64_t>(std::nearbyint(length));
}

int32_t SaturatedLength(int64_t length) {
    // The longest 3D vector is about 3.72 billion units, well above INT32_MAX, so the clamp has to
    // come before the cast.
    return static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
}

int64_t Length3D(const FixedVec3& v) {
    // Widened before squaring, because the square of 46341 already overflows an int32.
    const double x = v.x;
    const double y = v.y;
    const double z = v.z;
    return RoundedLength(x * x + y * y + z * z);
}

// Each component × 65536 / length, truncating toward zero. The length is never
// below a component by more than its single-precision rounding, so the
// quotients stay within 32 bits.
FixedVec3 ScaledToUnit(const FixedVec3& v, int64_t length) {
    auto scale = [length](int32_t c) {
        // Multiplying before dividing keeps the fraction: (3, 4, 0) has length 5 and becomes
        // (39321, 52428, 0). The caller must rule out a length of 0 first.
        return static_cast<int32_t>(static_cast<int64_t>(c) * kFixedOne / length);
    };
    return {scale(v.x), scale(v.y), scale(v.z)};
}

} // namespace

int32_t IntLength2D(int32_t x, int32_t y) {
    const double dx = x;
    const double dy = y;
    return SaturatedLength(RoundedLength(dx * dx + dy * dy));
}

int32_t IntLength3D(int32_t x, int32_t y, int32_t z) {
    return SaturatedLength(Length3D({x, y, z}));
}

bool NormaliseFixedVec(FixedVec3& v) {
    const int64_t length = Length3D(v);
    // The shortest non-zero vector has length 1, so this catches exactly the zero vector and
    // guards the division.
    if (length == 0) return false;
    v = ScaledToUnit(v, length);
    return true;
}

void NormalisedFixedVec(const FixedVec3& in, FixedVec3& out) {
    const int64_t length = Length3D(in);
    // Too short to have a trustworthy direction.
    if (length < 256) {
        // A length of 255 gives straight up, while (0, 256, 0) is scaled to (0, 65536, 0). Zero
        // vectors also end here, before any division.
        out = kFixedUnitZ;
        return;
    }
    out = ScaledToUnit(in, length);
}

void FixedCrossNormalised(const FixedVec3& a, const FixedVec3& b, FixedVec3& out) {
    // Products and the length in double; the components, the scale factor and
    // the scaled components each rounded to single precision.
    const double ax = a.x, ay = a.y, az = a.z;
    const double bx = b.x, by = b.y, bz = b.z;
    const float cx = static_cast<float>(ay * bz - az * by);
    const float cy = static_cast<float>(az * bx - ax * bz);
    const float cz = static_cast<float>(ax * by - ay * bx);
    const double squaredLength =
        static_cast<double>(cx) * cx + static_cast<double>(cy) * cy + static_cast<double>(cz) * cz;
    // The components are whole numbers, so the squared length is either 0 or at least 1. The test
    // must stay ahead of the division by its root.
    if (!(squaredLength > 0.0001)) {
        out = kZeroFixedVec;
        return;
    }
    // The cross product of the x and y unit vectors has cz = 2^32, too large for an int32. The
    // scale is then 1/65536 and brings it to 65536 before the conversion to integer.
    const float scale = static_cast<float>(kFixedOne / std::sqrt(squaredLength));
    auto scaled = [scale](float c) { return static_cast<int32_t>(std::nearbyint(c * scale)); };
    out = {scaled(cx), scaled(cy), scaled(cz)};
}

float FixedDistance(const FixedVec3& a, const FixedVec3& b) {
    // The subtraction is done on integers, where it is exact; converting the coordinates to float
    // first would lose low bits far from the origin. Because it wraps, the two ends of the int32
    // range count as one unit apart.
    const float dx = static_cast<float>(WrapSub(a.x, b.x)) * kFixedToMetres;
    const float dy = static_cast<float>(WrapSub(a.y, b.y)) * kFixedToMetres;
    const float dz = static_cast<float>(WrapSub(a.z, b.z)) * kFixedToMetres;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float FixedDistance2D(const FixedVec3& a, const FixedVec3& b) {
    const float dx = static_cast<float>(WrapSub(a.x, b.x)) * kFixedToMetres;
    const float dy = static_cast<float>(WrapSub(a.y, b.y)) * kFixedToMetres;
    // Height is left out, so two points one above the other are 0 m apart.
    return std::sqrt(dx * dx + dy * dy);
}

void MaxSquaredLength(float& maximum, const FixedVec3& v) {
    const float x = static_cast<float>(v.x) * kFixedToMetres;
    const float y = static_cast<float>(v.y) * kFixedToMetres;
    const float z = static_cast<float>(v.z) * kFixedToMetres;
    const float squaredLength = x * x + y * y + z * z;
    // The maximum only ever rises, so the caller sets its starting value. A vector of (131072, 0,
    // 0) is 2 m long and raises a maximum of 0 to 4.
    if (squaredLength > maximum) maximum = squaredLength;
}

void ReadFixedVec(FixedVec3& v, DataFile& stream) {
    v.x = ReadDataI32(stream);
    v.y = ReadDataI32(stream);
    v.z = ReadDataI32(stream);
}

void WriteFixedVec(const FixedVec3& v, DataFile& stream) {
    // The cast keeps the bit pattern, so -1 is written as 0xFFFFFFFF.
    WriteDataU32(stream, static_cast<uint32_t>(v.x));
    WriteDataU32(stream, static_cast<uint32_t>(v.y));
    WriteDataU32(stream, static_cast<uint32_t>(v.z));
}

void SetFixedMat3(FixedMat3& m, int32_t m00, int32_t m01, int32_t m02, int32_t m10, int32_t m11, int32_t m12,
                  int32_t m20, int32_t m21, int32_t m22) {
    m.m = {{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}};
}

void FixedMat3FromColumns(FixedMat3& m, const FixedVec3& x, const FixedVec3& y, const FixedVec3& z) {
    // The arguments run in row order, so each row takes the same component from all three axes.
    SetFixedMat3(m, x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

void SetFixedMat3Scale(FixedMat3& m, int32_t d) {
    SetFixedMat3(m, d, 0, 0, 0, d, 0, 0, 0, d);
}

void MulFixedMat3(const FixedMat3& a, const FixedMat3& b, FixedMat3& out) {
    FixedMat3 product;
    for (int i = 0; i < 3; ++i) {
        const auto& row = a.m[i];
        for (int j = 0; j < 3; ++j) {
            // Each element is rounded down on its own, so long chains of products can drift away
            // from a pure rotation.
            product.m[i][j] = FixedDot3(row[0], row[1], row[2], b.m[0][j], b.m[1][j], b.m[2][j]);
        }
    }
    out = product;
}

void MulFixedMat3Vec(const FixedMat3& m, const FixedVec3& v, FixedVec3& out) {
    const auto& r = m.m;
    out = {FixedDot3(r[0][0], r[0][1], r[0][2], v.x, v.y, v.z),
           FixedDot3(r[1][0], r[1][1], r[1][2], v.x, v.y, v.z),
           FixedDot3(r[2][0], r[2][1], r[2][2], v.x, v.y, v.z)};
}

void FixedRotationX(FixedMat3& m, int32_t angle) {
    const int32_t c = FixedCos(angle);
    const int32_t s = FixedSin(angle);
    // A positive angle turns y towards z: the second column is (0, c, s).
    SetFixedMat3(m, kFixedOne, 0, 0, 0, c, -s, 0, s, c);
}

void FixedRotationY(FixedMat3& m, int32_t angle) {
    const int32_t c = FixedCos(angle);
    const int32_t s = FixedSin(angle);
    // The minus sits below the diagonal here, unlike in the x and z rotations, because a
    // right-handed turn about y takes z towards x.
    SetFixedMat3(m, c, 0, s, 0, kFixedOne, 0, -s, 0, c);
}

void FixedRotationZ(FixedMat3& m, int32_t angle) {
    const int32_t c = FixedCos(angle);
    const int32_t s = FixedSin(angle);
    SetFixedMat3(m, c, -s, 0, s, c, 0, 0, 0, kFixedOne);
}

// Multiplying the two rotations with MulFixedMat3 could differ in the last bit, because there the
// minus goes in before the shift: -(1 >> 16) is 0, but -1 >> 16 is -1.
void FixedRotationXY(FixedMat3& m, int32_t a, int32_t b) {
    const int32_t ca = FixedCos(a);
    const int32_t sa = FixedSin(a);
    const int32_t cb = FixedCos(b);
    const int32_t sb = FixedSin(b);
    // The minus signs come after the shifts, which round toward minus infinity.
    SetFixedMat3(m, cb, 0, sb, FixedMul(sa, sb), ca, -FixedMul(sa, cb), -FixedMul(ca, sb), sa,
                 FixedMul(ca, cb));
}

void FixedRotationZX(FixedMat3& m, int32_t a, int32_t b) {
    FixedMat3 rz;
    FixedMat3 rx;
    FixedRotationZ(rz, a);
    FixedRotationX(rx, b);
    // The right-hand factor acts first, so a vector is turned about x by b and then about z by a.
    MulFixedMat3(rz, rx, m);
}

void FixedRotationZXY(FixedMat3& m, int32_t heading, int32_t pitch, int32_t roll) {
    FixedMat3 rz;
    FixedMat3 rxy;
    FixedRotationZ(rz, heading);
    FixedRotationXY(rxy, pitch, roll);
    // Pitch and roll are combined and rounded before the heading comes in; grouping the three
    // differently can change the last bits.
    MulFixedMat3(rz, rxy, m);
}

void ReadFixedMat3(FixedMat3& m, DataFile& stream) {
    for (auto& row : m.m) {
        for (int32_t& value : row) value = ReadDataI32(stream);
    }
}

void SetFixedTransform(FixedTransform& t, const FixedMat3& matrix, const FixedVec3& position) {
    t.matrix = matrix;
    t.position = position;
}

void ComposeFixedTransforms(const FixedTransform& a, const FixedTransform& b, FixedTransform& out) {
    FixedTransform composed;
    MulFixedMat3(a.matrix, b.matrix, composed.matrix);
    // The origin of b is a point in a's frame, so it takes both a's rotation and a's offset.
    // Without rotation, offsets of 1 m and 2 m along one axis give 3 m.
    TransformFixedPoint(a, b.position, composed.position);
    out = composed;
}

void TransformFixedPoint(const FixedTransform& t, const FixedVec3& v, FixedVec3& out) {
    FixedVec3 rotated;
    MulFixedMat3Vec(t.matrix, v, rotated);
    out = {WrapAdd(rotated.x, t.position.x), WrapAdd(rotated.y, t.position.y),
           WrapAdd(rotated.z, t.position.z)};
}

void InverseTransformFixedPoint(const FixedTransform& t, const FixedVec3& v, FixedVec3& out) {
    // The offset comes off before the turn, the reverse of the order in TransformFixedPoint.
    const int32_t dx = WrapSub(v.x, t.position.x);
    const int32_t dy = WrapSub(v.y, t.position.y);
    const int32_t dz = WrapSub(v.z, t.position.z);
    const auto& r = t.matrix.m;
    // Reading the columns as rows gives the transpose, which undoes a rotation but not a scale:
    // with 2.0 on the diagonal, going out and back multiplies by 4. Rounding down in both
    // directions can leave a round trip slightly off.
    out = {FixedDot3(r[0][0], r[1][0], r[2][0], dx, dy, dz), FixedDot3(r[0][1], r[1][1], r[2][1], dx, dy, dz),
           FixedDot3(r[0][2], r[1][2], r[2][2], dx, dy, dz)};
}

void ReadFixedTransform(FixedTransform& t, DataFile& stream) {
    ReadFixedMat3(t.matrix, stream);
    ReadFixedVec(t.position, stream);
}

} // namespace qv
