#!/usr/bin/env bash
# The built-in car definitions: the content kit dumps them, the independent
# checker accepts all 20 and refuses damaged copies of one.
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
. "$source/tests/e2e/damaged_copy.bash"
checker="$source/scripts/check-car-definitions.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/veh"
"$build/quivra-datagen" --car-dump "$work/veh"
python3 "$checker" "$work/veh" >/dev/null

# Damaged copies: truncated, a later version, a class past the table (the
# int after flags and flags2), a setup count past the end (after the engine:
# header 8, flags 8, class and gearbox 8, drive 8, engine 40).
damage() { # name, then a Python statement on the bytes b
    write_damaged_copy "$work/veh/TA2.veh" "$work/$1.veh" "$2"
    if python3 "$checker" "$work/$1.veh" >/dev/null; then
        echo "check-car-definitions accepted a definition with $1"
        return 1
    fi
}
damage truncated 'del b[-5:]'
damage later-version 'b[6:8] = struct.pack(">H", 252)'
damage class-12 'b[16:20] = struct.pack("<i", 12)'
damage huge-setup-count 'b[72:76] = struct.pack("<i", 0x7FFFFFFF)'
