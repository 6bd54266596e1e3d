#!/usr/bin/env python3
"""Checksum of the fixed-point trigonometry tables, computed apart from the C++ code.

The program builds three tables at start-up (core/trig_tables.cpp) and checks
them against the checksum that this script prints. The script works from the
rules below and shares no code with the program. An entry is taken from
Python's own double sine or cosine only where a margin of 2^-40 around it
cannot change the entry; elsewhere (and everywhere with --exact) a 60-digit
series and exact rational rounding decide.

Sine and cosine tables, i = 0 .. 65535:
    angle  = i * (1/65536) * TWO_PI_F, in double precision, where TWO_PI_F is
             the single-precision number nearest to 2 pi
    sine   = round(single(sin(angle) * 65536))
    cosine = round(single(cos(single(angle)) * 65536))
Byte-angle table, k = 0 .. 255, pairs (cos, sin):
    d = -k for k <= 90, 256 - k for k >= 166; k = 91 .. 165 hold (0, 0)
    angle = single(d * PI_F * ONE_180TH_F), one rounding of the exact product
    entry = (round(single(cos(angle) * 65536)), round(single(sin(angle) * 65536)))
Here single() rounds to the nearest IEEE single, ties to even, and round()
to the nearest integer, ties to even; sin and cos are the exact functions.

Checksum: 64-bit FNV-1a over the little-endian bytes of the 32-bit entries:
the cosine table, then the sine table, then the 256 byte-angle pairs as
cos, sin, cos, sin, ...

The program computes sin and cos with the deterministic maths module, whose
double results may be off by a few units in the last place. An entry whose
exact value lies that close to a rounding boundary could come out differently
in the program; --near-ties lists such entries (there must be none for the
stored checksum to hold on every machine).

Usage: trig-checksum.py [--exact] [--near-ties] [--module-ulps N]
    --exact         decide every entry with the high-precision sine (slow)
    --near-ties     list entries whose rounding is within the module's error
                    of a boundary
    --module-ulps   the module's error bound in units of the last place of
                    a double (default 4)
"""

import argparse
import decimal
import math
import struct
import sys
from decimal import Decimal
from fractions import Fraction

DIGITS = 60
decimal.getcontext().prec = DIGITS + 10


def arctan_inverse(n):
    """atan(1/n) by its series, for an integer n > 1."""
    x = Decimal(1) / n
    x2 = x * x
    term, total, k = x, x, 1
    limit = Decimal(10) ** -(DIGITS + 5)
    while abs(term) > limit:
        term = -term * x2
        total += term / (2 * k + 1)
        k += 1
    return total


PI = 16 * arctan_inverse(5) - 4 * arctan_inverse(239)  # Machin's formula
HALF_PI = PI / 2


def round_to_single(x):
    """The IEEE single nearest to the rational x, ties to even (normal range)."""
    x = Fraction(x)
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    n, d = abs(x.numerator), x.denominator
    exponent = n.bit_length() - d.bit_length()
    if (n << max(0, -exponent)) < (d << max(0, exponent)):
        exponent -= 1  # now 2^exponent <= |x| < 2^(exponent + 1)
    shift = 23 - exponent  # |x| * 2^shift lies in [2^23, 2^24)
    if shift >= 0:
        whole, rest = divmod(n << shift, d)
        unit = d
    else:
        whole, rest = divmod(n, d << -shift)
        unit = d << -shift
    if 2 * rest > unit or (2 * rest == unit and whole % 2 == 1):
        whole += 1
    return sign * Fraction(whole) / Fraction(2) ** shift


def round_to_int(x):
    """The integer nearest to the rational x, ties to even."""
    x = Fraction(x)
    whole = x.numerator // x.denominator
    rest = x - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return whole


def table_entry(x):
    """round(single(x)) of a rational x."""
    return round_to_int(round_to_single(x))


def fast_table_entry(x):
    """round(single(x)) of a double through IEEE conversions; the fast path only."""
    return round(struct.unpack("<f", struct.pack("<f", x))[0])


def precise_sin_cos(angle):
    """sin and cos of a rational angle to about DIGITS digits, as Decimals."""
    x = Decimal(angle.numerator) / Decimal(angle.denominator)
    quadrant = int((x / HALF_PI).to_integral_value(rounding=decimal.ROUND_HALF_EVEN))
    r = x - quadrant * HALF_PI  # |r| <= pi/4
    r2 = r * r
    limit = Decimal(10) ** -(DIGITS + 5)
    s, term, k = r, r, 1
    while abs(term) > limit:
        term = -term * r2 / ((2 * k) * (2 * k + 1))
        s += term
        k += 1
    c, term, k = Decimal(1), Decimal(1), 1
    while abs(term) > limit:
        term = -term * r2 / ((2 * k - 1) * (2 * k))
        c += term
        k += 1
    return [(s, c), (c, -s), (-s, -c), (-c, s)][quadrant % 4]


def double_ulp(x):
    """The unit in the last place of a double of magnitude |x| (0 for 0)."""
    x = abs(Fraction(x))
    if x == 0:
        return Fraction(0)
    exponent = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** exponent > x:
        exponent -= 1
    return Fraction(2) ** (exponent - 52)


def decide(fast_value, precise_value, exact_mode, module_ulps, near_ties, label):
    """round(single(65536 * f)) for one table entry.

    fast_value gives f as a double from Python's math library, precise_value
    as a high-precision Decimal. The double is trusted only when a margin far
    wider than any library's error rounds to one and the same entry; otherwise
    the precise value decides. An entry that the module's error could push
    across a boundary is added to near_ties.
    """
    if not exact_mode:
        approx = fast_value() * 65536
        margin = abs(approx) * 2.0**-40
        low, high = fast_table_entry(approx - margin), fast_table_entry(approx + margin)
        if low == high:
            return low
    precise = Fraction(precise_value()) * 65536
    own_error = abs(precise) * Fraction(1, 10 ** (DIGITS - 5)) + Fraction(1, 10 ** (DIGITS - 5))
    if table_entry(precise - own_error) != table_entry(precise + own_error):
        sys.exit(f"trig-checksum: {label} is too close to a boundary to decide at {DIGITS} digits")
    module_error = module_ulps * double_ulp(precise)
    low, high = table_entry(precise - module_error), table_entry(precise + module_error)
    if low != high:
        near_ties.append((label, float(precise), low, high))
    return table_entry(precise)


def build_tables(exact_mode, module_ulps):
    near_ties = []
    two_pi_f = float(round_to_single(2 * Fraction(PI)))
    pi_f = round_to_single(Fraction(PI))
    one_180th_f = round_to_single(Fraction(1, 180))

    cosine, sine = [], []
    for i in range(65536):
        angle = (i / 65536) * two_pi_f  # IEEE double multiply, as the program does
        angle_q = Fraction(angle)
        single_angle = round_to_single(angle_q)
        sine.append(decide(lambda: math.sin(angle), lambda: precise_sin_cos(angle_q)[0],
                           exact_mode, module_ulps, near_ties, f"sine[{i}]"))
        cosine.append(decide(lambda: math.cos(float(single_angle)),
                             lambda: precise_sin_cos(single_angle)[1],
                             exact_mode, module_ulps, near_ties, f"cosine[{i}]"))

    byte_angle = []
    for k in range(256):
        if 91 <= k <= 165:
            byte_angle.append((0, 0))
            continue
        degrees = -k if k <= 90 else 256 - k
        angle = round_to_single(degrees * pi_f * one_180th_f)
        sin_value, cos_value = precise_sin_cos(angle)
        pair = (decide(lambda: math.cos(float(angle)), lambda: cos_value, exact_mode, module_ulps, near_ties,
                       f"byte-angle[{k}].cos"),
                decide(lambda: math.sin(float(angle)), lambda: sin_value, exact_mode, module_ulps, near_ties,
                       f"byte-angle[{k}].sin"))
        byte_angle.append(pair)
    return cosine, sine, byte_angle, near_ties


def fnv1a64(values):
    h = 0xCBF29CE484222325
    for v in values:
        for byte in (v & 0xFFFFFFFF).to_bytes(4, "little"):
            h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exact", action="store_true")
    parser.add_argument("--near-ties", action="store_true")
    parser.add_argument("--module-ulps", type=int, default=4)
    args = parser.parse_args()
    if not args.exact and args.module_ulps > 2048:
        # The fast path trusts a double only 2^-40 away from a boundary.
        parser.error("--module-ulps above 2048 needs --exact")

    cosine, sine, byte_angle, near_ties = build_tables(args.exact, args.module_ulps)
    checksum = fnv1a64(cosine + sine + [v for pair in byte_angle for v in pair])
    print(f"0x{checksum:016x}")
    if args.near_ties:
        print(f"{len(near_ties)} entries within {args.module_ulps} ulps of a rounding boundary", file=sys.stderr)
        for label, value, low, high in near_ties:
            print(f"  {label}: 65536 * f = {value!r}, gives {low} or {high}", file=sys.stderr)


if __name__ == "__main__":
    main()
