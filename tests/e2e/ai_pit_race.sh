#!/usr/bin/env bash
# AI drivers with a required pit stop: eight of the fastest catalogue cars
# race two laps of Harbour Ring through the race runner. Every car finishes,
# makes its stop once, keeps to the pit lane's limit and is not disqualified;
# two processes write the same results. The same race through ai_race_bench,
# stepped on after the results: every car parks in its garage.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game="$work/game"
# Only what the race needs: the cars are built in, the track and knowledge are files.
mkdir -p "$game/data"
cp "$1/game/quivra-race" "$1/game/ai_race_bench" "$game/"
for folder in "$1"/game/data/*; do
    case $(basename "$folder") in
        results | shots) ;;
        knw) mkdir -p "$game/data/knw" && cp "$folder"/HA1* "$game/data/knw/" ;;
        *) cp -r "$folder" "$game/data/" ;;
    esac
done
mkdir -p "$work/run"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"

words=(/track=HA1 /laps=2 /drivers=8 /cars=VV8+AF2+AF6+AF8+FGR+FGT+OGT+TFO /mustpit=yes)
for run in first second; do
    status=0
    output=$(cd "$game" && timeout 600 ./quivra-race /race=$run "${words[@]}" 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "$run: exit code $status: $output"
done
cmp "$game/data/results/first.json" "$game/data/results/second.json" ||
    fail "two processes wrote different results"

python3 - "$game/data/results/first.json" <<'PY' || fail "the results do not hold together"
import json, sys
run = json.load(open(sys.argv[1]))
assert run["end"] == "finished", run["end"]
results = run["results"]
assert len(results) == 8 and not run["unfinished"], run["unfinished"]
assert len({r["car"] for r in results}) == 8, [r["car"] for r in results]
for r in results:
    assert r["final"] and not r["disqualified"], r
    assert r["pit_stops"] == 1 and not r["penalties"], r
PY

bench=$(cd "$game" && timeout 600 ./ai_race_bench --car VV8+AF2+AF6+AF8+FGR+FGT+OGT+TFO --cars 8 --laps 2 --park) ||
    fail "ai_race_bench: $bench"
for line in "cars: 8" "finished: 8" "cars that pitted: 8" "disabled: 0" "parked in their garages: 8"; do
    grep -qx "$line" <<<"$bench" || fail "ai_race_bench: no '$line' in: $bench"
done
