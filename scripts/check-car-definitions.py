#!/usr/bin/env python3
"""Checks car definitions (the built-in blocks, dumped as <CODE>.veh by
quivra-datagen --car-dump) on their own, from the stored form alone
(docs/car-definitions.md).

Usage: check-car-definitions.py FILE_OR_FOLDER...

Every definition must read whole: a zero magic, version 251 or earlier, counts
that fit, indices inside what they index, finite floats, tyres of a size. The
built-in cars are further held to the content's promises: nothing that an
old definition would convert, at least one setup and one colour scheme, a
class of their own (not 0), a fuel tank. Exits 1 when any file fails.
"""

import importlib.util
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_model", os.path.join(HERE, "check-model.py"))
check_model = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_model)
Bad = check_model.Bad

NEWEST_VERSION = 251
SETUP_BYTES = 124
NEWEST_ENGINE_LAYOUT = 14


def read_engine(r):
    """A stored engine without its sound; returns its flags and displacement."""
    flags = r.i32()
    layout = 0
    if flags & 8:
        layout = r.u8()
        r.take(3)
        if layout > NEWEST_ENGINE_LAYOUT:
            raise Bad("engine layout %d" % layout)
    speeds = layout >= 14 or flags & 4
    displacement = r.f32()
    cylinders = r.u8()
    engine_layout = r.u8()
    r.take(2)
    r.f32()  # boost
    if layout > 12:
        r.f32()  # turbo inertia factor
    if r.f32() == 0:
        raise Bad("an engine without torque")
    if speeds:
        r.f32()  # width factor
    if layout >= 14:
        r.f32()  # torque cap
    if speeds:
        r.f32()  # rev limit
    r.f32()  # speed factor
    if not 1 <= cylinders <= 12 or engine_layout > 2 or displacement <= 0:
        raise Bad("an engine of %d cylinders, layout %d" % (cylinders, engine_layout))
    if layout <= 7:
        raise Bad("a stored engine of layout %d carries its sound" % layout)
    return flags, displacement


def vec(r):
    return (r.f32(), r.f32(), r.f32())


def read_definition(data):
    if len(data) < 8 or data[:6] != b"\0" * 6:
        raise Bad("not a built-in definition (magic %r)" % data[:6])
    version = data[6] << 8 | data[7]
    if version > NEWEST_VERSION:
        raise Bad("version %d" % version)
    r = check_model.Reader(data[8:])
    d = {"version": version}
    flags = r.i32() & 0xFFFFFFFF
    d["flags"] = flags
    d["flags2"] = r.i32() & 0xFFFFFFFF if flags & 0x80000000 else 0
    d["class"], d["gearbox"] = r.i32(), r.i32()
    if not 0 <= d["class"] <= 11 or not 1 <= d["gearbox"] <= 5:
        raise Bad("class %d, gearbox %d" % (d["class"], d["gearbox"]))
    d["drive"] = r.u8()
    r.take(3)
    r.i32()
    d["engine"] = read_engine(r)
    n = r.count(r.i32(), 16 + SETUP_BYTES, "setup")
    if n == 0:
        raise Bad("no setup")
    d["setups"] = []
    for _ in range(n):
        name = r.name(16)
        setup = r.take(SETUP_BYTES)
        if setup[0] > 2:
            raise Bad("setup %s: format byte %d" % (name, setup[0]))
        for at in (4, 44, 48, 52, 56, 60, 84, 88, 92, 96, 100):
            if not math.isfinite(struct.unpack_from("<f", setup, at)[0]):
                raise Bad("setup %s: a float that is not a number at %d" % (name, at))
        d["setups"].append(name)
    n = r.count(r.i32(), 48, "colour configuration")
    if n == 0:
        raise Bad("no colour configuration")
    r.take(48 * n)
    r.i32()
    n = r.count(r.i32(), 16, "configuration")
    if n > 16:
        raise Bad("%d configurations" % n)
    r.take(16 * n)
    d["engine_position"], d["seat"] = vec(r), vec(r)
    if flags & 0x400:
        vec(r)
    d["tank"], d["point_mass_position"] = vec(r), vec(r)
    d["point_mass"] = r.f32()
    vec(r)
    d["dent_size"] = r.f32()
    r.f32(), r.f32(), r.f32()
    if flags & 0x4000:
        r.f32()
    d["fuel"] = r.f32() if flags & 0x80000 else 0.0
    r.f32(), r.f32(), r.f32()
    if r.i32() != 0:
        r.i32(), r.i32()
    r.u8()
    dash = r.u8()
    r.take(2)
    if dash > 144:
        raise Bad("a dashboard block of %d bytes" % dash)
    r.take(dash)
    r.i32(), r.i32()
    d["file_code"] = r.name(4)
    r.take(8)
    d["gears"] = r.i32()
    r.f32()
    r.take(8)
    r.take(32)
    d["model_code"] = r.name(4)
    points = r.count(r.i32(), 20, "body point")
    for _ in range(points):
        r.take(12)
        r.f32()
        r.take(4)
    links = r.count(r.i32(), 12, "link")
    for _ in range(links):
        first, second = struct.unpack("<hh", r.take(4))
        r.f32()
        r.i32()
        if first >= points or second >= points:
            raise Bad("a link to point %d of %d" % (max(first, second), points))
    d["points"], d["links"] = points, links
    wheels = r.count(r.i32(), 12, "wheel")
    if wheels > 4:
        raise Bad("%d wheels" % wheels)
    for _ in range(wheels):
        vec(r)
    d["wheels"] = wheels
    d["axles"] = []
    for _ in range(2):
        width, profile, rim, _rim_width = r.f32(), r.f32(), r.f32(), r.f32()
        if width <= 0 or profile <= 0 or rim <= 0:
            raise Bad("a tyre of width %g, profile %g on a rim of %g" % (width, profile, rim))
        suspension = r.u8()
        tyre = list(r.take(3))
        r.f32(), r.f32()
        if version >= 251:
            more = list(r.take(4))
        else:
            r.f32()
            more = [0, 0, 0, 0]
        for _ in range(8):
            r.f32()
        d["axles"].append({"suspension": suspension, "tyre": tyre + more[:2]})
    d["model_bytes"] = list(r.take(4))
    d["rim"] = check_model.read_model(r, version, False)
    pairs = r.count(r.i32(), 8, "float pair")
    for _ in range(pairs):
        r.f32(), r.f32()
    groups, per_group = r.u16(), r.u16()
    r.count(groups * per_group, 16, "part name")
    r.take(16 * groups * per_group)
    entries = r.take(4)[0]
    r.count(entries, 8, "part entry")
    for _ in range(entries):
        a, b, _c, _d = struct.unpack("<hhhh", r.take(8))
        if not (0 <= a < wheels and 0 <= b < wheels):
            raise Bad("a part entry names wheels %d and %d of %d" % (a, b, wheels))
    d["pairs"] = pairs
    d["aero"] = [(r.f32(), r.f32(), r.f32()) for _ in range(4)]
    if r.left():
        raise Bad("%d bytes after the definition" % r.left())
    return d


def check_built_in(d):
    """What the content kit promises of the built-in cars."""
    if d["class"] == 0:
        raise Bad("class 0")
    if not d["flags"] & 0x80000000 or not d["flags2"] & 0x1000000:
        raise Bad("the light conversion would run")
    if d["axles"][0]["tyre"][3] == 0:
        raise Bad("the tyre conversion would run")
    if not 2 <= d["model_bytes"][3] <= 22:
        raise Bad("rim style %d" % d["model_bytes"][3])
    if d["pairs"] > 3:
        raise Bad("%d part-table pairs" % d["pairs"])
    if not d["rim"]["flags"] & 0x80 or not d["rim"]["textures"] or not d["rim"]["textures"][0]["name"]:
        raise Bad("the rim model would be repaired")
    if not d["flags"] & 0x80000 or d["fuel"] <= 0:
        raise Bad("no fuel tank")
    if d["wheels"] != 4:
        raise Bad("%d wheels" % d["wheels"])


def check_file(path):
    with open(path, "rb") as f:
        data = f.read()
    d = read_definition(data)
    code = os.path.splitext(os.path.basename(path))[0]
    if d["file_code"] != code:
        raise Bad("the file code %s is not %s" % (d["file_code"], code))
    check_built_in(d)


def main(arguments):
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    paths = []
    for argument in arguments:
        if os.path.isdir(argument):
            found = sorted(os.path.join(argument, n) for n in os.listdir(argument) if n.lower().endswith(".veh"))
            if len(found) != 20:
                print("%s: %d definitions, not 20" % (argument, len(found)))
                return 1
            paths += found
        else:
            paths.append(argument)
    status = 0
    for path in paths:
        try:
            check_file(path)
            print("ok      %s" % path)
        except Bad as error:
            print("FAILED  %s: %s" % (path, error))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
