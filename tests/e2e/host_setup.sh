#!/usr/bin/env bash
# Starting a host as a person does: Multiplayer -> "Start new host" opens the
# host setup; a host name and a password typed into their fields (the
# password shown as bullets), GO with no name first refused with its reason;
# then GO opens the host's sockets (deb.log names the address and port), the
# setup closes back to the multiplayer menu, which offers no second host but
# the host's options, and they the ban editor.
# cfg.txt keeps the name and never the password in the clear, and neither
# does deb.log. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
write_cfg "Game IP 127.0.0.1" "Game Port 0" "Conn To Master 0"

# click_field <kind> <n>: a click on the n-th text field of a kind (8 text, 9 hidden).
click_field() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(awk -F'\t' -v k="$1" -v n="$2" 'NR > 1 && $1 == k && ++seen == n { print $2, $3, $4, $5; exit }' "$(controls_file)")
    [ -n "$x0" ] || fail "no field of kind $1"
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
    next_frames
}

start_program /player=Tester
wait_for_screen entry
click_control Multiplayer
click_control "Start new host"
wait_for_text "Start New Host"
wait_for_text "Number of cars to upload 9"

click_control GO
wait_for_text "Host name must not be empty"
click_control OK

click_field 8 1
type_text "Harbour Nights"
press Return
wait_for_text "Harbour Nights"
click_field 9 1
type_text "hunter2"
press Return
wait_for_text "*******"
control_query has "$(controls_file)" "hunter2" && fail "the password is shown"
screenshot host_setup >/dev/null

click_control GO
until_true 20 eval 'log_texts | grep -q "^host : listening on 127.0.0.1:[1-9]"' || fail "the host did not listen: $(log_texts)"
wait_for_control back
control_query has "$(controls_file)" "Start new host" && fail "a running host offers another"

# The running host's options: the session's rows, the ban editor over them.
click_control options
wait_for_text "Not connected to master"
wait_for_text "No bans"
screenshot host_options >/dev/null
click_control "edit bans"
wait_for_text "Ban Editor"
wait_for_control "add ban"
click_control back
wait_for_text "No bans"

stop_program
grep -q -x "Game Name Harbour Nights" "$game/cfg.txt" || fail "the host name was not kept"
grep -q "hunter2" "$game/cfg.txt" && fail "cfg.txt holds the password in the clear"
grep -q "hunter2" "$game/deb.log" && fail "deb.log holds the password"
exit 0
