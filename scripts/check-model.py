#!/usr/bin/env python3
"""Independent checker of Quivra's 3D object model files (KXEOBJ) and the
driver body file (KXHSYS), written from the format description rather than
from the program's own records.

Usage:
    check-model.py <game data folder>     every data/veh/*.vob as a car body, data/hmn/hmn.hmn
                                          and every data/misc/*.mdl (the layout markers) as a model
    check-model.py file.vob ... file.hmn  each file by its kind (.vob as a car body, .mdl as a model)

A file passes when it parses exactly to its end, every count and index is
sound, nothing in it would make the reader repair it, and (for car bodies)
it has what the car drawing looks for: levels of detail at ascending
distances, a lowest level that is a convex collision hull of at most 24
points and 42 triangles facing outwards, lamp parts, a skin, colourable
surfaces, a steering wheel, a mirror, wheel parts at four wheel places and
number plates (single-seaters: rear lamps only, no plates).
"""

import math
import os
import struct
import sys

NEWEST_VERSION = 251
MAX_LODS = 4
MAX_TEXTURES = 64
MAX_BUILT_TRIANGLES = 16382
MAX_BUILT_VERTICES = 16378
HULL_POINTS = 24
HULL_TRIANGLES = 42
FIXED = 65536.0

LAMP_NAMES = ["l_brk", "l_sbrk", "l_tbrk", "l_cbrk", "l_head", "l_side", "l_tail", "l_rind", "l_find",
              "l_rsind", "l_fsind", "l_rfog", "l_ffog", "l_rev"]


class Bad(Exception):
    pass


class Reader:
    """Little-endian fields after a big-endian version, every read checked against the end."""

    def __init__(self, data):
        self.data = data
        self.at = 0

    def left(self):
        return len(self.data) - self.at

    def take(self, n):
        if n < 0 or n > self.left():
            raise Bad("reads past the end at byte %d" % self.at)
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def f32(self):
        value = struct.unpack("<f", self.take(4))[0]
        if not math.isfinite(value):
            raise Bad("a float that is not a finite number at byte %d" % (self.at - 4))
        return value

    def name(self, n):
        raw = self.take(n)
        return raw.split(b"\0", 1)[0].decode("latin-1")

    def count(self, value, size, what):
        if value < 0 or value * size > self.left():
            raise Bad("%s count %d does not fit in the %d bytes left" % (what, value, self.left()))
        return value


def header(data, magic):
    if len(data) < 8 or data[:6] != magic:
        raise Bad("not a %s file" % magic.decode())
    version = data[6] << 8 | data[7]
    if version > NEWEST_VERSION:
        raise Bad("version %d is later than %d" % (version, NEWEST_VERSION))
    return version


def alpha_class(name):
    if len(name) <= 5:
        return 0
    upper = name.upper()
    if upper.endswith("ATEST"):
        return 1
    if upper[-5:] in ("ALPHA", "ALP15", "ALP24"):
        return 3 if upper.startswith("S_") else 2
    return 0


def read_model(r, version, top, depth=0):
    """One model record and its sub-models, as a dict."""
    if depth > 8:
        raise Bad("sub-models nested deeper than 8")
    m = {"name": r.name(16), "flags": r.u16(), "type": r.u8(), "symmetry": r.u8()}
    lods, groups = r.u16(), r.u16()
    if not 1 <= lods <= MAX_LODS:
        raise Bad("%s: %d levels of detail" % (m["name"], lods))
    m["lods"] = lods
    m["groups"] = groups
    m["distances"] = [r.i32() for _ in range(lods)]
    points, triangles, subs = r.u16(), r.u16(), r.u16()
    r.u16()
    m["rotation"] = [r.u16() for _ in range(4)]
    m["position"] = [r.i32() for _ in range(3)]
    part_groups, per_group = r.u16(), r.u16()
    r.count(part_groups * per_group, 16, "part")
    m["parts"] = []
    for _ in range(part_groups * per_group):
        colour = tuple(r.take(4))
        m["parts"].append({"colour": colour, "name": r.name(10), "mapping": r.u16()})
    m["part_groups"], m["per_group"] = part_groups, per_group
    r.count(points, 16, "point")
    m["points"] = []
    for _ in range(points):
        flags, part = r.u8(), r.u8()
        r.take(2)
        m["points"].append({"flags": flags, "part": part, "xyz": (r.i32(), r.i32(), r.i32())})
    r.count(triangles, 12, "triangle")
    m["triangles"] = []
    for _ in range(triangles):
        flags, variant, part, smoothing, lod, group = struct.unpack("<BBBBbB", r.take(6))
        corners = [r.u16() for _ in range(3)]
        m["triangles"].append({"flags": flags, "variant": variant, "part": part, "lod": lod, "group": group,
                               "corners": corners})
    if not m["flags"] & 0x40:
        r.count(groups, 4, "group")
        r.take(groups * 4)
    m["textures"] = []
    for _ in range(r.count(r.i32(), 20, "texture")):
        flags = r.u8()
        r.take(3)
        m["textures"].append({"flags": flags, "name": r.name(16)})
    m["surfaces"] = []
    for _ in range(r.count(r.i32(), 24, "surface")):
        name = r.name(16)
        flags, orientation, texture, material, ue, ve, uo, vo = r.take(8)
        m["surfaces"].append({"name": name, "flags": flags, "orientation": orientation, "texture": texture,
                              "rect": (ue, ve, uo, vo)})
    m["mappings"] = []
    for _ in range(r.count(r.i32(), 44, "mapping")):
        name = r.name(16)
        projection, extra, mirrored, rotation = struct.unpack("<BBBb", r.take(4))
        limits = [r.i32() for _ in range(4)]
        plain, other = r.i32(), r.i32()
        m["mappings"].append({"name": name, "projection": projection, "limits": limits, "rotation": rotation,
                              "surfaces": (plain, other)})
    if top:
        m["part_names"] = [r.name(8) for _ in range(32)] if version >= 249 else ["main"]
    check_record(m)
    m["subs"] = [read_model(r, version, False, depth + 1) for _ in range(subs)]
    return m


def check_record(m):
    where = m["name"] or "(unnamed)"
    for t in m["triangles"]:
        if any((c & 0x3FFF) >= len(m["points"]) for c in t["corners"]):
            raise Bad("%s: a corner past the %d points" % (where, len(m["points"])))
        if t["variant"] > 31:
            raise Bad("%s: variant bit %d" % (where, t["variant"]))
        if t["part"] >= m["per_group"] or m["part_groups"] == 0:
            raise Bad("%s: a triangle names part %d of %d" % (where, t["part"], m["per_group"]))
        if t["group"] >= m["groups"]:
            raise Bad("%s: triangle group %d of %d is never drawn" % (where, t["group"], m["groups"]))
    for p in m["parts"]:
        if p["mapping"] >= len(m["mappings"]):
            raise Bad("%s: part %s names a missing mapping" % (where, p["name"]))
    for s in m["surfaces"]:
        if s["texture"] >= len(m["textures"]) or s["orientation"] > 7:
            raise Bad("%s: surface %s is out of range" % (where, s["name"]))
    for mp in m["mappings"]:
        if mp["projection"] > 6 or any(not 0 <= i < len(m["surfaces"]) for i in mp["surfaces"]):
            raise Bad("%s: mapping %s is out of range" % (where, mp["name"]))
    # Nothing may call for the reader's repairs.
    if m["symmetry"] == 0:
        raise Bad("%s: symmetry 0 is derived from the type on reading" % where)
    if m["type"] == 4:
        raise Bad("%s: type 4 is read as type 3" % where)
    if any(d & 0xFFFF for d in m["distances"]):
        raise Bad("%s: level distances are not whole metres" % where)
    if m["type"] in (1, 10) and any(not s["flags"] & 1 for s in m["surfaces"]):
        raise Bad("%s: a type-%d surface without its own texture" % (where, m["type"]))
    if m["type"] == 1 and any(s["name"].lower() == "disc" for s in m["surfaces"]):
        raise Bad("%s: a Disc surface loses its triangles on reading" % where)
    textures = m["textures"]
    for i, a in enumerate(textures):
        for b in textures[i + 1:]:
            if a["flags"] == b["flags"] and a["name"].lower() == b["name"].lower():
                raise Bad("%s: texture %s is listed twice" % (where, a["name"]))
    classes = [alpha_class(t["name"]) for t in textures]
    if classes != sorted(classes):
        raise Bad("%s: textures are not in alpha-class order" % where)
    keys = [s["texture"] * 2 + (1 - (s["flags"] & 1)) for s in m["surfaces"]]
    if keys != sorted(keys):
        raise Bad("%s: surfaces are not in texture order" % where)


def built_counts(m, lod):
    """Vertices and triangles of a level as the node builder makes them."""
    vertices, triangles = set(), 0
    for t in m["triangles"]:
        if t["lod"] != lod:
            continue
        copies = 2 if t["flags"] & 1 else 1
        triangles += copies
        for copy in range(copies):
            for c in t["corners"]:
                index = c & 0x3FFF
                side = int((copy == 1) != bool(c & 0x8000))
                if m["points"][index]["flags"] & 2:
                    side = 0
                vertices.add((index, side, t["part"]))
    return len(vertices), triangles


def built_triangles(m, lod):
    """Corner positions of the level's triangles in the order the builder draws them: plain
    copies walk their stored corners backwards, mirrored copies forwards at -x."""
    out = []
    for t in m["triangles"]:
        if t["lod"] != lod:
            continue
        for copy in range(2 if t["flags"] & 1 else 1):
            order = [0, 1, 2] if copy else [2, 1, 0]
            corners = []
            for i in order:
                c = t["corners"][i]
                x, y, z = m["points"][c & 0x3FFF]["xyz"]
                if (copy == 1) != bool(c & 0x8000):
                    x = -x
                corners.append((x / FIXED, y / FIXED, z / FIXED))
            out.append(corners)
    return out


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def check_hull(m, lod):
    vertices, triangles = built_counts(m, lod)
    if vertices == 0 or triangles == 0:
        raise Bad("the lowest level is empty")
    if vertices > HULL_POINTS or triangles > HULL_TRIANGLES:
        raise Bad("the lowest level has %d points and %d triangles" % (vertices, triangles))
    faces = built_triangles(m, lod)
    points = {p for face in faces for p in face}
    centroid = tuple(sum(p[i] for p in points) / len(points) for i in range(3))
    for a, b, c in faces:
        n = cross(sub(b, a), sub(c, a))
        length = math.sqrt(dot(n, n))
        if length < 1e-9:
            raise Bad("the collision hull has a triangle without area")
        n = tuple(v / length for v in n)
        if any(dot(n, sub(p, a)) > 1e-4 for p in points):
            raise Bad("the collision hull is not convex or a face points inwards")
        for centre in (centroid, (0.0, 0.0, 0.0)):
            if dot(n, sub(a, centre)) <= 0:
                raise Bad("a collision hull face does not point away from the body's centre")


def all_models(m):
    yield m
    for s in m["subs"]:
        yield from all_models(s)


def check_car_body(m):
    if m["lods"] < 2:
        raise Bad("a car body needs at least two levels of detail")
    distances = m["distances"]
    if distances[0] <= 0 or any(b <= a for a, b in zip(distances, distances[1:])):
        raise Bad("level distances are not positive and strictly ascending: %s" % [d // 65536 for d in distances])
    for lod in range(m["lods"]):
        vertices, triangles = built_counts(m, lod)
        if triangles == 0:
            raise Bad("level %d has no triangles" % lod)
        if vertices > MAX_BUILT_VERTICES or triangles > MAX_BUILT_TRIANGLES:
            raise Bad("level %d builds %d vertices and %d triangles" % (lod, vertices, triangles))
    check_hull(m, m["lods"] - 1)
    if m["rotation"][:3] != [0, 0, 0] or m["flags"] & 1:
        raise Bad("the body itself is turned or mirrored")
    if not m["flags"] & 0x80:
        raise Bad("the light-name repair would run on this body")
    for model in all_models(m):
        if len(model["textures"]) > MAX_TEXTURES:
            raise Bad("%s has %d textures" % (model["name"], len(model["textures"])))
    names = {p["name"].lower() for p in m["parts"]}
    plates = [i for i, t in enumerate(m["textures"]) if t["name"].lower() in ("s_plate", "s_plate_atest")]
    plate_surfaces = [i for i, s in enumerate(m["surfaces"]) if s["texture"] in plates]
    plate_parts = [p for p in m["parts"] if m["mappings"][p["mapping"]]["surfaces"][0] in plate_surfaces]
    # Road bodies carry plates and every lamp of the road; single-seaters only rear lamps.
    road = bool(plate_parts)
    if road and len(plate_parts) < 2:
        raise Bad("a road body needs front and rear number plates")
    for needed in ("l_head", "l_rind", "l_find") if road else ():
        if needed not in names:
            raise Bad("no lamp part %s" % needed)
    if not names & {"l_tail", "l_brk", "l_sbrk", "l_tbrk"}:
        raise Bad("no tail or brake lamp part")
    used = {m["parts"][t["part"]]["name"].lower() for t in m["triangles"] if t["lod"] == 0}
    if any(n in LAMP_NAMES and n not in used for n in names):
        raise Bad("a lamp part has no triangles")
    skin = [i for i, t in enumerate(m["textures"]) if t["flags"] & 1]
    if not skin or not any(s["texture"] in skin and not s["flags"] & 1 for s in m["surfaces"]):
        raise Bad("no surface takes the car's skin")
    if not any(len(s["name"]) > 1 and s["name"][0].upper() in "CMDE" and s["name"][1] in "1234"
               for s in m["surfaces"]):
        raise Bad("no colourable surface")
    types = [s["type"] for s in m["subs"]]
    if 2 not in types or 10 not in types:
        raise Bad("no steering wheel (type 2) or mirror (type 10) sub-model")
    # The aerodynamic centres: one empty record each of types 6 to 9.
    aero = [s for s in m["subs"] if 6 <= s["type"] <= 9]
    if sorted(s["type"] for s in aero) != [6, 7, 8, 9]:
        raise Bad("aero centres (sub-models of types 6 to 9) missing or repeated")
    if any(s["points"] or s["triangles"] for s in aero):
        raise Bad("an aero centre has a shape")
    places = set()
    for s in m["subs"]:
        if s["type"] in (1, 5):
            x, y, _ = s["position"]
            places.add((x > 0, y > 0))
            if x == 0:
                raise Bad("a wheel part stands on the centre line")
    if len(places) != 4:
        raise Bad("wheel parts mark %d of the four wheel places" % len(places))


def check_vob(path, car_body):
    with open(path, "rb") as f:
        data = f.read()
    version = header(data, b"KXEOBJ")
    r = Reader(data[8:])
    m = read_model(r, version, True)
    if r.left():
        raise Bad("%d bytes after the model" % r.left())
    if car_body:
        check_car_body(m)


def read_animation(r, rigid_bodies):
    r.i32()
    r.f32()
    keys, per_key = r.u16(), r.u16()
    if per_key > rigid_bodies:
        raise Bad("an animation stores %d transforms for %d rigid bodies" % (per_key, rigid_bodies))
    r.count(keys, 4 + per_key * 48, "key")
    for _ in range(keys):
        r.f32()
        r.take(per_key * 48)


def check_hmn(path):
    with open(path, "rb") as f:
        data = f.read()
    version = header(data, b"KXHSYS")
    r = Reader(data[8:])
    parts = []
    for _ in range(r.count(r.i32(), 12, "part")):
        flags, body = r.i32(), r.i32()
        r.f32()
        parts.append((flags, body, read_model(r, version, True)))
    bodies = []
    for _ in range(r.count(r.i32(), 20, "body")):
        density = r.f32()
        if density <= 0:
            raise Bad("a body without density")
        bones = []
        for _ in range(r.count(r.i32(), 44, "bone")):
            flags = r.i32()
            half = (r.f32(), r.f32(), r.f32())
            r.take(12)
            angles = (r.f32(), r.f32(), r.f32())
            r.take(4)
            if min(half) <= 0:
                raise Bad("a bone without size")
            bones.append((flags, half))
        rigid = sum(2 if flags & 1 else 1 for flags, _ in bones)
        if rigid < 31:
            raise Bad("a body of %d rigid bodies (31 at least)" % rigid)
        mass = sum(density * 8 * h[0] * h[1] * h[2] * (2 if flags & 1 else 1) for flags, h in bones)
        if not 35 <= mass <= 130:
            raise Bad("a body of %.0f kg is no person" % mass)
        for _ in range(r.count(r.i32(), 48, "joint")):
            r.take(20)
            for _ in range(5):
                r.f32()
            a, b = r.i32(), r.i32()
            if not (0 <= a < len(bones) and 0 <= b < len(bones)):
                raise Bad("a joint names a missing bone")
        animations = r.count(r.i32(), 12, "animation")
        if animations > 18:
            raise Bad("%d animations do not fit a body's 18 slots" % animations)
        for _ in range(animations):
            read_animation(r, rigid)
        for _ in range(r.count(r.i32(), 36, "animation record")):
            flags = r.i32()
            r.i32()
            r.take(16)
            read_animation(r, rigid)
            if flags & 4:
                read_animation(r, rigid)
                r.f32()
                r.f32()
        bodies.append(bones)
    if r.left():
        raise Bad("%d bytes after the bodies" % r.left())
    if len(bodies) < 2 or not any(f & 1 and b == 0 for f, b, _ in parts) or not any(f & 1 and b == 1 for f, b, _ in parts):
        raise Bad("a driver of each of the first two bodies is needed")
    for flags, body, model in parts:
        if not 0 <= body < len(bodies):
            raise Bad("a part of a missing body")
        for m in all_models(model):
            if any(p["part"] >= len(bodies[body]) for p in m["points"]):
                raise Bad("a point names a missing bone")


def main(arguments):
    jobs = []
    if len(arguments) == 1 and os.path.isdir(arguments[0]):
        folder = arguments[0]
        veh = os.path.join(folder, "veh")
        jobs += [(os.path.join(veh, n), "car") for n in sorted(os.listdir(veh)) if n.lower().endswith(".vob")]
        jobs.append((os.path.join(folder, "hmn", "hmn.hmn"), "hmn"))
        misc = os.path.join(folder, "misc")
        if os.path.isdir(misc):
            jobs += [(os.path.join(misc, n), "model") for n in sorted(os.listdir(misc)) if n.lower().endswith(".mdl")]
    else:
        kinds = {".hmn": "hmn", ".mdl": "model"}
        jobs = [(a, kinds.get(os.path.splitext(a)[1].lower(), "car")) for a in arguments]
    if not jobs:
        print(__doc__)
        return 2
    failed = 0
    for path, kind in jobs:
        try:
            if kind == "hmn":
                check_hmn(path)
            else:
                check_vob(path, kind == "car")
            print("ok      %s" % path)
        except (Bad, OSError) as error:
            print("FAILED  %s: %s" % (path, error))
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
