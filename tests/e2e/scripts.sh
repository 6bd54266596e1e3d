#!/usr/bin/env bash
# Scripts as the program runs them: the entry screen's autoexec on a host
# without a window, with every kind of line, nested and refused scripts, a
# function-key text that presses its own key, a started program and the exit
# (which the script's later lines still follow, as no command stops a script).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"

mkdir -p "$game/data/script"
cat >"$game/data/script/autoexec.qvr" <<'EOF'
// every kind of line
log run.log
echo hello from autoexec
  /ff 250
ctrlf 1 /ctrl F1
ctrl F1
run deeper
wait touch made by wait
nosuchcommand
run long
exit
echo after exit
EOF
printf 'echo deeper\r\n/run ../autoexec\r\n' >"$game/data/script/deeper.qvr"
printf 'echo %096d\necho never\n' 0 >"$game/data/script/long.qvr"

cd "$game"
status=0
timeout 60 ./quivra /host=Test /ip=127.0.0.1 /port=0 /dedicated=invisible >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "exit code $status"
[ -f "made by wait" ] || fail "the waited program did not run"
grep -qx 'FF Strength 200.00' cfg.txt || fail "ff was not clamped into cfg.txt"

expected='hello from autoexec
Too many scripts
deeper
deeper : line 2 - Parameter is not valid
autoexec : line 9 - Unknown command
long : line 1 is too long
after exit'
# The named log's lines after its version banner, up to the shutdown.
actual=$(cut -c17- run.log | sed -n '2,/^shutting down$/p' | sed '$d')
[ "$actual" = "$expected" ] || fail "run.log holds:
$actual"
