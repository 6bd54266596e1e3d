#!/usr/bin/env bash
# Six cars on screen: quivra-race watches a race of six different bodies on
# Harbour Ring under its own Xvfb in the follow, helicopter, TV and cockpit
# views. Where deb.log's "view probe" lines say the picture shows the viewed
# car (its middle, inside the body) the screenshot holds neither the sky nor
# the road's colour, and in the cockpit the steering wheel's hub stands apart
# from the road too, while the sky shows through the windscreen's glass. The
# same frame with "Shadow Mode " 0 differs only where the cars' shadows fall:
# every pixel that differs (beyond the rounding of the shadow passes) is
# lighter without shadows and lies in a car's shadow area ("view shadow area"
# lines), and some do outside the cockpit. Every watched run writes the same
# results file, byte for byte, as the headless run. The pictures are kept in
# build/test-images (cars_<view>.png, cars_<view>_no_shadows.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1" ogg
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"

# Half-second passes (50 race steps each, so the screenshot's step ends one):
# the checks look at that one frame, and the frames before it are most of a
# watched run's time.
run() { # <env>... -- <words>...; the step cap ends the run (exit code 25)
    local status=0 envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    output=$(cd "$game" && env QV_VIRTUAL_CLOCK_MS=500 QV_NO_MESSAGE_BOXES=1 QV_AUDIO=null "${envs[@]}" \
        timeout 600 "$@" 2>&1) || status=$?
    [ "$status" -eq 25 ] || fail "$*: exit code $status, not 25: $output"
}

# Prints what is wrong with the probes of <bmp>: <view> <names the view must show>...
check_probes() {
    python3 - "$game/deb.log" "$@" <<'EOF'
import re, sys
import golden
log, bmp, view, wanted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
w, h, rows = golden.read_bmp(bmp)
probes = {}
for line in open(log):
    m = re.search(r'view probe (\S+) (\d+) (\d+)$', line.strip())
    if m: probes[m.group(1)] = (int(m.group(2)), int(m.group(3)))
pixel = lambda name: tuple(rows[probes[name][1]][3 * probes[name][0]:3 * probes[name][0] + 3])
def sky(p): return p[2] >= 200 and p[2] - p[0] >= 35
# Seen through the glass the sky is tinted, but still light and blue.
def sky_through_glass(p): return p[2] >= 140 and p[2] - p[0] >= 35
def apart(p, q): return sum(abs(a - b) for a, b in zip(p, q)) > 60
for name in wanted:
    if name not in probes:
        print(f'{view}: no {name} in the picture')
        continue
    p = pixel(name)
    if name == 'sky':
        if not sky_through_glass(p): print(f'{view}: no sky through the glass at {probes[name]}: {p}')
        continue
    if sky(p): print(f'{view}: the sky at the {name} ({probes[name]}): {p}')
    if 'road' in probes and not apart(p, pixel('road')):
        print(f'{view}: the {name} at {probes[name]} is the road\'s colour {p}')
EOF
}

# Prints what is wrong with <shot.bmp> against <shot without shadows.bmp>:
# <view> <the fewest pixels the shadows must darken>.
check_shadows() {
    python3 - "$game/deb.log" "$@" <<'EOF'
import re, sys
import golden
log, shot, plain, view, fewest = sys.argv[1:]
areas, everywhere = [], False
for line in open(log):
    m = re.search(r'view shadow area (all|(\d+) (\d+) (\d+) (\d+))$', line.strip())
    if m and m.group(1) == 'all': everywhere = True
    elif m: areas.append(tuple(int(g) for g in m.groups()[1:]))
w, h, shaded = golden.read_bmp(shot)
_, _, lit = golden.read_bmp(plain)
ROUNDING = 2  # two passes round where one did
darker = 0
for y in range(h):
    for x in range(w):
        p, q = shaded[y][3 * x:3 * x + 3], lit[y][3 * x:3 * x + 3]
        if all(abs(a - b) <= ROUNDING for a, b in zip(p, q)): continue
        if any(b < a - ROUNDING for a, b in zip(p, q)):
            print(f'{view}: pixel ({x}, {y}) is darker without shadows: {tuple(q)} against {tuple(p)}')
            sys.exit()
        if not everywhere and not any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in areas):
            print(f'{view}: pixel ({x}, {y}) differs away from the cars: {tuple(q)} against {tuple(p)}')
            sys.exit()
        darker += 1
if darker < int(fewest): print(f'{view}: only {darker} pixels are darker with shadows')
EOF
}

words=(/track=HA1 /laps=1 /drivers=6 /cars=MHA+TA2+AF6+DUB+FGT+VV8 /maxsteps=320)
run -- ./quivra-race /race=plain "${words[@]}"
for view in fol heli cam driver; do
    rm -rf "$game/data/shots" "$game/deb.log"
    run LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=300 -- \
        "$here/with_display" ./quivra-race /race=$view "${words[@]}" /watch=$view
    cmp -s "$game/data/results/plain.json" "$game/data/results/$view.json" ||
        fail "/watch=$view: the results differ from the headless run's"
    shot="$game/data/shots/qvr_00000001.bmp"
    [ -s "$shot" ] || fail "/watch=$view: no screenshot"
    python3 "$here/../../scripts/golden.py" write "$shot" "$images/cars_$view.png"
    wanted=(car)
    [ "$view" != driver ] || wanted=(steering sky)
    problems=$(PYTHONPATH="$here/../../scripts" check_probes "$shot" "/watch=$view" "${wanted[@]}")
    [ -z "$problems" ] || fail "$problems"

    # The same frame without shadows ("Shadow Mode " 0; the other runs keep the default 2).
    mv "$shot" "$work/shadows.bmp"
    write_cfg "Shadow Mode 0"
    run LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=300 -- \
        "$here/with_display" ./quivra-race /race=$view "${words[@]}" /watch=$view
    write_cfg
    cmp -s "$game/data/results/plain.json" "$game/data/results/$view.json" ||
        fail "/watch=$view without shadows: the results differ from the headless run's"
    [ -s "$shot" ] || fail "/watch=$view without shadows: no screenshot"
    python3 "$here/../../scripts/golden.py" write "$shot" "$images/cars_${view}_no_shadows.png"
    # From the cockpit the car's own body hides most of the ground: no count is asked.
    fewest=50
    [ "$view" != driver ] || fewest=0
    problems=$(PYTHONPATH="$here/../../scripts" check_shadows "$work/shadows.bmp" "$shot" "/watch=$view" $fewest)
    [ -z "$problems" ] || fail "$problems"
done
