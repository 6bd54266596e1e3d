#!/usr/bin/env bash
# quivra-render-probe draws every car body from each side under one Xvfb
# (Mesa's software renderer): each picture is a 256 x 256 24-bit BMP with the
# body on the (255, 0, 255) background; the front and rear silhouettes are
# mirror-symmetric, the left one is the mirror of the right one, --mesh
# (the bodies' meshes through the mesh passes) covers the batch's
# silhouette, and each side covers what the tests' own turntable
# (tools/datagen/model_turntable.h) covers. Two bodies' front pictures match their goldens
# (QV_UPDATE_GOLDENS=1 writes them). Unknown codes and views end with a
# message and a non-zero code.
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
env LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/probe.sh" "$game" >"$work/out" 2>&1 ||
    fail "a probe failed: $(cat "$work/out")"
python3 "$here/render_probe_check.py" "$game/shots" || fail "pictures"
# The same bodies drawn by the tests' own turntable cover the same pixels.
QV_PROBE_GAME="$game" "$1/quivra_tests" --gtest_brief=1 --gtest_filter='RenderProbePictures.*' >"$work/out" 2>&1 ||
    fail "the turntable disagrees: $(grep -v '^Vertex shader' "$work/out" | head -40)"

for golden_code in OGT TAM; do
    match_golden "$game/shots/$golden_code-front.bmp" "render_probe_${golden_code}_front" ||
        fail "$golden_code's front differs from its golden"
done

# Wrong arguments: a message and a non-zero code, no picture.
for args in "model XYZ front $work/x.bmp" "model OGT below $work/x.bmp" "mesh OGT front $work/x.bmp"; do
    status=0
    (cd "$game" && ./quivra-render-probe $args) >"$work/out" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "'$args' succeeded"
    grep -q "quivra-render-probe:" "$work/out" || fail "'$args' said nothing"
    [ ! -e "$work/x.bmp" ] || fail "'$args' wrote a picture"
done
