#!/usr/bin/env bash
# The race tools never lose a result. quivra-race and ai_race_bench stopped
# by SIGINT or SIGTERM early, mid-setup or mid-race end with 24 and say so on
# stderr, write no results file and leave an earlier one of the same name as
# it was. A knowledge file the AI's reader refuses counts as a missing one:
# the test driver drives that car to the finish, and the runner names the
# file once. The runner's terminal and deb.log show driver names without
# text codes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$1/game/ai_race_bench" "$game/"
results="$game/data/results"

# The earlier results of the run's name, and the bench's.
(cd "$game" && timeout 300 ./quivra-race /race=kept /track=HA1 /laps=1 /drivers=2 >/dev/null 2>&1) ||
    fail "the first run failed"
cp "$results/kept.json" "$work/bench.json"
kept=$(md5sum <"$results/kept.json")

# interrupt <seconds> <signal> <program and words>...: the signal that many
# seconds after the program began its start-up (deb.log is its first file;
# a loaded machine may take longer than the first time to load the program
# at all); sets $status and $errors.
interrupt() {
    local after=$1 signal=$2
    shift 2
    rm -f "$game/deb.log"
    (cd "$game" && exec "$@" >"$work/out" 2>"$work/err") &
    local pid=$!
    for _ in $(seq 200); do [ -e "$game/deb.log" ] && break; sleep 0.05; done
    sleep "$after"
    kill -"$signal" $pid 2>/dev/null || true
    status=0
    wait $pid || status=$?
    errors=$(cat "$work/err")
}

long_race=(/track=HA1 /laps=20 /drivers=20)
for after in 0.1 1 5; do
    for signal in INT TERM; do
        what="quivra-race, SIG$signal after $after s"
        interrupt $after $signal ./quivra-race /race=kept "${long_race[@]}"
        [ "$status" -eq 24 ] || fail "$what: exit code $status: $(tail -n 3 "$work/out")"
        grep -q -x "race run interrupted : no results" <<<"$errors" || fail "$what: stderr: $errors"
        [ "$(md5sum <"$results/kept.json")" = "$kept" ] || fail "$what: the earlier results were replaced"
        interrupt $after $signal ./quivra-race /race=new "${long_race[@]}"
        [ "$status" -eq 24 ] && [ ! -e "$results/new.json" ] || fail "$what: exit code $status, or results written"

        what="ai_race_bench, SIG$signal after $after s"
        interrupt $after $signal ./ai_race_bench --cars 20 --laps 20 --results "$work/bench.json"
        [ "$status" -eq 24 ] || fail "$what: exit code $status: $(tail -n 3 "$work/out")"
        grep -q -x "race run interrupted : no results" <<<"$errors" || fail "$what: stderr: $errors"
        cmp -s "$work/bench.json" "$results/kept.json" || fail "$what: the earlier results were replaced"
        [ ! -e "$results/ai_race_bench.json" ] || fail "$what: results written"
    done
done

# Random bytes in place of the Ostra GT's knowledge of Harbour Ring 1.
head -c 4096 /dev/urandom >"$game/data/knw/HA1_OGT.knw"
status=0
(cd "$game" && timeout 300 ./quivra-race /race=damaged /track=HA1 /laps=1 /drivers=3 /cars=OGT+FGR /log=deb.log \
    >"$work/out" 2>"$work/err") || status=$?
[ "$status" -eq 0 ] || fail "a damaged knowledge file: exit code $status: $(cat "$work/err")"
grep -q '"end": "finished"' "$results/damaged.json" || fail "a damaged knowledge file: the race did not finish"
[ "$(cat "$work/err")" = "Knowledge file refused : data/knw/HA1_OGT.knw (the test driver drives)" ] ||
    fail "a damaged knowledge file was not named once: $(cat "$work/err")"
grep -q " won the race$" "$work/out" || fail "the runner's terminal: $(cat "$work/out")"
! grep -q -F '^' "$work/out" || fail "text codes on the runner's terminal: $(grep -F '^' "$work/out")"
! log_texts | grep -q -F '^' || fail "text codes in deb.log: $(log_texts | grep -F '^')"
