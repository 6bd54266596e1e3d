#!/usr/bin/env python3
"""Independent checker of Quivra's AI knowledge files (QVRKNW), written from the
format description in docs/ai-knowledge.md rather than from the program's own
records.

Usage:
    check-knowledge.py <game data folder>   every knw/*.knw (at least one)
    check-knowledge.py file ...             each file

Checks the magic and version 5, the exact size for the section count, at least
two sections and no more than nodes, node indices inside the loop, a chain of
sections that closes the loop exactly once, finite floats and positive fuel per
lap, lap time and tank capacity. When the track's path preview
(smx/<track code>.pth) lies in the same data folder, the node count must equal
the preview's.

Prints one line per file ("ok" and a summary, or "FAILED" and the reason) and
exits 1 when any file failed.
"""

import glob
import math
import os
import struct
import sys

HEADER = 8
FIXED_PART = 28
SECTION = 24


class Bad(Exception):
    pass


def preview_node_count(knw_path):
    """The node count of the path preview of the file's track code, or None."""
    name = os.path.basename(knw_path)
    code = name[: name.rfind("_")] if "_" in name else None
    if not code:
        return None
    data_folder = os.path.dirname(os.path.dirname(os.path.abspath(knw_path)))
    for candidate in glob.glob(os.path.join(data_folder, "smx", "*.pth")):
        if os.path.basename(candidate).lower() == (code + ".pth").lower():
            with open(candidate, "rb") as f:
                head = f.read(12)
            if len(head) < 12 or head[:6] != b"QVRPTH":
                raise Bad("path preview %s is damaged" % candidate)
            return struct.unpack_from("<i", head, 8)[0]
    return None


def check(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER + FIXED_PART:
        raise Bad("%d bytes: shorter than the fixed part" % len(data))
    if data[:6] != b"QVRKNW":
        raise Bad("magic %r" % data[:6])
    version = data[6] << 8 | data[7]
    if version != 5:
        raise Bad("version %d" % version)
    (key_a, key_b, _, _, key_c, _, fuel, kept, lap, tank, nodes, sections) = struct.unpack_from(
        "<BBBBhhffffhh", data, HEADER)
    for label, value in (("fuel per lap", fuel), ("lap time", lap), ("tank", tank)):
        if not math.isfinite(value) or value <= 0:
            raise Bad("%s %r" % (label, value))
    if not math.isfinite(kept):
        raise Bad("kept float %r" % kept)
    if sections < 2 or sections > nodes:
        raise Bad("%d sections for %d nodes" % (sections, nodes))
    expected = HEADER + FIXED_PART + SECTION * sections
    if len(data) != expected:
        raise Bad("%d bytes, %d expected for %d sections" % (len(data), expected, sections))

    chain = []
    for k in range(sections):
        at = HEADER + FIXED_PART + SECTION * k
        _, _, _, _, _, _, start, end, heading, offset = struct.unpack_from("<hhbbBBiiff", data, at)
        for label, node in (("start", start), ("end", end)):
            if not 0 <= node < nodes:
                raise Bad("section %d: %s node %d outside 0..%d" % (k, label, node, nodes - 1))
        for label, value in (("heading", heading), ("offset", offset)):
            if not math.isfinite(value):
                raise Bad("section %d: %s %r" % (k, label, value))
        chain.append((start, end))
    spanned = 0
    for k, (start, end) in enumerate(chain):
        if start != chain[k - 1][1]:
            raise Bad("section %d starts at %d, the one before ends at %d" % (k, start, chain[k - 1][1]))
        span = (end - start) % nodes
        if span == 0:
            raise Bad("section %d spans no nodes" % k)
        spanned += span
    if spanned != nodes:
        raise Bad("the sections span %d nodes, the loop has %d" % (spanned, nodes))

    preview = preview_node_count(path)
    if preview is not None and preview != nodes:
        raise Bad("%d nodes, the path preview has %d" % (nodes, preview))
    return "%d nodes, %d sections, lap %.2f s, %.3f l a lap, key %d/%d/%d" % (
        nodes, sections, lap, fuel, key_a, key_b, key_c)


def main(args):
    if len(args) == 1 and os.path.isdir(args[0]):
        files = sorted(glob.glob(os.path.join(args[0], "knw", "*.knw")))
        if not files:
            print("FAILED %s: no knowledge files" % args[0])
            return 1
    else:
        files = args
    failed = False
    for path in files:
        try:
            print("ok %s: %s" % (path, check(path)))
        except (Bad, OSError, struct.error) as e:
            print("FAILED %s: %s" % (path, e))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
