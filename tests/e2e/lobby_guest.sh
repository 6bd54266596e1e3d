#!/usr/bin/env bash
# A guest's lobby as a person uses it: a host without a window on loopback,
# and a copy with a window that joins it from its script ("mp"). The
# multiplayer menu opens the lobby, titled with the host's name, listing both
# connections (the host "direct", the own row "local", neither with kick or
# ban) and saying "leave" where the host says "end host"; "join race" puts
# the driver on the grid, and its "ready" starts the race, the host having
# no driver of its own. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/net_copies.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; stop_copies; rm -rf "$work"' EXIT
another_game_copy host

start_copy host "$work/host" /host=LobbyHost /ip=127.0.0.1 /port=0 /dedicated=nogfx /log=deb.log
port=$(host_port "$work/host") || fail "the host did not listen: $(cat "$work/host.out")"
write_autoexec "/mp 127.0.0.1 $port"

start_program /player=Tester
wait_for_screen setup
wait_for_text LobbyHost 60
wait_for_text "Connections (2)"
control_query has "$(controls_file)" direct || fail "the host's row is not marked direct"
control_query has "$(controls_file)" local || fail "the own row is not marked local"
control_query has "$(controls_file)" kick && fail "kick offered on the host's or the own row"
wait_for_control leave
control_query has "$(controls_file)" "end host" && fail "a guest is offered to end the host"

click_control "join race"
wait_for_control ready 30
screenshot guest_lobby >/dev/null
click_control ready
until_true 60 in_game || fail "the race did not start: $(log_texts | tail -n 20)"
wait_frames 10
screenshot guest_race >/dev/null

stop_program
stop_copy host || fail "the host ended with $?"
exit 0
