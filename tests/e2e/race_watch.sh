#!/usr/bin/env bash
# A watched race: quivra-race /watch=<view> under its own Xvfb draws the race
# in a window in each of the five views and takes screenshots at the race
# steps asked for, and writes the same results file, byte for byte, as the
# headless runner with the same options and milliseconds a pass. Openfield,
# whose configurations have no driving path, is watched too. The pictures
# are kept in build/test-images (watch_<track>_<view>_<step>.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"

run() { # <expected exit code> <env>... -- <words>...
    local expected=$1 status=0 envs=()
    shift
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    output=$(cd "$game" && env QV_VIRTUAL_CLOCK_MS=100 QV_NO_MESSAGE_BOXES=1 QV_AUDIO=null "${envs[@]}" \
        timeout 600 "$@" 2>&1) || status=$?
    [ "$status" -eq "$expected" ] || fail "$*: exit code $status, not $expected: $output"
}

# The red, green and blue of a BMP screenshot's centre pixel.
centre_pixel() {
    python3 -c "
import sys; sys.path.insert(0, '$here/../../scripts')
import golden
w, h, rows = golden.read_bmp('$1')
r = rows[h // 2]
print(r[3 * (w // 2)], r[3 * (w // 2) + 1], r[3 * (w // 2) + 2])"
}

steps=300,700
for track in HA1 OP1; do
    words=(/track=$track /laps=1 /drivers=2 /maxsteps=800)
    run 25 -- ./quivra-race /race=plain "${words[@]}"
    for view in fol heli cam driver custom; do
        rm -rf "$game/data/shots"
        run 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=$steps -- \
            xvfb-run -a -s "-screen 0 1024x768x24" ./quivra-race /race=$view "${words[@]}" /watch=$view
        cmp -s "$game/data/results/plain.json" "$game/data/results/$view.json" ||
            fail "$track /watch=$view: the results differ from the headless run's"
        n=1
        for step in ${steps//,/ }; do
            shot=$(printf '%s/data/shots/qvr_%08d.bmp' "$game" $n)
            [ -s "$shot" ] || fail "$track /watch=$view: no screenshot at step $step"
            python3 "$here/../../scripts/golden.py" write "$shot" "$images/watch_${track}_${view}_$step.png"
            # The race view, not the interface's black: until the world is
            # drawn the picture stands on the camera's ground colour.
            [ "$(centre_pixel "$shot")" = "100 100 100" ] || fail "$track /watch=$view: centre $(centre_pixel "$shot")"
            n=$((n + 1))
        done
        grep -q -x "preinit d3d" <(log_texts) || fail "$track /watch=$view: graphics never started"
    done
done

# A word that is no view is refused like any bad value.
run 20 -- ./quivra-race /race=a /track=HA1 /laps=1 /watch=sideways
grep -q -F "Parameter" <<<"$output" || fail "/watch=sideways: no reason given: $output"
