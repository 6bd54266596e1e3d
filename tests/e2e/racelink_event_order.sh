#!/usr/bin/env bash
# A RaceLink program on a dedicated host and one on its guest watch one race:
# a one-lap race of the guest on the autopilot. Both report the race's events
# (the start, the new player, its splits and lap, its finish and result) in
# the same order with the same player ids and times.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
make_game_copy "$1" pic sound ogg # the autopilot reads the AI knowledge; nobody converts skins
client_pids=()
trap 'for pid in "${client_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; stop_copies; rm -rf "$work"' EXIT
host_game=$game
another_game_copy Ann
mkdir -p "$work/Ann/data/script"

# racelink_port <game folder>: the port its RaceLink listens on.
racelink_port() {
    copy_wait "$1" "racelink : listening on 127.0.0.1:" 30 || return 1
    copy_texts "$1" | sed -n 's/^racelink : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' | head -n 1
}
# watch <name> <game folder>: a program that prints the copy's race events to $work/<name>.events.
watch() {
    local link_port
    link_port=$(racelink_port "$2") || fail "RaceLink did not listen on $1: $(copy_texts "$2" | tail -n 20)"
    python3 "$here/racelink_client.py" events "$link_port" 300 >"$work/$1.events" 2>&1 &
    client_pids+=($!)
    until grep -qx listening "$work/$1.events"; do
        kill -0 "${client_pids[-1]}" 2>/dev/null || fail "the program on $1 ended: $(cat "$work/$1.events")"
        sleep 0.1
    done
}

QV_CAR_TRACE="$work/host.trace" start_copy host "$host_game" /host=Loop Race /ip=127.0.0.1 /port=0 \
    /dedicated=nogfx /track=CO3 /laps=1 /racelink=0 /log=deb.log
port=$(host_port "$host_game") || fail "the host did not listen"
watch host "$host_game"

printf '/mp 127.0.0.1 %s\n' "$port" >"$work/Ann/data/script/autoexec.qvr"
QV_AUTOPILOT=1 start_copy Ann "$work/Ann" /player=Ann /dedicated=nogfx /racelink=0 /log=deb.log
copy_wait "$work/Ann" "Ready..." || fail "Ann never got ready: $(copy_texts "$work/Ann" | tail -n 20)"
watch Ann "$work/Ann"
type_on Ann "/car VV8"
type_on Ann "/join"
sleep 3 # the grid place reaches the host before the ready mark
type_on Ann "/ready"

for folder in "$host_game" "$work/Ann"; do
    copy_wait "$folder" "results : final" 300 || fail "$(basename "$folder") logged no results: $(copy_texts "$folder" | tail -n 20)"
done
for pid in "${client_pids[@]}"; do wait "$pid" || fail "a program's checks failed: $(cat "$work"/*.events)"; done
client_pids=()
events() { grep '^event ' "$work/$1.events"; }
for kind in 17 21 24 34 35; do
    events host | grep -q "^event $kind " || fail "the host's program saw no event $kind: $(cat "$work/host.events")"
done
[ "$(events Ann)" = "$(events host)" ] ||
    fail "the events differ: $(diff <(events host) <(events Ann) || true)"
echo "racelink event order: ok ($(events host | wc -l) events)"
