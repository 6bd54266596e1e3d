#!/usr/bin/env bash
# Copies race together on loopback: a dedicated host with a game and an admin
# password, and windowless guests, each driven by the autopilot
# (QV_AUTOPILOT=1) and tracing its cars (QV_CAR_TRACE). Bob (game password)
# and Ann (admin password) join as the host listens, take VV8, add AI drivers
# (Bob one, Ann two) and start the three-lap race on the short infield, on the
# real clock. 30 s in, Bob's copy is ended (SIGTERM): his cars leave every
# copy. Cy, connected meanwhile, joins the race: refused while Ann, the admin, says the
# host takes no mid-race joins, on the track once she lets him. Cy simulates
# every remote car ("MP Speedup Opt 0"). Each copy's trace shows the others'
# cars moving where their owner has them, fed by car states taken from the
# host; the host, Ann and Cy log the same final results. The host and Ann
# save their multiplayer replays automatically at the end (Cy's temporary one
# is gone once he quits), an independent reader finds the same results in both,
# and both play back to them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
make_game_copy "$1" pic sound ogg # the autopilot reads the AI knowledge; nobody converts skins
trap 'stop_copies; rm -rf "$work"' EXIT
host_game=$game
for guest in Ann Bob Cy; do
    another_game_copy "$guest"
    mkdir -p "$work/$guest/data/script"
done
printf 'MP Speedup Opt 0\n' >>"$work/Cy/cfg.txt"

# Cars may be reset: Ann's cars, driven by one law on one line, often take
# the hairpin wheel to wheel, and now and then one leaves the track there.
# Without resets that car is out of the race (a racing incident, not the
# network's); with them it is put back and races on.
QV_CAR_TRACE="$work/host.trace" start_copy host "$host_game" /host=Loop Race /pass=league /admin=boss \
    /ip=127.0.0.1 /port=0 /dedicated=nogfx /track=CO3 /laps=3 /pps=6 /carsmax=8 /carsguest=3 /midrace=no /canreset=yes /autosave=2 \
    /log=deb.log
port=$(host_port "$host_game") || fail "the host did not listen"
[ -n "$port" ] && [ "$port" != 0 ] || fail "no port in the host's log"

# start_guest <name> <password>: a guest on the autopilot that joins the host from its script.
start_guest() {
    printf '/mp 127.0.0.1 %s\n' "$port" >"$work/$1/data/script/autoexec.qvr"
    local save=1
    [ "$1" = Ann ] && save=2
    QV_AUTOPILOT=1 QV_CAR_TRACE="$work/$1.trace" start_copy "$1" "$work/$1" /player=$1 /pass=$2 \
        /dedicated=nogfx /autosave=$save /log=deb.log
    copy_wait "$work/$1" "Ready..." || fail "$1 never got ready: $(copy_texts "$work/$1" | tail -n 20)"
    type_on "$1" "/car VV8"
}

# Bob, then Ann, take grid places, add their AI drivers and get ready: the
# race starts with their five cars.
start_guest Bob league
start_guest Ann boss
# The AI drivers are named: a guest picks a free name only among the drivers
# it has seen, so two guests (or one guest's two quick requests) may ask for
# one name.
for guest in Bob Ann; do type_on "$guest" "/join"; done
sleep 2
type_on Bob "/ai Tessa Vahlen"
type_on Ann "/ai Ned Corrow"
sleep 2
type_on Ann "/ai Ilse Fenward"
sleep 3 # the grid places reach the host before the ready marks
for guest in Bob Ann; do type_on "$guest" "/ready"; done
deadline=$((SECONDS + 60))
until grep -q '^pos ' "$work/host.trace" 2>/dev/null || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
grep -q '^pos ' "$work/host.trace" || fail "the race did not start: $(copy_texts "$host_game" | tail -n 20)"
five_cars() { awk '$1 == "pos" { n[$2]++ } END { for (s in n) if (n[s] == 5) found = 1; exit !found }' "$work/host.trace"; }
deadline=$((SECONDS + 20))
until five_cars || [ $SECONDS -ge $deadline ]; do sleep 0.5; done
five_cars || fail "the race did not start with five cars: $(grep '^pos' "$work/host.trace" | tail -n 5)"

race_started=$SECONDS

# Cy's copy connects to the running session meanwhile (his track loads, he
# is live from his first frame), to join the race later.
start_guest Cy league

# 30 s in, Bob's copy is ended: his cars leave the host and Ann.
[ $((SECONDS - race_started)) -ge 30 ] || sleep $((30 - (SECONDS - race_started)))
stop_copy Bob || fail "Bob ended with $?"
for folder in "$host_game" "$work/Ann"; do
    copy_wait "$folder" "Bob disconnected" 30 ||
        fail "$(basename "$folder") did not see Bob leave: $(copy_texts "$folder" | tail -n 20)"
done

# Cy joins the race: his car is refused while Ann says the host takes no
# mid-race joins; once she lets it, his car goes on the track.
type_on Ann "/midrace no"
deadline=$((SECONDS + 40))
until copy_texts "$work/Cy" | grep -q "No mid-race join on this host" || [ $SECONDS -ge $deadline ]; do
    type_on Cy "/join"
    sleep 1
done
copy_wait "$work/Cy" "No mid-race join on this host" 1 || fail "Cy's join was not refused"
type_on Ann "/midrace yes"
deadline=$((SECONDS + 40))
until grep -q '^pos .* 1$' "$work/Cy.trace" 2>/dev/null || [ $SECONDS -ge $deadline ]; do
    type_on Cy "/join"
    sleep 1
done
grep -q '^pos .* 1$' "$work/Cy.trace" || fail "Cy's car did not join the race: $(copy_texts "$work/Cy" | tail -n 20)"

# The race: three laps of 1.37 km, the results on every copy still in it.
for folder in "$host_game" "$work/Ann" "$work/Cy"; do
    copy_wait "$folder" "results : final" 240 || fail "$(basename "$folder") logged no results: $(copy_texts "$folder" | tail -n 20)"
done
results() { copy_texts "$1" | grep '^result : ' ; }
[ "$(results "$host_game" | wc -l)" -ge 1 ] || fail "the host logged no result rows"
for guest in Ann Cy; do
    [ "$(results "$work/$guest")" = "$(results "$host_game")" ] ||
        fail "$guest's results differ from the host's: $(results "$work/$guest") / $(results "$host_game")"
done
for folder in "$host_game" "$work/Ann" "$work/Bob" "$work/Cy"; do
    ! copy_texts "$folder" | grep -q -w -e OOS -e JOOS || fail "$(basename "$folder") saw a copy out of step"
done
for guest in Ann Cy; do
    copy_wait "$host_game" "sync : $guest in step at frame" 1 || fail "$guest passed no sync check"
done

# The traces: every car another machine drives moves on this one (half a
# kilometre at least, 200 m for Bob's 30 s; above 10 m/s, taking that
# machine's car states), and above 5 m/s it lies where its owner has it at
# the same race step (median within 0.5 m, 95 % within 2.5 m), never
# standing while its owner drives. Cy joined a running race: each car stands
# where his join put it until its first car state, so his first 2 s are left
# out. The metres a car state moved a car that meets others are printed for
# Ann and Cy (after Cy's first 2 s).
python3 - "$work" "$here" <<'EOF2' || fail "the traces: see above"
import sys, statistics
sys.path.insert(0, sys.argv[2])
from car_traces import CarTrace, percentile
work = sys.argv[1]
traces = {name: CarTrace(f'{work}/{name}.trace') for name in ('host', 'Ann', 'Bob', 'Cy')}
settled = {name: trace.first_step() + 200 if name == 'Cy' else 0 for name, trace in traces.items()}
owners = {player: name for name, trace in traces.items() for player in trace.own_cars()}
counts = {name: sum(1 for owner in owners.values() if owner == name) for name in ('Ann', 'Bob', 'Cy')}
if counts != {'Ann': 3, 'Bob': 2, 'Cy': 1} or len(owners) != 6:
    sys.exit(f'the guests own {owners}')
faults = []
for player, owner in owners.items():
    for viewer in ('host', 'Ann', 'Cy'):
        if viewer == owner or (owner == 'Bob' and viewer == 'Cy'):  # Cy came after Bob left
            continue
        moved, top = traces[viewer].moved(player)
        apart, standing = traces[viewer].apart_from(traces[owner], player, since=settled[viewer])
        median = statistics.median(apart) if apart else float('inf')
        p95 = percentile(apart, 0.95) if apart else float('inf')
        taken = traces[viewer].states[player]
        print(f'{owner} seen by {viewer}: moved {moved:.0f} m, top {top:.1f} m/s, {taken} states, '
              f'apart median {median:.2f} m, p95 {p95:.2f} m, standing {standing}')
        if moved < (200 if owner == 'Bob' else 500) or top < 10 or taken < 50 or median > 0.5 or p95 > 2.5 or standing:
            faults.append(f'{owner} seen by {viewer}')
for viewer in ('Ann', 'Cy'):
    trace = traces[viewer]
    corrections = [m for m, step in zip(trace.corrections, trace.correction_steps) if step >= settled[viewer]]
    print(f'corrections with contacts on {viewer}: {len(corrections)}, p95 {percentile(corrections, 0.95):.2f} m')
if faults:
    sys.exit('; '.join(faults))
EOF2

for name in Ann Cy host; do stop_copy "$name" || fail "$name ended with $?"; done

# The multiplayer replays: the race's automatic name on the host and on Ann,
# the same results in both; nothing left behind on Bob and Cy, who save by hand.
replay_rows() { # <game folder>: the reader's summary and result rows of its one saved replay
    local files=("$1"/data/mpr/CO3_race_3L_*R_*F.mpr)
    [ ${#files[@]} = 1 ] && [ -f "${files[0]}" ] || fail "$(basename "$1") saved no replay: $(ls "$1/data/mpr" 2>&1)"
    python3 "$here/mpr_file.py" "${files[0]}" || fail "$(basename "$1")'s replay: see above"
}
host_replay=$(replay_rows "$host_game")
ann_replay=$(replay_rows "$work/Ann")
echo "$host_replay"
grep -q '^track=CO3 .* joins=[0-9,]*4[0-9,]* .*stores=[1-9]' <<<"$host_replay" || fail "the host's replay: $host_replay"
[ "$(grep '^result ' <<<"$host_replay" | wc -l)" = "$(results "$host_game" | wc -l)" ] ||
    fail "the host's replay holds other results than its log: $host_replay"
# Ann's copy may end before the last car finishes: her rows are the host's first ones.
ann_results=$(grep '^result ' <<<"$ann_replay")
[ -n "$ann_results" ] && [ "$(grep '^result ' <<<"$host_replay" | head -n "$(wc -l <<<"$ann_results")")" = "$ann_results" ] ||
    fail "Ann's replay holds other results: $ann_replay"
grep -q 'positions=[1-9]' <<<"$ann_replay" || fail "Ann's replay holds no car states: $ann_replay"
for guest in Bob Cy; do
    [ ! -e "$work/$guest/data/mpr/temp_mpr.mpr" ] || fail "$guest's temporary replay was left behind"
done

# The host's and Ann's replays play back without graphics: the race the
# host's replay holds (places, laps, totals, best laps), the same end on
# every play of one file (seeks too), and the end line in deb.log.
cp "$1/game/quivra-race" "$host_game/"
cp "$work"/Ann/data/mpr/CO3_race_3L_*R_*F.mpr "$host_game/data/mpr/Ann.mpr"
host_file=$(basename "$(ls "$host_game"/data/mpr/CO3_race_3L_*R_*F.mpr)" .mpr)
play() { # <run name> <replay name>
    (cd "$host_game" && timeout 300 ./quivra-race /race="$1" /replay="$2.mpr" >"$work/$1.out" 2>&1) ||
        fail "the replay $2 failed: $(tail -n 5 "$work/$1.out")"
}
rm -f "$host_game/deb.log"
play first "$host_file"
grep -q "replay : end $host_file at step [0-9]* hash [0-9a-f]\{8\} in sync" "$host_game/deb.log" ||
    fail "no end line: $(grep 'replay :' "$host_game/deb.log" | tail -n 5)"
play second "$host_file"
play ann Ann
python3 - "$host_game/data/results" "$host_replay" "$ann_replay" <<'PY' || fail "the played replays: see above"
import json, sys
folder, host_rows, ann_rows = sys.argv[1], sys.argv[2], sys.argv[3]
def played(name):
    return json.load(open(f"{folder}/{name}.json"))
def rows(run):  # as the reader prints the replay's results
    return [f"result {r['place']} {r['name']} laps={r['laps']} total_ms={r['total'] * 10} best_ms={r['best_lap'] * 10}"
            for r in run["results"]]
first, second, ann = played("first"), played("second"), played("ann")
recorded = [line for line in host_rows.splitlines() if line.startswith("result ")]
ann_recorded = [line for line in ann_rows.splitlines() if line.startswith("result ")]
faults = []
for run in (first, second, ann):
    if run["end"] != "replay end" or run["in_sync"] is not True:
        faults.append(f"{run['replay']}: end {run['end']}, in sync {run['in_sync']}")
if rows(first) != recorded:
    faults.append(f"the host's replay played to {rows(first)}, recorded {recorded}")
if rows(ann)[:len(ann_recorded)] != ann_recorded:
    faults.append(f"Ann's replay played to {rows(ann)}, recorded {ann_recorded}")
if (first["race_steps"], first["final_hash"]) != (second["race_steps"], second["final_hash"]):
    faults.append(f"one file, two ends: {first['race_steps']} {first['final_hash']} / {second['race_steps']} {second['final_hash']}")
print(f"played: {first['race_steps']} steps, hash {first['final_hash']}; Ann's {ann['race_steps']} steps")
if faults:
    sys.exit("; ".join(faults))
PY

# Seeks forward and back land on their targets and end on the same hash.
rm -f "$host_game/deb.log"
(cd "$host_game" && timeout 300 ./quivra-race /race=sought /replay="$host_file.mpr" \
    /seeks=300:2000,2100:700,800:5000 >"$work/sought.out" 2>&1) || fail "the sought replay failed: $(tail -n 5 "$work/sought.out")"
landed=$(grep -o "replay : seek ended at step [0-9]*" "$host_game/deb.log" | awk '{print $NF}' | tr '\n' ' ')
[ "$landed" = "2000 700 5000 " ] || fail "the seeks landed at $landed"
ends() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(d['race_steps'], d['final_hash'])" "$host_game/data/results/$1.json"; }
[ "$(ends sought)" = "$(ends first)" ] || fail "the sought replay ended at $(ends sought), played at $(ends first)"

# Damaged copies end the replay cleanly (exit 24): one cut inside its
# records, one whose first store frame names a connection the race lacks.
python3 - "$host_game/data/mpr" "$host_file" <<'PY'
import struct, sys
folder, name = sys.argv[1], sys.argv[2]
data = bytearray(open(f"{folder}/{name}.mpr", "rb").read())
offset = 3920
while data[offset + 1] != 19:
    offset += 1 + data[offset]
offset += 1 + data[offset] + 4
while data[offset + 2] != 252:
    offset += 4 + (68 if data[offset + 2] == 254 else 2 + struct.unpack_from("<H", data, offset + 4)[0])
open(f"{folder}/cut.mpr", "wb").write(data[:len(data) * 2 // 3])
data[offset + 3] = 200
open(f"{folder}/stranger.mpr", "wb").write(data)
PY
for damaged in cut:unexpected stranger:corrupted; do
    rm -f "$host_game/deb.log"
    ! (cd "$host_game" && timeout 300 ./quivra-race /race=damaged /replay="${damaged%%:*}.mpr" >"$work/damaged.out" 2>&1) ||
        fail "the ${damaged%%:*} copy played to its end"
    grep -q "replay : ${damaged%%:*}.mpr ends at step [0-9]* (${damaged#*:}" "$host_game/deb.log" ||
        fail "the ${damaged%%:*} copy: $(grep 'replay' "$host_game/deb.log" | tail -n 3)"
done
