#!/usr/bin/env bash
# The engines of the content kit: the independent checker accepts every
# generated engine file and refuses damaged copies of one. That a second run
# of the kit writes the very same bytes, these files among all others, is
# e2e-content-kit's check.
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
. "$source/tests/e2e/damaged_copy.bash"
checker="$source/scripts/check-engine.py"
engines="$build/game/data/engine"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$checker" "$engines" >/dev/null

# Damaged copies: truncated, a later version, another magic, a NaN displacement
# (bytes 16..19 of a file with the version block) and a wave count past the end.
damage() { # name, then a Python statement on the bytes b
    mkdir -p "$work/$1"
    write_damaged_copy "$engines/TAT_default.eng" "$work/$1/TAT_default.eng" "$2"
    if python3 "$checker" "$work/$1/TAT_default.eng" >/dev/null; then
        echo "check-engine accepted a file with $1"
        return 1
    fi
}
damage truncated 'del b[-7:]'
damage later-version 'b[6:8] = struct.pack(">H", 252)'
damage wrong-magic 'b[0:6] = b"QVRENX"'
damage nan 'b[16:20] = struct.pack("<f", float("nan"))'
damage huge-wave-count 'b[56:60] = struct.pack("<i", 0x7FFFFFFF)'
