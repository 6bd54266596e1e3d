#!/usr/bin/env python3
"""Derives the constants of core/det_math.cpp.

Every polynomial there is a weighted minimax fit made here with the Remez
exchange algorithm in 60-digit arithmetic (mpmath), then rounded to doubles.
The weight of each fit is the share its error has in the relative error of
the finished function, so the printed figure is the relative error the
polynomial adds, measured again after rounding the coefficients.

The split constants (pi/2, ln 2 and friends) and the bits of 2/pi used for
huge trigonometric arguments are printed as well.

    python3 tools/det_math_fit.py            constants, coefficients, error bounds
    python3 tools/det_math_fit.py --scan     error per degree, to pick degrees
"""

import sys

import mpmath
from mpmath import mp, mpf

mp.dps = 60


def round_bits(x, bits):
    """x rounded to nearest with the given number of significant bits."""
    if x == 0:
        return mpf(0)
    e = int(mpmath.floor(mpmath.log(abs(x), 2)))
    scale = mpf(2) ** (bits - 1 - e)
    return mpmath.nint(x * scale) / scale


def to_double(x):
    return float(round_bits(mpf(x), 53))


def chebyshev_grid(a, b, count):
    return [(a + b) / 2 - (b - a) / 2 * mpmath.cos(mp.pi * i / (count - 1)) for i in range(count)]


def remez(target, weight, a, b, degree, grid_size=3000, iterations=40):
    """Minimises max |weight(x) * (p(x) - target(x))| over [a, b] for p of the given degree."""
    if weight(a) == 0:
        a = b * mpf(10) ** -12  # the weight vanishes there: so does the error
    grid = chebyshev_grid(a, b, grid_size)
    values = [target(x) for x in grid]
    weights = [weight(x) for x in grid]
    n = degree + 2
    reference = [grid[(grid_size - 1) * i // (n - 1)] for i in range(n)]
    coefficients = None
    for _ in range(iterations):
        matrix = mpmath.matrix(n, n)
        rhs = mpmath.matrix(n, 1)
        for i, x in enumerate(reference):
            for j in range(degree + 1):
                matrix[i, j] = x**j
            matrix[i, degree + 1] = (-1) ** i / weight(x)
            rhs[i] = target(x)
        solution = mpmath.lu_solve(matrix, rhs)
        coefficients = [solution[j] for j in range(degree + 1)]
        errors = [w * (mpmath.polyval(coefficients[::-1], x) - v) for x, v, w in zip(grid, values, weights)]
        # One extremum per run of equal sign, then trim to n alternating points.
        extrema = []
        for i, e in enumerate(errors):
            if extrema and (e >= 0) == (errors[extrema[-1]] >= 0):
                if abs(e) > abs(errors[extrema[-1]]):
                    extrema[-1] = i
            else:
                extrema.append(i)
        while len(extrema) > n:
            if abs(errors[extrema[0]]) < abs(errors[extrema[-1]]):
                extrema.pop(0)
            else:
                extrema.pop()
        if len(extrema) < n:
            break
        new_reference = [grid[i] for i in extrema]
        if new_reference == reference:
            break
        reference = new_reference
    return coefficients


def measured_error(target, weight, a, b, coefficients, points):
    worst = mpf(0)
    for x in chebyshev_grid(a, b, points):
        worst = max(worst, abs(weight(x) * (mpmath.polyval(coefficients[::-1], x) - target(x))))
    return worst


def small_or(z, limit_value, exact):
    """exact(z), or its limit at 0 where exact would divide by zero."""
    return limit_value if abs(z) < mpf(10) ** -40 else exact(z)


def sqrt(z):
    return mpmath.sqrt(z)


PI4 = mp.pi / 4
TAN_PI8 = mpmath.tan(mp.pi / 8)
LN2_HALF = mpmath.log(2) / 2 * mpf("1.0001")
LOG_S_MAX = 3 - 2 * mpmath.sqrt(2)

# name: (target, weight, interval start, interval end, double degree, float degree)
# The variable is z = r^2 throughout: every fitted function is even.
FITS = {
    # sin r = r + r z S(z)
    "Sin": (
        lambda z: small_or(z, mpf(-1) / 6, lambda z: (mpmath.sin(sqrt(z)) - sqrt(z)) / (sqrt(z) * z)),
        lambda z: z * small_or(z, 1, lambda z: sqrt(z) / mpmath.sin(sqrt(z))),
        mpf(0), PI4**2, 5, 3,
    ),
    # cos r = 1 - z/2 + z^2 C(z)
    "Cos": (
        lambda z: small_or(z, mpf(1) / 24, lambda z: (mpmath.cos(sqrt(z)) - 1 + z / 2) / z**2),
        lambda z: z**2 / mpmath.cos(sqrt(z)),
        mpf(0), PI4**2, 5, 2,
    ),
    # atan u = u + u z A(z)
    "Atan": (
        lambda z: small_or(z, mpf(-1) / 3, lambda z: (mpmath.atan(sqrt(z)) - sqrt(z)) / (sqrt(z) * z)),
        lambda z: z * small_or(z, 1, lambda z: sqrt(z) / mpmath.atan(sqrt(z))),
        mpf(0), TAN_PI8**2, 10, 5,
    ),
    # asin s = s + s z B(z)
    "Asin": (
        lambda z: small_or(z, mpf(1) / 6, lambda z: (mpmath.asin(sqrt(z)) - sqrt(z)) / (sqrt(z) * z)),
        lambda z: z * small_or(z, 1, lambda z: sqrt(z) / mpmath.asin(sqrt(z))),
        mpf(0), mpf(1) / 4, 12, 6,
    ),
    # r coth(r/2) = 2 + z Q(z); exp r = 1 + r + r c / (2 - c) with c = r - z Q(z).
    # An error dQ moves exp r by about |r|^3 dQ / 2.
    "Exp": (
        lambda z: small_or(z, mpf(1) / 6, lambda z: (sqrt(z) * mpmath.coth(sqrt(z) / 2) - 2) / z),
        lambda z: z * sqrt(z) * mpmath.exp(sqrt(z)) / 2,
        mpf(0), LN2_HALF**2, 4, 2,
    ),
    # log(1+f) = 2s + s T(z), s = f/(2+f), T(z) = 2z/3 + z^2 R(z) (double)
    "LogDouble": (
        lambda z: small_or(z, mpf(2) / 5, lambda z: ((2 * mpmath.atanh(sqrt(z)) - 2 * sqrt(z)) / sqrt(z) - 2 * z / 3) / z**2),
        lambda z: z**2 / 2,
        mpf(0), LOG_S_MAX**2, 6, None,
    ),
    # log(1+f) = 2s + s z U(z) (float)
    "LogFloat": (
        lambda z: small_or(z, mpf(2) / 3, lambda z: ((2 * mpmath.atanh(sqrt(z)) - 2 * sqrt(z)) / sqrt(z)) / z),
        lambda z: z / 2,
        mpf(0), LOG_S_MAX**2, None, 3,
    ),
}


def fit(name, degree, points=20000):
    target, weight, a, b, _, _ = FITS[name]
    exact = remez(target, weight, a, b, degree)
    rounded = [mpf(to_double(c)) for c in exact]
    return rounded, measured_error(target, weight, a, b, rounded, points)


def print_constants():
    half_pi = mp.pi / 2
    p1 = round_bits(half_pi, 33)
    p2 = round_bits(half_pi - p1, 33)
    p3 = round_bits(half_pi - p1 - p2, 33)
    p4 = round_bits(half_pi - p1 - p2 - p3, 53)
    print("pi/2 in 33+33+33+53 bits:", *(float(v).hex() for v in (p1, p2, p3, p4)))
    print("pi/2 - first part, 53 bits:", to_double(half_pi - p1).hex())
    ln2 = mpmath.log(2)
    l1 = round_bits(ln2, 32)
    print("ln 2 in 32+53 bits:", float(l1).hex(), to_double(ln2 - l1).hex())
    for label, value in (("pi/4", mp.pi / 4), ("pi/2", mp.pi / 2), ("pi", mp.pi), ("3pi/4", 3 * mp.pi / 4),
                         ("2/3", mpf(2) / 3)):
        hi = to_double(value)
        print(f"{label} hi, lo:", hi.hex(), to_double(value - mpf(hi)).hex())
    print("2/pi:", to_double(2 / mp.pi).hex(), " 1/ln 2:", to_double(1 / ln2).hex(),
          " tan(pi/8):", to_double(TAN_PI8).hex(), " tan(3pi/8):", to_double(1 / TAN_PI8).hex(),
          " sqrt 2:", to_double(mpmath.sqrt(2)).hex())
    # The first 1280 bits of 2/pi as 64-bit words: enough for the largest double.
    with mpmath.workprec(64 * 20 + 64):
        bits = int(mpmath.floor((2 / mp.pi) * mpf(2) ** (64 * 20)))
    words = [bits >> (64 * (19 - i)) & (2**64 - 1) for i in range(20)]
    print("2/pi words:")
    for i in range(0, len(words), 4):
        print("    " + ", ".join(f"0x{w:016X}" for w in words[i : i + 4]) + ",")


def main():
    if "--scan" in sys.argv:
        for name in FITS:
            for degree in range(1, 12):
                _, error = fit(name, degree, 2000)
                print(f"{name:10s} degree {degree:2d}: 2^{float(mpmath.log(error, 2)):.1f}")
        return
    print_constants()
    for name, (_, _, _, _, double_degree, float_degree) in FITS.items():
        for kind, degree in (("double", double_degree), ("float", float_degree)):
            if degree is None:
                continue
            coefficients, error = fit(name, degree)
            print(f"{name} {kind} degree {degree}: max weighted error 2^{float(mpmath.log(error, 2)):.1f}")
            for c in coefficients:
                print(f"    {float(c):.17g},")


if __name__ == "__main__":
    main()
