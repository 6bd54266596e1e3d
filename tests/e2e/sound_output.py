#!/usr/bin/env python3
"""Checks what the program played, from the output alone: the system-message
sound (SysMessage.wav x the interface gain) and, one ring turn (65536 frames)
after the track started, the music (an independent decode by oggdec x the
music gain).

Usage: sound_output.py OUTPUT GAME_FOLDER BEEPS MUSIC MIN_MUSIC_SECONDS [--raw] [--search] [--seconds N]

OUTPUT is a 44100 Hz 16-bit stereo WAV file, or with --raw SDL's disk output
(raw s16 stereo). The interface sound starts 2205 frames after the track: the
music is expected exactly there, or with --search (an output thread that may
have played a block between the two starts) within 1024 frames of it.
MUSIC may be "off": then the output must be silent. With --seconds only the
output's first N seconds are checked: a run on the virtual clock renders far
ahead of the wall clock, so by the time it is ended its output runs on past
what the test waited for, by however long the test took to notice (seconds of
output per tenth of a second of wall time, more on a loaded machine). What
comes after depends on that delay: past 64 s the piece starts again, and its
title line's sound plays over the last second and a half of the first pass,
one ring turn before the second pass is heard. Exits 1 on a mismatch.
"""

import struct
import subprocess
import sys
import wave

RING = 65536
LEAD = 2205


def gain(x):
    return 0.06109855 * 1.15 ** x


def stereo_values(path, raw, frames):
    """The first `frames` frames of the output (all of it when None)."""
    if raw:
        with open(path, "rb") as f:
            data = f.read(-1 if frames is None else frames * 4)
    else:
        with wave.open(path, "rb") as w:
            assert w.getframerate() == 44100 and w.getsampwidth() == 2 and w.getnchannels() == 2
            data = w.readframes(w.getnframes() if frames is None else min(frames, w.getnframes()))
    return struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2])


def main():
    output, game, beeps, music, min_seconds = sys.argv[1:6]
    raw, search = "--raw" in sys.argv, "--search" in sys.argv
    frames_checked = None
    if "--seconds" in sys.argv:
        frames_checked = int(float(sys.argv[sys.argv.index("--seconds") + 1]) * 44100)
    out = stereo_values(output, raw, frames_checked)
    if frames_checked is not None and len(out) < frames_checked * 2:
        sys.exit(f"the output is shorter than {frames_checked / 44100:.1f} s")
    if music == "off":
        if any(out):
            sys.exit("the output is not silent")
        return 0
    with wave.open(f"{game}/data/sound/SysMessage.wav", "rb") as w:
        sample = struct.unpack(f"<{w.getnframes()}h", w.readframes(w.getnframes()))
    interface = [int(round(v * gain(float(beeps)))) for v in sample]
    first = next(i for i, v in enumerate(out) if v != 0) // 2
    lead = next(i for i, v in enumerate(interface) if v != 0)
    start = first - lead
    for k, v in enumerate(interface):
        for c in (0, 1):
            if abs(out[(start + k) * 2 + c] - v) > 1:
                sys.exit(f"interface sound differs at frame {k}: {out[(start + k) * 2 + c]} against {v}")

    decoded = subprocess.run(["oggdec", "-Q", "-R", "-b", "16", "-o", "-", f"{game}/data/ogg/Open Road.ogg"],
                             capture_output=True, check=True).stdout
    reference = struct.unpack(f"<{len(decoded) // 2}h", decoded)
    scale = gain(float(music)) * 32767 / 32768
    frames = min(len(reference) // 2, len(out) // 2 - (start - LEAD + RING) - 1024)
    if frames < float(min_seconds) * 44100:
        sys.exit(f"only {frames / 44100:.1f} s of music in the output")

    def mismatch(at, count):
        for j in range(count):
            for c in (0, 1):
                if abs(out[(at + j) * 2 + c] - reference[j * 2 + c] * scale) > 3:
                    return j
        return None

    expected = start - LEAD + RING
    candidates = [expected] + ([expected + d for d in range(-1024, 1025) if d] if search else [])
    for at in candidates:
        if mismatch(at, 4410) is None:
            bad = mismatch(at, frames)
            if bad is not None:
                sys.exit(f"music differs {bad} frames after its start (at output frame {at + bad})")
            print(f"interface sound at {start}, {frames / 44100:.1f} s of music from {at}")
            return 0
    sys.exit("the music does not start one ring turn after the track")


if __name__ == "__main__":
    sys.exit(main())
