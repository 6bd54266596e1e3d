#!/usr/bin/env bash
# The body models, driver bodies and skins of the content kit: the independent
# checker accepts them and refuses damaged copies. That a second run of the
# kit writes the very same bytes, these files among all others, is
# e2e-content-kit's check.
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
. "$source/tests/e2e/damaged_copy.bash"
checker="$source/scripts/check-model.py"
data="$build/game/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$checker" "$data" >/dev/null

damage() { # name, file, then a Python statement on the bytes b
    mkdir -p "$work/$1"
    local copy="$work/$1/$(basename "$2")"
    write_damaged_copy "$2" "$copy" "$3"
    if python3 "$checker" "$copy" >/dev/null; then
        echo "check-model accepted a file with $1"
        return 1
    fi
}
# A body: header, name (16), flags, type, symmetry, LOD count (at 28), group count, distances.
damage truncated "$data/veh/TAM.vob" 'del b[-5:]'
damage later-version "$data/veh/TAM.vob" 'b[6:8] = struct.pack(">H", 252)'
damage wrong-magic "$data/veh/TAM.vob" 'b[0:6] = b"KXEOBX"'
damage five-lods "$data/veh/TAM.vob" 'b[28:30] = struct.pack("<H", 5)'
damage point-count "$data/veh/TAM.vob" 'b[44:46] = struct.pack("<H", 0xFFFF)'
# Driver bodies: part count, then the first part's flags, body index and value.
damage part-count "$data/hmn/hmn.hmn" 'b[8:12] = struct.pack("<i", 0x7FFFFFFF)'
damage nan-value "$data/hmn/hmn.hmn" 'b[20:24] = struct.pack("<f", float("nan"))'
damage missing-body "$data/hmn/hmn.hmn" 'b[16:20] = struct.pack("<i", 7)'
