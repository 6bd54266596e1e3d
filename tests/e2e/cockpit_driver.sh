#!/usr/bin/env bash
# The driver in the cockpit view of a watched race: the formula car on
# Harbour Ring, pictures on the grid (step 400, the wheel straight) and
# after the start (step 1200, the wheel turned). "Internal Show " 0 draws the
# driver's arms and hands on the wheel, 1 the wheel alone: the pictures differ
# only round the wheel. "Disable Anim View " 0 puts the eye at the posed head:
# with a steering animation whose head moves across with the wheel, the eye
# is the fixed eye's with the wheel straight and elsewhere with it turned. Every
# watched run writes the headless run's results file byte for byte. The
# pictures are kept in build/test-images (cockpit_driver_<run>_<step>.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"
fail() { echo "cockpit_driver: $*" >&2; exit 1; }

words=(/track=HA1 /laps=1 /drivers=2 /cars=AF6 /maxsteps=1220)
run_in_game 25 -- ./quivra-race /race=plain "${words[@]}"
# watch <name> <cfg line>...: the cockpit's screenshots at steps 400 and 1200.
watch() {
    local name=$1
    shift
    write_cfg "Show Map 0" "Mirror Internal 0" "$@"
    rm -rf "$game/data/shots" "$game/deb.log"
    run_in_game 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=400,1200 -- \
        "$here/with_display" ./quivra-race /race=$name "${words[@]}" /watch=driver
    cmp -s "$game/data/results/plain.json" "$game/data/results/$name.json" ||
        fail "$name: the results differ from the headless run's"
    local n step
    for n in 1 2; do
        step=$((n == 1 ? 400 : 1200))
        [ -s "$game/data/shots/qvr_0000000$n.bmp" ] || fail "$name: no screenshot at step $step"
        cp "$game/data/shots/qvr_0000000$n.bmp" "$work/${name}_$step.bmp"
        python3 "$here/../../scripts/golden.py" write "$work/${name}_$step.bmp" \
            "$images/cockpit_driver_${name}_$step.png"
    done
}
# differ <a.bmp> <b.bmp> [x0 y0 x1 y1]: the pixels more than 40 levels apart,
# inside the box and outside it.
differ() {
    PYTHONPATH="$here/../../scripts" python3 - "$@" <<'EOF'
import sys
import golden
(w, h, a), (_, _, b) = golden.read_bmp(sys.argv[1]), golden.read_bmp(sys.argv[2])
x0, y0, x1, y1 = map(int, sys.argv[3:7]) if len(sys.argv) > 3 else (0, 0, -1, -1)
inside = outside = 0
for j in range(h):
    for i in range(w):
        if any(abs(a[j][3 * i + c] - b[j][3 * i + c]) > 40 for c in range(3)):
            if x0 <= i <= x1 and y0 <= j <= y1:
                inside += 1
            else:
                outside += 1
print(inside, outside)
EOF
}

watch driver "Internal Show 0"
hub=$(sed -n 's/.*view probe steering \([0-9]*\) \([0-9]*\)$/\1 \2/p' "$game/deb.log" | tail -1)
[ -n "$hub" ] || fail "no steering wheel probe in the cockpit"
read -r hx hy <<<"$hub"
watch wheel "Internal Show 1"
# The arms reach the wheel from below the picture's edge: the box round the
# hub down to the bottom holds them.
for step in 400 1200; do
    read -r inside outside < <(differ "$work/driver_$step.bmp" "$work/wheel_$step.bmp" \
        $((hx - 300)) $((hy - 200)) $((hx + 300)) 100000)
    [ "$inside" -ge 1000 ] || fail "step $step: no arms and hands on the wheel ($inside pixels change)"
    [ "$outside" -eq 0 ] || fail "step $step: $outside pixels away from the wheel change with the driver"
done

# A steering animation whose head moves 10 cm to the side at full lock each way.
for file in "$game"/data/move/steer_AF6.ban "$game"/data/move/steer_AF6_F.ban; do
    python3 - "$file" <<'EOF'
import struct
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
assert data[:6] == b'KXANIM'
keys, per_key = struct.unpack_from('<HH', data, 16)
for k in range(keys):
    head_x = 20 + k * (4 + 48 * per_key) + 4 + 36
    x, = struct.unpack_from('<i', data, head_x)
    shift = (1 - 2 * k / (keys - 1)) * 0.1
    struct.pack_into('<i', data, head_x, x + round(shift * 65536))
open(path, 'wb').write(data)
EOF
done
watch moving "Internal Show 1" "Disable Anim View 0"
read -r inside outside < <(differ "$work/wheel_400.bmp" "$work/moving_400.bmp")
[ "$outside" -eq 0 ] || fail "the eye at the posed head is not the fixed eye with the wheel straight ($outside pixels)"
read -r inside outside < <(differ "$work/wheel_1200.bmp" "$work/moving_1200.bmp")
[ "$outside" -ge 5000 ] || fail "the eye does not move with the posed head ($outside pixels change)"
echo "cockpit_driver: passed"
