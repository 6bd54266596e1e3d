#!/usr/bin/env python3
"""Independent checker of Quivra's track files, written from the format
descriptions (docs/world-format.md, docs/drive-path.md) rather than from the
program's own records: world files (KXWORL) with their light files (KXLGHT)
and old per-configuration path files (KXPATH), path previews (QVRPTH) and path
info files (KXTRST).

Usage:
    check-world.py <game data folder>   every wld/*.wld, smx/*.pth and knw/*.trs
    check-world.py file ...             each file by its magic

Every byte is walked: magic and version, every count, index and size within
bounds, every section consumed exactly, every float finite, every length and
angle within the world's range, and every index naming a record of the right
kind (objects to shapes and materials, surfaces and linked panels to earlier
panels, path masks to objects, cameras to trackside cameras). On top of what
the loader refuses, a world must keep the rules a drivable track needs:
nothing that calls for the reader's repairs, solid surfaces of the right
handedness whose sections rise across (walls facing away from the road beside
them), no surface kind 13, configuration and timing masks naming only
configurations that exist and, on a reversible configuration, solid surfaces in
both directions, one light-map image per light scheme, and on every timing
path a loop node over each timing line with the strip before every surface
beside it (equal hits keep the first), and every node of a path and the middle
of every segment between neighbours (round the loop, along the pit lane) over
an upward solid section of its configuration in each direction, from 2 m below
it to 1 m above ("over no ground" otherwise); a node's echo levels on each side
of a band sum to at most 48. Previews and path info files must
match the world's paths when the world lies in the same data folder.

Prints one line per file ("ok" and a summary, or "FAILED" with the byte offset
and the reason of the first fault) and exits 1 when any file failed.
"""

import importlib.util
import math
import os
import re
import struct
import sys


def _load_model_checker():
    here = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location("check_model", os.path.join(here, "check-model.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# Embedded object models are read and judged as the model checker reads model files.
model = _load_model_checker()
Bad = model.Bad

NEWEST_WORLD = 251
OLDEST_WORLD = 250
NEWEST_PATH_INFO = 246
PREVIEW_VERSION = 0
FIXED = 65536.0
MAX_METRES = 32767.0
MAX_RADIANS = 100000.0
MAX_CONFIGS = 15
MAX_SCHEMES = 4
MAX_OBJECTS = 16384
MAX_ZONE_POINTS = 256
MAX_ZONE_TRIANGLES = 256
MAX_CURVES = 64
MAX_PROFILE_POINTS = 64
MAX_SURFACE_KIND = 16
NO_SURFACE_KIND = 13
MAX_TIMING_LINE = 4
ALL_CONFIGS = 0xFFFFFFFF
NO_CONFIG_BITS = 0x10001

PATH_CLOSED_LOOP, PATH_TIMING, PATH_REVERSIBLE, PATH_ECHO = 1, 4, 8, 16
NODE_PIT_LANE = 8
NODE_BYTES, ECHO_BYTES = 60, 128
# A face right beside the road echoes at 48 in all, split between two lines.
ECHO_SIDE_MOST = 48

PLACED, STATIC_SHAPE, FIGURE, AREA, PANEL, SURFACE, CAMERA, TREE, CROWD, CLOTH, GRID = 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15
MESH_TYPES = (PLACED, SURFACE)

# How far a point may lie beyond a surface's lines and still be over it
# (a probe hits up to 1 cm beyond the end lines).
ON_SURFACE = 0.01
# How far inside a surface a path node must lie for the surface to be beside a timing strip.
INSIDE_SURFACE = 0.05
# Offsets that differ by less than this are one position across (linked panels are computed in floats).
ACROSS_TOLERANCE = 1e-4

last_reader = None


class Reader(model.Reader):
    """The model checker's reader over a whole file, so that offsets are the file's own."""

    def __init__(self, data, label=""):
        super().__init__(data)
        self.at = 8
        self.label = label

    def take(self, n):
        global last_reader
        last_reader = self
        if n < 0 or n > self.left():
            self.fail(self.at, "reads past the end")
        return super().take(n)

    def f32(self):
        value = struct.unpack("<f", self.take(4))[0]
        if not math.isfinite(value):
            self.fail(self.at - 4, "a float that is not a finite number")
        return value

    def i8(self):
        return struct.unpack("<b", self.take(1))[0]

    def i16(self):
        return struct.unpack("<h", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def fail(self, offset, reason):
        raise Bad("%sbyte %d: %s" % (self.label, offset, reason))

    def metres(self, what):
        at = self.at
        value = self.f32()
        if abs(value) > MAX_METRES:
            self.fail(at, "%s of %g m lies beyond the world" % (what, value))
        return value

    def radians(self, what):
        at = self.at
        value = self.f32()
        if abs(value) > MAX_RADIANS:
            self.fail(at, "%s of %g radians overflows its 16-bit angle" % (what, value))
        return value

    def counted(self, size, what, lowest=0, highest=None):
        """A signed 32-bit count within its limits and the bytes left."""
        at = self.at
        value = self.i32()
        if value < lowest or (highest is not None and value > highest):
            self.fail(at, "%s count %d outside %d to %s" % (what, value, lowest, highest))
        if value * size > self.left():
            self.fail(at, "%s count %d does not fit in the %d bytes left" % (what, value, self.left()))
        return value

    def byte_value(self, what):
        """A 32-bit value the reader stores in one byte."""
        at = self.at
        value = self.i32()
        if not 0 <= value <= 255:
            self.fail(at, "%s %d does not fit in a byte" % (what, value))
        return value


def open_file(path, magic, newest, label=""):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 8 or data[:6] != magic:
        raise Bad("%sbyte 0: not a %s file" % (label, magic.decode()))
    version = data[6] << 8 | data[7]
    if version > newest:
        raise Bad("%sbyte 6: version %d is later than %d" % (label, version, newest))
    return Reader(data, label), version


def find_beside(folder, name):
    """A file of the folder by name in any case, or None."""
    try:
        for entry in os.listdir(folder):
            if entry.lower() == name.lower():
                return os.path.join(folder, entry)
    except OSError:
        pass
    return None


def file_code(track_name):
    return track_name[:2].upper()


# --- configuration masks ------------------------------------------------------------


def mask_fault(mask, configs):
    """Why a configuration or timing mask names a configuration the world lacks, or None."""
    if mask == ALL_CONFIGS:
        return None
    for n in range(configs + 1, 16):
        if mask >> n & 1 or mask >> (n + 16) & 1:
            return "names configuration %d of %d (mask 0x%08X)" % (n, configs, mask)
    return None


def has_bit(mask, bit):
    return mask >> bit & 1 == 1


# --- driving paths ------------------------------------------------------------------------


def read_mask_list(r, lists):
    at = r.at
    count = r.counted(4, "mask entry")
    entries = []
    for _ in range(count):
        entry_at = r.at
        index, mask, _spare = struct.unpack("<hBB", r.take(4))
        entries.append((index, entry_at))
    lists.append(entries)
    return at


def read_node(r, echo, lists):
    at = r.at
    flags = r.u8()
    r.take(3)
    position = (r.i32(), r.i32(), r.i32())
    direction = (r.f32(), r.f32(), r.f32())
    limits = [r.metres("a path limit") for _ in range(4)]
    if echo:
        echo_at = r.at
        levels = r.take(ECHO_BYTES)
        for side in range(0, ECHO_BYTES, 8):
            if sum(levels[side:side + 8]) > ECHO_SIDE_MOST:
                r.fail(echo_at + side, "echo levels summing to %d on one side of a band, more than %d"
                       % (sum(levels[side:side + 8]), ECHO_SIDE_MOST))
    camera_at = r.at
    camera = r.i32()
    for _ in range(3):
        read_mask_list(r, lists)
    return {"at": at, "flags": flags, "position": position, "direction": direction, "road": limits[0:2],
            "outer": limits[2:4], "camera": (camera, camera_at)}


def read_path(r):
    at = r.at
    flags = r.u32()
    r.take(4)
    count_at = r.at
    count, second = r.i16(), r.i16()
    if count < 0 or second < 0:
        r.fail(count_at, "negative node count %d or second count %d" % (count, second))
    echo = bool(flags & PATH_ECHO)
    if count * (NODE_BYTES + (ECHO_BYTES if echo else 0)) + second * NODE_BYTES > r.left():
        r.fail(count_at, "%d nodes and %d second nodes do not fit in the %d bytes left" % (count, second, r.left()))
    lists = []
    nodes = [read_node(r, echo, lists) for _ in range(count)]
    seconds = [read_node(r, False, lists) for _ in range(second)]
    for _ in range(3):
        read_mask_list(r, lists)
    images_at = r.at
    images = r.counted(8, "light-map image")
    for _ in range(images):
        size_at = r.at
        width, height = r.i32(), r.i32()
        if width < 0 or height < 0:
            r.fail(size_at, "a light-map image of %d x %d" % (width, height))
        texels = width * height
        if texels * 12 > r.left():
            r.fail(size_at, "a %d x %d light-map image does not fit in the %d bytes left" % (width, height, r.left()))
        r.take(texels * 12)
    path = {"at": at, "flags": flags, "nodes": nodes, "seconds": seconds, "mask_lists": lists,
            "images": images, "images_at": images_at}
    check_path_nodes(r, path)
    return path


def check_path_nodes(r, path):
    nodes = path["nodes"]
    pit = [bool(n["flags"] & NODE_PIT_LANE) for n in nodes]
    loop = pit.index(True) if True in pit else len(nodes)
    path["loop"] = loop
    if not all(pit[loop:]):
        r.fail(nodes[loop]["at"], "the pit-lane nodes are not one run at the end of the path")
    if pit and loop == 0:
        r.fail(nodes[0]["at"], "a pit lane without a driven run")
    if path["flags"] & PATH_CLOSED_LOOP and nodes and loop < 3:
        r.fail(path["at"], "a closed loop of %d nodes before its pit lane" % loop)
    for node in nodes + path["seconds"]:
        length = math.sqrt(sum(d * d for d in node["direction"]))
        if abs(length - 1) > 0.01:
            r.fail(node["at"] + 16, "a node direction of length %g is no unit tangent" % length)
        if node["road"][0] >= node["road"][1] or node["outer"][0] > node["outer"][1]:
            r.fail(node["at"] + 28, "a node's left limit lies right of its right limit")


def check_path_links(r, path, objects, schemes, where):
    if path["images"] != schemes:
        r.fail(path["images_at"], "%s has %d light-map images for %d light schemes"
               % (where, path["images"], schemes))
    for entries in path["mask_lists"]:
        for index, at in entries:
            if not 0 <= index < len(objects):
                r.fail(at, "%s: a mask entry names object %d of %d" % (where, index, len(objects)))
    for node in path["nodes"] + path["seconds"]:
        camera, at = node["camera"]
        if camera != -1 and not (0 <= camera < len(objects) and objects[camera]["type"] == CAMERA):
            r.fail(at, "%s: a node camera %d is no trackside camera" % (where, camera))


def read_old_path_file(path, label):
    """data\\pth\\<code><n>.pth of a version-250 world: the nodes of a path stored without them."""
    r, version = open_file(path, b"KXPATH", NEWEST_WORLD, label)
    if version < OLDEST_WORLD:
        return []
    flags = r.u32()
    r.take(4)
    at = r.at
    count = r.i16()
    r.i16()
    echo = bool(flags & PATH_ECHO)
    if count < 0 or count * (NODE_BYTES + (ECHO_BYTES if echo else 0)) > r.left():
        r.fail(at, "node count %d does not fit in the %d bytes left" % (count, r.left()))
    lists = []
    nodes = [read_node(r, echo, lists) for _ in range(count)]
    if r.left():
        r.fail(r.at, "%d bytes after the nodes" % r.left())
    return nodes, lists


# --- materials ----------------------------------------------------------------------------


def check_material(r, at, m, four_indices, version, record_kind):
    where = "material %d (%s)" % (m["index"], m["name"])
    if m["surface"] > MAX_SURFACE_KIND:
        r.fail(at, "%s has surface kind %d" % (where, m["surface"]))
    if m["surface"] == NO_SURFACE_KIND:
        r.fail(at, "%s has surface kind 13, which stands for no surface" % where)
    if m["extra"] > 7:
        r.fail(at, "%s has texture orientation %d" % (where, m["extra"]))
    shift = m["value"] >> 16 & 0xFF
    if not 16 <= shift <= 31:
        r.fail(at, "%s has bump shift %d" % (where, shift))
    if any(b < a for a, b in zip([0] + m["breakpoints"], m["breakpoints"])):
        r.fail(at, "%s: its column ends do not rise from 0" % where)
    for cell in m["grid"]:
        indices = [cell >> s & 0xFF for s in (0, 8, 16, 24)] if four_indices else [cell]
        if any(i != 255 and i >= m["palette"] for i in indices):
            r.fail(at, "%s: a grid cell names a colour of its %d-colour palette it lacks" % (where, m["palette"]))
    if version <= 251 and record_kind == 0 and m["surface"] != 9 and ("fence" in m["name"] or m["name"] == "BIN_L_A"):
        r.fail(at, "%s: the reader would make a material of this name a fence (kind 9)" % where)


def read_materials(r, version, four_indices):
    at = r.at
    count = r.i16()
    record_kind = r.u8()
    r.u8()
    if count < 0:
        r.fail(at, "material count %d" % count)
    materials = []
    for index in range(count):
        record_at = r.at
        m = {"index": index}
        if record_kind == 0:
            m["name"] = r.name(16)
            r.name(16)
            r.take(4)
            rows = r.byte_value("row count")
            m["extra"] = r.byte_value("orientation")
            r.take(4)
            m["palette"] = r.byte_value("palette count")
            r.count(m["palette"], 4, "palette colour")
            r.take(4 * m["palette"])
            columns = r.byte_value("column count")
            r.count(columns, 4, "column end")
            m["breakpoints"] = [r.i32() for _ in range(columns)]
            r.count(rows * columns, 4, "grid cell")
            m["grid"] = [r.u32() for _ in range(rows * columns)]
            m["surface"] = r.byte_value("surface kind")
            r.byte_value("extra2")
            flags_at = r.at
            if not 0 <= r.i32() <= 0xFFFF:
                r.fail(flags_at, "material flags that do not fit in 16 bits")
            m["value"] = r.u32()
        else:
            r.take(2)
            kind = r.u8()
            r.u8()
            m["name"] = r.name(16)
            r.name(16)
            r.take(4)
            r.take(4)
            rows, m["extra"], m["palette"], columns, m["surface"] = r.take(5)
            r.take(3)
            m["value"] = r.u32()
            if kind == 1:
                r.i32(), r.i32()
                r.f32(), r.f32(), r.f32()
            r.count(m["palette"] + columns + rows * columns, 4, "palette, column and grid")
            r.take(4 * m["palette"])
            m["breakpoints"] = [r.i32() for _ in range(columns)]
            m["grid"] = [r.u32() for _ in range(rows * columns)]
        check_material(r, record_at, m, four_indices, version, record_kind)
        materials.append(m)
    return materials


# --- shapes and light schemes ------------------------------------------------------------------


def read_section(r, point_count, materials, what):
    at = r.at
    material = r.i16()
    solid, _b = r.u8(), r.u8()
    r.i16()
    first, second = r.u8(), r.u8()
    if first == second:
        first, second = r.i32() & 0xFF, r.i32() & 0xFF
    if not 0 <= material < len(materials):
        r.fail(at, "a section of %s names material %d of %d" % (what, material, len(materials)))
    if first >= point_count or second >= point_count:
        r.fail(at, "a section of %s joins %d and %d of %d" % (what, first, second, point_count))
    return {"material": material, "solid": solid, "first": first, "second": second, "at": at}


def read_shape(r, version, materials, index):
    at = r.at
    kind, _byte1, flags, _byte3 = r.take(4)
    for _ in range(5):
        r.f32()
    if flags & 2:
        r.take(8)
    r.take(4)
    if kind == 0:
        model.read_model(r, version, True)
    elif kind == 1:
        r.take(16)
        r.i32()
        r.i32()
        points = r.counted(8, "profile point", 0, MAX_PROFILE_POINTS)
        for _ in range(points):
            r.metres("a profile radius")
            r.metres("a profile height")
        for _ in range(r.counted(8, "section")):
            read_section(r, points, materials, "shape %d" % index)
    else:
        r.fail(at, "shape %d is of kind %d" % (index, kind))


def read_light_scheme(r, fraction_b, index):
    at = r.at
    old, time_of_day, weather, _spare = r.take(4)
    if old:
        r.take(12)
    r.take(16)
    if old:
        r.take(16)
    r.take(12)
    r.f32(), r.f32()
    r.take(4)
    r.radians("a sun heading")
    r.radians("a sun elevation")
    shade_at = r.at
    shade = r.f32()
    r.metres("a fog distance")
    r.take(8)
    if not old and (time_of_day > 7 or weather > 2):
        r.fail(at, "light scheme %d has time of day %d and weather %d" % (index, time_of_day, weather))
    if fraction_b == 0 and shade <= 0:
        r.fail(shade_at, "light scheme %d has shade %g, whose reciprocal the renderer takes" % (index, shade))


# --- objects ----------------------------------------------------------------------------------


def read_panel(r, o, objects, materials):
    flags, _end_tag = r.u8(), r.u8()
    material_at = r.at
    material = r.i16()
    if flags & 2:
        r.take(4)
    heading = r.radians("a panel heading")
    count_at = r.at
    points, triangles, tag1, tag2 = r.take(4)
    if not 0 <= material < len(materials):
        r.fail(material_at, "panel %d names material %d of %d" % (o["index"], material, len(materials)))
    o.update(flags=flags, heading=heading, link_tags=(tag1, tag2), linked=None)
    if flags & 1:
        link_at = r.at
        o["linked"] = (r.i16(), r.i16())
        for p in o["linked"]:
            if not (0 <= p < o["index"] and objects[p]["type"] == PANEL):
                r.fail(link_at, "linked panel %d names %d, which is no earlier panel" % (o["index"], p))
        taken = sum(1 for k in (0, 1) for point in objects[o["linked"][k]]["points"] if point["tag"] == o["link_tags"][k])
        if taken != points:
            r.fail(count_at, "linked panel %d holds %d points and takes %d" % (o["index"], points, taken))
    r.count(points * 20 + triangles * 4, 1, "panel point and triangle")
    o["points"] = []
    for _ in range(points):
        height, offset = r.i32(), r.i32()
        gradient = r.f32()
        side = r.radians("a curve side angle")
        tag = r.u8()
        r.take(3)
        o["points"].append({"height": height, "offset": offset, "gradient": gradient, "side": side, "tag": tag})
    for _ in range(triangles):
        at = r.at
        if any(c >= points for c in r.take(3)):
            r.fail(at, "a triangle of panel %d names a point past its %d" % (o["index"], points))
        r.u8()
    if not flags & 1 and o["points"]:
        offsets = [p["offset"] for p in o["points"]]
        for p in o["points"]:
            if (p["tag"] == 1 and p["offset"] != min(offsets)) or (p["tag"] == 2 and p["offset"] != max(offsets)):
                r.fail(count_at, "panel %d: the reader would move a tagged point to the panel's end" % o["index"])


def read_curve(r, version):
    at = r.at
    if version >= 251:
        kind, flags, p1, p2 = r.take(4)
    else:
        p1, p2 = r.i32() & 0xFF, r.i32() & 0xFF
        kind, flags = r.u8(), r.u8()
        r.take(2)
    curve = {"at": at, "kind": kind, "flags": flags, "p1": p1, "p2": p2,
             "gradient1": r.f32(), "side1": r.radians("a curve side angle"),
             "gradient2": r.f32(), "side2": r.radians("a curve side angle")}
    if kind > 2:
        r.fail(at, "a curve of kind %d" % kind)
    return curve


def read_surface(r, version, o, objects, materials, configs):
    at = r.at
    o["flags"] = r.i16()
    r.i16()
    if version >= 251:
        d1, d2, p1, p2 = r.i16(), r.i16(), r.i16(), r.i16()
        timing, _spare, curves, sections = r.take(4)
        mask_at = r.at
        o["timing_mask"] = r.u32() if timing else ALL_CONFIGS
        r.count(curves * 20 + sections * 8, 1, "curve and section")
        o["curves"] = [read_curve(r, version) for _ in range(curves)]
        o["sections"] = [read_section(r, curves, materials, "surface %d" % o["index"]) for _ in range(sections)]
        spacing_at = r.at
        spacing = r.metres("a ring spacing")
        r.f32()
    else:
        d1, p1, d2, p2 = r.i32(), r.i32(), r.i32(), r.i32()
        spacing_at = r.at
        spacing = r.metres("a ring spacing")
        r.f32()
        curves = r.counted(20, "curve", 0, MAX_CURVES)
        o["curves"] = [read_curve(r, version) for _ in range(curves)]
        sections = r.counted(8, "section", 0, 255)
        o["sections"] = [read_section(r, curves, materials, "surface %d" % o["index"]) for _ in range(sections)]
        mask_at = r.at
        timing, mask_flags, value = r.u8(), r.u8(), r.take(2)
        value = struct.unpack("<H", value)[0]
        r.take(8)
        o["timing_mask"] = (value if mask_flags & 1 else 0) | (value << 16 if mask_flags & 2 else 0)
    o.update(timing=timing, dirs=(d1, d2), panels=(p1, p2))
    if curves > MAX_CURVES:
        r.fail(at, "surface %d has %d curves" % (o["index"], curves))
    if not spacing > 0:
        r.fail(spacing_at, "surface %d has ring spacing %g" % (o["index"], spacing))
    for p in (p1, p2):
        if not (0 <= p < o["index"] and objects[p]["type"] == PANEL):
            r.fail(at, "surface %d names panel %d, which is no earlier panel" % (o["index"], p))
    counts = [len(objects[p]["points"]) for p in (p1, p2)]
    if o["flags"] & 2 and objects[p2]["linked"] is None:
        if counts[1] < counts[0]:
            r.fail(at, "surface %d copies %d points over panel %d's %d" % (o["index"], counts[0], p2, counts[1]))
    for c in o["curves"]:
        if c["p1"] >= counts[0] or c["p2"] >= counts[1]:
            r.fail(c["at"], "a curve of surface %d joins points %d and %d of %d and %d"
                   % (o["index"], c["p1"], c["p2"], counts[0], counts[1]))
    if timing:
        fault = mask_fault(o["timing_mask"], configs)
        if fault:
            r.fail(mask_at, "the timing mask of surface %d %s" % (o["index"], fault))


def read_object(r, version, index, objects, shapes, materials, configs):
    at = r.at
    kind, flags = r.u8(), r.u8()
    if version >= 251:
        r.u8()
        r.u8()
        mask = (r.u32() | NO_CONFIG_BITS) if flags & 0x80 else ALL_CONFIGS
    else:
        value = struct.unpack("<H", r.take(2))[0]
        if flags & 0x80:
            r.take(4)
        mask = NO_CONFIG_BITS | (value if flags & 1 else 0) | (value << 16 if flags & 2 else 0)
    o = {"index": index, "type": kind, "at": at, "mask": mask, "points": []}
    fault = mask_fault(mask, configs)
    if fault:
        r.fail(at, "the configuration mask of object %d %s" % (index, fault))
    if kind != SURFACE:
        o["x"], o["y"] = r.i32() / FIXED, r.i32() / FIXED

    def shape_index(value, value_at):
        if not -1 <= value < shapes:
            r.fail(value_at, "object %d names shape %d of %d" % (index, value, shapes))

    if kind == PLACED:
        r.radians("a heading"), r.radians("a pitch"), r.radians("a roll")
        r.metres("a height")
        r.i32()
        shape_at = r.at
        shape_index(r.i16(), shape_at)
        r.take(2)
    elif kind == STATIC_SHAPE:
        r.metres("a height")
        r.i32()
        shape_at = r.at
        shape_index(r.i32(), shape_at)
    elif kind == FIGURE:
        r.u32()
        r.radians("a heading")
        r.metres("a height")
    elif kind == AREA:
        area_flags = r.u32()
        r.take(4)
        r.radians("a heading")
        r.f32()
        r.metres("a half width")
        r.metres("a half length")
        if area_flags & 1:
            r.take(12)
            r.f32()
    elif kind == PANEL:
        read_panel(r, o, objects, materials)
    elif kind == SURFACE:
        read_surface(r, version, o, objects, materials, configs)
    elif kind == CAMERA:
        camera_flags = r.u32()
        r.metres("a camera height")
        r.radians("a heading")
        r.radians("a pitch")
        r.f32()
        if camera_flags & 4:
            r.metres("a far distance")
            r.f32()
            r.metres("a near distance")
    elif kind == TREE:
        for what, highest in (("leaf texture", 3), ("leaf ring", 15)):
            value_at = r.at
            if not 0 <= r.i32() <= highest:
                r.fail(value_at, "tree %d has a %s outside 0 to %d" % (index, what, highest))
        r.metres("a trunk length"), r.metres("a trunk radius")
        r.f32()
        for what, highest in (("jitter", 15), (None, None), ("branch count", 256)):
            value_at = r.at
            value = r.i32()
            if what and not 0 <= value <= highest:
                r.fail(value_at, "tree %d has a %s outside 0 to %d" % (index, what, highest))
        r.metres("a leaf length"), r.metres("a leaf width"), r.metres("a base height")
        r.take(16)
    elif kind == CROWD:
        r.take(8)
        r.radians("a heading")
        r.metres("a row length"), r.metres("a start height"), r.metres("an end height")
        r.f32(), r.f32()
    elif kind == CLOTH:
        r.u32()
        r.metres("a top"), r.metres("a width"), r.metres("a height")
        material_at = r.at
        material = r.i16()
        r.i16()
        if not 0 <= material < len(materials):
            r.fail(material_at, "cloth %d names material %d of %d" % (index, material, len(materials)))
    elif kind == GRID:
        grid_flags = r.u32()
        size_at = r.at
        columns, rows, _straight, _spare = r.take(4)
        if columns == 0 or rows == 0:
            r.fail(size_at, "start grid %d has %d columns and %d rows" % (index, columns, rows))
        r.radians("a heading")
        for what in ("a height", "a width", "a row spacing", "a stagger"):
            r.metres(what)
        if grid_flags & 2:
            r.take(8)
            r.radians("a curve end heading")
    else:
        r.fail(at, "object %d is of type %d, which has no class" % (index, kind))
    objects.append(o)


def read_lighting(r):
    flags = r.i32()
    if flags & 1:
        for _ in range(4):
            r.take(4 * r.counted(4, "first colour"))
            r.take(4 * r.counted(4, "second colour"))
            third = r.counted(4, "third colour")
            if third:
                r.i32()
            r.take(4 * third)
    r.f32()


# --- panel and surface geometry ------------------------------------------------------------


def angle16(radians):
    """The panel heading as the engine turns it: radians x 10430, truncated to a 16-bit angle."""
    return int(radians * 10430.0) % 65536 * 2 * math.pi / 65536


def panel_shape(objects, index, cache):
    """A panel's points after the loader's bounds pass: (offset, height) in metres,
    its position and heading, and its points' world positions."""
    if index in cache:
        return cache[index]
    o = objects[index]
    if o["linked"] is None:
        points = [(p["offset"] / FIXED, p["height"] / FIXED, p["gradient"]) for p in o["points"]]
        x, y, a = o["x"], o["y"], angle16(o["heading"])
        heading = o["heading"]
        world = [(x + off * math.cos(a), y + off * math.sin(a)) for off, _, _ in points]
    else:
        heights, ends = [], []
        for k in (0, 1):
            source = panel_shape(objects, o["linked"][k], cache)
            taken = [i for i, p in enumerate(objects[o["linked"][k]]["points"]) if p["tag"] == o["link_tags"][k]]
            heights.append([source["points"][i][1] for i in taken])
            ends.append(source["world"][taken[-1]] if taken else (source["x"], source["y"]))
        (x1, y1), (x2, y2) = ends
        x, y = (x1 + x2) / 2, (y1 + y2) / 2
        half = math.hypot(x2 - x1, y2 - y1) / 2
        heading = math.atan2(y2 - y1, x2 - x1)
        points = [(-half, h, 0.0) for h in heights[0]] + [(half, h, 0.0) for h in heights[1]]
        world = [(x + off * math.cos(heading), y + off * math.sin(heading)) for off, _, _ in points]
    cache[index] = {"points": points, "world": world, "x": x, "y": y, "heading": heading}
    return cache[index]


def surface_shape(objects, o, cache):
    """Across offsets, heights and world positions of each curve's ends, the
    side directions and the footprint of the solid sections."""
    if "shape" in o:
        return o["shape"]
    p1, p2 = (panel_shape(objects, p, cache) for p in o["panels"])
    if o["flags"] & 2 and objects[o["panels"][1]]["linked"] is None:
        a = angle16(p1["heading"])
        copied = [(off, h, g) for off, h, g in p1["points"]] + p2["points"][len(p1["points"]):]
        p2 = {"points": copied, "heading": p1["heading"], "x": p2["x"], "y": p2["y"],
              "world": [(p2["x"] + off * math.cos(a), p2["y"] + off * math.sin(a)) for off, _, _ in copied]}
    ends = []
    for panel, direction, sign in ((p1, o["dirs"][0], 1), (p2, o["dirs"][1], -1)):
        n = len(panel["points"])
        forwards = direction == 1
        walk = (lambda i: i) if forwards else (lambda i, n=n: n - 1 - i)
        angle = panel["heading"] + (0 if forwards else math.pi)
        side = (sign * math.cos(angle), sign * math.sin(angle))
        ends.append({"panel": panel, "walk": walk, "offset": (1 if forwards else -1) * sign, "side": side,
                     "forwards": forwards})
    curves = []
    for c in o["curves"]:
        across, heights, world, gradients, tagged = [], [], [], [], []
        for k, (end, point) in enumerate(zip(ends, (c["p1"], c["p2"]))):
            stored = end["walk"](point)
            across.append(end["offset"] * end["panel"]["points"][stored][0])
            heights.append(end["panel"]["points"][stored][1])
            world.append(end["panel"]["world"][stored])
            # A panel walked backwards has its gradients negated.
            gradients.append((1 if end["forwards"] else -1) * end["panel"]["points"][stored][2])
            panel = objects[o["panels"][k]]
            tagged.append(panel["linked"] is not None or panel["points"][stored]["tag"] != 0)
        gradients = [gradients[0] + c["gradient1"], c["gradient2"] - gradients[1]]
        curves.append({"across": across, "height": heights, "world": world, "gradient": gradients,
                       "edge": all(tagged)})
    solid = sorted({i for s in o["sections"] if s["solid"] for i in (s["first"], s["second"])})
    footprint, heights = None, None
    if solid:
        corners = []
        for k in (0, 1):
            low = min(solid, key=lambda i: curves[i]["across"][k])
            high = max(solid, key=lambda i: curves[i]["across"][k])
            corners.append((curves[low]["world"][k], curves[high]["world"][k]))
        footprint = [corners[0][0], corners[0][1], corners[1][1], corners[1][0]]
        all_heights = [curves[i]["height"][k] for i in solid for k in (0, 1)]
        heights = (min(all_heights), max(all_heights))
    o["shape"] = {"ends": ends, "curves": curves, "footprint": footprint, "heights": heights}
    return o["shape"]


def inside(point, quad, margin):
    """True when the point lies inside the quadrilateral by at least margin metres
    (a negative margin lets it lie that far outside)."""
    area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(quad, quad[1:] + quad[:1]))
    if abs(area) < 1e-9:
        return False
    turn = 1 if area > 0 else -1
    for a, b in zip(quad, quad[1:] + quad[:1]):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        if length < 1e-9:
            continue
        distance = turn * ((b[0] - a[0]) * (point[1] - a[1]) - (b[1] - a[1]) * (point[0] - a[0])) / length
        if distance < margin:
            return False
    return True


# Surface kinds of walls: sections of these kinds are never driven on.
WALL_KINDS = {6, 9, 10, 11}


def check_surface_geometry(r, objects, o, cache, materials):
    """Handedness, sections rising across, walls facing the road beside them, edge curves stored as edges.
    A surface without a drivable section (only wall kinds) is a closed block: nothing to face."""
    where = "surface %d" % o["index"]
    shape = surface_shape(objects, o, cache)
    linked = [objects[p]["linked"] is not None for p in o["panels"]]
    for c in o["curves"]:
        tagged = [linked[k] or objects[o["panels"][k]]["points"][point]["tag"] != 0
                  for k, point in ((0, shape["ends"][0]["walk"](c["p1"])), (1, shape["ends"][1]["walk"](c["p2"])))]
        if all(tagged) and c["kind"] != 2:
            r.fail(c["at"], "%s: a curve between edge points is stored as kind %d, not as an edge" % (where, c["kind"]))
    solid = [s for s in o["sections"] if s["solid"]]
    if not solid:
        return
    curves = shape["curves"]
    centres = [[sum(c["world"][k][i] for c in curves) / len(curves) for i in (0, 1)] for k in (0, 1)]
    dx, dy = centres[1][0] - centres[0][0], centres[1][1] - centres[0][1]
    if math.hypot(dx, dy) < 1e-3:
        r.fail(o["at"], "%s joins two panels at one place" % where)
    for k, end in enumerate(shape["ends"]):
        sx, sy = end["side"]
        if dx * sy - dy * sx >= 0:
            r.fail(o["at"], "%s: its side direction at panel %d points left of its run, so it is never hit"
                   % (where, k + 1))
    rising, walls = [], []
    for s in solid:
        a, b = curves[s["first"]], curves[s["second"]]
        across = [b["across"][k] - a["across"][k] for k in (0, 1)]
        up = [b["height"][k] - a["height"][k] for k in (0, 1)]
        flat = [abs(d) <= ACROSS_TOLERANCE for d in across]
        if any(d < -ACROSS_TOLERANCE for d in across):
            r.fail(s["at"], "%s: a section's second curve lies back across from its first, so it faces down" % where)
        if all(flat):
            if up[0] * up[1] < 0:
                r.fail(s["at"], "%s: a wall section rises at one panel and falls at the other" % where)
            if up[0] or up[1]:
                walls.append((s, a["across"], 1 if up[0] + up[1] > 0 else -1))
        elif any(flat):
            k = flat.index(True)
            if up[k]:
                r.fail(s["at"], "%s: a section is a wall at panel %d and a slope at the other" % (where, k + 1))
        elif materials[s["material"]]["surface"] not in WALL_KINDS:
            rising.append((a["across"], b["across"]))
    if rising:
        low = [min(a[k] for a, _ in rising) for k in (0, 1)]
        high = [max(b[k] for _, b in rising) for k in (0, 1)]
        for s, at, facing in walls:
            if all(at[k] >= high[k] - ACROSS_TOLERANCE for k in (0, 1)) and facing < 0:
                r.fail(s["at"], "%s: the wall on the far edge runs down, so it faces away from the road" % where)
            if all(at[k] <= low[k] + ACROSS_TOLERANCE for k in (0, 1)) and facing > 0:
                r.fail(s["at"], "%s: the wall on the near edge runs up, so it faces away from the road" % where)


# --- timing lines over the paths ---------------------------------------------------------------


def check_timing(r, configs, objects, cache):
    surfaces = [o for o in objects if o["type"] == SURFACE and any(s["solid"] for s in o["sections"])]
    for n, config in enumerate(configs, 1):
        path = config["path"]
        if path is None or not path["nodes"]:
            continue
        where = "configuration %d" % n
        for o in surfaces:
            if path["flags"] & PATH_REVERSIBLE and has_bit(o["mask"], n) != has_bit(o["mask"], n + 16):
                r.fail(o["at"], "surface %d is in reversible %s one way only" % (o["index"], where))
        if not path["flags"] & PATH_TIMING:
            continue
        lines = max([o["timing"] for o in objects if o["type"] == SURFACE and has_bit(o["mask"], n)] + [0])
        if lines > MAX_TIMING_LINE:
            r.fail(path["at"], "%s has timing line %d, which no checkpoint slot holds" % (where, lines))
        if lines == 0 and path["flags"] & PATH_CLOSED_LOOP:
            r.fail(path["at"], "%s is a closed timing path without a finish line" % where)
        loop = path["nodes"][:path["loop"]]
        directions = [(n, "")] + ([(n + 16, " reversed")] if path["flags"] & PATH_REVERSIBLE else [])
        for bit, way in directions:
            present = [o for o in surfaces if has_bit(o["mask"], bit)]
            for line in range(1, lines + 1):
                strips = [o for o in present if o["timing"] == line and has_bit(o["timing_mask"], bit)]
                over = [(o, i) for o in strips for i, node in enumerate(loop)
                        if inside(xy(node), surface_shape(objects, o, cache)["footprint"], -ON_SURFACE)]
                if not over:
                    r.fail(path["at"], "%s%s: no loop node lies over timing line %d" % (where, way, line))
                for strip, i in over:
                    node = loop[i]
                    z = node["position"][2] / FIXED
                    for o in present:
                        if o["index"] >= strip["index"]:
                            break
                        shape = surface_shape(objects, o, cache)
                        low, high = shape["heights"]
                        if low - 2 <= z <= high + 1 and inside(xy(node), shape["footprint"], INSIDE_SURFACE):
                            r.fail(o["at"], "%s%s: surface %d lies under node %d before timing strip %d, and equal "
                                   "hits keep the first" % (where, way, o["index"], i, strip["index"]))


def xy(node):
    return node["position"][0] / FIXED, node["position"][1] / FIXED


# --- the ground under the paths ------------------------------------------------------------------

# The window a node probe looks in for the ground: from this far below a point to this far above it.
GROUND_BELOW, GROUND_ABOVE = 2.0, 1.0
GROUND_CELL = 16.0


def hermite(p0, p1, m0, m1, t):
    t2, t3 = t * t, t * t * t
    return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * m1


def curve_height(curve, u):
    """A curve's height at fraction u from panel 1 to panel 2: edges straight, others Hermite cubics
    whose slopes are the horizontal run times the end gradients."""
    h1, h2 = curve["height"]
    if curve["edge"]:
        return h1 + (h2 - h1) * u
    (x1, y1), (x2, y2) = curve["world"]
    run = math.hypot(x2 - x1, y2 - y1)
    return hermite(h1, h2, run * curve["gradient"][0], run * curve["gradient"][1], u)


def signed_distance(a, b, p):
    """How far p lies left of the line from a to b."""
    length = math.hypot(b[0] - a[0], b[1] - a[1])
    if length < 1e-9:
        return 0.0
    return ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])) / length


def upward_sections(objects, cache):
    """Every solid section that faces up (its second curve further across at both panels), with
    the surface's masks, its footprint and the height at a point inside."""
    found = []
    for o in objects:
        if o["type"] != SURFACE:
            continue
        shape = None
        for section in o["sections"]:
            if not section["solid"]:
                continue
            shape = shape or surface_shape(objects, o, cache)
            a, b = shape["curves"][section["first"]], shape["curves"][section["second"]]
            if any(b["across"][k] - a["across"][k] <= ACROSS_TOLERANCE for k in (0, 1)):
                continue
            quad = [a["world"][0], b["world"][0], b["world"][1], a["world"][1]]
            found.append({"surface": o, "quad": quad, "first": a, "second": b})
    return found


def section_height(section, point):
    """The height of an upward section at a point over it: along between its panels' lines,
    across between its two curves."""
    a0, b0, b1, a1 = section["quad"]
    before = abs(signed_distance(a0, b0, point))
    after = abs(signed_distance(a1, b1, point))
    u = before / (before + after) if before + after > 1e-9 else 0.0
    near = (a0[0] + (a1[0] - a0[0]) * u, a0[1] + (a1[1] - a0[1]) * u)
    far = (b0[0] + (b1[0] - b0[0]) * u, b0[1] + (b1[1] - b0[1]) * u)
    width = math.hypot(far[0] - near[0], far[1] - near[1])
    v = ((point[0] - near[0]) * (far[0] - near[0]) + (point[1] - near[1]) * (far[1] - near[1])) / (width * width) \
        if width > 1e-9 else 0.0
    v = min(max(v, 0.0), 1.0)
    return curve_height(section["first"], u) * (1 - v) + curve_height(section["second"], u) * v


def path_points(path):
    """Each node and each segment's middle with a name for it: round the loop (closed) and
    along the pit lane (open)."""
    nodes = path["nodes"]
    loop = path["loop"]
    points = []

    def run(first, last, closed, what):
        count = last - first
        for i in range(count):
            node = nodes[first + i]
            position = [c / FIXED for c in node["position"]]
            points.append((node, position, "%s node %d" % (what, i)))
            if i + 1 < count or (closed and count > 1):
                following = nodes[first + (i + 1) % count]
                other = [c / FIXED for c in following["position"]]
                middle = [(p + q) / 2 for p, q in zip(position, other)]
                points.append((node, middle, "the middle of %s nodes %d and %d" % (what, i, (i + 1) % count)))

    run(0, loop, bool(path["flags"] & PATH_CLOSED_LOOP), "loop")
    run(loop, len(nodes), False, "pit lane")
    return points


def check_ground(r, configs, objects, cache):
    """Every node of a path and the middle of every segment between neighbours lies over an
    upward solid section of its configuration, within the node probe's window."""
    sections = None
    grid = {}
    for n, config in enumerate(configs, 1):
        path = config["path"]
        if path is None or not path["nodes"]:
            continue
        if sections is None:
            sections = upward_sections(objects, cache)
            for index, section in enumerate(sections):
                xs = [p[0] for p in section["quad"]]
                ys = [p[1] for p in section["quad"]]
                for gx in range(int(math.floor(min(xs) / GROUND_CELL)), int(math.floor(max(xs) / GROUND_CELL)) + 1):
                    for gy in range(int(math.floor(min(ys) / GROUND_CELL)),
                                    int(math.floor(max(ys) / GROUND_CELL)) + 1):
                        grid.setdefault((gx, gy), []).append(index)
        points = path_points(path)
        directions = [(n, "")] + ([(n + 16, " reversed")] if path["flags"] & PATH_REVERSIBLE else [])
        for bit, way in directions:
            for node, (x, y, z), what in points:
                cell = grid.get((int(math.floor(x / GROUND_CELL)), int(math.floor(y / GROUND_CELL))), [])
                if not any(has_bit(sections[i]["surface"]["mask"], bit)
                           and inside((x, y), sections[i]["quad"], -ON_SURFACE)
                           and z - GROUND_BELOW <= section_height(sections[i], (x, y)) <= z + GROUND_ABOVE
                           for i in cell):
                    r.fail(node["at"], "configuration %d%s: %s at (%.1f, %.1f, %.1f) lies over no ground"
                           % (n, way, what, x, y, z))


def finish_strips(world, n):
    """The footprints of configuration n's finish line, driven forwards."""
    return [surface_shape(world["objects"], o, world["cache"])["footprint"] for o in world["objects"]
            if o["type"] == SURFACE and o["timing"] == 1 and has_bit(o["mask"], n) and has_bit(o["timing_mask"], n)
            and any(s["solid"] for s in o["sections"])]


# --- the world file ------------------------------------------------------------------------------


def check_world(path):
    folder = os.path.dirname(path)
    name = os.path.splitext(os.path.basename(path))[0]
    code = file_code(name)
    r, version = open_file(path, b"KXWORL", NEWEST_WORLD)
    if version < OLDEST_WORLD:
        r.fail(6, "version %d is older than %d" % (version, OLDEST_WORLD))
    r.take(48)
    count, name_flags, light_flag, reserved = r.take(4)
    if not 1 <= count <= MAX_CONFIGS:
        r.fail(56, "%d configurations" % count)
    if name_flags & 0xFE or light_flag > 1 or reserved:
        r.fail(57, "header bytes %d, %d, %d" % (name_flags, light_flag, reserved))
    lr, light_name = r, None
    if light_flag:
        light_name = code + ".lgh"
        light_path = find_beside(folder, light_name)
        if not light_path:
            r.fail(58, "the light file %s is missing" % light_name)
        lr, _ = open_file(light_path, b"KXLGHT", NEWEST_WORLD, light_name + " ")
    configs = []
    for i in range(count):
        config_at = r.at
        r.name(32 if name_flags & 1 else 16)
        path_record = read_path(lr)
        r.i16(), r.i16()
        if version < 251 and not path_record["nodes"]:
            old = find_beside(os.path.join(os.path.dirname(folder), "pth"), "%s%d.pth" % (code, i + 1))
            if old:
                label = os.path.basename(old) + " "
                path_record["nodes"], lists = read_old_path_file(old, label)
                path_record["mask_lists"] += lists
                check_path_nodes(r, path_record)
        configs.append({"at": config_at, "path": path_record})
    world_flags = r.u32()
    materials = read_materials(r, version, bool(world_flags & 8))
    fraction_at = r.at
    fraction_a, fraction_b = r.f32(), r.f32()
    if fraction_b != 0 and fraction_a == 0:
        r.fail(fraction_at, "a light fraction of %g over 0" % fraction_b)
    shapes = r.counted(4, "shape", 0, 32767)
    for index in range(shapes):
        read_shape(r, version, materials, index)
    r.take(4)
    schemes = r.counted(4, "light scheme", 1, MAX_SCHEMES)
    for index in range(schemes):
        read_light_scheme(r, fraction_b, index)
    objects = []
    object_count = r.counted(4, "object", 0, MAX_OBJECTS)
    for index in range(object_count):
        read_object(r, version, index, objects, shapes, materials, count)
    points = r.counted(8, "camera zone point", 0, MAX_ZONE_POINTS)
    r.take(8 * points)
    for _ in range(r.counted(20, "camera zone triangle", 0, MAX_ZONE_TRIANGLES)):
        at = r.at
        corners = (r.i32(), r.i32(), r.i32())
        camera = r.i32()
        r.metres("a floor height")
        if any(not 0 <= c < points for c in corners):
            r.fail(at, "a camera zone triangle names a point past the %d" % points)
        if camera != -1 and not (0 <= camera < object_count and objects[camera]["type"] == CAMERA):
            r.fail(at, "a camera zone triangle names camera %d, which is no trackside camera" % camera)
    r.take(16)
    r.take(8)
    r.f32()
    mesh_objects = sum(1 for o in objects if o["type"] in MESH_TYPES)
    for _ in range(schemes):
        for _ in range(mesh_objects):
            read_lighting(lr)
    for reader in {r, lr}:
        if reader.left():
            reader.fail(reader.at, "%d bytes after the last section" % reader.left())
    for n, config in enumerate(configs, 1):
        check_path_links(lr, config["path"], objects, schemes, "configuration %d" % n)
    cache = {}
    for o in objects:
        if o["type"] == SURFACE:
            check_surface_geometry(r, objects, o, cache, materials)
    check_timing(r, configs, objects, cache)
    check_ground(r, configs, objects, cache)
    world = {"name": name, "code": code, "configs": configs, "objects": objects, "cache": cache,
             "schemes": schemes}
    paths = sum(1 for c in configs if c["path"]["nodes"])
    summary = "version %d, %d configurations (%d with paths), %d light schemes, %d materials, %d shapes, %d objects" % (
        version, count, paths, schemes, len(materials), shapes, object_count)
    if light_name:
        summary += ", paths and lighting in %s" % light_name
    return world, summary


# --- path previews and path info files -------------------------------------------------------------


def check_preview(path, worlds):
    r, version = open_file(path, b"QVRPTH", PREVIEW_VERSION)
    count_at = r.at
    count = r.counted(40, "node")
    start = r.i32()
    nodes = []
    for _ in range(count):
        at = r.at
        position = (r.i32(), r.i32(), r.i32())
        floats = [r.f32() for _ in range(7)]
        nodes.append((at, position, floats))
    if r.left():
        r.fail(r.at, "%d bytes after the nodes" % r.left())
    if not -1 <= start < max(count, 0) and not (count == 0 and start in (-1, 0)):
        r.fail(count_at + 4, "start node %d of %d nodes" % (start, count))
    match = re.match(r"^([A-Za-z]{2})(\d+)$", os.path.splitext(os.path.basename(path))[0])
    world = worlds.get(match.group(1).upper()) if match else None
    if world:
        n = int(match.group(2))
        if not 1 <= n <= len(world["configs"]):
            r.fail(0, "a preview of configuration %d; %s has %d" % (n, world["name"], len(world["configs"])))
        track_path = world["configs"][n - 1]["path"]
        loop = track_path["nodes"][:track_path["loop"]]
        if count != len(loop):
            r.fail(count_at, "%d nodes for the %d of configuration %d's driven run" % (count, len(loop), n))
        for (at, position, floats), node in zip(nodes, loop):
            if position != node["position"] or floats[0:3] != list(node["direction"]) or floats[5:7] != node["road"]:
                r.fail(at, "a node that is not configuration %d's node" % n)
        strips = finish_strips(world, n)
        if strips and not (0 <= start < count and any(inside(xy(loop[start]), q, -ON_SURFACE) for q in strips)):
            r.fail(count_at + 4, "start node %d does not lie on the finish line" % start)
        return "%d nodes of %s configuration %d, start node %d" % (count, world["name"], n, start)
    return "%d nodes, start node %d" % (count, start)


def check_path_info(path, worlds):
    r, version = open_file(path, b"KXTRST", NEWEST_PATH_INFO)
    count_at = r.at
    count = r.counted(24, "node")
    if count * 24 != r.left():
        r.fail(count_at, "%d nodes and %d bytes left" % (count, r.left()))
    for _ in range(count * 3):
        r.metres("a rubber point offset")
        at = r.at
        shade = r.f32()
        if not 0 <= shade <= 1:
            r.fail(at, "a rubber shade of %g" % shade)
    match = re.match(r"^([A-Za-z]{2})(\d+)(R?)$", os.path.splitext(os.path.basename(path))[0], re.IGNORECASE)
    world = worlds.get(match.group(1).upper()) if match else None
    if world:
        n, reversed_ = int(match.group(2)), bool(match.group(3))
        if not 1 <= n <= len(world["configs"]):
            r.fail(0, "path info of configuration %d; %s has %d" % (n, world["name"], len(world["configs"])))
        track_path = world["configs"][n - 1]["path"]
        wanted = PATH_CLOSED_LOOP | PATH_TIMING | (PATH_REVERSIBLE if reversed_ else 0)
        if not track_path["nodes"] or track_path["flags"] & wanted != wanted:
            r.fail(0, "configuration %d%s has no closed timing path to hold path info"
                   % (n, " reversed" if reversed_ else ""))
        if count != len(track_path["nodes"]):
            r.fail(count_at, "%d nodes for configuration %d's %d" % (count, n, len(track_path["nodes"])))
        return "%d nodes of %s configuration %d%s" % (count, world["name"], n, " reversed" if reversed_ else "")
    return "%d nodes" % count


# --- the command line ---------------------------------------------------------------------------------


def files_of(folder, sub, extension):
    where = os.path.join(folder, sub)
    if not os.path.isdir(where):
        return []
    return [os.path.join(where, n) for n in sorted(os.listdir(where)) if n.lower().endswith(extension)]


def kind_of(path):
    with open(path, "rb") as f:
        magic = f.read(6)
    return {b"KXWORL": "world", b"QVRPTH": "preview", b"KXTRST": "info"}.get(magic, "world")


def run(path, kind, worlds):
    global last_reader
    last_reader = None
    try:
        if kind == "world":
            world, summary = check_world(path)
            worlds[world["code"]] = world
        elif kind == "preview":
            summary = check_preview(path, worlds)
        else:
            summary = check_path_info(path, worlds)
        print("ok      %s: %s" % (path, summary))
        return True
    except (Bad, OSError) as error:
        reason = str(error)
        if "byte " not in reason and last_reader is not None:
            reason = "%sbyte %d: %s" % (last_reader.label, last_reader.at, reason)
        print("FAILED  %s: %s" % (path, reason))
        return False


def main(arguments):
    if not arguments:
        print(__doc__)
        return 2
    if len(arguments) == 1 and os.path.isdir(arguments[0]):
        folder = arguments[0]
        jobs = [(p, "world") for p in files_of(folder, "wld", ".wld")]
        jobs += [(p, "preview") for p in files_of(folder, "smx", ".pth")]
        jobs += [(p, "info") for p in files_of(folder, "knw", ".trs")]
        if not jobs:
            print("no world, path preview or path info files under %s" % folder)
    else:
        jobs = [(p, kind_of(p) if os.path.isfile(p) else "world") for p in arguments]
        jobs.sort(key=lambda job: job[1] != "world")
    worlds = {}
    failed = sum(0 if run(path, kind, worlds) else 1 for path, kind in jobs)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
