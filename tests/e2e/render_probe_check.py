#!/usr/bin/env python3
"""Checks the render probe's pictures of every car body (tests/e2e/render_probe.sh).

  render_probe_check.py <folder of <code>-<side>.bmp pictures>

A picture's silhouette is every pixel that is not the (255, 0, 255)
background. Silhouettes seen along the body's axis of symmetry are
mirror-symmetric, left is the mirror of right, and the mesh path covers what
the batch path covers; each within a small share of the body's pixels for
the rasteriser's edges.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / 'scripts'))
import golden  # noqa: E402  (the BMP reader of the goldens)

CODES = ["MHA", "TAM", "ORO", "DUB", "CRF", "OCO", "DUR", "OGT", "FGT", "FGR", "ARW", "TFO", "VV8"]
SIDE = 256
MAX_EDGE_SHARE = 0.01


def silhouette(path):
    width, height, rows = golden.read_bmp(path)
    if (width, height) != (SIDE, SIDE):
        raise SystemExit(f'{path}: {width} x {height}, expected {SIDE} x {SIDE}')
    return [[not (r > 240 and g < 16 and b > 240) for r, g, b in zip(line[0::3], line[1::3], line[2::3])]
            for line in rows]


def mirrored(mask):
    """Mirrored about the picture's centre line, pixel column 128 (the
    projection's centre falls on a pixel centre); column 0 has no partner."""
    return [[False] + list(reversed(line[1:])) for line in mask]


def covered(mask):
    return sum(sum(line) for line in mask)


def differing(a, b):
    return sum(x != y for la, lb in zip(a, b) for x, y in zip(la, lb))


def main():
    folder = sys.argv[1]
    failures = []
    for code in CODES:
        pictures = {side: silhouette(f'{folder}/{code}-{side}.bmp')
                    for side in ('front', 'rear', 'left', 'right', 'top', 'front-mesh')}
        for side, mask in pictures.items():
            share = covered(mask) / (SIDE * SIDE)
            if not 0.02 < share < 0.95:
                failures.append(f'{code} {side}: the body covers {share:.1%} of the picture')
        checks = [
            ('front is not mirror-symmetric', pictures['front'], mirrored(pictures['front'])),
            ('rear is not mirror-symmetric', pictures['rear'], mirrored(pictures['rear'])),
            ('left is not the mirror of right', pictures['left'], mirrored(pictures['right'])),
            ('the mesh path differs from the batch path', pictures['front'], pictures['front-mesh']),
        ]
        for what, a, b in checks:
            share = differing(a, b) / max(covered(a), 1)
            if share > MAX_EDGE_SHARE:
                failures.append(f'{code}: {what} ({share:.1%} of its pixels)')
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
