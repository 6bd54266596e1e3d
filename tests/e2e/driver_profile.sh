#!/usr/bin/env bash
# The driver profile data/misc/<driver>.ply: written at shutdown (1360 bytes,
# version 7), its units chosen by the user's language on a first start, read
# at start-up and written back unchanged (a refused engine-sound or colour
# name comes back empty), and a driver name that is not a plain file name
# reads and writes nothing anywhere.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
write_autoexec "/exit"

run_as() { # <locale> <driver name>
    local status=0
    (cd "$game" && LC_ALL=$1 QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra "/player=$2" /dedicated=invisible) ||
        status=$?
    [ $status -eq 0 ] || fail "$2 under $1: exit code $status"
}
byte_at() { # <file> <offset>
    od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '
}
profile="$game/data/misc/Kim.ply"

# A first start in English: the profile with the English units.
run_as C Kim
[ -f "$profile" ] || fail "no profile written"
[ "$(stat -c %s "$profile")" -eq 1360 ] || fail "profile of $(stat -c %s "$profile") bytes"
[ "$(head -c 8 "$profile" | od -An -c | tr -s ' ')" = " Q V R P L Y \0 \a" ] || fail "header $(head -c 8 "$profile" | od -An -c)"
for offset in 17 30 31; do
    [ "$(byte_at "$profile" $offset)" = 0 ] || fail "English: byte $offset is not 0"
done

# A first start in German: metric units and the other driver side.
rm "$profile"
run_as de_DE.UTF-8 Kim
for offset in 17 30 31; do
    [ "$(byte_at "$profile" $offset)" = 1 ] || fail "German: byte $offset is not 1"
done

# Read at start-up and written back byte for byte, whatever the language.
printf '\x02' | dd of="$profile" bs=1 seek=40 conv=notrunc status=none     # a lesson result
printf 'FALCO_V8' | dd of="$profile" bs=1 seek=$((320 + 13 * 52 + 20)) conv=notrunc status=none
cp "$profile" "$work/before.ply"
run_as C Kim
cmp -s "$profile" "$work/before.ply" || fail "the profile was not written back unchanged"

# A refused engine-sound or colour name comes back empty, the rest unchanged.
printf '../../x\0' | dd of="$profile" bs=1 seek=$((320 + 20)) conv=notrunc status=none
printf '..\\col\0' | dd of="$profile" bs=1 seek=$((320 + 52 + 4)) conv=notrunc status=none
run_as C Kim
expected="$work/expected.ply"
cp "$work/before.ply" "$expected"
head -c 32 /dev/zero | dd of="$expected" bs=1 seek=$((320 + 20)) conv=notrunc status=none
head -c 16 /dev/zero | dd of="$expected" bs=1 seek=$((320 + 52 + 4)) conv=notrunc status=none
cmp -s "$profile" "$expected" || fail "refused names did not come back empty"

# A driver name that would build a path reads and writes no file anywhere.
find "$work" -name '*.ply' -delete
run_as C '..\..\..\x'
found=$(find "$work" -name '*.ply')
[ -z "$found" ] || fail "files written for a refused name: $found"
