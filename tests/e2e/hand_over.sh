#!/usr/bin/env bash
# A second copy started with a replay file copies it into data/spr and hands
# it to the running copy, which answers from its main loop. A running host
# has its multiplayer menu over the entry screen and refuses the replay; a
# running copy on its entry screen takes it up (and its replay reader
# refuses this made-up file with the reason in its log), and plays a real
# one to its end, as the command "spr" does. The second copy ends with exit
# code 0 when the replay was taken, 23 and the reason when not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"

# The file manager names the replay by its absolute path, from elsewhere.
mkdir -p "$work/downloads"
printf 'QVRSPR\001\000 laps' >"$work/downloads/Hot Lap.spr"

pid=
trap '[ -z "$pid" ] || kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT

start_first_copy() { # <option>...
    rm -f "$game/deb.log"
    (cd "$game" && exec ./quivra "$@") &
    pid=$!
    wait_for_log "end of initialisation" || fail "the first copy ($*) did not start"
}

stop_first_copy() {
    kill -TERM $pid
    wait $pid || fail "the first copy did not end cleanly"
    pid=
}

hand_over() { # sets $status and $errors
    status=0
    errors=$(cd "$work/downloads" && timeout 20 "$game/quivra" "$work/downloads/Hot Lap.spr" 2>&1) || status=$?
}

start_first_copy /host=Test /ip=127.0.0.1 /port=0 /dedicated=invisible
hand_over
[ "$status" -eq 23 ] || fail "second copy beside a host: exit code $status: $errors"
grep -q -F "QVR is not in the entry screen" <<<"$errors" || fail "second copy beside a host showed: $errors"
cmp -s "$work/downloads/Hot Lap.spr" "$game/data/spr/Hot Lap.spr" || fail "the replay was not copied into data/spr"
stop_first_copy

# An ordinary start without a window sits on the entry screen once its intro
# is over, which takes a while on a busy machine.
start_first_copy /player=Tester /dedicated=invisible
for _ in $(seq 30); do
    hand_over
    grep -q -F "QVR is not in the entry screen" <<<"$errors" || break
    sleep 1
done
[ "$status" -eq 0 ] || fail "second copy: exit code $status: $errors"
[ -z "$errors" ] || fail "second copy showed: $errors"
taken=
for _ in $(seq 200); do
    taken=$(log_texts 2>/dev/null | grep '^replay : Hot Lap refused : ' || true)
    [ -n "$taken" ] && break
    sleep 0.1
done
[ -n "$taken" ] || fail "the running copy did not take the replay: $(log_texts)"

# A real replay handed over is played by the copy without a window, nothing
# drawn, to the recorded race's end, in sync; it plays again until the copy
# is ended, which ends cleanly in the middle of it.
cp "$1/game/quivra-race" "$game/"
status=0
(cd "$game" && timeout 120 ./quivra-race /race=short /track=HA1 /laps=1 /drivers=2 /maxsteps=300 /spr=short \
    >/dev/null 2>&1) || status=$?
[ "$status" -eq 25 ] || fail "the short race ended with $status"
steps=$(python3 -c "import json; print(json.load(open('$game/data/results/short.json'))['race_steps'])")
cp "$game/data/spr/short.spr" "$work/downloads/Short Race.spr"
status=0
errors=$(cd "$work/downloads" && timeout 20 "$game/quivra" "$work/downloads/Short Race.spr" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "handing over a real replay: exit code $status: $errors"
for _ in $(seq 300); do
    log_texts 2>/dev/null | grep -q "^replay : end Short Race at step $steps hash [0-9a-f]* in sync" && break
    sleep 0.1
done
log_texts | grep -q "^replay : end Short Race at step $steps hash [0-9a-f]* in sync" ||
    fail "the handed-over replay did not play to its end: $(log_texts | grep 'replay' | tail -3)"
stop_first_copy

# The command "spr <name>" (here from the autoexec script) plays one the same way.
write_autoexec "spr short"
start_first_copy /player=Tester /dedicated=invisible
for _ in $(seq 300); do
    log_texts 2>/dev/null | grep -q "^replay : end short at step $steps hash [0-9a-f]* in sync" && break
    sleep 0.1
done
log_texts | grep -q "^replay : end short at step $steps hash [0-9a-f]* in sync" ||
    fail "'spr short' did not play the replay: $(log_texts | grep 'replay' | tail -3)"
stop_first_copy
