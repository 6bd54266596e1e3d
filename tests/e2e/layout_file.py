#!/usr/bin/env python3
"""Reads a layout file (.lyt) from the byte layout in docs/layouts.md,
independently of the program, and prints one line per record:

    object x=<m> y=<m> z=<m> shape=<n> heading=<byte>
    start x=<m> y=<m> z=<m> heading=<byte>
    line <0 finish, 1..3 checkpoint> half_width=<m> x=<m> y=<m> z=<m> heading=<byte>
    circle <restricted|route> radius=<m> x=<m> y=<m> marshal=<n> byte7=<n>

after a first line "laps_code=<n> records=<n>". It exits 1 with the reason
when the file breaks the layout: the magic, the version, the flags, a count
that the bytes do not hold, or bytes after the records."""
import struct
import sys


def fail(reason):
    print(f"layout_file: {reason}", file=sys.stderr)
    sys.exit(1)


def main(path):
    data = open(path, "rb").read()
    if len(data) < 12 or data[:6] != b"QVRLYT":
        fail("no QVRLYT header")
    version = data[6] << 8 | data[7]  # high byte first
    if version != 251:
        fail(f"version {version}")
    count, length_code, flags = struct.unpack_from("<HBB", data, 8)
    if flags & 1 == 0:
        fail("the current-scale flag is not set")
    if len(data) != 12 + 8 * count:
        fail(f"{count} records in {len(data) - 12} bytes")
    print(f"laps_code={length_code} records={count}")
    for i in range(count):
        x, y, z, flags, index, byte7 = struct.unpack_from("<hhbBBB", data, 12 + 8 * i)
        where = f"x={x / 16:.4f} y={y / 16:.4f} z={z / 4:.2f}"
        if index == 255:
            kind = "restricted" if flags & 0x80 else "route"
            print(f"circle {kind} radius={(flags >> 2) & 15} {where} marshal={flags & 3} byte7={byte7}")
        elif index == 0 and flags != 0:
            half = (flags >> 2) & 15
            if half == 0:
                print(f"start {where} heading={byte7}")
            else:
                print(f"line {flags & 3} half_width={half} {where} heading={byte7}")
        else:
            if flags != 0:
                fail(f"record {i}: a shape with flags {flags:#x}")
            print(f"object {where} shape={index} heading={byte7}")


if __name__ == "__main__":
    main(sys.argv[1])
