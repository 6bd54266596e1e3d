#!/usr/bin/env bash
# Starting a host as a person does: Multiplayer -> "Start new host" opens the
# host setup; a host name and a password typed into their fields (the
# password shown as bullets), GO with no name first refused with its reason;
# then GO opens the host's sockets (deb.log names the address and port) and
# the lobby opens, titled with the host's name, the host's driver on the
# grid ready to go. A windowless guest joins with
# the password and shows in the lobby's connections; the host kicks it with
# the mouse (a question first) and the guest's copy says so and ends with 28. The
# host's row opens the host options, they the ban editor, where a ban added
# by name keeps the guest out until it is deleted; "end host" asks, ends the
# session and leaves the multiplayer menu, which offers a new host.
# cfg.txt keeps the name and never the password in the clear, and neither
# does deb.log. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/net_copies.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; stop_copies; rm -rf "$work"' EXIT
write_cfg "Game IP 127.0.0.1" "Game Port 0" "Conn To Master 0"

# click_field <kind> <n>: a click on the n-th text field of a kind (8 text, 9 hidden).
click_field() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(awk -F'\t' -v k="$1" -v n="$2" 'NR > 1 && $1 == k && ++seen == n { print $2, $3, $4, $5; exit }' "$(controls_file)")
    [ -n "$x0" ] || fail "no field of kind $1"
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
    next_frames
}

# The host's virtual clock takes the 25 ms its window's frames are held to,
# so its time keeps up with its guests' real clock: the join's limits (a
# queued joiner that asks again within a second is closed) hold on both
# sides, where 10 ms a frame ran the host's clock at 0.4 of theirs.
virtual_clock_ms=25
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
port=$(log_texts | sed -n 's/^host : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' | head -n 1)
wait_for_screen setup
wait_for_text "Harbour Nights"
wait_for_text "Connections (1)"
wait_for_control "end host"
wait_for_control GO # the host's driver waits on the grid

# A guest without a window joins with the password and shows in the lobby.
another_game_copy Ann
mkdir -p "$work/Ann/data/script"
printf '/mp 127.0.0.1 %s\n' "$port" >"$work/Ann/data/script/autoexec.qvr"
start_copy Ann "$work/Ann" /player=Ann /pass=hunter2 /dedicated=nogfx /log=deb.log
copy_wait "$work/Ann" "Ready..." || fail "Ann did not join: $(copy_texts "$work/Ann" | tail -n 20)"
wait_for_text "Connections (2)" 30
wait_for_control kick
screenshot lobby >/dev/null

# The kick button asks first; yes drops the guest, whose copy says why and
# ends as a refused join does.
click_control kick
wait_for_text "Kick guest Ann? (Ann)"
click_control yes
wait_for_text "Connections (1)" 30
status=0
wait_copy Ann || status=$?
[ "$status" -eq 28 ] || fail "Ann's copy ended with $status after the kick"
copy_texts "$work/Ann" | grep -q -x "Ann was kicked" || fail "Ann's copy did not say why: $(copy_texts "$work/Ann" | tail -n 20)"
copy_texts "$work/Ann" | grep -q -x "Lost connection to host" && fail "Ann's copy called the kick a lost host"

# The running host's options from its row: the session's rows, the ban editor over them.
click_control options
wait_for_text "Not connected to master"
wait_for_text "No bans"
screenshot host_options >/dev/null
click_control "edit bans"
wait_for_text "Ban Editor"

# A ban added by name keeps the guest out until it is deleted again.
click_control "add ban"
wait_for_text "Enter user name to ban"
type_text "Ann"
press Return
wait_for_control del
wait_for_text Ann
screenshot ban_editor >/dev/null
click_control back
wait_for_text "1 banned"
rm -f "$work/Ann/deb.log"
status=0
(cd "$work/Ann" && XDG_RUNTIME_DIR="$work/Ann-run" timeout 60 \
    ./quivra /player=Ann /pass=hunter2 /dedicated=nogfx /log=deb.log >/dev/null </dev/null) || status=$?
[ "$status" -eq 28 ] || fail "a banned guest's join ended with $status"
until_true 10 grep -q -F "User name is currently banned" "$(controls_file)" || fail "the host did not say the name is banned"
click_control "edit bans"
click_control del
click_control back
wait_for_text "No bans"
rm -f "$work/Ann/deb.log"
start_copy Ann-again "$work/Ann" /player=Ann /pass=hunter2 /dedicated=nogfx /log=deb.log
copy_wait "$work/Ann" "Ready..." || fail "Ann did not join once her ban was deleted: $(copy_texts "$work/Ann" | tail -n 20)"
click_control back
wait_for_text "Connections (2)" 30

# "end host" asks, then the session ends and the multiplayer menu offers a new host.
click_control "end host"
wait_for_text "End online host?"
click_control yes
wait_for_control "Start new host"
wait_copy Ann-again || fail "Ann's copy ended with $? when the host ended"

stop_program
grep -q -x "Game Name Harbour Nights" "$game/cfg.txt" || fail "the host name was not kept"
grep -q "hunter2" "$game/cfg.txt" && fail "cfg.txt holds the password in the clear"
grep -q "hunter2" "$game/deb.log" && fail "deb.log holds the password"
exit 0
