#!/usr/bin/env bash
# The cars as their drivers and the helicopter see them, on Harbour Ring's
# grid before the start, one car of each class alone in a watched race: in
# the cockpit view the dashboard stays below the eye, so at least a third of
# the middle third of the picture's width is road (grey, as the road is lit)
# in each row from 2 to 6 % of the height below the middle; from the
# helicopter the closed hatch and touring car show their paint at deb.log's
# "view probe car" point, not a dark cabin. Every watched run writes the headless run's
# results file byte for byte. The pictures are kept in build/test-images
# (inside_<car>_<view>.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"
fail() { echo "car_inside: $*" >&2; exit 1; }

# road_rows <bmp>: prints each row of the band that is less than a third road.
road_rows() {
    PYTHONPATH="$here/../../scripts" python3 - "$1" <<'EOF'
import sys
import golden
w, h, rows = golden.read_bmp(sys.argv[1])
def road(r, g, b): return max(r, g, b) - min(r, g, b) <= 45 and 60 <= (r + g + b) / 3 <= 200
x0, x1 = w // 3, 2 * w // 3
for y in range(h // 2 + round(h * 0.02), h // 2 + round(h * 0.06) + 1):
    share = sum(road(*rows[y][3 * x:3 * x + 3]) for x in range(x0, x1)) / (x1 - x0)
    if share < 1 / 3: print(f'row {y}: {share:.0%} road')
EOF
}

# paint_at_probe <bmp> <red|light>: prints what is wrong with the 7 x 21
# box along the car round the viewed car's probe: at least a third of it
# shows the car's paint, red (the hatch) or light silver (the touring car),
# on its bonnet and roof between the dark glass, not the cabin's dark
# linings seen through a missing roof.
paint_at_probe() {
    PYTHONPATH="$here/../../scripts" python3 - "$game/deb.log" "$1" "$2" <<'EOF'
import re, sys
import golden
probe = None
for line in open(sys.argv[1]):
    m = re.search(r'view probe car (\d+) (\d+)$', line.strip())
    if m: probe = int(m.group(1)), int(m.group(2))
if probe is None: sys.exit('no car probe')
w, h, rows = golden.read_bmp(sys.argv[2])
x, y = probe
box = [rows[j][3 * i:3 * i + 3] for j in range(max(0, y - 10), min(h, y + 11)) for i in range(max(0, x - 3), min(w, x + 4))]
def red(r, g, b): return r > 100 and r > 2 * max(g, b)
def light(r, g, b): return min(r, g, b) >= 140
share = sum((red if sys.argv[3] == 'red' else light)(*p) for p in box) / len(box)
if share < 1 / 3: print(f'{sys.argv[3]} paint covers {share:.0%} round {probe}')
EOF
}

write_cfg "Show Map 0" "Start Lights 0" "Mirror Internal 0" "Screen Flags $((119296 & ~0x1000))"
step=600
for code in MHA TA2 OGT CRF DUB AF6 VV8; do
    words=(/track=HA1 /laps=1 /drivers=1 /cars=$code /maxsteps=620)
    run_in_game 25 -- ./quivra-race /race=plain "${words[@]}"
    views=(driver)
    # The closed cars whose paint a dark cabin cannot pass for (the GT's
    # default paint is near black); the open ones show their driver from above.
    paint=
    case $code in MHA) paint=red ;; TA2) paint=light ;; esac
    [ -z "$paint" ] || views+=(heli)
    for view in "${views[@]}"; do
        rm -rf "$game/data/shots" "$game/deb.log"
        run_in_game 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=$step -- \
            "$here/with_display" ./quivra-race /race=$view "${words[@]}" /watch=$view
        cmp -s "$game/data/results/plain.json" "$game/data/results/$view.json" ||
            fail "$code /watch=$view: the results differ from the headless run's"
        shot="$game/data/shots/qvr_00000001.bmp"
        [ -s "$shot" ] || fail "$code /watch=$view: no screenshot at step $step"
        python3 "$here/../../scripts/golden.py" write "$shot" "$images/inside_${code}_$view.png"
        if [ "$view" = driver ]; then
            problems=$(road_rows "$shot")
            [ -z "$problems" ] || fail "$code's cockpit hides the road: $problems"
        else
            problems=$(paint_at_probe "$shot" $paint)
            [ -z "$problems" ] || fail "$code from the helicopter: $problems"
        fi
    done
done
echo "car_inside: passed"
