#!/usr/bin/env python3
"""Measures a car sound written by quivra-sound-probe (44100 Hz 16-bit stereo).

Usage:
  car_sound_check.py period WAV HZ [FROM_S LENGTH_S]   the sound repeats at HZ within 3 %
  car_sound_check.py darker DARK.wav BRIGHT.wav         the first is duller (less high-frequency share)
  car_sound_check.py passby WAV HZ SPEED                before and after the crossing the pitch is
                                                        HZ x 330 / (330 -+ v cos theta) within 4 %,
                                                        left louder first, right later
Exits 1 on a mismatch, printing what it found.
"""

import math
import struct
import sys
import wave


def frames(path):
    with wave.open(path) as w:
        assert w.getframerate() == 44100 and w.getnchannels() == 2 and w.getsampwidth() == 2
        n = w.getnframes()
        values = struct.unpack("<%dh" % (2 * n), w.readframes(n))
    return values[0::2], values[1::2]


def mono(path):
    left, right = frames(path)
    return [(a + b) / 2 for a, b in zip(left, right)]


def period(x, expected):
    """The lag (frames, refined) of the strongest autocorrelation near `expected`."""
    mean = sum(x) / len(x)
    x = [v - mean for v in x]
    lo, hi = int(expected * 0.8), int(expected * 1.2) + 1
    n = len(x) - hi - 2
    c = {lag: sum(x[i] * x[i + lag] for i in range(n)) for lag in range(lo - 1, hi + 2)}
    best = max(range(lo, hi + 1), key=lambda lag: c[lag])
    a, b, d = c[best - 1], c[best], c[best + 1]
    denominator = a - 2 * b + d
    return best + (0.5 * (a - d) / denominator if denominator else 0)


def check_period(x, hz, tolerance, what):
    expected = 44100 / hz
    found = period(x, expected)
    ok = abs(found / expected - 1) <= tolerance
    print("%s: period %.2f frames, expected %.2f%s" % (what, found, expected, "" if ok else "  <-- off"))
    return ok


def window(x, start_s, length_s):
    return x[int(start_s * 44100):int((start_s + length_s) * 44100)]


def brightness(x):
    """The share of high frequencies: the energy of the fourth difference (a
    high-pass rising 24 dB an octave) over the energy."""
    energy = sum(v * v for v in x)
    high = x
    for _ in range(4):
        high = [b - a for a, b in zip(high, high[1:])]
    return sum(v * v for v in high) / energy if energy else 0


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else 0


def main(argv):
    kind = argv[1]
    if kind == "period":
        start, length = (float(argv[4]), float(argv[5])) if len(argv) > 5 else (0.1, 0.2)
        return check_period(window(mono(argv[2]), start, length), float(argv[3]), 0.03, argv[2])
    if kind == "darker":
        dark, bright = (brightness(window(mono(p), 0.1, 0.3)) for p in argv[2:4])
        print("high-frequency share %.3g inside, %.3g outside" % (dark, bright))
        return dark < bright * 0.5
    if kind == "passby":
        path, hz, v = argv[2], float(argv[3]), float(argv[4])
        x = mono(path)
        ok = True
        # The car at x = -40 + v t along y = 10; windows a quarter of the way in and out.
        for start, approaching in ((0.25 * 80 / v - 0.1, True), (0.75 * 80 / v - 0.1, False)):
            middle = -40 + v * (start + 0.1)
            cos_theta = abs(middle) / math.hypot(middle, 10)
            shifted = hz * 330 / (330 - v * cos_theta if approaching else 330 + v * cos_theta)
            ok &= check_period(window(x, start, 0.2), shifted, 0.04, "%s at x = %.0f m" % (path, middle))
        left, right = frames(path)
        quarter = len(left) // 4
        first = (rms(left[:quarter]), rms(right[:quarter]))
        last = (rms(left[-quarter:]), rms(right[-quarter:]))
        print("first quarter left %.0f right %.0f, last quarter left %.0f right %.0f" % (first + last))
        return ok and first[0] > first[1] * 1.2 and last[1] > last[0] * 1.2
    print("unknown check " + kind)
    return False


if __name__ == "__main__":
    sys.exit(0 if main(sys.argv) else 1)
