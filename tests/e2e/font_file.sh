#!/usr/bin/env bash
# The game font of the content kit: the independent checker accepts it and
# reports the faults of damaged copies of it.
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
. "$source/tests/e2e/damaged_copy.bash"
checker="$source/scripts/check-font.py"
font="$build/game/data/abc/qvr.abc"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$checker" "$font" >/dev/null

damage() { # name, then a Python statement on the bytes b
    write_damaged_copy "$font" "$work/$1.abc" "$2"
    if python3 "$checker" "$work/$1.abc" >"$work/$1.out" 2>&1; then
        echo "check-font accepted a font with $1"
        return 1
    fi
    if ! grep -q ': [0-9]* problems$' "$work/$1.out"; then
        echo "check-font broke down on a font with $1:"
        cat "$work/$1.out"
        return 1
    fi
}
# After the header: the glyph count, then glyph 0 (the blank): its point count and points.
damage truncated 'del b[-9:]'
damage later-version 'b[6:8] = struct.pack(">H", 252)'
damage wrong-magic 'b[0:6] = b"KXCHAX"'
damage too-many-glyphs 'b[8:12] = struct.pack("<i", 545)'
damage nan-point 'assert struct.unpack_from("<i", b, 12)[0] > 0; b[16:20] = struct.pack("<f", float("nan"))'
damage point-count 'b[12:16] = struct.pack("<i", 0x7FFFFFFF)'
# The code page count sits before the 11 code pages (900 bytes each) and the
# extra pages (a count and 384 bytes each) that end the file.
damage ten-code-pages '
def count_at(e):
    return len(b) - 4 - 384 * e - 11 * 900 - 4
at = next(count_at(e) for e in range(4096) if struct.unpack_from("<i", b, len(b) - 4 - 384 * e)[0] == e
          and struct.unpack_from("<i", b, count_at(e))[0] == 11)
b[at:at + 4] = struct.pack("<i", 10)'
