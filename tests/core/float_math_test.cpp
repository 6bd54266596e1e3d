/*
 * Checks the float vector and matrix helpers and their conversion to the fixed-point types.
 * Results that pass through sines, cosines or an inverse are compared within a tolerance, while
 * conversions to fixed point must match exactly. Rotations are checked against hand-written
 * matrices or products of other rotations.
 */
#include "core/float_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace qv {
namespace {

constexpr float kPi = 3.14159265f;

void ExpectNear(const FloatMat3& actual, const FloatMat3& expected, float tolerance) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << i << ", " << j;
    }
}

FloatMat3 Identity() {
    return FloatMat3{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
}

FloatMat3 AxisAngle(float x, float y, float z, float angle) {
    FloatMat3 m;
    m.SetAxisAngle(x, y, z, angle);
    return m;
}

TEST(FloatVec2, LengthsAndScaling) {
    const FloatVec2 v{3, -4};
    EXPECT_EQ(v.Length(), 5);
    EXPECT_EQ(v.LengthSquared(), 25);

    FloatVec2 scaled = v;
    // The direction is kept and only the size changes: a length of 5 set to 10 doubles both
    // components.
    scaled.SetLength(10);
    EXPECT_FLOAT_EQ(scaled.x, 6);
    EXPECT_FLOAT_EQ(scaled.y, -8);

    FloatVec2 unit = v;
    // The return value is the length before scaling, so a caller gets it without a second square
    // root.
    EXPECT_EQ(unit.Normalise(), 5);
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.y, -0.8f);

    // The double-precision sum keeps large components from overflowing.
    EXPECT_FLOAT_EQ((FloatVec2{3e20f, 4e20f}).Length(), 5e20f);
}

// Each builder is checked against a rotation built another way, so a sign slip in either shows.
TEST(FloatMat3, RotationBuildersAgree) {
    const float a = 0.7f, b = -1.9f;
    FloatMat3 z;
    z.SetRotationZ(kPi / 2);
    ExpectNear(AxisAngle(0, 0, 1, kPi / 2), z, 1e-6f);
    ExpectNear(z, FloatMat3{{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}}, 1e-6f);

    FloatMat3 xy, product;
    xy.SetRotationXY(a, b);
    AxisAngle(1, 0, 0, a).Multiply(AxisAngle(0, 1, 0, b), product);
    ExpectNear(xy, product, 1e-6f);

    // Right-handed: a quarter turn about x takes y to z.
    ExpectNear(AxisAngle(1, 0, 0, kPi / 2), FloatMat3{{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}}, 1e-6f);
}

TEST(FloatMat3, AxisAngleKeepsItsAxisAndStaysOrthonormal) {
    // SetAxisAngle is given a unit axis here: 4 + 9 + 36 = 49, so the sevenths have length 1.
    const float axis[3] = {2.0f / 7, -3.0f / 7, 6.0f / 7};
    const FloatMat3 r = AxisAngle(axis[0], axis[1], axis[2], 2.3f);
    for (int i = 0; i < 3; ++i) {
        // A rotation leaves its own axis where it was, so row i times the axis must give back
        // component i.
        EXPECT_NEAR(r.m[i][0] * axis[0] + r.m[i][1] * axis[1] + r.m[i][2] * axis[2], axis[i], 1e-6f) << i;
    }
    FloatMat3 transposed, product;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) transposed.m[i][j] = r.m[j][i];
    }
    // The product with the transpose is the identity only when the rows have unit length and are
    // perpendicular.
    r.Multiply(transposed, product);
    ExpectNear(product, Identity(), 1e-6f);
}

TEST(FloatMat3, InverseUndoesTheMatrixEvenInPlace) {
    const FloatMat3 inertia{{{{420, -12, 3.5f}, {-12, 1500, -40}, {3.5f, -40, 1700}}}};
    // The zero in the first corner would break an elimination that divides by it without swapping
    // rows. The determinant is -26, so an inverse does exist.
    const FloatMat3 skewed{{{{0, 2, -1}, {3, 0.5f, 4}, {-2, 1, 1}}}};
    for (const FloatMat3& source : {inertia, skewed, AxisAngle(0.6f, 0, 0.8f, 1)}) {
        FloatMat3 inverse, product;
        inverse.SetInverse(source);
        source.Multiply(inverse, product);
        ExpectNear(product, Identity(), 1e-5f);

        FloatMat3 inPlace = source;
        inPlace.SetInverse(inPlace);
        // Exact equality is meant: inverting in place must run on the same input values as
        // inverting into a separate matrix.
        EXPECT_EQ(inPlace, inverse);
        inPlace.Multiply(source, inPlace);
        ExpectNear(inPlace, Identity(), 1e-5f);
    }
}

TEST(FloatMat3, FixedConversionsRoundToNearestEven) {
    FixedMat3 fixed;
    Identity().ToFixed(fixed);
    EXPECT_EQ(fixed, kIdentityFixedMat3);
    FloatMat3 back;
    back.FromFixed(fixed);
    EXPECT_EQ(back, Identity());

    // Elements of 1.5, 2.5, -1.5 and -0.5 units, one above half and a whole turn of the scale.
    const FloatMat3 halves{
        {{{1.5f / 65536, 2.5f / 65536, -1.5f / 65536}, {-0.5f / 65536, 2.75f / 65536, -1}, {0.25f, 0, 100}}}};
    // Dividing by 65536 only changes a float's exponent, so these are true ties: 1.5 and 2.5 both
    // go to 2, and -0.5 goes to 0.
    halves.ToFixed(fixed);
    const FixedMat3 expected{{{{2, 2, -2}, {0, 3, -65536}, {16384, 0, 6553600}}}};
    EXPECT_EQ(fixed, expected);
}

TEST(FloatMat3, TransformToFixedTurnsAnOffsetOntoAPosition) {
    FloatMat3 quarterTurn;
    quarterTurn.SetRotationZ(kPi / 2);
    const FixedVec3 position{10 << 16, -(3 << 16), 7};
    FixedVec3 moved;
    // The turn takes (1, 0, -0.5) to (0, 1, -0.5), which is (0, 65536, -32768) in units; added to
    // the position, y goes from -3 to -2 metres.
    quarterTurn.TransformToFixed({1, 0, -0.5f}, position, moved);
    EXPECT_EQ(moved, (FixedVec3{10 << 16, -(2 << 16), 7 - 32768}));

    // The output may be the position it offsets.
    Identity().TransformToFixed({-1.0f / 65536, 2.5f / 65536, 0}, moved, moved);
    EXPECT_EQ(moved, (FixedVec3{(10 << 16) - 1, -(2 << 16) + 2, 7 - 32768}));
}

} // namespace
} // namespace qv
