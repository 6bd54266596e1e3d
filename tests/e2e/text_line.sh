#!/usr/bin/env bash
# A line of text drawn on the OpenGL device under Xvfb (Mesa's software
# renderer): colour codes, accented letters, a Cyrillic and a Greek word
# (the GL test GlText.ColourCodesAccentsCyrillicAndGreekDrawTheGoldenLine)
# match their golden, tests/goldens/text_line.png. QV_UPDATE_GOLDENS=1
# (scripts/update-goldens) writes it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "text_line: $*" >&2; exit 1; }

env LIBGL_ALWAYS_SOFTWARE=1 QV_TEXT_LINE_PICTURE="$work/line.bmp" "$here/with_display" \
    "$1/quivra_gl_tests" --gtest_brief=1 --gtest_filter='GlText.ColourCodesAccentsCyrillicAndGreekDrawTheGoldenLine' \
    >"$work/out" 2>&1 || fail "the GL test failed: $(tail -20 "$work/out")"
[ -s "$work/line.bmp" ] || fail "no picture (a build without content?)"
match_golden "$work/line.bmp" text_line || fail "the text line differs from its golden"
