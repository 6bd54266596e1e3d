#include "core/det_math.h"

#include <array>
#include <bit>
#include <cmath> // std::sqrt only: the correctly rounded hardware instruction
#include <cstddef>
#include <cstdint>
#include <limits>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// Every function reduces its argument with exact or error-free steps, evaluates
// a fixed polynomial and rounds once at the end. The float versions work in
// double with shorter polynomials, so their only real error is the final
// rounding to float; the double versions carry the low parts they need as a
// second double ("double-double"). The coefficients and split constants come
// from tools/det_math_fit.py, which also prints the error each polynomial adds.

namespace qv::dmath {
namespace {

// ---------------------------------------------------------------------------
// Bits and exact helpers

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kMantissaMask = 0x000FFFFFFFFFFFFFull;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Domain errors give this one NaN, whatever the compiler would fold 0/0 to.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t Bits(double x) {
    return std::bit_cast<uint64_t>(x);
}
double FromBits(uint64_t bits) {
    return std::bit_cast<double>(bits);
}
double Abs(double x) {
    return FromBits(Bits(x) & ~kSignBit);
}
double CopySign(double magnitude, double sign) {
    return FromBits((Bits(magnitude) & ~kSignBit) | (Bits(sign) & kSignBit));
}
bool IsNaN(double x) {
    return (Bits(x) & ~kSignBit) > kExponentMask;
}
bool IsFinite(double x) {
    return (Bits(x) & kExponentMask) != kExponentMask;
}

// 2^n for n in [-1022, 1023].
double Pow2(int n) {
    return FromBits(static_cast<uint64_t>(n + 1023) << 52);
}

// floor(log2 |x|) for finite non-zero x, subnormals included.
int Exponent(double x) {
    uint64_t bits = Bits(x) & ~kSignBit;
    int field = static_cast<int>(bits >> 52);
    if (field != 0) return field - 1023;
    return (63 - std::countl_zero(bits)) - 1074;
}

// x * 2^n with a single rounding: every step but the last stays exact.
double ScaleByPowerOfTwo(double x, int n) {
    while (n > 600) {
        x *= Pow2(600);
        n -= 600;
    }
    while (n < -600) {
        x *= Pow2(-600);
        n += 600;
    }
    return x * Pow2(n);
}

// Nearest integer (ties to even) of |x| < 2^51, by pushing the fraction out.
double RoundToInteger(double x) {
    constexpr double kShifter = 0x1.8p52;
    return (x + kShifter) - kShifter;
}

// An unevaluated sum hi + lo with |lo| <= ulp(hi) / 2 once normalised.
struct DoubleDouble {
    double hi;
    double lo;
};

// a + b exactly, for |a| >= |b| (or a == 0).
DoubleDouble FastTwoSum(double a, double b) {
    double sum = a + b;
    return {sum, b - (sum - a)};
}

// a + b exactly, any order of magnitude.
DoubleDouble TwoSum(double a, double b) {
    double sum = a + b;
    double bPart = sum - a;
    double aPart = sum - bPart;
    return {sum, (a - aPart) + (b - bPart)};
}

// a * b exactly (Dekker), for |a|, |b| below 2^995 and no underflow.
DoubleDouble TwoProduct(double a, double b) {
    constexpr double kSplitter = 0x1p27 + 1.0;
    double aBig = kSplitter * a;
    double aHigh = aBig - (aBig - a);
    double aLow = a - aHigh;
    double bBig = kSplitter * b;
    double bHigh = bBig - (bBig - b);
    double bLow = b - bHigh;
    double product = a * b;
    double error = ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
    return {product, error};
}

template <std::size_t N> double Polynomial(double x, const std::array<double, N>& coefficients) {
    double sum = coefficients[N - 1];
    for (std::size_t i = N - 1; i-- > 0;) sum = sum * x + coefficients[i];
    return sum;
}

// ---------------------------------------------------------------------------
// Constants. "hi, lo" pairs: hi is the double nearest to the value, lo the
// double nearest to the rest.

constexpr double kPiOver4Hi = 0x1.921fb54442d18p-1;
constexpr double kPiOver4Lo = 0x1.1a62633145c07p-55;
constexpr double kPiOver2Hi = 0x1.921fb54442d18p+0;
constexpr double kPiOver2Lo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;
constexpr double k3PiOver4Hi = 0x1.2d97c7f3321d2p+1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// pi/2 in three 33-bit parts and a 53-bit one: k * part is exact for |k| < 2^20.
constexpr double kHalfPiPart1 = 0x1.921fb544p+0;
constexpr double kHalfPiPart2 = 0x1.0b4611a6p-34;
constexpr double kHalfPiPart3 = 0x1.3198a2ep-69;
constexpr double kHalfPiPart4 = 0x1.b839a252049c1p-104;
// pi/2 - kHalfPiPart1 to 53 bits, enough for float arguments.
constexpr double kHalfPiRest = 0x1.0b4611a626331p-34;
// Below this the split parts reduce exactly; above it the bits of 2/pi do.
constexpr double kCodyWaiteLimit = 0x1p20 * kHalfPiPart1;

// ln 2 in a 32-bit part (k * part exact for |k| < 2^21) and the rest.
constexpr double kLn2Part1 = 0x1.62e42ffp-1;
constexpr double kLn2Part2 = -0x1.718432a1b0e26p-35;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;

constexpr double kTanPiOver8 = 0x1.a827999fcef32p-2;  // tan(pi/8) = sqrt(2) - 1
constexpr double kTan3PiOver8 = 0x1.3504f333f9de6p+1; // tan(3pi/8) = sqrt(2) + 1
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// Below these sin x, tan x, asin x and atan x round to x itself.
constexpr double kDoubleTiny = 0x1p-27;
constexpr double kFloatTiny = 0x1p-12;

// Weighted minimax (Remez) fits; the figure is the relative error each adds
// to its function on the interval it serves.
// sin r = r + r z S(z), z = r^2 <= (pi/4)^2: 2^-56.4 (double), 2^-37.5 (float).
constexpr std::array<double, 6> kSinDouble = {-0.1666666666666663,     0.0083333333333221182,
                                              -0.00019841269829589531, 2.7557313621383003e-06,
                                              -2.5050747762483924e-08, 1.5896230138226432e-10};
constexpr std::array<double, 4> kSinFloat = {-0.16666666640797043, 0.008333329304841517,
                                             -0.00019839312269094076, 2.7181216241623546e-06};
// cos r = 1 - z/2 + z^2 C(z): 2^-59.7 (double), 2^-33.0 (float).
constexpr std::array<double, 6> kCosDouble = {0.041666666666666595,   -0.0013888888888873056,
                                              2.48015872888517e-05,   -2.7557314179296015e-07,
                                              2.0875700841883542e-09, -1.1358536516832888e-11};
constexpr std::array<double, 3> kCosFloat = {0.041666645682976428, -0.0013887316254391647,
                                             2.4433157061026001e-05};
// atan u = u + u z A(z), z = u^2 <= tan^2(pi/8): 2^-57.4 (double), 2^-35.4 (float).
constexpr std::array<double, 11> kAtanDouble = {
    -0.33333333333333198,  0.19999999999953247,  -0.14285714280166592,  0.11111110782156348,
    -0.090908977252874182, 0.076920597180264824, -0.066630992102036782, 0.058478593181046389,
    -0.050391906202336974, 0.038062144675520465, -0.017905044590712026};
constexpr std::array<double, 6> kAtanFloat = {-0.33333332499114671,  0.19999903907122304,
                                              -0.14282007740197583,  0.11044691502101864,
                                              -0.084762691770467372, 0.047440495545526012};
// asin s = s + s z B(z), z = s^2 <= 1/4: 2^-59.2 (double), 2^-35.8 (float).
constexpr std::array<double, 13> kAsinDouble = {
    0.1666666666666676,   0.074999999999707981,  0.044642857174613443, 0.030381942707723382,
    0.022372214988996327, 0.017351611994549376,  0.013980820727558043, 0.01139891103916821,
    0.010780258381802599, 0.0037063900667002928, 0.021707488771023627, -0.020999118084679913,
    0.032628657116494944};
constexpr std::array<double, 7> kAsinFloat = {
    0.16666667180258377,  0.07499948897729608,   0.044659972122013933, 0.030112525902961575,
    0.024604708790074599, 0.0075094832057792885, 0.034646316859269256};
// r coth(r/2) = 2 + z Q(z), |r| <= ln2 / 2; exp r = 1 + r + r c / (2 - c) with
// c = r - z Q(z): 2^-60.6 (double), 2^-41.1 (float).
constexpr std::array<double, 5> kExpDouble = {0.16666666666666546, -0.0027777777776635494,
                                              6.613756236937666e-05, -1.653382540044776e-06,
                                              4.1356762634719263e-08};
constexpr std::array<double, 3> kExpFloat = {0.16666666591420431, -0.0027777458768450869,
                                             6.5727156776671265e-05};
// log(1 + f) = 2s + s T(z) with s = f / (2 + f), z = s^2 <= (3 - 2 sqrt 2)^2.
// Double: T(z) = 2z/3 + z^2 R(z), 2^-65.9 (precise enough for Pow).
// Float: T(z) = z U(z), 2^-37.6.
constexpr std::array<double, 7> kLogDouble = {0.40000000000002256, 0.28571428570100049, 0.22222222519826776,
                                              0.18181784376395554, 0.15386756868849433, 0.13256829247343549,
                                              0.13196215824322793};
constexpr std::array<double, 4> kLogFloat = {0.66666665645456713, 0.40000335190843184, 0.28537308542934936,
                                             0.23582151304714827};
constexpr double kTwoThirdsHi = 0x1.5555555555555p-1;
constexpr double kTwoThirdsLo = 0x1.5555555555555p-55;

// ---------------------------------------------------------------------------
// Trigonometric range reduction: x = k pi/2 + r with |r| <= pi/4 (a hair more
// after rounding). Returns k mod 4.

// The bits of 2/pi after the binary point, most significant first: enough for
// the largest double exponent plus the 192-bit window read below.
constexpr std::array<uint64_t, 20> kTwoOverPiBits = {
    0xA2F9836E4E441529, 0xFC2757D1F534DDC0, 0xDB6295993C439041, 0xFE5163ABDEBBC561, 0xB7246E3A424DD2E0,
    0x06492EEA09D1921C, 0xFE1DEB1CB129A73E, 0xE88235F52EBB4484, 0xE99C7026B45F7E41, 0x3991D639835339F4,
    0x9C845F8BBDF9283B, 0x1FF897FFDE05980F, 0xEF2F118B5A0A6D1F, 0x6D367ECF27CB09B7, 0x4F463F669E5FEA2D,
    0x7527BAC7EBE5F17B, 0x3D0739F78A5292EA, 0x6BFB5FB11F8D5D08, 0x56033046FC7B6BAB, 0xF0CFBC209AF4361D};

// 64 bits of 2/pi starting at bit `first` (bit 1 is the first after the
// point); bits before the point are zero.
uint64_t TwoOverPiWindow(int first) {
    int offset = first - 1;
    if (offset < 0) return offset <= -64 ? 0 : kTwoOverPiBits[0] >> -offset;
    int word = offset / 64;
    int shift = offset % 64;
    uint64_t high = kTwoOverPiBits[word] << shift;
    return shift == 0 ? high : high | kTwoOverPiBits[word + 1] >> (64 - shift);
}

// For |x| >= kCodyWaiteLimit: x * 2/pi in exact integer arithmetic (the
// Payne-Hanek method). With x = m 2^e, bit i of 2/pi adds m 2^(e-i) quarter
// turns, a multiple of four for i <= e - 2; so m times the 192 bits from
// bit e - 1 on holds the quadrant in its bits 190 and 191 and the fraction,
// exact to about 2^-137, below them.
int ReduceHalfPiLarge(double x, DoubleDouble& r) {
    using u128 = unsigned __int128;
    uint64_t bits = Bits(x);
    uint64_t mantissa = (bits & kMantissaMask) | (kMantissaMask + 1);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
    int first = e - 1;
    u128 product = static_cast<u128>(mantissa) * TwoOverPiWindow(first + 128);
    uint64_t low = static_cast<uint64_t>(product);
    product = static_cast<u128>(mantissa) * TwoOverPiWindow(first + 64) + (product >> 64);
    uint64_t middle = static_cast<uint64_t>(product);
    product = static_cast<u128>(mantissa) * TwoOverPiWindow(first) + (product >> 64);
    uint64_t high = static_cast<uint64_t>(product);
    int quadrant = static_cast<int>(high >> 62);
    // The fraction, left-aligned in 192 bits.
    uint64_t fraction0 = high << 2 | middle >> 62;
    uint64_t fraction1 = middle << 2 | low >> 62;
    uint64_t fraction2 = low << 2;

    // Round to the nearest quarter turn: a fraction of one half or more
    // becomes the next quadrant minus the complement.
    bool negative = (fraction0 >> 63) != 0;
    if (negative) {
        ++quadrant;
        fraction0 = ~fraction0;
        fraction1 = ~fraction1;
        fraction2 = ~fraction2 + 1;
        if (fraction2 == 0 && ++fraction1 == 0) ++fraction0;
    }

    // Normalise and take 106 bits as two exact 53-bit doubles.
    int leadingZeros = std::countl_zero(fraction0);
    if (fraction0 == 0) {
        leadingZeros = 64 + std::countl_zero(fraction1);
        fraction0 = fraction1;
        fraction1 = fraction2;
        fraction2 = 0;
        if (fraction0 == 0) {
            r = {0.0, 0.0}; // not reached: no double is that close to a multiple of pi/2
            return quadrant & 3;
        }
    }
    int shift = leadingZeros % 64;
    uint64_t top = shift == 0 ? fraction0 : fraction0 << shift | fraction1 >> (64 - shift);
    uint64_t next = shift == 0 ? fraction1 : fraction1 << shift | fraction2 >> (64 - shift);
    double fractionHi = static_cast<double>(static_cast<int64_t>(top >> 11)) * Pow2(-53 - leadingZeros);
    double fractionLo = static_cast<double>(static_cast<int64_t>((top & 0x7FF) << 42 | next >> 22)) *
                        Pow2(-106 - leadingZeros);

    // r = fraction * pi/2
    DoubleDouble p = TwoProduct(fractionHi, kPiOver2Hi);
    double tail = p.lo + (fractionHi * kPiOver2Lo + fractionLo * kPiOver2Hi);
    r = FastTwoSum(p.hi, tail);
    if (negative) r = {-r.hi, -r.lo};
    if ((bits & kSignBit) != 0) {
        r = {-r.hi, -r.lo};
        quadrant = -quadrant;
    }
    return quadrant & 3;
}

// Cody-Waite reduction with 4 parts of pi/2: exact to about 2^-130, enough
// for the closest a double below the limit comes to a multiple of pi/2.
int ReduceHalfPi(double x, DoubleDouble& r) {
    if (Abs(x) <= kPiOver4Hi) {
        r = {x, 0.0};
        return 0;
    }
    if (Abs(x) >= kCodyWaiteLimit) return ReduceHalfPiLarge(x, r);
    double k = RoundToInteger(x * kTwoOverPi);
    double exact = x - k * kHalfPiPart1;
    DoubleDouble first = TwoSum(exact, -(k * kHalfPiPart2));
    DoubleDouble second = TwoSum(first.hi, -(k * kHalfPiPart3));
    double low = (first.lo + second.lo) - k * kHalfPiPart4;
    r = FastTwoSum(second.hi, low);
    return static_cast<int>(k) & 3;
}

// The float version needs only 53 bits of the result.
int ReduceHalfPiForFloat(double x, double& r) {
    if (Abs(x) <= kPiOver4Hi) {
        r = x;
        return 0;
    }
    if (Abs(x) >= kCodyWaiteLimit) {
        DoubleDouble reduced;
        int quadrant = ReduceHalfPiLarge(x, reduced);
        r = reduced.hi;
        return quadrant;
    }
    double k = RoundToInteger(x * kTwoOverPi);
    r = (x - k * kHalfPiPart1) - k * kHalfPiRest;
    return static_cast<int>(k) & 3;
}

// sin and cos of r.hi + r.lo for |r| <= pi/4, as normalised double-doubles.
DoubleDouble SinKernel(DoubleDouble r) {
    double z = r.hi * r.hi;
    double tail = z * r.hi * Polynomial(z, kSinDouble) + r.lo * (1.0 - 0.5 * z);
    return FastTwoSum(r.hi, tail);
}

DoubleDouble CosKernel(DoubleDouble r) {
    DoubleDouble square = TwoProduct(r.hi, r.hi);
    double z = square.hi;
    double halfZ = 0.5 * z;
    double head = 1.0 - halfZ;
    double tail =
        ((1.0 - head) - halfZ) + (z * z * Polynomial(z, kCosDouble) - (0.5 * square.lo + r.hi * r.lo));
    return FastTwoSum(head, tail);
}

double SinKernelFloat(double r) {
    double z = r * r;
    return r + z * r * Polynomial(z, kSinFloat);
}

double CosKernelFloat(double r) {
    double z = r * r;
    return 1.0 + z * (-0.5 + z * Polynomial(z, kCosFloat));
}

// a / b for double-doubles, to about 2^-104.
double Divide(DoubleDouble a, DoubleDouble b) {
    double quotient = a.hi / b.hi;
    DoubleDouble p = TwoProduct(quotient, b.hi);
    double remainder = (((a.hi - p.hi) - p.lo) + a.lo) - quotient * b.lo;
    return quotient + remainder / b.hi;
}

// The result outside a function's domain: a NaN argument comes back quieted
// (x + x, so that no operand order decides the payload), anything else gives
// the one default NaN.
double NaNResult(double x) {
    return IsNaN(x) ? x + x : kNaN;
}
float NaNResult(float x) {
    return IsNaN(x) ? x + x : static_cast<float>(kNaN);
}

// ---------------------------------------------------------------------------
// Arctangent. atan t for t >= 0 is folded onto |u| <= tan(pi/8):
//   t > tan(3pi/8):  pi/2 - atan(1/t)
//   t > tan(pi/8):   pi/4 + atan((t-1)/(t+1))
// The double version carries the rounding error of u along.

// atan(u + uLo) - u, for |u| <= tan(pi/8).
double AtanTail(double u, double uLo) {
    double z = u * u;
    return z * u * Polynomial(z, kAtanDouble) + uLo * (1.0 - z);
}

// atan(t + tLo) for t >= 0 as hi + lo.
DoubleDouble AtanKernel(double t, double tLo) {
    if (t > kTan3PiOver8) {
        double u = 1.0 / t;
        DoubleDouble p = TwoProduct(u, t);
        double uLo = (((1.0 - p.hi) - p.lo) - u * tLo) * u;
        double tail = AtanTail(u, uLo);
        double hi = kPiOver2Hi - u;
        return {hi, (((kPiOver2Hi - hi) - u) + (kPiOver2Lo - tail))};
    }
    if (t > kTanPiOver8) {
        DoubleDouble numerator = TwoSum(t, -1.0);
        DoubleDouble denominator = TwoSum(t, 1.0);
        numerator.lo += tLo;
        denominator.lo += tLo;
        double u = numerator.hi / denominator.hi;
        DoubleDouble p = TwoProduct(u, denominator.hi);
        double uLo = ((((numerator.hi - p.hi) - p.lo) + numerator.lo) - u * denominator.lo) / denominator.hi;
        double tail = AtanTail(u, uLo);
        double hi = kPiOver4Hi + u;
        return {hi, (((kPiOver4Hi - hi) + u) + (kPiOver4Lo + tail))};
    }
    return FastTwoSum(t, AtanTail(t, tLo));
}

double AtanKernelFloat(double t) {
    auto series = [](double u) {
        double z = u * u;
        return u + z * u * Polynomial(z, kAtanFloat);
    };
    if (t > kTan3PiOver8) return kPiOver2Hi - series(1.0 / t);
    if (t > kTanPiOver8) return kPiOver4Hi + series((t - 1.0) / (t + 1.0));
    return series(t);
}

// atan2's answers for NaN, zero and infinite arguments (C's rules): true when
// one applies.
bool Atan2SpecialCase(double y, double x, double& result) {
    if (IsNaN(x) || IsNaN(y)) {
        result = IsNaN(x) ? x + x : y + y;
        return true;
    }
    if (y == 0.0) {
        bool xPositive = (Bits(x) & kSignBit) == 0;
        result = xPositive ? y : CopySign(kPiHi, y);
        return true;
    }
    if (!IsFinite(x)) {
        double angle = IsFinite(y) ? 0.0 : kPiOver4Hi;
        if (x < 0.0) angle = IsFinite(y) ? kPiHi : k3PiOver4Hi;
        result = CopySign(angle, y);
        return true;
    }
    if (x == 0.0 || !IsFinite(y)) {
        result = CopySign(kPiOver2Hi, y);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Arcsine. |x| <= 1/2 takes the series directly; above, with s = sqrt((1-|x|)/2),
// asin|x| = pi/2 - 2 asin s and acos|x| = 2 asin s.

// asin(s + sLo) - s for |s| <= 1/2, z = s^2.
double AsinTail(double s, double sLo, double z) {
    return z * s * Polynomial(z, kAsinDouble) + sLo * (1.0 + 0.5 * z);
}

// sqrt((1 - a) / 2) for 1/2 < a < 1 as hi + lo, and its square.
DoubleDouble HalfComplementRoot(double a, double& square) {
    square = 0.5 * (1.0 - a); // exact
    double s = std::sqrt(square);
    DoubleDouble p = TwoProduct(s, s);
    return {s, ((square - p.hi) - p.lo) / (2.0 * s)};
}

double AsinKernelFloat(double s, double z) {
    return s + z * s * Polynomial(z, kAsinFloat);
}

// ---------------------------------------------------------------------------
// Exponential: x = k ln2 + r, |r| <= ln2 / 2, exp r from the rational form
// 1 + r + r c / (2 - c), then scaled by 2^k.

// Beyond these exp overflows to infinity or underflows to zero for doubles;
// the kernel handles everything in between, partial underflow included.
constexpr double kExpOverflowArgument = 710.0;
constexpr double kExpUnderflowArgument = -746.0;

// exp(hi + lo) for kExpUnderflowArgument <= hi <= kExpOverflowArgument, |lo| tiny.
double ExpKernel(double hi, double lo) {
    double k = RoundToInteger(hi * kInvLn2);
    // lo goes into the reduced argument, whose low part then stays below
    // half an ulp: exp(r + rLo) = exp r (1 + rLo) needs exp r only roughly.
    DoubleDouble r = TwoSum(hi - k * kLn2Part1, lo - k * kLn2Part2);
    double z = r.hi * r.hi;
    double c = r.hi - z * Polynomial(z, kExpDouble);
    double tail = r.hi * c / (2.0 - c) + (r.lo + r.lo * r.hi);
    DoubleDouble head = FastTwoSum(1.0, r.hi);
    double y = head.hi + (head.lo + tail);
    return ScaleByPowerOfTwo(y, static_cast<int>(k));
}

// exp x to about 2^-41 relative, for -104 <= x <= 89 (the float range and a little more).
double ExpKernelFloat(double x) {
    double k = RoundToInteger(x * kInvLn2);
    double r = (x - k * kLn2Part1) - k * kLn2Part2;
    double c = r - r * r * Polynomial(r * r, kExpFloat);
    return (1.0 + (r + r * c / (2.0 - c))) * Pow2(static_cast<int>(k));
}

// ---------------------------------------------------------------------------
// Logarithm: x = 2^e m with sqrt(2)/2 <= m < sqrt(2); f = m - 1 (exact),
// s = f / (2 + f) and log m = 2 atanh s = 2s + s T(s^2).

// m and e for finite x > 0.
double SplitLogArgument(double x, int& e) {
    e = 0;
    if ((Bits(x) & kExponentMask) == 0) { // subnormal
        x *= 0x1p54;
        e = -54;
    }
    uint64_t bits = Bits(x);
    e += static_cast<int>(bits >> 52) - 1023;
    uint64_t mantissa = bits & kMantissaMask;
    if (mantissa >= (Bits(kSqrt2) & kMantissaMask)) {
        ++e;
        return FromBits(mantissa | 0x3FE0000000000000ull);
    }
    return FromBits(mantissa | 0x3FF0000000000000ull);
}

// log x for finite x > 0, within an ulp. Arranged as f - (f^2/2 - s (f^2/2 + T))
// so that the large terms f and e ln2 enter last.
double LogKernel(double x) {
    int e;
    double f = SplitLogArgument(x, e) - 1.0;
    double s = f / (2.0 + f);
    double z = s * s;
    double halfSquare = 0.5 * f * f;
    double t = z * (kTwoThirdsHi + z * Polynomial(z, kLogDouble));
    double exponent = static_cast<double>(e);
    return exponent * kLn2Part1 + (f - (halfSquare - (s * (halfSquare + t) + exponent * kLn2Part2)));
}

// log x to about 2^-64 relative, for Pow: the terms of 2 atanh s that are
// large next to the result are kept in double-double.
DoubleDouble LogExtended(double x) {
    int e;
    double m = SplitLogArgument(x, e);
    double f = m - 1.0;
    DoubleDouble denominator = FastTwoSum(2.0, f);
    double s = f / denominator.hi;
    DoubleDouble p = TwoProduct(s, denominator.hi);
    double sLo = (((f - p.hi) - p.lo) - s * denominator.lo) / denominator.hi;

    DoubleDouble square = TwoProduct(s, s);
    DoubleDouble cube = TwoProduct(s, square.hi);
    cube.lo += s * square.lo;
    DoubleDouble twoThirdsCube = TwoProduct(cube.hi, kTwoThirdsHi);
    twoThirdsCube.lo += cube.lo * kTwoThirdsHi + cube.hi * kTwoThirdsLo;
    double z = square.hi;
    double small = s * z * z * Polynomial(z, kLogDouble) + 2.0 * z * sLo;

    double exponent = static_cast<double>(e);
    DoubleDouble sum = TwoSum(exponent * kLn2Part1, 2.0 * s);
    DoubleDouble sum2 = TwoSum(sum.hi, twoThirdsCube.hi);
    double low = (sum.lo + sum2.lo) + (((2.0 * sLo + twoThirdsCube.lo) + small) + exponent * kLn2Part2);
    return FastTwoSum(sum2.hi, low);
}

// ---------------------------------------------------------------------------
// Power: the special cases of C's pow, then exp(y log|x|) with the sign of an
// odd integer power of a negative base.

enum Parity { PARITY_FRACTION, PARITY_EVEN, PARITY_ODD };

// Whether finite y is an integer, and which.
Parity IntegerParity(double y) {
    uint64_t bits = Bits(y) & ~kSignBit;
    int exponent = static_cast<int>(bits >> 52) - 1023;
    if (exponent < 0) return bits == 0 ? PARITY_EVEN : PARITY_FRACTION;
    if (exponent > 52) return PARITY_EVEN;
    uint64_t fractionBits = kMantissaMask >> exponent;
    if ((bits & fractionBits) != 0) return PARITY_FRACTION;
    uint64_t unitBit = exponent == 0 ? kMantissaMask + 1 : (fractionBits + 1);
    return (bits & unitBit) != 0 ? PARITY_ODD : PARITY_EVEN;
}

// Settles x^y when a special case applies; otherwise gives the sign the
// result of |x|^y takes (negative for a negative base and odd y).
bool PowSpecialCase(double x, double y, double& result, bool& negate) {
    negate = false;
    // The common case in one test: a positive finite base other than 1, an
    // exponent neither zero nor beyond 2^64 nor NaN.
    if (x > 0.0 && x < kInfinity && x != 1.0 && Abs(y) <= 0x1p64 && y != 0.0) return false;
    if (y == 0.0 || x == 1.0) {
        result = 1.0;
        return true;
    }
    if (IsNaN(x) || IsNaN(y)) {
        result = IsNaN(x) ? x + x : y + y;
        return true;
    }
    double ax = Abs(x);
    if (!IsFinite(y)) {
        if (ax == 1.0)
            result = 1.0;
        else
            result = (ax < 1.0) == (y < 0.0) ? kInfinity : 0.0;
        return true;
    }
    Parity parity = IntegerParity(y);
    bool odd = parity == PARITY_ODD;
    if (x == 0.0 || !IsFinite(x)) {
        // 0^y and inf^y: 0 or inf as |x|^y, signed by x for odd y.
        bool large = (x == 0.0) == (y < 0.0);
        result = large ? kInfinity : 0.0;
        if (odd) result = CopySign(result, x);
        return true;
    }
    if (x < 0.0) {
        if (parity == PARITY_FRACTION) {
            result = kNaN;
            return true;
        }
        negate = odd;
    }
    // Past 2^64 (even integers all) y log|x| leaves the exponent range unless |x| == 1.
    if (Abs(y) > 0x1p64) {
        if (ax == 1.0)
            result = 1.0;
        else
            result = (ax < 1.0) == (y < 0.0) ? kInfinity : 0.0;
        return true;
    }
    return false;
}

double ExpOfProduct(double hi, double lo) {
    if (hi > kExpOverflowArgument) return kInfinity;
    if (hi < kExpUnderflowArgument) return 0.0;
    return ExpKernel(hi, lo);
}

} // namespace

// ---------------------------------------------------------------------------
// float

float Sin(float x) {
    double d = x;
    if (Abs(d) < kFloatTiny) return x;
    if (!IsFinite(d)) return NaNResult(x);
    double r;
    int quadrant = ReduceHalfPiForFloat(d, r);
    double result = (quadrant & 1) != 0 ? CosKernelFloat(r) : SinKernelFloat(r);
    return static_cast<float>((quadrant & 2) != 0 ? -result : result);
}

float Cos(float x) {
    double d = x;
    if (!IsFinite(d)) return NaNResult(x);
    double r;
    int quadrant = ReduceHalfPiForFloat(d, r);
    double result = (quadrant & 1) != 0 ? SinKernelFloat(r) : CosKernelFloat(r);
    return static_cast<float>(((quadrant + 1) & 2) != 0 ? -result : result);
}

void SinCos(float x, float& sine, float& cosine) {
    double d = x;
    if (!IsFinite(d)) {
        sine = cosine = NaNResult(x);
        return;
    }
    double r;
    int quadrant = ReduceHalfPiForFloat(d, r);
    double s = SinKernelFloat(r);
    double c = CosKernelFloat(r);
    double sinResult = (quadrant & 1) != 0 ? c : s;
    double cosResult = (quadrant & 1) != 0 ? s : c;
    sine = Abs(d) < kFloatTiny ? x : static_cast<float>((quadrant & 2) != 0 ? -sinResult : sinResult);
    cosine = static_cast<float>(((quadrant + 1) & 2) != 0 ? -cosResult : cosResult);
}

float Tan(float x) {
    double d = x;
    if (Abs(d) < kFloatTiny) return x;
    if (!IsFinite(d)) return NaNResult(x);
    double r;
    int quadrant = ReduceHalfPiForFloat(d, r);
    double s = SinKernelFloat(r);
    double c = CosKernelFloat(r);
    return static_cast<float>((quadrant & 1) != 0 ? -c / s : s / c);
}

float Asin(float x) {
    double d = x;
    double a = Abs(d);
    if (!(a <= 1.0)) return NaNResult(x);
    if (a < kFloatTiny) return x;
    if (a <= 0.5) return static_cast<float>(AsinKernelFloat(d, d * d));
    double z = 0.5 * (1.0 - a);
    double result = kPiOver2Hi - 2.0 * AsinKernelFloat(std::sqrt(z), z);
    return static_cast<float>(CopySign(result, d));
}

float Acos(float x) {
    double d = x;
    double a = Abs(d);
    if (!(a <= 1.0)) return NaNResult(x);
    if (a <= 0.5) return static_cast<float>(kPiOver2Hi - AsinKernelFloat(d, d * d));
    double z = 0.5 * (1.0 - a);
    double twiceAsin = 2.0 * AsinKernelFloat(std::sqrt(z), z);
    return static_cast<float>(d > 0.0 ? twiceAsin : kPiHi - twiceAsin);
}

float Atan(float x) {
    double d = x;
    if (IsNaN(d)) return x + x;
    if (Abs(d) < kFloatTiny) return x;
    return static_cast<float>(CopySign(AtanKernelFloat(Abs(d)), d));
}

float Atan2(float y, float x) {
    double result;
    if (Atan2SpecialCase(y, x, result)) return static_cast<float>(result);
    double dy = y;
    double dx = x;
    double angle = AtanKernelFloat(Abs(dy) / Abs(dx));
    if (dx < 0.0) angle = kPiHi - angle;
    return static_cast<float>(CopySign(angle, dy));
}

float Exp(float x) {
    double d = x;
    if (!(d <= 89.0)) return IsNaN(d) ? x + x : std::numeric_limits<float>::infinity();
    if (d < -104.0) return 0.0f;
    return static_cast<float>(ExpKernelFloat(d));
}

float Log(float x) {
    double d = x;
    if (!(d > 0.0)) return d == 0.0 ? -std::numeric_limits<float>::infinity() : NaNResult(x);
    if (!IsFinite(d)) return x;
    int e;
    double f = SplitLogArgument(d, e) - 1.0;
    double s = f / (2.0 + f);
    double z = s * s;
    double logM = 2.0 * s + s * z * Polynomial(z, kLogFloat);
    return static_cast<float>(static_cast<double>(e) * kLn2Part1 +
                              (logM + static_cast<double>(e) * kLn2Part2));
}

float Pow(float x, float y) {
    double result;
    bool negate;
    if (PowSpecialCase(x, y, result, negate)) return static_cast<float>(result);
    // The double log: an error in log|x| grows by y log|x|, up to 104 here.
    double exponent = static_cast<double>(y) * LogKernel(Abs(static_cast<double>(x)));
    if (exponent > 89.0)
        return negate ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    if (exponent < -104.0) return negate ? -0.0f : 0.0f;
    double power = ExpKernelFloat(exponent);
    return static_cast<float>(negate ? -power : power);
}

// ---------------------------------------------------------------------------
// double

double Sin(double x) {
    if (Abs(x) < kDoubleTiny) return x;
    if (!IsFinite(x)) return NaNResult(x);
    DoubleDouble r;
    int quadrant = ReduceHalfPi(x, r);
    double result = (quadrant & 1) != 0 ? CosKernel(r).hi : SinKernel(r).hi;
    return (quadrant & 2) != 0 ? -result : result;
}

double Cos(double x) {
    if (!IsFinite(x)) return NaNResult(x);
    DoubleDouble r;
    int quadrant = ReduceHalfPi(x, r);
    double result = (quadrant & 1) != 0 ? SinKernel(r).hi : CosKernel(r).hi;
    return ((quadrant + 1) & 2) != 0 ? -result : result;
}

double Tan(double x) {
    if (Abs(x) < kDoubleTiny) return x;
    if (!IsFinite(x)) return NaNResult(x);
    DoubleDouble r;
    int quadrant = ReduceHalfPi(x, r);
    DoubleDouble s = SinKernel(r);
    DoubleDouble c = CosKernel(r);
    return (quadrant & 1) != 0 ? -Divide(c, s) : Divide(s, c);
}

double Asin(double x) {
    double a = Abs(x);
    if (!(a <= 1.0)) return NaNResult(x);
    if (a < kDoubleTiny) return x;
    if (a <= 0.5) return x + AsinTail(x, 0.0, x * x);
    if (a == 1.0) return CopySign(kPiOver2Hi, x);
    double z;
    DoubleDouble s = HalfComplementRoot(a, z);
    double tail = AsinTail(s.hi, s.lo, z);
    DoubleDouble head = FastTwoSum(kPiOver2Hi, -2.0 * s.hi);
    return CopySign(head.hi + (head.lo + (kPiOver2Lo - 2.0 * tail)), x);
}

double Acos(double x) {
    double a = Abs(x);
    if (!(a <= 1.0)) return NaNResult(x);
    if (a <= 0.5) {
        double tail = AsinTail(x, 0.0, x * x);
        DoubleDouble head = FastTwoSum(kPiOver2Hi, -x);
        return head.hi + (head.lo + (kPiOver2Lo - tail));
    }
    if (a == 1.0) return x > 0.0 ? 0.0 : kPiHi;
    double z;
    DoubleDouble s = HalfComplementRoot(a, z);
    double tail = AsinTail(s.hi, s.lo, z);
    if (x > 0.0) return 2.0 * s.hi + 2.0 * tail;
    DoubleDouble head = FastTwoSum(kPiHi, -2.0 * s.hi);
    return head.hi + (head.lo + (kPiLo - 2.0 * tail));
}

double Atan(double x) {
    if (IsNaN(x)) return x + x;
    double a = Abs(x);
    if (a < kDoubleTiny) return x;
    if (a > 0x1p60) return CopySign(kPiOver2Hi, x); // pi/2 - 1/a rounds to pi/2
    DoubleDouble angle = AtanKernel(a, 0.0);
    return CopySign(angle.hi + angle.lo, x);
}

double Atan2(double y, double x) {
    double result;
    if (Atan2SpecialCase(y, x, result)) return result;
    double ax = Abs(x);
    double ay = Abs(y);
    int exponentX = Exponent(ax);
    int exponentY = Exponent(ay);
    // Ratios beyond 2^+-60 change pi/2, pi or y/x by less than half an ulp.
    if (exponentY - exponentX > 60) return CopySign(kPiOver2Hi, y);
    if (exponentX - exponentY > 60) return x > 0.0 ? y / x : CopySign(kPiHi, y);
    // Scale so that |x| is in [1, 2): exact, and y / x then neither overflows
    // nor underflows, so its rounding error can be recovered.
    ax = ScaleByPowerOfTwo(ax, -exponentX);
    ay = ScaleByPowerOfTwo(ay, -exponentX);
    double t = ay / ax;
    DoubleDouble p = TwoProduct(t, ax);
    double tLo = ((ay - p.hi) - p.lo) / ax;
    DoubleDouble angle = AtanKernel(t, tLo);
    if (x < 0.0) {
        DoubleDouble head = FastTwoSum(kPiHi, -angle.hi);
        angle = {head.hi, head.lo + (kPiLo - angle.lo)};
    }
    return CopySign(angle.hi + angle.lo, y);
}

double Exp(double x) {
    if (!(x <= kExpOverflowArgument)) return IsNaN(x) ? x + x : kInfinity;
    if (x < kExpUnderflowArgument) return 0.0;
    return ExpKernel(x, 0.0);
}

double Log(double x) {
    if (!(x > 0.0)) return x == 0.0 ? -kInfinity : NaNResult(x);
    if (!IsFinite(x)) return x;
    return LogKernel(x);
}

double Pow(double x, double y) {
    double result;
    bool negate;
    if (PowSpecialCase(x, y, result, negate)) return result;
    DoubleDouble logX = LogExtended(Abs(x));
    DoubleDouble product = TwoProduct(y, logX.hi);
    product = FastTwoSum(product.hi, product.lo + y * logX.lo);
    double power = ExpOfProduct(product.hi, product.lo);
    return negate ? -power : power;
}

void SetFloatControl() {
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(0x1F80); // round to nearest, no flush-to-zero or denormals-are-zero, all masked
#endif
}

} // namespace qv::dmath
