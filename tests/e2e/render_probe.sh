#!/usr/bin/env bash
# quivra-render-probe draws every car body from each side under one Xvfb
# (Mesa's software renderer): each picture is a 256 x 256 24-bit BMP with the
# body on the (255, 0, 255) background; the front and rear silhouettes are
# mirror-symmetric, the left one is the mirror of the right one, --mesh
# (the bodies' meshes through the mesh passes) covers the batch's
# silhouette, and each side covers what the tests' own turntable
# (tools/datagen/model_turntable.h) covers. Two bodies' front pictures match their goldens
# (QV_UPDATE_GOLDENS=1 writes them). Unknown codes and views end with a
# message and a non-zero code. Every car's dashboard is drawn as its clocks
# target holds it (quivra-render-probe dash).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-render-probe" "$game/"
fail() { echo "render_probe: $*" >&2; exit 1; }

cat >"$work/probe.sh" <<'SH'
set -e
cd "$1"
for code in $(cat codes); do
    for side in front rear left right top; do
        ./quivra-render-probe model "$code" "$side" "shots/$code-$side.bmp"
    done
    ./quivra-render-probe model "$code" front "shots/$code-front-mesh.bmp" --mesh
done
SH
python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from render_probe_check import CODES; print(" ".join(CODES))' \
    "$here" >"$game/codes"
mkdir -p "$game/shots"
env LIBGL_ALWAYS_SOFTWARE=1 "$here/with_display" sh "$work/probe.sh" "$game" >"$work/out" 2>&1 ||
    fail "a probe failed: $(cat "$work/out")"
python3 "$here/render_probe_check.py" "$game/shots" || fail "pictures"
# The same bodies drawn by the tests' own turntable cover the same pixels.
QV_PROBE_GAME="$game" "$1/quivra_tests" --gtest_brief=1 --gtest_filter='RenderProbePictures.*' >"$work/out" 2>&1 ||
    fail "the turntable disagrees: $(grep -v '^Vertex shader' "$work/out" | head -40)"

for golden_code in OGT TAM; do
    match_golden "$game/shots/$golden_code-front.bmp" "render_probe_${golden_code}_front" ||
        fail "$golden_code's front differs from its golden"
done

# Each car's dashboard as its clocks target holds it: every picture has a
# face (at least a few colours), and the upper half, which the car's clock
# face shows, is not empty. The pictures are kept in build/test-images.
cat >"$work/dash.sh" <<'SH'
set -e
cd "$1"
for code in MHA MHR TA2 TAT TA6 ORO DUB CRF OCO DUR DU4 TCU OGT FGT FGR AF6 AF8 AF2 TFO VV8; do
    ./quivra-render-probe dash "$code" "shots/dash-$code.bmp"
done
SH
env LIBGL_ALWAYS_SOFTWARE=1 "$here/with_display" sh "$work/dash.sh" "$game" >"$work/out" 2>&1 ||
    fail "a dashboard probe failed: $(cat "$work/out")"
mkdir -p "$1/test-images"
python3 - "$game/shots" "$1/test-images" "$here/../../scripts" <<'PY' || fail "dashboards"
import os, sys
sys.path.insert(0, sys.argv[3])
import golden
bad = []
for name in sorted(os.listdir(sys.argv[1])):
    if not name.startswith('dash-'): continue
    w, h, rows = golden.read_bmp(os.path.join(sys.argv[1], name))
    upper = set()
    for row in rows[:h // 2]:
        upper.update(row[i:i + 3] for i in range(0, len(row), 3))
    if len(upper) < 4: bad.append(f'{name}: {len(upper)} colours in the upper half')
    golden.write_png(os.path.join(sys.argv[2], name[:-4] + '.png'), w, h, rows)
if bad: sys.exit('\n'.join(bad))
PY

# The whole car object: a single-seater's links show from above and go with
# --no-links; a closed car has none to take away; the buggy's driver goes
# with --no-driver; the hatch's doors show their paint from the side; full
# lock either way and the force display change the formula car's picture;
# passengers show through the hatch's side windows, men and women apart.
# The formula car and the buggy from above at full lock either way and
# straight, and from the left, match their goldens. Pictures in
# build/test-images.
cat >"$work/car.sh" <<'SH'
set -e
cd "$1"
for code in AF6 DUB MHA VV8; do
    ./quivra-render-probe car "$code" top "shots/car-$code-top.bmp"
    ./quivra-render-probe car "$code" top "shots/car-$code-top-nolinks.bmp" --no-links
done
./quivra-render-probe car AF6 left "shots/car-AF6-left.bmp"
./quivra-render-probe car DUB left "shots/car-DUB-left.bmp"
./quivra-render-probe car DUB left "shots/car-DUB-left-nodriver.bmp" --no-driver
./quivra-render-probe car MHA left "shots/car-MHA-left.bmp" --no-driver
./quivra-render-probe car AF6 top "shots/car-AF6-top-orbit.bmp" --helmet=ORBIT
./quivra-render-probe car AF6 top "shots/car-AF6-top-unknown.bmp" --helmet=NOSUCH
./quivra-render-probe car AF6 top "shots/car-AF6-top-left.bmp" --steer=1
./quivra-render-probe car AF6 top "shots/car-AF6-top-right.bmp" --steer=-1
./quivra-render-probe car AF6 top "shots/car-AF6-top-force.bmp" --force
./quivra-render-probe car DUB top "shots/car-DUB-top-left.bmp" --steer=1
./quivra-render-probe car DUB top "shots/car-DUB-top-right.bmp" --steer=-1
./quivra-render-probe car MHA left "shots/car-MHA-left-driver.bmp"
./quivra-render-probe car MHA left "shots/car-MHA-left-passengers.bmp" --passengers=85
./quivra-render-probe car MHA left "shots/car-MHA-left-women.bmp" --passengers=170
SH
env LIBGL_ALWAYS_SOFTWARE=1 "$here/with_display" sh "$work/car.sh" "$game" >"$work/out" 2>&1 ||
    fail "a car probe failed: $(cat "$work/out")"
python3 - "$game/shots" "$1/test-images" "$here/../../scripts" <<'PY' || fail "car pictures"
import os, sys
sys.path.insert(0, sys.argv[3])
import golden
def picture(name):
    return golden.read_bmp(os.path.join(sys.argv[1], name))
bad = []
for code, has_links in (('AF6', True), ('DUB', True), ('MHA', False), ('VV8', True)):
    w, h, shown = picture(f'car-{code}-top.bmp')
    _, _, bare = picture(f'car-{code}-top-nolinks.bmp')
    changed = sum(a != b for row_a, row_b in zip(shown, bare) for a, b in zip(row_a, row_b))
    if has_links and changed < 100: bad.append(f'{code}: the links change {changed} bytes')
    if not has_links and changed: bad.append(f'{code}: --no-links changed {changed} bytes')
    golden.write_png(os.path.join(sys.argv[2], f'car-{code}-top.png'), w, h, shown)
# The closed hatch's near doors show its red paint, not the linings and
# seats behind them (a body drawn inside out shows those).
_, _, hatch = picture('car-MHA-left.bmp')
door = [hatch[y][3 * x:3 * x + 3] for y in range(130, 150) for x in range(110, 140)]
red, green, blue = (sum(p[i] for p in door) / len(door) for i in range(3))
if not (red > 100 and red > 2 * max(green, blue)):
    bad.append(f'MHA: the doors show ({red:.0f}, {green:.0f}, {blue:.0f}), not the red paint')
for name in ('car-AF6-left', 'car-DUB-left', 'car-MHA-left'):
    w, h, rows = picture(name + '.bmp')
    golden.write_png(os.path.join(sys.argv[2], name + '.png'), w, h, rows)
# The driver sits in the open buggy, above its sides.
_, _, seated = picture('car-DUB-left.bmp')
_, _, empty = picture('car-DUB-left-nodriver.bmp')
changed = sum(a != b for row_a, row_b in zip(seated, empty) for a, b in zip(row_a, row_b))
if changed < 300: bad.append(f'DUB: the driver changes {changed} bytes')
# The driver wears the helmet skin asked for; an unknown one is the built-in skin.
_, _, default = picture('car-AF6-top.bmp')
w, h, orbit = picture('car-AF6-top-orbit.bmp')
_, _, unknown = picture('car-AF6-top-unknown.bmp')
changed = sum(a != b for row_a, row_b in zip(default, orbit) for a, b in zip(row_a, row_b))
# A helmet inside out shows its dark lining: the skins then differ only at its rim.
if changed < 200: bad.append(f'AF6: the ORBIT helmet changes {changed} bytes')
if unknown != default: bad.append('AF6: an unknown helmet skin is not the built-in one')
golden.write_png(os.path.join(sys.argv[2], 'car-AF6-top-orbit.png'), w, h, orbit)
# Full lock either way turns the front wheels, the track rods and the
# driver's hands away from the straight picture, each its own way; the force
# display adds its arrows.
def differ(a, b): return sum(x != y for row_a, row_b in zip(a, b) for x, y in zip(row_a, row_b))
for name in ('car-AF6-top-left', 'car-AF6-top-right', 'car-AF6-top-force'):
    w, h, rows = picture(name + '.bmp')
    golden.write_png(os.path.join(sys.argv[2], name + '.png'), w, h, rows)
_, _, left = picture('car-AF6-top-left.bmp')
_, _, right = picture('car-AF6-top-right.bmp')
_, _, force = picture('car-AF6-top-force.bmp')
for name, a, b in (('left lock against straight', left, default), ('right lock against straight', right, default),
                   ('left lock against right lock', left, right), ('the force display', force, default)):
    if differ(a, b) < 100: bad.append(f'AF6: {name} changes {differ(a, b)} bytes')
# Passengers in every place of the hatch, men (fields 1) or women (fields
# 2), seen through the side windows behind and beside the driver.
_, _, alone = picture('car-MHA-left-driver.bmp')
for name in ('car-MHA-left-passengers', 'car-MHA-left-women'):
    w, h, rows = picture(name + '.bmp')
    golden.write_png(os.path.join(sys.argv[2], name + '.png'), w, h, rows)
    if differ(rows, alone) < 300: bad.append(f'MHA: {name} changes {differ(rows, alone)} bytes')
_, _, men = picture('car-MHA-left-passengers.bmp')
_, _, women = picture('car-MHA-left-women.bmp')
if differ(men, women) < 100: bad.append(f'MHA: men and women passengers differ by {differ(men, women)} bytes')
if bad: sys.exit('\n'.join(bad))
PY
for name in AF6-top AF6-top-left AF6-top-right AF6-left DUB-top DUB-top-left DUB-top-right DUB-left; do
    match_golden "$game/shots/car-$name.bmp" "render_probe_car_$name" || fail "car $name differs from its golden"
done

# Wrong arguments: a message and a non-zero code, no picture.
for args in "model XYZ front $work/x.bmp" "model OGT below $work/x.bmp" "mesh OGT front $work/x.bmp" \
    "dash XYZ $work/x.bmp" "dash OGT" "car XYZ top $work/x.bmp" "car AF6 top $work/x.bmp --steer=2" \
    "car AF6 top $work/x.bmp --wheels" "car MHA top $work/x.bmp --passengers=256"; do
    status=0
    (cd "$game" && ./quivra-render-probe $args) >"$work/out" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "'$args' succeeded"
    grep -q "quivra-render-probe:" "$work/out" || fail "'$args' said nothing"
    [ ! -e "$work/x.bmp" ] || fail "'$args' wrote a picture"
done
