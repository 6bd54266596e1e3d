#!/usr/bin/env python3
"""Reads the control list the program writes with QV_CONTROL_LIST.

  control_list.py find <file> <text>          the centre "x y" of the first clickable control
                                              showing exactly <text>; fails when there is none
  control_list.py rect <file> <text>          its rectangle "x0 y0 x1 y1" (clickable or not)
  control_list.py has <file> <text>           true when any control or message line shows <text>
  control_list.py texts <file> <kind>         the texts of the controls of that kind, one a line
  control_list.py mean <shot.bmp> x0 y0 x1 y1 the mean "r g b" (3 decimals) of the pixels there
  control_list.py count <shot.bmp> x0 y0 x1 y1 r g b
                                              how many pixels there are within 60 of that colour
  control_list.py centre <shot.bmp> x0 y0 x1 y1 r g b [tolerance]
                                              the mean place "x y" of the pixels there within 30
                                              (or the tolerance) of that colour (a marker); fails
                                              with fewer than 4
  control_list.py greened <before> <after> x0 y0 x1 y1
                                              how many pixels there turned yellow to green
                                              (blue well under red and green) between two shots
  control_list.py differ <a> <b> [y0 y1]      per mille of the 32-pixel blocks in rows y0..y1
                                              (64, below the message lines, to the bottom) whose
                                              mean colour differs by more than 12 in a channel
                                              between two screenshots (BMP or PNG)
  control_list.py changed <a> <b> x0 y0 x1 y1 [threshold]
                                              how many pixels outside that rectangle differ by
                                              more than 40 (or the threshold) in a channel
                                              between two shots
"""
import os
import struct
import sys


def rows(path):
    with open(path, encoding='latin-1') as f:
        lines = f.read().split('\n')
    for line in lines[1:]:
        fields = line.split('\t')
        if len(fields) >= 7:
            yield fields


def find(path, text, clickable_only):
    for f in rows(path):
        if f[6] == text and (f[5] == '1' or not clickable_only):
            return [int(v) for v in f[1:5]]
    return None


def pixels(path, x0, y0, x1, y1):
    data = open(path, 'rb').read()
    offset = struct.unpack('<I', data[10:14])[0]
    width, height = struct.unpack('<ii', data[18:26])
    row = (width * 3 + 3) & ~3
    for y in range(max(y0, 0), min(y1, height)):
        start = offset + (height - 1 - y) * row
        for x in range(max(x0, 0), min(x1, width)):
            b, g, r = data[start + 3 * x:start + 3 * x + 3]
            yield r, g, b


def mean(path, x0, y0, x1, y1):
    total, n = [0, 0, 0], 0
    for p in pixels(path, x0, y0, x1, y1):
        total = [t + c for t, c in zip(total, p)]
        n += 1
    return ['%.3f' % (t / max(n, 1)) for t in total]


def count(path, x0, y0, x1, y1, colour):
    return sum(1 for p in pixels(path, x0, y0, x1, y1) if all(abs(a - b) <= 60 for a, b in zip(p, colour)))


def centre(path, x0, y0, x1, y1, colour, tolerance=30):
    width, height, picture = picture_rows(path)
    found = [(x, y) for y in range(max(y0, 0), min(y1, height)) for x in range(max(x0, 0), min(x1, width))
             if all(abs(a - b) <= tolerance for a, b in zip(picture[y][3 * x:3 * x + 3], colour))]
    if len(found) < 4:
        return None
    return sum(x for x, _ in found) // len(found), sum(y for _, y in found) // len(found)


def greened(before, after, x0, y0, x1, y1):
    def yellow_green(r, g, b):
        return g - b >= 50 and r - b >= 30 and abs(r - g) <= 110
    n = 0
    for p, q in zip(pixels(before, x0, y0, x1, y1), pixels(after, x0, y0, x1, y1)):
        if yellow_green(*q) and max(abs(a - b) for a, b in zip(p, q)) > 25:
            n += 1
    return n


def picture_rows(path):
    """Width, height and top-down RGB rows of a screenshot (BMP) or a kept PNG."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
    import golden
    with open(path, 'rb') as f:
        png = f.read(4) == b'\x89PNG'
    return golden.read_png(path) if png else golden.read_bmp(path)


def block_means(path, top, bottom, size=32):
    """The mean colour of each size x size block in rows top..bottom (every 4th pixel)."""
    width, height, rows = picture_rows(path)
    means = []
    for y0 in range(top, min(bottom, height) - size + 1, size):
        for x0 in range(0, width - size + 1, size):
            total = [0, 0, 0]
            for y in range(y0, y0 + size, 4):
                row = rows[y]
                for x in range(3 * x0, 3 * (x0 + size), 12):
                    total[0] += row[x]
                    total[1] += row[x + 1]
                    total[2] += row[x + 2]
            means.append([t / (size * size / 16) for t in total])
    return (width, height), means


def differ(a, b, top=64, bottom=1 << 20):
    """Per mille of the blocks whose mean colour moved by more than 12 in a channel:
    a moving picture, not the flicker of edges and noise on a still one."""
    size_a, means_a = block_means(a, top, bottom)
    size_b, means_b = block_means(b, top, bottom)
    if size_a != size_b:
        return 1000
    changed = sum(1 for p, q in zip(means_a, means_b) if max(abs(u - v) for u, v in zip(p, q)) > 12)
    return changed * 1000 // max(len(means_a), 1)


def changed(a, b, x0, y0, x1, y1, threshold=40):
    width_a, height_a, rows_a = picture_rows(a)
    width_b, height_b, rows_b = picture_rows(b)
    if (width_a, height_a) != (width_b, height_b):
        return width_a * height_a
    n = 0
    for y in range(height_a):
        p, q = rows_a[y], rows_b[y]
        for x in range(width_a):
            if y0 <= y < y1 and x0 <= x < x1:
                continue
            i = 3 * x
            if max(abs(p[i] - q[i]), abs(p[i + 1] - q[i + 1]), abs(p[i + 2] - q[i + 2])) > threshold:
                n += 1
    return n


def main(argv):
    command = argv[1]
    if command == 'find':
        rect = find(argv[2], argv[3], True)
        if rect is None:
            return 1
        print((rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)
    elif command == 'rect':
        rect = find(argv[2], argv[3], False)
        if rect is None:
            return 1
        print(*rect)
    elif command == 'has':
        return 0 if any(f[6] == argv[3] for f in rows(argv[2])) else 1
    elif command == 'texts':
        for f in rows(argv[2]):
            if f[0] == argv[3]:
                print(f[6])
    elif command == 'mean':
        print(*mean(argv[2], *[int(v) for v in argv[3:7]]))
    elif command == 'count':
        values = [int(v) for v in argv[3:10]]
        print(count(argv[2], *values[:4], values[4:]))
    elif command == 'centre':
        values = [int(v) for v in argv[3:11]]
        place = centre(argv[2], *values[:4], values[4:7], *values[7:])
        if place is None:
            return 1
        print(*place)
    elif command == 'greened':
        print(greened(argv[2], argv[3], *[int(v) for v in argv[4:8]]))
    elif command == 'differ':
        print(differ(argv[2], argv[3], *[int(v) for v in argv[4:6]]))
    elif command == 'changed':
        print(changed(argv[2], argv[3], *[int(v) for v in argv[4:9]]))
    else:
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
