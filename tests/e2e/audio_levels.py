#!/usr/bin/env python3
"""Checks the levels a run played while its volumes changed, from the output
alone, against the volume law 0.06109855 x 1.15^x.

Usage: audio_levels.py OUTPUT GAME_FOLDER MUSIC_BEFORE MUSIC_AFTER BEEPS_BEFORE BEEPS_AFTER STARTS

OUTPUT is a 44100 Hz 16-bit stereo WAV file in which the music folder's
"Open Road" piece (an independent decode by oggdec) starts STARTS times
(every radio track of the run is that piece under some name). While the
first start plays, the music's level goes once from MUSIC_BEFORE's gain to
MUSIC_AFTER's: every stretch of the piece heard alone there is within 1 % of
one of the two, in that order, at least a second of each. Every button click
heard over the music (ButtonClick.wav) is within 1 % of BEEPS_BEFORE's gain
and then of BEEPS_AFTER's, at least one of each, in that order. Exits 1 on a
mismatch; prints what it measured.
"""

import struct
import subprocess
import sys
import wave

RATE = 44100
BLOCK = 2205  # frames a level is measured over
CLEAN_RMS = 4.0  # the rounding of two decoders apart, at most, where the piece plays alone
TOLERANCE = 0.01


def gain(x):
    return 0.06109855 * 1.15 ** x


def read_wave(path):
    with wave.open(path, "rb") as w:
        assert w.getframerate() == RATE and w.getsampwidth() == 2
        data = w.readframes(w.getnframes())
        channels = w.getnchannels()
    values = struct.unpack(f"<{len(data) // 2}h", data)
    if channels == 1:
        return values
    return values[0::2]  # stereo files: the left channel


def left(values):
    return values[0::2]


def find_starts(out, ref, gains):
    """Output frames at which the piece starts, at any of the gains: a loud
    stretch of the piece matched in the output."""
    probe = max(range(RATE, 3 * RATE), key=lambda i: abs(ref[i]))
    value = ref[probe]
    starts = []
    for p in range(probe, len(out) - 64):
        o = out[p]
        if o == 0 or (o > 0) != (value > 0):
            continue
        ratio = o / value
        if not any(abs(ratio - g) < 0.02 * g + 4 / abs(value) for g in gains):
            continue
        if all(abs(out[p + j] - ref[probe + j] * ratio) <= 6 for j in range(-64, 64)):
            start = p - probe
            if not starts or start - starts[-1] > RATE:
                starts.append(start)
    return starts


def block_levels(out, ref, start, end):
    """(first frame, gain, rms of what is left) for each block the piece plays in."""
    levels = []
    for b in range(max(start, 0), min(end, start + len(ref)) - BLOCK, BLOCK):
        srr = sor = 0.0
        for i in range(b, b + BLOCK):
            r = ref[i - start]
            srr += r * r
            sor += out[i] * r
        if srr < BLOCK * 100.0**2:  # too quiet to measure
            continue
        if not any(out[b:b + BLOCK]):  # stopped: Skip's silence until the next track is heard
            continue
        a = sor / srr
        rest = sum((out[i] - a * ref[i - start]) ** 2 for i in range(b, b + BLOCK))
        levels.append((b, a, (rest / BLOCK) ** 0.5))
    return levels


def fit_click(out, ref, start, click, onset, music_gain):
    """Where the click lies best near onset (the music taken away at its
    level), then its gain fitted together with the music's: (gain, first
    frame, rms of what is left)."""
    def heard(i):
        return out[i] - music_gain * (ref[i - start] if 0 <= i - start < len(ref) else 0)
    rest = [heard(i) for i in range(onset - len(click), onset + len(click) + 8)]
    at = max(range(len(click) + 8), key=lambda d: abs(sum(rest[d + k] * c for k, c in enumerate(click))))
    t0 = onset - len(click) + at
    s = [0.0] * 5  # rr, rc, cc, or, oc
    frames = [(ref[t0 + k - start] if 0 <= t0 + k - start < len(ref) else 0, c, out[t0 + k]) for k, c in enumerate(click)]
    for r, c, o in frames:
        s[0] += r * r
        s[1] += r * c
        s[2] += c * c
        s[3] += o * r
        s[4] += o * c
    det = s[0] * s[2] - s[1] * s[1]
    a = (s[3] * s[2] - s[4] * s[1]) / det
    b = (s[4] * s[0] - s[3] * s[1]) / det
    left = sum((o - a * r - b * c) ** 2 for r, c, o in frames)
    return b, t0, (left / len(click)) ** 0.5


def in_order(values, first, second, what):
    """Each value within 1 % of first, then of second; at least one of each."""
    names = []
    for v in values:
        if abs(v / first - 1) <= TOLERANCE:
            names.append(0)
        elif abs(v / second - 1) <= TOLERANCE:
            names.append(1)
        else:
            sys.exit(f"{what}: a level of {v:.6f} is neither {first:.6f} nor {second:.6f} within 1 %")
    if names != sorted(names) or 0 not in names or 1 not in names:
        sys.exit(f"{what}: levels {names} (0 before, 1 after) are not the change in order")


def main():
    output, game = sys.argv[1:3]
    music = gain(float(sys.argv[3])), gain(float(sys.argv[4]))
    beeps = gain(float(sys.argv[5])), gain(float(sys.argv[6]))
    expected_starts = int(sys.argv[7])
    with wave.open(output, "rb") as w:
        assert w.getframerate() == RATE and w.getsampwidth() == 2 and w.getnchannels() == 2
        data = w.readframes(w.getnframes())
    out = left(struct.unpack(f"<{len(data) // 2}h", data))
    decoded = subprocess.run(["oggdec", "-Q", "-R", "-b", "16", "-o", "-", f"{game}/data/ogg/Open Road.ogg"],
                             capture_output=True, check=True).stdout
    ref = [v * 32767 / 32768 for v in left(struct.unpack(f"<{len(decoded) // 2}h", decoded))]
    with wave.open(f"{game}/data/sound/ButtonClick.wav", "rb") as w:
        assert w.getnchannels() == 1
        click = struct.unpack(f"<{w.getnframes()}h", w.readframes(w.getnframes()))

    starts = find_starts(out, ref, music)
    print(f"the piece starts at output frames {starts}")
    if len(starts) != expected_starts:
        sys.exit(f"the piece started {len(starts)} times, not {expected_starts}")

    levels = block_levels(out, ref, starts[0], starts[1] if len(starts) > 1 else len(out))
    clean = [(b, a) for b, a, rms in levels if rms <= CLEAN_RMS]
    seconds = [sum(BLOCK for _, a in clean if abs(a / g - 1) <= TOLERANCE) / RATE for g in music]
    print(f"music alone: {seconds[0]:.1f} s at {music[0]:.6f}, {seconds[1]:.1f} s at {music[1]:.6f}")
    in_order([a for _, a in clean], music[0], music[1], "music")
    if min(seconds) < 1:
        sys.exit("less than a second of the music heard at one of its volumes")

    # Clicks: where the piece does not play alone, in every stretch it plays in.
    gains = []
    unexplained = 0
    bounds = starts + [len(out)]
    for n, start in enumerate(starts):
        levels = block_levels(out, ref, start, bounds[n + 1])
        done = -1
        music_gain = None
        for b, a, rms in levels:
            if rms <= CLEAN_RMS:
                music_gain = a
                continue
            if b <= done or music_gain is None:
                continue
            onset = next((i for i in range(b, b + BLOCK) if abs(out[i] - music_gain * ref[i - start]) > 40), None)
            if onset is None:
                continue
            g, t0, rms = fit_click(out, ref, start, click, onset, music_gain)
            if rms > CLEAN_RMS or abs(g) < 0.01:  # no click: the music's level changing, or a track's end
                unexplained += 1
                continue
            done = t0 + len(click)
            gains.append(g)
    print("clicks at " + ", ".join(f"{g:.6f}" for g in gains) + f"; {unexplained} blocks neither the piece nor a click")
    in_order(gains, beeps[0], beeps[1], "clicks")
    return 0


if __name__ == "__main__":
    sys.exit(main())
