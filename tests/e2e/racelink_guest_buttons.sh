#!/usr/bin/env bash
# A program on a dedicated host puts a button up on every connection: a
# person's copy that joined the host shows it in its lobby where its box
# says, and the person's click on it comes back to the program from the
# guest's connection. Screenshot: build/test-images/racelink_guest_button.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/net_copies.bash"
run_in_display "$@"
make_game_copy "$1"
client_pid=
trap 'end_program; [ -z "$client_pid" ] || kill "$client_pid" 2>/dev/null || true; stop_copies; rm -rf "$work"' EXIT
write_cfg "Game IP 127.0.0.1" "Game Port 0" "Conn To Master 0"

another_game_copy host
start_copy host "$work/host" /host=Quay Side /ip=127.0.0.1 /port=0 /dedicated=nogfx /track=HA1 /racelink=0 /log=deb.log
port=$(host_port "$work/host") || fail "the host did not listen: $(copy_texts "$work/host" | tail -n 20)"
copy_wait "$work/host" "racelink : listening on 127.0.0.1:" 30 || fail "RaceLink did not listen on the host"
link_port=$(copy_texts "$work/host" | sed -n 's/^racelink : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' | head -n 1)

# The join waits on the real clock on both sides.
virtual_clock_ms=0
start_program /player=Wendy
wait_for_screen entry
wait_for_control exit
typed "/mp 127.0.0.1 $port"
wait_for_text "Connected to Quay Side" 90
wait_for_screen setup

python3 "$here/racelink_client.py" relay "$link_port" >"$work/client.out" 2>&1 &
client_pid=$!
until_true 30 control_query find "$(controls_file)" "host button" >/dev/null ||
    fail "no button on the guest: $(cat "$work/client.out") $(copy_texts "$work/host" | grep -i racelink)"
# Left 20, top 40, 60 x 20 of 200: x 102..410, y 154..230 of the 1024 x 768 window.
box_is "host button" 102 154 410 230 || fail "the button's box is $(control_query rect "$(controls_file)" "host button")"
screenshot racelink_guest_button >/dev/null

click_control "host button"
until_true 30 grep -q "^clicked [1-9][0-9]* 1$" "$work/client.out" ||
    fail "the guest's click did not reach the program: $(cat "$work/client.out")"
wait "$client_pid" || fail "the client's checks failed: $(cat "$work/client.out")"
client_pid=
stop_program
echo "racelink guest buttons: ok"
