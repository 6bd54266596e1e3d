#!/usr/bin/env bash
# A setup given on the command line that differs from the one of the same
# name in the data folder asks whether to overwrite it. Without a display the
# question is asked on the terminal: an answer typed there is taken; with no
# terminal (standard input a file or a pipe) nothing is read, the default
# "No" is taken and the line says so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"

mkdir -p "$work/downloads" "$game/data/setups"
printf 'KXSETT new setup' >"$work/downloads/fast.set"
reset_old_setup() {
    printf 'KXSETT old setup' >"$game/data/setups/fast.set"
}

# Runs the program on a pseudo-terminal, answers <answer> once the question
# is asked, and prints what the terminal showed; its exit code is the program's.
run_on_terminal() { # <answer>
    python3 - "$game/quivra" "$work/downloads/fast.set" "$1" <<'PY'
import os, pty, select, sys
program, setup, answer = sys.argv[1:4]
pid, terminal = pty.fork()
if pid == 0:
    os.execv(program, [program, setup])
shown = b""
answered = False
while True:
    ready, _, _ = select.select([terminal], [], [], 20)
    if not ready:
        os.kill(pid, 9)
        break
    try:
        data = os.read(terminal, 1024)
    except OSError:  # the program ended and closed the terminal
        break
    if not data:
        break
    shown += data
    if not answered and b"(yes/no)" in shown:
        os.write(terminal, answer.encode() + b"\n")
        answered = True
_, status = os.waitpid(pid, 0)
sys.stdout.write(shown.decode(errors="replace"))
sys.exit(os.waitstatus_to_exitcode(status))
PY
}

reset_old_setup
shown=$(run_on_terminal YES) || fail "answered yes: exit code $?: $shown"
grep -q -F "Overwrite the existing file? [No] (yes/no)" <<<"$shown" || fail "the question was not asked: $shown"
cmp -s "$work/downloads/fast.set" "$game/data/setups/fast.set" || fail "answered yes, the setup was not replaced"
grep -q -F "data/setups/fast.set" <<<"$shown" || fail "the copy was not shown: $shown"

reset_old_setup
shown=$(run_on_terminal maybe) || fail "answered maybe: exit code $?: $shown"
grep -q "\[No\] (yes/no) maybe.*No" <<<"$(tr -d '\r' <<<"$shown" | tr '\n' ' ')" || fail "the default was not said: $shown"
grep -q -F "old setup" "$game/data/setups/fast.set" || fail "answered maybe, the setup was replaced"

for input in /dev/null pipe; do
    reset_old_setup
    status=0
    if [ $input = pipe ]; then
        errors=$(cd "$work/downloads" && echo yes | timeout 20 "$game/quivra" "$work/downloads/fast.set" 2>&1) ||
            status=$?
    else
        errors=$(cd "$work/downloads" && timeout 20 "$game/quivra" "$work/downloads/fast.set" 2>&1 </dev/null) ||
            status=$?
    fi
    [ "$status" -eq 0 ] || fail "no terminal ($input): exit code $status: $errors"
    grep -q -x -F "A different file with the same name already exists: Overwrite the existing file? [No] No: no terminal to answer on" \
        <<<"$errors" || fail "no terminal ($input): the default taken was not shown: $errors"
    grep -q -F "old setup" "$game/data/setups/fast.set" || fail "no terminal ($input): the setup was replaced"
done
