#!/usr/bin/env bash
# The in-race display over a watched race (quivra-race /watch=cam under its
# own Xvfb): "Ready : n" in the middle of the screen while the lights count
# down, and the results table once the viewed car, the leader, has finished:
# its orange header and white rows at the right edge. The
# pictures are kept in build/test-images (race_display_ready.png,
# race_display_results.png).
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

run LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=150,$last -- \
    xvfb-run -a -s "-screen 0 1024x768x24" ./quivra-race /race=watched "${words[@]}" /watch=cam
cmp -s "$game/data/results/plain.json" "$game/data/results/watched.json" ||
    fail "the watched race's results differ from the headless run's"
for n in 1 2; do [ -s "$game/data/shots/qvr_0000000$n.bmp" ] || fail "no screenshot $n"; done
ready="$game/data/shots/qvr_00000001.bmp"
python3 "$here/../../scripts/golden.py" write "$ready" "$images/race_display_ready.png"
python3 "$here/../../scripts/golden.py" write "$game/data/shots/qvr_00000002.bmp" "$images/race_display_results.png"

# "Ready : n": white letters across the middle of the picture's upper part (y -0.61 to -0.49).
read -r width height < <(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*struct.unpack('<ii', d[18:26]))" "$ready")
y0=$((height * 39 / 200)) y1=$((height * 51 / 200))
white=$(python3 "$here/control_list.py" count "$ready" $((width * 3 / 8)) $y0 $((width * 5 / 8)) $y1 255 255 255)
[ "$white" -gt 200 ] || fail "no centred start text (white pixels: $white)"

# Near the end the leader had finished: the results table's orange header
# stands at the right edge (x 0.4 to 1, y -0.75 to -0.71), and its rows below.
shot="$game/data/shots/qvr_00000002.bmp"
orange=$(python3 "$here/control_list.py" count "$shot" $((width * 7 / 10)) $((height / 8)) $width $((height * 29 / 200)) 255 150 20)
[ "$orange" -gt 100 ] || fail "no results header (orange pixels: $orange)"
rows=$(python3 "$here/control_list.py" count "$shot" $((width * 7 / 10)) $((height * 29 / 200)) $width $((height * 37 / 200)) 255 255 255)
[ "$rows" -gt 100 ] || fail "no results rows (white pixels: $rows)"
echo "race_display: passed"
