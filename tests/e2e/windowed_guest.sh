#!/usr/bin/env bash
# A person's copy joins a host: the window's chat line takes "/mp <address>
# <port>" of a dedicated host without a window. The guest has not loaded the
# host's track, so it loads it with its window, a stage a frame, while its
# alive requests keep the host waiting; then it joins ("Connected to" the
# host's name) and the host says it connected. The lobby opens with both
# connections; a windowless guest on the autopilot joins too; "join race" and
# "ready" clicked start the race, the screen shows the other guest's car, and
# the windowed guest drives on the held throttle: the host's and the other
# guest's traces show its car moving; Shift+A lists the three connections
# over the race. A pit instruction edited on the guest changes the setup the
# host's pit stop fits.
# The copy ends cleanly and the host sees it leave. Screenshots go to
# build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/net_copies.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; stop_copies; rm -rf "$work"' EXIT
write_cfg "Game IP 127.0.0.1" "Game Port 0" "Conn To Master 0"

another_game_copy host
QV_CAR_TRACE="$work/host.trace" start_copy host "$work/host" /host=Quay Side /ip=127.0.0.1 /port=0 /dedicated=nogfx /track=HA1 /laps=3 /log=deb.log
port=$(host_port "$work/host") || fail "the host did not listen: $(copy_texts "$work/host" | tail -n 20)"

# The guest's peers keep time on the real clock, and so does it: the join's
# waits on both sides are in the same milliseconds.
virtual_clock_ms=0
export QV_CAR_TRACE="$work/guest.trace"
start_program /player=Wendy
unset QV_CAR_TRACE
wait_for_screen entry
wait_for_control exit
typed "/mp 127.0.0.1 $port"
until_true 90 eval 'log_texts | grep -q -x -e "Ready..." -e "join failed : .*"' ||
    fail "the join did not end: $(log_texts | tail -n 20)"
log_texts | grep -q -x "Ready..." || fail "the join failed: $(log_texts | grep "join" | tail -n 5)"
wait_for_text "Connected to Quay Side" 30
copy_wait "$work/host" "Wendy connected" 20 || fail "the host did not take Wendy: $(copy_texts "$work/host" | tail -n 20)"

# The lobby: titled with the host's name, both connections listed, no kick
# or ban for a guest the host does not let vote, and "leave" for the way out.
wait_for_screen setup
wait_for_text "Quay Side"
wait_for_text "Connections (2)" 30
wait_for_text Wendy
wait_for_control leave
control_query has "$(controls_file)" kick && fail "a guest without rights is offered kick"
screenshot windowed_guest >/dev/null

# Ann, a windowless guest on the autopilot, and Wendy take places on the
# grid and say they are ready: the host has no driver of its own, so the race
# starts with their two cars.
another_game_copy Ann
mkdir -p "$work/Ann/data/script"
printf '/mp 127.0.0.1 %s\n' "$port" >"$work/Ann/data/script/autoexec.qvr"
QV_AUTOPILOT=1 QV_CAR_TRACE="$work/Ann.trace" start_copy Ann "$work/Ann" /player=Ann /dedicated=nogfx /log=deb.log
copy_wait "$work/Ann" "Ready..." || fail "Ann did not join: $(copy_texts "$work/Ann" | tail -n 20)"
wait_for_text "Connections (3)" 30
type_on Ann "/car VV8"
click_control "join race"
wait_for_control ready 30
for _ in $(seq 20); do # refused while another join settles: typed again
    type_on Ann "/join"
    until_true 3 grep -q "Start grid (2/" "$(controls_file)" && break
done
grep -q "Start grid (2/" "$(controls_file)" || fail "Ann's driver is not on the grid: $(grep -a "grid" "$(controls_file)")"
sleep 2 # Ann's own copy has her grid place a moment after Wendy's shows it
type_on Ann "/ready"
click_control ready
until_true 60 in_game || fail "the race did not start: $(cat "$(controls_file)")"
until_true 60 grep -q '^pos ' "$work/host.trace" || fail "the host's race did not start: $(copy_texts "$work/host" | tail -n 20)"
screenshot windowed_guest_race >/dev/null

# Once Ann's autopilot drives off at the green light, Wendy shifts into first
# (S) and holds the throttle (the left button, the pointer centred). The
# host's and Ann's traces see her car cover ground, fed by her car states.
wendy=$(awk '$1 == "pos" && $8 == 1 { print $3; exit }' "$work/guest.trace")
ann=$(awk '$1 == "pos" && $8 == 1 { print $3; exit }' "$work/Ann.trace")
[ -n "$wendy" ] && [ -n "$ann" ] || fail "no own car traced: Wendy '$wendy', Ann '$ann'"
moving() { # <trace> <player id> <metres>: true once the trace has the car that far along
    python3 - "$here" "$@" <<'EOF2'
import sys
sys.path.insert(0, sys.argv[1])
from car_traces import CarTrace
moved, top = CarTrace(sys.argv[2]).moved(sys.argv[3])
sys.exit(0 if moved >= float(sys.argv[4]) and top > 5 else 1)
EOF2
}
until_true 90 moving "$work/guest.trace" "$ann" 20 || fail "Ann's car does not move on Wendy's copy"
xdotool keydown s
next_frames
xdotool keyup s
centre_x=$(($(head -1 "$(controls_file)" | cut -f4) / 2)) centre_y=$(($(head -1 "$(controls_file)" | cut -f5) / 2))
xdotool mousemove --window "$window" $centre_x $centre_y mousedown 1
for trace in guest host Ann; do
    until_true 60 moving "$work/$trace.trace" "$wendy" 40 || fail "Wendy's car does not move on the $trace's copy"
done
screenshot windowed_guest_driving >/dev/null
xdotool mouseup 1

# Tab views Ann's car, V twice shows it from behind (cockpit, custom, follow):
# the remote car on Wendy's screen. Tab and F1 give Wendy her own cockpit back.
viewed() { awk -F'\t' 'NR > 1 && $1 == "viewed" { print $7; exit }' "$(controls_file)"; }
press Tab
until_true 20 eval '[ "$(viewed)" = Ann ]' || fail "Tab viewed '$(viewed)', not Ann's car"
press v v
screenshot windowed_guest_remote_car >/dev/null
press Tab F1
until_true 20 eval '[ "$(viewed)" = Wendy ]' || fail "Tab viewed '$(viewed)', not Wendy's car"

# Shift+A: the connections page over the race. Under its title a row per
# connection, the host's first, then the drivers by name. The host lets
# guests vote, so "kick" (a vote) shows on Ann's row alone: never on the
# host's or the own.
press shift+a
wait_for_text "Connections (3)"
list_rows() { # the texts in the list's name column, top to bottom
    awk -F'\t' 'NR > 1 && $7 == "Connections (3)" { x = $2 } NR > 1 && x != "" && $2 == x && $7 != "Connections (3)" { print $3 "\t" $7 }' \
        "$(controls_file)" | sort -n | cut -f2 | tr '\n' '|'
}
until_true 20 eval '[[ "$(list_rows)" == *"|Ann|Wendy|" ]]' || fail "the connections page's rows: $(list_rows)"
[ "$(list_rows | tr -cd '|' | wc -c)" = 3 ] || fail "the connections page's rows: $(list_rows)"
kick_rows=$(awk -F'\t' 'NR > 1 && $7 == "kick" { print $3 }' "$(controls_file)")
ann_row=$(awk -F'\t' -v x="$(control_query rect "$(controls_file)" "Connections (3)" | cut -d' ' -f1)" \
    'NR > 1 && $2 == x && $7 == "Ann" { print $3; exit }' "$(controls_file)")
[ -n "$ann_row" ] && [ "$kick_rows" = "$ann_row" ] || fail "kick on the rows at '$kick_rows', Ann's row at '$ann_row'"
screenshot windowed_guest_connections >/dev/null
press shift+a

# Pit Instructions (F12): a pressure stepped on the guest reaches the host,
# whose pit stop fits the same setup as the guest's (the traces' checksums
# of Wendy's requested setup).
last_setup() { # <trace>: the last traced setup checksum of Wendy's car
    sed -n "s/^setup [0-9]* $wendy \([0-9a-f]*\)\$/\1/p" "$1" | tail -n 1
}
until_true 30 eval '[ -n "$(last_setup "$work/host.trace")" ] && [ -n "$(last_setup "$work/guest.trace")" ]' ||
    fail "no setup traced"
before=$(last_setup "$work/host.trace")
[ "$(last_setup "$work/guest.trace")" = "$before" ] || fail "the copies began with different setups"
press F12
wait_frames 5
press Down Down Down Down Down Down Right # row 6, the front left pressure
until_true 30 eval '[ "$(last_setup "$work/host.trace")" != "$before" ]' ||
    fail "the host's pit setup did not change: $(grep '^setup' "$work/host.trace")"
until_true 30 eval '[ "$(last_setup "$work/guest.trace")" = "$(last_setup "$work/host.trace")" ]' ||
    fail "the copies' pit setups differ: host $(last_setup "$work/host.trace"), guest $(last_setup "$work/guest.trace")"
screenshot windowed_guest_pit >/dev/null

stop_copy Ann || fail "Ann ended with $?"
stop_program
copy_wait "$work/host" "Wendy^8 disconnected" 20 || copy_wait "$work/host" "Wendy disconnected" 1 ||
    fail "the host did not see Wendy leave: $(copy_texts "$work/host" | tail -n 20)"
exit 0
