#!/usr/bin/env bash
# The content kit reads its arguments: --help prints the usage, an unknown
# option is refused (exit 2), and neither writes anything; the folder given is
# the data folder, whatever its name, and everything is written inside it and
# nothing beside it (nor in the folder it was started from), and a second run
# writes every file (the font, the tracks, the AI knowledge ...) byte for byte
# as the build's run did, and in the folders the program never writes to
# (engines, bodies, driver bodies, skins) no file besides.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
mkdir -p "$work/start" "$work/game" "$work/tmp"
export TMPDIR="$work/tmp"
kit() {
    (cd "$work/start" && "$build/quivra-datagen" "$@")
}

kit --help >"$work/usage" || fail "--help: exit code $?"
grep -q "^usage: quivra-datagen" "$work/usage" || fail "--help did not print the usage"
status=0
kit --bogus 2>"$work/errors" || status=$?
[ "$status" -eq 2 ] || fail "--bogus: exit code $status"
grep -q -F -- "--bogus" "$work/errors" || fail "--bogus was not named: $(cat "$work/errors")"
status=0
kit 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "no folder: exit code $status"
[ -z "$(ls -A "$work/start" "$work/game" "$work/tmp" | grep -v -e '^$' -e ':$')" ] || fail "a refused run wrote: $(ls -R "$work")"

kit "$work/game/out" >/dev/null || fail "writing into out: exit code $?"
[ "$(ls -A "$work/game")" = "out" ] || fail "written beside the data folder: $(ls -A "$work/game")"
[ -z "$(ls -A "$work/start")" ] || fail "written into the start folder: $(ls -A "$work/start")"
[ -z "$(ls -A "$work/tmp")" ] || fail "the working folder was left behind: $(ls -A "$work/tmp")"
[ -s "$work/game/out/abc/qvr.abc" ] || fail "the font is missing"
# The same files as the build's own set (whose folder the program adds to when it runs).
(cd "$work/game/out" && find . -type f) | while read -r file; do
    cmp -s "$work/game/out/$file" "$build/game/data/$file" || fail "$file differs from the build's"
done
for folder in engine veh hmn skins training; do
    diff -r -q "$build/game/data/$folder" "$work/game/out/$folder" >&2 || fail "$folder differs from the build's"
done
