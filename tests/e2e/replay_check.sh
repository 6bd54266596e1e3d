#!/usr/bin/env bash
# The replay check start mode runs without graphics: it loads the driver
# bodies, reaches the main loop and shuts down cleanly, ending with one of the
# replay check's exit codes; ended before its result (here by the autoexec
# script's /exit) it ends with 27, never 0.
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

# A script that leaves before the check has its result interrupts it.
write_autoexec /exit
rm -f "$game/deb.log"
status=0
(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra "/duve=Race One") || status=$?
[ "$status" -eq 27 ] || fail "interrupted replay check: exit code $status"
log_texts | grep -q -x "replay check interrupted" || fail "the interruption was not logged"
[ "$(tail -n 1 <<<"$(step_lines)")" = "EXIT" ] || fail "interrupted replay check: shutdown did not finish"
