#!/usr/bin/env bash
# The track screen on the OpenGL device under Xvfb (Mesa's software
# renderer), Cobalt Park chosen on Infield Short: every configuration's path
# map, the chosen one highlighted, the weather and configuration lists and the
# seven tracks' pictures (the GL test
# GlInterface.TheTrackScreenDrawsEveryPathMapTheChosenOneHighlighted) match
# their golden, tests/goldens/track_maps.png. QV_UPDATE_GOLDENS=1
# (scripts/update-goldens) writes it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "track_maps: $*" >&2; exit 1; }

env LIBGL_ALWAYS_SOFTWARE=1 QV_TRACK_SCREEN_PICTURE="$work/track.bmp" "$here/with_display" \
    "$1/quivra_gl_tests" --gtest_brief=1 \
    --gtest_filter='GlInterface.TheTrackScreenDrawsEveryPathMapTheChosenOneHighlighted' \
    >"$work/out" 2>&1 || fail "the GL test failed: $(tail -20 "$work/out")"
[ -s "$work/track.bmp" ] || fail "no picture (a build without content?)"
match_golden "$work/track.bmp" track_maps || fail "the track screen differs from its golden"
