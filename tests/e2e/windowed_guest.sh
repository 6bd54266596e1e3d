#!/usr/bin/env bash
# A person's copy joins a host: the window's chat line takes "/mp <address>
# <port>" of a dedicated host without a window. The guest has not loaded the
# host's track, so it loads it with its window, a stage a frame, while its
# alive requests keep the host waiting; then it joins ("Connected to" the
# host's name) and the host says it connected. The copy ends cleanly and the
# host sees it leave. A screenshot goes to build/test-images/.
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
start_copy host "$work/host" /host=Quay Side /ip=127.0.0.1 /port=0 /dedicated=nogfx /track=HA1 /log=deb.log
port=$(host_port "$work/host") || fail "the host did not listen: $(copy_texts "$work/host" | tail -n 20)"

# The guest's peers keep time on the real clock, and so does it: the join's
# waits on both sides are in the same milliseconds.
virtual_clock_ms=0
start_program /player=Wendy
wait_for_screen entry
wait_for_control exit
typed "/mp 127.0.0.1 $port"
until_true 90 eval 'log_texts | grep -q -x -e "Ready..." -e "join failed : .*"' ||
    fail "the join did not end: $(log_texts | tail -n 20)"
log_texts | grep -q -x "Ready..." || fail "the join failed: $(log_texts | grep "join" | tail -n 5)"
wait_for_text "Connected to Quay Side" 30
copy_wait "$work/host" "Wendy connected" 20 || fail "the host did not take Wendy: $(copy_texts "$work/host" | tail -n 20)"
screenshot windowed_guest >/dev/null

stop_program
copy_wait "$work/host" "Wendy^8 disconnected" 20 || copy_wait "$work/host" "Wendy disconnected" 1 ||
    fail "the host did not see Wendy leave: $(copy_texts "$work/host" | tail -n 20)"
exit 0
