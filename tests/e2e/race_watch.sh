#!/usr/bin/env bash
# A watched race: quivra-race /watch=<view> under its own Xvfb draws the race
# in a window in each of the five views (and in another light scheme) and
# takes screenshots at the race steps asked for, and writes the same results
# file, byte for byte, as the headless runner with the same options and
# milliseconds a pass. Half-second passes (50 race steps each, so every step
# asked for ends one): the checks look at one frame each, and the frames
# between are most of a watched run's time. The points
# the program logs for the screenshot show the sky, the road, the grass and
# a barrier's face in their colours; the custom view, the kit's close chase
# view, shows the viewed car's body at its probe. Openfield, whose configurations have no
# driving path, is watched too, and the TV view cuts between Harbour Ring's
# trackside cameras. The pictures are kept in build/test-images
# (watch_<track>_<view>_<step>.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"

# Checks the colours a screenshot shows where deb.log's "view probe" lines
# say the sky, the road, the grass verge and the barrier's face are; prints
# what is wrong or missing. <bmp> <view> <names the view must show>...
# The day's colours are checked as they are; with TINTED=1 (another light
# scheme) only the grass's green and the road's difference from the sky.
check_probes() {
    python3 - "$game/deb.log" "$@" <<'EOF'
import os, re, sys
import golden
log, bmp, view, wanted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
w, h, rows = golden.read_bmp(bmp)
probes = [(m.group(1), int(m.group(2)), int(m.group(3))) for m in
          (re.search(r'view probe (\S+) (\d+) (\d+)$', line.strip()) for line in open(log)) if m]
pixels = {name: tuple(rows[y][3 * x:3 * x + 3]) for name, x, y in probes}
def sky(r, g, b): return b >= 200 and b - r >= 35
def grey(r, g, b): return max(r, g, b) - min(r, g, b) <= 45 and not sky(r, g, b)
def apart(p, q): return sum(abs(a - b) for a, b in zip(p, q)) > 90
colour = {
    'sky': sky,
    'road': lambda r, g, b: grey(r, g, b) and 60 <= (r + g + b) / 3 <= 200,
    'grass': lambda r, g, b: g - r >= 50 and g - b >= 50,
    'barrier': grey,
}
if os.environ.get('TINTED') == '1':
    colour = {
        'sky': lambda *p: True,
        'road': lambda *p: apart(p, pixels.get('sky', (0, 0, 0))),
        'grass': lambda r, g, b: g > r and g > b,
        'barrier': lambda *p: apart(p, pixels.get('grass', (0, 0, 0))),
    }
if os.environ.get('CHASE') == '1':
    # A close chase view: the viewed car hides the road ahead of it.
    colour = {'sky': colour['sky']}
for name, x, y in probes:
    # The viewed car's own probes are tests/e2e/car_watch.sh's.
    if name in colour and not colour[name](*pixels[name]): print(f'{view}: {name} at {x},{y} is {pixels[name]}')
for name in wanted:
    if name not in pixels: print(f'{view}: no {name} in the picture')
EOF
}

# The rear mirror's strip at the top centre of a cockpit picture: a black
# frame round the road behind (grey, below) under the mirror's clear colour
# (the light scheme's ambient sky, above); prints what is wrong.
check_mirror_strip() {
    python3 - "$1" <<'EOF'
import sys
import golden
w, h, rows = golden.read_bmp(sys.argv[1])
def px(x, y): return tuple(rows[y][3 * x:3 * x + 3])
def dark(p): return max(p) <= 40
x = w // 2
# The strip spans screen units -0.9167..-0.75 of the height (without pitch).
top, bottom = round(h * (1 - 0.9167) / 2), round(h * (1 - 0.75) / 2)
if not any(dark(px(x, y)) for y in range(top - 4, top + 5)): print(f'no black frame above the strip near row {top}')
if not any(dark(px(x, y)) for y in range(bottom - 4, bottom + 5)): print(f'no black frame below it near row {bottom}')
if not any(dark(px(round(w * 0.35) + d, (top + bottom) // 2)) for d in range(-4, 5)): print('no black frame at its left')
sky = px(x, top + 6)
road = px(x, top + 6 + (bottom - top - 12) * 4 // 5)
if not sky[2] > sky[0] + 30: print(f'no sky at the top of the strip: {sky}')
if not (max(road) - min(road) <= 45 and 60 <= sum(road) / 3 <= 200): print(f'no road behind in the strip: {road}')
EOF
}

# The kit's custom view (data/views) chases the car closely from behind and
# above, so the body shows at the viewed car's probe; without the views the
# custom view draws the wheels alone and a third of the 33 x 33 square round
# the probe changes.
# <the custom view's shot>
check_custom_body() {
    local probe changed
    probe=$(sed -n 's/.*view probe car \([0-9]*\) \([0-9]*\)$/\1 \2/p' "$game/deb.log" | tail -1)
    [ -n "$probe" ] || fail "HA1 /watch=custom: no car probe"
    cp "$1" "$work/chase.bmp"
    mv "$game/data/views" "$work/views"
    rm -rf "$game/data/shots"
    run_in_game 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=$step -- \
        "$here/with_display" ./quivra-race /race=custom "${words[@]}" /watch=custom
    mv "$work/views" "$game/data/views"
    changed=$(PYTHONPATH="$here/../../scripts" python3 - "$work/chase.bmp" "$game/data/shots/qvr_00000001.bmp" $probe <<'EOF'
import sys
import golden
(w, h, a), (_, _, b) = golden.read_bmp(sys.argv[1]), golden.read_bmp(sys.argv[2])
x, y = int(sys.argv[3]), int(sys.argv[4])
print(sum(1 for j in range(max(0, y - 16), min(h, y + 17)) for i in range(max(0, x - 16), min(w, x + 17))
          if any(abs(a[j][3 * i + c] - b[j][3 * i + c]) > 40 for c in range(3))))
EOF
)
    # Seen through the rear glass the cabin is dark, the road behind it grey.
    [ "$changed" -ge 363 ] ||
        fail "HA1 /watch=custom: the body does not show at the car's probe ($changed of 1089 pixels change without data/views)"
}

# The in-race display keeps to the centre text and the place over the
# scene: no map, order list or virtual lights over the probes, and the race
# description (the first five seconds) gone by the shot.
# The cockpit shows the rear mirror as the strip over the view.
write_cfg "Show Map 0" "Start Lights 0" "Screen Flags $((119296 & ~0x1000))" "Mirror Internal 2"
step=600
# Every view on Harbour Ring; one on Openfield, to keep the run short.
for track in HA1 OP1; do
    words=(/track=$track /laps=1 /drivers=2 /maxsteps=620)
    views=(fol heli cam driver custom)
    [ "$track" = HA1 ] || views=(driver)
    run_in_game 25 -- ./quivra-race /race=plain "${words[@]}"
    for view in "${views[@]}"; do
        rm -rf "$game/data/shots"
        run_in_game 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=$step -- \
            "$here/with_display" ./quivra-race /race=$view "${words[@]}" /watch=$view
        cmp -s "$game/data/results/plain.json" "$game/data/results/$view.json" ||
            fail "$track /watch=$view: the results differ from the headless run's"
        shot="$game/data/shots/qvr_00000001.bmp"
        [ -s "$shot" ] || fail "$track /watch=$view: no screenshot at step $step"
        python3 "$here/../../scripts/golden.py" write "$shot" "$images/watch_${track}_${view}_$step.png"
        # Openfield has no driving path to find the road by; the helicopter looks down.
        wanted=()
        [ "$view" = heli ] || wanted+=(sky)
        [ "$view" = custom ] || [ "$track" = OP1 ] || wanted+=(road grass barrier)
        # From the driver's seat the car's own bonnet and doors hide the road,
        # the verge and the barrier, and the sky shows tinted through the
        # glass: the cockpit's probes are tests/e2e/car_watch.sh's.
        if [ "$view" = driver ] && [ "$track" = HA1 ]; then
            problems=$(PYTHONPATH="$here/../../scripts" check_mirror_strip "$shot")
            [ -z "$problems" ] || fail "HA1 /watch=driver: $problems"
        fi
        if [ "$view" != driver ]; then
            chase=0
            [ "$view" != custom ] || chase=1
            problems=$(CHASE=$chase PYTHONPATH="$here/../../scripts" check_probes "$shot" "$track /watch=$view" "${wanted[@]}")
            [ -z "$problems" ] || fail "$problems"
        fi
        grep -q -x "preinit d3d" <(log_texts) || fail "$track /watch=$view: graphics never started"
        [ "$view" != custom ] || check_custom_body "$shot"
    done
done

# Harbour Ring's other weathers, 2 and 3 in the follow view.
for weather in 2 3; do
    words=(/track=HA1 /laps=1 /drivers=2 /maxsteps=620 /weather=$weather)
    rm -rf "$game/data/shots"
    run_in_game 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=$step -- \
        "$here/with_display" ./quivra-race /race=w$weather "${words[@]}" /watch=fol
    shot="$game/data/shots/qvr_00000001.bmp"
    [ -s "$shot" ] || fail "HA1 /weather=$weather: no screenshot at step $step"
    python3 "$here/../../scripts/golden.py" write "$shot" "$images/watch_HA1_fol_weather$weather.png"
    problems=$(TINTED=1 PYTHONPATH="$here/../../scripts" check_probes "$shot" "HA1 /weather=$weather" \
        sky road grass barrier)
    [ -z "$problems" ] || fail "$problems"
done

# Weather 4 (beyond Harbour Ring's three light schemes: the first) in the TV
# view, which cuts from one of the kit's trackside cameras to the next as the
# car drives past them: a race past the start lights.
rm -rf "$game/data/shots" "$game/deb.log"
run_in_game 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=1000,1500 -- \
    "$here/with_display" ./quivra-race /race=cut /track=HA1 /laps=1 /drivers=1 \
    /maxsteps=1550 /weather=4 /watch=cam
shot="$game/data/shots/qvr_00000002.bmp"
[ -s "$shot" ] || fail "HA1 /weather=4 /watch=cam: no screenshot at step 1500"
python3 "$here/../../scripts/golden.py" write "$shot" "$images/watch_HA1_cam_weather4.png"
problems=$(TINTED=1 PYTHONPATH="$here/../../scripts" check_probes "$shot" "HA1 /weather=4" sky road grass barrier)
[ -z "$problems" ] || fail "$problems"
cameras=$(log_texts | sed -n 's/^view camera \([0-9]*\) .*/\1/p' | sort -u | wc -l)
[ "$cameras" -ge 2 ] || fail "HA1 /watch=cam: no cut between trackside cameras: $(log_texts | grep 'view camera')"

# A word that is no view is refused like any bad value.
run_in_game 20 -- ./quivra-race /race=a /track=HA1 /laps=1 /watch=sideways
grep -q -F "Parameter" <<<"$output" || fail "/watch=sideways: no reason given: $output"
