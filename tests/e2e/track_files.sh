#!/usr/bin/env bash
# The generated tracks: every file is there, and the content kit run again
# writes the very same world files, path previews and path info files.
set -euo pipefail
build=$1
data="$build/game/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("wld/Harbour Ring.wld" "wld/Pinecrest.wld" "wld/Cobalt Park.wld" "wld/Openfield.wld" "wld/Mesa Ridge.wld")
# Every configuration with a racing path: its preview and its path info both ways round.
for config in HA1 HA2 PI1 PI2 PI3 PI4 PI5 PI6 CO1 CO2 CO3 CO4 CO5 CO6 ME1 ME2 ME3; do
    files+=("smx/$config.pth" "knw/$config.trs" "knw/${config}R.trs")
done
for file in "${files[@]}"; do
    [ -s "$data/$file" ] || { echo "missing $file"; exit 1; }
done

"$build/quivra-datagen" "$work/again/data" >/dev/null
for folder in wld smx knw; do
    diff -r "$data/$folder" "$work/again/data/$folder"
done
