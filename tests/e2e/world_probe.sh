#!/usr/bin/env bash
# quivra-render-probe world draws a track's mesh objects from straight above
# under Xvfb (Mesa's software renderer): Harbour Ring's first configuration
# and Openfield's, each the same bytes on a second run, framed by what cars
# can touch (the land round it fills the rest). North is up and east right:
# Harbour Ring's car park (x 640-880 m, y 90-290 m, the infield's
# south-east) lands in the lower right of the picture and nowhere in its
# mirror images, and the road is drawn. Drawn from the merged world meshes
# (--world-meshes) both pictures stay what the objects' own meshes draw: at
# most 1 % of the pixels more than 6 levels apart. Wrong arguments end with a
# message and a non-zero code.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-render-probe" "$game/"
fail() { echo "world_probe: $*" >&2; exit 1; }

cat >"$work/probe.sh" <<'SH'
set -e
cd "$1"
for run in 1 2; do
    ./quivra-render-probe world "Harbour Ring" 1 "shots/HA1-$run.bmp"
    ./quivra-render-probe world "Openfield" 1 "shots/OP1-$run.bmp"
done
./quivra-render-probe world "Harbour Ring" 1 "shots/HA1-merged.bmp" --world-meshes
./quivra-render-probe world "Openfield" 1 "shots/OP1-merged.bmp" --world-meshes
SH
mkdir -p "$game/shots"
env LIBGL_ALWAYS_SOFTWARE=1 "$here/with_display" -s "-screen 0 1280x1024x24" sh "$work/probe.sh" "$game" >"$work/out" 2>&1 ||
    fail "a probe failed: $(cat "$work/out")"
for track in HA1 OP1; do
    cmp -s "$game/shots/$track-1.bmp" "$game/shots/$track-2.bmp" || fail "$track differs between two runs"
done

python3 - "$game/shots/HA1-1.bmp" "$game/shots/OP1-1.bmp" <<'PY' || fail "pictures"
import struct, sys

def load(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    assert bits == 24 and width == height == 1024, (path, width, height, bits)
    row = (width * 3 + 3) // 4 * 4
    def pixel(x, y):  # y down from the top
        at = offset + (height - 1 - y) * row + 3 * x
        b, g, r = data[at:at + 3]
        return r, g, b
    return pixel

BACKGROUND = (255, 0, 255)
ha = load(sys.argv[1])
drawn = lambda p, x, y: p(x, y) != BACKGROUND
grey = lambda p, x, y: drawn(p, x, y) and max(p(x, y)) - min(p(x, y)) < 40
# The car park's concrete: lower right, and not in the picture mirrored either way (park land there).
assert grey(ha, 714, 636), "no car park in the lower right"
assert not grey(ha, 1023 - 714, 636), "a car park mirrored left to right"
assert not grey(ha, 714, 1023 - 636), "a car park mirrored top to bottom"
for p, name in ((ha, "Harbour Ring"), (load(sys.argv[2]), "Openfield")):
    count = sum(drawn(p, x, y) for x in range(0, 1024, 8) for y in range(0, 1024, 8))
    assert count > 200, f"{name}: hardly anything drawn ({count})"
PY

python3 - "$game/shots" <<'PY' || fail "merged meshes"
import struct, sys

def pixels(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    return data[offset:]

for track in ("HA1", "OP1"):
    own, merged = pixels(f"{sys.argv[1]}/{track}-1.bmp"), pixels(f"{sys.argv[1]}/{track}-merged.bmp")
    apart = sum(max(abs(own[i + k] - merged[i + k]) for k in range(3)) > 6 for i in range(0, len(own) - 2, 3))
    assert apart <= len(own) // 3 // 100, f"{track}: {apart} pixels differ"
PY

# Wrong arguments: a message and a non-zero code, no picture.
for args in "world Nowhere 1" "world Openfield 0" "world Openfield 99" "world Openfield x"; do
    status=0
    (cd "$game" && ./quivra-render-probe $args "$work/x.bmp") >"$work/out" 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "'$args' ended with $status"
    grep -q "quivra-render-probe:" "$work/out" || fail "'$args' said nothing"
    [ ! -e "$work/x.bmp" ] || fail "'$args' wrote a picture"
done
