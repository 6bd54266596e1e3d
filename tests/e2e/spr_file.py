#!/usr/bin/env python3
"""Reads a single-player replay (.spr) from the byte layout in docs/replays.md,
independently of the program, and prints what a test compares:

    players=<n> frames=<n> records=<n> syncs=<n> end_step=<n> last_hash=<8 hex>

It exits 1 with the reason when the file breaks a rule of the layout: the
magic, version and format, a text without its terminator, a count past the
file, a record of an unknown kind or out of bounds, frames going back, or no
end record (or bytes after it)."""
import struct
import sys

PLAYER_RECORD = 24 + 8 + 1 + 1 + 2 + 1 + 1 + 1 + 1 + 16 + 4 + 32 + 120 + 16 + 32
FIXED_HEADER = 1168


def fail(reason):
    print(f"spr_file: {reason}", file=sys.stderr)
    sys.exit(1)


def text(field, what):
    if b"\0" not in field:
        fail(f"{what} has no terminator")
    return field.split(b"\0", 1)[0].decode("latin-1")


def main(path):
    data = open(path, "rb").read()
    if len(data) < FIXED_HEADER:
        fail("shorter than the header")
    if data[0:6] != b"QVRSPR":
        fail("not a replay file")
    version = data[6] << 8 | data[7]
    if version != 251 or data[8] != 14:
        fail(f"version {version} format {data[8]}")
    text(data[32:64], "the track name")
    text(data[64:96], "the driver name")
    text(data[96:128], "the car name")
    players = data[131]
    frames, = struct.unpack_from("<I", data, 156)
    start_places, = struct.unpack_from("<i", data, 1164)
    if players > 32 or players > start_places:
        fail(f"{players} players for {start_places} start places")
    offset = FIXED_HEADER + 12 * players
    for slot in range(players):
        record = data[offset:offset + PLAYER_RECORD]
        if len(record) < PLAYER_RECORD:
            fail(f"player {slot} cut")
        text(record[0:24], f"player {slot}'s name")
        text(record[56:88], f"player {slot}'s car")
        offset += PLAYER_RECORD
    if offset + 4 > len(data):
        fail("no layout")
    count, = struct.unpack_from("<H", data, offset)
    offset += 4 + 8 * count
    step, records, syncs, last_hash = -1, 0, 0, None
    while True:
        if offset + 4 > len(data):
            fail("no end record")
        frame, kind, argument = struct.unpack_from("<HBB", data, offset)
        offset += 4
        at = step + ((frame - step) & 0xFFFF)
        if at < step:
            fail("frames go back")
        step = at
        if kind == 255:
            break
        records += 1
        if kind in (250, 251):
            if argument == 0:
                fail("an empty packet")
            offset += argument
        elif kind == 252:
            last_hash, = struct.unpack_from("<I", data, offset)
            offset += 4
            syncs += 1
        elif kind == 254:
            if argument >= players:
                fail(f"controls of slot {argument}")
            changes = data[offset]
            if not 1 <= changes <= 18:
                fail(f"{changes} control changes")
            for i in range(changes):
                lead, channel = data[offset + 4 * i], data[offset + 4 * i + 1]
                if (i > 0 and lead != 0) or channel >= 18:
                    fail("a control entry out of bounds")
            offset += 4 * changes
        else:
            fail(f"record kind {kind}")
        if offset > len(data):
            fail("a record past the end")
    if offset != len(data):
        fail("bytes after the end record")
    print(f"players={players} frames={frames} records={records} syncs={syncs} end_step={step} "
          f"last_hash={last_hash:08x}")


if __name__ == "__main__":
    main(sys.argv[1])
