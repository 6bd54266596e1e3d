#!/usr/bin/env python3
"""Checks the sound content of a game data folder on its own, from the file
formats alone.

Usage: check-sound.py DATA_FOLDER

- data/sound: the 23 samples, each a 44100 Hz 16-bit mono or stereo WAV that
  Python's wave module and sox read; peaks 16000..30000 and never clipped;
  0..4 shorter than a second, the click shorter than 60 ms; 7..22 mono loops of
  0.5..3 s whose last value runs into the first no harder than the largest
  step between neighbours inside the loop.
- data/ogg/radio.rad: magic KXRDIO, version 246, counts that fill the file
  exactly, channel 0 present, each track a plain name whose .ogg exists.
- every .ogg there: ogginfo accepts it; 44100 Hz stereo, 45..90 s, more than
  128 KB, with a TITLE comment.
Exits 1 when anything fails.
"""

import os
import re
import struct
import subprocess
import sys
import wave

NAMES = ["ButtonClick", "Message", "SysMessage", "InvalidKey", "Error", "WinRace", "FinishRace", "Road",
         "SkidRoadLight", "SkidRoadHeavyPre", "SkidRoadHeavyMinor", "SkidRoadHeavyMajor", "SkidGrass",
         "SkidDirt", "SkidSand", "ScrapeHard", "ScrapeSoft", "WindExternal", "Horn1", "Horn2", "Horn3",
         "Horn4", "Horn5"]

failures = []


def fail(text):
    failures.append(text)


def check_sample(n, path):
    with wave.open(path, "rb") as w:
        rate, width, channels, frames = w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes()
        data = w.readframes(frames)
    if rate != 44100 or width != 2 or channels not in (1, 2):
        return fail(f"{path}: not 44100 Hz 16-bit mono or stereo")
    values = struct.unpack(f"<{len(data) // 2}h", data)
    seconds = frames / rate
    peak = max(abs(v) for v in values)
    if not 16000 <= peak <= 30000:
        fail(f"{path}: peak {peak} outside 16000..30000")
    if n < 5 and seconds >= 1:
        fail(f"{path}: {seconds:.2f} s, an interface sound must be shorter than 1 s")
    if n == 0 and seconds >= 0.06:
        fail(f"{path}: the click lasts {seconds:.3f} s")
    if n >= 7:
        if channels != 1 or not 0.5 <= seconds <= 3:
            fail(f"{path}: a car sound is a mono loop of 0.5..3 s")
        steps = max(abs(values[i + 1] - values[i]) for i in range(len(values) - 1))
        seam = abs(values[0] - values[-1])
        if seam > steps:
            fail(f"{path}: the loop jumps by {seam} where it joins (largest step inside {steps})")
    result = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{path}: sox refuses it: {result.stderr.strip()}")


def check_ogg(path):
    result = subprocess.run(["ogginfo", path], capture_output=True, text=True)
    text = result.stdout + result.stderr
    if result.returncode != 0:
        return fail(f"{path}: ogginfo refuses it")
    if "Rate: 44100" not in text or "Channels: 2" not in text:
        fail(f"{path}: not 44100 Hz stereo")
    if not re.search(r"^\s*TITLE=", text, re.M):
        fail(f"{path}: no TITLE comment")
    length = re.search(r"Playback length: (\d+)m:([\d.]+)s", text)
    if not length or not 45 <= int(length.group(1)) * 60 + float(length.group(2)) <= 90:
        fail(f"{path}: not 45..90 s long")
    if os.path.getsize(path) <= 128 * 1024:
        fail(f"{path}: not larger than 128 KB")


def plain(name):
    return (0 < len(name) < 40 and "/" not in name and "\\" not in name and ".." not in name
            and not name.startswith(".") and all(32 <= ord(c) != 127 for c in name))


def check_radio(folder):
    path = os.path.join(folder, "radio.rad")
    data = open(path, "rb").read()
    if data[:6] != b"KXRDIO" or struct.unpack(">H", data[6:8])[0] != 246:
        return fail(f"{path}: not a version 246 radio file")
    at = 8
    (channels,) = struct.unpack_from("<i", data, at)
    at += 4 + 32 * channels
    (tracks,) = struct.unpack_from("<i", data, at)
    at += 4
    if not 1 <= channels <= 8 or not 0 <= tracks <= 64 or at + 48 * tracks != len(data):
        return fail(f"{path}: counts do not fill the file")
    for t in range(tracks):
        name = data[at:at + 40].split(b"\0")[0].decode("latin-1")
        weights = data[at + 40:at + 48]
        at += 48
        if not plain(name) or not os.path.isfile(os.path.join(folder, name + ".ogg")):
            fail(f"{path}: track {name!r} has no music file")
        if max(weights) > 3:
            fail(f"{path}: track {name!r} has a weight above 3")


def main():
    data = sys.argv[1]
    for n, name in enumerate(NAMES):
        path = os.path.join(data, "sound", name + ".wav")
        if not os.path.isfile(path):
            fail(f"{path}: missing")
        else:
            check_sample(n, path)
    music = os.path.join(data, "ogg")
    check_radio(music)
    for name in sorted(os.listdir(music)):
        if name.endswith(".ogg"):
            check_ogg(os.path.join(music, name))
    for text in failures:
        print(text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
