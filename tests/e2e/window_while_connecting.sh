#!/usr/bin/env bash
# "Window while connecting" as a person meets it: a program in full screen
# opens the list of hosts (the master stand-in on 127.0.0.1 lists three) in a
# window, the list is drawn and answers clicks there, and back on the menu the
# program is in full screen again; three times over. With the setting turned off
# on the menu the list opens in full screen. Screenshots in build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/master_standin.bash"
run_in_display "$@"
make_game_copy "$1"
standin="$1/game/quivra-master"
printf '8 Browser browsepw\n' >"$work/users"
pids=()
trap 'end_program; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

start_master
echo "fake 3 Bar" >&"$master_in"
settings=("Master Server 127.0.0.1" "Master Port $master_port" "Online Name Browser" "Online Pass browsepw" "MP Filter 0"
    "Start Windowed 0" "Windowed Link 1")
write_cfg "${settings[@]}"
picture_width() { head -1 "$(controls_file)" | cut -f4; }

start_program /player=Tester
wait_for_screen entry
[ "$(picture_width)" = 1024 ] || fail "the program did not start in full screen: $(picture_width)"
click_control Multiplayer
for round in 1 2 3; do
    click_control "Display list of hosts"
    until_true 30 eval '[ "$(picture_width)" = 896 ]' || fail "round $round: no window: $(picture_width)"
    until_true 60 control_query find "$(controls_file)" Bar1 >/dev/null || fail "round $round: the list is not drawn"
    click_control Name
    wait_for_text Bar1
    [ $round = 1 ] && screenshot window_while_connecting >/dev/null
    click_control back
    wait_for_text "Window while connecting :"
    until_true 30 eval '[ "$(picture_width)" = 1024 ]' || fail "round $round: not back in full screen: $(picture_width)"
done

# The setting turned off on the menu: the list opens in full screen.
click_control "[yes]"
wait_for_text "[no]"
click_control "Display list of hosts"
until_true 60 control_query find "$(controls_file)" Bar1 >/dev/null || fail "the list is not drawn in full screen"
[ "$(picture_width)" = 1024 ] || fail "the list went to a window with the setting off: $(picture_width)"
stop_program
