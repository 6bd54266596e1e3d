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

# interrupt <when> <signal> <program and words>...: the signal at that point of
# the run, read from deb.log (its first file): start-up (0.1 s after the log
# began), setup (the program's initialisation ended, the track loads) or race
# (the runner logged the race's start); sets $status and $errors.
interrupt() {
    local when=$1 signal=$2 line=
    shift 2
    case "$when" in
    setup) line="end of initialisation" ;;
    race) line="race run : race started" ;;
    esac
    rm -f "$game/deb.log"
    (cd "$game" && exec "$@" >"$work/out" 2>"$work/err") &
    local pid=$!
    for _ in $(seq 1200); do
        if [ -z "$line" ]; then [ -e "$game/deb.log" ] && break
        else grep -q -F "$line" "$game/deb.log" 2>/dev/null && break; fi
        sleep 0.05
    done
    [ -n "$line" ] || sleep 0.1
    grep -q -F "${line:-QVR}" "$game/deb.log" || fail "$*: no '${line:-QVR}' in deb.log within 60 s"
    kill -"$signal" $pid 2>/dev/null || true
    status=0
    wait $pid || status=$?
    errors=$(cat "$work/err")
}

long_race=(/track=HA1 /laps=20 /drivers=20)
for when in start-up setup race; do
    for signal in INT TERM; do
        what="quivra-race, SIG$signal at $when"
        interrupt $when $signal ./quivra-race /race=kept "${long_race[@]}"
        [ "$status" -eq 24 ] || fail "$what: exit code $status: $(tail -n 3 "$work/out")"
        grep -q -x "race run interrupted : no results" <<<"$errors" || fail "$what: stderr: $errors"
        [ "$(md5sum <"$results/kept.json")" = "$kept" ] || fail "$what: the earlier results were replaced"
        interrupt $when $signal ./quivra-race /race=new "${long_race[@]}"
        [ "$status" -eq 24 ] && [ ! -e "$results/new.json" ] || fail "$what: exit code $status, or results written"

        what="ai_race_bench, SIG$signal at $when"
        interrupt $when $signal ./ai_race_bench --cars 20 --laps 20 --results "$work/bench.json"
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
