#!/usr/bin/env bash
# The generated tracks: every file is there, and the content kit run again
# writes the very same world files, path previews and path info files.
set -euo pipefail
build=$1
data="$build/game/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for file in "wld/Harbour Ring.wld" "wld/Openfield.wld" smx/HA1.pth smx/HA2.pth knw/HA1.trs knw/HA1R.trs \
    knw/HA2.trs knw/HA2R.trs; do
    [ -s "$data/$file" ] || { echo "missing $file"; exit 1; }
done

"$build/quivra-datagen" "$work/again/data" >/dev/null
for folder in wld smx knw; do
    diff -r "$data/$folder" "$work/again/data/$folder"
done
