#!/usr/bin/env bash
# A second copy started with a replay file hands it to the running copy and
# ends with exit code 0; the running copy answers from its main loop.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"

(cd "$game" && exec ./quivra /host=Test /dedicated=invisible) &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
wait_for_log "end of initialisation" || fail "the first copy did not start"

# The file manager names the replay by its absolute path, from elsewhere.
mkdir -p "$work/downloads"
printf 'QVRSPR\001\000 laps' >"$work/downloads/Hot Lap.spr"
status=0
errors=$(cd "$work/downloads" && timeout 20 "$game/quivra" "$work/downloads/Hot Lap.spr" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "second copy: exit code $status: $errors"
[ -z "$errors" ] || fail "second copy showed: $errors"
cmp -s "$work/downloads/Hot Lap.spr" "$game/data/spr/Hot Lap.spr" || fail "the replay was not copied into data/spr"

kill -TERM $pid
wait $pid || fail "the first copy did not end cleanly"
