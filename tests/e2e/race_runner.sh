#!/usr/bin/env bash
# The race runner: four AI drivers in two car models race two laps of
# Harbour Ring to the finish; two processes write the same results, whose
# totals, best laps and order hold together; a small step cap ends with 25;
# words out of range end with 20, and the program refuses the runner's words.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"

race() { # <expected exit code> <words>...
    local expected=$1 status=0
    shift
    output=$(cd "$game" && timeout 600 ./quivra-race "$@" 2>&1) || status=$?
    [ "$status" -eq "$expected" ] || fail "$*: exit code $status, not $expected: $output"
}

# Refused command lines, and the runner's words in the program.
for words in "/race=a /track=HA1 /laps=2 /drivers=21|Out of bounds : drivers" \
    "/race=a /track=HA1 /laps=0|Out of bounds : laps" \
    "/race=a /track=HA1 /laps=2 /seed=70000|Out of bounds : seed" \
    "/race=a /track=HA1 /hours=1|Out of bounds : hours" \
    "/race=../a /track=HA1 /laps=2|Parameter 1 is invalid"; do
    # shellcheck disable=SC2086 # the words are split on purpose
    race 20 ${words%|*}
    grep -q -F "${words#*|}" <<<"$output" || fail "${words%|*}: no reason given: $output"
done
[ ! -e "$game/data/results" ] || fail "a refused command line wrote results"
status=0
output=$(cd "$game" && timeout 20 ./quivra /race=a /laps=2 2>&1) || status=$?
[ "$status" -eq 20 ] || fail "quivra took the runner's words: exit code $status"
grep -q -F "Parameter 1 is invalid" <<<"$output" || fail "quivra: $output"

# The settings files and learnt paths as a run of the program left them
# (a replay check without a replay: it ends with its result).
(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra /duve=none >/dev/null 2>&1) || true
grep -q '^Map Name ' "$game/cfg.txt" || fail "the program wrote no cfg.txt"
snapshot() { (cd "$game" && find cfg.txt data/knw -type f -exec md5sum {} + | sort) }
before=$(snapshot)

words=(/track=HA1 /laps=2 /drivers=4 /cars=OGT+FGR)
race 0 /race=first "${words[@]}"
grep -q -E '^race-run: steps=[0-9]+ cars=4 car_steps=[0-9]+ wall_s=[0-9.]+ cpu_s=[0-9.]+ steps_per_s=[0-9.]+ car_s_per_cpu_s=[0-9.]+$' \
    <<<"$output" || fail "no race-run line: $output"
race 0 /race=second "${words[@]}"
cmp "$game/data/results/first.json" "$game/data/results/second.json" ||
    fail "two processes wrote different results"
[ "$(snapshot)" = "$before" ] || fail "the run changed cfg.txt or data/knw"

python3 - "$game/data/results/first.json" <<'PY' || fail "the results do not hold together"
import json, sys
run = json.load(open(sys.argv[1]))
assert run["end"] == "finished", run["end"]
assert (run["track"], run["laps"], run["drivers"], run["seed"]) == ("HA1", 2, 4, 1), run
results = run["results"]
assert len(results) == 4 and not run["unfinished"], run
assert sorted(r["car"] for r in results) == ["FGR", "FGR", "OGT", "OGT"], results
for place, r in enumerate(results, 1):
    assert r["place"] == place and r["final"], r
    # A car lapped by the winner finishes at its next crossing, a lap short.
    assert len(r["lap_times"]) == r["laps"] and 1 <= r["laps"] <= 2, r
    assert r["total"] == sum(r["lap_times"]) + 100 * r["penalty_seconds"], r
    assert r["best_lap"] == min(r["lap_times"]), r
assert results[0]["laps"] == 2, results[0]
order = [(r["disqualified"], -r["laps"], r["total"]) for r in results]
assert order == sorted(order), order
PY

# A small step cap ends the race early, its results written. A JPG skin
# without its DDS is converted before the race ("Local Skins DDS " 1).
cp "$game/data/skins/MHA_DEFAULT.jpg" "$game/data/skins/MHA_COPY.jpg"
race 25 /race=capped "${words[@]}" /maxsteps=1500
grep -q -F '"end": "step cap"' "$game/data/results/capped.json" || fail "capped: $(cat "$game/data/results/capped.json")"
python3 "$here/../../scripts/check-dds.py" --side 1024x1024 "$game/data/skins_dds/MHA_COPY.dds" >/dev/null ||
    fail "the runner did not convert the new skin"
