#!/usr/bin/env python3
"""Pictures of the program against their goldens.

  golden.py compare <shot.bmp> <golden.png>   fails when over 0.5 % of the
                                              pixels differ by more than 8 in a channel
  golden.py write <shot.bmp> <golden.png>     makes the golden (scripts/update-goldens)

Goldens are 8-bit RGB PNG files written by this script (filter 0 rows), made
under Xvfb with Mesa's software renderer; look at a new one before committing it.
"""
import struct
import sys
import zlib

TOLERANCE = 8
MAX_SHARE = 0.005


def read_bmp(path):
    data = open(path, 'rb').read()
    if data[:2] != b'BM':
        raise SystemExit(f'{path}: not a BMP file')
    offset = struct.unpack('<I', data[10:14])[0]
    width, height = struct.unpack('<ii', data[18:26])
    bits = struct.unpack('<H', data[28:30])[0]
    if bits != 24:
        raise SystemExit(f'{path}: {bits} bits per pixel, expected 24')
    row = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * row
        bgr = data[start:start + width * 3]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    return width, height, rows


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    raw = b''.join(b'\x00' + r for r in rows)
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    open(path, 'wb').write(png)


def read_png(path):
    data = open(path, 'rb').read()
    pos, idat, width, height = 8, b'', 0, 0
    while pos < len(data):
        length = struct.unpack('>I', data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            if depth != 8 or colour != 2:
                raise SystemExit(f'{path}: not an 8-bit RGB PNG')
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3 + 1
    rows = []
    for y in range(height):
        if raw[y * stride] != 0:
            raise SystemExit(f'{path}: rows must be written without a filter (scripts/golden.py write)')
        rows.append(raw[y * stride + 1:(y + 1) * stride])
    return width, height, rows


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ('compare', 'write'):
        raise SystemExit(__doc__)
    width, height, rows = read_bmp(sys.argv[2])
    if sys.argv[1] == 'write':
        write_png(sys.argv[3], width, height, rows)
        return
    gw, gh, grows = read_png(sys.argv[3])
    if (gw, gh) != (width, height):
        raise SystemExit(f'size {width}x{height}, golden {gw}x{gh}')
    differing = 0
    for a, b in zip(rows, grows):
        for x in range(width):
            if max(abs(a[3 * x + c] - b[3 * x + c]) for c in range(3)) > TOLERANCE:
                differing += 1
    share = differing / (width * height)
    print(f'{differing} pixels differ ({share:.3%})')
    if share > MAX_SHARE:
        raise SystemExit(1)


if __name__ == '__main__':
    main()
