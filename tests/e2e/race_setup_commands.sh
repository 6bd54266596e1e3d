#!/usr/bin/env bash
# The race setup's typed commands in a real window: "sp" opens the
# single-player race setup from the entry screen only; "ready", "cancel" and
# "clear" are for the race setup only ("clear" empties its grid); Esc
# returns to the menu. A screenshot of the race setup goes to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT

# A chat line 500 ms after the last one: sooner, the chat line would not open.
chat_gap_frames=55
# shown <count> <text>: that many message lines show the text.
shown() { [ "$(control_query texts "$(controls_file)" msg | grep -cxF "$2")" -ge "$1" ]; }

start_program /player=Tester
wait_for_screen entry
wait_for_control exit
count=0
for command in /ready /cancel /clear; do
    typed "$command"
    count=$((count + 1))
    until_true 20 shown $count "Command is for game setup screen" || fail "$command was not refused"
done

typed /sp
wait_for_screen setup
wait_for_text "Start grid (1/1)"
wait_for_text Tester
screenshot race_setup_no_track >/dev/null
control_query has "$(controls_file)" "no track" || fail "the big button gives no reason"
typed /sp
wait_for_text "Command is for entry screen only"

typed /clear
wait_for_text "Start grid (0/1)"
wait_for_control "join race"
wait_for_text "no drivers"

press Escape
wait_for_screen entry
wait_for_control "Single player"
stop_program
