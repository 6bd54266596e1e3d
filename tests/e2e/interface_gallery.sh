#!/usr/bin/env bash
# Every kind of interface control and the row adders drawn on the OpenGL
# device under Xvfb (Mesa's software renderer), plain and boxed, with and
# without a dialog over them (the GL test
# GlInterface.EveryKindPlainAndBoxedWithAndWithoutADialog), match their
# golden, tests/goldens/interface_gallery.png; the in-race display's results
# table of 30 rows with the start's centred text
# (GlInterface.ThirtyResultsRowsAndTheCentredStartText) matches
# tests/goldens/results_table.png. QV_UPDATE_GOLDENS=1
# (scripts/update-goldens) writes them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "interface_gallery: $*" >&2; exit 1; }

env LIBGL_ALWAYS_SOFTWARE=1 QV_INTERFACE_GALLERY_PICTURE="$work/gallery.bmp" "$here/with_display" \
    "$1/quivra_gl_tests" --gtest_brief=1 --gtest_filter='GlInterface.EveryKindPlainAndBoxedWithAndWithoutADialog' \
    >"$work/out" 2>&1 || fail "the GL test failed: $(tail -20 "$work/out")"
[ -s "$work/gallery.bmp" ] || fail "no picture (a build without content?)"
match_golden "$work/gallery.bmp" interface_gallery || fail "the gallery differs from its golden"

env LIBGL_ALWAYS_SOFTWARE=1 QV_RESULTS_TABLE_PICTURE="$work/results.bmp" "$here/with_display" \
    "$1/quivra_gl_tests" --gtest_brief=1 --gtest_filter='GlInterface.ThirtyResultsRowsAndTheCentredStartText' \
    >"$work/out" 2>&1 || fail "the results table's GL test failed: $(tail -20 "$work/out")"
[ -s "$work/results.bmp" ] || fail "no results table picture (a build without content?)"
match_golden "$work/results.bmp" results_table || fail "the results table differs from its golden"
