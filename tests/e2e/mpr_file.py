#!/usr/bin/env python3
"""Reads a multiplayer replay (.mpr) from the byte layout in docs/replays.md,
independently of the program, and prints what a test compares:

    track=<code> players=<n> results=<n> frames=<n> start=<n> joins=<types> stores=<n> chats=<n> positions=<n> end=<n>
    result <place> <driver> laps=<n> total_ms=<n> best_ms=<n>

It exits 1 with the reason when the file breaks a rule of the layout: the
magic, version and format, a text without its terminator, a start block
that is not ended by the game-state packet, a record of an unknown kind or
length, frames going back, no end record (or bytes after it), or a length
that is not the end frame less the start frame."""
import struct
import sys

START_BLOCK = 3920
JOIN_TYPES = {2, 4, 5, 7, 46, 49, 58, 59}


def fail(reason):
    print(f"mpr_file: {reason}", file=sys.stderr)
    sys.exit(1)


def text(field, what):
    if b"\0" not in field:
        fail(f"{what} has no terminator")
    return field.split(b"\0", 1)[0].decode("latin-1")


def main(path):
    data = open(path, "rb").read()
    if len(data) < START_BLOCK + 1:
        fail("shorter than the header")
    if data[0:6] != b"QVRMPR":
        fail("not a multiplayer replay")
    version = data[6] << 8 | data[7]
    if version != 5 or data[8] != 14:
        fail(f"version {version} format {data[8]}")
    players = data[23]
    code = data[32:36].split(b"\0", 1)[0].decode("latin-1")
    text(data[40:72], "the track name")
    results, frames = data[75], struct.unpack_from("<I", data, 76)[0]
    if results > 32:
        fail(f"{results} results")
    rows = []
    for i in range(results):
        row = data[80 + 80 * i:160 + 80 * i]
        name = text(row[0:32], f"result {i}'s name")
        laps, = struct.unpack_from("<H", row, 60)
        total, best = struct.unpack_from("<II", row, 68)
        rows.append(f"result {i + 1} {name} laps={laps} total_ms={total} best_ms={best}")
    offset, joins = START_BLOCK, []
    while True:
        if offset >= len(data):
            fail("the start block is cut")
        n = data[offset]
        if n <= 3 or offset + 1 + n > len(data):
            fail(f"start block entry of {n} bytes at {offset}")
        kind = data[offset + 1]
        offset += 1 + n
        if kind == 19:
            break
        if kind not in JOIN_TYPES:
            fail(f"join packet of type {kind} in the start block")
        joins.append(kind)
    if offset + 4 > len(data):
        fail("no start frame")
    start, = struct.unpack_from("<I", data, offset)
    offset += 4
    counts = {252: 0, 253: 0, 254: 0}
    frame, last = start & 0xFFFF, None
    while True:
        if offset + 4 > len(data):
            fail("no end record")
        record_frame, kind, _connection = struct.unpack_from("<HBB", data, offset)
        offset += 4
        # Frames never go back (16-bit frames wrap forward).
        if (record_frame - frame) & 0xFFFF >= 0x8000:
            fail(f"frame {record_frame} after {frame}")
        frame = record_frame
        if kind == 255:
            last = record_frame
            break
        if kind == 254:
            size = 68
        elif kind in (252, 253):
            if offset + 2 > len(data):
                fail("a record's length is cut")
            size, = struct.unpack_from("<H", data, offset)
            offset += 2
            if not (1 if kind == 252 else 4) <= size <= 256:
                fail(f"a record of kind {kind} with {size} bytes")
        else:
            fail(f"a record of kind {kind} at {offset - 4}")
        if offset + size > len(data):
            fail("a record is cut")
        counts[kind] += 1
        offset += size
    if offset != len(data):
        fail(f"{len(data) - offset} bytes after the end record")
    if (start + frames) & 0xFFFF != last:
        fail(f"length {frames} from {start} does not end at frame {last}")
    print(f"track={code} players={players} results={results} frames={frames} start={start} "
          f"joins={','.join(str(k) for k in sorted(set(joins)))} stores={counts[252]} chats={counts[253]} "
          f"positions={counts[254]} end={last}")
    for row in rows:
        print(row)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: mpr_file.py <file.mpr>")
    main(sys.argv[1])
