#!/usr/bin/env python3
"""Independent check of the game font file (data/abc/qvr.abc), written from
the format description in docs/font.md. Usage: check-font.py <qvr.abc>
Prints one line per problem and exits 1 when there is any."""
import math
import struct
import sys

GLYPHS = 544
ENTRIES = 224
TRAILS = 192
PAGES = [1252, 1250, 1254, 1257, 932, 1251, 1253, 950, 936, 949]
# The lead bytes of each double-byte page: all of them are marked, with or without an extra page.
LEAD_BYTES = {4: set(range(0x81, 0xA0)) | set(range(0xE0, 0xFD))}
LEAD_BYTES.update({p: set(range(0x81, 0xFF)) for p in (7, 8, 9)})
RESERVED = {95: "fallback", 175: "double-byte fallback", 411: "solid block", 415: "map marker"}
SYMBOL_BYTES = [c + 96 for c in b" +,-./0123456789:"] + [c + 112 for c in b",-./0123456789:"] + \
    [155, 185, 186] + list(range(0xBD, 0xD0))


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise EOFError(f"file ends at byte {len(self.data)}, reading {size} more at {self.at}")
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values if len(values) > 1 else values[0]


def check(path):
    problems = []
    data = open(path, "rb").read()
    if data[:6] != b"KXCHAR":
        return [f"magic is {data[:6]!r}, not KXCHAR"]
    version = struct.unpack(">H", data[6:8])[0]
    if version != 251:
        problems.append(f"version {version}, not 251")
    r = Reader(data[8:])
    glyph_count = r.take("<i")
    if not 0 <= glyph_count <= GLYPHS:
        return problems + [f"glyph count {glyph_count} outside 0..{GLYPHS}"]
    has_points = [False] * GLYPHS
    for g in range(glyph_count):
        n = r.take("<i")
        if not 0 <= n <= 256:
            return problems + [f"glyph {g}: {n} points (at most 256)"]
        points = [r.take("<ff") for _ in range(n)]
        has_points[g] = n > 0
        edges, triangles, dots, curves = r.take("<4B")
        if any(not math.isfinite(v) for p in points for v in p):
            problems.append(f"glyph {g}: a point is not finite")
        edge_list = [r.take("<4B") for _ in range(edges)]
        triangle_list = [r.take("<4B") for _ in range(triangles)]
        dot_list = [r.take("<4B") for _ in range(dots)]
        curve_list = [(r.take("<4B"), r.take("<4f")) for _ in range(curves)]
        r.take("100s")
        if triangles > 255:
            problems.append(f"glyph {g}: {triangles} triangles")
        advance = max([1.0] + [p[0] for p in points] + [points[d[0]][0] + d[2] / 10 for d in dot_list if d[0] < n])
        for p in points:
            if not (0 <= p[0] <= advance and 0 <= p[1] <= 9):
                problems.append(f"glyph {g}: point {p} outside 0..advance, 0..9")
                break
        for e in edge_list:
            if e[0] >= n or e[1] >= n:
                problems.append(f"glyph {g}: edge point index out of range")
        for t in triangle_list:
            if max(t[:3]) >= n:
                problems.append(f"glyph {g}: triangle point index out of range")
                continue
            (ax, ay), (bx, by), (cx, cy) = (points[i] for i in t[:3])
            if (bx - ax) * (cy - ay) - (by - ay) * (cx - ax) <= 0:
                problems.append(f"glyph {g}: triangle {t[:3]} is not counter-clockwise")
        for d in dot_list:
            if d[0] >= n:
                problems.append(f"glyph {g}: dot point index out of range")
        for (a, b, _, _), angles in curve_list:
            if a >= edges or b >= edges or any(not math.isfinite(v) for v in angles):
                problems.append(f"glyph {g}: bad curve")
                continue
            ends = [edge_list[a][:2], edge_list[b][:2]]
            if any(i >= n for end in ends for i in end):
                continue
            if any(points[i] == points[j] for i, j in ends):
                problems.append(f"glyph {g}: a curve along an edge of length 0")
            if any(abs(v) >= math.pi / 2 for v in angles):
                problems.append(f"glyph {g}: a curve side turned a right angle or more")
        if g == 0 and (triangle_list or dot_list or curve_list):
            problems.append("glyph 0 (the blank) has ink")
        if g == 411:
            area = sum(abs((points[t[1]][0] - points[t[0]][0]) * (points[t[2]][1] - points[t[0]][1]) -
                           (points[t[1]][1] - points[t[0]][1]) * (points[t[2]][0] - points[t[0]][0])) / 2
                       for t in triangle_list if max(t[:3]) < n)
            if area < 0.98 * 7 * 9:
                problems.append(f"glyph 411 (solid block) covers {area:.1f} of the cell's 63 square units")
    for g, name in RESERVED.items():
        if not has_points[g]:
            problems.append(f"glyph {g} ({name}) is empty")

    page_count = r.take("<i")
    if page_count != 11:
        return problems + [f"{page_count} code pages, not 11"]
    pages = []
    for p in range(page_count):
        number = r.take("<i")
        pages.append((number, [r.take("<HBB") for _ in range(ENTRIES)]))
    extra_count = r.take("<i")
    if extra_count < 0:
        return problems + [f"extra page count {extra_count}"]
    for _ in range(extra_count):
        r.take(f"<{TRAILS}h")
    if r.at != len(r.data):
        problems.append(f"{len(r.data) - r.at} bytes after the extra pages")

    for p, (number, entries) in enumerate(pages):
        if p < 10 and number != PAGES[p]:
            problems.append(f"code page {p} is {number}, not {PAGES[p]}")
        if p == 10 and number in PAGES:
            problems.append(f"the symbol page has the number {number} of a selectable page")
        for i, (glyph, accent, flags) in enumerate(entries):
            byte = i + 32
            if bool(flags & 0x30) != (byte in LEAD_BYTES.get(p, ())):
                problems.append(f"page {p} byte {byte}: lead flags {flags:#x} where the page's lead bytes "
                                f"{'are' if byte in LEAD_BYTES.get(p, ()) else 'are not'}")
            if flags & 0x30:
                if flags & 0x10 and glyph >= extra_count:
                    problems.append(f"page {p} byte {byte}: extra page {glyph} of {extra_count}")
                continue
            if glyph >= GLYPHS:
                problems.append(f"page {p} byte {byte}: glyph {glyph}")
            elif glyph != 0 and not has_points[glyph]:
                problems.append(f"page {p} byte {byte}: glyph {glyph} is empty")
            if accent and not has_points[accent]:
                problems.append(f"page {p} byte {byte}: accent glyph {accent} is empty")
            if byte < 127 and (glyph != byte - 32 or accent or flags):
                problems.append(f"page {p} byte {byte}: not the plain glyph {byte - 32}")
    symbols = pages[10][1]
    for byte in SYMBOL_BYTES:
        glyph = symbols[byte - 32][0]
        if glyph in (0, 95) and byte != 32 + 96:
            problems.append(f"symbol page byte {byte}: no symbol")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    try:
        problems = check(sys.argv[1])
    except (OSError, EOFError) as error:
        problems = [str(error)]
    for problem in problems:
        print(f"check-font: {problem}")
    print(f"check-font: {sys.argv[1]}: {'ok' if not problems else f'{len(problems)} problems'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
