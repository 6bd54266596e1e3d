#!/usr/bin/env bash
# The replay check start mode runs without graphics: it loads the driver
# bodies, reaches the main loop and shuts down cleanly, ending with one of the
# replay check's exit codes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"

status=0
(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra /duve=HotLap) || status=$?
[ "$status" -ge 1 ] && [ "$status" -le 13 ] || fail "exit code $status is no replay check result"
steps=$(step_lines)
grep -q -x "human system" <<<"$steps" || fail "the driver bodies were not loaded"
grep -q -x "end of initialisation" <<<"$steps" || fail "start-up did not finish"
[ "$(tail -n 1 <<<"$steps")" = "EXIT" ] || fail "shutdown did not finish: $steps"
for step in "preinit d3d" "helmet" "controllers" "init sound" "save calibrations"; do
    grep -q -x "$step" <<<"$steps" && fail "a step that needs graphics ran: $step"
done
[ -s "$game/cfg.txt" ] || fail "cfg.txt not written"
