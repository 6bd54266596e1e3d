#!/usr/bin/env bash
# A person's copy, a guest of a dedicated host, goes to the garage from the
# running race: the ESC menu's Shift+P takes the car to the pits, and
# Shift+P in it again (the driver keeps the race place) opens the garage
# over the race with its controls and the live game's buttons. OK sends the
# car change; the host's acceptance closes the garage and the race view is
# current again. While a race runs the race screen itself is named "garage"
# (its background picture), so the garage is told apart by its controls.
# Screenshots go to build/test-images/.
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
start_copy host "$work/host" /host=Quay Side /ip=127.0.0.1 /port=0 /dedicated=nogfx /track=HA1 /laps=3 /log=deb.log
port=$(host_port "$work/host") || fail "the host did not listen: $(copy_texts "$work/host" | tail -n 20)"

# The guest's peers keep time on the real clock, and so does it.
virtual_clock_ms=0
start_program /player=Wendy
wait_for_screen entry
wait_for_control exit
typed "/mp 127.0.0.1 $port"
until_true 90 eval 'log_texts | grep -q -x -e "Ready..." -e "join failed : .*"' ||
    fail "the join did not end: $(log_texts | tail -n 20)"
log_texts | grep -q -x "Ready..." || fail "the join failed: $(log_texts | grep "join" | tail -n 5)"
wait_for_screen setup
click_control "join race"
wait_for_control ready 30
click_control ready
until_true 60 in_game || fail "the race did not start: $(cat "$(controls_file)")"
# Past the start lights: the pits are for a race that runs.
started_ms=$(game_ms)
until_true 120 eval '[ "$(game_ms)" -ge $((started_ms + 16000)) ]' || fail "the game clock stood still"

# The ESC menu's Shift+P: "Pits" while the car races, then "Garage".
press Escape
wait_for_control Pits 30
press shift+p
until_true 60 eval '! control_query has "$(controls_file)" Pits' || fail "the ESC menu stayed open"
screenshot guest_garage_pits >/dev/null
# The driver keeps the race place without a car: the menu's Shift+P again.
press Escape
wait_for_text "SHIFT + P" 60
press shift+p
until_true 60 control_query find "$(controls_file)" spectate >/dev/null ||
    fail "the garage did not open: $(cat "$(controls_file)")"
screenshot guest_garage_opened >/dev/null
wait_for_control OK
wait_for_control spectate
screenshot guest_garage >/dev/null

click_control OK
until_true 90 eval '! control_query has "$(controls_file)" OK' ||
    fail "the garage stayed after OK: $(cat "$(controls_file)")"
control_query has "$(controls_file)" spectate && fail "the garage's buttons stayed"
in_game || fail "the race ended"
screenshot guest_garage_back >/dev/null
# The race view has the keys again: ESC opens the race's menu.
press Escape
wait_for_text Pits 60
exit 0
