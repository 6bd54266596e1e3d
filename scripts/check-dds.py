#!/usr/bin/env python3
"""Independent checker of the DXT1 DDS skins that skin conversion writes
(and of the blended car textures beside them, DXT3), written from the
format description rather than from the program's reader.

Usage:
    check-dds.py [--side WxH] [--colour R,G,B] file.dds ...   each file
    check-dds.py <folder>                                     every .dds in it (data/skins_dds)

A file passes when it is a DDS file of one 2D DXT1 texture (DXT3 when its
name ends in an alpha suffix, ALPHA, ALP15 or ALP24: its blocks carry 8 bytes
of 4-bit alpha before the colour, 16 bytes a block): the magic
"DDS ", a 124-byte header with the caps, height, width, pixel-format and
linear-size flags, a 32-byte pixel format with the four-character code
"DXT1", sides that are powers of two, a mip chain that goes all the way down
to 1 x 1 (mipmap count flag and caps set when there is more than one level),
a linear size equal to the first level's bytes, and exactly the bytes of
its levels after the header (8 bytes per 4 x 4 block, at least one block a
level). --side asks for the first level's sides; --colour asks for the mean
colour of the decoded first level within 12 per channel, and of the last
(1 x 1) level within 24: both levels show the same picture.
"""

import os
import struct
import sys

HEADER_SIZE = 124
PIXEL_FORMAT_SIZE = 32
FLAG_CAPS, FLAG_HEIGHT, FLAG_WIDTH, FLAG_PIXEL_FORMAT = 0x1, 0x2, 0x4, 0x1000
FLAG_MIPMAP_COUNT, FLAG_LINEAR_SIZE = 0x20000, 0x80000
PF_FOURCC = 0x4
CAPS_COMPLEX, CAPS_TEXTURE, CAPS_MIPMAP = 0x8, 0x1000, 0x400000
CAPS2_CUBEMAP, CAPS2_VOLUME = 0x200, 0x200000


class Bad(Exception):
    pass


def is_power_of_two(n):
    return n > 0 and n & (n - 1) == 0


ALPHA_SUFFIXES = ("ALPHA", "ALP15", "ALP24")


def level_bytes(width, height, block=8):
    return max(1, (width + 3) // 4) * max(1, (height + 3) // 4) * block


def rgb565(value):
    r, g, b = (value >> 11) & 31, (value >> 5) & 63, value & 31
    return (r * 255 + 15) // 31, (g * 255 + 31) // 63, (b * 255 + 15) // 31


def mean_colour(blocks, width, height, block=8):
    """The mean colour of a DXT1 (or DXT3: 16-byte blocks, the colour after
    the alpha, always four colours) level's pixels, each block decoded by its
    two end colours and its sixteen 2-bit indices."""
    sums = [0, 0, 0]
    for by in range(max(1, (height + 3) // 4)):
        for bx in range(max(1, (width + 3) // 4)):
            offset = (by * max(1, (width + 3) // 4) + bx) * block + block - 8
            c0, c1, indices = struct.unpack_from("<HHI", blocks, offset)
            a, b = rgb565(c0), rgb565(c1)
            if c0 > c1 or block == 16:
                palette = [a, b, tuple((2 * x + y) // 3 for x, y in zip(a, b)),
                           tuple((x + 2 * y) // 3 for x, y in zip(a, b))]
            else:
                palette = [a, b, tuple((x + y) // 2 for x, y in zip(a, b)), (0, 0, 0)]
            for y in range(4):
                for x in range(4):
                    if bx * 4 + x >= width or by * 4 + y >= height:
                        continue
                    colour = palette[(indices >> (2 * (4 * y + x))) & 3]
                    for c in range(3):
                        sums[c] += colour[c]
    return [s / (width * height) for s in sums]


def check(path, side=None, colour=None):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 4 + HEADER_SIZE or data[:4] != b"DDS ":
        raise Bad("not a DDS file (magic or size)")
    (size, flags, height, width, linear_size, depth, mip_count) = struct.unpack_from("<7I", data, 4)
    if size != HEADER_SIZE:
        raise Bad(f"header size {size}")
    needed = FLAG_CAPS | FLAG_HEIGHT | FLAG_WIDTH | FLAG_PIXEL_FORMAT | FLAG_LINEAR_SIZE
    if flags & needed != needed:
        raise Bad(f"header flags 0x{flags:x} lack 0x{needed & ~flags:x}")
    stem = os.path.splitext(os.path.basename(path))[0].upper()
    wanted = b"DXT3" if stem.endswith(ALPHA_SUFFIXES) else b"DXT1"
    block = 16 if wanted == b"DXT3" else 8
    pf_size, pf_flags, fourcc = struct.unpack_from("<II4s", data, 76)
    if pf_size != PIXEL_FORMAT_SIZE or not pf_flags & PF_FOURCC or fourcc != wanted:
        raise Bad(f"pixel format {pf_size} 0x{pf_flags:x} {fourcc!r}, not {wanted.decode()}")
    caps, caps2 = struct.unpack_from("<II", data, 108)
    if not caps & CAPS_TEXTURE or caps2 & (CAPS2_CUBEMAP | CAPS2_VOLUME):
        raise Bad(f"caps 0x{caps:x} 0x{caps2:x}: not one 2D texture")
    if not (is_power_of_two(width) and is_power_of_two(height)):
        raise Bad(f"sides {width} x {height} are not powers of two")
    if side and (width, height) != side:
        raise Bad(f"sides {width} x {height}, not {side[0]} x {side[1]}")
    chain = max(width, height).bit_length()
    levels = mip_count if flags & FLAG_MIPMAP_COUNT else 1
    if levels != chain:
        raise Bad(f"{levels} levels: the chain of {width} x {height} down to 1 x 1 has {chain}")
    if chain > 1 and caps & (CAPS_COMPLEX | CAPS_MIPMAP) != CAPS_COMPLEX | CAPS_MIPMAP:
        raise Bad(f"caps 0x{caps:x} lack the mipmap bits")
    if linear_size != level_bytes(width, height, block):
        raise Bad(f"linear size {linear_size}, not {level_bytes(width, height, block)}")
    offsets = []
    at, w, h = 4 + HEADER_SIZE, width, height
    for _ in range(levels):
        offsets.append((at, w, h))
        at += level_bytes(w, h, block)
        w, h = max(1, w // 2), max(1, h // 2)
    if at != len(data):
        raise Bad(f"{len(data)} bytes, the levels make {at}")
    if colour:
        for (at, w, h), tolerance in ((offsets[0], 12), (offsets[-1], 24)):
            got = mean_colour(data[at:at + level_bytes(w, h, block)], w, h, block)
            if any(abs(g - c) > tolerance for g, c in zip(got, colour)):
                raise Bad(f"level {w} x {h} has mean colour {[round(g) for g in got]}, not {colour}")
    return wanted.decode(), width, height, levels


def main(args):
    side = colour = None
    files = []
    while args:
        word = args.pop(0)
        if word == "--side":
            side = tuple(int(n) for n in args.pop(0).split("x"))
        elif word == "--colour":
            colour = [int(n) for n in args.pop(0).split(",")]
        elif os.path.isdir(word):
            files += sorted(os.path.join(word, name) for name in os.listdir(word) if name.lower().endswith(".dds"))
        else:
            files.append(word)
    if not files:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = 0
    for path in files:
        try:
            kind, width, height, levels = check(path, side, colour)
            print(f"{path}: {kind} {width} x {height}, {levels} levels")
        except (Bad, OSError, struct.error) as error:
            print(f"{path}: {error}", file=sys.stderr)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
