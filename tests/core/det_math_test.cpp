/*
 * Tests the dmath functions in three ways: accuracy against the C library's long double functions,
 * exact results for special values, and identical result bits from build to build. The accuracy
 * tests draw arguments from a seeded SampleGenerator, measure each result with UlpError and hold
 * the worst error against a bound. The special values go through Call, which maps an enum value to
 * the overload of the wanted precision. The determinism test runs a fixed argument list through
 * each function into an Fnv1a64 hash. Seeds, draws and their order therefore belong to the tests:
 * changing them changes the samples and, in the determinism test, the stored hashes too.
 */
#include "core/det_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath> // the C library serves as the reference here, never in the engine
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace qv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

// The unsigned integer as wide as T, for std::bit_cast. Any type that is not 8 bytes wide maps to
// 32 bits, so T is meant to be float or double.
template <typename T> using BitsOf = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;

// A fixed integer generator (SplitMix64): the same sequence on every machine.
class SampleGenerator {
public:
    explicit SampleGenerator(uint64_t seed) : state_(seed) {}

    // The state moves on by a fixed step and the returned value is a scrambled copy of it, so the
    // sequence depends on the seed alone. Unsigned overflow wraps by definition, which the
    // additions and multiplications rely on.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1) with 53 random bits.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
    // Takes exactly one draw from the generator, whatever the bounds are.
    double Uniform(double low, double high) { return low + (high - low) * Unit(); }

private:
    uint64_t state_;
};

// ---------------------------------------------------------------------------
// Accuracy against the C library's long double functions

// Error of `result` in units in the last place of T at `reference`.
template <typename T> long double UlpError(T result, long double reference) {
    // A NaN reference demands a NaN result. A mismatch counts as an infinite error, which no bound
    // accepts.
    if (std::isnan(reference)) return std::isnan(result) ? 0.0L : kInf;
    // The reference is narrowed to T first, because a finite long double may overflow T. For
    // example, 1e39 is infinity as a float, so only a result of positive infinity is then free of
    // error.
    if (std::isinf(static_cast<T>(reference)) || std::isinf(result))
        return result == static_cast<T>(reference) ? 0.0L : kInf;
    int exponent;
    // frexp scales the fraction into [0.5, 1), so a reference of 1.0 has exponent 1. For double,
    // with 53 digits, the unit is then 2^(1-53) = 2^-52, the spacing of doubles just above 1.
    std::frexp(reference, &exponent);
    int digits = std::numeric_limits<T>::digits;
    // For double this is -1021 - 53 = -1074. Below the normal range the spacing stops shrinking,
    // so without this floor a subnormal result would be measured in units finer than T can
    // represent.
    int lowest = std::numeric_limits<T>::min_exponent - digits; // subnormal spacing
    long double ulp = std::ldexp(1.0L, std::max(exponent - digits, lowest));
    // The result is widened before the subtraction, so that the reference is not rounded to T and
    // the fraction of a unit survives.
    return std::fabs(static_cast<long double>(result) - reference) / ulp;
}

using FloatFunction = float (*)(float);
using DoubleFunction = double (*)(double);
using Reference = long double (*)(long double);

// Describes where the arguments are drawn from. With logarithmic set, both bounds must be above
// zero, since Sample takes their logarithms.
struct Range {
    double low;
    double high;
    bool logarithmic; // log-uniform in |x| over [low, high], both signs
};

// One function over one range. The two pointer types differ in their argument, which is how a
// single name such as dmath::Sin in a table row resolves to the float overload in one field and
// the double overload in the other.
struct UnaryCase {
    const char* name;
    FloatFunction floatFunction;
    DoubleFunction doubleFunction;
    Reference reference;
    Range range;
};

// In the logarithmic case the logarithm is drawn uniformly, so each decade is equally likely: from
// 1e-3 to 1e3, about as many samples fall between 0.001 and 0.01 as between 100 and 1000. A plain
// uniform draw would hardly visit the small values. The sign takes a second draw, so the two kinds
// of range use up the generator at different rates.
double Sample(SampleGenerator& generator, const Range& range) {
    if (!range.logarithmic) return generator.Uniform(range.low, range.high);
    double magnitude = std::exp(generator.Uniform(std::log(range.low), std::log(range.high)));
    return (generator.Next() & 1) != 0 ? -magnitude : magnitude;
}

// Log over both signs of the sample ranges: of |x|.
long double ReferenceLog(long double x) {
    return logl(fabsl(x));
}
// Sample also yields negative arguments for the logarithmic ranges, where Log alone would give NaN
// and the comparison would measure nothing. The overload pair lets a table row fill both function
// fields with one name.
float LogOfMagnitude(float x) {
    return dmath::Log(std::fabs(x));
}
double LogOfMagnitude(double x) {
    return dmath::Log(std::fabs(x));
}

// The documented bounds (docs/det_math.md): float results are all but
// correctly rounded, double results stay within one ulp.
constexpr double kFloatBound = 0.51;
// The unit is that of UlpError. Rounding to nearest already costs up to 0.5, so the float bound
// leaves only 0.01 for the computation itself and the double bound leaves 0.5.
constexpr double kDoubleBound = 1.0;

// The smallest subnormal double, 2^-1074. The next constant is the smallest normal one, 2^-1022,
// and the last row of the table samples the subnormals between them.
constexpr double kSmallestDouble = 4.9406564584124654e-324;
constexpr double kDoubleMinNormal = 2.2250738585072014e-308;

// clang-format off
const UnaryCase kUnaryCases[] = {
    {"Sin", dmath::Sin, dmath::Sin, sinl, {-0.7853981633974483, 0.7853981633974483, false}},
    {"Sin", dmath::Sin, dmath::Sin, sinl, {-10.0, 10.0, false}},
    {"Sin", dmath::Sin, dmath::Sin, sinl, {-1e6, 1e6, false}},
    {"Sin", dmath::Sin, dmath::Sin, sinl, {1e6, 1e300, true}},
    {"Sin", dmath::Sin, dmath::Sin, sinl, {kSmallestDouble, 1e-3, true}},
    {"Cos", dmath::Cos, dmath::Cos, cosl, {-10.0, 10.0, false}},
    {"Cos", dmath::Cos, dmath::Cos, cosl, {-1e6, 1e6, false}},
    {"Cos", dmath::Cos, dmath::Cos, cosl, {1e6, 1e300, true}},
    {"Tan", dmath::Tan, dmath::Tan, tanl, {-10.0, 10.0, false}},
    {"Tan", dmath::Tan, dmath::Tan, tanl, {1e6, 1e300, true}},
    {"Asin", dmath::Asin, dmath::Asin, asinl, {-1.0, 1.0, false}},
    {"Asin", dmath::Asin, dmath::Asin, asinl, {1e-300, 1.0, true}},
    {"Acos", dmath::Acos, dmath::Acos, acosl, {-1.0, 1.0, false}},
    {"Acos", dmath::Acos, dmath::Acos, acosl, {1e-300, 1.0, true}},
    {"Atan", dmath::Atan, dmath::Atan, atanl, {-4.0, 4.0, false}},
    {"Atan", dmath::Atan, dmath::Atan, atanl, {1e-300, 1e300, true}},
    {"Exp", dmath::Exp, dmath::Exp, expl, {-20.0, 20.0, false}},
    {"Exp", dmath::Exp, dmath::Exp, expl, {-110.0, 90.0, false}},
    {"Exp", dmath::Exp, dmath::Exp, expl, {-746.0, 710.0, false}},
    {"Log", LogOfMagnitude, LogOfMagnitude, ReferenceLog, {0.5, 2.0, false}},
    {"Log", LogOfMagnitude, LogOfMagnitude, ReferenceLog, {1e-300, 1e300, true}},
    {"Log", LogOfMagnitude, LogOfMagnitude, ReferenceLog, {kSmallestDouble, kDoubleMinNormal, true}},
};
// clang-format on

constexpr int kSamplesPerRange = 100000;

TEST(DetMathAccuracy, UnaryFunctionsStayWithinTheirBounds) {
    for (const UnaryCase& c : kUnaryCases) {
        SCOPED_TRACE(testing::Message() << c.name << " over [" << c.range.low << ", " << c.range.high << "]"
                                        << (c.range.logarithmic ? " (log-uniform, both signs)" : ""));
        // A fresh generator for each row keeps its samples independent of the rows before it, so
        // rows can be added or moved without changing what the others test.
        SampleGenerator generator(0xD37A7u);
        // Only the worst error and its argument are kept and checked after the loop, so a bad
        // function gives one message per precision instead of thousands.
        long double worstFloat = 0, worstDouble = 0;
        double worstFloatAt = 0, worstDoubleAt = 0;
        for (int i = 0; i < kSamplesPerRange; ++i) {
            double x = Sample(generator, c.range);
            long double doubleError = UlpError(c.doubleFunction(x), c.reference(x));
            if (doubleError > worstDouble) worstDouble = doubleError, worstDoubleAt = x;
            // The float reference is computed from xf, not x. Otherwise the rounding of the
            // argument would be charged to the function. The wide ranges also hold doubles too
            // large or too small for a float, so the float function meets infinities and zeros
            // here as well.
            float xf = static_cast<float>(x);
            long double floatError = UlpError(c.floatFunction(xf), c.reference(xf));
            if (floatError > worstFloat) worstFloat = floatError, worstFloatAt = xf;
        }
        // Hexadecimal output shows the argument exactly, so it can be pasted back as a literal to
        // repeat the failure.
        EXPECT_LE(worstDouble, kDoubleBound) << "double, at " << std::hexfloat << worstDoubleAt;
        EXPECT_LE(worstFloat, kFloatBound) << "float, at " << std::hexfloat << worstFloatAt;
    }
}

// Arguments closest to a multiple of pi/2, where range reduction cancels the
// most bits: the nearest doubles and floats to k pi/2 for k < 2^20, and the
// double that comes closest of all.
TEST(DetMathAccuracy, TrigonometryNearMultiplesOfHalfPi) {
    // The first value is about 45.553, next to 29 pi/2, so the cosine nearly vanishes; eight times
    // that lies next to 116 pi, where the sine does. A result so close to zero has tiny units, so
    // a reduction that loses digits shows up as a huge error. The second row holds the doubles
    // nearest pi/2 and pi and the largest finite double.
    const double doubles[] = {0x1.6c6cbc45dc8dep+5, 0x1.6c6cbc45dc8dep+8, std::ldexp(6381956970095103.0, 797),
                              0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1, 0x1.fffffffffffffp+1023};
    for (double x : doubles) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << x);
        EXPECT_LE(UlpError(dmath::Sin(x), sinl(x)), kDoubleBound);
        EXPECT_LE(UlpError(dmath::Cos(x), cosl(x)), kDoubleBound);
        EXPECT_LE(UlpError(dmath::Tan(x), tanl(x)), kDoubleBound);
    }
    // Floats need their own list: a double from the list above, once rounded to float, would no
    // longer lie as close to the multiple. The last one is the largest finite float.
    const float floats[] = {0x1.f9cbe2p+7f, 0x1.2d97c8p+2f, 0x1.9a48dep+15f, 0x1.921fb6p+0f,
                            0x1.fffffep+127f};
    for (float x : floats) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << x);
        EXPECT_LE(UlpError(dmath::Sin(x), sinl(x)), kFloatBound);
        EXPECT_LE(UlpError(dmath::Cos(x), cosl(x)), kFloatBound);
        EXPECT_LE(UlpError(dmath::Tan(x), tanl(x)), kFloatBound);
    }
}

TEST(DetMathAccuracy, Atan2InEveryQuadrantAndScale) {
    struct Scale {
        double low, high;
    };
    // Comparable magnitudes, then independent ones (ratios past 2^+-60 and
    // subnormals included).
    for (Scale scale : {Scale{1e-3, 1e3}, Scale{kSmallestDouble, 1e300}}) {
        // Both scales start from the same seed, so they differ only in how the draws are spread.
        SampleGenerator generator(0xA7A2u);
        long double worstFloat = 0, worstDouble = 0;
        for (int i = 0; i < kSamplesPerRange; ++i) {
            // The two draws stand in separate statements because C++ leaves the evaluation order
            // of function arguments open. Drawn inside the call, x and y could trade places
            // between compilers.
            double y = Sample(generator, {scale.low, scale.high, true});
            double x = Sample(generator, {scale.low, scale.high, true});
            worstDouble = std::max(worstDouble, UlpError(dmath::Atan2(y, x), atan2l(y, x)));
            float yf = static_cast<float>(y), xf = static_cast<float>(x);
            // With the wide scale many doubles narrow to zero or infinity as floats. The double
            // check has already run at this point, so only the float comparison is skipped.
            if (xf == 0 || yf == 0 || std::isinf(xf) || std::isinf(yf)) continue; // the special cases' table
            worstFloat = std::max(worstFloat, UlpError(dmath::Atan2(yf, xf), atan2l(yf, xf)));
        }
        EXPECT_LE(worstDouble, kDoubleBound) << scale.low << " .. " << scale.high;
        EXPECT_LE(worstFloat, kFloatBound) << scale.low << " .. " << scale.high;
    }
}

TEST(DetMathAccuracy, PowOverBasesAndExponents) {
    // x log-uniform, y chosen so that |y log x| spans the whole exponent
    // range, where the error of log x is magnified the most.
    struct Domain {
        double xLow, xHigh;
        // Natural logarithm of the largest result: 700 stays below the double overflow near
        // 709.78, and 85 below the float overflow near 88.72.
        double yLogLimit; // |y log x| up to this
    };
    const Domain doubleDomains[] = {{1e-300, 1e300, 700.0}, {0.999, 1.001, 700.0}, {0.01, 100.0, 30.0}};
    const Domain floatDomains[] = {{1e-37, 1e38, 85.0}, {0.999, 1.001, 85.0}, {0.01, 100.0, 30.0}};
    for (int d = 0; d < 3; ++d) {
        SampleGenerator generator(0x90Fu + d);
        long double worstFloat = 0, worstDouble = 0;
        for (int i = 0; i < kSamplesPerRange; ++i) {
            const Domain& dd = doubleDomains[d];
            // The sign drawn by Sample is dropped, so that the loop counter decides it: one sample
            // in four gets a negative base.
            double x = std::fabs(Sample(generator, {dd.xLow, dd.xHigh, true}));
            if ((i & 3) == 0) x = -x; // with an integer exponent below
            // Dividing by log|x| turns a wanted result exponent into y. For x = 100 and a limit of
            // 30 the logarithm is 4.605, so y stays within about 6.51 either way and the result
            // within e^-30 to e^30.
            double y = generator.Uniform(-dd.yLogLimit, dd.yLogLimit) / std::log(std::fabs(x));
            // A negative base with a fractional exponent would only give NaN. Rounding can carry
            // the result past the limit: for x = -1e200, y = 1.52 becomes 2 and 1e400 overflows.
            // UlpError accepts that when both sides are the same infinity.
            if (x < 0) y = std::nearbyint(y);
            worstDouble = std::max(worstDouble, UlpError(dmath::Pow(x, y), powl(x, y)));

            const Domain& fd = floatDomains[d];
            float xf = static_cast<float>(std::fabs(Sample(generator, {fd.xLow, fd.xHigh, true})));
            if ((i & 3) == 0) xf = -xf;
            // The logarithm is taken of the base already narrowed to float. Near 1 that base can
            // be exactly 1, which makes the divisor zero and yf infinite; powl returns 1 for it.
            float yf =
                static_cast<float>(generator.Uniform(-fd.yLogLimit, fd.yLogLimit) / std::log(std::fabs(xf)));
            if (xf < 0) yf = std::nearbyint(yf);
            worstFloat = std::max(worstFloat, UlpError(dmath::Pow(xf, yf), powl(xf, yf)));
        }
        EXPECT_LE(worstDouble, kDoubleBound) << "domain " << d;
        EXPECT_LE(worstFloat, kFloatBound) << "domain " << d;
    }
}

// ---------------------------------------------------------------------------
// Special values

enum Function { SIN, COS, TAN, ASIN, ACOS, ATAN, ATAN2, EXP, LOG, POW };

// Indexed by the enum value, so the names must stay in the order of the enumerators.
const char* FunctionName(Function f) {
    const char* names[] = {"Sin", "Cos", "Tan", "Asin", "Acos", "Atan", "Atan2", "Exp", "Log", "Pow"};
    return names[f];
}

// T picks the overload. Only ATAN2 and POW read y; for ATAN2 the parameter x carries the ordinate,
// which comes first in the call.
template <typename T> T Call(Function f, T x, T y) {
    switch (f) {
    case SIN:
        return dmath::Sin(x);
    case COS:
        return dmath::Cos(x);
    case TAN:
        return dmath::Tan(x);
    case ASIN:
        return dmath::Asin(x);
    case ACOS:
        return dmath::Acos(x);
    case ATAN:
        return dmath::Atan(x);
    case ATAN2:
        return dmath::Atan2(x, y);
    case EXP:
        return dmath::Exp(x);
    case LOG:
        return dmath::Log(x);
    case POW:
        return dmath::Pow(x, y);
    }
    // Reached only for a value outside the enum; it gives the function a result on that path too.
    return 0;
}

struct SpecialCase {
    Function function;
    double x; // the first argument (y for Atan2)
    double y;
    double expected; // compared bit for bit, so the sign of zero counts; any NaN matches NaN
};

// Halving a double changes only its exponent, so this is exactly half of kPi with no further
// rounding.
constexpr double kHalfPi = kPi / 2;
// The product is formed first and rounded; the division by 4 is exact. The expected value thus
// carries a single rounding beyond that of kPi.
constexpr double kThreeQuarterPi = 3 * kPi / 4;

// Every value here is a float too, so the table serves both precisions.
// clang-format off
const SpecialCase kSpecialCases[] = {
    {SIN, 0.0, 0, 0.0}, {SIN, -0.0, 0, -0.0}, {SIN, kInf, 0, kNaN}, {SIN, -kInf, 0, kNaN}, {SIN, kNaN, 0, kNaN},
    {COS, 0.0, 0, 1.0}, {COS, -0.0, 0, 1.0}, {COS, kInf, 0, kNaN}, {COS, kNaN, 0, kNaN},
    {TAN, 0.0, 0, 0.0}, {TAN, -0.0, 0, -0.0}, {TAN, -kInf, 0, kNaN}, {TAN, kNaN, 0, kNaN},
    {ASIN, 0.0, 0, 0.0}, {ASIN, -0.0, 0, -0.0}, {ASIN, 1.0, 0, kHalfPi}, {ASIN, -1.0, 0, -kHalfPi},
    {ASIN, 1.0000001, 0, kNaN}, {ASIN, -2.0, 0, kNaN}, {ASIN, kInf, 0, kNaN}, {ASIN, kNaN, 0, kNaN},
    {ACOS, 1.0, 0, 0.0}, {ACOS, -1.0, 0, kPi}, {ACOS, 0.0, 0, kHalfPi}, {ACOS, -0.0, 0, kHalfPi},
    {ACOS, 2.0, 0, kNaN}, {ACOS, -kInf, 0, kNaN}, {ACOS, kNaN, 0, kNaN},
    {ATAN, 0.0, 0, 0.0}, {ATAN, -0.0, 0, -0.0}, {ATAN, kInf, 0, kHalfPi}, {ATAN, -kInf, 0, -kHalfPi},
    {ATAN, 1.0, 0, kPi / 4}, {ATAN, kNaN, 0, kNaN},
    // Atan2(y, x): the quadrants, then zeros, infinities and NaNs.
    {ATAN2, 1.0, 1.0, kPi / 4}, {ATAN2, 1.0, -1.0, kThreeQuarterPi},
    {ATAN2, -1.0, -1.0, -kThreeQuarterPi}, {ATAN2, -1.0, 1.0, -kPi / 4},
    {ATAN2, 0.0, 0.0, 0.0}, {ATAN2, -0.0, 0.0, -0.0}, {ATAN2, 0.0, -0.0, kPi}, {ATAN2, -0.0, -0.0, -kPi},
    {ATAN2, 0.0, 3.0, 0.0}, {ATAN2, -0.0, 3.0, -0.0}, {ATAN2, 0.0, -3.0, kPi}, {ATAN2, -0.0, -3.0, -kPi},
    {ATAN2, 2.0, 0.0, kHalfPi}, {ATAN2, 2.0, -0.0, kHalfPi}, {ATAN2, -2.0, 0.0, -kHalfPi},
    {ATAN2, 2.0, kInf, 0.0}, {ATAN2, -2.0, kInf, -0.0}, {ATAN2, 2.0, -kInf, kPi}, {ATAN2, -2.0, -kInf, -kPi},
    {ATAN2, kInf, 5.0, kHalfPi}, {ATAN2, -kInf, -5.0, -kHalfPi},
    {ATAN2, kInf, kInf, kPi / 4}, {ATAN2, -kInf, kInf, -kPi / 4},
    {ATAN2, kInf, -kInf, kThreeQuarterPi}, {ATAN2, -kInf, -kInf, -kThreeQuarterPi},
    {ATAN2, kNaN, 1.0, kNaN}, {ATAN2, 1.0, kNaN, kNaN}, {ATAN2, 0.0, kNaN, kNaN},
    {EXP, 0.0, 0, 1.0}, {EXP, -0.0, 0, 1.0}, {EXP, kInf, 0, kInf}, {EXP, -kInf, 0, 0.0},
    {EXP, 1000.0, 0, kInf}, {EXP, -1000.0, 0, 0.0}, {EXP, kNaN, 0, kNaN},
    {LOG, 1.0, 0, 0.0}, {LOG, 0.0, 0, -kInf}, {LOG, -0.0, 0, -kInf}, {LOG, -1.0, 0, kNaN},
    {LOG, kInf, 0, kInf}, {LOG, -kInf, 0, kNaN}, {LOG, kNaN, 0, kNaN},
    // Pow(x, y): anything to the power 0, and 1 to any power, is 1, NaN included.
    {POW, kNaN, 0.0, 1.0}, {POW, kNaN, -0.0, 1.0}, {POW, kInf, 0.0, 1.0}, {POW, 1.0, kNaN, 1.0},
    {POW, 1.0, -kInf, 1.0}, {POW, kNaN, 1.0, kNaN}, {POW, 2.0, kNaN, kNaN},
    // Negative bases: integer exponents only, odd ones keep the sign.
    {POW, -2.0, 3.0, -8.0}, {POW, -2.0, 2.0, 4.0}, {POW, -2.0, -1.0, -0.5}, {POW, -2.0, 0.5, kNaN},
    {POW, -1.0, kInf, 1.0}, {POW, -1.0, -kInf, 1.0}, {POW, -1.0, 0x1p70, 1.0}, {POW, -0.5, 0x1p70, 0.0},
    {POW, -2.0, 0x1p70, kInf}, {POW, -2.0, -0x1p70, 0.0},
    // Zero bases.
    {POW, 0.0, -3.0, kInf}, {POW, -0.0, -3.0, -kInf}, {POW, -0.0, -2.0, kInf}, {POW, -0.0, -0.5, kInf},
    {POW, 0.0, 3.0, 0.0}, {POW, -0.0, 3.0, -0.0}, {POW, -0.0, 2.0, 0.0}, {POW, -0.0, 0.5, 0.0},
    {POW, 0.0, -kInf, kInf}, {POW, 0.0, kInf, 0.0},
    // Infinite exponents and bases.
    {POW, 0.5, kInf, 0.0}, {POW, 0.5, -kInf, kInf}, {POW, -2.0, kInf, kInf}, {POW, 2.0, -kInf, 0.0},
    {POW, kInf, -1.0, 0.0}, {POW, kInf, 0.5, kInf}, {POW, -kInf, -3.0, -0.0}, {POW, -kInf, -2.0, 0.0},
    {POW, -kInf, 3.0, -kInf}, {POW, -kInf, 2.0, kInf}, {POW, -kInf, 0.5, kInf},
    // Overflow and underflow, and results that are exact.
    {POW, 2.0, 1024.0, kInf}, {POW, -2.0, 1025.0, -kInf}, {POW, 2.0, -1100.0, 0.0}, {POW, -2.0, -1101.0, -0.0},
    {POW, 2.0, 10.0, 1024.0}, {POW, 3.0, 4.0, 81.0}, {POW, 10.0, 2.0, 100.0}, {POW, 2.0, -3.0, 0.125},
    {POW, 9.0, 0.5, 3.0}, {POW, 4.0, 1.5, 8.0}, {POW, 0.25, -0.5, 2.0},
};
// clang-format on

template <typename T> void CheckSpecialCases() {
    for (const SpecialCase& c : kSpecialCases) {
        // Narrowing must keep each case on its side of a boundary. For example, 1.0000001 becomes
        // about 1.00000012 as a float, still above 1, so Asin must still return NaN.
        T x = static_cast<T>(c.x);
        T y = static_cast<T>(c.y);
        T expected = static_cast<T>(c.expected);
        T result = Call(c.function, x, y);
        std::string call = std::string(FunctionName(c.function)) + "(" + std::to_string(c.x) +
                           (c.function == ATAN2 || c.function == POW ? ", " + std::to_string(c.y) : "") + ")";
        // NaN needs its own check: it has many bit patterns, and the table does not fix which one
        // comes back.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(result)) << call << " = " << result;
        else
            EXPECT_EQ(std::bit_cast<BitsOf<T>>(result), std::bit_cast<BitsOf<T>>(expected))
                << call << " = " << result << ", expected " << expected;
    }
}

TEST(DetMathSpecialValues, Float) {
    CheckSpecialCases<float>();
}
TEST(DetMathSpecialValues, Double) {
    CheckSpecialCases<double>();
}

TEST(DetMathSpecialValues, ExpAtTheEdgesOfTheRange) {
    // Finite up to ln(max), then infinite; subnormal results round once.
    EXPECT_TRUE(std::isfinite(dmath::Exp(0x1.62e42fefa39efp+9)));
    // The very next double after the argument above, so the switch to infinity is pinned to one
    // step.
    EXPECT_EQ(dmath::Exp(0x1.62e42fefa39f0p+9), kInf);
    // The smallest subnormal, 2^-1074, is about e^-744.44. e^-745 is 0.57 of it and rounds up to
    // it, while e^-745.2 is 0.47 of it and rounds down to zero.
    EXPECT_EQ(dmath::Exp(-745.0), kSmallestDouble);
    EXPECT_EQ(dmath::Exp(-745.2), 0.0);
    EXPECT_TRUE(std::isfinite(dmath::Exp(88.72283f)));
    EXPECT_EQ(dmath::Exp(88.7229f), std::numeric_limits<float>::infinity());
    // The same edge for float, whose smallest subnormal 2^-149 is about e^-103.28: e^-103.2 is
    // 1.08 of it and rounds to it, e^-104 is 0.49 of it and rounds to zero.
    EXPECT_EQ(dmath::Exp(-103.2f), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(dmath::Exp(-104.0f), 0.0f);
}

TEST(DetMathSpecialValues, SinCosGivesTheBitsOfSinAndCos) {
    // Tiny, large (the long reduction), every quadrant, zeros and non-finite values.
    std::vector<float> samples = {0.0f, -0.0f, 1e-30f, -1e-30f, 0.7853982f, 1.5707964f, 3.1415927f, -2.5f,
                                  1e6f, -3e7f, 1e30f, std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
    SampleGenerator generator(7);
    for (int i = 0; i < 20000; ++i) samples.push_back(static_cast<float>(generator.Uniform(-100, 100)));
    for (float x : samples) {
        float sine = 0, cosine = 0;
        dmath::SinCos(x, sine, cosine);
        // Bits are compared because the samples include NaN, which never equals itself, and both
        // zeros, which compare equal despite their signs.
        EXPECT_EQ(std::bit_cast<uint32_t>(sine), std::bit_cast<uint32_t>(dmath::Sin(x))) << x;
        EXPECT_EQ(std::bit_cast<uint32_t>(cosine), std::bit_cast<uint32_t>(dmath::Cos(x))) << x;
    }
}

TEST(DetMathSpecialValues, NaNResultsAreQuiet) {
    // A signalling NaN comes back quieted; domain errors give a quiet NaN.
    double signalling = std::numeric_limits<double>::signaling_NaN();
    for (double result : {dmath::Sin(signalling), dmath::Log(signalling), dmath::Pow(signalling, 2.0),
                          dmath::Asin(2.0), dmath::Log(-1.0), dmath::Cos(kInf)}) {
        // The bit tested below means "quiet" only within a NaN. An ordinary number such as 1.5 has
        // it set too, so this check has to come first.
        ASSERT_TRUE(std::isnan(result));
        EXPECT_NE(std::bit_cast<uint64_t>(result) & 0x0008000000000000ull, 0u);
    }
}

// ---------------------------------------------------------------------------
// Determinism: every build must produce these very bits.

class Fnv1a64 {
public:
    // Feeds the value's bytes in from the lowest up, taken by shifting, so the hash does not
    // depend on the machine's byte order: 1.0f goes in as 00, 00, 80, 3F. Working on bits also
    // makes the sign of zero and the sign and payload of a NaN count.
    template <typename T> void Add(T value) {
        auto bits = std::bit_cast<BitsOf<T>>(value);
        for (unsigned i = 0; i < sizeof(T); ++i) {
            hash_ ^= (bits >> (8 * i)) & 0xFF;
            hash_ *= 0x100000001B3ull;
        }
    }
    uint64_t Value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Special values and the edges of the functions' ranges.
template <typename T> std::vector<T> SpecialArguments() {
    using Limits = std::numeric_limits<T>;
    // These values lead each argument list, so adding, removing or moving one changes the stored
    // hashes. The second entry negates T(0), since negating the integer 0 would give plain zero.
    return {0,
            -T(0),
            1,
            -1,
            T(0.5),
            T(-0.5),
            2,
            -2,
            T(1e-30),
            Limits::infinity(),
            -Limits::infinity(),
            Limits::quiet_NaN(),
            -Limits::quiet_NaN(),
            Limits::signaling_NaN(),
            Limits::denorm_min(),
            -Limits::denorm_min(),
            Limits::min(),
            Limits::max(),
            -Limits::max(),
            Limits::epsilon(),
            T(kPi / 4),
            T(kPi / 2),
            T(kPi),
            T(3 * kPi / 2),
            T(2 * kPi),
            T(0.41421356237309503),
            T(2.414213562373095),
            T(0.7071067811865476),
            T(1.4142135623730951),
            T(88.72283),
            T(-103.97),
            T(709.782712893384),
            T(-745.1),
            T(1e6),
            T(1e22)};
}

// The special values, every bit pattern at random (huge, subnormal, NaNs
// with payloads), then the function's main range.
template <typename T> std::vector<T> DeterminismArguments(double low, double high) {
    // 35 special values followed by 20000 pairs of draws make 40035 arguments. The seed is fixed,
    // so lists built for different ranges hold the same random bit patterns at the same positions.
    std::vector<T> arguments = SpecialArguments<T>();
    SampleGenerator generator(0x5EEDu);
    for (int i = 0; i < 20000; ++i) {
        // For float the cast keeps the low 32 bits of the draw. The two draws of a round are
        // separate statements, which fixes their order.
        arguments.push_back(std::bit_cast<T>(static_cast<BitsOf<T>>(generator.Next())));
        arguments.push_back(static_cast<T>(generator.Uniform(low, high)));
    }
    return arguments;
}

// The pointer type selects the overload of the function passed in, so one name serves both
// precisions. Results are hashed in argument order.
template <typename T> uint64_t UnaryHash(T (*function)(T), double low, double high) {
    Fnv1a64 hash;
    for (T x : DeterminismArguments<T>(low, high)) hash.Add(function(x));
    return hash.Value();
}

template <typename T> uint64_t BinaryHash(T (*function)(T, T), double low, double high) {
    Fnv1a64 hash;
    std::vector<T> xs = DeterminismArguments<T>(low, high);
    // The second argument spans -high to high and ignores low, so for Pow the main range has bases
    // from 0 to 20 but exponents from -20 to 20.
    std::vector<T> ys = DeterminismArguments<T>(-high, high);
    // Both lists share their random bit patterns, so equal indices would often pair a value with
    // itself. The stride avoids that: i = 6 takes 47514 % 40035 = 7479. As 7919 and 40035 have no
    // common factor, each y is still used exactly once.
    for (size_t i = 0; i < xs.size(); ++i) hash.Add(function(xs[i], ys[(i * 7919) % ys.size()]));
    // The stride pairs special values mostly with ordinary ones, so their 35 x 35 combinations are
    // added separately.
    for (T x : SpecialArguments<T>())
        for (T y : SpecialArguments<T>()) hash.Add(function(x, y));
    return hash.Value();
}

// A row of either table in the test below. Rows are matched by position and the names are not
// compared, so both tables must list the functions in the same order.
struct StoredHash {
    const char* name;
    uint64_t floatHash;
    uint64_t doubleHash;
};

TEST(DetMathDeterminism, ResultBitsMatchTheStoredHashes) {
    // clang-format off
    const StoredHash stored[] = {
        {"Sin", 0xB7897D00CBA7651F, 0x9E60ECB4440866A0},
        {"Cos", 0x6BA6F1FC91D03C66, 0x427C171456E63D39},
        {"Tan", 0xD5CF9AB233C1ABA9, 0x0067417B5E00F363},
        {"Asin", 0x44C276671C9A4A0F, 0xE788A619673BDA5C},
        {"Acos", 0x27B700B28F0CBBA0, 0x9AA8E533943154ED},
        {"Atan", 0x45D13B5F209ACD90, 0x3A7D445E0FF8D324},
        {"Exp", 0xC03281341F63E3DB, 0xB63521067A5E936D},
        {"Log", 0x09F1A07918F2185C, 0x52530BF8B46A6717},
        {"Atan2", 0x0EC47F4D97381317, 0x776B8B12D5DA3A33},
        {"Pow", 0x28C5894BAAADDDB4, 0xBCC02557C7F4F54C},
    };
    // clang-format on
    const StoredHash computed[] = {
        {"Sin", UnaryHash<float>(dmath::Sin, -20, 20), UnaryHash<double>(dmath::Sin, -20, 20)},
        {"Cos", UnaryHash<float>(dmath::Cos, -20, 20), UnaryHash<double>(dmath::Cos, -20, 20)},
        {"Tan", UnaryHash<float>(dmath::Tan, -20, 20), UnaryHash<double>(dmath::Tan, -20, 20)},
        {"Asin", UnaryHash<float>(dmath::Asin, -1, 1), UnaryHash<double>(dmath::Asin, -1, 1)},
        {"Acos", UnaryHash<float>(dmath::Acos, -1, 1), UnaryHash<double>(dmath::Acos, -1, 1)},
        {"Atan", UnaryHash<float>(dmath::Atan, -10, 10), UnaryHash<double>(dmath::Atan, -10, 10)},
        {"Exp", UnaryHash<float>(dmath::Exp, -110, 90), UnaryHash<double>(dmath::Exp, -750, 710)},
        {"Log", UnaryHash<float>(dmath::Log, 0, 1e6), UnaryHash<double>(dmath::Log, 0, 1e6)},
        {"Atan2", BinaryHash<float>(dmath::Atan2, -10, 10), BinaryHash<double>(dmath::Atan2, -10, 10)},
        {"Pow", BinaryHash<float>(dmath::Pow, 0, 20), BinaryHash<double>(dmath::Pow, 0, 20)},
    };
    std::string table;
    bool same = true;
    for (size_t i = 0; i < std::size(stored); ++i) {
        // Mismatches are only noted here, not reported, so that the loop goes on and the message
        // can show the whole table.
        same = same && computed[i].floatHash == stored[i].floatHash &&
               computed[i].doubleHash == stored[i].doubleHash;
        char line[96];
        // Writes a row in the source form of the stored table, ready to replace it after an
        // intended change of the results. The longest row, for Atan2, takes 51 characters and fits
        // the buffer.
        std::snprintf(line, sizeof line, "{\"%s\", 0x%016llX, 0x%016llX},\n", computed[i].name,
                      static_cast<unsigned long long>(computed[i].floatHash),
                      static_cast<unsigned long long>(computed[i].doubleHash));
        table += line;
    }
    EXPECT_TRUE(same) << "This build computes other bits than the stored ones:\n" << table;
}

} // namespace
} // namespace qv
