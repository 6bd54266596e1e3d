#!/usr/bin/env bash
# The race runner hosts a race on loopback: /lan=0 opens the host's sockets
# on a port the system picks, /guests=1 holds the race setup until a
# windowless spectator has joined by its /mp line, then two AI drivers race a
# lap of the short infield on the real clock. The spectator logs the host's
# final results and ends once the host has left; /mpr= saved the host's
# recording, which the runner plays back to the same results.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
make_game_copy "$1" pic sound ogg # the AI drivers read their knowledge; nobody converts skins
trap 'stop_copies; rm -rf "$work"' EXIT
cp "$1/game/quivra-race" "$game/"
another_game_copy Spec
mkdir -p "$work/Spec/data/script"

(cd "$game" && exec timeout 400 ./quivra-race /race=lan /track=CO3 /laps=1 /drivers=2 /cars=VV8 /lan=0 /guests=1 \
    /mpr=lan_night >"$work/runner.out" 2>&1) &
copy_pids[runner]=$!
port=$(host_port "$game") || fail "the runner did not host: $(tail -n 5 "$work/runner.out")"

printf '/mp 127.0.0.1 %s\n' "$port" >"$work/Spec/data/script/autoexec.qvr"
start_copy Spec "$work/Spec" /player=Spec /dedicated=nogfx /log=deb.log
copy_wait "$work/Spec" "Ready..." || fail "Spec did not join: $(copy_texts "$work/Spec" | tail -n 20)"

# The race starts only now, and ends with its results on both copies.
status=0
wait_copy runner || status=$?
[ "$status" -eq 0 ] || fail "the runner ended with $status: $(tail -n 5 "$work/runner.out")"
status=0
wait_copy Spec || status=$?
[ "$status" -eq 0 ] || fail "Spec ended with $status once the host left: $(copy_texts "$work/Spec" | tail -n 5)"
results() { copy_texts "$1" | grep '^result : '; }
[ "$(results "$game" | wc -l)" = 2 ] || fail "the runner logged the results $(results "$game")"
[ "$(results "$work/Spec")" = "$(results "$game")" ] ||
    fail "Spec's results differ: $(results "$work/Spec") / $(results "$game")"

# The saved recording plays back to the race's results.
[ -f "$game/data/mpr/lan_night.mpr" ] || fail "no data/mpr/lan_night.mpr: $(ls "$game/data/mpr")"
(cd "$game" && timeout 300 ./quivra-race /race=played /replay=lan_night.mpr >"$work/played.out" 2>&1) ||
    fail "the replay failed: $(tail -n 5 "$work/played.out")"
python3 - "$game/data/results" <<'PY' || fail "the played replay: see above"
import json, sys
folder = sys.argv[1]
live, played = (json.load(open(f"{folder}/{name}.json")) for name in ("lan", "played"))
rows = lambda run: [(r["place"], r["name"], r["laps"], r["total"]) for r in run["results"]]
faults = []
if live["end"] != "finished" or live["ms_per_pass"] != 0 or len(live["results"]) != 2:
    faults.append(f"the hosted race: end {live['end']}, {live['ms_per_pass']} ms a pass, {len(live['results'])} results")
if played["end"] != "replay end" or rows(played) != rows(live):
    faults.append(f"played to {rows(played)} ({played['end']}), raced {rows(live)}")
print(f"hosted: {rows(live)}")
if faults:
    sys.exit("; ".join(faults))
PY
