/*
 * Pins down the fixed-point vector, matrix and transform arithmetic, where 65536 stands for 1.
 * Expected values are mostly exact to the unit, because the rounding direction and the wrapping at
 * 32 bits are part of the results. The plain tests cover lengths, normalising, products, setters
 * and file values. The rotation tests share a fixture that builds the trig tables before the first
 * of them runs, since the rotation matrices are made from those tables.
 */
#include "core/fixed_point.h"

#include "core/data_file.h"
#include "core/trig_tables.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

namespace qv {

// How failure messages show a vector (found by argument lookup, kept to this file).
static std::ostream& operator<<(std::ostream& out, const FixedVec3& v) {
    // Prints the raw units without dividing by 65536, so a mismatch of a single unit stays
    // visible.
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace {

TEST(FixedPoint, IntLengthRoundsThroughSinglePrecisionTiesToEven) {
    struct Case {
        int32_t x, y, z;
        int32_t length;
    };
    // Between 2^22 and 2^23 singles step by 0.5, so a length of 4194305.4999 first becomes
    // 4194305.5 and then goes to the even 4194306. Rounding the double straight to an integer
    // would give 4194305, so the detour through single precision changes results.
    const Case cases[] = {
        {3, 4, 0, 5},
        {0, 0, 0, 0},
        {1, 1, 0, 1}, // 1.41
        {1, 1, 1, 2}, // 1.73
        {-3, 0, -4, 5},
        {4194304, 2048, 0, 4194304},  // 4194304.4999..., a single-precision tie, goes to even
        {4194305, 2048, 0, 4194306},  // 4194305.4999..., a tie after rounding to single, goes up to even
        {33554433, 0, 0, 33554432},   // above 2^25 singles step by 4
        {INT32_MIN, 0, 0, INT32_MAX}, // 2^31 has no int32: saturates
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX},
        {INT32_MAX, 0, 0, INT32_MAX},   // rounds to the single 2^31
        {2147483500, 0, 0, 2147483520}, // the largest single below 2^31
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntLength3D(c.x, c.y, c.z), c.length) << c.x << " " << c.y << " " << c.z;
        // With z at 0 both functions measure the same vector, so these rows check the 2D length as
        // well.
        if (c.z == 0) {
            EXPECT_EQ(IntLength2D(c.x, c.y), c.length) << c.x << " " << c.y;
        }
    }
}

TEST(FixedPoint, NormaliseScalesToUnitTruncatingTowardZero) {
    struct Case {
        FixedVec3 in;
        bool result;
        FixedVec3 out;
    };
    // In the last row each component should be 65536 / sqrt(3) = 37837.2, which is cut to 37837.
    // Its squares add up to 3 * 2^62, too large for a signed 64-bit sum though not for an unsigned
    // one.
    const Case cases[] = {
        {{0, 0, 0}, false, {0, 0, 0}},
        {{kFixedOne * 3, 0, 0}, true, {kFixedOne, 0, 0}},
        {{1, 0, 0}, true, {kFixedOne, 0, 0}},
        {{3, 4, 0}, true, {39321, 52428, 0}},     // 39321.6 and 52428.8
        {{-3, -4, 0}, true, {-39321, -52428, 0}}, // toward zero, not minus infinity
        {{0, 0, -kFixedOne / 2}, true, {0, 0, -kFixedOne}},
        {{INT32_MIN, INT32_MIN, INT32_MIN}, true, {-37837, -37837, -37837}},
    };
    for (const Case& c : cases) {
        // The function scales its argument in place, so it works on a copy. A zero vector has no
        // direction: the result is false and the vector stays zero.
        FixedVec3 v = c.in;
        EXPECT_EQ(NormaliseFixedVec(v), c.result) << c.in;
        EXPECT_EQ(v, c.out) << c.in;
    }
}

TEST(FixedPoint, NormalisedPointsUpWhenShorterThan256Units) {
    struct Case {
        FixedVec3 in;
        FixedVec3 out;
    };
    // The rows at 255 and 256 fix the boundary: 256 units, or 1/256 of a metre, is just long
    // enough to keep its own direction. Anything shorter gives the unit z vector, whichever way it
    // pointed.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, kFixedOne}},
        {{100, 0, 0}, {0, 0, kFixedOne}},
        {{-255, 0, 0}, {0, 0, kFixedOne}},
        {{256, 0, 0}, {kFixedOne, 0, 0}},
        {{-3 * kFixedOne, 4 * kFixedOne, 0}, {-39321, 52428, 0}},
    };
    for (const Case& c : cases) {
        // The sevens show that the output is written in the fallback case too, not left as it was.
        FixedVec3 out{7, 7, 7};
        NormalisedFixedVec(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
        // Input and output may be the same vector, so the length must be taken before any
        // component is overwritten.
        FixedVec3 inPlace = c.in;
        NormalisedFixedVec(inPlace, inPlace);
        EXPECT_EQ(inPlace, c.out) << c.in;
    }
}

TEST(FixedPoint, CrossNormalised) {
    struct Case {
        FixedVec3 a, b;
        FixedVec3 out;
    };
    // The fourth row's cross product is (1, -1, 0), with unit components of 65536 / sqrt(2) =
    // 46340.95. The expected 46341 is rounded to nearest, unlike NormaliseFixedVec, which would
    // cut it to 46340. Parallel or zero inputs span no plane and give zero, not the upward vector
    // that NormalisedFixedVec falls back to.
    const Case cases[] = {
        {{kFixedOne, 0, 0}, {0, kFixedOne, 0}, {0, 0, kFixedOne}},
        {{0, kFixedOne, 0}, {kFixedOne, 0, 0}, {0, 0, -kFixedOne}},
        {{3, 0, 0}, {0, 4, 0}, {0, 0, kFixedOne}}, // short vectors still have a direction
        {{kFixedOne, kFixedOne, 0}, {0, 0, kFixedOne}, {46341, -46341, 0}},
        {{kFixedOne, 2 * kFixedOne, 3 * kFixedOne},
         {-2 * kFixedOne, -4 * kFixedOne, -6 * kFixedOne},
         {0, 0, 0}}, // parallel
        {{0, 0, 0}, {kFixedOne, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        FixedVec3 out{7, 7, 7};
        FixedCrossNormalised(c.a, c.b, out);
        EXPECT_EQ(out, c.out) << c.a << " x " << c.b;
    }
}

TEST(FixedPoint, DistancesInMetres) {
    // The differences are 3, 4 and 12 metres: sqrt(9 + 16 + 144) = 13, and without z sqrt(9 + 16)
    // = 5.
    const FixedVec3 a{kFixedOne, 2 * kFixedOne, 3 * kFixedOne};
    const FixedVec3 b{4 * kFixedOne, 6 * kFixedOne, 15 * kFixedOne};
    EXPECT_EQ(FixedDistance(a, b), 13.0f);
    EXPECT_EQ(FixedDistance2D(a, b), 5.0f);
    // The differences are 32-bit: points at the two ends of the range are one unit apart.
    const FixedVec3 top{INT32_MAX, 0, 0};
    // INT32_MAX - INT32_MIN is 2^32 - 1, which wraps to -1 in 32 bits, so the distance is one
    // unit.
    const FixedVec3 bottom{INT32_MIN, 0, 0};
    EXPECT_EQ(FixedDistance(top, bottom), 1.0f / 65536.0f);
    EXPECT_EQ(FixedDistance2D(top, bottom), 1.0f / 65536.0f);

    // The first argument is a running maximum in square metres: 1 + 4 + 4 = 9 replaces 0, then the
    // smaller 4 leaves it alone. Callers have to set it before the first call.
    float maximum = 0.0f;
    MaxSquaredLength(maximum, {kFixedOne, 2 * kFixedOne, 2 * kFixedOne});
    EXPECT_EQ(maximum, 9.0f);
    MaxSquaredLength(maximum, {2 * kFixedOne, 0, 0});
    EXPECT_EQ(maximum, 9.0f);
}

TEST(FixedPoint, ProductsShiftTheSumTowardMinusInfinity) {
    // An arithmetic shift right by 16 turns the product -1 into -1, where a division would cut it
    // to 0. Small negative products therefore never vanish, while small positive ones do.
    EXPECT_EQ(FixedMul(-1, 1), -1);
    EXPECT_EQ(FixedMul(1, 1), 0);
    EXPECT_EQ(FixedMul(-kFixedOne, kFixedOne), -kFixedOne);
    EXPECT_EQ(FixedMul(3 * kFixedOne, -kFixedOne / 2), -3 * kFixedOne / 2);

    struct Case {
        FixedVec3 row;
        FixedVec3 v;
        int32_t result;
    };
    // Half plus half shows the order: 32768 + 32768 = 65536 shifts to 1, while shifting each
    // product first would give 0 + 0. In the last row the sum is 2^63 - 2^33 + 2; after the shift
    // by 16 its low 32 bits read as -131072.
    const Case cases[] = {
        {{-1, 0, 0}, {1, 0, 0}, -1},
        {{1, 1, 0}, {kFixedOne / 2, kFixedOne / 2, 0}, 1}, // shifted after the sum, not per product
        {{-1, -1, 0}, {kFixedOne / 2, kFixedOne / 2, 0}, -1},
        {{-1, -1, 0}, {kFixedOne / 4, kFixedOne / 4, 0}, -1},
        {{2 * kFixedOne, 3 * kFixedOne, -kFixedOne}, {kFixedOne, kFixedOne, kFixedOne}, 4 * kFixedOne},
        // Three full-range products overflow the signed 64-bit sum; the low bits are kept.
        {{INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MIN, INT32_MIN}, 0},
        {{INT32_MAX, INT32_MAX, 0}, {INT32_MAX, INT32_MAX, 0}, -131072},
    };
    for (const Case& c : cases) {
        FixedMat3 m;
        // Each column supplies only its x, so the three values form the matrix's first row and
        // out.x is that row's dot product with the vector.
        FixedMat3FromColumns(m, {c.row.x, 0, 0}, {c.row.y, 0, 0}, {c.row.z, 0, 0});
        FixedVec3 out;
        MulFixedMat3Vec(m, c.v, out);
        EXPECT_EQ(out.x, c.result) << c.row << " . " << c.v;
    }
}

class FixedRotation : public testing::Test {
protected:
    static void SetUpTestSuite() { BuildTrigTables(); }

    static FixedVec3 Rotate(const FixedMat3& m, const FixedVec3& v) {
        FixedVec3 out;
        MulFixedMat3Vec(m, v, out);
        return out;
    }
};

// A full turn is 65536 angle units, so 16384 is a quarter and 32768 a half. Quarter turns come out
// exact, with no tolerance, and are right-handed: z takes x to y, x takes y to z, y takes z to x.
TEST_F(FixedRotation, QuarterTurnsMoveTheAxes) {
    FixedMat3 m;
    FixedRotationZ(m, 16384);
    EXPECT_EQ(Rotate(m, kFixedUnitX), kFixedUnitY);
    FixedRotationX(m, 16384);
    EXPECT_EQ(Rotate(m, kFixedUnitY), kFixedUnitZ);
    FixedRotationY(m, 16384);
    EXPECT_EQ(Rotate(m, kFixedUnitZ), kFixedUnitX);
    FixedRotationZ(m, 32768);
    EXPECT_EQ(Rotate(m, kFixedUnitY), (FixedVec3{0, -kFixedOne, 0}));
}

TEST_F(FixedRotation, AnglesTakeTheirLow16Bits) {
    for (int32_t a : {0, 1, 5000, 16384, 40000, 65535}) {
        // Adding whole turns to an angle adds whole turns to its multiples as well, so 3 * wrapped
        // and 7 * wrapped must give the same matrix. The largest value, 7 * (65535 + 6553600) =
        // 46333945, stays well inside int32.
        for (int32_t wrapped : {a + 65536, a - 65536, a + 65536 * 100}) {
            FixedMat3 expected;
            FixedMat3 actual;
            FixedRotationX(expected, a);
            FixedRotationX(actual, wrapped);
            EXPECT_EQ(actual, expected) << a;
            FixedRotationY(expected, a);
            FixedRotationY(actual, wrapped);
            EXPECT_EQ(actual, expected) << a;
            FixedRotationZ(expected, a);
            FixedRotationZ(actual, wrapped);
            EXPECT_EQ(actual, expected) << a;
            FixedRotationZXY(expected, a, 3 * a, 7 * a);
            FixedRotationZXY(actual, wrapped, 3 * wrapped, 7 * wrapped);
            EXPECT_EQ(actual, expected) << a;
        }
    }
}

// Roll about y acts on the vector first, then pitch about x, then heading about z. Quarter turns
// make the order visible, because swapping two of them sends an axis somewhere else.
TEST_F(FixedRotation, CompositeRotationsApplyInOrder) {
    struct Case {
        int32_t heading, pitch, roll;
        FixedVec3 v;
        FixedVec3 expected;
    };
    const Case cases[] = {
        {16384, 0, 0, kFixedUnitX, kFixedUnitY},
        {0, 16384, 0, kFixedUnitY, kFixedUnitZ},
        {0, 0, 16384, kFixedUnitX, {0, 0, -kFixedOne}},
        {16384, 16384, 0, kFixedUnitY, kFixedUnitZ},        // pitched up, then the turn leaves it
        {16384, 0, 16384, kFixedUnitX, {0, 0, -kFixedOne}}, // rolled down, then the turn leaves it
        {16384, 16384, 16384, kFixedUnitZ, kFixedUnitY},    // roll z to x, pitch leaves x, turn x to y
    };
    for (const Case& c : cases) {
        FixedMat3 m;
        FixedRotationZXY(m, c.heading, c.pitch, c.roll);
        EXPECT_EQ(Rotate(m, c.v), c.expected) << c.heading << " " << c.pitch << " " << c.roll;
    }
    // Without roll the order is the same: pitch takes y to z and the heading leaves z alone, while
    // pitch leaves x alone and the heading takes it to y.
    FixedMat3 zx;
    FixedRotationZX(zx, 16384, 16384);
    EXPECT_EQ(Rotate(zx, kFixedUnitY), kFixedUnitZ);
    EXPECT_EQ(Rotate(zx, kFixedUnitX), kFixedUnitY);
}

// Rx(a) × Ry(b) negates its products after the shift: one unit above what the
// general matrix product (which shifts the negative product) gives.
TEST_F(FixedRotation, XYNegatesAfterTheShift) {
    const int32_t a = 5000;
    const int32_t b = 9000;
    FixedMat3 direct;
    FixedRotationXY(direct, a, b);
    FixedMat3 rx;
    FixedMat3 ry;
    FixedMat3 product;
    FixedRotationX(rx, a);
    FixedRotationY(ry, b);
    MulFixedMat3(rx, ry, product);

    const int32_t sa = FixedSin(a), ca = FixedCos(a), sb = FixedSin(b), cb = FixedCos(b);
    // The one-unit difference exists only if the shift drops a remainder. For a product of 1,
    // negating after the shift gives 0, but shifting -1 gives -1; for an exact multiple of 65536
    // both ways agree and the checks below would fail.
    ASSERT_NE((static_cast<int64_t>(sa) * cb) % 65536, 0);
    ASSERT_NE((static_cast<int64_t>(ca) * sb) % 65536, 0);
    EXPECT_EQ(direct.m[1][2], -FixedMul(sa, cb));
    EXPECT_EQ(direct.m[2][0], -FixedMul(ca, sb));
    EXPECT_EQ(direct.m[1][2], product.m[1][2] + 1);
    EXPECT_EQ(direct.m[2][0], product.m[2][0] + 1);
    // The entries without a minus sign agree.
    for (auto [i, j] :
         std::initializer_list<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}) {
        EXPECT_EQ(direct.m[i][j], product.m[i][j]) << i << j;
    }
}

TEST_F(FixedRotation, InverseTransformUndoesTransform) {
    struct Case {
        int32_t heading, pitch, roll;
        FixedVec3 position;
        FixedVec3 point;
    };
    // The table matrices are orthonormal to about 1/30000, so the error grows
    // with the point's distance from the transform's origin: points within a
    // metre or two come back within a few units.
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0}, {kFixedOne, 2 * kFixedOne, 3 * kFixedOne}},
        {12345,
         2345,
         60000,
         {100 * kFixedOne, -50 * kFixedOne, 3 * kFixedOne},
         {-kFixedOne, kFixedOne, kFixedOne / 3}},
        {40000, 65000, 100, {-20000 * kFixedOne, 30000 * kFixedOne, -500}, {kFixedOne / 2, -kFixedOne, 12}},
        {9000, 0, 0, {INT32_MAX, INT32_MIN, 0}, {kFixedOne, kFixedOne, kFixedOne}},
    };
    for (const Case& c : cases) {
        FixedTransform t;
        FixedMat3 rotation;
        FixedRotationZXY(rotation, c.heading, c.pitch, c.roll);
        SetFixedTransform(t, rotation, c.position);
        FixedVec3 world;
        FixedVec3 back;
        TransformFixedPoint(t, c.point, world);
        InverseTransformFixedPoint(t, world, back);
        // Four units are 4 / 65536 of a metre, about 0.06 mm, which leaves room for the table
        // error and the truncation in both directions.
        EXPECT_NEAR(back.x, c.point.x, 4) << c.heading;
        EXPECT_NEAR(back.y, c.point.y, 4) << c.heading;
        EXPECT_NEAR(back.z, c.point.z, 4) << c.heading;
    }
}

TEST_F(FixedRotation, ComposedTransformPlacesTheInnerFrame) {
    FixedTransform outer;
    FixedRotationZ(outer.matrix, 16384);
    outer.position = {10 * kFixedOne, 0, 0};
    FixedTransform inner;
    FixedRotationX(inner.matrix, 16384);
    inner.position = {0, 2 * kFixedOne, 0};

    FixedTransform composed;
    // The composed transform must equal applying the inner one first and the outer one second; the
    // inner position is itself turned by the outer matrix before the outer position is added.
    ComposeFixedTransforms(outer, inner, composed);
    FixedVec3 point;
    TransformFixedPoint(composed, kFixedUnitY, point);
    // Inner: y to z, then +2 along y; outer: turn (0, 2, 1) to (-2, 0, 1), then +10 along x.
    EXPECT_EQ(point, (FixedVec3{8 * kFixedOne, 0, kFixedOne}));

    // Outputs may alias inputs.
    FixedTransform inPlace = outer;
    ComposeFixedTransforms(inPlace, inner, inPlace);
    EXPECT_EQ(inPlace, composed);
    FixedVec3 v = kFixedUnitY;
    TransformFixedPoint(composed, v, v);
    EXPECT_EQ(v, point);
    // All three arguments are one matrix, so a product written straight into the output would
    // spoil elements still to be read. Two quarter turns make exactly a half turn, because their
    // entries are only 0 and 65536 in size.
    FixedMat3 m = outer.matrix;
    MulFixedMat3(m, m, m);
    FixedMat3 halfTurn;
    FixedRotationZ(halfTurn, 32768);
    EXPECT_EQ(m, halfTurn);
}

TEST_F(FixedRotation, PositionsWrapAt32Bits) {
    FixedTransform t = kIdentityFixedTransform;
    t.position = {INT32_MAX, INT32_MIN, 0};
    FixedVec3 out;
    // INT32_MAX + 1 wraps to INT32_MIN and INT32_MIN - 1 to INT32_MAX. The inverse wraps the other
    // way, so the small offset comes back exactly, even with input and output in the same vector.
    TransformFixedPoint(t, {1, -1, 0}, out);
    EXPECT_EQ(out, (FixedVec3{INT32_MIN, INT32_MAX, 0}));
    InverseTransformFixedPoint(t, out, out);
    EXPECT_EQ(out, (FixedVec3{1, -1, 0}));
}

TEST(FixedPoint, MatrixSetters) {
    FixedMat3 m;
    // Arguments run row by row and the first index is the row, so the 7 lands in m[2][0].
    SetFixedMat3(m, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.m[0][2], 3);
    EXPECT_EQ(m.m[2][0], 7);
    FixedMat3 columns;
    // Each vector is one column: {1, 4, 7} goes down the first column, giving the same matrix as
    // the row-ordered call above.
    FixedMat3FromColumns(columns, {1, 4, 7}, {2, 5, 8}, {3, 6, 9});
    EXPECT_EQ(columns, m);
    SetFixedMat3Scale(m, 3 * kFixedOne);
    EXPECT_EQ(m, (FixedMat3{{{{3 * kFixedOne, 0, 0}, {0, 3 * kFixedOne, 0}, {0, 0, 3 * kFixedOne}}}}));
    FixedMat3FromColumns(m, kFixedUnitX, kFixedUnitY, kFixedUnitZ);
    EXPECT_EQ(m, kIdentityFixedMat3);
}

TEST(FixedPoint, FileValuesAreLittleEndianInRowOrder) {
    test::TempFolder folder;
    const std::string path = folder / "values.bin";
    DataFile out;
    ASSERT_TRUE(CreateDataFile(out, nullptr, path.c_str(), "QVTEST", 1));
    // Twelve words make up one transform: nine matrix elements in row order, then the position as
    // 10, 11 and 12.
    for (uint32_t value = 1; value <= 12; ++value) WriteDataU32(out, value);
    WriteFixedVec({-1, 0x12345678, INT32_MIN}, out);
    ASSERT_TRUE(CloseDataFile(out));

    const std::string bytes = folder.Read("values.bin");
    ASSERT_EQ(bytes.size(), 8u + 15 * 4);
    // Skips the 8-byte header, the twelve transform words and the vector's x to reach its y, whose
    // lowest byte must come first.
    EXPECT_EQ(bytes.substr(8 + 13 * 4, 4), std::string("\x78\x56\x34\x12", 4));

    DataFile in;
    int32_t version = 0;
    ASSERT_EQ(OpenDataFileFromMemory(in, bytes.data(), bytes.size(), "QVTEST", version, 1), nullptr);
    FixedTransform t;
    ReadFixedTransform(t, in);
    EXPECT_EQ(t.matrix.m[0][1], 2);
    EXPECT_EQ(t.matrix.m[1][0], 4);
    EXPECT_EQ(t.matrix.m[2][2], 9);
    EXPECT_EQ(t.position, (FixedVec3{10, 11, 12}));
    FixedVec3 v;
    ReadFixedVec(v, in);
    EXPECT_EQ(v, (FixedVec3{-1, 0x12345678, INT32_MIN}));
    // Reading exactly the fifteen stored words is not a failure; only the read past them marks the
    // stream.
    EXPECT_FALSE(DataFileFailed(in));
    ReadFixedMat3(t.matrix, in); // nothing left
    EXPECT_TRUE(DataFileFailed(in));
}

} // namespace
} // namespace qv
