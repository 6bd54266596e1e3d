/*
 * Does the float vector and matrix work and converts between metres and 16.16. The rotation
 * setters take sines and cosines from dmath and fill the matrix directly, while TransformToFixed
 * and ToFixed return to integers through RoundToFixed. The grouping of the float operations is
 * part of the result, since regrouping a sum can change its last bits.
 */
#include "core/float_math.h"

#include "core/det_math.h"

#include <cmath>

namespace qv {

namespace {

// Nearest integer, ties to even, wrapping to 32 bits like the 16.16 sums it
// feeds; a value out of range gives an unspecified number rather than undefined behaviour.
int32_t RoundToFixed(float value) {
    return static_cast<int32_t>(std::lrint(value));
}

} // namespace

float FloatVec2::Length() const {
    // In double the squares can't overflow: 1e30 squared is beyond float but fits here.
    const double dx = x, dy = y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

void FloatVec2::SetLength(float L) {
    // Taking (3, 4) to length 10 gives a scale of 2 and (6, 8). A negative L reverses the
    // direction.
    const float scale = L / Length();
    x *= scale;
    y *= scale;
}

float FloatVec2::Normalise() {
    // Taken once before x changes, since y needs the same divisor.
    const float length = Length();
    x /= length;
    y /= length;
    return length;
}

void FloatMat3::Multiply(const FloatMat3& other, FloatMat3& out) const {
    FloatMat3 product;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            product.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
        }
    }
    out = product;
}

void FloatMat3::SetRotationZ(float angle) {
    const float c = dmath::Cos(angle), s = dmath::Sin(angle);
    m = {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

void FloatMat3::SetRotationXY(float a, float b) {
    const float ca = dmath::Cos(a), sa = dmath::Sin(a);
    const float cb = dmath::Cos(b), sb = dmath::Sin(b);
    // Matches FixedRotationXY element by element, so the two must change together.
    m = {{{cb, 0, sb}, {sa * sb, ca, -(sa * cb)}, {-(ca * sb), sa, ca * cb}}};
}

void FloatMat3::SetAxisAngle(float x, float y, float z, float angle) {
    SetAxisCosSin(x, y, z, dmath::Cos(angle), dmath::Sin(angle));
}

void FloatMat3::SetAxisCosSin(float x, float y, float z, float c, float s) {
    // c and s must belong to the same angle. For the axis (0, 0, 1) the matrix reduces to that of
    // SetRotationZ.
    const float t = 1 - c;
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    m = {{{xx + c * (1 - xx), xy * t - s * z, xz * t + s * y},
          {xy * t + s * z, yy + c * (1 - yy), yz * t - s * x},
          {xz * t - s * y, yz * t + s * x, zz + c * (1 - zz)}}};
}

void FloatMat3::SetInverse(const FloatMat3& source) {
    const auto& a = source.m;
    // Cofactors of the first row also give the determinant.
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    // The cofactor's sign is folded into the order of subtraction, so the determinant below is a
    // plain sum.
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    // For a diagonal of 2, 4, 8 the determinant is 64 and c00 is 32, which gives 0.5 as the first
    // element.
    const float inverseDeterminant = 1.0f / (a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02);
    FloatMat3 inverse;
    inverse.m = {{{c00 * inverseDeterminant, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inverseDeterminant,
                   (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inverseDeterminant},
                  {c01 * inverseDeterminant, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inverseDeterminant,
                   (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inverseDeterminant},
                  {c02 * inverseDeterminant, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inverseDeterminant,
                   (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inverseDeterminant}}};
    *this = inverse;
}

void FloatMat3::TransformToFixed(const FloatVec3& vector, const FixedVec3& offset, FixedVec3& out) const {
    auto turned = [&](int row) {
        const float metres = m[row][0] * vector.x + m[row][1] * vector.y + m[row][2] * vector.z;
        // Rounded to whole units before the offset is added, because a float's 24 bits can't hold
        // a full 32-bit position.
        return RoundToFixed(metres * 65536.0f);
    };
    out = {WrapAdd(turned(0), offset.x), WrapAdd(turned(1), offset.y),
           WrapAdd(turned(2), offset.z)};
}

void FloatMat3::ToFixed(FixedMat3& out) const {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[i][j] = RoundToFixed(m[i][j] * 65536.0f);
    }
}

void FloatMat3::FromFixed(const FixedMat3& source) {
    for (int i = 0; i < 3; ++i) {
        // Rotation elements, at most 65536 in size, convert exactly; values needing more than 24
        // bits are rounded.
        for (int j = 0; j < 3; ++j) m[i][j] = static_cast<float>(source.m[i][j]) * kFixedToMetres;
    }
}

} // namespace qv
