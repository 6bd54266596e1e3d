#!/usr/bin/env bash
# The in-race display over a watched race (quivra-race /watch=cam under its
# own Xvfb): the race description in the middle of the screen at first, the
# virtual start lights' three bright reds just before green, "GO" in green
# with the viewed car's place in yellow at the top right after it, and the
# results table once the viewed car, the leader, has finished: its orange
# header and white rows at the right edge. The pictures are kept in
# build/test-images (race_display_ready.png, race_display_lights.png,
# race_display_go.png, race_display_results.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"
fail() { echo "race_display: $*" >&2; exit 1; }

words=(/track=HA1 /laps=1 /drivers=2)
run() { # <env>... -- <words>...
    local envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    output=$(cd "$game" && env QV_VIRTUAL_CLOCK_MS=500 QV_NO_MESSAGE_BOXES=1 QV_AUDIO=null "${envs[@]}" \
        timeout 600 "$@" 2>&1) || fail "$*: exit code $?: $output"
}

# The headless race tells the step the run ended at: the results are checked
# 100 steps after the last finish, so every car had finished 100 steps before.
run -- ./quivra-race /race=plain "${words[@]}"
steps=$(sed -n 's/^race-run: steps=\([0-9]*\) .*/\1/p' <<<"$output")
[ -n "$steps" ] || fail "no race-run line: $output"
last=$((steps - 100))
echo "race_display: $steps steps, a picture at $last" >&2

run LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=150,850,950,$last -- \
    "$here/with_display" ./quivra-race /race=watched "${words[@]}" /watch=cam
cmp -s "$game/data/results/plain.json" "$game/data/results/watched.json" ||
    fail "the watched race's results differ from the headless run's"
for n in 1 2 3 4; do [ -s "$game/data/shots/qvr_0000000$n.bmp" ] || fail "no screenshot $n"; done
ready="$game/data/shots/qvr_00000001.bmp"
lights="$game/data/shots/qvr_00000002.bmp"
go="$game/data/shots/qvr_00000003.bmp"
shot="$game/data/shots/qvr_00000004.bmp"
python3 "$here/../../scripts/golden.py" write "$ready" "$images/race_display_ready.png"
python3 "$here/../../scripts/golden.py" write "$lights" "$images/race_display_lights.png"
python3 "$here/../../scripts/golden.py" write "$go" "$images/race_display_go.png"
python3 "$here/../../scripts/golden.py" write "$shot" "$images/race_display_results.png"

# "Ready : n": white letters across the middle of the picture's upper part (y -0.61 to -0.49).
read -r width height < <(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*struct.unpack('<ii', d[18:26]))" "$ready")
y0=$((height * 39 / 200)) y1=$((height * 51 / 200))
white=$(python3 "$here/control_list.py" count "$ready" $((width * 3 / 8)) $y0 $((width * 5 / 8)) $y1 255 255 255)
[ "$white" -gt 200 ] || fail "no centred start text (white pixels: $white)"

# Two drivers wait nine seconds for green. The lights' panel (x 0.375 to
# 0.525, y -0.9 down) with "Start Lights " 2 at step 850:
# three rows of bright reds lit, the greens still dim.
count() { python3 "$here/control_list.py" count "$@"; }
lx0=$((width * 1375 / 2000)) lx1=$((width * 1525 / 2000)) ly0=$((height / 20)) ly1=$((height * 3 / 10))
reds=$(count "$lights" $lx0 $ly0 $lx1 $ly1 255 0 0)
greens=$(count "$go" $lx0 $ly0 $lx1 $ly1 0 255 0)
[ "$reds" -gt 60 ] || fail "no bright red virtual lights (red pixels: $reds)"
[ "$(count "$lights" $lx0 $ly0 $lx1 $ly1 0 255 0)" -eq 0 ] || fail "a green virtual light before green"
[ "$greens" -gt 20 ] || fail "no bright green virtual lights at green (green pixels: $greens)"
# "GO" in (0, 240, 0) in the centre, and the place in the flag yellow at the top right.
go_pixels=$(count "$go" $((width * 3 / 8)) $y0 $((width * 5 / 8)) $y1 0 240 0)
[ "$go_pixels" -gt 100 ] || fail "no green GO (pixels: $go_pixels)"
place=$(count "$go" $((width * 8 / 10)) 0 $width $((height / 10)) 255 255 120)
[ "$place" -gt 20 ] || fail "no race position in yellow (pixels: $place)"

# Near the end the leader had finished: the results table's orange header
# stands at the right edge (x 0.4 to 1, y -0.75 to -0.71), and its rows below.
orange=$(python3 "$here/control_list.py" count "$shot" $((width * 7 / 10)) $((height / 8)) $width $((height * 29 / 200)) 255 150 20)
[ "$orange" -gt 100 ] || fail "no results header (orange pixels: $orange)"
rows=$(python3 "$here/control_list.py" count "$shot" $((width * 7 / 10)) $((height * 29 / 200)) $width $((height * 37 / 200)) 255 255 255)
[ "$rows" -gt 100 ] || fail "no results rows (white pixels: $rows)"
echo "race_display: passed"
