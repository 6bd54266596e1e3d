#!/usr/bin/env python3
"""Independent checker of Quivra's training lessons, written from the format
descriptions in docs/race-files.md and docs/layouts.md rather than from the
program's own readers.

Usage:
    check-lessons.py <game data folder> <car table (docs/content-tables.md)>

Checks training/lessons.lll (magic, version 3, exact size, at most 256
entries, plain names, difficulty 0..2) and for every lesson: its .lsn (magic,
version 3, exact size, mode 0..3, limits best < second < time limit, mode 3
with 0, 0 and 360000, mode 1 with a stop time limit and a minimum speed, a car
of the car table, a track with a world file, a layout that exists with a start
position, a checkpoint and a finish line, which mode 1 may leave out), its .txt (an "@"
title of at most 48 characters, then objective, purpose and tips separated by
lines starting with a backslash, each with text, within the panels' line
counts) and its .jpg (a JPEG stream).

Prints one line per lesson ("ok" or "FAILED" and the reason) and exits 1 when
any lesson or the list failed.
"""

import os
import re
import struct
import sys

HEADER = 8
LIST_ENTRY = 36
LESSON_BODY = 4 + 16 + 4 + 32 * 3 + 16
LAYOUT_RECORD = 8
MAX_LESSONS = 256
# The lesson screen's panels: at most 4 lines of objective, 17 of purpose and
# tips together, counted wrapped at a width of characters that the panels
# (1.5 and 0.8 wide at text size 0.03) hold at the least.
MAX_OBJECTIVE_LINES = 4
MAX_PURPOSE_AND_TIPS_LINES = 17
OBJECTIVE_WIDTH = 90
PURPOSE_AND_TIPS_WIDTH = 48
PLAIN_NAME = re.compile(r"^[A-Za-z0-9_\-]{1,31}$")


class Bad(Exception):
    pass


def text_field(raw):
    end = raw.find(b"\0")
    if end < 0:
        raise Bad("a text field without its terminating zero")
    return raw[:end].decode("latin-1")


def read_header(data, magic, what):
    if len(data) < HEADER or data[:6] != magic.encode():
        raise Bad(f"{what}: not a {magic} file")
    version = struct.unpack(">H", data[6:8])[0]
    if version != 3:
        raise Bad(f"{what}: version {version}, not 3")


def read_list(path):
    with open(path, "rb") as f:
        data = f.read()
    read_header(data, "QVRLLL", "lessons.lll")
    (count,) = struct.unpack_from("<i", data, HEADER)
    if not 0 < count <= MAX_LESSONS:
        raise Bad(f"lessons.lll: {count} entries")
    if len(data) != HEADER + 4 + count * LIST_ENTRY:
        raise Bad(f"lessons.lll: {len(data)} bytes for {count} entries")
    entries = []
    for i in range(count):
        raw = data[HEADER + 4 + i * LIST_ENTRY : HEADER + 4 + (i + 1) * LIST_ENTRY]
        name = text_field(raw[:32])
        if not PLAIN_NAME.match(name):
            raise Bad(f"lessons.lll: entry {i + 1} has the name {name!r}")
        if raw[32] > 2:
            raise Bad(f"lessons.lll: {name} has difficulty {raw[32]}")
        if name in [n for n, _ in entries]:
            raise Bad(f"lessons.lll: {name} twice")
        entries.append((name, raw[32]))
    return entries


def car_names(table_path):
    names = set()
    with open(table_path, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) >= 3 and cells[0].isdigit():
                names.add(cells[1])
    if not names:
        raise Bad(f"no cars in {table_path}")
    return names


def check_layout(path, stops_to_finish):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER + 4 or data[:6] != b"QVRLYT":
        raise Bad(f"{os.path.basename(path)}: not a layout file")
    (count,) = struct.unpack_from("<H", data, HEADER)
    if len(data) != HEADER + 4 + count * LAYOUT_RECORD:
        raise Bad(f"{os.path.basename(path)}: {len(data)} bytes for {count} records")
    starts = finishes = checkpoints = 0
    for i in range(count):
        record = data[HEADER + 4 + i * LAYOUT_RECORD : HEADER + 4 + (i + 1) * LAYOUT_RECORD]
        flags, index = record[5], record[6]
        if not flags & 0x80 or index == 255:
            continue
        half_width, line = flags >> 2 & 0x1F, flags & 3
        if half_width == 0:
            starts += 1
        elif line == 0:
            finishes += 1
        else:
            checkpoints += 1
    # A course that ends by stopping needs no finish line, only a last line to cross.
    wanted_finishes = (0, 1) if stops_to_finish else (1,)
    if starts != 1 or finishes not in wanted_finishes or checkpoints == 0:
        raise Bad(f"{os.path.basename(path)}: {starts} start positions, {finishes} finish lines "
                  f"and {checkpoints} checkpoints")


def check_definition(folder, name, cars):
    path = os.path.join(folder, "training", name + ".lsn")
    with open(path, "rb") as f:
        data = f.read()
    read_header(data, "QVRLSN", name + ".lsn")
    if len(data) != HEADER + LESSON_BODY:
        raise Bad(f"{name}.lsn: {len(data)} bytes")
    mode, configuration, _minimum_stop, _reserved = data[8:12]
    best, second, limit, stop_limit = struct.unpack_from("<4i", data, 12)
    (minimum_speed,) = struct.unpack_from("<f", data, 28)
    car, track, layout = (text_field(data[32 + 32 * i : 64 + 32 * i]) for i in range(3))
    if mode > 3:
        raise Bad(f"{name}.lsn: mode {mode}")
    if mode == 3:
        if (best, second, limit) != (0, 0, 360000):
            raise Bad(f"{name}.lsn: mode 3 with limits {best}, {second}, {limit}")
    elif mode == 2:
        if limit <= 0:
            raise Bad(f"{name}.lsn: time limit {limit}")
    elif not 0 < best < second < limit:
        raise Bad(f"{name}.lsn: limits {best}, {second}, {limit} not rising")
    if mode == 1 and (stop_limit <= 0 or not minimum_speed > 0):
        raise Bad(f"{name}.lsn: stop time limit {stop_limit}, minimum speed {minimum_speed}")
    if car not in cars:
        raise Bad(f"{name}.lsn: unknown car {car!r}")
    if not os.path.isfile(os.path.join(folder, "wld", track + ".wld")):
        raise Bad(f"{name}.lsn: track {track!r} has no world file")
    if configuration < 1:
        raise Bad(f"{name}.lsn: configuration {configuration}")
    if layout:
        if not PLAIN_NAME.match(layout):
            raise Bad(f"{name}.lsn: layout name {layout!r}")
        layout_path = os.path.join(folder, "training", layout + ".lyt")
        if not os.path.isfile(layout_path):
            raise Bad(f"{name}.lsn: layout {layout}.lyt missing")
        check_layout(layout_path, mode == 1)
    return mode, best, second, limit


def wrapped_lines(lines, width):
    return sum(max(1, -(-len(line) // width)) for line in lines)


def check_text(folder, name):
    with open(os.path.join(folder, "training", name + ".txt"), encoding="latin-1") as f:
        lines = f.read().split("\n")
    if not lines[0].startswith("@") or not 0 < len(lines[0]) - 1 <= 48:
        raise Bad(f"{name}.txt: first line {lines[0]!r} is not an '@' title of 1..48 characters")
    sections = [[]]
    for line in lines[1:]:
        if line.startswith("\\"):
            sections.append([])
        elif line.strip() or sections[-1]:
            sections[-1].append(line)
    sections = [[line for line in s if line.strip()] for s in sections]
    if len(sections) != 3 or not all(sections):
        raise Bad(f"{name}.txt: {len(sections)} sections, not objective, purpose and tips each with text")
    objective = wrapped_lines(sections[0], OBJECTIVE_WIDTH)
    if objective > MAX_OBJECTIVE_LINES:
        raise Bad(f"{name}.txt: {objective} lines of objective")
    rest = wrapped_lines(sections[1] + sections[2], PURPOSE_AND_TIPS_WIDTH)
    if rest > MAX_PURPOSE_AND_TIPS_LINES:
        raise Bad(f"{name}.txt: {rest} lines of purpose and tips")


def check_picture(folder, name):
    with open(os.path.join(folder, "training", name + ".jpg"), "rb") as f:
        data = f.read()
    if data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9":
        raise Bad(f"{name}.jpg: not a JPEG stream")


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder, table = argv[1], argv[2]
    try:
        entries = read_list(os.path.join(folder, "training", "lessons.lll"))
        cars = car_names(table)
    except (Bad, OSError) as error:
        print(f"lessons.lll: FAILED: {error}")
        return 1
    failed = False
    for name, difficulty in entries:
        try:
            mode, best, second, limit = check_definition(folder, name, cars)
            check_text(folder, name)
            check_picture(folder, name)
            print(f"{name}: ok (difficulty {difficulty}, mode {mode}, limits {best} / {second} / {limit})")
        except (Bad, OSError, UnicodeDecodeError) as error:
            print(f"{name}: FAILED: {error}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
