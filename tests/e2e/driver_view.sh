#!/usr/bin/env bash
# The driver's view of a watched race (quivra-race /watch under its own Xvfb).
# Six cars on Harbour Ring in a 1152 x 864 window, followed from behind: the
# virtual start lights' three bright reds at step 1050, then "GO" in green,
# the place in the flag yellow and the lap counter at the top right, and the
# track map at the lower right with the viewed car's marker and the others';
# the watched run's results (at the step cap) are the headless run's. Then
# the formula car's cockpit: its clock face shows the live dashboard and its
# mirror glass the picture behind. The pictures are kept in build/test-images
# (driver_view_lights.png, driver_view_go.png, driver_view_cockpit.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"
fail() { echo "driver_view: $*" >&2; exit 1; }
keep() { python3 "$here/../../scripts/golden.py" write "$1" "$images/$2.png"; }
# The pixels of a box within <tolerance> of a colour in every channel.
# <bmp> <x0> <y0> <x1> <y1> <r> <g> <b> <tolerance>
pixels() {
    python3 - "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import golden
bmp, (x0, y0, x1, y1, r, g, b, tolerance) = sys.argv[2], map(int, sys.argv[3:])
w, h, rows = golden.read_bmp(bmp)
print(sum(1 for y in range(y0, min(y1, h)) for x in range(x0, min(x1, w))
          if all(abs(a - c) <= tolerance for a, c in zip(rows[y][3 * x:3 * x + 3], (r, g, b)))))
PY
}
count() { pixels "$here/../../scripts" "$@"; }

# Six cars wait eleven seconds for green (step 1100). Half-second passes end
# on steps 1050 and 1150; the race stops at its step cap.
words=(/track=HA1 /laps=2 /drivers=6 /maxsteps=1200)
run_in_game 25 -- ./quivra-race /race=plain "${words[@]}"
rm -rf "$game/data/shots"
# A window is the desktop less 128 x 96.
run_in_game 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=1050,1150 -- \
    "$here/with_display" -s "-screen 0 1280x960x24" ./quivra-race /race=fol "${words[@]}" /watch=fol
cmp -s "$game/data/results/plain.json" "$game/data/results/fol.json" ||
    fail "the watched race's results differ from the headless run's"
lights="$game/data/shots/qvr_00000001.bmp"
go="$game/data/shots/qvr_00000002.bmp"
[ -s "$lights" ] && [ -s "$go" ] || fail "no screenshots at steps 1050 and 1150"
keep "$lights" driver_view_lights
keep "$go" driver_view_go
read -r width height < <(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*struct.unpack('<ii', d[18:26]))" "$go")
[ "$width" = 1152 ] && [ "$height" = 864 ] || fail "a $width x $height picture, not 1152 x 864"

# "Start Lights " 2: the panel from x 0.375 to 0.525, y -0.9 down.
lx0=$((width * 1375 / 2000)) lx1=$((width * 1525 / 2000)) ly0=$((height / 20)) ly1=$((height * 3 / 10))
reds=$(count "$lights" $lx0 $ly0 $lx1 $ly1 255 0 0 60)
[ "$reds" -gt 60 ] || fail "no three bright red virtual lights at step 1050 (red pixels: $reds)"
[ "$(count "$lights" $lx0 $ly0 $lx1 $ly1 0 255 0 60)" -eq 0 ] || fail "a green virtual light before green"
# "GO" in (0, 240, 0) in the centre; the place in the flag yellow and "1/2" in white at the top right.
y0=$((height * 39 / 200)) y1=$((height * 51 / 200))
go_pixels=$(count "$go" $((width * 3 / 8)) $y0 $((width * 5 / 8)) $y1 0 240 0 8)
[ "$go_pixels" -gt 100 ] || fail "no green GO (pixels: $go_pixels)"
place=$(count "$go" $((width * 8 / 10)) 0 $width $((height / 10)) 255 255 120 8)
[ "$place" -gt 20 ] || fail "no race position in yellow (pixels: $place)"
laps=$(count "$go" $((width * 9 / 10)) 0 $width $((height / 10)) 255 255 255 8)
[ "$laps" -gt 40 ] || fail "no lap counter in white (pixels: $laps)"
# The map at the lower right ("Show Map " 2): the light band of the follow
# view, the viewed car's marker in "Own car" and the AI cars' ahead or
# behind (exact colours: the grass and the sky are near them).
mx0=$((width * 3 / 4)) my0=$((height * 3 / 4))
band=$(count "$go" $mx0 $my0 $width $height 208 208 208 4)
own=$(count "$go" $mx0 $my0 $width $height 32 224 32 8)
others=$(($(count "$go" $mx0 $my0 $width $height 32 176 240 8) + $(count "$go" $mx0 $my0 $width $height 48 48 240 8)))
[ "$band" -gt 500 ] || fail "no map band at the lower right (pixels: $band)"
[ "$own" -gt 3 ] || fail "no marker of the viewed car (pixels: $own)"
[ "$others" -gt 3 ] || fail "no markers of the other cars (pixels: $others)"

# The formula car's cockpit without the driver and wheel in front: the clock
# face below the hood shows the dashboard's blue-grey panel (64, 96, 128; the
# panel round it is grey), the mirror glass at either side the sky behind,
# and the on-screen mirror ("Mirror Internal " 3: both) the light concrete
# along the track's left on its left.
write_cfg "Mirror Internal 3" "Internal Show 2" "Show Map 0"
rm -rf "$game/data/shots"
run_in_game 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=1250 -- \
    "$here/with_display" ./quivra-race /race=driver /track=HA1 /laps=1 /drivers=2 /cars=AF6 /maxsteps=1260 /watch=driver
cockpit="$game/data/shots/qvr_00000001.bmp"
[ -s "$cockpit" ] || fail "no cockpit screenshot"
keep "$cockpit" driver_view_cockpit
read -r width height < <(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*struct.unpack('<ii', d[18:26]))" "$cockpit")
face=$(count "$cockpit" $((width * 3 / 8)) $((height * 3 / 4)) $((width * 5 / 8)) $height 64 96 128 12)
[ "$face" -gt 2000 ] || fail "no dashboard on the clock face (pixels: $face)"
sky() { count "$cockpit" "$1" $((height * 3 / 5)) "$2" $((height * 4 / 5)) 150 190 240 45; }
left=$(sky 0 $((width / 4)))
right=$(sky $((width * 3 / 4)) "$width")
[ "$left" -gt 50 ] && [ "$right" -gt 50 ] || fail "no sky in the mirror glass (pixels: $left, $right)"
# The strip spans screen units -0.9167..-0.75 of the height, x -0.3..0.3 of the width.
sy0=$((height * 417 / 10000)) sy1=$((height / 8))
concrete() { count "$cockpit" "$1" $sy0 "$2" $sy1 225 225 225 30; }
strip_left=$(concrete $((width * 35 / 100)) $((width / 2)))
strip_right=$(concrete $((width / 2)) $((width * 65 / 100)))
[ "$strip_left" -gt $((strip_right * 3)) ] && [ "$strip_left" -gt 300 ] ||
    fail "the mirror strip does not show the left's concrete on its left (pixels: $strip_left, $strip_right)"
echo "driver_view: passed"
