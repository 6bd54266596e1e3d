#!/usr/bin/env python3
"""Checks engine files (.eng) on their own, from the file format alone.

Usage: check-engine.py FILE_OR_FOLDER...

A folder is checked as the game's data/engine folder: every .eng in it, and
each of the 20 cars must have its <CODE>_default.eng there. Every file must
be a well-formed engine file that the program reads (any stored version);
the default engines of the cars are further held to what the content kit
promises: the newest layout, an engine inside its car's class, finite values,
sound values inside the ranges the engine sound editor offers and waves in
the form and sizes the editor makes. Exits 1 when any file fails.
"""

import math
import os
import struct
import sys

MAGIC = b"QVRENG"
HIGHEST_FILE_VERSION = 251
NEWEST_STORED_VERSION = 14

# The cars and their classes.
CAR_CLASSES = {
    "MHA": "saloon", "MHR": "saloon", "TA2": "touring car", "TAT": "touring car", "TA6": "touring car",
    "ORO": "touring car", "DUB": "buggy", "CRF": "fsae", "OCO": "GT", "DUR": "buggy", "DU4": "buggy",
    "TCU": "touring car", "OGT": "GT", "FGT": "GT", "FGR": "GT", "AF6": "formula", "AF8": "formula",
    "AF2": "formula", "TFO": "formula", "VV8": "open wheel V8",
}

# Cylinders and displacement (cm3) each class allows.
CLASS_RANGES = {
    "touring car": ((1, 12), (1000, 12000)),
    "saloon": ((1, 4), (1000, 2000)),
    "buggy": ((1, 4), (400, 2000)),
    "formula": ((1, 12), (1000, 3000)),
    "GT": ((1, 12), (1000, 8000)),
    "hire kart": ((1, 1), (50, 250)),
    "100cc kart": ((1, 1), (50, 100)),
    "125cc kart": ((1, 1), (50, 125)),
    "250cc kart": ((1, 2), (50, 250)),
    "open wheel V8": ((8, 8), (2000, 2400)),
    "fsae": ((1, 4), (400, 1000)),
}

# The 29 sound values: name, lowest, highest (the editor's slider ranges).
SOUND_VALUES = [
    ("exhaust pipe tone", 20, 50), ("tone variation", 0, 1), ("silencers", 0.15, 0.5),
    ("unevenness", 0, 0.05), ("exhaust pulse tone", 1, 3), ("off power tone", 0.1, 1),
    ("off power volume", 0.1, 1), ("idle volume boost", 0, 1), ("turbo recorded speed", 50000, 150000),
    ("turbo volume", 0.1, 2), ("turbo muffler", 0.5, 0.9), ("dump valve volume", 0.1, 2),
    ("dump valve muffler", 0.5, 0.9), ("gear whine recorded speed", 500, 10000), ("gear whine volume", 0.1, 2),
    ("gear whine muffler", 0.5, 0.9), ("air intake volume", 0.1, 2), ("air intake muffler", 0.5, 0.9),
    ("gear shift volume", 0.1, 2), ("gear shift muffler", 0.5, 0.9), ("starter volume", 0.1, 2),
    ("starter muffler", 0.5, 0.9), ("exhaust volume", 0.5, 6), ("cockpit muffling", 0.8, 0.95),
    ("wind volume", 0.5, 1), ("skid volume", 0.5, 1), ("header mix", 0, 1), ("collector mix", 0, 1),
    ("tail mix", 0, 1),
]

# Most 16-bit values the editor imports into each wave.
WAVE_NAMES = ["exhaust pulse", "turbo", "spare", "gear whine", "air intake", "dump valve", "gear shift", "starter"]
WAVE_LIMITS = [4096, 32768, 32768, 32768, 32768, 32768, 8192, 32768]


class Bad(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n, what):
        if n < 0 or self.at + n > len(self.data):
            raise Bad(f"ends inside {what} at byte {self.at}")
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def u8(self, what):
        return self.take(1, what)[0]

    def i16(self, what):
        return struct.unpack("<h", self.take(2, what))[0]

    def i32(self, what):
        return struct.unpack("<i", self.take(4, what))[0]

    def f32(self, what):
        return struct.unpack("<f", self.take(4, what))[0]

    def left(self):
        return len(self.data) - self.at


def parse(data):
    """The engine file's fields, as a dict; raises Bad where the program would refuse it."""
    r = Reader(data)
    if r.take(6, "the magic") != MAGIC:
        raise Bad("not an engine file (magic)")
    version = struct.unpack(">H", r.take(2, "the version"))[0]
    if version > HIGHEST_FILE_VERSION:
        raise Bad(f"file version {version} is later than {HIGHEST_FILE_VERSION}")

    e = {"file version": version, "floats": []}

    def number(what):
        x = r.f32(what)
        if not math.isfinite(x):
            raise Bad(f"{what} is not a number")
        e["floats"].append(what)
        return x

    e["flags"] = flags = r.i32("the flags")
    iv = 0
    if flags & 8:
        iv = r.u8("the stored version")
        r.take(3, "the version block")
        if iv > NEWEST_STORED_VERSION:
            raise Bad(f"stored version {iv} is later than {NEWEST_STORED_VERSION}")
    e["stored version"] = iv
    speeds = iv >= 14 or bool(flags & 4)

    e["displacement"] = number("displacement")
    e["cylinders"] = r.u8("cylinders")
    e["layout"] = r.u8("layout")
    r.i16("the engine's spare word")
    e["max boost"] = number("max boost")
    if iv > 12:
        e["turbo inertia factor"] = number("turbo inertia factor")
    e["torque factor"] = number("torque factor")
    if speeds:
        e["width factor"] = number("width factor")
    if iv >= 14:
        e["torque cap"] = number("torque cap")
    if speeds:
        e["rev limit"] = number("rev limit")
    e["speed factor"] = number("speed factor")
    if iv < 2:
        r.i32("an old spare word")
    if not 1 <= e["cylinders"] <= 12:
        raise Bad(f"{e['cylinders']} cylinders")
    if e["layout"] > 2:
        raise Bad(f"layout {e['layout']}")
    for divisor in ("torque factor", "width factor", "rev limit"):
        if e.get(divisor) == 0:
            raise Bad(f"{divisor} is 0")

    if iv < 2:
        r.f32("an old sound float")
    wave_count = 8 if iv >= 8 else iv if iv >= 6 else 4
    waves = []
    for w in range(wave_count):
        what = f"wave {w} ({WAVE_NAMES[w]})"
        groups = r.u8(what)
        r.u8(what)
        kind = r.u8(what)
        wave_flags = r.u8(what)
        samples = []
        if kind == 0:
            r.take(16 * groups, what)
        elif kind == 1:
            r.take(8 * groups, what)
        elif kind == 2:
            pass
        elif kind == 3:
            count = r.i32(what + " count")
            if count < 0 or 4 * count > r.left():
                raise Bad(f"{what} claims {count} samples with {r.left()} bytes left")
            samples = list(struct.unpack(f"<{count}f", r.take(4 * count, what)))
            if not all(math.isfinite(s) for s in samples):
                raise Bad(f"{what} holds a sample that is not a number")
        else:
            raise Bad(f"{what} is of unknown kind {kind}")
        waves.append({"kind": kind, "flags": wave_flags, "samples": samples})
    e["waves"] = waves

    # Which sound values (1-based) each stored version holds, in file order;
    # 0 stands for a float that is skipped.
    order = [1]
    order += [2] if iv > 11 else []
    order += [3, 4, 5, 6, 7]
    order += [8] if iv > 8 else []
    order += [0] if iv < 6 else []
    order += [9] if iv > 4 else []
    order += [10, 11]
    order += [12, 13] if iv > 5 else []
    if iv > 4:
        order += ([0, 0, 0] if iv < 8 else []) + [14]
    order += [15, 16, 17] if iv > 2 else []
    order += [18] if iv > 5 else []
    order += [19, 20] if iv > 6 else []
    order += [21, 22] if iv > 7 else []
    order += [0] if iv < 10 else []
    order += [23]
    order += [24] if iv > 8 else []
    order += [25, 26] if iv > 5 else []
    order += [27, 28, 29] if iv > 10 else []
    values = {}
    for n in order:
        if n == 0:
            r.f32("a skipped sound float")
            continue
        name = SOUND_VALUES[n - 1][0]
        values[n] = number(name)
    if values.get(9) == 0 or values.get(14) == 0:
        raise Bad("a recorded speed is 0")
    if 4 in values and 11 * values[4] + 1 <= 0:
        raise Bad("the unevenness silences a pipe")
    e["sound values"] = values
    e["trailing bytes"] = r.left()
    return e


def check_default_engine(code, e):
    """What the content kit promises for a car's default engine."""
    problems = []
    if e["file version"] != HIGHEST_FILE_VERSION or e["stored version"] != NEWEST_STORED_VERSION:
        problems.append("not in the newest layout")
    if e["flags"] & ~15 or e["flags"] & 12 != 12:
        problems.append(f"flags {e['flags']:#x}")
    if e["trailing bytes"]:
        problems.append(f"{e['trailing bytes']} bytes after the engine")
    (low_cyl, high_cyl), (low_cc, high_cc) = CLASS_RANGES[CAR_CLASSES[code]]
    if not low_cyl <= e["cylinders"] <= high_cyl:
        problems.append(f"{e['cylinders']} cylinders outside its class {CAR_CLASSES[code]}")
    if not low_cc <= e["displacement"] <= high_cc:
        problems.append(f"{e['displacement']} cm3 outside its class {CAR_CLASSES[code]}")
    if not 0 <= e["max boost"] <= 3:
        problems.append("max boost outside 0..3")
    if e["rev limit"] <= 0 or e["torque factor"] <= 0 or e["width factor"] <= 0 or e["speed factor"] <= 0:
        problems.append("a factor or the rev limit is not positive")

    for n, (name, low, high) in enumerate(SOUND_VALUES, 1):
        value = e["sound values"][n]
        # The values are single floats: allow for their rounding.
        if not low - 1e-6 <= value <= high + 1e-6:
            problems.append(f"{name} {value:g} outside {low}..{high}")
    if e["sound values"][9] % 5000 or e["sound values"][14] % 500:
        problems.append("a recorded speed is not on the editor's steps")

    turbo = bool(e["flags"] & 1)
    for w, wave in enumerate(e["waves"]):
        name = f"wave {w} ({WAVE_NAMES[w]})"
        samples = wave["samples"]
        if wave["kind"] != 3:
            problems.append(f"{name} of old kind {wave['kind']}")
        if len(samples) > WAVE_LIMITS[w]:
            problems.append(f"{name} holds {len(samples)} values, more than {WAVE_LIMITS[w]}")
        if any(s < -32768 or s > 32767 or s != int(s) for s in samples):
            problems.append(f"{name} holds values that are not 16-bit samples")
        wanted = w in (0, 3, 4, 6, 7) or (turbo and w in (1, 5))
        if wanted != bool(samples):
            problems.append(f"{name} is {'empty' if wanted else 'not empty'}")
    return problems


def check_file(path):
    name = os.path.basename(path)
    try:
        with open(path, "rb") as f:
            data = f.read()
        e = parse(data)
    except (OSError, Bad) as error:
        return [str(error)]
    code = name[:-len("_default.eng")].upper() if name.lower().endswith("_default.eng") else None
    if code in CAR_CLASSES:
        return check_default_engine(code, e)
    return []


def main(arguments):
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    files, failed = [], False
    for argument in arguments:
        if os.path.isdir(argument):
            names = sorted(n for n in os.listdir(argument) if n.lower().endswith(".eng"))
            present = {n.lower() for n in names}
            for code in CAR_CLASSES:
                if f"{code.lower()}_default.eng" not in present:
                    print(f"{argument}: no engine for {code}")
                    failed = True
            files += [os.path.join(argument, n) for n in names]
        else:
            files.append(argument)
    for path in files:
        problems = check_file(path)
        for problem in problems:
            print(f"{path}: {problem}")
        failed |= bool(problems)
    if not failed:
        print(f"check-engine: {len(files)} engine files are sound")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
