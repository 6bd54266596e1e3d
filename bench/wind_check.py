#!/usr/bin/env python3
"""Recomputes the end state of the Wind benchmark outside the program.

From the race's random state 4321: a strong-wind base (two draws), then a
million steps of drift in 32-bit floats, two draws a step. Prints the
strength (m/s) and direction (radians) the benchmark's counters report.
Each operation is done in double and rounded to single precision, which
gives the single-precision result exactly for +, -, x and /."""
import math
import struct


def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


state = 4321


def draw():
    global state
    state = (state * 5 + 1) % 65536
    return state


pi = f(math.pi)
strength = f(f(f(6.6665) * draw()) / 65536)
strength = f(strength + f(6.6665))
direction = f(f(f(draw() - 32767) * pi) / 32768)
base_s, base_d = strength, direction
rate_s = rate_d = 0.0
low, high = f(base_s * f(0.667)), f(base_s * f(1.333))
limit = f(0.5235988)
left, right = f(base_d - limit), f(base_d + limit)
step, s_drift, d_drift = f(0.01), f(0.05), f(0.017453293)
for _ in range(1_000_000):
    rate_s = f(rate_s + f(f(f(f(f(draw()) / 32768) - 1) * base_s) * s_drift))
    strength = f(strength + f(rate_s * step))
    if strength < low:
        strength, rate_s = low, 0.0
    elif strength > high:
        strength, rate_s = high, 0.0
    rate_d = f(rate_d + f(f(f(f(draw()) / 32768) - 1) * d_drift))
    direction = f(direction + f(rate_d * step))
    if direction < left:
        direction, rate_d = left, 0.0
    elif direction > right:
        direction, rate_d = right, 0.0
print(f"strength={strength:.9g} direction={direction:.9g}")
